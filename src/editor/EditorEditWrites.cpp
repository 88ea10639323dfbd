// Edit mode's writes: each rewrites a page inside the edit session, then the session is saved to memory and
// the new document swapped in under one undo step that holds the previous document whole.

#include "editor/Editor.h"

#include "core/VMKDocument.h"
#include "core/pdfium/EditFidelity.h"
#include "core/pdfium/EditTextRules.h"
#include "core/pdfium/FontMatching.h"
#include "core/pdfium/PDFEditSession.h"
#include "editor/BlockFace.h"
#include "platform/doc/UndoManager.h"
#include "platform/fonts/FontService.h"
#include "platform/pdf/document/Document.h"
#include "platform/services/RegularFile.h"
#include "platform/services/WindowDialogs.h"

#include <QBuffer>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vmk {

namespace {

const QString kWarningSymbol = QStringLiteral("exclamationmark.triangle.fill");
const QString kMovedOn = QStringLiteral("This part of the page changed while you were editing, so the change "
                                        "wasn\u2019t made. Try again.");

// The area an edit of a text block may change: its old place and its new one, with room for the glyphs'
// overhang beyond the typographic bounds, and what it moved down to make room, from where it was to where
// it went.
QList<QRectF> textRegions(const core::EditableTextBlock& block, const core::TextEditResult& result)
{
    // The margin is at least 2 points and otherwise 30% of the font size: a 12-point block gets
    // 3.6 on each side, and a 5-point block gets 2 because 1.5 is below the floor.
    const qreal margin = std::max(2.0, 0.3 * block.fontSize);
    QList<QRectF> regions{block.bounds.adjusted(-margin, -margin, margin, margin)};
    // A default result, as the deletes pass, has null rectangles, so a delete checks only the
    // block's old place.
    if (!result.newBounds.isNull())
        regions.append(result.newBounds.adjusted(-margin, -margin, margin, margin));
    // Besides the margin, the top edge moves out by movedDown. With top 100, movedDown 20 and
    // margin 3, the region starts at 77, so it covers the moved content's old and new places.
    if (!result.movedFrom.isNull())
        regions.append(result.movedFrom.adjusted(-margin, -margin - result.movedDown, margin, margin));
    return regions;
}

// Grows the rectangle equally on all four sides. The picture edits use 1.5 points.
QRectF grown(const QRectF& r, qreal by) { return r.adjusted(-by, -by, by, by); }

// The block of the fresh page model that overlaps the laid-out bounds most.
std::optional<core::EditableTextBlock> blockCovering(const QList<core::EditableTextBlock>& blocks, const QRectF& area)
{
    // Stays empty when no block overlaps the area with a positive area, since a disjoint
    // intersection has zero width and height.
    std::optional<core::EditableTextBlock> best;
    qreal bestArea = 0;
    for (const core::EditableTextBlock& block : blocks) {
        const QRectF common = block.bounds.intersected(area);
        const qreal a = common.width() * common.height();
        // The comparison is strict, so on equal overlap the earlier block in the model's order
        // wins.
        if (a > bestArea) {
            bestArea = a;
            best = block;
        }
    }
    return best;
}

} // namespace

