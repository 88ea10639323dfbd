/*
 * Lays out a document's pages in rows and converts points and rectangles between page, document
 * and view space. Each setter that changes what is placed (pages, mode, page breaks, shown row)
 * calls rebuild(), which recomputes rows, page rectangles and document size and then re-clamps the
 * scroll. Setters that change only scale, viewport or inset just re-clamp the scroll. Hit-testing
 * (pageAt, pagesIn, mostVisibleRow) and the fit scales read the derived state, so they are current
 * after any setter returns.
 */
#include "platform/pdfview/PageLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vmk::pdfview {

bool isContinuous(DisplayMode mode)
{
    return mode == DisplayMode::SinglePageContinuous || mode == DisplayMode::TwoUpContinuous;
}

static bool isTwoUp(DisplayMode mode)
{
    return mode == DisplayMode::TwoUp || mode == DisplayMode::TwoUpContinuous;
}

int PageGeometry::normalizedRotation() const
{
    // Folds any integer into [0, 360), then rounds down to a multiple of 90: -90 gives 270, and
    // 100 gives 90.
    const int r = ((rotation % 360) + 360) % 360;
    return r - r % 90;
}

QSizeF PageGeometry::displaySize() const
{
    const int r = normalizedRotation();
    return (r == 90 || r == 270) ? cropBox.size().transposed() : cropBox.size();
}

QTransform pageToDisplayTransform(const PageGeometry& page)
{
    const double x0 = page.cropBox.x(), y0 = page.cropBox.y();
    const double w = page.cropBox.width(), h = page.cropBox.height();
    switch (page.normalizedRotation()) {
    case 90: // shown turned clockwise: the page's left edge becomes the top
        // Page point (x0, y0) lands at (0, w), the upper left of the (h by w) display box in y-up
        // space.
        return QTransform(0, -1, 1, 0, -y0, w + x0);
    case 180:
        // The crop box's lower left (x0, y0) lands at (w, h), its upper right corner on screen.
        return QTransform(-1, 0, 0, -1, x0 + w, y0 + h);
    case 270:
        return QTransform(0, 1, -1, 0, y0 + h, -x0);
    default:
        // Unrotated pages are only shifted so that the crop box's lower left becomes the origin.
        return QTransform(1, 0, 0, 1, -x0, -y0);
    }
}

void PageLayout::setPages(std::vector<PageGeometry> pages)
{
    m_pages = std::move(pages);
    rebuild();
}

void PageLayout::setDisplayMode(DisplayMode mode)
{
    m_mode = mode;
    rebuild();
}

void PageLayout::setPageBreaks(bool on)
{
    m_pageBreaks = on;
    rebuild();
}

void PageLayout::setViewportSize(QSizeF size)
{
    m_viewport = QSizeF(std::max(0.0, size.width()), std::max(0.0, size.height()));
    // The layout is in document space and does not depend on the viewport, so only the scroll
    // limits change.
    setScroll(m_scroll);
}

void PageLayout::setScale(double scale)
{
    // A NaN or infinite scale falls back to 1; anything at or below 0.01, including 0 and
    // negatives, becomes 0.01.
    m_scale = std::max(0.01, std::isfinite(scale) ? scale : 1.0);
    setScroll(m_scroll);
}

void PageLayout::setTopInset(double pixels)
{
    m_topInset = std::max(0.0, std::isfinite(pixels) ? pixels : 0.0);
    setScroll(m_scroll);
}

int PageLayout::rowCount() const
{
    return int(m_rows.size());
}

int PageLayout::rowOfPage(int index) const
{
    if (index < 0 || index >= pageCount())
        return -1;
    // Matches rebuild(), which pairs pages from 0: pages 0 and 1 are row 0, pages 2 and 3 are row
    // 1.
    return isTwoUp(m_mode) ? index / 2 : index;
}

int PageLayout::firstPageOfRow(int row) const
{
    const Row* r = rowAt(row);
    return r ? r->first : -1;
}

