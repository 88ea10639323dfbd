/*
 * Tests the password and compression sheets together with the pure rule functions they use. The
 * password rules decide when a mismatch warning shows and when Protect is allowed, comparing texts
 * up to canonical equivalence. The password sheet turns those rules into button state and hint
 * text, then commits protection as one undoable action with a toast, or cancels on Escape. The
 * compression sheet snapshots the document once and hands each preset's compression to a detached
 * runner. HeldWork keeps those jobs queued until the test runs them, which lets the test check
 * which results land under which preset. Saving goes through a window controller's save panel.
 */
#include "SheetTestSupport.h"

#include "chrome/RollingLabel.h"

#include "panels/ByteCountText.h"
#include "panels/CompressRules.h"
#include "panels/CompressSheet.h"
#include "panels/PasswordRules.h"
#include "panels/PasswordSheet.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace vmk;
using namespace vmk::panels;
using namespace vmk::panels::test;

namespace {

// The same word in two forms: é as the single code point U+00E9, and e followed by the combining
// acute U+0301. They are canonically equivalent but differ code unit by code unit.
const QString kComposed = QString::fromUtf8("caf\u00e9");
const QString kDecomposed = QStringLiteral("cafe") + QChar(0x0301);

// Lists the temp folder's snapshot files, so a test can check that the compression snapshot file
// is removed once read.
QStringList snapshotFiles()
{
    return QDir(QDir::tempPath()).entryList({QStringLiteral("vmk-*.pdf")}, QDir::Files);
}

} // namespace

TEST(PasswordRules, MismatchAndCompleteness)
{
    EXPECT_FALSE(showsMismatch(QStringLiteral("abc"), QString())) << "an empty verify field is not a mismatch yet";
    EXPECT_TRUE(showsMismatch(QStringLiteral("abc"), QStringLiteral("ab")));
    // The arguments are password, verify, whether a separate owner password is asked for, and that
    // owner password. Protect needs a non-empty password and a matching verify. With the flag on
    // it also needs a non-empty owner, so the flag-true case fails until "abc" is given.
    EXPECT_FALSE(canProtect(QStringLiteral("abc"), QString(), false, QString()));
    EXPECT_FALSE(canProtect(QString(), QString(), false, QString()));
    EXPECT_TRUE(canProtect(QStringLiteral("abc"), QStringLiteral("abc"), false, QString()));
    EXPECT_FALSE(canProtect(QStringLiteral("abc"), QStringLiteral("abc"), true, QString()));
    EXPECT_TRUE(canProtect(QStringLiteral("abc"), QStringLiteral("abc"), true, QStringLiteral("abc")));
    // Canonically equivalent texts match.
    EXPECT_FALSE(showsMismatch(kComposed, kDecomposed));
    // canProtect also compares canonically, so the two forms of the word count as a match.
    EXPECT_TRUE(canProtect(kComposed, kDecomposed, false, QString()));
}

