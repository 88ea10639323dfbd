#include "CanvasTestSupport.h"

#include "core/SystemAnnotations.h"
#include "views/LinkOpening.h"

#include "support/PdfBuilder.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

using namespace vmk;
using namespace vmk::test;

namespace {

// One letter page whose five lines of text each lie under a link, and a second page to go to.
// Baselines at 100, 130, … points from the top.
const char* const kLines[] = {"Visit the example site for more words", "Write to us about the words here",
                              "Open the local script with words", "Go to page two for more words",
                              "Fetch the archive over ftp words"};

QByteArray linkedPdf()
{
    QByteArray content;
    for (int i = 0; i < 5; ++i)
        content += "BT /F1 14 Tf 72 " + QByteArray::number(692 - 30 * i) + " Td (" + kLines[i] + ") Tj ET\n";
    const QByteArray actions[] = {
        "/A << /S /URI /URI (https://example.org/words) >>",
        "/A << /S /URI /URI (mailto:someone@example.org) >>",
        "/A << /S /Launch /F (/tmp/vmk-not-there.sh) >>",
        "/Dest [4 0 R /XYZ 0 792 null]",
        "/A << /S /URI /URI (ftp://files.example.org/archive.zip) >>",
    };
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Resources << /Font << /F1 6 0 R >> >>"
        " /Annots [7 0 R 8 0 R 9 0 R 10 0 R 11 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Resources << /Font << /F1 6 0 R >> >> >>",
        vmk::test::pdfStream({}, content),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    };
    for (int i = 0; i < 5; ++i) {
        const int base = 692 - 30 * i;
        objects << "<< /Type /Annot /Subtype /Link /Rect [70 " + QByteArray::number(base - 5) + " 400 "
                       + QByteArray::number(base + 15) + "] /Border [0 0 0] " + actions[i] + " >>";
    }
    return vmk::test::assemblePdf(objects);
}

// A point on the words of a line, in page space.
QPointF onLine(int line, double x = 120) { return {x, 692.0 - 30 * line + 4}; }

// Records what would have left the application, and answers the question with `agree`.
struct Outside {
    QList<QUrl> asked;
    QList<QUrl> opened;
    bool agree = false;
    Outside()
    {
        views::setLinkOpeningHooks({[this](QWidget*, const QUrl& url) {
                                        asked << url;
                                        return agree;
                                    },
                                    [this](const QUrl& url) {
                                        opened << url;
                                        return true;
                                    }});
    }
    ~Outside() { views::setLinkOpeningHooks({}); }
};

void hover(CanvasFixture& f, QPointF pagePoint)
{
    const QPointF v = f.view(pagePoint);
    QMouseEvent move(QEvent::MouseMove, v, f.canvas->viewport()->mapToGlobal(v), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(f.canvas->viewport(), &move);
}

} // namespace

TEST(CanvasLinks, TheSelectToolFollowsWebAndMailLinksAtOnceAndAsksBeforeAnythingElse)
{
    CanvasFixture f(openPdf(linkedPdf()));
    Outside outside;
    ASSERT_EQ(f.annotationCount("Link"), 5);

    f.click(onLine(0));
    f.click(onLine(1));
    EXPECT_EQ(outside.opened, (QList<QUrl>{QUrl("https://example.org/words"), QUrl("mailto:someone@example.org")}));
    EXPECT_TRUE(outside.asked.isEmpty());

    // A launch action and an unusual scheme are asked about, and refused they open nothing.
    outside.opened.clear();
    f.click(onLine(2));
    f.click(onLine(4));
    ASSERT_EQ(outside.asked.size(), 2);
    EXPECT_EQ(outside.asked[0], QUrl::fromLocalFile("/tmp/vmk-not-there.sh"));
    EXPECT_EQ(views::linkTargetText(outside.asked[0]), "/tmp/vmk-not-there.sh");
    EXPECT_EQ(outside.asked[1].scheme(), "ftp");
    EXPECT_TRUE(outside.opened.isEmpty());
    outside.agree = true;
    f.click(onLine(4));
    EXPECT_EQ(outside.opened, QList<QUrl>{QUrl("ftp://files.example.org/archive.zip")});

    // A link inside the document goes to its page; nothing leaves the application.
    outside.opened.clear();
    f.click(onLine(3));
    EXPECT_EQ(f.canvas->currentPageIndex(), 1);
    EXPECT_TRUE(outside.opened.isEmpty());

    // The same holds with the select tool of Annotate mode.
    f.canvas->PDFView::goToPage(0);
    QApplication::processEvents();
    f.editor->setMode(EditorMode::annotate);
    f.editor->setTool(Tool::select);
    f.click(onLine(0));
    EXPECT_EQ(outside.opened.size(), 1);
}

