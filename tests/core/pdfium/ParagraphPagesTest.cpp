// Retyping paragraphs on small real pages (groff and pdflatex output, made by tests/data/paragraphs/make.sh),
// judged by a second engine: where poppler finds the lines, what text it reads, which fonts the page uses,
// and whether qpdf and poppler accept the file.

#include "EditFixtures.h"

#include "core/pdfium/Paragraph.h"
#include "support/FidelityPages.h"
#include "support/TestFiles.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

using namespace vmk;
using namespace vmk::core;
using namespace vmk::editest;

namespace {

QByteArray page(const char* name) { return test::readFile(test::dataPath(QStringLiteral("paragraphs/") + name)); }

// A line as poppler finds it: its box (y from the top of the page) and its words.
struct Line {
    QRectF box;
    QString text;
};

QList<Line> popplerLines(const QByteArray& pdf)
{
    QTemporaryDir dir;
    const QString path = test::writeFile(dir, QStringLiteral("l.pdf"), pdf);
    const QString xml = QString::fromUtf8(
        test::runCommand(QStringLiteral("pdftotext"), {QStringLiteral("-bbox-layout"), path, QStringLiteral("-")}).out);
    static const QRegularExpression lineRe(QStringLiteral(
        "<line xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">(.*?)</line>"),
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression wordRe(QStringLiteral("<word[^>]*>([^<]*)</word>"));
    QList<Line> lines;
    for (auto it = lineRe.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        QStringList words;
        for (auto w = wordRe.globalMatch(m.captured(5)); w.hasNext();)
            words.append(w.next().captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&")));
        const qreal x0 = m.captured(1).toDouble(), y0 = m.captured(2).toDouble();
        lines.append(Line{QRectF(x0, y0, m.captured(3).toDouble() - x0, m.captured(4).toDouble() - y0),
                          words.join(QLatin1Char(' '))});
    }
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        return std::abs(a.box.top() - b.box.top()) > 2 ? a.box.top() < b.box.top() : a.box.left() < b.box.left();
    });
    return lines;
}

// The same words in the same place (the content keeps a few decimals of each number).
bool sameLine(const Line& a, const Line& b)
{
    return a.text == b.text && std::abs(a.box.left() - b.box.left()) < 0.01 && std::abs(a.box.right() - b.box.right()) < 0.01
        && std::abs(a.box.top() - b.box.top()) < 0.01;
}

// The lines of a column (those starting in [from, to)), top to bottom.
QList<Line> column(const QList<Line>& lines, qreal from, qreal to)
{
    QList<Line> out;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(out),
                 [&](const Line& l) { return l.box.left() >= from && l.box.left() < to; });
    return out;
}

// The words of the lines joined as a reader would: a line ending in a hyphen goes on without a space.
QString flowing(const QList<Line>& lines)
{
    QString text;
    for (const Line& l : lines) {
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('-')))
            text += QLatin1Char(' ');
        else if (text.endsWith(QLatin1Char('-')))
            text.chop(1);
        text += l.text;
    }
    return text;
}

// pdffonts' table of the page's fonts, and whatever poppler complained of while reading the file.
struct Poppler {
    QString fonts;
    QString complaints;
};

