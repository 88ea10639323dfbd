// A page whose content passes through a filter made for pictures is left whole when the pages' content is
// cut: decoding such a stream may take minutes (a crafted JBIG2 one), so it is never read, however the
// filter is spelled.

#include "platform/pdf/pages/ContentSplit.h"

#include "support/PdfBuilder.h"

#include <gtest/gtest.h>

using namespace vmk;
using vmk::test::PdfBuilder;
using vmk::test::ref;

TEST(PictureFilterContent, PagesWithContentBehindAPictureFilterAreLeftWholeUnread)
{
    const struct {
        const char* filter; // of the page's second content stream
        bool whole;
    } cases[] = {
        {"", false}, // plain content is cut
        {"/Filter /DCTDecode", true},
        {"/Filter [/DCTDecode]", true},
        {"/Filter [/CCITTFaxDecode]", true},
        {"/Filter [/FlateDecode /JBIG2Decode]", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        PdfBuilder pdf;
        const int catalog = pdf.reserve();
        const int pages = pdf.reserve();
        const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        const int first = pdf.addStream({}, "0 0 1 rg 72 600 100 50 re f BT /F1 24 Tf 72 700 Td (Page one) Tj ET\n");
        const int second = pdf.addStream(c.filter, "q 1 0 0 rg 72 500 100 50 re f Q\n");
        const int page = pdf.add("<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 612 792] /Resources << /Font << /F1 "
                                 + ref(font) + " >> >> /Contents [" + ref(first) + " " + ref(second) + "] >>");
        pdf.set(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
        pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(pages) + " >>");
        const QByteArray data = pdf.write(catalog);
        EXPECT_EQ(pdf::splitPageContents(data, {}, -1) == data, c.whole);
    }
}
