// Characters, selections and find.

#include "platform/pdf/document/Document.h"
#include "platform/pdf/document/Page.h"
#include "platform/pdf/PdfFixtures.h"
#include "platform/pdf/pages/TextFinder.h"
#include "support/Slowdown.h"
#include "support/Wait.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace vmk::pdf;
namespace fixtures = vmk::test::pdf;

namespace {

DocumentPtr open(const QByteArray& data) { return vmk::test::pdf::openPdf(data); }

// Runs one search to its end and returns every batch that matchesFound emitted, joined in the
// order they came. It also checks that start() only schedules the work, and that finished fires
// within five seconds with isRunning() false afterwards.
QList<Selection> runFind(const DocumentPtr& doc, const QString& needle)
{
    TextFinder finder;
    QList<Selection> found;
    QObject::connect(&finder, &TextFinder::matchesFound, [&](const QList<Selection>& batch) { found += batch; });
    QSignalSpy finished(&finder, &TextFinder::finished);
    finder.start(doc, needle);
    EXPECT_TRUE(finder.isRunning());
    EXPECT_TRUE(found.isEmpty()); // nothing happens until the event loop turns
    // The wait turns the event loop, and that is what lets the batches reach `found` before
    // finished is seen.
    EXPECT_TRUE(finished.wait(5000));
    EXPECT_FALSE(finder.isRunning());
    return found;
}

} // namespace

TEST(PdfText, FoldingMatchesIgnoreCaseAndDiacritics)
{
    using M = QList<QPair<int, int>>;
    // Offsets: "My " is 3 long, so the first match starts at 3. Adding "Résumé, " (6 + 2) gives
    // 11, and adding "résumé and " (6 + 5) gives 22.
    EXPECT_EQ(TextFinder::matchesIn(QStringLiteral("My Résumé, résumé and RESUME"), QStringLiteral("resume")),
              (M{{3, 6}, {11, 6}, {22, 6}}));
    EXPECT_EQ(TextFinder::matchesIn(QStringLiteral("Cafe\u0301 au lait"), QStringLiteral("CAFÉ")), (M{{0, 5}}));
    EXPECT_EQ(TextFinder::matchesIn(QStringLiteral("\uFB01nd"), QStringLiteral("find")), (M{{0, 3}}));
    EXPECT_EQ(TextFinder::matchesIn(QStringLiteral("line\nbreak"), QStringLiteral("line break")), (M{{0, 10}}));
    EXPECT_EQ(TextFinder::matchesIn(QStringLiteral("aaaa"), QStringLiteral("aa")), (M{{0, 2}, {2, 2}}));
    EXPECT_TRUE(TextFinder::matchesIn(QStringLiteral("text"), QStringLiteral("  ")).isEmpty());
}

TEST(PdfText, FindDeliversSelectionsPerPageAndCanBeCancelled)
{
    // Page 1 has no match and page 2 has two, so the three matches come back ordered by page:
    // found[1] is page 2's first.
    DocumentPtr doc = open(fixtures::textPdf({"My Résumé is short", "Nothing here", "RESUME again and resume"}));
    const QList<Selection> found = runFind(doc, QStringLiteral("resume"));
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[0].pages().value(0), doc->page(0));
    EXPECT_EQ(found[0].string(), QStringLiteral("Résumé"));
    EXPECT_EQ(found[1].pages().value(0), doc->page(2));
    EXPECT_EQ(found[1].string(), QStringLiteral("RESUME"));
    // A selection asked for its bounds on a page it doesn't cover gives a null rect, not merely an
    // empty one.
    EXPECT_FALSE(found[0].bounds(doc->page(0)).isEmpty());
    EXPECT_TRUE(found[0].bounds(doc->page(1)).isNull());

    EXPECT_TRUE(runFind(doc, QStringLiteral("absent")).isEmpty());

    // cancel() is called from inside the first batch's handler. After that, no further batch may
    // arrive and finished must never fire.
    TextFinder finder;
    int batches = 0;
    QObject::connect(&finder, &TextFinder::matchesFound, [&](const QList<Selection>&) {
        ++batches;
        finder.cancel();
    });
    QSignalSpy finished(&finder, &TextFinder::finished);
    finder.start(doc, QStringLiteral("resume"));
    ASSERT_TRUE(vmk::test::eventually([&] { return batches > 0; }, vmk::test::scaledMs(30000)));
    vmk::test::runPendingEvents(); // anything the cancelled search still had queued
    EXPECT_EQ(batches, 1);
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_FALSE(finder.isRunning());

    // A locked document is searched not at all.
    DocumentPtr locked = open(*doc->dataRepresentation(WriteOptions::protect("pw")));
    // The document is reopened from its password-protected bytes without the password. runFind
    // still requires finished to fire, just with no batches.
    EXPECT_TRUE(runFind(locked, QStringLiteral("resume")).isEmpty());
}