Poppler poppler(const QByteArray& pdf)
{
    QTemporaryDir dir;
    const QString path = test::writeFile(dir, QStringLiteral("p.pdf"), pdf);
    const test::CommandResult fonts = test::runCommand(QStringLiteral("pdffonts"), {path});
    const test::CommandResult text = test::runCommand(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    return Poppler{QString::fromUtf8(fonts.out), QString::fromUtf8(fonts.err + text.err)};
}

int fontCount(const Poppler& p) { return int(p.fonts.count(QLatin1Char('\n'))) - 2; }

// Replaces `from` by `to` in the block holding it, and hands back the saved file (empty on failure).
QByteArray retyped(PDFEditSession& session, const QString& from, const QString& to, TextEditResult* outcome = nullptr)
{
    const QList<EditableTextBlock> blocks = session.model(0)->blocks;
    const auto block = std::find_if(blocks.begin(), blocks.end(),
                                    [&](const EditableTextBlock& b) { return b.text.contains(from); });
    if (block == blocks.end()) {
        ADD_FAILURE() << "no block holds " << from.toStdString();
        return {};
    }
    QString typed = block->text;
    typed.replace(from, to);
    const auto result = session.replaceText(*block, typed, 0);
    if (!result) {
        ADD_FAILURE() << result.error().message().toStdString();
        return {};
    }
    if (outcome)
        *outcome = result.value();
    const auto saved = session.save();
    return saved ? saved.value() : QByteArray();
}

// Checks every file written here must pass: qpdf accepts it and poppler reads it without complaint.
void expectAccepted(const QByteArray& saved)
{
    EXPECT_TRUE(qpdfAccepts(saved));
    EXPECT_TRUE(poppler(saved).complaints.isEmpty()) << poppler(saved).complaints.toStdString();
}

constexpr qreal kGroffRight = 396;    // the groff pages' measure: 1 inch in, 4.5 inches wide
constexpr qreal kTexColumnRight = 193.1; // the right edge of the two-column page's first column

} // namespace

