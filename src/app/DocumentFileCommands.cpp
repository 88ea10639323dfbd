// The commands about the document's file (Duplicate, Rename…, Move To…, Revert To Saved and To Original…), the
// warning about a file's other names after a save, and the Edit menu's text commands, which go to the focused
// text field before the canvas.
#include "app/DocumentWindowController.h"

#include "app/AppDocumentController.h"
#include "app/DocumentQuestions.h"

#include "core/VMKDocument.h"
#include "platform/doc/KeptOriginals.h"
#include "platform/pdf/document/Document.h"
#include "platform/pdf/document/Page.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace vmk::app {

namespace {

// Decides and runs a document window's file commands and the Edit menu's text commands.
// validateFileAndTextCommand writes whether an action is enabled, and performFileAndTextCommand
// runs it. Both return false for an action they do not handle, so the caller can offer it
// elsewhere. A text command goes to the focused text field of this window when there is one, and
// otherwise to the canvas. Rename and Move both finish in moveDocumentFile, and the revert
// commands ask through documentQuestions or an alert before they change the file.
const QSet<QString>& textCommands()
{
    // The trailing colon matters: textFieldDo drops it to get the name of the slot to call.
    static const QSet<QString> commands = {"cut:", "copy:", "paste:", "selectAll:"};
    return commands;
}

QString canvasText(Editor* editor)
{
    // An empty result means no editor, no view or no selection. A selection of only whitespace
    // also trims to empty, which keeps Copy disabled.
    if (!editor || !editor->pdfView())
        return {};
    const auto selection = editor->pdfView()->currentSelection();
    return selection ? selection->string().trimmed() : QString();
}

// The text field of window that has the keyboard, if any.
QWidget* focusedTextField(QWidget* window)
{
    QWidget* focus = QApplication::focusWidget();
    // Focus in another window does not count, so a command in one window never acts on a field of
    // another.
    if (!focus || !window || focus->window() != window)
        return nullptr;
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus))
        return focus;
    return nullptr;
}

bool textFieldCan(QWidget* field, const QString& action)
{
    const bool hasClipboardText = !QApplication::clipboard()->text().isEmpty();
    // A line edit whose echo mode is not Normal, such as a password field, never allows Cut or
    // Copy. Select All there needs some text.
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        const bool selected = line->hasSelectedText();
        const bool secret = line->echoMode() != QLineEdit::Normal;
        if (action == QLatin1String("cut:"))
            return selected && !secret && !line->isReadOnly();
        if (action == QLatin1String("copy:"))
            return selected && !secret;
        if (action == QLatin1String("paste:"))
            return hasClipboardText && !line->isReadOnly();
        return !line->text().isEmpty();
    }
    auto* text = qobject_cast<QTextEdit*>(field);
    auto* plain = qobject_cast<QPlainTextEdit*>(field);
    // Relies on field being one of the three kinds that focusedTextField returns: when it is not a
    // QTextEdit, plain must be non-null.
    const bool selected = text ? text->textCursor().hasSelection() : plain->textCursor().hasSelection();
    const bool readOnly = text ? text->isReadOnly() : plain->isReadOnly();
    if (action == QLatin1String("cut:"))
        return selected && !readOnly;
    if (action == QLatin1String("copy:"))
        return selected;
    if (action == QLatin1String("paste:"))
        return hasClipboardText && !readOnly;
    // Select All is always enabled in a multi-line field, even when it is empty.
    return true;
}

void textFieldDo(QWidget* field, const QString& action)
{
    // Each kind of field has the same four slots.
    const QByteArray slot = action.chopped(1).toLatin1();
    // The slot is invoked by name, for example "selectAll:" becomes "selectAll".
    QMetaObject::invokeMethod(field, slot.constData());
}

QString keptLabel(const platform::KeptOriginals::Version& version)
{
    // The label shows the kept time in the local zone and short format, followed by the file size
    // formatted for the locale.
    const QLocale locale;
    return QStringLiteral("Opened before %1 (%2)")
        .arg(locale.toString(version.keptAt.toLocalTime(), QLocale::ShortFormat), locale.formattedDataSize(version.size));
}

} // namespace