int PageLayout::lastPageOfRow(int row) const
{
    const Row* r = rowAt(row);
    return r ? r->last : -1;
}

const PageLayout::Row* PageLayout::rowAt(int row) const
{
    return row >= 0 && row < rowCount() ? &m_rows[size_t(row)] : nullptr;
}

void PageLayout::setShownRow(int row)
{
    // With no rows this stores 0; rebuild() clamps again once pages arrive.
    m_shownRow = std::clamp(row, 0, std::max(0, rowCount() - 1));
    rebuild();
}

bool PageLayout::isPageShown(int index) const
{
    if (index < 0 || index >= pageCount())
        return false;
    // In the continuous modes every page is shown; otherwise only those in the shown row.
    return isContinuous(m_mode) || rowOfPage(index) == m_shownRow;
}

void PageLayout::rebuild()
{
    m_rows.clear();
    // Resets every page rectangle, so a page gets a rectangle only through placeRow below.
    m_docRects.assign(m_pages.size(), QRectF());
    const int n = pageCount();
    const int perRow = isTwoUp(m_mode) ? 2 : 1;
    for (int first = 0; first < n; first += perRow) {
        // The last page index is capped at n - 1, so an odd count in two-up ends with a one-page
        // row: five pages give {0,1}, {2,3}, {4,4}. A row's height is its tallest displayed page.
        Row row{first, std::min(n - 1, first + perRow - 1), 0.0, 0.0};
        for (int i = row.first; i <= row.last; ++i)
            row.height = std::max(row.height, m_pages[size_t(i)].displaySize().height());
        m_rows.push_back(row);
    }
    // The page count may have shrunk, so the shown row is brought back into range.
    m_shownRow = std::clamp(m_shownRow, 0, std::max(0, rowCount() - 1));

    const double m = margin();
    const bool continuous = isContinuous(m_mode);
    // Columns: in two-up the left pages sit against the gutter from the left, the right pages from
    // the right, so that facing pages meet in the middle whatever their sizes.
    auto columnsOf = [&](int fromRow, int toRow, double& left, double& right) {
        left = right = 0;
        for (int r = fromRow; r <= toRow; ++r) {
            const Row& row = m_rows[size_t(r)];
            left = std::max(left, m_pages[size_t(row.first)].displaySize().width());
            if (row.last > row.first)
                right = std::max(right, m_pages[size_t(row.last)].displaySize().width());
        }
    };
    auto placeRow = [&](Row& row, double y, double left, double right) {
        row.top = y;
        // A right column exists only if some row in the range has two pages; otherwise the width
        // is the left column alone, with no gutter.
        const double width = left + (right > 0 ? m + right : 0);
        for (int i = row.first; i <= row.last; ++i) {
            const QSizeF s = m_pages[size_t(i)].displaySize();
            double x;
            // Single pages are centred in the column; in two-up the left page's right edge sits at
            // m + left, and the right page starts one margin further. With m = 8, left = 600 and a
            // 500-wide left page, x = 108, and the right page starts at 616.
            if (!isTwoUp(m_mode))
                x = m + (width - s.width()) / 2;
            else if (i == row.first)
                x = m + left - s.width();
            else
                x = m + left + m;
            // Pages shorter than their row are centred vertically within it.
            m_docRects[size_t(i)] = QRectF(x, y + (row.height - s.height()) / 2, s.width(), s.height());
        }
        return width;
    };

    // With no pages the document is 0 by 0, and the columns keep their previous values.
    if (m_rows.empty()) {
        m_docSize = QSizeF(0, 0);
        return;
    }
    if (continuous) {
        columnsOf(0, rowCount() - 1, m_leftColumn, m_rightColumn);
        double y = m;
        double width = 0;
        for (Row& row : m_rows) {
            width = placeRow(row, y, m_leftColumn, m_rightColumn);
            y += row.height + m;
        }
        // y already holds the margin below the last row: two rows 792 high with m = 8 give a
        // height of 8 + 800 + 800 = 1608.
        m_docSize = QSizeF(width + 2 * m, y);
    } else {
        // Every row takes the same place; only the shown one counts for the document's size.
        for (int r = 0; r < rowCount(); ++r) {
            double left, right;
            columnsOf(r, r, left, right);
            // Each row is placed at the same top, using its own columns, so the rows overlap; the
            // shown row alone sets the columns and the document size.
            const double width = placeRow(m_rows[size_t(r)], m, left, right);
            if (r == m_shownRow) {
                m_leftColumn = left;
                m_rightColumn = right;
                m_docSize = QSizeF(width + 2 * m, m_rows[size_t(r)].height + 2 * m);
            }
        }
    }
    // The document size may have changed, so the scroll is clamped against the new limits.
    setScroll(m_scroll);
}

