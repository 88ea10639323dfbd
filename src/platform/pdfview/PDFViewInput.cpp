/*
 * Turns mouse, key and wheel input on the viewport into text selection, link activation,
 * form-widget presses, scrolling and page turns. A left press fixes the selection anchor
 * (pressPage, pressPagePoint), and moves extend from it through selectTo. A double click selects a
 * word, and a third click at the same spot selects a line. When a page's text is not read yet, the
 * request is parked in pendingSelectAll, pendingDrag or pendingClick, and onPageTextRead replays
 * it. Link hits come from a hit index that indexHitsAhead builds in small time slices on a timer,
 * put off while the document is being written.
 */
#include "platform/pdfview/PDFViewPrivate.h"

#include "platform/pdf/document/Document.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vmk::pdfview {

// --- Selection --------------------------------------------------------------------------------------

std::optional<pdf::Selection> PDFView::currentSelection() const
{
    return d->selection;
}

void PDFView::setCurrentSelection(const std::optional<pdf::Selection>& selection)
{
    // Any explicit selection overrides a select-all still waiting for its text; otherwise
    // onPageTextRead would later replace it.
    d->cancelSelectAll();
    std::optional<pdf::Selection> next = selection;
    // An empty selection becomes no selection, so both compare equal below and no change is
    // signalled between them.
    if (next && next->isEmpty())
        next.reset();
    // Drag moves that reproduce the same span return here, with no repaint and no signal.
    if (next == d->selection)
        return;
    d->selection = std::move(next);
    viewport()->update();
    emit selectionChanged();
}

void PDFView::clearSelection()
{
    setCurrentSelection(std::nullopt);
}

void PDFView::selectAllText(int pageIndex)
{
    d->cancelSelectAll();
    // An out-of-range index or a null page slot does nothing, and any earlier parked select-all
    // has already been dropped above.
    if (pageIndex < 0 || pageIndex >= int(d->pages.size()) || !d->pages[size_t(pageIndex)])
        return;
    if (d->textReady(pageIndex)) {
        const pdf::PagePtr& page = d->pages[size_t(pageIndex)];
        setCurrentSelection(page->selection(0, page->textLayout().size()));
        return;
    }
    // The failure is looked up for the page's current generation, so only the present version of
    // the page counts.
    if (d->texts.failed(pageIndex, d->generations[size_t(pageIndex)])) {
        emit pageTextTooLarge(pageIndex);
        return;
    }
    d->pendingSelectAll = pageIndex; // textReady() started the read, or one is under way
}

void PDFView::Private::cancelSelectAll()
{
    // The read goes on only for the pointer's sake, which asks again when it needs it.
    if (const int page = std::exchange(pendingSelectAll, -1); page >= 0)
        texts.removePage(page);
}

void PDFView::setHighlightedSelections(const QList<pdf::Selection>& selections, int currentIndex)
{
    // The list and index are stored as given: currentIndex is not checked against the list size,
    // and clearHighlightedSelections uses -1 for none.
    d->highlights = selections;
    d->currentHighlight = currentIndex;
    viewport()->update();
}

void PDFView::clearHighlightedSelections()
{
    setHighlightedSelections({}, -1);
}

// The page point where a page's text starts and ends as read: its displayed top left and bottom right.
static QPointF displayedCorner(const PageLayout& layout, int page, bool start)
{
    // The corner is in document space; inverting pageToDocumentTransform brings it back to page
    // space. On a page shown rotated, the start is therefore whichever page corner appears at the
    // top left, not the page's own origin.
    const QRectF r = layout.pageRectInDocument(page);
    return layout.pageToDocumentTransform(page).inverted().map(start ? r.topLeft() : r.bottomRight());
}

bool PDFView::Private::textReady(int page) const
{
    // Out-of-range indices and null page slots count as not ready, so callers need not check them
    // first.
    if (page < 0 || page >= int(pages.size()) || !pages[size_t(page)])
        return false;
    return texts.ready(page, generations[size_t(page)], pages[size_t(page)]);
}

