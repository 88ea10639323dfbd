/*
 * Checks that EditBar redraws from the editor's edit selection, not its hover. It swaps the hint
 * text, adds or drops the Replace and Delete buttons, and records the motion it used for each
 * change. The reduce-motion provider is read when a selection lands, so flipping it between
 * selections changes the recorded duration. A PDFium-backed case deletes a real picture through
 * the bar's button. A screenshot pass builds the palette around each selection.
 */
#include "PanelTestSupport.h"

#include "core/pdfium/PDFEditSession.h"
#include "panels/EditBar.h"
#include "panels/ToolPalette.h"
#include "support/EditPdf.h"

#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace vmk;
using namespace vmk::panels;
using namespace vmk::panels::test;

namespace {

// Builds a text target with fixed bounds and text. Only the editable flag and the optional reason
// change what the bar shows: a reason is shown as given, and no reason on an uneditable block
// gives the generic refusal.
EditTarget textTarget(qint64 id, bool editable, std::optional<QString> reason = std::nullopt)
{
    core::EditableTextBlock block;
    block.id = id;
    block.bounds = QRectF(72, 700, 200, 14);
    block.text = QStringLiteral("Heading");
    block.isEditable = editable;
    block.reason = std::move(reason);
    return EditTarget::text(block, 0);
}

// Only the kind of target matters to the bar, because these tests set the selection directly
// instead of hit-testing.
EditTarget pictureTarget()
{
    core::EditableImage image;
    image.id = 9;
    image.bounds = QRectF(100, 100, 50, 50);
    return EditTarget::picture(image, 0);
}

} // namespace

