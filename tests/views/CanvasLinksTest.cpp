#include "CanvasTestSupport.h"

#include "core/SystemAnnotations.h"
#include "views/LinkOpening.h"

#include "support/PdfBuilder.h"

#include <QApplication>
#include <QMessageBox>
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

const QList<QByteArray> kActions = {
    "/A << /S /URI /URI (https://example.org/words) >>",
    "/A << /S /URI /URI (mailto:someone@example.org) >>",
    "/A << /S /Launch /F (/tmp/vmk-not-there.sh) >>",
    "/Dest [4 0 R /XYZ 0 792 null]",
    "/A << /S /URI /URI (ftp://files.example.org/archive.zip) >>",
};

// One line of text under each link, kLines for the first five.
QByteArray linkedPdf(const QList<QByteArray>& actions = kActions)
{
    QByteArray content;
    for (int i = 0; i < actions.size(); ++i) {
        const QByteArray words = i < 5 ? QByteArray(kLines[i]) : "Link number " + QByteArray::number(i) + " words";
        content += "BT /F1 14 Tf 72 " + QByteArray::number(692 - 30 * i) + " Td (" + words + ") Tj ET\n";
    }
    QByteArray annots;
    for (int i = 0; i < actions.size(); ++i)
        annots += QByteArray::number(7 + i) + " 0 R ";
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Resources << /Font << /F1 6 0 R >> >>"
        " /Annots [" + annots + "] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Resources << /Font << /F1 6 0 R >> >> >>",
        vmk::test::pdfStream({}, content),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    };
    for (int i = 0; i < actions.size(); ++i) {
        const int base = 692 - 30 * i;
        objects << "<< /Type /Annot /Subtype /Link /Rect [70 " + QByteArray::number(base - 5) + " 400 "
                       + QByteArray::number(base + 15) + "] /Border [0 0 0] " + actions[i] + " >>";
    }
    return vmk::test::assemblePdf(objects);
}

// A point on the words of a line, in page space.
QPointF onLine(int line, double x = 120) { return {x, 692.0 - 30 * line + 4}; }