void PDFView::Private::onPageTextRead(int page)
{
    // The request is cleared before the call because selectAllText begins with cancelSelectAll,
    // which would otherwise drop the page whose text has just arrived.
    if (pendingSelectAll == page) {
        pendingSelectAll = -1;
        q->selectAllText(page);
    }
    // This is not matched against page, since a drag can cover several pages; selectTo parks it
    // again if another of them is still unread.
    if (pendingDrag.page >= 0)
        selectTo(std::exchange(pendingDrag, PendingDrag{}));
    // A parked click is replayed only when its own page is ready, as a line selection if it came
    // from a third click and as a word otherwise.
    if (pendingClick.page == page) {
        const PendingClick click = std::exchange(pendingClick, PendingClick{});
        if (click.line)
            selectLineAt(click.page, click.pagePoint);
        else
            selectWordAt(click.page, click.pagePoint);
    }
    // The pointer may now be over readable text, so the cursor shape is worked out again, but only
    // while the pointer is inside the viewport.
    if (q->viewport()->rect().contains(q->viewport()->mapFromGlobal(QCursor::pos())))
        q->refreshCursor();
}

void PDFView::Private::updateDragSelection(QPointF viewPoint)
{
    // Without an anchor page from a press there is nothing to extend.
    if (pressPage < 0 || pressPage >= int(pages.size()))
        return;
    // With nearest set, a pointer in a gap between pages or past the last page snaps to the
    // closest page, so dragging off the pages still selects.
    const int page = layout.pageAt(viewPoint, true);
    if (page < 0)
        return;
    selectTo(PendingDrag{page, layout.viewToPage(page, viewPoint)});
}

void PDFView::Private::selectTo(const PendingDrag& to)
{
    // A stale anchor or target beyond the current page count, after the document changed, is
    // ignored.
    if (pressPage < 0 || pressPage >= int(pages.size()) || to.page >= int(pages.size()))
        return;
    const int page = to.page;
    const QPointF point = to.pagePoint;
    // Pages whose text is still being read add nothing yet; the selection is made again when they are,
    // even if the drag has ended meanwhile.
    pdf::Selection selection;
    auto add = [&](int i, auto&& part) {
        if (textReady(i))
            selection.add(part(*pages[size_t(i)]));
        else
            pendingDrag = to;
    };
    // Cleared first, so it stays empty unless add finds a page whose text is not ready. The
    // partial selection of the ready pages is still shown meanwhile.
    pendingDrag = {};
    if (page == pressPage) {
        add(page, [&](const pdf::Page& p) { return p.selection(pressPagePoint, point); });
    } else {
        // Across pages: from the press to the end of its page, whole pages between, then the start
        // of the last page to the pointer.
        const bool forward = page > pressPage;
        // Pressing on page 2 and dragging to page 5 selects page 2 from the press to its end,
        // pages 3 and 4 whole, and page 5 up to the pointer. Dragging from 5 back to 2 gives
        // first=2 starting at the pointer and last=5 ending at the press.
        const int first = forward ? pressPage : page;
        const int last = forward ? page : pressPage;
        const QPointF firstPoint = forward ? pressPagePoint : point;
        const QPointF lastPoint = forward ? point : pressPagePoint;
        add(first, [&](const pdf::Page& p) { return p.selection(firstPoint, displayedCorner(layout, first, false)); });
        for (int i = first + 1; i < last; ++i)
            add(i, [](const pdf::Page& p) { return p.selection(0, p.textLayout().size()); });
        add(last, [&](const pdf::Page& p) { return p.selection(displayedCorner(layout, last, true), lastPoint); });
    }
    q->setCurrentSelection(selection);
}

