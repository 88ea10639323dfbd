// A paragraph that needs more lines takes what lies below it in its column down, only into free space: the
// plan on drawn geometry, and a real page retyped and read back by poppler and qpdf.

#include "EditFixtures.h"

#include "core/RebuildFixtures.h"
#include "platform/pdf/document/Annotation.h"
#include "platform/pdf/document/Page.h"

#include "core/pdfium/RoomBelow.h"
#include "support/TestFiles.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vmk;
using namespace vmk::core;

namespace {

// A column from 72 to 540 on a letter page; the paragraph's ink ends at 600, its last baseline at 603, and
// it needs one more line of 12 points. A heading 42 points from the top puts the bottom margin as deep.
roombelow::Request request()
{
    roombelow::Request r;
    r.paragraph = QRectF(72, 600, 468, 50);
    r.lastBaseline = 603;
    r.left = 72;
    r.right = 540;
    r.drop = 12;
    r.lineStep = 12;
    r.page = QRectF(0, 0, 612, 792);
    return r;
}

const roombelow::Object kHeading{QRectF(72, 740, 200, 10)};
const roombelow::Object kNext{QRectF(72, 580, 468, 10)};
const roombelow::Object kFooter{QRectF(300, 40, 10, 8)};

// Poppler's lines of a page: the words and the box (y from the top).
QList<std::pair<QString, QRectF>> popplerLines(const QByteArray& pdf)
{
    QTemporaryDir dir;
    const QString path = test::writeFile(dir, QStringLiteral("p.pdf"), pdf);
    const QString xml = QString::fromUtf8(
        test::runCommand(QStringLiteral("pdftotext"), {QStringLiteral("-bbox-layout"), path, QStringLiteral("-")}).out);
    static const QRegularExpression lineRe(QStringLiteral("<line xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                                                          "yMax=\"([\\d.]+)\">(.*?)</line>"),
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression wordRe(QStringLiteral("<word[^>]*>([^<]*)</word>"));
    QList<std::pair<QString, QRectF>> lines;
    for (auto it = lineRe.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        QStringList words;
        for (auto w = wordRe.globalMatch(m.captured(5)); w.hasNext();)
            words.append(w.next().captured(1));
        const qreal x0 = m.captured(1).toDouble(), y0 = m.captured(2).toDouble();
        lines.append({words.join(QLatin1Char(' ')),
                      QRectF(x0, y0, m.captured(3).toDouble() - x0, m.captured(4).toDouble() - y0)});
    }
    return lines;
}

} // namespace

TEST(RoomBelow, TheColumnsContentBelowMovesOnlyIntoFreeSpace)
{
    struct Case {
        const char* what;
        QList<roombelow::Object> objects;
        std::optional<QList<qsizetype>> moved;
    };
    const Case cases[] = {
        {"nothing below: the paragraph grows into its own free space", {kHeading}, QList<qsizetype>{}},
        {"the lines below go down, the footer stays", {kHeading, kNext, {QRectF(72, 566, 468, 10)}, kFooter},
         QList<qsizetype>{1, 2}},
        {"no room left above the footer", {kHeading, kNext, {QRectF(72, 62, 468, 10)}, kFooter}, std::nullopt},
        {"no footer: no deeper than the bottom margin", {kHeading, kNext, {QRectF(72, 45, 468, 530)}}, std::nullopt},
        {"another column neither moves nor bounds the room", {kHeading, kNext, {QRectF(545, 100, 50, 500)}},
         QList<qsizetype>{1}},
        {"a figure wider than the column stays, with room above it", {kHeading, kNext, {QRectF(20, 300, 580, 200)}},
         QList<qsizetype>{1}},
        {"what cannot be written again stays, and here leaves no room",
         {kHeading, kNext, {QRectF(72, 560, 100, 15), false}}, std::nullopt},
        {"something beside the paragraph reaching below it", {kHeading, {QRectF(500, 550, 60, 120)}}, std::nullopt},
        {"a frame holding the paragraph and its room", {kHeading, kNext, {QRectF(60, 300, 492, 400)}},
         QList<qsizetype>{1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto plan = roombelow::planMove(c.objects, request());
        ASSERT_EQ(plan.has_value(), c.moved.has_value());
        if (plan) {
            EXPECT_EQ(plan->moved, *c.moved);
        }
    }
}

// The page with a link on the first line of the paragraph below (poppler's box, y from the top).
QByteArray withLinkOn(const QByteArray& pdf, const QRectF& line)
{
    const pdf::DocumentPtr document = coretest::open(pdf);
    const pdf::PagePtr page = document->page(0);
    const qreal height = page->mediaBox().height();
    page->addAnnotation(pdf::Annotation::create(QStringLiteral("Link"),
                                                QRectF(line.left(), height - line.bottom(), line.width(), line.height())));
    return document->dataRepresentation().value();
}

TEST(RoomBelow, OneMoreLineTakesTheTextBelowDownAndTwoMoreAreRefused)
{
    // The page keeps a little more than a line free above its bottom margin.
    const QByteArray original = test::readFile(test::dataPath(QStringLiteral("paragraphs/tex-layout.pdf")));
    const auto before = popplerLines(original);
    auto starting = [&](const char* words) {
        return std::find_if(before.begin(), before.end(), [&](const auto& l) { return l.first.startsWith(QLatin1String(words)); })
            - before.begin();
    };
    const qsizetype first = starting("Lorem"), next = starting("Duis");
    ASSERT_LT(next, before.size());
    const qreal step = before[next - 1].second.top() - before[next - 2].second.top();
    const QString words = QStringLiteral(" et accusam et justo duo dolores et ea rebum stet clita kasd");
    // A link on the text below stays where its words are: that text is not moved from under it.
    const QByteArray linked = withLinkOn(original, before[next].second);
    for (const auto& [lines, page] : {std::pair{1, &original}, std::pair{2, &original}, std::pair{1, &linked}}) {
        SCOPED_TRACE(lines);
        SCOPED_TRACE(page == &linked ? "linked" : "plain");
        const bool fits = lines == 1 && page == &original;
        VMK_OPEN_SESSION_OR_SKIP(session, *page);
        const QList<EditableTextBlock> blocks = session->model(0)->blocks;
        const auto paragraph = std::find_if(blocks.begin(), blocks.end(), [](const EditableTextBlock& b) {
            return b.text.startsWith(QStringLiteral("Lorem"));
        });
        ASSERT_NE(paragraph, blocks.end());
        QString typed = paragraph->text;
        typed.replace(QStringLiteral("sed diam voluptua."), QStringLiteral("sed diam voluptua") + words.repeated(lines) + '.');
        const auto result = session->replaceText(*paragraph, typed, 0);
        ASSERT_EQ(result.ok(), fits);
        if (!result.ok()) {
            EXPECT_EQ(result.error().message(), EditRefusal::paragraphFull());
        }
        const QByteArray saved = session->save().value();
        const auto after = popplerLines(saved);
        ASSERT_EQ(after.size(), before.size() + (fits ? 1 : 0));
        // The lines above stay; everything from the next paragraph on reads as before, one line step lower
        // when it moved.
        const qsizetype moved = after.size() - before.size();
        auto expectLine = [&](qsizetype i, qsizetype j, qreal down) {
            EXPECT_EQ(after[j].first, before[i].first);
            EXPECT_NEAR(after[j].second.left(), before[i].second.left(), 0.01) << before[i].first.toStdString();
            EXPECT_NEAR(after[j].second.right(), before[i].second.right(), 0.01) << before[i].first.toStdString();
            EXPECT_NEAR(after[j].second.top(), before[i].second.top() + down, 0.05) << before[i].first.toStdString();
        };
        for (qsizetype i = 0; i < first; ++i)
            expectLine(i, i, 0);
        for (qsizetype i = next; i < before.size(); ++i)
            expectLine(i, i + moved, qreal(moved) * step);
        EXPECT_TRUE(editest::qpdfAccepts(saved));
        EXPECT_EQ(editest::extractText(saved).simplified().contains(QStringLiteral("voluptua") + words.simplified().prepend(' ')),
                  fits);
    }
}