TEST(EditBar, MessageAndButtonsFollowTheSelection)
{
    PanelFixture f;
    bool reduce = false;
    // The provider captures reduce by reference, so setting it to true later changes the motion of
    // the next selection change without rebuilding the bar.
    EditBar bar(f.editor.get(), [&reduce] { return reduce; });
    EXPECT_EQ(bar.messageLabel()->text(), QStringLiteral("Click any text to change it. Pictures move and swap."));
    EXPECT_EQ(bar.replaceButton(), nullptr);
    EXPECT_EQ(bar.deleteButton(), nullptr);
    // Nothing has changed yet, so no motion has been recorded.
    EXPECT_FALSE(bar.lastMotion());

    // The hover never changes the bar.
    f.editor->setEditHover(pictureTarget());
    EXPECT_EQ(bar.replaceButton(), nullptr);
    EXPECT_FALSE(bar.lastMotion());

    // A picture selection adds Replace and a Delete whose buttonRole property is "destructive".
    f.editor->setEditSelection(pictureTarget());
    EXPECT_EQ(bar.messageLabel()->text(), QStringLiteral("Picture selected. Drag to move, corners to resize."));
    ASSERT_NE(bar.replaceButton(), nullptr);
    EXPECT_EQ(bar.replaceButton()->text(), QStringLiteral("Replace…"));
    ASSERT_NE(bar.deleteButton(), nullptr);
    EXPECT_EQ(bar.deleteButton()->property("buttonRole").toString(), QStringLiteral("destructive"));
    ASSERT_TRUE(bar.lastMotion());
    // With reduce false, the bar takes the full mode-change duration.
    EXPECT_EQ(bar.lastMotion()->durationMs, chrome::modeChangeMotion(false).durationMs);

    reduce = true;
    const QString reason = QStringLiteral("This text is drawn as outlines, so it has no letters to change.");
    f.editor->setEditSelection(textTarget(1, false, reason));
    // The reason comes from the document side, so it is shown as plain wrapped text and any markup
    // in it stays literal.
    EXPECT_EQ(bar.messageLabel()->text(), reason);
    EXPECT_TRUE(bar.messageLabel()->wordWrap());
    EXPECT_EQ(bar.messageLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(bar.deleteButton(), nullptr);
    EXPECT_EQ(bar.replaceButton(), nullptr);
    EXPECT_EQ(bar.lastMotion()->durationMs, chrome::modeChangeMotion(true).durationMs); // the short ease

    f.editor->setEditSelection(textTarget(2, false));
    EXPECT_EQ(bar.messageLabel()->text(), QStringLiteral("This text can’t be edited."));

    // Editable text keeps Delete but has no Replace, which applies only to pictures.
    f.editor->setEditSelection(textTarget(3, true));
    EXPECT_EQ(bar.messageLabel()->text(), QStringLiteral("Enter to edit, Backspace to delete, Esc to deselect."));
    EXPECT_EQ(bar.replaceButton(), nullptr);
    EXPECT_NE(bar.deleteButton(), nullptr);
    settle();
}

TEST(EditBar, TheHintStandsAsideWhileTheBlockIsOpenForTyping)
{
    PanelFixture f;
    EditBar bar(f.editor.get(), [] { return true; });
    f.editor->setEditSelection(textTarget(3, true));
    // While the block is open for typing, the label is both hidden and emptied. Clearing the flag
    // brings back the hint for the block that is still selected.
    f.editor->setRetypingBlock(true);
    EXPECT_TRUE(bar.messageLabel()->isHidden());
    EXPECT_TRUE(bar.messageLabel()->text().isEmpty());
    f.editor->setRetypingBlock(false);
    EXPECT_FALSE(bar.messageLabel()->isHidden());
    EXPECT_EQ(bar.messageLabel()->text(), QStringLiteral("Enter to edit, Backspace to delete, Esc to deselect."));
    settle();
}

TEST(EditBar, DeleteRemovesThePictureAndTheHintComesBack)
{
    // The delete path needs a real edit session, which needs the PDFium library on disk.
    if (!QFileInfo::exists(core::PDFEditSession::pdfiumLibraryPath()))
        GTEST_SKIP() << "PDFium is not in this build";
    PanelFixture f;
    vmk::test::EditPageSpec page;
    // One picture spanning x 100 to 220 and y 100 to 180, so the point (150, 150) used below falls
    // inside it.
    page.images = {QRectF(100, 100, 120, 80)};
    f.document->setPdf(pdf::Document::fromData(vmk::test::makeEditPdf({page})).value());
    f.editor->attachDocument(false);
    // An edit session exists only once a document is attached and the editor is in edit mode.
    f.editor->setMode(EditorMode::edit);
    ASSERT_NE(f.editor->editSession(), nullptr);
    EditBar bar(f.editor.get(), [] { return true; });
    f.editor->setEditSelection(f.editor->editTargetAt(0, QPointF(150, 150)));
    ASSERT_NE(bar.deleteButton(), nullptr);
    click(bar.deleteButton());
    // The delete goes through the undo stack. Once it is done, nothing is found at that point, and
    // the selection is gone, so the bar returns to its default hint.
    EXPECT_EQ(f.undo().undoActionName(), QStringLiteral("Delete Image"));
    EXPECT_FALSE(f.editor->editTargetAt(0, QPointF(150, 150)));
    EXPECT_EQ(bar.messageLabel()->text(), QStringLiteral("Click any text to change it. Pictures move and swap."));
    settle();
}

// Pictures of the edit bar in the palette for a person to look at; each bar is built on its selection (a
// change fades the new message in, which a grab would catch half-drawn). Checks only that the bar grew.
TEST(EditBar, ScreenshotsOfEachMessage)
{
    PanelFixture f;
    f.editor->setMode(EditorMode::edit);
    const struct {
        std::optional<EditTarget> selection;
        QString name;
    } shots[] = {{std::nullopt, QStringLiteral("palette-edit-empty.png")},
                 {pictureTarget(), QStringLiteral("palette-edit-picture.png")},
                 {textTarget(3, true), QStringLiteral("palette-edit-text.png")}};
    // Starts at 0 so the first grab always passes. Each later grab must differ in width from the
    // one before, which holds only while the three messages have different lengths.
    int previousWidth = 0;
    for (const auto& shot : shots) {
        f.editor->setEditSelection(shot.selection);
        ToolPalette palette(f.editor.get());
        palette.setReduceMotionProvider([] { return true; });
        ASSERT_NE(palette.barWidget(), nullptr);
        // Sizes the palette to its content so the grab's width follows the message.
        palette.adjustSize();
        palette.show();
        settle();
        const QImage image = palette.grab().toImage();
        EXPECT_TRUE(image.save(screenshotPath(shot.name)));
        EXPECT_NE(image.width(), previousWidth);
        previousWidth = image.width();
    }
    settle();
}
