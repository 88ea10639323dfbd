/*
 * Checks how the editor adds, replaces and removes document passwords as undoable steps whose undo
 * leaves nothing to redo, and which save marks they leave on the document. It also covers doing
 * nothing when there is no document and refusing changes that need the owner password until it is
 * given. Files with real encryption are made by running qpdf, and the results are judged on the
 * saved file by qpdf's own encryption report and check. Each test closes undo groups with endGroup
 * so every action is a separate undo step.
 */
#include "EditorTestSupport.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

using namespace vmk;
using namespace vmk::test;

namespace {
// An empty string stands for "no toast", which keeps the equality checks simple.
QString toastText(const Editor& editor) { return editor.toast() ? editor.toast()->text : QString(); }
} // namespace

TEST(EditorPassword, ProtectingRecordsThePasswordsWithUndoButNoRedo)
{
    EditorFixture f(blankDocument(1));
    EXPECT_FALSE(f.editor->isPasswordProtected());
    // The version is taken before protecting so the test can check that one protection bumps it by
    // exactly one.
    const int version = f.editor->documentVersion();

    f.editor->passwordProtect(QStringLiteral("one"), std::nullopt);
    // Closing the group makes the protection its own undo step; otherwise the next action could
    // merge into it.
    f.endGroup();
    EXPECT_TRUE(f.editor->isPasswordProtected());
    EXPECT_EQ(f.document->protection(), (core::Protection{QStringLiteral("one"), std::nullopt}));
    EXPECT_EQ(toastText(*f.editor), QStringLiteral("Locked. Don\u2019t forget the password; nobody can recover it."));
    EXPECT_EQ(f.editor->documentVersion(), version + 1);
    EXPECT_EQ(f.undo().undoActionName(), QStringLiteral("Password Protect"));

    // A second protection replaces the first; one undo goes back to the first.
    f.editor->passwordProtect(QStringLiteral("two"), QStringLiteral("owner"));
    f.endGroup();
    EXPECT_EQ(f.document->protection(), (core::Protection{QStringLiteral("two"), QStringLiteral("owner")}));
    // Undoing the second protection brings back the first one, and no redo is offered after
    // undoing a protection.
    f.undo().undo();
    EXPECT_EQ(f.document->protection(), (core::Protection{QStringLiteral("one"), std::nullopt}));
    EXPECT_FALSE(f.undo().canRedo());
    // A second undo goes back to the unprotected state, still with nothing to redo.
    f.undo().undo();
    EXPECT_FALSE(f.editor->isPasswordProtected());
    EXPECT_FALSE(f.document->protection().has_value());
    EXPECT_FALSE(f.undo().canRedo());
}

TEST(EditorPassword, RemovingMarksTheNextSaveDecryptedUntilUndone)
{
    // lockedPdf("pw") gives a document that stays locked until unlock is called with "pw".
    EditorFixture f(pdf::Document::fromData(lockedPdf(QStringLiteral("pw"))).value());
    // Still locked: nothing.
    f.editor->removePassword();
    // While the document is locked, removePassword neither marks the document for decryption nor
    // shows a toast.
    EXPECT_FALSE(f.document->removesEncryption());
    EXPECT_FALSE(f.editor->toast().has_value());

    ASSERT_TRUE(f.editor->unlock(QStringLiteral("pw")));
    EXPECT_TRUE(f.editor->isPasswordProtected());
    f.editor->removePassword();
    f.endGroup();
    EXPECT_FALSE(f.editor->isPasswordProtected());
    EXPECT_TRUE(f.document->removesEncryption());
    EXPECT_EQ(toastText(*f.editor), QStringLiteral("Password removed. Opens for anyone now."));
    EXPECT_EQ(f.undo().undoActionName(), QStringLiteral("Remove Password"));

    // Not protected any more: a second removal does nothing.
    f.editor->removePassword();
    // Still one undo step: the repeated removal added none.
    EXPECT_EQ(f.undo().undoCount(), 1);

    // Protecting clears the mark for decryption.
    f.editor->passwordProtect(QStringLiteral("new"), std::nullopt);
    f.endGroup();
    EXPECT_FALSE(f.document->removesEncryption());
    // The first undo takes back the new protection and the second takes back the removal. The
    // document is then protected again by its original encryption, which leaves protection() empty
    // and removesEncryption false.
    f.undo().undo();
    f.undo().undo();
    EXPECT_TRUE(f.editor->isPasswordProtected());
    EXPECT_FALSE(f.document->removesEncryption());
    EXPECT_FALSE(f.document->protection().has_value());
    EXPECT_FALSE(f.undo().canRedo());
}

