// The whole-document operations of core keep a file's owner password and restrictions, or refuse.
#include "CoreFixtures.h"
#include "RebuildFixtures.h"

#include "core/PDFOps.h"
#include "core/pdfium/PDFEditSession.h"

#include "support/OwnerRestrictions.h"
#include "support/TestFiles.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace vmk;
using namespace vmk::core;
using namespace vmk::test;

TEST(OwnerRestrictions, CompressedCopiesKeepThePasswordsAndRestrictions)
{
    // Both the restricted inputs and the checks of the result come from qpdf, so without it there
    // is nothing to compare.
    if (!commandExists(QStringLiteral("qpdf")))
        GTEST_SKIP() << "qpdf is needed";
    QTemporaryDir dir;
    // Pictures that shrink, so that the compressed copy is written anew rather than the source given back.
    coretest::RawPage picture;
    // The page-sized images give the compression preset something to shrink, which forces a newly
    // written copy.
    picture.imageSize = QSize(900, 1100);
    picture.content = "q 612 0 0 792 0 0 cm /Im0 Do Q";
    const QByteArray source = coretest::makeRawPdf({picture, picture});
    const QString plain = writeFile(dir, QStringLiteral("plain.pdf"), source);
    QList<std::pair<QString, QString>> files; // the restricted file and the password it opens with
    // Each restriction case gets no user password, so its file opens freely and only the owner
    // restrictions apply.
    for (const RestrictionCase& c : restrictionCases())
        files.append({restrictWithQpdf(dir, QStringLiteral("%1.pdf").arg(c.name), plain, {c.qpdfOption}), QString()});
    // One more file needs the user password "usr" to open, with printing and extraction denied, so
    // the password has to reach compress.
    files.append({restrictWithQpdf(dir, QStringLiteral("locked.pdf"), plain, {"--print=none", "--extract=n"}, "usr"),
                  QStringLiteral("usr")});
    for (const auto& [path, password] : files) {
        ASSERT_FALSE(path.isEmpty());
        const QByteArray original = readFile(path);
        // An empty password becomes nullopt, so the unlocked files are compressed without one.
        const QByteArray compressed = PDFOps::compress(original, PDFOps::CompressionPreset::tiny,
                                                       password.isEmpty() ? std::nullopt : std::optional(password));
        // A copy under half the size shows it was rewritten, and so that its encryption really had
        // to be carried over.
        ASSERT_LT(compressed.size(), original.size() / 2) << qPrintable(path);
        const QString written = writeFile(dir, QStringLiteral("compressed.pdf"), compressed);
        // The encryption qpdf reports must match the source's, read with the user password and
        // with kOwnerPassword.
        EXPECT_EQ(qpdfEncryption(written, {password, kOwnerPassword}), qpdfEncryption(path, {password, kOwnerPassword}))
            << qPrintable(path);
        // An exit code of 0 from qpdf --check, given the user password, means the rewritten copy
        // passes a second engine.
        EXPECT_EQ(runCommand(QStringLiteral("qpdf"), {"--check", "--password=" + password, written}).exitCode, 0)
            << qPrintable(path);
    }
}

TEST(OwnerRestrictions, CombiningRefusesAFileWhoseRestrictionsWouldBeLeftBehind)
{
    if (!commandExists(QStringLiteral("qpdf")))
        GTEST_SKIP() << "qpdf is needed";
    QTemporaryDir dir;
    const QString plain = writeFile(dir, QStringLiteral("plain.pdf"), coretest::makePdf(2));
    const QString restricted = restrictWithQpdf(dir, QStringLiteral("terms.pdf"), plain, {"--print=none"});
    // Encrypted without an owner password: whoever opens it holds the owner's rights.
    const QString open = dir.filePath(QStringLiteral("open.pdf"));
    // Empty user and owner passwords with 256-bit encryption make a file that is encrypted yet
    // grants full rights to anyone who opens it.
    ASSERT_EQ(runCommand(QStringLiteral("qpdf"), {"--encrypt", "", "", "256", "--", plain, open}).exitCode, 0);

    // Only terms.pdf is named in the error; open.pdf, though encrypted, doesn't cause a refusal.
    const auto refused = PDFOps::combine({plain, restricted, open});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), PDFOpsError::restricted(QStringLiteral("terms.pdf")));
    EXPECT_EQ(refused.error().message(),
              QString::fromUtf8("“terms.pdf” is restricted by its owner, and its pages can’t take the restrictions "
                                "along. Open it and remove its password with the owner password first."));
    // Without the restricted file the combine succeeds, and two two-page files give 4 pages.
    const auto combined = PDFOps::combine({plain, open});
    ASSERT_TRUE(combined.ok());
    EXPECT_EQ(combined.value()->pageCount(), 4);
}

TEST(OwnerRestrictions, TheEditingEngineWritesThemBackAsItFoundThem)
{
    if (!commandExists(QStringLiteral("qpdf")))
        GTEST_SKIP() << "qpdf is needed";
    // The edit session needs the PDFium library at run time, so the test is skipped when the path
    // is absent.
    if (!QFileInfo::exists(PDFEditSession::pdfiumLibraryPath()))
        GTEST_SKIP() << "PDFium is not in this build";
    QTemporaryDir dir;
    const QString plain = writeFile(dir, QStringLiteral("plain.pdf"), coretest::makePdf(2));
    // The empty user password covers a file that opens freely, and "usr" covers one that must be
    // unlocked to open.
    for (const QString& user : {QString(), QStringLiteral("usr")}) {
        const QString path = restrictWithQpdf(dir, QStringLiteral("terms.pdf"), plain, {"--print=none", "--extract=n"}, user);
        ASSERT_FALSE(path.isEmpty());
        // The session opens with that user password, and its save output is compared to the source
        // without any edits.
        auto session = PDFEditSession::open(readFile(path), user);
        ASSERT_TRUE(session.ok()) << session.error().message().toStdString();
        const auto saved = session.value()->save();
        ASSERT_TRUE(saved.ok());
        const QString written = writeFile(dir, QStringLiteral("edited.pdf"), saved.value());
        EXPECT_EQ(qpdfEncryption(written, {user, kOwnerPassword}), qpdfEncryption(path, {user, kOwnerPassword}))
            << qPrintable(user);
        EXPECT_EQ(runCommand(QStringLiteral("qpdf"), {"--check", "--password=" + user, written}).exitCode, 0) << qPrintable(user);
    }
}