TEST(ParagraphPages, OnlyTheLettersTheEmbeddedSubsetLacksComeFromAFaceOfItsDesign)
{
    // Each page's subset lacks the "Z"; an installed face drawn after the same design draws it, as OpenType.
    const struct { const char *page, *from, *to, *own, *standIn; } cases[] = {
        {"tex-two-column.pdf", "kasd gubergren", "kasd Zgubergren", "CMR10", "LMRoman10-Regular"},
        {"groff-gs-justified.pdf", "kasd gubergren", "kasd Zgubergren", "Times-Roman", "TeXGyreTermes-Regular"},
        {"enscript-mono.pdf", "the results", "the Zresults", "Courier", "TeXGyreCursor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        VMK_OPEN_SESSION_OR_SKIP(session, page(c.page));
        TextEditResult outcome;
        const QByteArray saved = retyped(*session, QString::fromLatin1(c.from), QString::fromLatin1(c.to), &outcome);
        EXPECT_TRUE(outcome.embeddedFontName.value_or(QString()).startsWith(QLatin1String(c.standIn)));
        // The page's fonts and the stand-in, declared as the OpenType program it is.
        const Poppler p = poppler(saved);
        EXPECT_EQ(fontCount(p), fontCount(poppler(page(c.page))) + 1) << p.fonts.toStdString();
        EXPECT_TRUE(p.fonts.contains(QLatin1String(c.own)));
        static const QRegularExpression openType(QStringLiteral("\\+(\\S+)\\s+CID Type 0C \\(OT\\)"));
        EXPECT_TRUE(openType.match(p.fonts).captured(1).startsWith(QLatin1String(c.standIn))) << p.fonts.toStdString();
        EXPECT_TRUE(extractText(saved).contains(QLatin1String(c.to)));
        expectAccepted(saved);
        // The stand-in draws the "Z" alone: every other letter of the block is the page's font's.
        const QList<EditableTextBlock> blocks = session->model(0)->blocks;
        const auto block = std::find_if(blocks.begin(), blocks.end(), [](const auto& b) { return b.text.contains(u'Z'); });
        ASSERT_NE(block, blocks.end());
        const PDFiumAPI* api = session->api();
        FPDF_PAGE pg = session->page(0).value();
        QList<FPDF_PAGEOBJECT> standIns;
        std::copy_if(block->objects.begin(), block->objects.end(), std::back_inserter(standIns), [&](FPDF_PAGEOBJECT o) {
            return !session->fontInfo(api->FPDFTextObj_GetFont(o)).name.contains(QLatin1String(c.own));
        });
        ASSERT_EQ(standIns.size(), 1);
        FPDF_TEXTPAGE textPage = api->FPDFText_LoadPage(pg);
        EXPECT_EQ(session->text(standIns.first(), textPage).trimmed(), QStringLiteral("Z"));
        api->FPDFText_ClosePage(textPage);
        // Poppler draws it, within its own box: the page without it differs there and nowhere else.
        float l = 0, b = 0, r = 0, t = 0;
        ASSERT_TRUE(api->FPDFPageObj_GetBounds(standIns.first(), &l, &b, &r, &t));
        ASSERT_TRUE(api->FPDFPage_RemoveObject(pg, standIns.first()));
        api->FPDFPageObj_Destroy(standIns.first());
        ASSERT_TRUE(api->FPDFPage_GenerateContent(pg));
        const QByteArray without = session->save().value();
        const QRectF sheet(0, 0, api->FPDF_GetPageWidthF(pg), api->FPDF_GetPageHeightF(pg));
        EXPECT_GT(test::pixelsChangedOutside(without, saved, {}, 0, sheet), 0);
        EXPECT_EQ(test::pixelsChangedOutside(without, saved, {QRectF(l - 2, b - 2, r - l + 4, t - b + 4)}, 0, sheet), 0);
    }
}

TEST(ParagraphPages, AJustifiedParagraphStaysJustifiedAndTheLinesAboveTheEditStay)
{
    const QByteArray original = page("groff-justified.pdf");
    VMK_OPEN_SESSION_OR_SKIP(session, original);
    const QByteArray saved = retyped(*session, QStringLiteral("gubergren"), QStringLiteral("gubergren magna"));
    ASSERT_FALSE(saved.isEmpty());
    const QList<Line> before = popplerLines(original), after = popplerLines(saved);
    ASSERT_GE(after.size(), 7);
    for (int i = 0; i < 3; ++i) // the edit is on the fourth line
        EXPECT_TRUE(sameLine(after[i], before[i])) << after[i].text.toStdString();
    const qsizetype next = std::find_if(after.begin(), after.end(), [](const Line& l) {
        return l.text.startsWith(QStringLiteral("Duis"));
    }) - after.begin();
    ASSERT_GE(next, 5);
    for (qsizetype i = 3; i + 1 < next; ++i)
        EXPECT_NEAR(after[i].box.right(), kGroffRight, 1.0) << after[i].text.toStdString();
    EXPECT_LT(after[next - 1].box.right(), kGroffRight - 20); // the last line stays ragged
    EXPECT_TRUE(flowing(after).contains(QStringLiteral("kasd gubergren magna, no sea takimata")));
    EXPECT_EQ(fontCount(poppler(saved)), 1);
    expectAccepted(saved);
}

TEST(ParagraphPages, LongerTextStaysInItsColumnAndBreaksOnlyBetweenWords)
{
    const QByteArray original = page("tex-two-column.pdf");
    VMK_OPEN_SESSION_OR_SKIP(session, original);
    const QByteArray saved = retyped(*session, QStringLiteral("kasd gubergren"),
                                     QStringLiteral("kasd gubergren et magna aliquyam verba"));
    ASSERT_FALSE(saved.isEmpty());
    const QList<Line> left = column(popplerLines(saved), 0, 195);
    for (const Line& l : left)
        EXPECT_LE(l.box.right(), kTexColumnRight + 1) << l.text.toStdString();
    // The other column is as it was.
    const QList<Line> right = column(popplerLines(saved), 195, 400), rightBefore = column(popplerLines(original), 195, 400);
    ASSERT_EQ(right.size(), rightBefore.size());
    for (qsizetype i = 0; i < right.size(); ++i)
        EXPECT_TRUE(sameLine(right[i], rightBefore[i])) << right[i].text.toStdString();
    // A hyphen that broke a word stays where the word no longer breaks (it may belong to the word).
    EXPECT_TRUE(flowing(left).remove(QLatin1Char('-')).contains(
        QStringLiteral("Stet clita kasd gubergren et magna aliquyam verba, no sea takimata sanctus est Lorem ipsum dolor "
                       "sit amet. Duis autem vel eum iriure")))
        << flowing(left).toStdString();
    expectAccepted(saved);
}

TEST(ParagraphPages, ListItemsAreBlocksOfTheirOwn)
{
    const QByteArray original = page("groff-aligned.pdf");
    VMK_OPEN_SESSION_OR_SKIP(session, original);
    const auto model = session->model(0);
    ASSERT_TRUE(model);
    for (const char* item : {"First item", "Second item"})
        EXPECT_EQ(std::count_if(model->blocks.begin(), model->blocks.end(),
                                [&](const EditableTextBlock& b) { return b.text.contains(QLatin1String(item)); }),
                  1);
    const auto first = std::find_if(model->blocks.begin(), model->blocks.end(), [](const EditableTextBlock& b) {
        return b.text.contains(QStringLiteral("First item"));
    });
    ASSERT_NE(first, model->blocks.end());
    EXPECT_FALSE(first->text.contains(QStringLiteral("Second")));
    const QByteArray saved = retyped(*session, QStringLiteral("goes here"), QStringLiteral("goes right here"));
    ASSERT_FALSE(saved.isEmpty());
    const QList<Line> before = popplerLines(original), after = popplerLines(saved);
    ASSERT_EQ(after.size(), before.size());
    auto holding = [](const QList<Line>& lines, const char* words) {
        return *std::find_if(lines.begin(), lines.end(), [&](const Line& l) { return l.text.contains(QLatin1String(words)); });
    };
    EXPECT_EQ(holding(after, "First item").text, QStringLiteral("First item of the list goes right here"));
    EXPECT_TRUE(sameLine(holding(after, "Second item"), holding(before, "Second item")));
}

TEST(ParagraphPages, ATableRowIsEditedWithinItselfAndAValueTooWideIsReported)
{
    const QByteArray original = page("tex-table.pdf");
    {
        VMK_OPEN_SESSION_OR_SKIP(session, original);
        const auto model = session->model(0);
        ASSERT_TRUE(model);
        const auto table = std::find_if(model->blocks.begin(), model->blocks.end(),
                                        [](const EditableTextBlock& b) { return b.text.contains(QStringLiteral("Pears")); });
        ASSERT_NE(table, model->blocks.end());
        EXPECT_TRUE(table->table);
        EXPECT_EQ(table->text.count(QLatin1Char('\n')), 3) << table->text.toStdString(); // its rows stay rows
        EXPECT_FALSE(table->text.contains(QStringLiteral("Stocks")));
        const QByteArray saved = retyped(*session, QStringLiteral("Pears"), QStringLiteral("Paers"));
        ASSERT_FALSE(saved.isEmpty());
        const QList<Line> before = popplerLines(original), after = popplerLines(saved);
        ASSERT_EQ(after.size(), before.size());
        // Every other row as it was (poppler reads each cell as a line).
        const auto edited = std::find_if(before.begin(), before.end(),
                                         [](const Line& l) { return l.text.contains(QStringLiteral("Pears")); });
        ASSERT_NE(edited, before.end());
        for (qsizetype i = 0; i < after.size(); ++i) {
            if (std::abs(before[i].box.top() - edited->box.top()) > 1) {
                EXPECT_TRUE(sameLine(after[i], before[i])) << after[i].text.toStdString();
            }
        }
        expectAccepted(saved);
    }
    VMK_OPEN_SESSION_OR_SKIP(session, original);
    const auto table = session->model(0)->blocks.first();
    QString typed = table.text;
    typed.replace(QStringLiteral("Southern valley"), QStringLiteral("Southern valley and the long western coast"));
    const auto result = session->replaceText(table, typed, 0);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(), EditRefusal::cellTooNarrow());
    EXPECT_EQ(session->save().value(), session->save().value());
    EXPECT_EQ(popplerLines(session->save().value()).size(), popplerLines(original).size());
}

