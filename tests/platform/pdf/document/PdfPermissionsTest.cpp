// What a file's owner permits, read by us and by qpdf alike: bit by bit, through our writes, and for whoever
// opened it with the user password rather than the owner password.
#include "platform/pdf/document/Document.h"
#include "platform/pdf/PdfFixtures.h"

#include "support/OwnerRestrictions.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vmk::pdf;
using namespace vmk::test;

namespace {

// The five rights in the order permitsText lists them; a restricted case prefixes one word with
// "-", so a case named "copy" expects "print -copy modify annotate forms".
const QString kAllowed = QStringLiteral("print copy modify annotate forms");

// Each call reads the file again and opens it anew, so no password given to an earlier document
// carries over.
DocumentPtr openFile(const QString& path) { return vmk::test::pdf::openPdf(readFile(path)); }

// A document made in memory, of pages taken from another.
DocumentPtr pagesInMemory()
{
    const DocumentPtr source = vmk::test::pdf::openPdf(vmk::test::pdf::textPdf({"Other", "pages"}));
    const DocumentPtr made = Document::createEmpty();
    for (int i = 0; i < source->pageCount(); ++i)
        made->insertPage(source->page(i), i);
    return made;
}

} // namespace

// Each case has qpdf set one restriction on a plain file. The original, an in-memory document that
// adopts its encryption, a duplicate, and the saved bytes of all three must read the same
// restriction in qpdf and in Document, and the owner password must then lift it.
TEST(PdfPermissions, EachOwnerRestrictionReadsBackAndSurvivesOurWrites)
{
    if (!commandExists(QStringLiteral("qpdf")))
        GTEST_SKIP() << "qpdf is needed";
    QTemporaryDir dir;
    const QString plain = writeFile(dir, QStringLiteral("plain.pdf"), vmk::test::pdf::textPdf({"Terms"}));
    for (const RestrictionCase& c : restrictionCases()) {
        const QString original = restrictWithQpdf(dir, QStringLiteral("%1.pdf").arg(c.name), plain, {c.qpdfOption});
        // The case stops here if restrictWithQpdf gave back no path.
        ASSERT_FALSE(original.isEmpty()) << c.name;
        // Only the case's own word is marked, so exactly one right is expected to be missing.
        const QString expected = QString(kAllowed).replace(QLatin1String(c.name), QStringLiteral("-") + c.name);
        ASSERT_EQ(permitsText(qpdfCapabilities(original)), expected) << c.name;
        const QString encryption = qpdfEncryption(original, {QString(), kOwnerPassword});

        const DocumentPtr opened = openFile(original);
        ASSERT_TRUE(opened && !opened->isLocked()) << c.name;
        EXPECT_EQ(permitsText(*opened), expected) << c.name;
        EXPECT_FALSE(opened->hasOwnerRights()) << c.name;

        // A save keeping the encryption, and other pages given this file's encryption (what extraction,
        // duplication and flattening make), write the same restriction: qpdf and we read it back.
        const DocumentPtr other = pagesInMemory();
        ASSERT_TRUE(other->adoptEncryptionOf(*opened)) << c.name;
        EXPECT_EQ(permitsText(*other), expected) << c.name;
        EXPECT_FALSE(other->hasOwnerRights()) << c.name;
        // A document read from a file does not take it: its unchanged streams would be read back as noise.
        EXPECT_FALSE(vmk::test::pdf::openPdf(readFile(plain))->adoptEncryptionOf(*opened)) << c.name;
        const Result<DocumentPtr> duplicate = opened->duplicate();
        ASSERT_TRUE(duplicate.ok()) << c.name;
        EXPECT_EQ(permitsText(**duplicate), expected) << c.name;
        EXPECT_FALSE((*duplicate)->hasOwnerRights()) << c.name;
        // All three saves are made before any is checked; the route names the copy in failure
        // messages and in its file name.
        const struct {
            const char* route;
            Result<QByteArray> bytes;
        } copies[] = {{"kept", opened->dataRepresentation()},
                      {"adopted", other->dataRepresentation()},
                      {"duplicated", (*duplicate)->dataRepresentation()}};
        for (const auto& copy : copies) {
            ASSERT_TRUE(copy.bytes.ok()) << c.name << ' ' << copy.route;
            const QString path = writeFile(dir, QStringLiteral("%1-%2.pdf").arg(c.name, copy.route), *copy.bytes);
            EXPECT_EQ(qpdfEncryption(path, {QString(), kOwnerPassword}), encryption) << c.name << ' ' << copy.route;
            EXPECT_EQ(permitsText(qpdfCapabilities(path)), expected) << c.name << ' ' << copy.route;
            // qpdf --check must pass on each copy, so the written structure and encryption are
            // valid to another reader, not only to ours.
            EXPECT_EQ(runCommand(QStringLiteral("qpdf"), {"--check", path}).exitCode, 0) << c.name << ' ' << copy.route;
            const DocumentPtr reread = openFile(path);
            ASSERT_TRUE(reread && !reread->isLocked()) << c.name << ' ' << copy.route;
            EXPECT_EQ(permitsText(*reread), expected) << c.name << ' ' << copy.route;
        }

        // The owner password lifts every restriction, and the rights go along to pages given its encryption.
        EXPECT_FALSE(opened->provideOwnerPassword(QStringLiteral("guess"))) << c.name;
        EXPECT_EQ(permitsText(*opened), expected) << c.name;
        // Once the right owner password is given, full rights also pass to any document that
        // adopts this encryption afterwards (155) and to a duplicate (157).
        ASSERT_TRUE(opened->provideOwnerPassword(kOwnerPassword)) << c.name;
        EXPECT_TRUE(opened->hasOwnerRights()) << c.name;
        EXPECT_EQ(permitsText(*opened), kAllowed) << c.name;
        const DocumentPtr owned = pagesInMemory();
        ASSERT_TRUE(owned->adoptEncryptionOf(*opened)) << c.name;
        EXPECT_TRUE(owned->hasOwnerRights()) << c.name;
        const Result<DocumentPtr> ownersCopy = opened->duplicate();
        ASSERT_TRUE(ownersCopy.ok()) << c.name;
        EXPECT_TRUE((*ownersCopy)->hasOwnerRights()) << c.name;
        EXPECT_EQ(permitsText(**ownersCopy), kAllowed) << c.name;
    }
}