void PDFView::Private::selectWordAt(int page, QPointF pagePoint)
{
    if (!textReady(page)) {
        pendingClick = PendingClick{page, pagePoint, false};
        return;
    }
    const pdf::PagePtr& handle = pages[size_t(page)];
    // A point that hits no character gives a negative index, and the click then leaves the
    // selection as it is.
    const int index = handle->characterIndexAt(pagePoint);
    if (index < 0)
        return;
    const pdf::TextLayout& characters = handle->textLayout();
    // Word characters are letters, digits, underscore, combining marks and surrogate halves, so a
    // character outside the basic plane stays inside its word.
    auto isWord = [&](int i) {
        const QStringView t = characters.characterText(i);
        return !t.isEmpty() && (t.at(0).isLetterOrNumber() || t.at(0) == QLatin1Char('_') || t.at(0).isMark()
                                || t.at(0).isSurrogate());
    };
    // A non-word character, such as a space or a comma, selects just itself. In "foo_bar baz", a
    // click on the b of bar grows start back to f and end up to the space, selecting "foo_bar".
    int start = index, end = index + 1;
    if (isWord(index)) {
        // Growth stops at the line boundary, so a word never runs on into the next line even when
        // the text has no space there.
        while (start > 0 && isWord(start - 1) && characters.line(start - 1) == characters.line(index))
            --start;
        while (end < characters.size() && isWord(end) && characters.line(end) == characters.line(index))
            ++end;
    }
    q->setCurrentSelection(handle->selection(start, end - start));
}

void PDFView::Private::selectLineAt(int page, QPointF pagePoint)
{
    if (!textReady(page)) {
        // Parked with line set, so onPageTextRead replays it as a line selection.
        pendingClick = PendingClick{page, pagePoint, true};
        return;
    }
    q->setCurrentSelection(pages[size_t(page)]->lineSelection(pagePoint));
}

// --- Links ------------------------------------------------------------------------------------------

pdf::AnnotationPtr PDFView::Private::linkAt(QPointF viewPoint, bool hovering) const
{
    // When the view does not follow links, no link is ever reported: the pointer shows no hand and
    // presses fall through to selection.
    if (!q->followsLinks())
        return nullptr;
    const int page = layout.pageAt(viewPoint, false);
    // nearest is false here, so the gaps between pages never hit a link.
    if (page < 0 || !pages[size_t(page)])
        return nullptr;
    // Only hovering waits for the hit index; a press reads it whatever it costs.
    if (hovering && !hitsReadyAt(viewPoint))
        return nullptr;
    const QPointF point = layout.viewToPage(page, viewPoint);
    return hits.linkAt(page, generations[size_t(page)], pages[size_t(page)], point);
}

bool PDFView::Private::putOffWhileWriting() const
{
    // Returns false, meaning go ahead, whenever no write is under way.
    if (!pdf::Document::isWritingUnderWay())
        return false;
    // The flag keeps repeated hovers during one write from registering more than one callback.
    if (!hitsAfterWriting) {
        hitsAfterWriting = true;
        pdf::Document::afterWriting(q, [this] {
            hitsAfterWriting = false;
            // Once writing ends, indexing resumes and the parked hover is applied when indexing
            // finishes.
            const_cast<QTimer&>(hitsAhead).start();
        });
    }
    return true;
}

bool PDFView::Private::hitsReadyAt(QPointF viewPoint) const
{
    // An ordinary page is read at once, within the part a turn may take; only a crowded one waits.
    const int page = layout.pageAt(viewPoint, false);
    if (page >= 0 && pages[size_t(page)] && putOffWhileWriting()) {
        hoverPending = true;
        hoverPoint = viewPoint;
        return false;
    }
    // The 2 ms cap limits how long a hover may block on indexing. Outside any page there is
    // nothing to wait for, so the result is ready.
    if (page < 0 || !pages[size_t(page)] || hits.advance(page, generations[size_t(page)], pages[size_t(page)], 2))
        return true;
    hoverPending = true;
    hoverPoint = viewPoint;
    // The timer drives indexHitsAhead, which finishes this page and then applies the parked hover.
    const_cast<QTimer&>(hitsAhead).start();
    return false;
}