TEST(ParagraphPages, CentredAndRightAlignedLinesKeepTheirAxisAndEdge)
{
    const QByteArray original = page("groff-aligned.pdf");
    const QList<Line> before = popplerLines(original);
    ASSERT_GE(before.size(), 2);
    struct Case {
        const char* from;
        const char* to;
        int line;
        bool centred;
    };
    for (const Case& c : {Case{"Sales", "Sales and Other Income of the Year", 1, true},
                          Case{"Report on Sales", "Sales", 1, true}, Case{"3 March", "13 March", 0, false}}) {
        SCOPED_TRACE(c.to);
        VMK_OPEN_SESSION_OR_SKIP(session, original);
        const QByteArray saved = retyped(*session, QLatin1String(c.from), QLatin1String(c.to));
        ASSERT_FALSE(saved.isEmpty());
        const QList<Line> after = popplerLines(saved);
        ASSERT_EQ(after.size(), before.size()); // nothing wraps
        const Line& was = before[c.line];
        const Line& now = after[c.line];
        EXPECT_TRUE(now.text.contains(QLatin1String(c.to))) << now.text.toStdString();
        if (c.centred)
            EXPECT_NEAR(now.box.center().x(), was.box.center().x(), 0.5);
        else
            EXPECT_NEAR(now.box.right(), was.box.right(), 0.5);
        EXPECT_NEAR(now.box.top(), was.box.top(), 0.01);
        // The heading's font was chosen at the end of the date's text object: the page still has it.
        expectAccepted(saved);
    }
}

