#pragma once

// One judged edit of the sweep, as a line of text (so parts of the sweep can run in other processes), and
// the figures over all of them.

#include "SweepPlan.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace sweep {

struct Record {
    QString file, producer;
    int page = 0;
    Kind kind = Kind::same;
    bool skipped = false; // the page offered nothing to edit
    bool accepted = false;
    QString why; // refused: the reason; accepted: own font or the stand-in
    bool ownFontKept = false; // every character the block's font has is still drawn in it
    QString standInChars;
    QStringList standInFonts;
    bool ownListed = false; // pdffonts still lists the block's font on the page
    QStringList newListedFonts;
    bool wasJustified = false, stillJustified = false;
    bool hasAxis = false, onAxis = false;
    double axisOffset = 0;
    int pixelsOutside = 0;
    // The paragraph gained lines and the content below it went down: that content's pixels that differ from
    // before once shifted by the move (none: nothing moved).
    std::optional<int> movedPixels;
    int movedArea = 0; // the pixels compared
    // A move that is not a whole number of pixels draws the moved glyphs' edges a little differently: the
    // moved content counts as kept while at most one in a thousand of its pixels differs beyond that.
    bool movedKept() const { return !movedPixels || qint64(*movedPixels) * 1000 <= movedArea; }
    std::optional<bool> cellsKept;
    bool textOk = false, textUnread = false;
    QStringList messages; // qpdf and poppler messages the edit brought
    int missingFontObjects = 0;

    QString line() const;
    static std::optional<Record> parse(const QString& line);
};

void printSummary(const QList<Record>& records);

} // namespace sweep