TEST(EditorPassword, WithoutADocumentNothingHappens)
{
    EditorFixture f(blankDocument(1));
    // With the fixture's document reset, both calls have no document to act on and must return
    // silently, showing no toast.
    f.document.reset();
    f.editor->passwordProtect(QStringLiteral("pw"), std::nullopt);
    f.editor->removePassword();
    EXPECT_FALSE(f.editor->isPasswordProtected());
    EXPECT_FALSE(f.editor->toast().has_value());
}

TEST(EditorPassword, OwnerRestrictionsGoOnlyWithTheOwnerPassword)
{
    if (!commandExists(QStringLiteral("qpdf")))
        GTEST_SKIP() << "qpdf is needed";
    QTemporaryDir dir;
    const QString plain = writeFile(dir, QStringLiteral("plain.pdf"), makePdf({true}));
    // Opens without a password but forbids printing and changes (P = -3376); opens with its user password
    // and holds an owner password besides.
    struct Case {
        const char* name;
        QStringList encrypt;
        QString opensWith;
    };
    const QList<Case> cases = {
        {"restrictions only", {"", "own", "128", "--use-aes=y", "--print=none", "--modify=none"}, QString()},
        {"user and owner passwords", {"usr", "own", "256"}, QStringLiteral("usr")},
    };
    for (const Case& c : cases) {
        // The file is named open.pdf when no user password is needed, otherwise locked.pdf.
        const QString path = dir.filePath(QStringLiteral("%1.pdf").arg(c.opensWith.isEmpty() ? "open" : "locked"));
        // The "--" ends the encryption options before the input and output paths. A nonzero exit
        // means the restricted file was not made.
        ASSERT_EQ(runCommand(QStringLiteral("qpdf"), QStringList{"--allow-weak-crypto", "--encrypt"} + c.encrypt
                                                         + QStringList{"--", plain, path})
                      .exitCode,
                  0);
        // Reference description of the encryption, read with the same password the editor uses to
        // open the file.
        const QString before = qpdfEncryption(path, {c.opensWith});
        EditorFixture f(pdf::Document::fromData(readFile(path)).value());
        if (!c.opensWith.isEmpty()) {
            ASSERT_TRUE(f.editor->unlock(c.opensWith)) << c.name;
        }
        ASSERT_TRUE(f.editor->isPasswordProtected()) << c.name;
        EXPECT_TRUE(f.editor->ownerPasswordNeeded()) << c.name;

        // Without the owner password, or with a wrong one, nothing changes and the file saves as it was.
        f.editor->removePassword();
        EXPECT_EQ(toastText(*f.editor), QStringLiteral("Removing the password needs the owner password.")) << c.name;
        // The overload taking a password checks it against the owner password. A wrong one leaves
        // the encryption as it was, and no undo step is recorded.
        f.editor->removePassword(QStringLiteral("usr-or-guess"));
        EXPECT_EQ(toastText(*f.editor), QStringLiteral("That isn\u2019t the owner password. The password and its restrictions stay."));
        EXPECT_FALSE(f.document->removesEncryption()) << c.name;
        EXPECT_FALSE(f.undo().canUndo()) << c.name;
        const QString kept = f.dir.filePath(QStringLiteral("kept.pdf"));
        ASSERT_FALSE(f.document->saveToPath(kept, platform::SaveOperation::SaveTo).has_value()) << c.name;
        // The kept copy must carry the very same encryption as the file as made.
        EXPECT_EQ(qpdfEncryption(kept, {c.opensWith}), before) << c.name;
        EXPECT_EQ(runCommand(QStringLiteral("qpdf"), {"--check", "--password=" + c.opensWith, kept}).exitCode, 0) << c.name;

        // The owner password lifts them: the next save is open to anyone, and the document still reads.
        f.editor->removePassword(QStringLiteral("own"));
        EXPECT_EQ(toastText(*f.editor), QStringLiteral("Password removed. Opens for anyone now.")) << c.name;
        EXPECT_FALSE(f.editor->ownerPasswordNeeded()) << c.name;
        const QString open = f.dir.filePath(QStringLiteral("open.pdf"));
        ASSERT_FALSE(f.document->saveToPath(open, platform::SaveOperation::SaveTo).has_value()) << c.name;
        // qpdf reports "File is not encrypted" for the open copy, which was read with an empty
        // password.
        EXPECT_TRUE(qpdfEncryption(open, {QString()}).contains(QLatin1String("File is not encrypted"))) << c.name;
        EXPECT_EQ(runCommand(QStringLiteral("qpdf"), {"--check", open}).exitCode, 0) << c.name;
    }

    // Opened with the owner password, nothing more is asked.
    EditorFixture owner(pdf::Document::fromData(lockedPdf(QStringLiteral("pw"))).value());
    ASSERT_TRUE(owner.editor->unlock(QStringLiteral("pw")));
    // After unlocking with "pw", the editor reports that no owner password is needed.
    EXPECT_FALSE(owner.editor->ownerPasswordNeeded());
}
