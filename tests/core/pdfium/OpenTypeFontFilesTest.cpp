// OpenType programs the engine embedded as TrueType, declared as what they are: read back by qpdf and poppler.

#include "EditFixtures.h"

#include "core/pdfium/FontMatching.h"
#include "core/pdfium/OpenTypeFontFiles.h"
#include "platform/fonts/FontService.h"
#include "platform/fonts/FontSubset.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vmk;

namespace {

// A page showing a letter in two composite fonts written as the engine writes them (CIDFontType2, FontFile2
// with Length1): an OpenType program named "ABCDEF+Ours" first, then a TrueType one of the file's own.
QByteArray twoFontPage(const QByteArray& trailerExtra = {})
{
    const platform::Font modern = platform::FontService::fontForFamily(QStringLiteral("Latin Modern Roman"), false, false);
    const platform::Font serif = platform::FontService::fontForFamily(QStringLiteral("Liberation Serif"), false, false);
    const auto ours = core::fontmatching::makeOpenTypeFile(modern, QStringLiteral("ABCDEF+Ours"));
    const auto theirs = platform::subsetTrueType(serif.fileData(), QStringLiteral("Z"));
    if (!ours || !theirs)
        return {};
    test::PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources << /Font << /F1 5 0 R /F2 9 0 R >> >> "
          "/Contents 4 0 R >>");
    b.addStream("", "BT /F1 24 Tf 20 50 Td <0001> Tj /F2 24 Tf 60 0 Td <0001> Tj ET");
    for (const auto& [name, program] : {std::pair{QByteArray("ABCDEF+Ours"), *ours}, {"GHIJKL+Theirs", *theirs}}) {
        const int font = b.nextNumber();
        b.add("<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /Identity-H /DescendantFonts ["
              + test::ref(font + 1) + "] >>");
        b.add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name
              + " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor "
              + test::ref(font + 2) + " >>");
        b.add("<< /Type /FontDescriptor /FontName /" + name + " /Flags 32 /FontBBox [0 -200 1000 900] /ItalicAngle 0 "
              "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 " + test::ref(font + 3) + " >>");
        b.addStream("/Length1 " + QByteArray::number(program.size()), program);
    }
    return b.write(1, trailerExtra);
}

QString pdffonts(const QByteArray& pdf, QString* complaints)
{
    QTemporaryDir dir;
    const test::CommandResult r = test::runCommand(QStringLiteral("pdffonts"), {test::writeFile(dir, QStringLiteral("f.pdf"), pdf)});
    *complaints = QString::fromUtf8(r.err).trimmed();
    return QString::fromUtf8(r.out);
}

} // namespace

TEST(OpenTypeFontFiles, OnlyTheNamedFontsAreDeclaredOpenTypeAndEveryOffsetFollows)
{
    const QByteArray page = twoFontPage();
    ASSERT_FALSE(page.isEmpty());
    const QByteArray declared = core::withOpenTypeFontFiles(page, {"ABCDEF+Ours"});
    EXPECT_TRUE(editest::qpdfAccepts(declared)); // a cross-reference offset left behind is damage to qpdf
    QString complaints;
    const QString fonts = pdffonts(declared, &complaints);
    EXPECT_TRUE(complaints.isEmpty()) << complaints.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("ABCDEF\\+Ours\\s+CID Type 0C \\(OT\\)")).match(fonts).hasMatch())
        << fonts.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("GHIJKL\\+Theirs\\s+CID TrueType ")).match(fonts).hasMatch())
        << fonts.toStdString();
    EXPECT_EQ(declared.count("/Subtype/OpenType"), 1);
    EXPECT_EQ(declared.count("/Length1"), 1);

    // Nothing named, or a file with an older cross-reference section: the bytes as they were.
    EXPECT_EQ(core::withOpenTypeFontFiles(page, {"ABCDEF+Other"}), page);
    const QByteArray updated = twoFontPage("/Prev 9");
    EXPECT_EQ(core::withOpenTypeFontFiles(updated, {"ABCDEF+Ours"}), updated);
}