QSizeF PageLayout::documentSize() const
{
    return m_docSize;
}

QRectF PageLayout::pageRectInDocument(int index) const
{
    if (index < 0 || index >= pageCount())
        return {};
    return m_docRects[size_t(index)];
}

QSizeF PageLayout::contentSize() const
{
    return m_docSize * m_scale;
}

QPointF PageLayout::maxScroll() const
{
    const QSizeF c = contentSize();
    // The top inset adds to the scrollable height: content 1000 high, inset 40 and viewport 600
    // allow a vertical scroll of 440.
    return QPointF(std::max(0.0, c.width() - m_viewport.width()),
                   std::max(0.0, c.height() + m_topInset - m_viewport.height()));
}

void PageLayout::setScroll(QPointF scroll)
{
    const QPointF mx = maxScroll();
    m_scroll = QPointF(std::clamp(scroll.x(), 0.0, mx.x()), std::clamp(scroll.y(), 0.0, mx.y()));
}

QPointF PageLayout::centringOffset() const
{
    const QSizeF c = contentSize();
    // Spare room is split evenly: viewport 800 wide with content 600 wide gives an x offset of
    // 100. Vertically, the centring uses only the height below the inset.
    return QPointF(std::max(0.0, (m_viewport.width() - c.width()) / 2),
                   m_topInset + std::max(0.0, (m_viewport.height() - m_topInset - c.height()) / 2));
}

QPointF PageLayout::documentToView(QPointF p) const
{
    // This and viewToDocument undo each other for the same scale, scroll and offset.
    return p * m_scale - m_scroll + centringOffset();
}

QPointF PageLayout::viewToDocument(QPointF p) const
{
    return (p + m_scroll - centringOffset()) / m_scale;
}

QRectF PageLayout::pageRectInView(int index) const
{
    const QRectF r = pageRectInDocument(index);
    // An out-of-range index yields a null rectangle from pageRectInDocument, which passes through
    // as an empty result.
    if (r.isNull())
        return {};
    return QRectF(documentToView(r.topLeft()), r.size() * m_scale);
}

QTransform PageLayout::pageToDocumentTransform(int index) const
{
    if (index < 0 || index >= pageCount())
        return {};
    const QRectF r = m_docRects[size_t(index)];
    // Turns y-up display space into the y-down page rectangle: display y = 0 maps to the
    // rectangle's bottom and the display height to its top. Qt composes left to right, so rotation
    // applies first, then the flip.
    const QTransform flip(1, 0, 0, -1, r.x(), r.y() + r.height());
    return pageToDisplayTransform(m_pages[size_t(index)]) * flip;
}

QPointF PageLayout::pageToView(int index, QPointF pagePoint) const
{
    return documentToView(pageToDocumentTransform(index).map(pagePoint));
}

QPointF PageLayout::viewToPage(int index, QPointF viewPoint) const
{
    return pageToDocumentTransform(index).inverted().map(viewToDocument(viewPoint));
}

