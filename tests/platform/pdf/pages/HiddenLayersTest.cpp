// Optional content hidden by the document's default configuration stays hidden however a page is drawn or
// read: from its copy for drawing, from the copy of the file, and after the page was edited. A layer on
// by default is drawn.

#include "platform/pdf/document/Document.h"
#include "platform/pdf/document/Page.h"
#include "platform/pdf/document/TextLayout.h"
#include "platform/pdf/pages/PageCapture.h"

#include "support/PdfBuilder.h"

#include <QElapsedTimer>
#include <functional>
#include <QThread>
#include <gtest/gtest.h>

using namespace vmk::pdf;
using vmk::test::PdfBuilder;
using vmk::test::ref;

namespace {

// 300 by 200 points: a red box in a layer shown by default (20..80 across, 20..80 up), a blue box and the
// word "Covert" in a layer hidden by default (150..250 across, 100..160 up), and plain words.
QByteArray layeredPage()
{
    PdfBuilder pdf;
    const int catalog = pdf.reserve();
    const int pages = pdf.reserve();
    const int shown = pdf.add("<< /Type /OCG /Name (Shown) >>");
    const int hidden = pdf.add("<< /Type /OCG /Name (Hidden) >>");
    const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const int content = pdf.addStream({}, "/OC /L1 BDC 1 0 0 rg 20 20 60 60 re f EMC\n"
                                          "/OC /L2 BDC 0 0 1 rg 150 100 100 60 re f 0 g BT /F1 12 Tf 160 120 Td (Covert) Tj ET EMC\n"
                                          "0 g BT /F1 12 Tf 20 180 Td (Plain words) Tj ET\n");
    const int page = pdf.add("<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 300 200] /Resources << /Font << /F1 "
                             + ref(font) + " >> /Properties << /L1 " + ref(shown) + " /L2 " + ref(hidden) + " >> >> /Contents "
                             + ref(content) + " >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(pages) + " /OCProperties << /OCGs [" + ref(shown) + ' ' + ref(hidden)
                         + "] /D << /Order [" + ref(shown) + ' ' + ref(hidden) + "] /OFF [" + ref(hidden) + "] >> >> >>");
    return pdf.write(catalog);
}

QImage drawn(const std::shared_ptr<PageCapture>& capture)
{
    return capture ? capture->draw(1.0, QRect(), RecordBudget{}).image : QImage();
}

} // namespace

TEST(HiddenLayers, StayHiddenHoweverThePageIsDrawnOrRead)
{
    const std::vector<std::pair<const char*, std::function<std::shared_ptr<PageCapture>(Page&)>>> ways = {
        {"copied for drawing", [](Page& page) { return PageCapture::take(page, true); }},
        {"copied without annotations", [](Page& page) { return PageCapture::take(page, false); }},
        {"from the copy of the file",
         [](Page& page) {
             std::shared_ptr<PageCapture> capture = PageCapture::takeToDraw(page, true);
             QElapsedTimer waited;
             waited.start();
             while (capture && capture->isCopied() && waited.elapsed() < 10000) {
                 QThread::msleep(5);
                 capture = PageCapture::takeToDraw(page, true);
             }
             EXPECT_FALSE(capture && capture->isCopied());
             return capture;
         }},
        {"after an edit", [](Page& page) {
             page.setRotation(0);
             page.setCropBox(QRectF(0, 0, 300, 200));
             return PageCapture::take(page, true);
         }},
    };
    for (const auto& [name, take] : ways) {
        SCOPED_TRACE(name);
        const DocumentPtr doc = *Document::fromData(layeredPage());
        const PagePtr page = doc->page(0);
        const std::shared_ptr<PageCapture> capture = take(*page);
        ASSERT_TRUE(capture);
        const QImage image = drawn(capture);
        ASSERT_EQ(image.size(), QSize(300, 200));
        // Image y runs down: page y 50 is row 150.
        EXPECT_EQ(QColor(image.pixel(50, 150)), QColor(Qt::red)) << "the layer shown by default is drawn";
        for (const QPoint& p : {QPoint(155, 65), QPoint(200, 70), QPoint(245, 95)})
            EXPECT_EQ(QColor(image.pixel(p)), QColor(Qt::white)) << "hidden layer drawn at " << p.x() << "," << p.y();
        const TextResult text = capture->readText(RecordBudget{});
        ASSERT_TRUE(text.text);
        EXPECT_TRUE(text.text->text().contains(QStringLiteral("Plain words")));
        EXPECT_FALSE(text.text->text().contains(QStringLiteral("Covert"))) << text.text->text().toStdString();
    }
    // And the page as the view asks for it.
    const DocumentPtr doc = *Document::fromData(layeredPage());
    const QImage view = doc->page(0)->render(1.0);
    ASSERT_EQ(view.size(), QSize(300, 200));
    EXPECT_EQ(QColor(view.pixel(200, 70)), QColor(Qt::white));
    EXPECT_FALSE(doc->page(0)->text().contains(QStringLiteral("Covert")));
}
