/*
 * Sets up PDFView and handles its document, display, scale and scroll state, all held in the
 * Private object `d`. The constructor connects the scheduler, page recordings, page texts and
 * several timers to Private handlers. setDocument, swapDocument and layoutDocumentView each run
 * reloadPages, then invalidateAll, then show a page or a saved location. A document whose pages
 * are pending shows only page 0 at first, and settlePages later swaps in the walked tree. Scale
 * changes pass through Private::setScale, which keeps one view point fixed, and scroll changes
 * pass through setScroll, which updates the scroll bars under a guard so that scrollContentsBy
 * does not echo them back.
 */
#include "platform/pdfview/PDFViewPrivate.h"
#include "platform/services/Logger.h"

#include "platform/pdfview/BandedScrollBar.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace vmk::pdfview {

PDFView::Private::Private(PDFView* view)
    : q(view)
{
}

bool PDFView::Private::reduceMotion()
{
    // Any nonzero integer value asks for reduced motion; qEnvironmentVariableIntValue yields 0
    // when the variable is unset or not a number, so motion stays on by default.
    return qEnvironmentVariableIntValue("VMK_REDUCE_MOTION") != 0;
}

PDFView::PDFView(QWidget* parent)
    : QAbstractScrollArea(parent)
    , d(std::make_unique<Private>(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    // Qt does not erase the viewport before painting, so each paint must cover the whole exposed
    // area itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(true);
    // Repainted at every step of scrolling, and as tall as the window.
    setVerticalScrollBar(new BandedScrollBar(Qt::Vertical, this));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The layout needs the viewport size before any auto scale or scroll clamping is computed.
    d->layout.setViewportSize(viewport()->size());
    connect(&d->scheduler, &RenderScheduler::tileReady, this,
            [this](const TileKey& key, const QImage& image) { d->onTileReady(key, image); });
    d->sinceStart.start();
    d->drawingHint.setSingleShot(true);
    // Single shot: one repaint of the viewport each time it is started and runs out.
    connect(&d->drawingHint, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
    connect(&d->scheduler, &RenderScheduler::tileFailed, this,
            [this](const TileKey& key, pdf::RecordOutcome why) { d->onTileFailed(key, why); });
    connect(&d->recordings, &PageRecordings::pageFinished, this, [this](int page) { d->onPageRecorded(page); });
    connect(&d->texts, &PageTexts::pageRead, this, [this](int page) { d->onPageTextRead(page); });
    d->textAhead.setSingleShot(true);
    d->textAhead.setInterval(250);
    // Each call to start() restarts the 250 ms wait, and afterScroll calls it on every scroll, so
    // visible pages' text is asked for only once scrolling pauses.
    connect(&d->textAhead, &QTimer::timeout, this, [this] {
        for (int page : d->layout.pagesIn(QRectF(viewport()->rect())))
            d->textReady(page);
    });
    d->hitsAhead.setSingleShot(true);
    // With a zero interval the index work runs on the next pass of the event loop, not inside the
    // call that started it.
    d->hitsAhead.setInterval(0);
    connect(&d->hitsAhead, &QTimer::timeout, this, [this] { d->indexHitsAhead(); });
    d->autoscrollTimer.setInterval(30);
    d->fields = std::make_unique<FieldEditing>(*this, [this](int page) { emit formWidgetActivated(page); });
    // Every 30 ms while dragging, it scrolls towards the last drag point and extends the selection
    // only when the view actually moved.
    connect(&d->autoscrollTimer, &QTimer::timeout, this, [this] {
        if (autoscroll(d->lastDragPoint))
            d->updateDragSelection(d->lastDragPoint);
    });
}

PDFView::~PDFView()
{
    // Workers hold only snapshots; stop them before the rest of the state goes.
    d->scheduler.cancelAll();
    d->recordings.clear();
    d->texts.forgetAll();
}

// --- Document ---------------------------------------------------------------------------------------

void PDFView::setDocument(std::shared_ptr<pdf::Document> document)
{
    d->fields->cancel(); // the field belongs to the document going away
    d->document = std::move(document);
    d->history.clear();
    d->selection.reset();
    d->highlights.clear();
    d->currentHighlight = -1;
    // The pages and layout are rebuilt first, so that invalidation, auto scale and setCurrentPage
    // all see the new page count.
    d->reloadPages();
    d->invalidateAll();
    d->textAhead.start();
    d->layout.setShownRow(0);
    if (d->autoScales)
        d->applyAutoScale();
    d->setScroll(QPointF(0, 0));
    // Cleared first so that the following call starts from no page rather than from the old
    // document's index.
    d->currentPage = -1;
    d->setCurrentPage(d->pages.empty() ? -1 : 0);
    emit documentChanged();
    emit historyChanged();
    emit selectionChanged();
}

std::shared_ptr<pdf::Document> PDFView::document() const
{
    return d->document;
}

void PDFView::swapDocument(std::shared_ptr<pdf::Document> document)
{
    d->fields->cancel();
    // Taken while the layout still describes the old pages.
    ViewLocation here = d->location();
    d->document = std::move(document);
    d->selection.reset();
    d->highlights.clear();
    d->currentHighlight = -1;
    d->reloadPages();
    d->invalidateAll();
    d->history.clampToPageCount(int(d->pages.size()));
    // For example, a view on page 9 of a document replaced by one of 5 pages lands on page 4; an
    // empty document gives -1 and takes the else branch.
    here.page = std::min(here.page, int(d->pages.size()) - 1);
    if (d->autoScales)
        d->applyAutoScale();
    if (here.page >= 0) {
        d->showLocation(here);
    } else {
        d->setScroll(QPointF(0, 0));
        d->setCurrentPage(d->pages.empty() ? -1 : 0);
    }
    emit documentChanged();
    emit selectionChanged();
}

void PDFView::layoutDocumentView()
{
    d->fields->commit(); // the box would sit over another place once the pages move
    ViewLocation here = d->location();
    d->reloadPages();
    d->invalidateAll();
    d->history.clampToPageCount(int(d->pages.size()));
    here.page = std::min(here.page, int(d->pages.size()) - 1);
    if (d->autoScales)
        d->applyAutoScale();
    if (here.page >= 0)
        d->showLocation(here);
    else
        d->setCurrentPage(-1);
    emit historyChanged();
}

void PDFView::annotationsChanged(int pageIndex)
{
    d->invalidatePage(pageIndex);
}

static PageGeometry geometryOf(const pdf::PagePtr& page)
{
    // A null page, one not yet fetched, yields default geometry.
    return page ? PageGeometry{page->cropBox(), page->rotation()} : PageGeometry{};
}

static bool sameGeometry(const PageGeometry& a, const PageGeometry& b)
{
    // Rotations are compared through normalizedRotation rather than as raw values.
    return a.cropBox == b.cropBox && a.normalizedRotation() == b.normalizedRotation();
}

void PDFView::Private::reloadPages()
{
    // How long a pending document waits for its first screen to be painted before its tree is walked
    // anyway (a view that is not shown paints nothing).
    constexpr int kSettleAnywayMs = 1000;
    // While pending, only page 0 is fetched now and the other slots stay null; the timer settles
    // the tree after a second even if nothing paints.
    pagesPending = document && document->hasPagesPending();
    if (pagesPending) {
        pages.assign(size_t(document->pageCountForShowing()), nullptr);
        if (!pages.empty())
            pages[0] = document->pageForShowing(0);
        QTimer::singleShot(kSettleAnywayMs, q, [this] { settlePages(); });
    } else {
        pages = document ? document->pages() : std::vector<pdf::PagePtr>();
    }
    std::vector<PageGeometry> geometry;
    geometry.reserve(pages.size());
    const PageGeometry first = pages.empty() ? PageGeometry{} : geometryOf(pages[0]);
    for (const pdf::PagePtr& page : pages)
        geometry.push_back(page || !pagesPending ? geometryOf(page) : first);
    const int n = int(pages.size());
    // Generations only grow, so that a tile of a page that took another's index never matches.
    std::uint32_t next = 0;
    for (std::uint32_t g : generations)
        next = std::max(next, g + 1);
    generations.assign(size_t(n), next);
    layout.setPages(std::move(geometry));
}

// Fetches every visible page not yet fetched; the result is true only if each visible slot now
// holds a page, and also true when no page is visible.
bool PDFView::Private::takePendingPagesShown()
{
    bool all = true;
    for (int page : layout.pagesIn(QRectF(q->viewport()->rect()))) {
        if (!pages[size_t(page)])
            pages[size_t(page)] = document->pageForShowing(page);
        all = all && pages[size_t(page)];
    }
    return all;
}

void PDFView::Private::settlePages()
{
    if (!pagesPending || !document)
        return;
    pagesPending = false;
    platform::SignpostInterval signpost(QStringLiteral("Settle Pages"));
    std::vector<pdf::PagePtr> walked = document->pages();
    // The walk is kept only if it has the same length and each page already fetched is the same
    // object in the same slot.
    bool kept = walked.size() == pages.size();
    for (size_t i = 0; kept && i < pages.size(); ++i)
        kept = !pages[i] || pages[i] == walked[i];
    if (!kept) {
        q->layoutDocumentView(); // the tree held other pages than it claimed
    } else {
        // The pages on screen keep their tiles; those of another size than the first are laid out anew.
        std::vector<PageGeometry> geometry;
        geometry.reserve(walked.size());
        std::vector<int> resized;
        for (size_t i = 0; i < walked.size(); ++i) {
            geometry.push_back(geometryOf(walked[i]));
            // Compared with the geometry laid out so far, which for unfetched pages was page 0's:
            // a page 7 wider than page 0 lands in `resized`.
            if (!sameGeometry(geometry.back(), layout.pages()[i]))
                resized.push_back(int(i));
        }
        pages = std::move(walked);
        // With no size change, the layout and every tile stay as they are, and only the page
        // objects are replaced.
        if (!resized.empty()) {
            // The location is captured before setPages, so that showLocation restores it in the
            // new layout.
            const ViewLocation here = location();
            layout.setPages(std::move(geometry));
            for (int page : resized)
                invalidatePage(page);
            if (autoScales)
                applyAutoScale();
            showLocation(here);
            q->viewport()->update();
        }
    }
    // Emitted after either branch: a full relayout or an in-place swap.
    emit q->pagesSettled();
}

// --- Display ----------------------------------------------------------------------------------------

void PDFView::setDisplayMode(DisplayMode mode)
{
    if (mode == d->layout.displayMode())
        return;
    const ViewLocation here = d->location();
    d->layout.setDisplayMode(mode);
    // Continuous modes always show the vertical bar; the other modes show it only when the content
    // overflows.
    setVerticalScrollBarPolicy(isContinuous(mode) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    d->layout.setViewportSize(viewport()->size());
    if (d->autoScales)
        d->applyAutoScale();
    if (here.page >= 0)
        d->showLocation(here);
    viewport()->update();
    emit displayModeChanged();
}

DisplayMode PDFView::displayMode() const
{
    return d->layout.displayMode();
}

void PDFView::setDisplaysPageBreaks(bool on)
{
    if (on == d->layout.pageBreaks())
        return;
    const ViewLocation here = d->location();
    d->layout.setPageBreaks(on);
    if (d->autoScales)
        d->applyAutoScale();
    if (here.page >= 0)
        d->showLocation(here);
    viewport()->update();
}

bool PDFView::displaysPageBreaks() const
{
    return d->layout.pageBreaks();
}

void PDFView::setBackgroundColor(const QColor& color)
{
    d->background = color;
    viewport()->update();
}

QColor PDFView::backgroundColor() const
{
    return d->background;
}

QColor PDFView::underPageBackgroundColor()
{
    return QColor(0x8c, 0x8c, 0x8c);
}

void PDFView::setPageShadowsEnabled(bool on)
{
    d->shadows = on;
    viewport()->update();
}

bool PDFView::pageShadowsEnabled() const
{
    return d->shadows;
}

// --- Scale ------------------------------------------------------------------------------------------

void PDFView::setAutoScales(bool on)
{
    d->autoScales = on;
    if (on)
        d->applyAutoScale();
}

bool PDFView::autoScales() const
{
    return d->autoScales;
}

double PDFView::scaleFactor() const
{
    return d->layout.scale();
}

void PDFView::setScaleFactor(double scale)
{
    if (d->zoomAnimation)
        d->zoomAnimation->stop();
    d->autoScales = false;
    d->setScale(scale, QRectF(viewport()->rect()).center());
}

void PDFView::setScaleFactorAnimated(double scale)
{
    // Clamped here so that the animation's end value is a reachable scale.
    scale = std::clamp(scale, d->minScale, d->maxScale);
    if (d->reduceMotion() || !isVisible()) {
        setScaleFactor(scale);
        return;
    }
    if (d->zoomAnimation)
        d->zoomAnimation->stop();
    // Auto scale is turned off before the animation starts, so a resize during it does not pull
    // the scale elsewhere.
    d->autoScales = false;
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(scaleFactor());
    animation->setEndValue(scale);
    animation->setDuration(180);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step rescales about the viewport centre, as setScaleFactor does.
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { d->setScale(v.toDouble(), QRectF(viewport()->rect()).center()); });
    d->zoomAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

double PDFView::minScaleFactor() const
{
    return d->minScale;
}

double PDFView::maxScaleFactor() const
{
    return d->maxScale;
}

void PDFView::setMinScaleFactor(double scale)
{
    // The minimum is kept between 0.01 and the maximum; if the current scale falls below it, the
    // view rescales about the centre.
    d->minScale = std::clamp(scale, 0.01, d->maxScale);
    if (scaleFactor() < d->minScale)
        d->setScale(d->minScale, QRectF(viewport()->rect()).center());
}

void PDFView::setMaxScaleFactor(double scale)
{
    // The maximum never drops below the minimum.
    d->maxScale = std::max(scale, d->minScale);
    if (scaleFactor() > d->maxScale)
        d->setScale(d->maxScale, QRectF(viewport()->rect()).center());
}

double PDFView::scaleFactorForSizeToFit() const
{
    return std::clamp(d->layout.autoScale(), d->minScale, d->maxScale);
}

// Zooming multiplies or divides by this: 1.0 goes to 1.25, then 1.5625; setScaleFactor clamps the
// result.
static constexpr double kZoomStep = 1.25;

bool PDFView::canZoomIn() const
{
    // The 1e-9 margin makes a scale that equals the limit up to rounding count as being at it.
    return d->document && scaleFactor() < d->maxScale - 1e-9;
}

bool PDFView::canZoomOut() const
{
    return d->document && scaleFactor() > d->minScale + 1e-9;
}

void PDFView::zoomIn()
{
    setScaleFactor(scaleFactor() * kZoomStep);
}

void PDFView::zoomOut()
{
    setScaleFactor(scaleFactor() / kZoomStep);
}

void PDFView::zoomToFitWidth()
{
    d->autoScales = false;
    // Anchored at the view's top left, so the content there stays put.
    d->setScale(d->layout.fitWidthScale(), QPointF(0, 0));
}

void PDFView::zoomToFitPage(int pageIndex, double inset)
{
    if (pageIndex < 0 || pageIndex >= int(d->pages.size()))
        return;
    d->autoScales = false;
    // The page's row is shown before the fit scale is computed.
    d->showRowOf(pageIndex);
    d->setScale(d->layout.fitPageScale(pageIndex, inset), QPointF(0, 0));
    // Page centre in content pixels. For example, centre (300, 400) at scale 2 is (600, 800); with
    // a viewport centre of (400, 300) and no centring offset, the scroll becomes (200, 500).
    const QPointF centre = d->layout.pageRectInDocument(pageIndex).center() * scaleFactor();
    d->setScroll(centre + d->layout.centringOffset() - QRectF(viewport()->rect()).center());
    d->setCurrentPage(pageIndex);
}

void PDFView::Private::applyAutoScale()
{
    // The viewport size is refreshed first, because the automatic scale depends on it.
    layout.setViewportSize(q->viewport()->size());
    setScale(layout.autoScale(), QPointF(0, 0));
}

void PDFView::Private::setScale(double scale, QPointF anchor)
{
    scale = std::clamp(scale, minScale, maxScale);
    // A change under 1e-9 is ignored: no repaint and no scaleChanged.
    if (std::abs(scale - layout.scale()) < 1e-9)
        return;
    // The anchor keeps its document point. For example, the document point (50, 50) under anchor
    // (100, 100) at new scale 2 with no offset gives scroll (100, 100) - (100, 100) = (0, 0).
    const QPointF documentPoint = layout.viewToDocument(anchor);
    layout.setScale(scale);
    setScroll(documentPoint * scale + layout.centringOffset() - anchor);
    q->viewport()->update();
    emit q->scaleChanged(scale);
}

// --- Scrolling plumbing -----------------------------------------------------------------------------

void PDFView::Private::setScroll(QPointF scroll)
{
    const QPointF before = layout.scroll();
    // The layout may clamp the value, so `before` is compared with what it kept.
    layout.setScroll(scroll);
    syncScrollBars();
    if (layout.scroll() != before)
        afterScroll();
    else
        updateCurrentPage();
}

void PDFView::Private::syncScrollBars()
{
    // While this is set, scrollContentsBy ignores the bars' changes, so their integer values do
    // not overwrite the fractional scroll.
    updatingScrollBars = true;
    const QPointF max = layout.maxScroll();
    const QSize size = q->viewport()->size();
    QScrollBar* h = q->horizontalScrollBar();
    QScrollBar* v = q->verticalScrollBar();
    // The range is rounded up so that a fractional maximum stays reachable: a maximum of 1000.3
    // gives a range of 1001.
    h->setRange(0, int(std::ceil(max.x())));
    h->setPageStep(size.width());
    h->setSingleStep(20);
    h->setValue(int(std::lround(layout.scroll().x())));
    v->setRange(0, int(std::ceil(max.y())));
    v->setPageStep(size.height());
    v->setSingleStep(20);
    v->setValue(int(std::lround(layout.scroll().y())));
    updatingScrollBars = false;
}

void PDFView::Private::afterScroll()
{
    q->viewport()->update();
    updateCurrentPage();
    textAhead.start();
    emit q->scrolled();
}

void PDFView::scrollContentsBy(int, int)
{
    if (d->updatingScrollBars)
        return;
    // Only user-driven bar moves reach here, so the bars' integer values become the scroll.
    d->layout.setScroll(QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()));
    d->afterScroll();
}

void PDFView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    const ViewLocation here = d->location();
    // The page's top-left corner in view space before the resize, compared afterwards to detect a
    // page that moved.
    const QPointF corner = here.page >= 0 ? convertPointFromPage(QPointF(), here.page) : QPointF();
    d->layout.setViewportSize(viewport()->size());
    if (d->autoScales)
        d->applyAutoScale();
    // Only auto scale restores the location; otherwise the layout keeps its scroll through the
    // resize.
    if (here.page >= 0 && d->autoScales)
        d->showLocation(here);
    d->syncScrollBars();
    // A page centred anew moved without a scroll: an editor laid over its text must move with it.
    if (here.page >= 0 && convertPointFromPage(QPointF(), here.page) != corner)
        d->afterScroll();
    else
        viewport()->update();
}

} // namespace vmk::pdfview