TEST(ParagraphPages, ATypedLineBreakStartsANewLineOfTheSameParagraph)
{
    const QByteArray original = page("groff-justified.pdf");
    VMK_OPEN_SESSION_OR_SKIP(session, original);
    const QByteArray saved = retyped(*session, QStringLiteral("voluptua. At"), QStringLiteral("voluptua.\nAt"));
    ASSERT_FALSE(saved.isEmpty());
    const QList<Line> before = popplerLines(original), after = popplerLines(saved);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(sameLine(after[i], before[i]));
    // The line ends where the break was typed, ragged; the next starts at the left edge and is justified.
    EXPECT_TRUE(after[2].text.endsWith(QStringLiteral("sed diam voluptua."))) << after[2].text.toStdString();
    EXPECT_LT(after[2].box.right(), kGroffRight - 20);
    EXPECT_TRUE(after[3].text.startsWith(QStringLiteral("At vero eos"))) << after[3].text.toStdString();
    EXPECT_NEAR(after[3].box.left(), 72, 0.5);
    EXPECT_NEAR(after[3].box.right(), kGroffRight, 1.0);
    EXPECT_EQ(fontCount(poppler(saved)), 1);
    expectAccepted(saved);
}

TEST(ParagraphPages, SameLetterEditsKeepTheFontTheSpacesAndAFileOtherEnginesAccept)
{
    struct Case {
        const char* page;
        const char* from;
        const char* to;
        const char* reads;
    };
    for (const Case& c : {Case{"groff-justified.pdf", "tempor", "temrop", "umy eirmod temrop invidunt ut labore et"},
                          Case{"groff-gs-justified.pdf", "consetetur sadipscing", "consetetur sadipsicng",
                               "sadipsicng elitr, sed diam"},
                          Case{"groff-gs-page.pdf", "two surface", "owt surface", "chapter very owt surface. Are each"},
                          Case{"tex-two-column.pdf", "rebum", "muber", "justo duo dolores et ea muber."},
                          Case{"tex-two-column.pdf", "clita kasd", "kasd clita", "Stet kasd clita gubergren, no sea"}}) {
        SCOPED_TRACE(c.to);
        const QByteArray original = page(c.page);
        VMK_OPEN_SESSION_OR_SKIP(session, original);
        TextEditResult outcome;
        const QByteArray saved = retyped(*session, QLatin1String(c.from), QLatin1String(c.to), &outcome);
        ASSERT_FALSE(saved.isEmpty());
        EXPECT_TRUE(outcome.reusedOriginalFont);
        EXPECT_EQ(fontCount(poppler(saved)), fontCount(poppler(original)));
        EXPECT_TRUE(flowing(popplerLines(saved)).contains(QLatin1String(c.reads))) << flowing(popplerLines(saved)).toStdString();
        expectAccepted(saved);
    }
}