bool DocumentWindowController::validateFileAndTextCommand(const QString& action, bool* enabled) const
{
    if (textCommands().contains(action)) {
        // The text field takes precedence. On the canvas, Copy needs a non-empty selection and the
        // CopyContent permission, and Select All needs an unlocked editor with pages. Cut and
        // Paste stay disabled on the canvas.
        if (QWidget* field = focusedTextField(m_window)) {
            *enabled = textFieldCan(field, action);
        } else if (action == QLatin1String("copy:")) {
            *enabled = !canvasText(m_editor.get()).isEmpty()
                       && m_editor->pdfDocument()->permits(pdf::Document::Permission::CopyContent);
        } else if (action == QLatin1String("selectAll:")) {
            *enabled = !m_editor->isLocked() && m_editor->pageCount() > 0;
        } else {
            *enabled = false; // the page's text is not edited through the clipboard here
        }
        return true;
    }
    // An untitled document has no file to rename, move or revert.
    const bool hasFile = m_document && !m_document->isUntitled();
    if (action == QLatin1String("duplicateDocument:"))
        *enabled = !m_editor->isLocked();
    else if (action == QLatin1String("renameDocument:") || action == QLatin1String("moveDocument:"))
        *enabled = hasFile;
    else if (action == QLatin1String("revertToOriginal:"))
        *enabled = hasFile && !m_document->keptOriginalPaths().isEmpty();
    else
        return false;
    // When the action is not handled, *enabled is left untouched.
    return true;
}

bool DocumentWindowController::performFileAndTextCommand(const QString& action)
{
    if (textCommands().contains(action)) {
        if (QWidget* field = focusedTextField(m_window)) {
            // The check is repeated here, so an action that would be disabled does nothing even if
            // it arrives without validation.
            if (textFieldCan(field, action))
                textFieldDo(field, action);
        } else if (action == QLatin1String("copy:")) {
            const QString text = canvasText(m_editor.get());
            // On the canvas, Copy checks contentMayBeCopied rather than the permission that
            // validation checks.
            if (!text.isEmpty() && m_editor->contentMayBeCopied())
                QApplication::clipboard()->setText(text);
        } else if (action == QLatin1String("selectAll:")) {
            selectAllOnCanvas();
        }
        // Text commands count as handled even when nothing was done, so they never fall through to
        // the file commands.
        return true;
    }
    if (action == QLatin1String("duplicateDocument:"))
        duplicateDocument();
    else if (action == QLatin1String("renameDocument:"))
        renameDocument();
    else if (action == QLatin1String("moveDocument:"))
        moveDocument();
    else if (action == QLatin1String("revertToOriginal:"))
        revertToOriginal();
    else
        return false;
    return true;
}

void DocumentWindowController::selectAllOnCanvas()
{
    if (m_editor->isLocked() || m_editor->pageCount() < 1)
        return;
    if (m_editor->mode() == EditorMode::pages) {
        // In the page organizer, every page index is selected; with three pages that is {0, 1, 2}.
        IndexSet all;
        for (int i = 0; i < m_editor->pageCount(); ++i)
            all.insert(i);
        m_editor->setOrganizerSelection(all);
        return;
    }
    // The text of the page in view: the whole document's would mean reading every page's text first. The
    // canvas reads it on a worker; the window never waits for a page's text.
    if (auto* canvas = m_editor->pdfView())
        canvas->selectAllText();
}

void DocumentWindowController::duplicateDocument()
{
    auto* controller = DocumentController::sharedController();
    if (!controller || m_editor->isLocked())
        return;
    // Pending edits are committed first, so the copy includes what is still being edited.
    commitPendingEdits();
    // In memory only, with the file's encryption: the owner's password and restrictions stay with the copy.
    const pdf::Result<pdf::DocumentPtr> copy = m_editor->pdfDocument()->duplicate();
    if (!copy || !copy.value())
        return;
    // The copy is named from the base name, so "Report" becomes "Report copy".
    m_editor->openDerivedDocument(*controller, copy.value(), m_editor->documentBaseName() + QStringLiteral(" copy"));
}

