// A restricted file in its window: Duplicate keeps the owner's password and restrictions, Copy is refused
// where the owner forbids it and in password fields, and new passwords take the owner password first.
#include "ScriptedQuestions.h"
#include "WindowFixture.h"

#include "app/AppDocumentController.h"
#include "app/DocumentWindowController.h"

#include "core/VMKDocument.h"
#include "platform/pdf/document/Document.h"

#include "support/OwnerRestrictions.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QClipboard>
#include <QInputDialog>
#include <QLineEdit>
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vmk;
using namespace vmk::app;
using namespace vmk::test;
using vmk::app::test::scriptedQuestions;

namespace {

// Launched app for one test: scripted answers are cleared around its life so answers queued by one
// test never answer another's questions, and its own folder holds "plain", a two-page text PDF
// built from the pattern "Clause %1".
struct App : vmk::app::test::LaunchedApp {
    App()
    {
        scriptedQuestions().reset();
        start();
        plain = vmk::app::test::makeTextPdf(dir.filePath("plain.pdf"), 2, QStringLiteral("Clause %1"));
    }
    ~App()
    {
        // The shared router is emptied of this app's window before stop, so no later command is
        // routed to a window that no longer exists.
        CommandRouter::shared().setKeyWindowOverride(nullptr);
        stop();
        scriptedQuestions().reset();
    }
    DocumentWindowController* open(const QString& path)
    {
        controller->openPaths({path});
        // Running the due work lets the open finish, so front() finds the new window.
        scheduler.runDue();
        return front();
    }
    DocumentWindowController* front() const
    {
        // The newest document's window is the last one: with two documents open, index 1. There
        // must be at least one, or the index is -1. Making it the key window sends routed commands
        // such as copy: to it.
        DocumentWindowController* w = window(int(controller->documents().size()) - 1);
        CommandRouter::shared().setKeyWindowOverride(w->documentWindow());
        return w;
    }
    QString plain;
};

// An empty string when no toast is up, so a comparison fails with a readable difference.
QString toastText(Editor* editor) { return editor->toast() ? editor->toast()->text : QString(); }

// The owner-password question shown on a window, answered; false when none is shown.
bool answerOwnerPassword(QWidget* window, const QString& password)
{
    // Events are run first so a question posted by the last command is on screen before the
    // search.
    QApplication::processEvents();
    for (QInputDialog* dialog : window->findChildren<QInputDialog*>()) {
        // Only the first visible input dialog is answered; hidden ones left from earlier questions
        // are skipped.
        if (!dialog->isVisible())
            continue;
        dialog->setTextValue(password);
        dialog->accept();
        QApplication::processEvents();
        return true;
    }
    return false;
}

} // namespace

TEST(OwnerRestrictionsWindow, DuplicateKeepsThePasswordAndRestrictions)
{
    // qpdf makes the restricted files, so without it the test cannot run.
    if (!commandExists("qpdf"))
        GTEST_SKIP() << "qpdf is needed";
    App app;
    const QString path = restrictWithQpdf(app.dir, "terms.pdf", app.plain, {"--print=none", "--extract=n"}, "usr");
    ASSERT_FALSE(path.isEmpty());
    DocumentWindowController* w = app.open(path);
    // The user password opens the file with only the user's rights, so the owner password is still
    // needed afterwards.
    ASSERT_TRUE(w->editor()->unlock("usr"));
    app.perform("duplicateDocument:");
    ASSERT_EQ(app.controller->documents().size(), 2u);
    DocumentWindowController* copy = app.front();
    EXPECT_TRUE(copy->editor()->ownerPasswordNeeded());
    EXPECT_FALSE(copy->editor()->pdfDocument()->permits(pdf::Document::Permission::Print));
    const QString saved = app.dir.filePath("terms copy.pdf");
    // A value here is an error from the save.
    ASSERT_FALSE(copy->document()->saveToPath(saved, platform::SaveOperation::SaveTo).has_value());
    const QStringList passwords{"usr", kOwnerPassword};
    // The copy's encryption, read with both passwords, must equal the source's: same passwords,
    // same restrictions.
    EXPECT_EQ(qpdfEncryption(saved, passwords), qpdfEncryption(path, passwords));
    EXPECT_EQ(runCommand("qpdf", {"--check", "--password=usr", saved}).exitCode, 0);
    // Don't Save is scripted so closing the unsaved copy does not wait on a question.
    scriptedQuestions().save = {DocumentQuestions::SaveAnswer::DontSave};
    EXPECT_TRUE(copy->documentWindow()->close());
}

