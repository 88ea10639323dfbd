/*
 * Adds pages from other PDF files and splits pages off into a new document. insertPagesFromFile
 * picks the insertion index when the files are chosen, then hands them to insertPages. That copies
 * each file's pages into the document, takes them out again and places them at the index through
 * one page arrangement with its undo. The files' outlines are spliced in under the same action
 * name, and exchangeOutlineEntries swaps the splice back and forth for undo and redo. extractPages
 * builds a new document from the chosen pages and opens it as an untitled copy.
 */
#include "editor/Editor.h"

#include "editor/PageSetHelpers.h"
#include "platform/pdf/document/Document.h"
#include "platform/pdf/structure/OutlineSplice.h"
#include "platform/pdf/document/Page.h"
#include "platform/services/RegularFile.h"
#include "platform/services/WindowDialogs.h"

#include <QFileDialog>
#include <QFileInfo>

namespace vmk {

void Editor::insertPagesFromFile()
{
    QWidget* window = m_windowHost ? m_windowHost->window() : nullptr;
    if (!window)
        return;
    auto* dialog = platform::windowFileDialog(window, QStringLiteral("Insert Pages"),
                                              QStringLiteral("Pages go in after the selected page."),
                                              platform::startFolderFor(m_windowHost->documentPath()));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilter(QStringLiteral("PDF (*.pdf *.PDF)"));
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Insert"));
    QPointer<Editor> self(this);
    connect(dialog, &QFileDialog::filesSelected, this, [self](const QStringList& files) {
        if (!self)
            return;
        int index = 0;
        // In the pages view, pages go after the selection's last entry, or at the end if nothing
        // is selected. Elsewhere they go after the current page.
        if (self->m_mode == EditorMode::pages)
            index = self->m_organizerSelection.empty() ? self->m_pageCount : *self->m_organizerSelection.rbegin() + 1;
        else
            index = self->m_pageIndex + 1;
        self->insertPages(files, index);
    });
    dialog->open();
}

void Editor::insertPages(const QStringList& paths, int insertionIndex)
{
    const pdf::DocumentPtr pdf = pdfDocument();
    QList<pdf::PagePtr> pages = pageList(*pdf);
    QStringList failed;
    QStringList notFiles; // pipes, devices, folders: never opened
    QStringList restricted; // their owner's restrictions would not come along with their pages
    QList<pdf::PagePtr> inserted;
    QList<pdf::OutlineItem> outline;
    // The index is clamped to the page list: 10 with 6 pages gives 6, and -1 gives 0.
    const int position = std::max(0, std::min(insertionIndex, int(pages.size())));
    for (const QString& path : paths) {
        const QString name = QFileInfo(path).fileName();
        // Missing files pass this check, fail to open below, and are reported with the unreadable
        // ones.
        if (const platform::FileKind kind = platform::fileKindOf(path);
            kind != platform::FileKind::regular && kind != platform::FileKind::missing) {
            notFiles.append(platform::notRegularFileMessage(name, kind));
            continue;
        }
        pdf::Result<pdf::DocumentPtr> other = pdf::Document::fromFile(path);
        // A file that opens but stays locked is reported as unreadable, like one that is not a
        // PDF.
        if (!other.ok() || other.value()->isLocked()) {
            failed.append(name);
            continue;
        }
        if (!other.value()->hasOwnerRights()) {
            restricted.append(name);
            continue;
        }
        // The copies are made in the document, so that their fields, destinations and links join it;
        // they are taken out again for the arrangement below, which puts them back with its undo.
        for (const pdf::PagePtr& copy : core::PDFOps::insertPages(*pdf, *other.value(), pdf->pageCount(), &outline))
            inserted.append(copy);
    }
    // Each copy is looked up by index before removal, because every removal shifts the later
    // pages.
    for (const pdf::PagePtr& copy : inserted)
        pdf->removePage(pdf->indexOf(copy));
    if (!inserted.isEmpty()) {
        // Worked out after the copies are removed, from the position in the page order without
        // them. With no outline the value is unused.
        const int outlinePosition = outline.isEmpty() ? 0 : core::PDFOps::outlineInsertionPoint(*pdf, position);
        // With position 2 and three copied pages, the copies land at indexes 2, 3 and 4, and the
        // same indexes are selected.
        for (int i = 0; i < inserted.size(); ++i)
            pages.insert(position + i, inserted[i]);
        IndexSet selection;
        for (int i = 0; i < inserted.size(); ++i)
            selection.insert(position + i);
        const QString actionName = QStringLiteral("Insert Pages");
        applyPageArrangement(pages, actionName, selection);
        // The inserted file's outline joins the document's where its pages went, in the same undo step.
        if (std::shared_ptr<pdf::OutlineSplice> splice = pdf::OutlineSplice::insert(*pdf, outline, outlinePosition)) {
            registerUndo(actionName, [this, splice, actionName] { exchangeOutlineEntries(splice, actionName); });
            if (m_outlineLoaded)
                loadOutline();
        }
        const int n = int(inserted.size());
        // One page reads "1 page added"; any other count takes the plural.
        showToast(QStringLiteral("Merged. %1 page%2 added.").arg(n).arg(n != 1 ? QStringLiteral("s") : QString()),
                  QStringLiteral("doc.on.doc.fill"), Toast::Style::merge);
    }
    if (!failed.isEmpty() || !notFiles.isEmpty() || !restricted.isEmpty()) {
        // Because of the prepends, unreadable files come first, then restricted ones, then the
        // non-file messages.
        QStringList sentences = notFiles;
        if (!restricted.isEmpty())
            sentences.prepend(QStringLiteral("Left out ") + restricted.join(QStringLiteral(", ")) +
                              QStringLiteral(": restricted by the owner."));
        if (!failed.isEmpty())
            sentences.prepend(QStringLiteral("Couldn’t read ") + failed.join(QStringLiteral(", ")) +
                              QStringLiteral(". Locked or not a PDF."));
        showToast(sentences.join(QLatin1Char(' ')), QStringLiteral("exclamationmark.triangle.fill"), Toast::Style::info);
    }
}

// Each call swaps the splice and registers itself again, so undo and redo alternate over the same
// splice.
void Editor::exchangeOutlineEntries(const std::shared_ptr<pdf::OutlineSplice>& splice, const QString& actionName)
{
    splice->exchange();
    registerUndo(actionName, [this, splice, actionName] { exchangeOutlineEntries(splice, actionName); });
    if (m_outlineLoaded)
        loadOutline();
}

void Editor::extractPages(const IndexSet& indexes)
{
    if (indexes.empty())
        return;
    const pdf::DocumentPtr extracted = core::PDFOps::extractPages(toQSet(indexes), *pdfDocument());
    const QString base = documentBaseName();
    // A single index 4 gives "page 5", and three indexes give "3 pages".
    const QString label = indexes.size() == 1 ? QStringLiteral("page %1").arg(*indexes.begin() + 1)
                                              : QStringLiteral("%1 pages").arg(indexes.size());
    showToast(QStringLiteral("Split off %1 into a new PDF.").arg(label),
              QStringLiteral("rectangle.portrait.and.arrow.forward"), Toast::Style::split);
    // A refusal's toast takes the place of the one above.
    if (UntitledDocumentMaker* maker = documentMaker()) {
        // The new document is named after this one with the label in parentheses. Its own message
        // appears only if it was made.
        if (Editor* other = openDerivedDocument(*maker, extracted, base + QStringLiteral(" (") + label + QStringLiteral(")")))
            other->showToast(QStringLiteral("Extracted %1. Save it anywhere.").arg(label), QStringLiteral("doc"),
                             Toast::Style::split);
    }
}

} // namespace vmk