TEST(PdfText, SelectionsFromPointsRectsAndLines)
{
    DocumentPtr doc = open(fixtures::textPdf({"First line of text\nSecond line here"}));
    PagePtr page = doc->page(0);
    const TextLayout& chars = page->textLayout();
    ASSERT_FALSE(chars.isEmpty());
    EXPECT_EQ(page->text().size(), chars.size());
    EXPECT_TRUE(page->text().startsWith(QStringLiteral("First line of text\nSecond line here")));

    // Text drawn at the top left: y up means the first line is near the top of the page.
    const QRectF f = chars.bounds(0);
    // Page space is y-up on a 792 pt page, so a top above 682 puts the first line near the top
    // edge.
    EXPECT_GT(f.top(), 792 - 110);
    EXPECT_LT(f.left(), 80);
    EXPECT_EQ(page->characterIndexAt(f.center()), 0);
    // (5, 5) is near the bottom-left corner, away from every glyph, so no index is found.
    EXPECT_EQ(page->characterIndexAt(QPointF(5, 5)), -1);

    // "First line of text" is 18 characters and the newline is index 18, so index 20 falls inside
    // "Second".
    const Selection second = page->lineSelection(chars.bounds(20).center());
    EXPECT_EQ(second.string(), QStringLiteral("Second line here"));
    // The drag runs from index 6 (the "l" of "line") to index 24 (the last "d" of "Second"), and
    // both end characters are included.
    const Selection drag = page->selection(chars.bounds(6).center(), chars.bounds(24).center());
    EXPECT_EQ(drag.string(), QStringLiteral("line of text\nSecond"));
    const QList<Selection> lines = drag.selectionsByLine();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].string(), QStringLiteral("line of text"));
    EXPECT_EQ(lines[1].string(), QStringLiteral("Second"));
    // With y up, the earlier line has the larger top.
    EXPECT_GT(lines[0].bounds(page).top(), lines[1].bounds(page).top());

    const Selection boxed = page->selection(second.bounds(page));
    EXPECT_EQ(boxed.string(), QStringLiteral("Second line here"));

    // selection(start, length). Extending the start by 6 moves it to 0, and extending the end by 3
    // makes it 13 long: "First line of". Extending by 100 more stops at 0.
    Selection grown = page->selection(6, 4); // "line"
    EXPECT_EQ(grown.string(), QStringLiteral("line"));
    grown.extendAtStart(6);
    grown.extendAtEnd(3);
    EXPECT_EQ(grown.string(), QStringLiteral("First line of"));
    grown.extendAtStart(100);
    EXPECT_EQ(grown.ranges()[0].start, 0);
    EXPECT_TRUE(page->selection(1000, 5).isEmpty());
    // One character is a selection; no characters are none.
    EXPECT_EQ(page->selection(0, 1).string(), QStringLiteral("F"));
    EXPECT_TRUE(page->selection(3, 0).isEmpty());
}