TEST(PasswordSheet, ValidatesAndProtectsWithTheTypedPasswords)
{
    PanelFixture f;
    int dismissed = 0;
    PasswordSheet sheet(f.editor.get(), [&dismissed] { ++dismissed; });
    sheet.show();
    // Waits for the window to be exposed so the focus check on the password field means something.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_TRUE(sheet.passwordField()->hasFocus());
    EXPECT_EQ(sheet.hint()->text(),
              QStringLiteral("Encrypted when the document saves. Forget it and nobody can recover it, us included."));
    EXPECT_FALSE(sheet.protectButton()->isEnabled());
    EXPECT_FALSE(sheet.ownerField()->isVisible());

    QTest::keyClicks(sheet.passwordField(), QStringLiteral("hunter2"));
    EXPECT_FALSE(sheet.hintIsWarning());
    // A partial verify counts as a mismatch at once and turns the hint into a warning.
    sheet.verifyField()->setText(QStringLiteral("hunt"));
    EXPECT_TRUE(sheet.hintIsWarning());
    EXPECT_EQ(sheet.hint()->text(), QStringLiteral("Those don’t match yet."));
    // Return does nothing while "Protect" is disabled.
    QTest::keyClick(sheet.verifyField(), Qt::Key_Return);
    EXPECT_EQ(dismissed, 0);
    // A matching verify clears the warning and enables Protect, because the owner toggle is still
    // off.
    sheet.verifyField()->setText(QStringLiteral("hunter2"));
    EXPECT_FALSE(sheet.hintIsWarning());
    EXPECT_TRUE(sheet.protectButton()->isEnabled());

    // An owner password is required once asked for; typed, then the toggle turned off, it is not used.
    sheet.separateOwnerToggle()->setChecked(true);
    EXPECT_TRUE(sheet.ownerField()->isVisible());
    EXPECT_FALSE(sheet.protectButton()->isEnabled());
    sheet.ownerField()->setText(QStringLiteral("hunter2"));
    EXPECT_TRUE(sheet.protectButton()->isEnabled());
    sheet.separateOwnerToggle()->setChecked(false);
    // The hidden owner text is kept, yet the protection committed below has no owner password,
    // because only the toggle decides whether it is used.
    EXPECT_EQ(sheet.ownerField()->text(), QStringLiteral("hunter2")) << "the owner text is kept while hidden";

    // Return in the verify field now protects and dismisses, since Protect is enabled.
    QTest::keyClick(sheet.verifyField(), Qt::Key_Return);
    EXPECT_EQ(dismissed, 1);
    ASSERT_TRUE(f.document->protection().has_value());
    EXPECT_EQ(f.document->protection()->userPassword, QStringLiteral("hunter2"));
    EXPECT_FALSE(f.document->protection()->ownerPassword.has_value());
    EXPECT_TRUE(f.editor->isPasswordProtected());
    // Protection is one undoable step, and its toast warns that the password cannot be recovered.
    EXPECT_EQ(f.undo().undoActionName(), QStringLiteral("Password Protect"));
    ASSERT_TRUE(f.editor->toast().has_value());
    EXPECT_EQ(f.editor->toast()->text, QStringLiteral("Locked. Don’t forget the password; nobody can recover it."));
}

TEST(PasswordSheet, SeparateOwnerAndCancel)
{
    PanelFixture f;
    int dismissed = 0;
    {
        // Scoped so the first sheet is destroyed before the second one is made on the same editor.
        PasswordSheet sheet(f.editor.get(), [&dismissed] { ++dismissed; });
        sheet.passwordField()->setText(QStringLiteral("open"));
        sheet.verifyField()->setText(QStringLiteral("open"));
        sheet.separateOwnerToggle()->setChecked(true);
        sheet.ownerField()->setText(QStringLiteral("edit"));
        click(sheet.protectButton());
        ASSERT_TRUE(f.document->protection().has_value());
        EXPECT_EQ(f.document->protection()->ownerPassword, QStringLiteral("edit"));
    }
    PasswordSheet other(f.editor.get(), [&dismissed] { ++dismissed; });
    other.passwordField()->setText(QStringLiteral("x"));
    other.verifyField()->setText(QStringLiteral("x"));
    // Escape dismisses this sheet, which brings the total to 2. The typed "x" is never applied.
    QTest::keyClick(other.passwordField(), Qt::Key_Escape);
    EXPECT_EQ(dismissed, 2);
    EXPECT_EQ(f.document->protection()->userPassword, QStringLiteral("open")) << "cancel changes nothing";
}

