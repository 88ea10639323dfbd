// A table cell's room: a longer value stays within its cell, before the next column and the rules the table
// draws; one too wide is reported. Judged on a pdflatex table with rules (tests/data/paragraphs) by poppler.

#include "EditFixtures.h"

#include "core/pdfium/CellRoom.h"
#include "core/pdfium/PDFiumError.h"
#include "support/TestFiles.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vmk;
using namespace vmk::core;

namespace {

// Where poppler finds each word: the word, its right edge and its top (from the top of the page).
struct Word {
    QString text;
    qreal right = 0, top = 0;
};

// The words as text, each with where it stands (a tenth of a point), sorted.
std::string placed(const QList<Word>& words)
{
    QStringList out;
    for (const Word& w : words)
        out.append(QStringLiteral("%1 %2 %3").arg(w.text).arg(w.right, 0, 'f', 1).arg(w.top, 0, 'f', 1));
    out.sort();
    return out.join(QLatin1Char('\n')).toStdString();
}

QList<Word> words(const QByteArray& pdf)
{
    QTemporaryDir dir;
    const QString path = test::writeFile(dir, QStringLiteral("t.pdf"), pdf);
    const QString xml = QString::fromUtf8(test::runCommand(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")}).out);
    static const QRegularExpression word(QStringLiteral("<word xMin=\"[\\d.]+\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\"[^>]*>([^<]*)</word>"));
    QList<Word> out;
    for (auto it = word.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        out.append(Word{m.captured(3), m.captured(2).toDouble(), m.captured(1).toDouble()});
    }
    return out;
}

} // namespace

TEST(CellRoom, TheRoomEndsBeforeTheNextColumnOrTheNearestRuleCrossingTheLine)
{
    const cellroom::Cell cell{100, 140, 500, 10}; // letters from y 500 to 505
    struct Case {
        const char* what;
        QList<qreal> columnLefts;
        qreal gap;
        QList<QRectF> paths;
        std::optional<qreal> limit;
    };
    for (const Case& c : {
             Case{"nothing beside it", {}, 10, {}, std::nullopt},
             Case{"the next column less half a wide column gap", {190}, 30, {}, 175},
             Case{"the next column less a clear gap of half an em", {190}, 6, {}, 185},
             Case{"a column gap narrower than that kept whole", {190}, 3, {}, 187},
             Case{"a column to its left does not count", {90}, 10, {}, std::nullopt},
             Case{"a rule, less a narrow padding kept whole", {}, 10, {QRectF(97.8, 490, 0.4, 30), QRectF(170.8, 490, 0.4, 30)}, 170},
             Case{"a rule, less half the padding kept from the rule on the left", {}, 10, {QRectF(93.8, 490, 0.4, 30), QRectF(170.8, 490, 0.4, 30)}, 169},
             Case{"a rule, less a clear space of a padding of half the gap without one on the left", {}, 10, {QRectF(170.8, 490, 0.4, 30)}, 169.5},
             Case{"a cell's frame", {}, 10, {QRectF(96, 495, 74, 15)}, 168.5},
             Case{"rules above and below the line, and an underline, do not bound it", {}, 10, {QRectF(60, 512, 200, 0.4), QRectF(100, 498, 40, 0.5)}, std::nullopt},
         }) {
        SCOPED_TRACE(c.what);
        const auto limit = cellroom::rightLimit(cell, c.columnLefts, c.gap, c.paths);
        ASSERT_EQ(limit.has_value(), c.limit.has_value());
        if (limit) {
            EXPECT_NEAR(*limit, *c.limit, 0.01);
        }
    }
    // To the left the same, mirrored: after the column before it, and half the padding after a rule.
    EXPECT_NEAR(cellroom::leftLimit(cell, {60}, 30, {}).value_or(0), 75, 0.01);
    EXPECT_NEAR(cellroom::leftLimit(cell, {}, 10, {QRectF(89.8, 490, 0.4, 30), QRectF(145.8, 490, 0.4, 30)}).value_or(0), 92, 0.01);
}

QByteArray page(const char* name) { return test::readFile(test::dataPath(QStringLiteral("paragraphs/") + QLatin1String(name))); }

// An unruled table of Helvetica cells, each drawn on its own, 12 points a row.
QByteArray unruledTable()
{
    QList<editest::TextLine> cells;
    const QStringList rows{QStringLiteral("Station|Measure"), QStringLiteral("North quay|688"), QStringLiteral("Old pier|651")};
    for (qsizetype r = 0; r < rows.size(); ++r)
        for (qsizetype c = 0; c < 2; ++c)
            cells.append({rows[r].section(QLatin1Char('|'), c, c), QPointF(72 + 68 * c, 700 - 12 * r), 10});
    return editest::makeHelveticaPdf(cells);
}

// A longer cell on pdflatex tables (tests/data/paragraphs): tex-ruled-table.pdf, three ruled columns whose first
// is 243.9 points wide at most, the rule after it 6 points on; tex-cell-wrap.pdf, the same table (its first
// column 204.5 wide) with a third cell of two lines in its first row, then unruled, each row drawn whole (the
// next column 238 on). And on an unruled table whose first column has room to 130.
TEST(CellRoom, ALongerCellStaysWithinItsColumnOnItsLineOrBelowItWhereTheRowHasRoomOrIsReported)
{
    enum Outcome { onItsLine, wrapped, refused };
    struct Case {
        QByteArray page;
        const char* from;
        const char* to;
        Outcome outcome;
        qreal columnRight;
    };
    for (const Case& c : {Case{page("tex-ruled-table.pdf"), "Old pier", "Old pier zold", onItsLine, 243.9},
                          Case{page("tex-ruled-table.pdf"), "and pier", "and pier.", onItsLine, 248}, // the widest, into its padding
                          Case{page("tex-ruled-table.pdf"), "and pier", "and pier.:", refused, 0}, // nearly on the rule
                          Case{page("tex-ruled-table.pdf"), "24", "2400", onItsLine, 292.2},         // a figure grows to the left
                          Case{page("tex-ruled-table.pdf"), "24", "2400000000", refused, 0},        // across the rule on its left
                          Case{page("tex-ruled-table.pdf"), "East dock", "East dock and its quay", refused, 0}, // across the rule
                          Case{page("tex-ruled-table.pdf"), "high tide", "high tide and more", refused, 0},    // across the table's edge
                          Case{page("tex-cell-wrap.pdf"), "North quay", "North quay zone", wrapped, 210},     // the row's third cell is taller
                          Case{page("tex-cell-wrap.pdf"), "Old pier", "Old pier zone", refused, 0},           // the rule below the last row
                          Case{page("tex-cell-wrap.pdf"), "New pier", "New pier zone", onItsLine, 227},   // a row drawn whole: the next cells stay
                          Case{unruledTable(), "Old pier", "Old pier zone", wrapped, 130},                    // nothing below the last row
                          Case{unruledTable(), "North quay", "North quay zone", refused, 0}}) {              // the next row below it
        SCOPED_TRACE(c.to);
        const QByteArray& original = c.page;
        VMK_OPEN_SESSION_OR_SKIP(session, original);
        const QList<EditableTextBlock> blocks = session->model(0)->blocks;
        const auto cell = std::find_if(blocks.begin(), blocks.end(),
                                       [&](const EditableTextBlock& b) { return b.text.contains(QLatin1String(c.from)); });
        ASSERT_NE(cell, blocks.end());
        QString typed = cell->text;
        typed.replace(QLatin1String(c.from), QLatin1String(c.to));
        const auto result = session->replaceText(*cell, typed, 0);
        ASSERT_EQ(result.ok(), c.outcome != refused);
        const QByteArray saved = session->save().value();
        EXPECT_TRUE(editest::qpdfAccepts(saved));
        QList<Word> before = words(original), after = words(saved);
        if (c.outcome == refused) {
            EXPECT_EQ(result.error().message(), EditRefusal::cellTooNarrow());
            EXPECT_EQ(placed(after), placed(before));
            continue;
        }
        // The new word within the column, on the edited line or the one below it; every other word in place.
        const QString added = QString::fromLatin1(c.to).section(QLatin1Char(' '), -1);
        const auto fromWord = std::find_if(before.begin(), before.end(), [&](const Word& w) {
            return w.text == QString::fromLatin1(c.from).section(QLatin1Char(' '), 0, 0);
        });
        const auto newWord = std::find_if(after.begin(), after.end(), [&](const Word& w) { return w.text == added; });
        ASSERT_NE(fromWord, before.end());
        ASSERT_NE(newWord, after.end());
        EXPECT_LE(newWord->right, c.columnRight);
        // Read again, the cell is still a line of its own: the next column did not join it.
        VMK_OPEN_SESSION_OR_SKIP(reread, saved);
        bool own = false;
        for (const EditableTextBlock& b : reread->model(0)->blocks)
            for (const EditBlockLine& l : b.lines)
                own = own || b.text.mid(l.start, l.length).trimmed().endsWith(added);
        EXPECT_TRUE(own);
        EXPECT_NEAR(newWord->top - fromWord->top, c.outcome == wrapped ? 12 : 0, 2.5); // a stand-in's letters stand taller
        // Every word of the other cells in place (the edited cell's own are set again, without the page's kerns).
        after.erase(newWord);
        const qreal row = fromWord->top;
        auto inCell = [&](const Word& w) { return std::abs(w.top - row) < 3 && w.right <= c.columnRight + 1; };
        before.removeIf(inCell);
        after.removeIf(inCell);
        EXPECT_EQ(placed(after), placed(before));
    }
}