// Runs the typed text through the session and checks the result. The page is re-followed and the
// block found again. Blank text deletes the block; any other text replaces it. Each write is saved
// and verified by reloadAfterEdit, and then the text is selected again or a warning is shown.
void Editor::commitTextEdit(const core::EditableTextBlock& typedBlock, int typedPage, const QString& newText)
{
    // Unchanged text writes nothing, so a no-op leaves no undo step.
    if (!m_editSession || newText == typedBlock.text)
        return;
    int pageIndex = typedPage;
    // This may reopen the session over a document changed elsewhere, and it moves pageIndex to
    // where that page sits now. False means there is no session, or the page is gone and the user
    // has already been told.
    if (!followDocumentChanges(pageIndex))
        return;
    // The typed block's handles may come from an older session. The block is matched by id and
    // bounds, or else by its text and its place within half a point.
    const std::optional<core::EditableTextBlock> found = refoundBlock(typedBlock, pageIndex);
    if (!found) {
        showToast(kMovedOn, kWarningSymbol, Toast::Style::info);
        return;
    }
    const core::EditableTextBlock& block = *found;
    // Text made only of spaces and newlines deletes the whole block rather than writing an empty
    // one.
    if (core::editrules::trimmedWhitespaceAndNewlines(newText).isEmpty()) {
        if (const auto error = m_editSession->deleteBlock(block, pageIndex)) {
            showEditError(*error);
            return;
        }
        // False means the write was refused, its message has been shown, and nothing more is done
        // here.
        if (!reloadAfterEdit(QStringLiteral("Delete Text"), pageIndex, textRegions(block, {})))
            return;
        // The block is gone; a selection naming it would hold handles of deleted objects.
        if (m_editSelection && m_editSelection->isText() && m_editSelection->block.id == block.id)
            setEditSelection(std::nullopt);
        return;
    }
    // The result carries the new bounds, any content moved down, whether the text now overlaps the
    // next block, and which font ended up embedded.
    const auto result = m_editSession->replaceText(block, newText, pageIndex);
    if (!result) {
        showEditError(result.error());
        return;
    }
    // The fidelity check allows change only inside these regions, so the old place, the new place
    // and any moved text are all passed.
    if (!reloadAfterEdit(QStringLiteral("Edit Text"), pageIndex, textRegions(block, *result)))
        return;

    // The written text's own bounds may start a little off the laid-out ones (side bearings, a stand-in's
    // metrics): pick the block that overlaps the new text most rather than the one under a single point.
    const QRectF newBounds = result->newBounds.isNull() ? block.bounds : result->newBounds;
    // Stays empty when the session or the page model is missing or no block overlaps, which clears
    // the selection.
    std::optional<EditTarget> reselected;
    if (m_editSession) {
        if (const auto model = m_editSession->model(pageIndex))
            if (const auto found = blockCovering(model->blocks, newBounds))
                reselected = EditTarget::text(*found, pageIndex);
    }
    // The selection signal fires only when the target differs. An equal target just takes the
    // fresh copy.
    setEditSelection(reselected);

    // This warning returns early, so at most one of the two notices appears after an edit.
    if (result->overlapsNextBlock) {
        showToast(QStringLiteral("It’s longer now and runs into the text below. Trim it, or move things around."),
                  kWarningSymbol, Toast::Style::info);
        return;
    }
    // The notice appears only when the embedded font is not the page's own and its name does not
    // look like the old one.
    if (result->embeddedFontName && !result->reusedOriginalFont
        && !blockface::looksAlike(block.baseFontName, *result->embeddedFontName)) {
        // The page's own font could not draw the text (a character it does not have) and a face that looks
        // different took its place: say which, by the name people know it by. The same family, or a face
        // made to the font's metrics, goes unsaid.
        const QString embedded = core::editrules::stripSubsetPrefix(*result->embeddedFontName);
        // The font is looked up only to read its full name. When no such font is installed, the
        // name stripped of its subset prefix is shown instead.
        const platform::Font face = platform::FontService::fontNamed(embedded, 12);
        const QString name = face.isValid() ? face.fullName() : embedded;
        showToast(QStringLiteral("Some characters weren\u2019t in the original font, so ") + name
                      + QStringLiteral(" stepped in."),
                  QStringLiteral("textformat"), Toast::Style::info);
    }
}

// Deletes the selected text block or picture through the same path as the other writes: follow the
// document, find the target again, write, then reload and verify.
void Editor::deleteEditTarget()
{
    if (!m_editSession || !m_editSelection)
        return;
    // Works on a copy, because following document changes can clear m_editSelection before the
    // write.
    EditTarget target = *m_editSelection;
    // Text that cannot be edited is refused with its own reason before any session work.
    if (target.isText() && !target.block.isEditable) {
        showToast(target.block.reason.value_or(QStringLiteral("This text can\u2019t be edited.")),
                  QStringLiteral("lock.fill"), Toast::Style::info);
        return;
    }
    // target.page is updated in place to where the page sits now.
    if (!followDocumentChanges(target.page))
        return;
    if (target.isImage()) {
        const auto image = refoundImage(target.image, target.page);
        if (!image) {
            showToast(kMovedOn, kWarningSymbol, Toast::Style::info);
            return;
        }
        // The fresh copy replaces the old one, so the write uses the current session's handles.
        target.image = *image;
    } else {
        const auto block = refoundBlock(target.block, target.page);
        if (!block) {
            showToast(kMovedOn, kWarningSymbol, Toast::Style::info);
            return;
        }
        target.block = *block;
    }
    if (target.isImage()) {
        if (const auto error = m_editSession->deleteImage(target.image, target.page)) {
            showEditError(*error);
            return;
        }
        // Only the picture's old frame, grown by 1.5 points, may change on the page.
        if (!reloadAfterEdit(QStringLiteral("Delete Image"), target.page, {grown(target.image.bounds, 1.5)}))
            return;
    } else {
        if (const auto error = m_editSession->deleteBlock(target.block, target.page)) {
            showEditError(*error);
            return;
        }
        if (!reloadAfterEdit(QStringLiteral("Delete Text"), target.page, textRegions(target.block, {})))
            return;
    }
    // Reached only after a verified delete, so the selection no longer names a removed object.
    setEditSelection(std::nullopt);
}