QRectF PageLayout::pageRectToView(int index, const QRectF& pageRect) const
{
    // Normalizing first keeps rectangles with negative width or height from mapping to inverted
    // results.
    const QRectF doc = pageToDocumentTransform(index).mapRect(pageRect.normalized());
    return QRectF(documentToView(doc.topLeft()), doc.size() * m_scale);
}

QRectF PageLayout::viewRectToPage(int index, const QRectF& viewRect) const
{
    const QRectF v = viewRect.normalized();
    // The rectangle's size is scaled directly, because no rotation lies between view and document
    // space.
    const QRectF doc(viewToDocument(v.topLeft()), v.size() / m_scale);
    return pageToDocumentTransform(index).inverted().mapRect(doc);
}

static double distanceTo(const QRectF& r, QPointF p)
{
    // Each axis takes the gap outside the rectangle, or 0 when the point lies within its span, so
    // points inside are at distance 0.
    const double dx = std::max({r.left() - p.x(), 0.0, p.x() - r.right()});
    const double dy = std::max({r.top() - p.y(), 0.0, p.y() - r.bottom()});
    return std::hypot(dx, dy);
}

int PageLayout::firstRowEndingBelow(double documentY) const
{
    // Rows are placed top to bottom in the continuous modes; in the others only the shown one counts.
    if (!isContinuous(m_mode))
        return std::clamp(m_shownRow, 0, std::max(0, rowCount() - 1));
    // Binary search; this relies on continuous rows having increasing tops and bottoms. It returns
    // rowCount() if every row ends above documentY.
    const auto it = std::partition_point(m_rows.begin(), m_rows.end(),
                                         [&](const Row& row) { return row.top + row.height < documentY; });
    return int(it - m_rows.begin());
}