TEST(CanvasLinks, HoveringShowsWhereALinkGoes)
{
    CanvasFixture f(openPdf(linkedPdf()));
    hover(f, onLine(0));
    EXPECT_EQ(f.canvas->hoveredLinkTarget(), "https://example.org/words");
    EXPECT_EQ(f.canvas->viewport()->cursor().shape(), Qt::PointingHandCursor);
    hover(f, onLine(3));
    EXPECT_EQ(f.canvas->hoveredLinkTarget(), "Page 2");
    hover(f, onLine(2));
    EXPECT_EQ(f.canvas->hoveredLinkTarget(), "/tmp/vmk-not-there.sh");
    hover(f, {500, 300});
    EXPECT_TRUE(f.canvas->hoveredLinkTarget().isEmpty());

    // Under a markup tool a link is not a link: no target, no hand.
    f.editor->setMode(EditorMode::annotate);
    f.editor->setTool(Tool::highlight);
    hover(f, onLine(0));
    EXPECT_TRUE(f.canvas->hoveredLinkTarget().isEmpty());
    EXPECT_NE(f.canvas->viewport()->cursor().shape(), Qt::PointingHandCursor);
}

TEST(CanvasLinks, MarkupToolsMarkLinkedTextAndFollowNothing)
{
    const struct {
        Tool tool;
        const char* type;
    } tools[] = {{Tool::highlight, "Highlight"}, {Tool::underline, "Underline"}, {Tool::strikeOut, "StrikeOut"}};
    for (const auto& t : tools) {
        CanvasFixture f(openPdf(linkedPdf()));
        Outside outside;
        f.editor->setMode(EditorMode::annotate);
        f.editor->setTool(t.tool);
        // A click on linked text follows nothing; a drag across it marks it.
        f.click(onLine(0));
        f.click(onLine(3));
        f.dragFromTo(onLine(0, 75), onLine(0, 300));
        EXPECT_EQ(f.annotationCount(t.type), 1) << t.type;
        EXPECT_TRUE(outside.opened.isEmpty()) << t.type;
        EXPECT_TRUE(outside.asked.isEmpty()) << t.type;
        EXPECT_EQ(f.canvas->currentPageIndex(), 0) << t.type;
    }
}

TEST(CanvasLinks, RedactModeMarksLinkedTextAndEditModeFollowsNothing)
{
    CanvasFixture f(openPdf(linkedPdf()));
    Outside outside;
    f.editor->setMode(EditorMode::redact);
    f.click(onLine(1));
    f.dragFromTo(onLine(1, 75), onLine(1, 300));
    ASSERT_TRUE(f.lastAnnotation());
    EXPECT_TRUE(core::isRedactionMark(*f.lastAnnotation()));
    EXPECT_TRUE(outside.opened.isEmpty());

    f.editor->setMode(EditorMode::edit);
    f.click(onLine(0));
    f.click(onLine(3));
    EXPECT_TRUE(outside.opened.isEmpty());
    EXPECT_EQ(f.canvas->currentPageIndex(), 0);
}

TEST(CanvasLinks, KindsAndShownTargets)
{
    using views::LinkKind;
    EXPECT_EQ(views::linkKind(QUrl("https://example.org")), LinkKind::web);
    EXPECT_EQ(views::linkKind(QUrl("HTTP://example.org/a")), LinkKind::web);
    EXPECT_EQ(views::linkKind(QUrl("mailto:a@b.org")), LinkKind::mail);
    EXPECT_EQ(views::linkKind(QUrl("http:relative")), LinkKind::other); // no host: not a web page
    for (const char* other : {"file:///etc/passwd", "javascript:alert(1)", "smb://server/share", "tel:123"})
        EXPECT_EQ(views::linkKind(QUrl(other)), LinkKind::other) << other;
    EXPECT_EQ(views::linkTargetText(QUrl("mailto:a@b.org")), "a@b.org");
    EXPECT_EQ(views::linkTargetText(QUrl("https://user:secret@example.org/x")), "https://user@example.org/x");
}
