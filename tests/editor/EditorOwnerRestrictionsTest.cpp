// Every way the editor writes a file from a restricted one keeps the owner's password and restrictions,
// unless the owner password was given: a saved copy, extracted pages, a flattened copy, new passwords.
#include "EditorTestSupport.h"

#include "core/PDFOps.h"
#include "editor/PageWork.h"

#include "support/OwnerRestrictions.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

using namespace vmk;
using namespace vmk::test;

namespace {

// Takes the new document into the target fixture, as a new window would.
class AdoptingMaker : public UntitledDocumentMaker {
public:
    // The target fixture is held by reference, so it must outlive this maker and every call made
    // through it.
    explicit AdoptingMaker(EditorFixture& target) : m_target(target) {}
    // Ignores the title argument and hands the new PDF to the target fixture's document, then
    // returns that fixture's editor. The extracted or derived pages therefore land in a fixture
    // the test can inspect and save.
    Editor* newDocument(const pdf::DocumentPtr& pdf, const QString&) override
    {
        m_target.document->setPdf(pdf);
        return m_target.editor.get();
    }

private:
    // Not owned: the maker only points at a fixture that the test keeps on its stack.
    EditorFixture& m_target;
};

// Returns an empty QString when no toast is showing, so tests can compare the text without first
// checking the optional.
QString toastText(const Editor& editor) { return editor.toast() ? editor.toast()->text : QString(); }

} // namespace