void PDFView::Private::indexHitsAhead()
{
    // A small part of a frame's time per turn of the event loop; the page under the pointer first, then the
    // others on screen from the top, no more than the index keeps.
    constexpr double kBudgetMs = 2;
    if (putOffWhileWriting())
        return;
    // Visible pages, in the order the layout returns them; the hovered page is then moved to the
    // front.
    std::vector<int> order = layout.pagesIn(QRectF(q->viewport()->rect()));
    if (hoverPending) {
        const int hovered = layout.pageAt(hoverPoint, false);
        // The hovered page is removed before it is inserted, so it never appears twice.
        order.erase(std::remove(order.begin(), order.end(), hovered), order.end());
        if (hovered >= 0)
            order.insert(order.begin(), hovered);
    }
    if (order.size() > AnnotationHitIndex::kPagesKept)
        order.resize(AnnotationHitIndex::kPagesKept);
    QElapsedTimer clock;
    clock.start();
    bool more = false;
    for (int page : order) {
        if (page < 0 || page >= int(pages.size()) || !pages[size_t(page)])
            continue;
        // The 2 ms are shared by all pages in order: if the first takes 1.5 ms, the second gets
        // 0.5 ms. Once nothing is left, every remaining page marks more without being touched.
        const double left = kBudgetMs - double(clock.nsecsElapsed()) / 1e6;
        if (left <= 0 || !hits.advance(page, generations[size_t(page)], pages[size_t(page)], left))
            more = true;
    }
    if (more) {
        // The timer restarts while work remains, so indexing continues on later turns of the event
        // loop.
        hitsAhead.start();
        return;
    }
    if (hoverPending) {
        hoverPending = false;
        // The parked hover is applied only when no button is held and the point still lies inside
        // the viewport.
        if (press == Press::None && q->viewport()->rect().contains(hoverPoint.toPoint())) {
            q->viewport()->setCursor(q->cursorShapeAt(hoverPoint));
            updateHoverLink(hoverPoint);
        }
    }
}

void PDFView::Private::activateLink(const pdf::AnnotationPtr& link)
{
    // An internal destination wins over any URI or launch file, but only when it names a page.
    if (const std::optional<pdf::Destination> destination = link->linkDestination(); destination && destination->page) {
        q->goToDestination(*destination);
        return;
    }
    const QString uri = link->linkURI();
    if (uri.isEmpty()) {
        if (const QString file = link->linkLaunchFile(); !file.isEmpty())
            emit q->externalLinkActivated(QUrl::fromLocalFile(file));
        return;
    }
    // Only well-formed absolute addresses leave the application; anything else is ignored.
    const QUrl url(uri, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty())
        emit q->externalLinkActivated(url);
}

QString PDFView::Private::linkTarget(const pdf::AnnotationPtr& link) const
{
    // The text sent with linkHovered: empty for no link, "Page N" with a 1-based number for an
    // internal destination, else the URI, else the launch file, which may also be empty.
    if (!link)
        return {};
    if (const std::optional<pdf::Destination> destination = link->linkDestination(); destination && destination->page) {
        const int index = q->indexOfPage(destination->page);
        // A destination whose page is not among the view's pages gives an empty text, not a page
        // number.
        return index >= 0 ? QStringLiteral("Page %1").arg(index + 1) : QString();
    }
    if (const QString uri = link->linkURI(); !uri.isEmpty())
        return uri;
    return link->linkLaunchFile();
}

void PDFView::Private::updateHoverLink(QPointF viewPoint)
{
    pdf::AnnotationPtr link = linkAt(viewPoint, true);
    // Signals only when the hovered link changes, so moving within one link emits once.
    if (link == hoverLink)
        return;
    hoverLink = std::move(link);
    emit q->linkHovered(linkTarget(hoverLink));
}

// --- Mouse ------------------------------------------------------------------------------------------