// Records what would have left the application and what was refused.
struct Outside {
    QList<QUrl> refused;
    QList<QUrl> opened;
    Outside()
    {
        views::setLinkOpeningHooks({[this](QWidget*, const QUrl& url) { refused << url; },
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

TEST(CanvasLinks, TheSelectToolFollowsWebMailAndPageLinks)
{
    CanvasFixture f(openPdf(linkedPdf()));
    Outside outside;
    ASSERT_EQ(f.annotationCount("Link"), 5);

    f.click(onLine(0));
    f.click(onLine(1));
    EXPECT_EQ(outside.opened, (QList<QUrl>{QUrl("https://example.org/words"), QUrl("mailto:someone@example.org")}));
    EXPECT_TRUE(outside.refused.isEmpty());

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

TEST(CanvasLinks, OnlyWebAndMailLinksLeaveTheApplicationAndAnyOtherIsRefusedWithItsTarget)
{
    const struct {
        QByteArray action;
        const char* opened;  // as handed to the desktop, or null
        const char* refused; // the target the notice shows, or null
    } cases[] = {
        {"/A << /S /URI /URI (https://example.org/words) >>", "https://example.org/words", nullptr},
        // Some mail programs attach the file a link names.
        {"/A << /S /URI /URI (mailto:a@example.org?subject=Hi&attach=/home/a/.ssh/id_rsa) >>",
         "mailto:a@example.org?subject=Hi", nullptr},
        {"/A << /S /URI /URI (javascript:app.alert\\(1\\)) >>", nullptr, "javascript:app.alert(1)"},
        {"/A << /S /URI /URI (file:///etc/passwd) >>", nullptr, "/etc/passwd"},
        {"/A << /S /URI /URI (smb://server/share/run.exe) >>", nullptr, "smb://server/share/run.exe"},
        {"/A << /S /URI /URI (http:no-host) >>", nullptr, "http:no-host"},
        {"/A << /S /Launch /F (/tmp/vmk-not-there.sh) >>", nullptr, "/tmp/vmk-not-there.sh"},
        {"/A << /S /Launch /Unix << /F (/usr/bin/xterm) >> >>", nullptr, "/usr/bin/xterm"},
        {"/A << /S /GoToR /F (/tmp/other.pdf) /D [0 /Fit] >>", nullptr, "/tmp/other.pdf"},
    };
    QList<QByteArray> actions;
    for (const auto& c : cases)
        actions << c.action;
    CanvasFixture f(openPdf(linkedPdf(actions)));
    ASSERT_EQ(f.annotationCount("Link"), int(actions.size()));
    for (int i = 0; i < actions.size(); ++i) {
        Outside outside;
        f.click(onLine(i));
        const auto& c = cases[i];
        EXPECT_EQ(outside.opened, c.opened ? QList<QUrl>{QUrl(c.opened)} : QList<QUrl>()) << c.action.constData();
        ASSERT_EQ(outside.refused.size(), c.refused ? 1 : 0) << c.action.constData();
        if (c.refused) {
            EXPECT_EQ(views::linkTargetText(outside.refused[0]), c.refused) << c.action.constData();
        }
    }
}

TEST(CanvasLinks, TheRefusalShowsTheTargetOnTheWindowAndOffersNoWayToOpenIt)
{
    CanvasFixture f(openPdf(linkedPdf()));
    views::setLinkOpeningHooks({});
    f.click(onLine(2));
    QMessageBox* box = f.canvas->window()->findChild<QMessageBox*>();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    // The text may hold invisible break points inside the path.
    const QString shown = box->informativeText().remove(QChar(0x200B));
    EXPECT_TRUE(shown.contains("“/tmp/vmk-not-there.sh”")) << shown.toStdString();
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->standardButton(box->buttons()[0]), QMessageBox::Ok);
    box->close();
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
        EXPECT_TRUE(outside.refused.isEmpty()) << t.type;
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

TEST(CanvasLinks, ShownTargetsHoldNoPassword)
{
    EXPECT_EQ(views::linkTargetText(QUrl("mailto:a@b.org")), "a@b.org");
    EXPECT_EQ(views::linkTargetText(QUrl("https://user:secret@example.org/x")), "https://user@example.org/x");
}

TEST(CanvasLinks, MailLinksLoseEveryFileToAttachAndLinksToThisComputerAreRefused)
{
    const struct {
        const char* link;
        const char* opened; // as handed to the desktop, or null when refused
    } cases[] = {
        // A file to attach, whatever separates it, in any case, percent-encoded once or twice.
        {"mailto:a@example.org;attach=/home/a/.ssh/id_rsa", "mailto:a@example.org"},
        {"mailto:a@example.org#attach=/home/a/.ssh/id_rsa", "mailto:a@example.org"},
        {"mailto:a@example.org?subject=Hi#attach=/etc/passwd", "mailto:a@example.org?subject=Hi"},
        {"mailto:a@example.org;ATTACHMENT=/etc/passwd?subject=Hi", "mailto:a@example.org?subject=Hi"},
        {"mailto:a@example.org%3Battach%3D/etc/passwd", "mailto:a@example.org"},
        {"mailto:a@example.org%253Battach%253D/etc/passwd", "mailto:a@example.org"},
        {"mailto:a@example.org?subject=Hi%26attach%3D/etc/passwd&body=Yes", "mailto:a@example.org?body=Yes"},
        {"mailto:a@example.org?%61ttach=/etc/passwd&cc=b@example.org", "mailto:a@example.org?cc=b@example.org"},
        {"mailto:a@example.org,b@example.org?subject=Attached%20file", "mailto:a@example.org,b@example.org?subject=Attached%20file"},
        // This computer, in the forms a browser reads, goes no further than any other local target.
        {"http://localhost/admin", nullptr},
        {"http://LOCALHOST./admin", nullptr},
        {"http://printer.localhost:631/", nullptr},
        {"http://127.0.0.1:8080/", nullptr},
        {"http://127.12.34.56/", nullptr},
        {"http://127.1/", nullptr},
        {"http://2130706433/", nullptr},
        {"http://0x7f.0.0.1/", nullptr},
        {"http://0.0.0.0:9000/", nullptr},
        {"https://[::1]/", nullptr},
        {"http://[::]/", nullptr},
        {"http://[::ffff:127.0.0.1]/", nullptr},
        {"http://169.254.169.254/latest/meta-data/", nullptr},
        {"http://[fe80::1]/", nullptr},
        // The web, including names that only begin like this computer's.
        {"https://localhost.example.org/", "https://localhost.example.org/"},
        {"https://127.0.0.1.example.org/", "https://127.0.0.1.example.org/"},
        {"http://128.0.0.1/", "http://128.0.0.1/"},
    };
    for (const auto& c : cases) {
        Outside outside;
        const QUrl url(QString::fromLatin1(c.link));
        views::openExternalLink(nullptr, url);
        if (c.opened) {
            ASSERT_EQ(outside.opened.size(), 1) << c.link;
            EXPECT_EQ(outside.opened[0].toString(QUrl::FullyEncoded), QString::fromLatin1(c.opened)) << c.link;
            EXPECT_TRUE(outside.refused.isEmpty()) << c.link;
        } else {
            EXPECT_TRUE(outside.opened.isEmpty()) << c.link;
            EXPECT_EQ(outside.refused.size(), 1) << c.link;
        }
    }
}