int PageLayout::pageAt(QPointF viewPoint, bool nearest) const
{
    if (m_rows.empty())
        return -1;
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    auto tryRow = [&](int r) {
        const Row& row = m_rows[size_t(r)];
        for (int i = row.first; i <= row.last; ++i) {
            if (!isPageShown(i))
                continue;
            const QRectF rect = pageRectInView(i);
            if (rect.contains(viewPoint)) {
                // A distance of -1 marks a containing page and stops the search loops below.
                bestDistance = -1;
                best = i;
                return;
            }
            const double d = distanceTo(rect, viewPoint);
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
    };
    if (!isContinuous(m_mode)) {
        // Outside the continuous modes, firstRowEndingBelow returns the shown row whatever its
        // argument.
        tryRow(firstRowEndingBelow(0));
    } else {
        // Outwards from the row at the point, until rows are farther away than the nearest page found.
        const double y = viewToDocument(viewPoint).y();
        // A point below every row searches from the last row instead of past the end.
        const int start = std::min(firstRowEndingBelow(y), rowCount() - 1);
        auto rowDistance = [&](int r) {
            const Row& row = m_rows[size_t(r)];
            const double top = documentToView(QPointF(0, row.top)).y();
            // This is only the vertical gap to the row, which never exceeds the distance to any
            // page in it, so skipping a row whose gap is larger cannot miss a nearer page.
            return std::max({0.0, top - viewPoint.y(), viewPoint.y() - (top + row.height * m_scale)});
        };
        int up = start, down = start + 1;
        while (bestDistance >= 0) {
            // Rows only get farther in each direction, and the nearest distance only shrinks.
            const bool upNear = up >= 0 && rowDistance(up) <= bestDistance;
            const bool downNear = down < rowCount() && rowDistance(down) <= bestDistance;
            if (!upNear && !downNear)
                break;
            if (upNear)
                tryRow(up--);
            // Re-checked because the upward row may just have found a page containing the point.
            if (bestDistance >= 0 && downNear)
                tryRow(down++);
        }
    }
    // Without nearest, only a containing page is returned.
    return bestDistance < 0 || nearest ? best : -1;
}

std::vector<int> PageLayout::pagesIn(const QRectF& viewRect) const
{
    std::vector<int> result;
    if (m_rows.empty())
        return result;
    const int first = firstRowEndingBelow(viewToDocument(viewRect.topLeft()).y());
    const double bottom = viewToDocument(viewRect.bottomRight()).y();
    // Outside the continuous modes only the shown row can intersect.
    const int last = isContinuous(m_mode) ? rowCount() - 1 : first;
    for (int r = first; r <= last; ++r) {
        const Row& row = m_rows[size_t(r)];
        // Rows further down only start lower, so the scan stops at the first row that starts below
        // the rectangle.
        if (isContinuous(m_mode) && row.top > bottom)
            break;
        for (int i = row.first; i <= row.last; ++i)
            if (isPageShown(i) && pageRectInView(i).intersects(viewRect))
                result.push_back(i);
    }
    return result;
}

int PageLayout::mostVisibleRow() const
{
    if (m_rows.empty())
        return -1;
    if (!isContinuous(m_mode))
        return m_shownRow;
    int best = 0;
    double bestHeight = -1;
    for (int r = std::min(firstRowEndingBelow(viewToDocument(QPointF(0, 0)).y()), rowCount() - 1); r < rowCount(); ++r) {
        const Row& row = m_rows[size_t(r)];
        const double rowTop = documentToView(QPointF(0, row.top)).y();
        const double bottom = rowTop + row.height * m_scale;
        // This is negative for rows entirely outside the viewport. Starting bestHeight at -1 and
        // comparing with > keeps the first row on a tie.
        const double visible = std::min(bottom, m_viewport.height()) - std::max(rowTop, 0.0);
        if (visible > bestHeight) {
            bestHeight = visible;
            best = r;
        }
        // The first row that starts below the viewport is still measured before the loop stops.
        if (rowTop > m_viewport.height())
            break;
    }
    return best;
}

QPointF PageLayout::scrollToShow(QPointF documentPoint) const
{
    // Adding the inset scrolls the inset band away, so the point sits at the content's top left.
    return documentPoint * m_scale + QPointF(0, m_topInset);
}

double PageLayout::fitWidthScale() const
{
    // Guards the division when the document has no width.
    if (m_docSize.width() <= 0)
        return 1.0;
    return std::max(0.01, m_viewport.width() / m_docSize.width());
}

double PageLayout::fitPageScale() const
{
    if (m_docSize.isEmpty())
        return 1.0;
    double height = m_docSize.height();
    if (isContinuous(m_mode)) {
        double tallest = 0;
        for (const Row& row : m_rows)
            tallest = std::max(tallest, row.height);
        // The continuous document spans every row, so fitting uses the tallest row with its
        // margins instead.
        height = tallest + 2 * margin();
    }
    // At least one pixel of height, so a viewport no taller than the inset still gives a positive
    // scale.
    const double room = std::max(1.0, m_viewport.height() - m_topInset);
    return std::max(0.01, std::min(m_viewport.width() / m_docSize.width(), room / height));
}

double PageLayout::autoScale() const
{
    return isContinuous(m_mode) ? fitWidthScale() : fitPageScale();
}

double PageLayout::fitPageScale(int index, double inset) const
{
    // An invalid index or an empty page leaves the scale unchanged.
    if (index < 0 || index >= pageCount())
        return m_scale;
    const QSizeF s = m_pages[size_t(index)].displaySize();
    if (s.isEmpty())
        return m_scale;
    const double w = std::max(1.0, m_viewport.width() - 2 * inset);
    const double h = std::max(1.0, m_viewport.height() - 2 * inset);
    // Viewport 800 by 600 with inset 20 and a 612 by 792 page: 760/612 ≈ 1.24 and 560/792 ≈ 0.71,
    // so height limits the scale to about 0.71.
    return std::max(0.01, std::min(w / s.width(), h / s.height()));
}

} // namespace vmk::pdfview