void PDFView::mousePressEvent(QMouseEvent* event)
{
    // Only the left button selects or activates; other buttons keep the scroll area's default
    // handling.
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QPointF point = event->position();
    const QPointF previousPress = d->pressPoint;
    // Press state and parked clicks or drags from an earlier press are reset before the new press
    // is classified.
    d->press = Private::Press::None;
    d->pressPoint = point;
    d->lastDragPoint = point;
    d->pendingClick = {};
    d->pendingDrag = {};
    const int page = pageIndexAt(point, false);
    // A press outside every page, or on a page slot with no page, clears the selection.
    if (page < 0 || !d->pages[size_t(page)]) {
        clearSelection();
        event->accept();
        return;
    }
    // The precedence is link first, then form widget, then text selection. A link press acts only
    // on release.
    if (pdf::AnnotationPtr link = d->linkAt(point)) {
        d->press = Private::Press::Link;
        d->pressLink = link;
        event->accept();
        return;
    }
    if (pdf::AnnotationPtr annotation = annotationAt(point); annotation && annotation->isWidget()) {
        d->press = Private::Press::Ignored;
        emit formWidgetActivated(page);
        // Widget presses are marked Ignored, so moves while the button is held do not start a text
        // drag.
        d->fields->press(annotation, page);
        event->accept();
        return;
    }
    d->press = Private::Press::Select;
    // Shift extends only when both a selection and an anchor exist; the existing anchor is kept,
    // not replaced.
    if (event->modifiers() & Qt::ShiftModifier && d->selection && d->pressPage >= 0) {
        d->updateDragSelection(point); // extends the selection from its anchor
    } else if (d->clickCount == 2 && previousPress == point) {
        d->selectLineAt(page, d->layout.viewToPage(page, point)); // a third click selects the line
        d->press = Private::Press::Ignored;
    } else {
        d->pressPage = page;
        d->pressPagePoint = d->layout.viewToPage(page, point);
        clearSelection();
    }
    // Set after the test above, so only the press right after a double click can count as the
    // third click.
    d->clickCount = 1;
    event->accept();
}

void PDFView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    const QPointF point = event->position();
    const int page = pageIndexAt(point, false);
    d->pressPoint = point;
    // Recorded so the next press can be recognised as a third click at the same spot.
    d->clickCount = 2;
    // A double click on a link does not select a word, and marking the press Ignored keeps the
    // following moves from dragging out a selection.
    if (page >= 0 && d->pages[size_t(page)] && !d->linkAt(point)) {
        d->selectWordAt(page, d->layout.viewToPage(page, point));
        d->press = Private::Press::Ignored;
    }
    event->accept();
}

void PDFView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF point = event->position();
    if (event->buttons() & Qt::LeftButton) {
        d->lastDragPoint = point;
        if (d->press == Private::Press::Select) {
            d->updateDragSelection(point);
            // The autoscroll timer runs only while the pointer is outside the viewport during a
            // selection drag, and stops as soon as it comes back in.
            const bool outside = !QRectF(viewport()->rect()).contains(point);
            if (outside && !d->autoscrollTimer.isActive())
                d->autoscrollTimer.start();
            else if (!outside)
                d->autoscrollTimer.stop();
        }
        event->accept();
        return;
    }
    // What is under the pointer is read from the document: while one is being written, that is looked at
    // once the writing is over (the hover goes on from where the pointer is then).
    if (d->putOffWhileWriting()) {
        d->hoverPending = true;
        d->hoverPoint = point;
        event->accept();
        return;
    }
    // Without a button held, the cursor shape and the hovered link follow the pointer.
    viewport()->setCursor(cursorShapeAt(point));
    d->updateHoverLink(point);
    event->accept();
}

void PDFView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    d->autoscrollTimer.stop();
    const QPointF point = event->position();
    const double slop = QApplication::styleHints()->startDragDistance();
    // A link is activated only if the pointer moved no further than the platform's drag distance
    // and the same link is still under it on release.
    if (d->press == Private::Press::Link && QLineF(point, d->pressPoint).length() <= slop) {
        if (pdf::AnnotationPtr link = d->linkAt(point); link == d->pressLink)
            d->activateLink(link);
    }
    d->press = Private::Press::None;
    d->pressLink.reset();
    // After a double click the count stays at 2, so the next press can still be recognised as a
    // third click.
    if (d->clickCount != 2)
        d->clickCount = 0;
    event->accept();
}

// --- Keys and wheel ---------------------------------------------------------------------------------