TEST(OwnerRestrictionsWindow, CopyGoesOnlyWhereTheOwnerAllowsIt)
{
    if (!commandExists("qpdf"))
        GTEST_SKIP() << "qpdf is needed";
    struct Case {
        const char* name;
        QString restriction;
        bool copies;
    };
    // Forbidding printing alone must not refuse copying: only the extraction restriction does.
    const QList<Case> cases = {{"copying forbidden", "--extract=n", false}, {"printing forbidden", "--print=none", true}};
    for (const Case& c : cases) {
        // A fresh app for each case, so windows, toasts and answers from one case never reach the
        // next.
        App app;
        const QString path = restrictWithQpdf(app.dir, "terms.pdf", app.plain, {c.restriction});
        DocumentWindowController* w = app.open(path);
        w->editor()->pdfView()->canvasWidget()->setFocus();
        app.perform("selectAll:");
        // The page's text is read on a worker; the selection comes once it is.
        ASSERT_TRUE(vmk::test::eventually([&] { return w->editor()->pdfView()->currentSelection().has_value(); }, 15000))
            << c.name;
        // The clipboard gets a known text so a refused copy can be seen to leave it unchanged.
        QApplication::clipboard()->setText("before");
        EXPECT_EQ(app.enabled("copy:"), c.copies) << c.name;
        app.perform("copy:");
        EXPECT_EQ(QApplication::clipboard()->text().contains("Clause 1"), c.copies) << c.name;
        // The exports that copy content out ask the same question, and say why not.
        EXPECT_EQ(w->editor()->contentMayBeCopied(), c.copies) << c.name;
        if (!c.copies) {
            EXPECT_EQ(QApplication::clipboard()->text(), "before") << c.name;
            EXPECT_EQ(toastText(w->editor()), QStringLiteral("The document’s owner doesn’t allow copying its content."));
        }
    }
}

TEST(OwnerRestrictionsWindow, APasswordFieldNeverGivesItsTextAway)
{
    if (!commandExists("qpdf"))
        GTEST_SKIP() << "qpdf is needed";
    App app;
    const QString path = restrictWithQpdf(app.dir, "locked.pdf", app.plain, {}, "usr");
    DocumentWindowController* w = app.open(path);
    ASSERT_TRUE(w->editor()->isLocked());
    w->documentWindow()->show();
    QApplication::setActiveWindow(w->documentWindow());
    QLineEdit* field = nullptr;
    for (QLineEdit* line : w->documentWindow()->findChildren<QLineEdit*>())
        if (line->echoMode() == QLineEdit::Password)
            field = line;
    // The locked window's password field is the one line edit in password echo mode.
    ASSERT_TRUE(field);
    field->setFocus();
    // Whether copy: and cut: are enabled depends on the focused field, so without focus the checks
    // would test nothing.
    if (QApplication::focusWidget() != field)
        GTEST_SKIP() << "the platform gives no keyboard focus here";
    field->setText("usr");
    field->selectAll();
    QApplication::clipboard()->setText("before");
    EXPECT_FALSE(app.enabled("copy:"));
    EXPECT_FALSE(app.enabled("cut:"));
    app.perform("copy:");
    app.perform("cut:");
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    EXPECT_EQ(field->text(), "usr");
}

TEST(OwnerRestrictionsWindow, PasswordProtectAsksForTheOwnerPasswordFirst)
{
    if (!commandExists("qpdf"))
        GTEST_SKIP() << "qpdf is needed";
    App app;
    const QString path = restrictWithQpdf(app.dir, "terms.pdf", app.plain, {"--print=none"});
    DocumentWindowController* w = app.open(path);
    w->documentWindow()->show();
    // A sheet is any visible dialog other than the input dialog that asks for the owner password.
    const auto sheetShown = [&] {
        QApplication::processEvents();
        const auto sheets = w->documentWindow()->findChildren<QDialog*>();
        return std::any_of(sheets.begin(), sheets.end(), [](QDialog* d) {
            return d->isVisible() && !qobject_cast<QInputDialog*>(d);
        });
    };
    // A wrong owner password: no sheet, and the toast says why.
    app.perform("protectDocument:");
    // The question must be shown at all; answering it with a wrong password must leave every
    // restriction in place.
    ASSERT_TRUE(answerOwnerPassword(w->documentWindow(), "guess"));
    EXPECT_FALSE(sheetShown());
    EXPECT_EQ(toastText(w->editor()), QStringLiteral("That isn\u2019t the owner password. The password and its restrictions stay."));
    EXPECT_TRUE(w->editor()->ownerPasswordNeeded());
    // The owner's: the sheet, and the owner's rights from then on.
    app.perform("protectDocument:");
    // The right owner password opens the sheet and gives the owner's rights, so no later command
    // asks again.
    ASSERT_TRUE(answerOwnerPassword(w->documentWindow(), kOwnerPassword));
    EXPECT_TRUE(sheetShown());
    EXPECT_FALSE(w->editor()->ownerPasswordNeeded());
}
