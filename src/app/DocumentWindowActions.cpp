/*
 * Dispatches the window's named commands: strings in fileCommands() go through the file path, and
 * any other command goes through the shared document-command helpers. validateCommand tries
 * validateDocumentFileCommand first and otherwise judges the command from a commandState()
 * snapshot. performCommand tries performDocumentCommand first and otherwise picks an action from a
 * chain of name comparisons, often switching the editor mode before acting. Printing reuses a page
 * layout stored by page setup. The password actions run alerts whose callbacks reach the
 * controller through a QPointer, so they do nothing if the controller is gone.
 */
#include "app/DocumentWindowController.h"

#include "app/Presenters.h"
#include "panels/PasswordSheet.h"
#include "panels/SheetHost.h"
#include "panels/SignatureSheet.h"
#include "views/PageOrganizerView.h"
#include "core/VMKDocument.h"
#include "platform/doc/DocumentController.h"
#include "platform/pdfview/PDFView.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/WindowDialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

namespace vmk::app {

namespace {

// The document's own commands (the file and its undo history).
const QSet<QString>& fileCommands()
{
    // Membership in this set decides whether validation and performing go down the file path or
    // the window-command path.
    static const QSet<QString> commands = {
        "saveDocument:", "saveDocumentAs:", "saveDocumentTo:", "revertDocumentToSaved:", "printDocument:",
        "runPageLayout:", "undo:", "redo:", "copy:", "performClose:", "duplicateDocument:", "renameDocument:",
        "moveDocument:", "cut:", "paste:", "selectAll:", "revertToOriginal:",
    };
    return commands;
}

pdfview::PDFView* pdfViewOf(Editor* editor)
{
    // Null when there is no editor, no canvas, or the canvas widget is not a PDFView.
    return editor && editor->pdfView() ? qobject_cast<pdfview::PDFView*>(editor->pdfView()->canvasWidget()) : nullptr;
}

QString selectedText(Editor* editor)
{
    if (!editor || !editor->pdfView())
        return {};
    const auto selection = editor->pdfView()->currentSelection();
    // Trimmed, so a selection of only whitespace counts as no text.
    return selection ? selection->string().trimmed() : QString();
}

} // namespace

// Collects the editor's state into plain values (mode as a raw value, tool as an index) for
// validateDocumentCommand. canGoBack and canGoForward keep the struct's defaults when there is no
// PDFView.
DocumentCommandState DocumentWindowController::commandState() const
{
    DocumentCommandState s;
    s.locked = m_editor->isLocked();
    s.mode = rawValue(m_editor->mode());
    s.tool = toolIndex(m_editor->tool());
    s.displayMode = int(m_editor->displayMode());
    s.hasTextSelection = !selectedText(m_editor.get()).isEmpty();
    s.hasSearchHits = !m_editor->searchHits().isEmpty();
    if (auto* view = pdfViewOf(m_editor.get())) {
        s.canGoBack = view->canGoBack();
        s.canGoForward = view->canGoForward();
    }
    s.progressShowing = m_editor->progress().has_value();
    s.sidebarOpen = !isSidebarCollapsed();
    s.inspectorOpen = !isInspectorCollapsed();
    s.passwordProtected = m_editor->isPasswordProtected();
    s.hasSelectedAnnotation = m_editor->selectedAnnotation() != nullptr;
    s.hasOrganizerSelection = !m_editor->organizerSelection().empty();
    return s;
}

bool DocumentWindowController::respondsToCommand(const QString& action) const
{
    // A command is handled here if either the window command list or the file command set holds
    // it.
    return documentWindowCommands().contains(action) || fileCommands().contains(action);
}

bool DocumentWindowController::validateDocumentFileCommand(const QString& action, bool* enabled) const
{
    // Returning false sends the caller to the window-command validation. Every file command
    // returns true.
    if (!fileCommands().contains(action))
        return false;
    if (validateFileAndTextCommand(action, enabled))
        return true;
    // With no document or no undo manager, undo and redo stay disabled.
    auto* undo = m_document ? m_document->undoManager() : nullptr;
    if (action == QLatin1String("undo:"))
        *enabled = undo && undo->canUndo();
    else if (action == QLatin1String("redo:"))
        *enabled = undo && undo->canRedo();
    else if (action == QLatin1String("revertDocumentToSaved:"))
        *enabled = m_document && !m_document->isUntitled() && m_document->isEdited();
    else if (action == QLatin1String("performClose:"))
        *enabled = true;
    else if (action == QLatin1String("printDocument:"))
        *enabled = !m_editor->isLocked() && m_editor->pdfDocument()->permits(pdf::Document::Permission::Print);
    else
        *enabled = !m_editor->isLocked();
    return true;
}

CommandValidation DocumentWindowController::validateCommand(const QString& action, int tag) const
{
    CommandValidation v;
    bool enabled = true;
    if (validateDocumentFileCommand(action, &enabled)) {
        v.enabled = enabled;
        if (action == QLatin1String("undo:") || action == QLatin1String("redo:")) {
            auto* undo = m_document ? m_document->undoManager() : nullptr;
            // The title takes the undo manager's action name, so "Highlight" gives "Undo
            // Highlight". An empty name gives just "Undo" or "Redo".
            const QString name = !undo ? QString() : action == QLatin1String("undo:") ? undo->undoActionName() : undo->redoActionName();
            const QString base = action == QLatin1String("undo:") ? QStringLiteral("Undo") : QStringLiteral("Redo");
            v.title = name.isEmpty() ? base : base + QLatin1Char(' ') + name;
        }
        return v;
    }
    return validateDocumentCommand(commandState(), action, tag);
}

void DocumentWindowController::performCommand(const QString& action, int tag)
{
    // File commands are consumed here whether or not they did anything, so they never reach the
    // chain below.
    if (performDocumentCommand(action))
        return;
    Editor* e = m_editor.get();
    auto* canvas = e->pdfView();
    if (action == QLatin1String("selectMode:")) {
        if (const auto mode = editorModeFromRaw(tag))
            applyMode(*mode);
    } else if (action == QLatin1String("selectTool:")) {
        // A tag that is not a valid tool index is ignored. A valid one first switches to annotate
        // mode.
        if (const auto tool = toolFromIndex(tag)) {
            applyMode(EditorMode::annotate);
            e->setTool(*tool);
        }
    } else if (action == QLatin1String("zoomInPDF:")) {
        // The zoom-in and zoom-out factors are reciprocals (1.25 × 0.8 = 1).
        e->zoomStep(1.25);
    } else if (action == QLatin1String("zoomOutPDF:")) {
        e->zoomStep(0.8);
    } else if (action == QLatin1String("zoomActualSize:")) {
        canvas->setAutoScales(false);
        canvas->setScaleFactor(1.0, false);
    } else if (action == QLatin1String("zoomToFitPage:")) {
        e->zoomToFit();
    } else if (action == QLatin1String("zoomToFitWidth:")) {
        canvas->setAutoScales(true);
    } else if (action == QLatin1String("setDisplayModeTag:")) {
        // Tags 0 to 3 are the only values cast to a DisplayMode; others are ignored. Pages mode is
        // left for read mode first.
        if (tag < 0 || tag > 3)
            return;
        if (e->mode() == EditorMode::pages)
            applyMode(EditorMode::read);
        // The current page is taken before the layout changes and returned to afterwards, so the
        // reader stays on the same page.
        const pdf::PagePtr page = canvas->currentPage();
        const auto mode = pdfview::DisplayMode(tag);
        e->setDisplayMode(mode);
        // The mode is set on both the editor and the PDFView, when there is one.
        if (auto* view = pdfViewOf(e))
            view->setDisplayMode(mode);
        if (page)
            canvas->goToPage(page);
    } else if (action == QLatin1String("rotatePageLeft:")) {
        e->rotateSelectedPages(e->selectedPageIndexes(), -90);
    } else if (action == QLatin1String("rotatePageRight:")) {
        e->rotateSelectedPages(e->selectedPageIndexes(), 90);
    } else if (action == QLatin1String("goToPageNumber:")) {
        if (e->mode() == EditorMode::pages)
            applyMode(EditorMode::read);
        // Leaves pages mode, then posts the go-to-page notification with the editor as its object.
        platform::NotificationCenter::defaultCenter().post(platform::kBeginGoToPageNotification, e);
    } else if (action == QLatin1String("nextPDFPage:")) {
        // Steps by one page index; the editor decides what happens past either end.
        e->jumpToPage(e->pageIndex() + 1);
    } else if (action == QLatin1String("previousPDFPage:")) {
        e->jumpToPage(e->pageIndex() - 1);
    } else if (action == QLatin1String("firstPDFPage:")) {
        e->goToPage(0);
    } else if (action == QLatin1String("lastPDFPage:")) {
        e->goToPage(e->pageCount() - 1);
    } else if (action == QLatin1String("navigateBack:")) {
        // Back and forward only act when there is a PDFView and it has history in that direction.
        if (auto* view = pdfViewOf(e); view && view->canGoBack())
            view->goBack();
    } else if (action == QLatin1String("navigateForward:")) {
        if (auto* view = pdfViewOf(e); view && view->canGoForward())
            view->goForward();
    } else if (action == QLatin1String("markupSelection:")) {
        // The tag picks the markup: 0 highlight, 1 underline, 2 strike-out.
        const Tool tools[] = {Tool::highlight, Tool::underline, Tool::strikeOut};
        if (tag < 0 || tag > 2)
            return;
        const auto selection = canvas->currentSelection();
        // A selection that is missing or only whitespace is left alone. After marking up, the
        // selection is cleared.
        if (selection && !selection->string().trimmed().isEmpty()) {
            e->markupSelection(tools[tag], *selection);
            canvas->clearSelection();
        }
    } else if (action == QLatin1String("insertPagesFromFile:")) {
        e->insertPagesFromFile();
    } else if (action == QLatin1String("insertBlankPage:")) {
        // In pages mode the page goes after the organizer selection's last element, or stays unset
        // when nothing is selected. In other modes it goes after the current page, so reading
        // index 4 gives after = 4.
        std::optional<int> after;
        if (e->mode() == EditorMode::pages) {
            if (!e->organizerSelection().empty())
                after = *e->organizerSelection().rbegin();
        } else {
            after = e->pageIndex();
        }
        e->insertBlankPage(after);
    } else if (action == QLatin1String("toggleSidebar:")) {
        setSidebarCollapsed(!isSidebarCollapsed());
    } else if (action == QLatin1String("toggleInspector:")) {
        setInspectorCollapsed(!isInspectorCollapsed());
    } else if (action == QLatin1String("showSidebarTab:")) {
        // A tag that is not a sidebar tab is ignored. A valid one picks the tab and then reveals
        // the sidebar.
        if (const auto tab = sidebarTabFromRaw(tag)) {
            e->setSidebarTab(*tab);
            revealSidebar();
        }
    } else if (action == QLatin1String("exportCompressed:")) {
        presentCompressSheet();
    } else if (action == QLatin1String("protectDocument:")) {
        presentPasswordSheet();
    } else if (action == QLatin1String("removeDocumentPassword:")) {
        confirmRemovePassword();
    } else if (action == QLatin1String("startSlideshow:")) {
        startSlideshow();
    } else if (action == QLatin1String("findInDocument:")) {
        beginFind();
    } else if (action == QLatin1String("findNextResult:")) {
        e->nextHit();
    } else if (action == QLatin1String("findPreviousResult:")) {
        e->previousHit();
    } else if (action == QLatin1String("useSelectionForFind:")) {
        const QString text = selectedText(e);
        // Searches only when there is non-blank selected text.
        if (!text.isEmpty())
            searchNow(text);
    } else if (action == QLatin1String("exportImages:")) {
        e->exportPagesAsImages();
    } else if (action == QLatin1String("exportText:")) {
        e->exportText();
    } else if (action == QLatin1String("exportFlattened:")) {
        e->exportFlattened();
    } else if (action == QLatin1String("makeSearchable:")) {
        e->makeSearchable();
    } else if (action == QLatin1String("applyRedactions:")) {
        // Switches to redact mode first, then confirms the redactions.
        if (e->mode() != EditorMode::redact)
            applyMode(EditorMode::redact);
        e->confirmRedactions();
    } else if (action == QLatin1String("newSignature:")) {
        applyMode(EditorMode::sign);
        panels::presentSignatureSheet(e);
    } else if (action == QLatin1String("delete:")) {
        // In pages mode Delete removes the selected pages in the grid; otherwise it removes the
        // selected annotation.
        if (e->mode() == EditorMode::pages)
            m_pageGrid->deleteSelection();
        else
            e->deleteAnnotation();
    } else if (action == QLatin1String("startCrop:")) {
        // Cropping uses the crop tool in annotate mode, with a toast explaining the drag.
        applyMode(EditorMode::annotate);
        e->setTool(Tool::crop);
        e->showToast(QStringLiteral("Drag a rectangle over the part you want to keep."), QStringLiteral("crop"),
                     Toast::Style::info);
    }
}

bool DocumentWindowController::performDocumentCommand(const QString& action)
{
    // Returns false only for commands outside the file set; every file command returns true.
    if (!fileCommands().contains(action))
        return false;
    if (performFileAndTextCommand(action))
        return true;
    // Nothing is shown for success or for a cancellation. Other errors go to the shared
    // DocumentController when one exists, otherwise to the window's alert presenter.
    auto present = [this](const platform::MaybeError& error) {
        if (error && !error->isCancel()) {
            if (auto* controller = platform::DocumentController::shared())
                controller->presentError(*error);
            else
                alertPresenter().presentError(*error, m_window);
        }
    };
    auto askPath = [this](const QString& title) {
        // Suggests the editor's base name plus ".pdf" in the start folder for the current file, so
        // base name "Report" suggests "Report.pdf".
        const QString name = m_editor->documentBaseName() + QStringLiteral(".pdf");
        return QFileDialog::getSaveFileName(m_window, title,
                                            QDir(platform::startFolderFor(m_document->filePath())).filePath(name),
                                            QStringLiteral("PDF documents (*.pdf)"));
    };
    if (action == QLatin1String("saveDocument:")) {
        // A document with no file is saved through a path chosen in the panel. A cancelled panel
        // gives an empty path, and nothing is saved.
        if (m_document->isUntitled()) {
            const QString path = askPath(QStringLiteral("Save"));
            if (!path.isEmpty())
                present(m_document->saveToPath(path, platform::SaveOperation::SaveAs));
        } else {
            present(m_document->save(platform::SaveOperation::Save));
        }
    } else if (action == QLatin1String("saveDocumentAs:")) {
        const QString path = askPath(QStringLiteral("Save As"));
        if (!path.isEmpty())
            present(m_document->saveToPath(path, platform::SaveOperation::SaveAs));
    } else if (action == QLatin1String("saveDocumentTo:")) {
        const QString path = askPath(QStringLiteral("Export As PDF"));
        if (!path.isEmpty())
            present(m_document->saveToPath(path, platform::SaveOperation::SaveTo));
    } else if (action == QLatin1String("revertDocumentToSaved:")) {
        confirmRevertToSaved();
    } else if (action == QLatin1String("printDocument:")) {
        QPrinter printer;
        // The stored page setup is applied before each dialog, so Page Setup choices carry over
        // into printing.
        preparePrinter(printer);
        QPrintDialog dialog(&printer, m_window);
        if (dialog.exec() == QDialog::Accepted)
            present(m_document->print(printer));
    } else if (action == QLatin1String("runPageLayout:")) {
        QPrinter printer;
        preparePrinter(printer);
        // The layout is kept only when the page setup dialog is accepted.
        if (QPageSetupDialog(&printer, m_window).exec() == QDialog::Accepted)
            setPageSetup(printer.pageLayout());
    } else if (action == QLatin1String("undo:")) {
        // Undo and redo check the manager and its state again, because validation may be out of
        // date.
        if (auto* undo = m_document->undoManager(); undo && undo->canUndo())
            undo->undo();
    } else if (action == QLatin1String("redo:")) {
        if (auto* undo = m_document->undoManager(); undo && undo->canRedo())
            undo->redo();
    } else if (action == QLatin1String("performClose:")) {
        m_window->close();
    }
    return true;
}

void DocumentWindowController::setPageSetup(const QPageLayout& layout)
{
    // Kept for this controller only and applied by preparePrinter to later printers.
    m_pageSetup = layout;
}

void DocumentWindowController::preparePrinter(QPrinter& printer) const
{
    // With no stored layout the printer keeps its own defaults.
    if (m_pageSetup)
        printer.setPageLayout(*m_pageSetup);
}

// --- Passwords ----------------------------------------------------------------------------------

void DocumentWindowController::presentPasswordSheet()
{
    // Does nothing for a locked document or a controller with no window.
    if (m_editor->isLocked() || !m_window)
        return;
    // The alert callback may run after the controller is destroyed; the QPointer then reads null
    // and the sheet is not shown.
    QPointer<DocumentWindowController> self(this);
    const auto present = [self] {
        if (!self || !self->m_window)
            return;
        Editor* editor = self->m_editor.get();
        panels::presentSheet(self->m_window, [editor](std::function<void()> dismiss) {
            return new panels::PasswordSheet(editor, std::move(dismiss));
        });
    };
    // With no owner password needed the sheet opens at once; otherwise it waits for the owner
    // password.
    if (!m_editor->ownerPasswordNeeded()) {
        present();
        return;
    }
    // New passwords come with new permissions: replacing the owner's takes the owner password first.
    AlertRequest request;
    request.message = QStringLiteral("Change the password and its restrictions?");
    request.informativeText = QStringLiteral(
        "The owner of this PDF restricts what may be done with it. Enter the owner password to set a new "
        "password.");
    request.buttons = {QStringLiteral("Continue"), QStringLiteral("Cancel")};
    runPasswordAlert(request, QStringLiteral("Owner password"), [self, present](int button, const QString& password) {
        // Button 0 is Continue. The sheet opens only if the editor accepts the owner password.
        if (self && button == 0 && self->m_editor->provideOwnerPassword(password))
            present();
    });
}

void DocumentWindowController::confirmRemovePassword()
{
    // Only an unlocked, password-protected document in a window can have its password removed.
    if (!m_window || !m_editor->isPasswordProtected() || m_editor->isLocked())
        return;
    AlertRequest request;
    request.message = QStringLiteral("Remove the password?");
    request.informativeText
        = QStringLiteral("The PDF will open for anyone, no password needed. The change is saved with the document.");
    request.buttons = {QStringLiteral("Remove Password"), QStringLiteral("Cancel")};
    QPointer<DocumentWindowController> self(this);
    // When the owner's restrictions apply, the wording is replaced and the owner password is asked
    // for and passed to removePassword.
    if (m_editor->ownerPasswordNeeded()) {
        // The opener's rights end where the owner's restrictions begin: dropping them takes the owner password.
        request.message = QStringLiteral("Remove the password and its restrictions?");
        request.informativeText = QStringLiteral(
            "The owner of this PDF restricts what may be done with it. Enter the owner password to remove the "
            "password and the restrictions. The change is saved with the document.");
        runPasswordAlert(request, QStringLiteral("Owner password"), [self](int button, const QString& password) {
            if (self && button == 0)
                self->m_editor->removePassword(password);
        });
        return;
    }
    // Button 0 is Remove Password; without owner restrictions no password is passed.
    runAlert(request, [self](int button) {
        if (self && button == 0)
            self->m_editor->removePassword();
    });
}

} // namespace vmk::app