void PDFView::keyPressEvent(QKeyEvent* event)
{
    const bool continuous = isContinuous(displayMode());
    const QPointF scroll = d->layout.scroll();
    const QPointF max = d->layout.maxScroll();
    const double line = 40;
    // Paging keeps one line of overlap: a 600 px high viewport pages by 560 px, and a tiny
    // viewport by at least 40.
    const double page = std::max(line, viewport()->height() - line);
    auto scrollBy = [&](double dx, double dy) { d->setScroll(scroll + QPointF(dx, dy)); };
    // In the one-page modes, scrolling past an edge turns the page.
    auto down = [&](double by) {
        // The 0.5 px tolerance treats a scroll within half a pixel of the end as at the edge,
        // despite rounding.
        if (!continuous && scroll.y() >= max.y() - 0.5 && canGoToNextPage())
            goToNextPage();
        else
            scrollBy(0, by);
    };
    auto up = [&](double by) {
        if (!continuous && scroll.y() <= 0.5 && canGoToPreviousPage()) {
            goToPreviousPage();
            // Turning back shows the bottom of the previous page, so reading up continues from
            // where that page ends.
            d->setScroll(QPointF(d->layout.scroll().x(), d->layout.maxScroll().y()));
        } else {
            scrollBy(0, -by);
        }
    };

    if (event->matches(QKeySequence::ZoomIn)) {
        zoomIn();
    } else if (event->matches(QKeySequence::ZoomOut)) {
        zoomOut();
    } else {
        switch (event->key()) {
        case Qt::Key_Down:
            down(line);
            break;
        case Qt::Key_Up:
            up(line);
            break;
        case Qt::Key_PageDown:
            down(page);
            break;
        case Qt::Key_PageUp:
            up(page);
            break;
        case Qt::Key_Space:
            if (event->modifiers() & Qt::ShiftModifier)
                up(page);
            else
                down(page);
            break;
        case Qt::Key_Home:
            goToFirstPage();
            break;
        case Qt::Key_End:
            goToLastPage();
            break;
        case Qt::Key_Left:
            // Left and Right scroll when the page is wider than the viewport, and turn pages when
            // there is no horizontal room.
            if (max.x() > 0.5)
                scrollBy(-line, 0);
            else
                goToPreviousPage();
            break;
        case Qt::Key_Right:
            if (max.x() > 0.5)
                scrollBy(line, 0);
            else
                goToNextPage();
            break;
        default:
            // Unhandled keys go to the base class and return early, so they are not accepted here.
            QAbstractScrollArea::keyPressEvent(event);
            return;
        }
    }
    event->accept();
}

void PDFView::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        // A manual zoom switches off automatic fitting, so a later resize or page turn does not
        // undo it.
        d->autoScales = false;
        // Each 120-unit notch scales by 1.1, about anchored at the pointer: one notch up gives
        // ×1.1, one notch down ×1/1.1 ≈ 0.909, and a 60-unit half step from a touchpad gives
        // ×√1.1.
        d->setScale(scaleFactor() * std::pow(1.1, delta.y() / 120.0), event->position());
        event->accept();
        return;
    }
    if (!isContinuous(displayMode()) && delta.y() != 0) {
        const bool atBottom = d->layout.scroll().y() >= d->layout.maxScroll().y() - 0.5;
        const bool atTop = d->layout.scroll().y() <= 0.5;
        // A negative vertical delta scrolls down. The page turns only once the scroll has already
        // reached the bottom, so the first motions still scroll within the page.
        if (delta.y() < 0 && atBottom && canGoToNextPage()) {
            goToNextPage();
            event->accept();
            return;
        }
        if (delta.y() > 0 && atTop && canGoToPreviousPage()) {
            goToPreviousPage();
            d->setScroll(QPointF(d->layout.scroll().x(), d->layout.maxScroll().y()));
            event->accept();
            return;
        }
    }
    QAbstractScrollArea::wheelEvent(event);
}

bool PDFView::viewportEvent(QEvent* event)
{
    // What the user does acts on the pages as they are.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        // Pages are settled before presses, double clicks, wheel and context-menu events, so hit
        // tests and coordinates use the current layout.
        d->settlePages();
        break;
    default:
        break;
    }
    if (event->type() == QEvent::Leave)
        viewport()->unsetCursor();
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace vmk::pdfview
