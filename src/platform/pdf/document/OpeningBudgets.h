#pragma once

namespace vmk::pdf::detail {

// How long opening may spend, on its worker, reading ahead for damage (see readEveryObject) and parsing
// large object streams and the annotations of crowded pages ahead of need (see readLargeObjectStreams,
// readCrowdedAnnotations). Opening runs on a worker for a window, which keeps answering meanwhile; past
// these the file is enormous (or the machine very busy), and the rest is parsed as it is needed.
struct OpeningBudgets {
    int readAheadMs = 400;
    int objectStreamMs = 5000;
};

OpeningBudgets openingBudgets();
// For tests that check where opening's work runs: a budget of their own, so that a loaded machine, which
// gets through less within the usual one, does not move the rest onto the window's thread.
void setOpeningBudgets(const OpeningBudgets& budgets);

} // namespace vmk::pdf::detail