TEST(ParagraphPages, AWordSpaceSetAsCharacterSpacingIsStillASpace)
{
    VMK_OPEN_SESSION_OR_SKIP(session, page("groff-gs-justified.pdf"));
    const auto model = session->model(0);
    ASSERT_TRUE(model);
    ASSERT_FALSE(model->blocks.isEmpty());
    EXPECT_TRUE(model->blocks.first().text.contains(QStringLiteral("sadipscing elitr, sed diam")))
        << model->blocks.first().text.toStdString();
}

// tex-layout.pdf: a centred heading of two lines, a right-aligned address of two, a justified paragraph with
// the next one right under it, and a table whose cells stand too far apart to be read as one line a row.
constexpr qreal kLayoutAxis = 162.0;  // the heading's lines are centred on it
constexpr qreal kLayoutRight = 295.2; // the address's and the paragraph's right edge

TEST(ParagraphPages, CentredAndRightAlignedBlocksOfTwoLinesKeepTheirAxisWhenTheWiderLineGrows)
{
    const QByteArray original = page("tex-layout.pdf");
    struct Case {
        const char* from;
        const char* to;
        const char* block; // words of the block's other line
        bool centred;
    };
    for (const Case& c : {Case{"Annual Report", "Annual Yearly Report", "Second Part", true},
                          Case{"Quay Street", "Upper Quay Street", "Northport", false}}) {
        SCOPED_TRACE(c.to);
        VMK_OPEN_SESSION_OR_SKIP(session, original);
        const QByteArray saved = retyped(*session, QLatin1String(c.from), QLatin1String(c.to));
        ASSERT_FALSE(saved.isEmpty());
        for (const char* words : {c.to, c.block}) {
            const QList<Line> lines = popplerLines(saved);
            const auto line = std::find_if(lines.begin(), lines.end(),
                                           [&](const Line& l) { return l.text.contains(QLatin1String(words)); });
            ASSERT_NE(line, lines.end()) << words;
            EXPECT_NEAR(c.centred ? line->box.center().x() : line->box.right(), c.centred ? kLayoutAxis : kLayoutRight, 0.5)
                << line->text.toStdString();
        }
        expectAccepted(saved);
    }
}

// A table's cells as tex-layout.pdf draws them (a row an object, cut at the column gaps) and as a page that
// draws every cell on its own, too far from the next to be read as one line with it.
QByteArray cellsPage()
{
    QList<editest::TextLine> cells;
    const QStringList rows{QStringLiteral("Station|Measure|Results"), QStringLiteral("North quay|688|calm water"),
                           QStringLiteral("Old pier|651|high tide"), QStringLiteral("East dock|224|fog bank")};
    for (qsizetype r = 0; r < rows.size(); ++r)
        for (qsizetype c = 0; c < 3; ++c)
            cells.append({rows[r].section(QLatin1Char('|'), c, c), QPointF(72 + 120 * c, 700 - 14 * r), 10});
    return makeHelveticaPdf(cells);
}

TEST(ParagraphPages, ACellOfATableColumnGrowsInPlaceOrIsRefusedBeforeItRunsIntoTheNextCell)
{
    struct Case {
        QByteArray page;
        const char* from;
        const char* to;
        bool fits; // the last column has room beside it; the middle one has the next column
    };
    for (const Case& c : {Case{page("tex-layout.pdf"), "high tide", "high tide zhigh", true},
                          Case{page("tex-layout.pdf"), "651", "651 and a little more", false},
                          Case{cellsPage(), "high tide", "high tide zhigh", true},
                          Case{cellsPage(), "651", "651 and a good deal more besides", false}}) {
        SCOPED_TRACE(c.to);
        VMK_OPEN_SESSION_OR_SKIP(session, c.page);
        const QList<Line> before = popplerLines(c.page);
        const QList<EditableTextBlock> blocks = session->model(0)->blocks;
        const auto cell = std::find_if(blocks.begin(), blocks.end(),
                                       [&](const EditableTextBlock& b) { return b.text.contains(QLatin1String(c.from)); });
        ASSERT_NE(cell, blocks.end());
        EXPECT_TRUE(cell->text.contains(QLatin1Char('\n'))) << cell->text.toStdString(); // the cells stay rows
        QString typed = cell->text;
        typed.replace(QLatin1String(c.from), QLatin1String(c.to));
        const auto result = session->replaceText(*cell, typed, 0);
        ASSERT_EQ(result.ok(), c.fits);
        if (!c.fits) {
            EXPECT_EQ(result.error().message(), EditRefusal::cellTooNarrow());
        }
        const QByteArray saved = session->save().value();
        const QList<Line> after = popplerLines(saved);
        ASSERT_EQ(after.size(), before.size());
        for (qsizetype i = 0; i < after.size(); ++i) {
            if (c.fits && before[i].text.contains(QLatin1String(c.from))) {
                EXPECT_TRUE(after[i].text.contains(QLatin1String(c.to))) << after[i].text.toStdString();
                EXPECT_NEAR(after[i].box.left(), before[i].box.left(), 0.01);
            } else {
                EXPECT_TRUE(sameLine(after[i], before[i])) << after[i].text.toStdString();
            }
        }
        expectAccepted(saved);
    }
}

