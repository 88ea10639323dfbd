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

// Where poppler finds each word: the word and its right edge, in reading order.
QStringList wordRights(const QByteArray& pdf)
{
    QTemporaryDir dir;
    const QString path = test::writeFile(dir, QStringLiteral("t.pdf"), pdf);
    const QString xml = QString::fromUtf8(test::runCommand(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")}).out);
    static const QRegularExpression word(QStringLiteral("<word xMin=\"[\\d.]+\" yMin=\"[\\d.]+\" xMax=\"([\\d.]+)\"[^>]*>([^<]*)</word>"));
    QStringList out;
    for (auto it = word.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        out.append(m.captured(2) + QStringLiteral(" %1").arg(m.captured(1).toDouble(), 0, 'f', 1));
    }
    return out;
}

// The right edge of the word's last showing.
qreal rightOf(const QStringList& words, const QString& word)
{
    qreal right = -1;
    for (const QString& w : words)
        if (w.section(QLatin1Char(' '), 0, 0) == word)
            right = w.section(QLatin1Char(' '), 1).toDouble();
    return right;
}

} // namespace

TEST(CellRoom, TheRoomEndsBeforeTheNextColumnOrTheNearestRuleCrossingTheLine)
{
    const cellroom::Cell cell{100, 140, 500, 10}; // letters from y 500 to 505
    struct Case {
        const char* what;
        QList<qreal> columnLefts;
        QList<QRectF> paths;
        std::optional<qreal> limit;
    };
    for (const Case& c : {
             Case{"nothing beside it", {}, {}, std::nullopt},
             Case{"the next column less the gap", {190}, {}, 180},
             Case{"a column to its left does not count", {90}, {}, std::nullopt},
             Case{"a rule, less the inset kept from the rule on the left", {190}, {QRectF(97.8, 490, 0.4, 30), QRectF(170.8, 490, 0.4, 30)}, 169},
             Case{"a rule, less half the gap without one on the left", {190}, {QRectF(170.8, 490, 0.4, 30)}, 166},
             Case{"a cell's frame", {}, {QRectF(96, 495, 74, 15)}, 166},
             Case{"rules above and below the line, and an underline, do not bound it", {}, {QRectF(60, 512, 200, 0.4), QRectF(100, 498, 40, 0.5)}, std::nullopt},
         }) {
        SCOPED_TRACE(c.what);
        const auto limit = cellroom::rightLimit(cell, c.columnLefts, 10, c.paths);
        ASSERT_EQ(limit.has_value(), c.limit.has_value());
        if (limit) {
            EXPECT_NEAR(*limit, *c.limit, 0.01);
        }
    }
}

TEST(CellRoom, ALongerCellStaysWithinTheRulesOfItsColumnOrIsReported)
{
    const QByteArray original = test::readFile(test::dataPath(QStringLiteral("paragraphs/tex-ruled-table.pdf")));
    constexpr qreal kFirstColumnRight = 243.9; // "North quay and pier", the rule after it stands 6 points on
    struct Case {
        const char* from;
        const char* to;
        const char* newWord; // the word that must end within the column; none when it cannot fit
    };
    for (const Case& c : {Case{"Old pier", "Old pier zold", "zold"},
                          Case{"East dock", "East dock and its quay", nullptr},   // across the rule, short of the next column
                          Case{"high tide", "high tide and more", nullptr}}) { // across the table's right edge
        SCOPED_TRACE(c.to);
        VMK_OPEN_SESSION_OR_SKIP(session, original);
        const QList<EditableTextBlock> blocks = session->model(0)->blocks;
        const auto cell = std::find_if(blocks.begin(), blocks.end(),
                                       [&](const EditableTextBlock& b) { return b.text.contains(QLatin1String(c.from)); });
        ASSERT_NE(cell, blocks.end());
        QString typed = cell->text;
        typed.replace(QLatin1String(c.from), QLatin1String(c.to));
        const auto result = session->replaceText(*cell, typed, 0);
        ASSERT_EQ(result.ok(), c.newWord != nullptr);
        const QByteArray saved = session->save().value();
        EXPECT_TRUE(editest::qpdfAccepts(saved));
        if (!c.newWord) {
            EXPECT_EQ(result.error().message(), EditRefusal::cellTooNarrow());
            EXPECT_EQ(wordRights(saved), wordRights(original));
            continue;
        }
        const qreal right = rightOf(wordRights(saved), QLatin1String(c.newWord));
        EXPECT_GT(right, 0);
        EXPECT_LE(right, kFirstColumnRight);
    }
}