// Writes a new frame for a picture, then selects the picture found at the frame's top-left corner.
void Editor::moveImage(const core::EditableImage& movedImage, int movedPage, const QRectF& frame)
{
    if (!m_editSession)
        return;
    // Frames no more than 2 points in either direction are ignored. The negated comparison also
    // rejects NaN sizes.
    if (!(frame.width() > 2 && frame.height() > 2))
        return;
    int pageIndex = movedPage;
    if (!followDocumentChanges(pageIndex))
        return;
    const std::optional<core::EditableImage> found = refoundImage(movedImage, pageIndex);
    if (!found) {
        showToast(kMovedOn, kWarningSymbol, Toast::Style::info);
        return;
    }
    const core::EditableImage& image = *found;
    if (const auto error = m_editSession->setImageFrame(image, frame, pageIndex)) {
        showEditError(*error);
        return;
    }
    // The old frame and the new frame may both change, each grown by 1.5 points.
    if (!reloadAfterEdit(QStringLiteral("Move Image"), pageIndex, {grown(image.bounds, 1.5), grown(frame, 1.5)}))
        return;
    if (!m_editSession)
        return;
    const auto model = m_editSession->model(pageIndex);
    if (!model)
        return;
    // The first picture whose top-left lies within 1 point of the frame is selected. If none
    // matches, the selection is left as it is.
    for (const core::EditableImage& candidate : model->images) {
        if (std::abs(candidate.bounds.left() - frame.left()) < 1 && std::abs(candidate.bounds.top() - frame.top()) < 1) {
            setEditSelection(EditTarget::picture(candidate, pageIndex));
            return;
        }
    }
}

// Asks for a replacement picture without blocking. The picture and its page are captured by value
// when the dialog opens, and the QPointer drops the answer if the editor is gone by then.
void Editor::chooseReplacementImage()
{
    if (!m_editSelection || !m_editSelection->isImage())
        return;
    QWidget* window = m_windowHost ? m_windowHost->window() : nullptr;
    if (!window)
        return;
    const core::EditableImage image = m_editSelection->image;
    const int pageIndex = m_editSelection->page;
    auto* dialog = platform::windowFileDialog(window, QStringLiteral("Replace Picture"),
                                              QStringLiteral("The new picture fits inside the old one’s frame."),
                                              platform::startFolderFor(m_windowHost->documentPath()));
    dialog->setFileMode(QFileDialog::ExistingFile);
    QStringList patterns;
    // Each format the reader can decode becomes a pattern, so "png" becomes "*.png".
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    dialog->setNameFilter(QStringLiteral("Images (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Replace"));
    QPointer<Editor> self(this);
    connect(dialog, &QFileDialog::fileSelected, this, [self, image, pageIndex](const QString& path) {
        if (self)
            self->replaceImage(path, image, pageIndex);
    });
    dialog->open();
}