// An empty owner password matches any opener, so the print and extract restrictions hold for no
// one: qpdf reports that the owner password matched (174), and Document grants owner rights and
// every permission.
TEST(PdfPermissions, RestrictionsWithoutAnOwnerPasswordBindNobody)
{
    if (!commandExists(QStringLiteral("qpdf")))
        GTEST_SKIP() << "qpdf is needed";
    QTemporaryDir dir;
    const QString plain = writeFile(dir, QStringLiteral("plain.pdf"), vmk::test::pdf::textPdf({"Terms"}));
    const QString path = dir.filePath(QStringLiteral("empty-owner.pdf"));
    // The two empty arguments are the user and owner passwords, and 256 is the key length; "--"
    // ends the encryption options before the input and output paths.
    ASSERT_EQ(runCommand(QStringLiteral("qpdf"), {"--encrypt", "", "", "256", "--print=none", "--extract=n", "--", plain, path})
                  .exitCode,
              0);
    EXPECT_TRUE(qpdfCapabilities(path).value("ownerpasswordmatched").toBool());
    const DocumentPtr opened = openFile(path);
    ASSERT_TRUE(opened && !opened->isLocked());
    EXPECT_TRUE(opened->hasOwnerRights());
    EXPECT_EQ(permitsText(*opened), kAllowed);
}

TEST(PdfPermissions, TheUserPasswordOpensWithFewerRightsThanTheOwnerPassword)
{
    if (!commandExists(QStringLiteral("qpdf")))
        GTEST_SKIP() << "qpdf is needed";
    QTemporaryDir dir;
    const QByteArray text = vmk::test::pdf::textPdf({"Terms"});
    const QString plain = writeFile(dir, QStringLiteral("plain.pdf"), text);
    const DocumentPtr source = vmk::test::pdf::openPdf(text);
    struct Case {
        const char* name;
        QString path;
        QString user;
        QString owner;
        QString userRights; // what the user password opens to, as both readers see it
    };
    // Our protect with two passwords blocks printing and changes but leaves copying; with one
    // password the user is the owner; qpdf's restriction with a separate owner blocks printing and
    // copying.
    const QList<Case> cases = {
        // A separate owner password guards printing and every kind of change; copying stays open.
        {"protected with an owner password",
         writeFile(dir, QStringLiteral("ours.pdf"), *source->dataRepresentation(WriteOptions::protect("usr", "own"))),
         QStringLiteral("usr"), QStringLiteral("own"), QStringLiteral("-print copy -modify -annotate -forms")},
        {"protected with one password",
         writeFile(dir, QStringLiteral("single.pdf"), *source->dataRepresentation(WriteOptions::protect("both"))),
         QStringLiteral("both"), QStringLiteral("both"), kAllowed},
        {"restricted elsewhere",
         restrictWithQpdf(dir, QStringLiteral("theirs.pdf"), plain, {"--print=none", "--extract=n"}, "usr"),
         QStringLiteral("usr"), kOwnerPassword, QStringLiteral("-print -copy modify annotate forms")},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.path.isEmpty()) << c.name;
        // When the two passwords are equal, the one password matches as owner both in qpdf (213)
        // and in unlock (219), so the user gets every right.
        const bool separate = c.user != c.owner;
        const QJsonObject asUser = qpdfCapabilities(c.path, c.user);
        EXPECT_EQ(permitsText(asUser), c.userRights) << c.name;
        EXPECT_EQ(asUser.value("ownerpasswordmatched").toBool(), !separate) << c.name;
        EXPECT_TRUE(qpdfCapabilities(c.path, c.owner).value("ownerpasswordmatched").toBool()) << c.name;
        EXPECT_EQ(runCommand(QStringLiteral("qpdf"), {"--check", "--password=" + c.user, c.path}).exitCode, 0) << c.name;

        const DocumentPtr byUser = openFile(c.path);
        // Each case has a user password, so the file opens locked until unlock is called.
        ASSERT_TRUE(byUser && byUser->isLocked()) << c.name;
        // unlock reports which password matched: "usr" gives User because the owner password
        // differs, while "both" gives Owner.
        EXPECT_EQ(byUser->unlock(c.user), separate ? PasswordKind::User : PasswordKind::Owner) << c.name;
        EXPECT_EQ(byUser->hasOwnerRights(), !separate) << c.name;
        EXPECT_EQ(permitsText(*byUser), separate ? c.userRights : kAllowed) << c.name;

        // A second, fresh open, so the owner check does not depend on the unlock already done on
        // byUser.
        const DocumentPtr byOwner = openFile(c.path);
        EXPECT_EQ(byOwner->unlock(c.owner), PasswordKind::Owner) << c.name;
        EXPECT_TRUE(byOwner->hasOwnerRights()) << c.name;
        EXPECT_EQ(permitsText(*byOwner), kAllowed) << c.name;
    }
}
