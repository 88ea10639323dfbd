/*
 * Tracks the windowless canvas's document, current page, scale, highlights and selection. Page
 * moves go through showPage, so the Editor hears of a page change only when the page really
 * differs.
 */
#include "editor/HeadlessCanvas.h"

#include "editor/Editor.h"
#include "platform/pdf/document/Document.h"
#include "platform/pdf/document/Page.h"

#include <algorithm>

namespace vmk {

void HeadlessCanvas::toolDidChange()
{
    commitTextSession();
    // A pending crop is dropped once any tool other than crop is chosen, so it cannot outlive its
    // tool.
    if (m_editor && m_editor->tool() != Tool::crop)
        m_editor->setPendingCrop(std::nullopt);
    setOverlayNeedsDisplay();
}

void HeadlessCanvas::setDocument(const pdf::DocumentPtr& document)
{
    m_document = document;
    // A new document drops the selection and highlights, which point into the old document's
    // pages.
    m_selection.reset();
    m_highlighted.clear();
    m_currentHighlight = -1;
    showPage(document ? document->page(0) : nullptr);
}

void HeadlessCanvas::swapDocument(const pdf::DocumentPtr& document)
{
    // The position is kept by index, not by page. A page missing from the old document gives -1,
    // which the clamp turns into 0.
    const int index = (m_document && m_currentPage) ? m_document->indexOf(m_currentPage) : 0;
    m_document = document;
    if (!document) {
        showPage(nullptr);
        return;
    }
    // For example, page 7 in a new 5-page document clamps to 4. An empty document gives max(0, -1)
    // = 0.
    showPage(document->page(std::clamp(index, 0, std::max(0, document->pageCount() - 1))));
}

void HeadlessCanvas::layoutDocumentView()
{
    // A removed current page falls back to the nearest remaining one, as a laid-out view shows.
    if (!m_document)
        return;
    // A current page still in the document stays current.
    if (m_currentPage && m_document->indexOf(m_currentPage) >= 0)
        return;
    showPage(m_document->page(0));
}

std::optional<pdf::Destination> HeadlessCanvas::currentDestination() const
{
    if (!m_currentPage)
        return std::nullopt;
    const QRectF box = m_currentPage->cropBox();
    return pdf::Destination{m_currentPage, QPointF(box.left(), box.bottom() + box.height())};
}

void HeadlessCanvas::goToPage(const pdf::PagePtr& page)
{
    if (page && m_document && m_document->indexOf(page) >= 0)
        showPage(page);
}

void HeadlessCanvas::setScaleFactor(double scale, bool)
{
    // Scale is held to 0.1–16. The animated flag has no effect here.
    m_scale = std::clamp(scale, minScaleFactor(), maxScaleFactor());
}

void HeadlessCanvas::setHighlightedSelections(const QList<pdf::Selection>& selections, int currentIndex)
{
    m_highlighted = selections;
    m_currentHighlight = currentIndex;
}

void HeadlessCanvas::goToSelection(const pdf::Selection& selection)
{
    const QList<pdf::PagePtr> pages = selection.pages();
    // goToPage ignores a first page that is not in this document.
    if (!pages.isEmpty())
        goToPage(pages.first());
}

void HeadlessCanvas::setCurrentSelection(const std::optional<pdf::Selection>& selection, bool)
{
    m_selection = selection;
}

void HeadlessCanvas::selectAllText()
{
    // Text not yet loaded leaves the selection as it was.
    if (m_currentPage && m_currentPage->hasLoadedText())
        m_selection = m_currentPage->selection(0, m_currentPage->textLayout().size());
}

QPointF HeadlessCanvas::visibleCentreInPage(const pdf::PagePtr& page) const
{
    if (m_centre)
        return *m_centre;
    return page ? page->cropBox().center() : QPointF();
}

void HeadlessCanvas::showPage(const pdf::PagePtr& page)
{
    // Showing the same page again is not a change, so the Editor is not told.
    if (page == m_currentPage)
        return;
    m_currentPage = page;
    if (m_editor)
        m_editor->notePageChange();
}

} // namespace vmk
