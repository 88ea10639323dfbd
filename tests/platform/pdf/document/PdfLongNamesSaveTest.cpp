// Resource names past 127 bytes: the written file must use the same names in its resources and its
// content, or other readers find no font and draw no text.

#include "platform/pdf/document/Document.h"
#include "platform/pdf/document/Page.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

using namespace vmk;
using namespace vmk::pdf;

TEST(PdfLongNamesSave, AFontNamedPastTheLimitStillDrawsItsTextInOtherReaders)
{
    if (!test::commandExists(QStringLiteral("pdftotext")) || !test::commandExists(QStringLiteral("pdffonts")))
        GTEST_SKIP() << "needs pdftotext and pdffonts";
    // 200-byte names for the page's font and for a form it draws, whose own font has a long name with an
    // escaped byte; a string holding a slash and an inline picture sit in the way.
    const QByteArray font(QByteArray("F") + QByteArray(199, 'x'));
    const QByteArray form(QByteArray("Fm") + QByteArray(198, 'y'));
    const QByteArray formFont(QByteArray("G#23") + QByteArray(196, 'z'));
    const QByteArray content = "q BI /W 1 /H 1 /BPC 8 /CS /G ID \x80 EI Q\n"
                               "BT /" + font + " 24 Tf 72 700 Td (Whole on the page /" + font + ") Tj ET\n"
                               "/" + form + " Do\n";
    const QByteArray formContent = "BT /" + formFont + " 18 Tf 72 600 Td (And in the form) Tj ET";
    const QByteArray helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    const QByteArray data = test::assemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
        " /Resources << /Font << /" + font + " 5 0 R >> /XObject << /" + form + " 6 0 R >> >> >>",
        test::pdfStream("/Filter /FlateDecode", qCompress(content).mid(4)),
        helvetica,
        test::pdfStream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /" + formFont
                            + " 5 0 R >> >>",
                        formContent),
    });
    Result<DocumentPtr> opened = Document::fromData(data);
    ASSERT_TRUE(opened.ok());
    const DocumentPtr doc = *opened;
    const QByteArray digest = doc->page(0)->contentDigest();

    Result<QByteArray> saved = doc->dataRepresentation();
    ASSERT_TRUE(saved.ok()) << qPrintable(saved.error());
    QTemporaryDir dir;
    const QString path = test::writeFile(dir, QStringLiteral("saved.pdf"), *saved);
    const test::CommandResult text = test::runCommand(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    EXPECT_TRUE(text.out.contains("Whole on the page")) << text.out.constData() << text.err.constData();
    EXPECT_TRUE(text.out.contains("And in the form")) << text.out.constData() << text.err.constData();
    const test::CommandResult fonts = test::runCommand(QStringLiteral("pdffonts"), {path});
    EXPECT_EQ(fonts.exitCode, 0);
    EXPECT_TRUE(fonts.err.trimmed().isEmpty()) << fonts.err.constData();
    EXPECT_TRUE(fonts.out.contains("Helvetica"));
    if (test::commandExists(QStringLiteral("qpdf"))) {
        EXPECT_EQ(test::runCommand(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}).exitCode, 0);
    }

    // The document itself is as it was: its content goes on with the names the file gave it.
    EXPECT_EQ(doc->page(0)->contentDigest(), digest);
    Result<DocumentPtr> reopened = Document::fromData(*saved);
    ASSERT_TRUE(reopened.ok());
    EXPECT_TRUE((*reopened)->page(0)->text().contains(QStringLiteral("Whole on the page")));
}