TEST(CompressRules, TitlesSavingsAndNames)
{
    EXPECT_EQ(presetTitle(CompressionPreset::light), QStringLiteral("Low"));
    EXPECT_EQ(presetTitle(CompressionPreset::balanced), QStringLiteral("Medium"));
    EXPECT_EQ(presetTitle(CompressionPreset::tiny), QStringLiteral("High"));
    EXPECT_EQ(presetDescription(CompressionPreset::light), QStringLiteral("Barely touches quality."));
    EXPECT_TRUE(presetDescription(CompressionPreset::tiny)
                    .endsWith(QStringLiteral(". Scanned and photo pages are re-rendered; text stays sharp and selectable.")));

    // savingText takes the original and compressed sizes. 1000 to 400 saves 60%, shown with a
    // U+2212 minus and accented. 996 saves 0.4%, which reads "Already lean", while 994 saves 0.6%
    // and rounds to "−1%". A larger result also reads "Already lean", unaccented. An original of 0
    // gives no text at all, since there is no ratio.
    auto saving = [](qint64 original, qint64 compressed) { return savingText(original, compressed); };
    EXPECT_EQ(saving(1000, 400)->text, QStringLiteral("\u221260%"));
    EXPECT_TRUE(saving(1000, 400)->accent);
    EXPECT_EQ(saving(1000, 996)->text, QStringLiteral("Already lean"));
    EXPECT_EQ(saving(1000, 994)->text, QStringLiteral("\u22121%"));
    EXPECT_EQ(saving(1000, 995)->text, QStringLiteral("\u22121%")) << "one minus 0.995 is a hair over 0.005";
    EXPECT_EQ(saving(1000, 1500)->text, QStringLiteral("Already lean"));
    EXPECT_FALSE(saving(1000, 1500)->accent);
    EXPECT_FALSE(saving(0, 0).has_value());

    EXPECT_EQ(compressedFileName(QStringLiteral("Report")), QStringLiteral("Report (compressed).pdf"));
    // Sizes use units of 1000. 412,300 bytes gives 412.3 KB, shown as "412 KB". 999,600 rounds to
    // 1000 KB, which is shown as "1 MB". 1,250,000 gives "1.3 MB". Under 1000 bytes the size stays
    // in bytes, and zero has its own wording.
    EXPECT_EQ(fileSizeText(0), QStringLiteral("Zero KB"));
    EXPECT_EQ(fileSizeText(400), QStringLiteral("400 bytes"));
    EXPECT_EQ(fileSizeText(412'300), QStringLiteral("412 KB"));
    EXPECT_EQ(fileSizeText(999'600), QStringLiteral("1 MB"));
    EXPECT_EQ(fileSizeText(1'250'000), QStringLiteral("1.3 MB"));
    EXPECT_EQ(compressedSavedToast(400'000, 1'000'000), QStringLiteral("Saved 400 KB, down from 1 MB."));
}

TEST(CompressSheet, SnapshotOnceThenEachPresetOnce)
{
    PanelFixture f(2);
    // HeldWork queues detached jobs without running them. held() counts the queue, runAt(0) runs
    // the oldest job, and runAll drains it.
    auto runner = std::make_shared<HeldWork>();
    f.editor->setDetachedRunner(runner);
    const QStringList before = snapshotFiles();
    int dismissed = 0;
    CompressSheet sheet(f.editor.get(), [&dismissed] { ++dismissed; });
    // Medium is the default, which is the middle of the three preset buttons.
    EXPECT_EQ(sheet.preset(), CompressionPreset::balanced);
    ASSERT_EQ(sheet.presetButtons().size(), 3);
    EXPECT_TRUE(sheet.presetButtons()[1]->isChecked());
    EXPECT_TRUE(sheet.nowIsPending());
    EXPECT_TRUE(sheet.afterIsPending());
    EXPECT_FALSE(sheet.saveButton()->isEnabled());

    // Showing the sheet takes the snapshot at once, which fills "Now". It queues exactly one job,
    // Medium's compression, and leaves "After" pending.
    sheet.show();
    // "Now" fills in first; the snapshot file is gone again.
    ASSERT_TRUE(sheet.original().has_value());
    EXPECT_TRUE(sheet.original()->startsWith("%PDF-"));
    EXPECT_EQ(snapshotFiles(), before);
    EXPECT_FALSE(sheet.nowIsPending());
    EXPECT_EQ(sheet.nowText()->text(), fileSizeText(sheet.original()->size()));
    auto* now = qobject_cast<vmk::chrome::RollingLabel*>(sheet.nowText());
    ASSERT_NE(now, nullptr);
    EXPECT_FALSE(now->isRolling()) << "a size that arrives appears; it has nothing to roll from";
    EXPECT_TRUE(sheet.afterIsPending());
    EXPECT_FALSE(sheet.savingLabel()->isVisible());
    EXPECT_EQ(runner->held(), 1);

    // Switching while Medium runs starts High at once; Medium's result still lands under Medium.
    click(sheet.presetButtons()[2]);
    // Choosing High queues a second job rather than waiting for or cancelling Medium's.
    EXPECT_EQ(runner->held(), 2);
    ASSERT_TRUE(runner->runAt(0));
    // Medium's job was the oldest, so running it stores a result under balanced even though High
    // is now chosen.
    EXPECT_TRUE(sheet.results().contains(CompressionPreset::balanced));
    EXPECT_TRUE(sheet.afterIsPending()) << "High is still running";
    EXPECT_FALSE(sheet.saveButton()->isEnabled());
    runner->runAll();
    EXPECT_FALSE(sheet.afterIsPending());
    EXPECT_TRUE(sheet.saveButton()->isEnabled());
    // Compression never makes the chosen preset's bytes larger than the snapshot.
    EXPECT_LE(sheet.results().value(CompressionPreset::tiny).size(), sheet.original()->size());

    auto* after = qobject_cast<vmk::chrome::RollingLabel*>(sheet.afterText());
    ASSERT_NE(after, nullptr);
    // The first result arrives from a pending state, so it appears without rolling.
    EXPECT_FALSE(after->isRolling());
    const QString tinyText = after->text();

    // Back to a finished preset: shown at once, nothing compressed again; its size counts on from the
    // last one on the settling spring (when the two read differently).
    click(sheet.presetButtons()[1]);
    EXPECT_EQ(after->text(), fileSizeText(sheet.results().value(CompressionPreset::balanced).size()));
    EXPECT_EQ(after->isRolling(), after->text() != tinyText);
    if (after->isRolling()) {
        EXPECT_EQ(after->rollAnimation().duration(), vmk::chrome::settlingSpringMotion().durationMs);
    }
    // Medium's stored result is reused, so switching back queues no job.
    EXPECT_EQ(runner->held(), 0);
    EXPECT_FALSE(sheet.afterIsPending());
    EXPECT_TRUE(sheet.descriptionLabel()->text().startsWith(QStringLiteral("Smaller. Still looks great.")));
    EXPECT_FALSE(f.undo().canUndo()) << "the export changes nothing in the document";

    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(dismissed, 1);
}

TEST(CompressSheet, SavesTheChosenResultUnderTheSuggestedName)
{
    PanelFixture f(2);
    auto runner = std::make_shared<HeldWork>();
    f.editor->setDetachedRunner(runner);
    // Stands in for the window controller: it records each save panel request and answers with
    // savePath.
    SheetWindow window;
    f.editor->setWindowController(&window);
    window.savePath = f.dir.filePath(QStringLiteral("out.pdf"));
    QList<QString> order;
    CompressSheet sheet(f.editor.get(), [&order] { order << QStringLiteral("dismiss"); });
    // prepare() takes the snapshot and queues the default preset's job without the sheet being
    // shown.
    sheet.prepare();
    runner->runAll();
    ASSERT_TRUE(sheet.saveButton()->isEnabled());
    QTest::keyClick(&sheet, Qt::Key_Return);

    // The sheet dismisses exactly once on Return. The expected name shows the suggestion is built
    // from the document's name "Panels".
    EXPECT_EQ(order, QList<QString>{QStringLiteral("dismiss")});
    ASSERT_EQ(window.savePanels.size(), 1);
    EXPECT_EQ(window.savePanels[0].suggestedName, QStringLiteral("Panels (compressed).pdf"));
    EXPECT_EQ(window.savePanels[0].extension, QStringLiteral("pdf"));
    QFile written(*window.savePath);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), sheet.results().value(CompressionPreset::balanced));
    ASSERT_TRUE(f.editor->toast().has_value());
    EXPECT_EQ(f.editor->toast()->text,
              compressedSavedToast(sheet.results().value(CompressionPreset::balanced).size(), sheet.original()->size()));
    EXPECT_EQ(f.editor->toast()->style, Toast::Style::success);

    // A cancelled panel writes nothing and shows no toast.
    f.editor.get()->showToast(QStringLiteral("marker"), QString(), Toast::Style::info);
    // An empty savePath acts as a cancelled panel, so the marker toast must survive save().
    window.savePath.reset();
    sheet.save();
    EXPECT_EQ(f.editor->toast()->text, QStringLiteral("marker"));
}

TEST(CompressSheet, NoWindowOrNoDocumentFailsQuietly)
{
    PanelFixture f(1);
    auto runner = std::make_shared<HeldWork>();
    f.editor->setDetachedRunner(runner);
    int dismissed = 0;
    CompressSheet sheet(f.editor.get(), [&dismissed] { ++dismissed; });
    // Without a window controller, save() can only dismiss. No toast is shown.
    sheet.prepare();
    runner->runAll();
    sheet.save(); // no window controller: the sheet closes and the copy is dropped
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(f.editor->toast().has_value());

    // Bytes that are not a PDF give no result.
    EXPECT_FALSE(compressSnapshot(QByteArray("not a pdf"), CompressionPreset::light).has_value());
}