TEST(ParagraphPages, AParagraphGrowingOntoTheNextIsSetTighterOrRefused)
{
    const QByteArray original = page("tex-layout.pdf");
    const QList<Line> before = popplerLines(original);
    auto starting = [&](const char* words) {
        return std::find_if(before.begin(), before.end(), [&](const Line& l) { return l.text.startsWith(QLatin1String(words)); })
            - before.begin();
    };
    const qsizetype first = starting("Lorem"), next = starting("Duis");
    ASSERT_LT(next, before.size());
    struct Case {
        const char* to;
        bool fits;
    };
    // The last line has room for a few words more; tighter word spaces take a few more; beyond that the
    // paragraph would need a line the next paragraph holds.
    for (const Case& c : {Case{"diam nonumy eirmod tempor invidunt ut labore et dolore magna sed diam voluptua", true},
                          Case{"diam nonumy eirmod tempor invidunt ut labore et dolore magna sed diam voluptua et "
                               "accusam et justo duo dolores et ea rebum stet clita", false}}) {
        SCOPED_TRACE(c.to);
        VMK_OPEN_SESSION_OR_SKIP(session, original);
        const QList<EditableTextBlock> blocks = session->model(0)->blocks;
        const auto paragraph = std::find_if(blocks.begin(), blocks.end(), [](const EditableTextBlock& b) {
            return b.text.startsWith(QStringLiteral("Lorem"));
        });
        ASSERT_NE(paragraph, blocks.end());
        QString typed = paragraph->text;
        typed.replace(QStringLiteral("diam nonumy eirmod tempor invidunt ut labore et dolore"), QLatin1String(c.to));
        const auto result = session->replaceText(*paragraph, typed, 0);
        ASSERT_EQ(result.ok(), c.fits);
        if (!c.fits) {
            EXPECT_EQ(result.error().message(), EditRefusal::paragraphFull());
        }
        const QByteArray saved = session->save().value();
        const QList<Line> after = popplerLines(saved);
        ASSERT_EQ(after.size(), before.size());
        for (qsizetype i = 0; i < after.size(); ++i) {
            if (c.fits && i >= first && i + 1 < next) {
                EXPECT_NEAR(after[i].box.right(), kLayoutRight, 1.0) << after[i].text.toStdString(); // still justified
            } else if (!c.fits || i >= next) {
                EXPECT_TRUE(sameLine(after[i], before[i])) << after[i].text.toStdString();
            }
        }
        if (c.fits) {
            EXPECT_TRUE(flowing(after).contains(QLatin1String(c.to)));
        }
        expectAccepted(saved);
    }
}

TEST(ParagraphPages, AFixedPitchParagraphSetAgainKeepsItsNarrowLettersInTheirWords)
{
    const QByteArray original = page("enscript-mono.pdf");
    VMK_OPEN_SESSION_OR_SKIP(session, original);
    TextEditResult outcome;
    const QByteArray saved = retyped(*session, QStringLiteral("the results if"), QStringLiteral("the other results if"), &outcome);
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_TRUE(outcome.reusedOriginalFont);
    // "if" and "paper." are set as words: their letters stand far apart in ink, not in advance.
    EXPECT_TRUE(flowing(popplerLines(saved)).contains(QStringLiteral("the other results if paper. Window with")))
        << flowing(popplerLines(saved)).toStdString();
    expectAccepted(saved);
}