TEST(EditorOwnerRestrictions, EveryWrittenCopyKeepsThemWithoutTheOwnerPassword)
{
    // restrictWithQpdf, qpdfEncryption and the --check runs all call qpdf, so the test cannot run
    // without it.
    if (!commandExists(QStringLiteral("qpdf")))
        GTEST_SKIP() << "qpdf is needed";
    QTemporaryDir dir;
    const QString plain = writeFile(dir, QStringLiteral("plain.pdf"), makePdf({true, true}));
    struct File {
        const char* name;
        QString path;
        QString opensWith;
    };
    // The first file opens for anyone but forbids printing and extraction, so opensWith stays
    // empty. The second needs the user password "usr" and forbids modifying and annotating.
    const QList<File> files = {
        {"open to anyone", restrictWithQpdf(dir, QStringLiteral("open.pdf"), plain, {"--print=none", "--extract=n"}), {}},
        {"user password", restrictWithQpdf(dir, QStringLiteral("user.pdf"), plain, {"--modify-other=n", "--annotate=n"}, "usr"),
         QStringLiteral("usr")},
    };
    for (const File& file : files) {
        ASSERT_FALSE(file.path.isEmpty()) << file.name;
        // Both the user password (possibly empty) and kOwnerPassword are offered, so qpdf can
        // describe the encryption of every copy, whichever password it takes.
        const QStringList passwords{file.opensWith, kOwnerPassword};
        const QString encryption = qpdfEncryption(file.path, passwords);
        // A copy keeps the restrictions only if its qpdf encryption description equals the
        // source's exactly and qpdf --check still passes with the same user password.
        const auto keepsIt = [&](const QString& written, const char* route) {
            EXPECT_EQ(qpdfEncryption(written, passwords), encryption) << file.name << ", " << route;
            EXPECT_EQ(runCommand(QStringLiteral("qpdf"), {"--check", "--password=" + file.opensWith, written}).exitCode, 0)
                << file.name << ", " << route;
        };
        EditorFixture f(pdf::Document::fromData(readFile(file.path)).value());
        if (!file.opensWith.isEmpty()) {
            // The user-password file must be unlocked before the editor can act on it. The open
            // file needs no unlock.
            ASSERT_TRUE(f.editor->unlock(file.opensWith)) << file.name;
        }
        // Precondition for the first half of the loop: the owner's rights were not granted, so
        // every route below must carry the restrictions along.
        ASSERT_TRUE(f.editor->ownerPasswordNeeded()) << file.name;

        // New passwords would mean new permissions: refused, and the copy saved next is protected as before.
        f.editor->passwordProtect(QStringLiteral("new"), std::nullopt);
        EXPECT_EQ(toastText(*f.editor),
                  QStringLiteral("Changing the password needs the owner password. The password and its restrictions stay."))
            << file.name;
        EXPECT_FALSE(f.document->protection().has_value()) << file.name;
        const QString saved = f.dir.filePath(QStringLiteral("saved.pdf"));
        // saveToPath returns an optional error, so an empty result means the copy was written.
        ASSERT_FALSE(f.document->saveToPath(saved, platform::SaveOperation::SaveTo).has_value()) << file.name;
        keepsIt(saved, "saved copy");

        EditorFixture target(blankDocument(1));
        AdoptingMaker maker(target);
        // The document maker is a static setting. It is installed just for extractPages and
        // cleared straight after, so nothing later reaches this stack object once it is gone.
        Editor::setDocumentMaker(&maker);
        f.editor->extractPages({1});
        Editor::setDocumentMaker(nullptr);
        ASSERT_EQ(target.pdf()->pageCount(), 1) << file.name;
        // Extracted pages inherit the need for the owner password, not just the bytes of the
        // source.
        EXPECT_TRUE(target.editor->ownerPasswordNeeded()) << file.name;
        const QString extracted = f.dir.filePath(QStringLiteral("extracted.pdf"));
        ASSERT_FALSE(target.document->saveToPath(extracted, platform::SaveOperation::SaveTo).has_value()) << file.name;
        keepsIt(extracted, "extracted pages");

        // The flattened copy is made from the document's current bytes with its write options and
        // the password it writes with. So flattening must reapply the same encryption.
        const auto flattened = makeFlattenedData(*f.pdf()->dataRepresentation(f.document->writeOptions()),
                                                 f.document->writtenPassword());
        ASSERT_TRUE(flattened.has_value()) << file.name;
        keepsIt(writeFile(dir, QStringLiteral("flattened.pdf"), *flattened), "flattened copy");

        // The owner password given, the owner's rights go with the pages and new passwords are taken.
        EXPECT_FALSE(f.editor->provideOwnerPassword(QStringLiteral("guess"))) << file.name;
        EXPECT_EQ(toastText(*f.editor), QStringLiteral("That isn\u2019t the owner password. The password and its restrictions stay."));
        // Only after the correct owner password do derived documents and new passwords escape the
        // old restrictions.
        ASSERT_TRUE(f.editor->provideOwnerPassword(kOwnerPassword)) << file.name;
        EditorFixture owned(blankDocument(1));
        AdoptingMaker ownedMaker(owned);
        // Here the maker is passed in directly rather than set globally, and the derived document
        // must report that no owner password is needed.
        ASSERT_TRUE(f.editor->openDerivedDocument(ownedMaker, core::PDFOps::extractPages({0}, *f.pdf()), "pages")) << file.name;
        EXPECT_FALSE(owned.editor->ownerPasswordNeeded()) << file.name;
        f.editor->passwordProtect(QStringLiteral("new"), std::nullopt);
        EXPECT_EQ(f.document->protection(), (core::Protection{QStringLiteral("new"), std::nullopt})) << file.name;
        ASSERT_FALSE(f.document->saveToPath(saved, platform::SaveOperation::SaveTo).has_value()) << file.name;
        // With owner rights the new protection replaces the old one entirely, so all five
        // capabilities qpdf reports are allowed under the new password.
        EXPECT_EQ(permitsText(qpdfCapabilities(saved, QStringLiteral("new"))), QStringLiteral("print copy modify annotate forms"))
            << file.name;
    }
}

TEST(EditorOwnerRestrictions, InsertingLeavesOutFilesWhoseRestrictionsWouldBeDropped)
{
    if (!commandExists(QStringLiteral("qpdf")))
        GTEST_SKIP() << "qpdf is needed";
    EditorFixture f(blankDocument(2));
    const QString plain = writeFile(f.dir, QStringLiteral("plain.pdf"), makePdf({true}));
    const QString restricted = restrictWithQpdf(f.dir, QStringLiteral("terms.pdf"), plain, {"--print=none"});
    ASSERT_FALSE(restricted.isEmpty());
    f.editor->insertPages({restricted, plain}, 0);
    EXPECT_EQ(f.pdf()->pageCount(), 3);
    EXPECT_EQ(toastText(*f.editor), QStringLiteral("Left out terms.pdf: restricted by the owner."));
}
