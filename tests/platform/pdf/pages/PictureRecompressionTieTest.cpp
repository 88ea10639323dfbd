// A picture is encoded again as JPEG only when that makes its stream shorter: at a tie the picture keeps
// its exact pixels, since the JPEG would add loss for nothing.

#include "platform/pdf/document/Document.h"
#include "platform/pdf/document/State.h"
#include "platform/pdf/pages/ImageRecompression.h"

#include "platform/pdf/PdfFixtures.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vmk;
using vmk::test::PdfBuilder;
using vmk::test::ref;

namespace {

// One page drawing an 8 × 8 grey picture whose stream is `length` bytes: the pixels in hex, padded with
// white space (which the hex filter skips), so that every length decodes to the same picture.
QByteArray pagePicturedIn(qsizetype length, int* image)
{
    QByteArray hex;
    for (int i = 0; i < 64; ++i)
        hex += QByteArray::number((i * 37 + (i / 8) * 91 + i * i * 13) % 256 + 256, 16).mid(1);
    PdfBuilder pdf;
    const int catalog = pdf.reserve();
    const int pages = pdf.reserve();
    *image = pdf.addStream("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8"
                           " /Filter /ASCIIHexDecode",
                           hex + QByteArray(length - hex.size() - 1, ' ') + '>');
    const int content = pdf.addStream({}, "q 200 0 0 200 72 500 cm /Im0 Do Q\n");
    const int page = pdf.add("<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 612 792] /Resources << /XObject << /Im0 "
                             + ref(*image) + " >> >> /Contents " + ref(content) + " >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(pages) + " >>");
    return pdf.write(catalog);
}

struct Recompressed {
    int replaced = 0;
    int length = 0; // of the picture's stream afterwards
    QByteArray saved;
};

Recompressed recompressedFrom(qsizetype length)
{
    int image = 0;
    const pdf::DocumentPtr doc = test::pdf::openPdf(pagePicturedIn(length, &image));
    Recompressed r;
    if (!doc)
        return r;
    r.replaced = pdf::recompressImages(*doc, {});
    fz_context* c = pdf::detail::ctx();
    pdf_document* state = doc->state().doc;
    EXPECT_TRUE(pdf::detail::guarded(c, [&] {
        pdf_obj* picture = pdf_load_object(c, state, image);
        r.length = pdf_dict_get_int(c, picture, PDF_NAME(Length));
        pdf_drop_obj(c, picture);
    }));
    r.saved = doc->dataRepresentation().value();
    return r;
}

} // namespace

TEST(PictureRecompressionTie, AJpegExactlyAsLongAsTheStoredPictureIsNotTaken)
{
    // Stored long enough, the picture is replaced: its JPEG's length is then known.
    const Recompressed roomy = recompressedFrom(4000);
    ASSERT_EQ(roomy.replaced, 1);
    const int jpeg = roomy.length;
    ASSERT_GT(jpeg, 200);
    ASSERT_LT(jpeg, 4000);
    const Recompressed tie = recompressedFrom(jpeg);
    EXPECT_EQ(tie.replaced, 0);
    const Recompressed longer = recompressedFrom(jpeg + 1);
    EXPECT_EQ(longer.replaced, 1);
    EXPECT_EQ(longer.length, jpeg);

    if (!test::kCommandsAfterThreads || !test::commandExists(QStringLiteral("qpdf"))
        || !test::commandExists(QStringLiteral("pdfimages")))
        return;
    QTemporaryDir dir;
    const QString path = test::writeFile(dir, QStringLiteral("replaced.pdf"), longer.saved);
    const auto check = test::runCommand(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    EXPECT_EQ(check.exitCode, 0) << check.out.constData();
    EXPECT_TRUE(test::runCommand(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path}).out.contains(" jpeg "));
}