TEST(ParagraphSetting, AHyphenThatOnlyBrokeAWordGoesWhenTheWordNoLongerBreaks)
{
    paragraph::Metrics metrics; // one unit a letter and a space
    metrics.width = [](int, const QString& text) { return std::optional<qreal>(text.size()); };
    metrics.space = [](int) { return 1.0; };
    struct Case {
        const char* broken; // the first line's last word, broken before the second line's first
        const char* rest;
        const char* reads;
    };
    for (const Case& c : {Case{"histo-", "ry", "history"}, Case{"Jean-", "Paul", "Jean-Paul"}, Case{"page-", "4", "page-4"}}) {
        SCOPED_TRACE(c.reads);
        const QString broken = QLatin1String(c.broken), rest = QLatin1String(c.rest);
        QList<paragraph::Line> lines{{{{QStringLiteral("aaaa")}, {QStringLiteral("bbbb")}, {broken, 0, true}}, 20, 0, 16},
                                     {{{rest}, {QStringLiteral("cc")}}, 10, 0, 8}};
        const paragraph::Measure measure = paragraph::measureOf(lines, EditableTextBlock::Alignment::left, 10);
        const auto set = paragraph::setFromEditedLine(lines, measure, QStringLiteral("aaaa ") + broken + rest + QStringLiteral(" cc"), metrics);
        ASSERT_TRUE(set);
        QStringList words;
        for (const paragraph::Placed& w : set->words)
            words.append(w.text);
        EXPECT_EQ(words.join(QLatin1Char(' ')), QStringLiteral("aaaa ") + QLatin1String(c.reads) + QStringLiteral(" cc"));
    }
}

TEST(ParagraphSetting, TheParagraphAfterAnEditedOneInTheSameBlockStaysWhereItIs)
{
    paragraph::Metrics metrics;
    metrics.width = [](int, const QString& text) { return std::optional<qreal>(text.size()); };
    metrics.space = [](int) { return 1.0; };
    auto line = [](const char* words, qreal baseline, bool breakAfter) {
        paragraph::Line l;
        for (const QString& w : QString::fromLatin1(words).split(QLatin1Char(' ')))
            l.words.append({w});
        l.baseline = baseline;
        l.right = QString::fromLatin1(words).size();
        l.breakAfter = breakAfter;
        return l;
    };
    // Two paragraphs the author ended: "aaaa bbbb cccc dddd" over two lines, then "eeee ffff".
    const QList<paragraph::Line> lines{line("aaaa bbbb cccc", 30, false), line("dddd", 20, true), line("eeee ffff", 10, false)};
    const paragraph::Measure measure = paragraph::measureOf(lines, EditableTextBlock::Alignment::left, 10);
    struct Case {
        const char* typed;
        bool runsIntoNext;
        int lastLine; // the old lines set again end here
    };
    for (const Case& c : {Case{"aaaa cccc dddd\neeee ffff", false, 1},            // one line now: the next stays below a gap
                          Case{"aaaa bbbb cccc dddd gggg hhhh iiii\neeee ffff", true, 1}}) { // one more: it would be run into
        SCOPED_TRACE(c.typed);
        const auto set = paragraph::setFromEditedLine(lines, measure, QLatin1String(c.typed), metrics);
        ASSERT_TRUE(set);
        EXPECT_EQ(set->runsIntoNext, c.runsIntoNext);
        EXPECT_EQ(set->lastLine, c.lastLine);
        EXPECT_EQ(set->lineCount, 3);
        for (const paragraph::Placed& w : set->words) {
            if (!c.runsIntoNext) {
                EXPECT_GT(w.baseline, 15) << w.text.toStdString(); // nothing set on the next paragraph's line
            }
        }
    }
}