void DocumentWindowController::renameDocument()
{
    if (!m_document || m_document->isUntitled())
        return;
    const QFileInfo current(m_document->filePath());
    const auto name = documentQuestions().chooseNewName(current.fileName(), m_window);
    // Cancelling, or keeping the same name, leaves the file alone.
    if (!name || *name == current.fileName())
        return;
    QString fileName = *name;
    // A slash would move the file into another folder, so "a/b" becomes "a-b". A name without a
    // suffix gets the current one, so "Notes" becomes "Notes.pdf" for a PDF.
    fileName.replace(QLatin1Char('/'), QLatin1Char('-'));
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".") + current.suffix();
    moveDocumentFile(current.dir().filePath(fileName));
}

void DocumentWindowController::moveDocument()
{
    if (!m_document || m_document->isUntitled())
        return;
    const QFileInfo current(m_document->filePath());
    const auto folder = documentQuestions().chooseFolder(current.absolutePath(), m_window);
    // Choosing the folder the file is already in does nothing.
    if (!folder || QDir(*folder) == current.dir())
        return;
    moveDocumentFile(QDir(*folder).filePath(current.fileName()));
}

void DocumentWindowController::moveDocumentFile(const QString& target)
{
    // On failure the error is shown and the recent-documents list and subtitle are left as they
    // were.
    if (const platform::MaybeError error = m_document->moveFile(target)) {
        if (auto* controller = platform::DocumentController::shared())
            controller->presentError(*error);
        return;
    }
    if (auto* controller = platform::DocumentController::shared())
        controller->noteNewRecentDocument(m_document->filePath());
    // The subtitle is refreshed to show the new location.
    updateSubtitle();
}

void DocumentWindowController::revertToOriginal()
{
    if (!m_document || m_document->isUntitled())
        return;
    const QList<platform::KeptOriginals::Version> versions = platform::KeptOriginals::versionsOf(m_document->filePath());
    if (versions.isEmpty())
        return;
    QStringList labels;
    for (const auto& version : versions)
        labels << keptLabel(version);
    const auto chosen = documentQuestions().chooseKeptOriginal(labels, m_window);
    // The chosen index is checked against the list before it is used.
    if (!chosen || *chosen < 0 || *chosen >= versions.size())
        return;
    if (const platform::MaybeError error = m_document->revertToKeptOriginal(versions[*chosen].keptPath)) {
        if (auto* controller = platform::DocumentController::shared())
            controller->presentError(*error);
    }
}

void DocumentWindowController::didLeaveOtherNames(const platform::OtherNames& names)
{
    if (m_document)
        documentQuestions().tellOtherNamesKeepOldContent(m_document->displayName(), names.found, names.count, m_window);
}

void DocumentWindowController::confirmRevertToSaved()
{
    if (!m_window || !m_document || m_document->isUntitled())
        return;
    AlertRequest request;
    request.message = QStringLiteral("Revert to the saved version?");
    request.informativeText = QStringLiteral("Your changes since the last save will be lost. This can’t be undone.");
    request.buttons = {QStringLiteral("Revert"), QStringLiteral("Cancel")};
    // The alert answers later, so the QPointer makes the callback do nothing if this controller is
    // gone by then.
    QPointer<DocumentWindowController> self(this);
    runAlert(request, [self](int button) {
        // Button 0 is "Revert"; any other answer cancels.
        if (!self || button != 0 || !self->m_document)
            return;
        // A cancelled revert is not reported as an error.
        if (const platform::MaybeError error = self->m_document->revertToSaved(); error && !error->isCancel()) {
            if (auto* controller = platform::DocumentController::shared())
                controller->presentError(*error);
        }
    });
}

} // namespace vmk::app