// Reads and decodes the picture before touching the session, so an unreadable file leaves the
// session as it was.
void Editor::replaceImage(const QString& path, const core::EditableImage& chosenFor, int chosenPage)
{
    if (path.isEmpty() || !m_editSession)
        return;
    // Read whole first, as documents are: a pipe or a device chosen here never holds up the window.
    platform::RegularFileRead file = platform::readRegularFile(path);
    // A missing file, or a regular file that failed to read, returns silently. Only other kinds,
    // such as a pipe or a folder, get a message.
    if (!file.ok()) {
        if (file.kind != platform::FileKind::regular && file.kind != platform::FileKind::missing)
            showToast(platform::notRegularFileMessage(QFileInfo(path).fileName(), file.kind), kWarningSymbol,
                      Toast::Style::info);
        return;
    }
    // The reader works from the bytes in memory and finds the format from their content.
    QBuffer buffer(&file.data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QImage picture = reader.read();
    // A file that cannot be decoded returns without a message.
    if (picture.isNull())
        return;
    int pageIndex = chosenPage;
    if (!followDocumentChanges(pageIndex))
        return;
    const std::optional<core::EditableImage> found = refoundImage(chosenFor, pageIndex);
    if (!found) {
        showToast(kMovedOn, kWarningSymbol, Toast::Style::info);
        return;
    }
    const core::EditableImage& image = *found;
    if (const auto error = m_editSession->replaceImage(image, picture, pageIndex)) {
        showEditError(*error);
        return;
    }
    if (!reloadAfterEdit(QStringLiteral("Replace Image"), pageIndex, {grown(image.bounds, 1.5)}))
        return;
    setEditSelection(std::nullopt);
}

// Saves the session to bytes and parses them as a new document, unlocking it if needed. It
// compares the edited page with the shown one outside the allowed regions, then swaps the new
// document in with undo. Every failure discards the session's changes and returns false.
bool Editor::reloadAfterEdit(const QString& actionName, int pageIndex, const QList<QRectF>& regions)
{
    if (!m_editSession)
        return false;
    const auto bytes = m_editSession->save();
    if (!bytes) {
        showEditError(bytes.error());
        discardEditSessionChanges();
        return false;
    }
    const auto document = pdf::Document::fromData(bytes.value());
    if (!document || !document.value()) {
        showEditError(core::PDFiumError::saveFailed());
        discardEditSessionChanges();
        return false;
    }
    const pdf::DocumentPtr edited = document.value();
    // A protected document comes back protected as it was: open it with the password that unlocked it.
    if (edited->isLocked() && m_unlockedPassword)
        edited->unlock(*m_unlockedPassword);
    const pdf::DocumentPtr current = m_document ? m_document->pdf() : nullptr;
    // A changed page count, or a result that stays locked, skips the comparison. It counts as a
    // failed check that was drawn, so the first message is shown.
    const bool samePages = current && !edited->isLocked() && edited->pageCount() == current->pageCount();
    const core::fidelity::Verdict verdict = samePages
        ? core::fidelity::comparePages(current->page(pageIndex), edited->page(pageIndex), regions)
        : core::fidelity::Verdict{false, 1, QRect()};
    // drawn tells the two refusals apart: the page changed outside the regions, or it could not be
    // drawn in time to check.
    if (!verdict.intact) {
        showToast(verdict.drawn ? QStringLiteral("This edit would also have changed other parts of the page, so it "
                                                 "wasn\u2019t made. The page is as it was.")
                                : QStringLiteral("This page takes too long to draw to check the edit, so it wasn\u2019t "
                                                 "made. The page is as it was."),
                  kWarningSymbol, Toast::Style::info);
        discardEditSessionChanges();
        return false;
    }
    // keepsSession is true because the session's copy now matches the document it produced.
    swapDocument(edited, actionName, true);
    return true;
}

// In edit mode a fresh session opens over the current document. Outside edit mode none reopens.
void Editor::discardEditSessionChanges()
{
    // The session holds the refused change: start again from the document as it is.
    m_editSession.reset();
    setEditHover(std::nullopt);
    setEditSelection(std::nullopt);
    if (m_mode == EditorMode::edit)
        enterEditMode();
}

// Replaces the shown PDF and registers the reverse swap as undo. An edit passes keepsSession true,
// and an undo passes false. Each undo registers a swap back in turn, which gives redo.
void Editor::swapDocument(const pdf::DocumentPtr& document, const QString& actionName, bool keepsSession)
{
    if (!m_document || !document)
        return;
    const pdf::DocumentPtr old = m_document->pdf();
    // The scale and auto-scaling are read before the swap and put back after it, so the view keeps
    // its zoom.
    const double scale = m_canvas->scaleFactor();
    const bool autoScales = m_canvas->autoScales();

    m_document->setPdf(document);
    setSelectedAnnotation(nullptr);
    setIsLockedValue(document->isLocked());
    setPageCountValue(document->pageCount());
    // The canvas keeps its page, point and scroll offset across the swap, so the page does not jump.
    m_canvas->swapDocument(document);
    if (m_canvas->autoScales() != autoScales)
        m_canvas->setAutoScales(autoScales);
    if (!autoScales && m_canvas->scaleFactor() != scale)
        m_canvas->setScaleFactor(scale, false);

    setEditHover(std::nullopt);
    // After an undo or redo, the session's copy no longer matches the document. It is dropped and,
    // in edit mode, reopened.
    if (!keepsSession) {
        m_editSession.reset();
        setEditSelection(std::nullopt);
        if (m_mode == EditorMode::edit)
            enterEditMode();
    }
    documentDidReload();
    QPointer<Editor> self(this);
    // While set, the undo manager's change signal does not mark the session stale for a change the
    // session made itself.
    m_savingEdit = keepsSession;
    registerUndo(actionName, [self, old, actionName] {
        if (self)
            self->swapDocument(old, actionName, false);
    });
    m_savingEdit = false;
    // The page list is taken again, so later edits map pages against the new document.
    if (keepsSession)
        rememberEditSessionPages();
}

} // namespace vmk
