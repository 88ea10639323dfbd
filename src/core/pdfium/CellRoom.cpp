#include "core/pdfium/CellRoom.h"

#include <algorithm>
#include <cmath>

namespace vmk::core::cellroom {

std::optional<qreal> rightLimit(const Cell& cell, const QList<qreal>& columnLefts, qreal gap, const QList<QRectF>& paths)
{
    std::optional<qreal> limit;
    auto bound = [&](qreal x) { limit = std::min(limit.value_or(x), x); };
    for (qreal left : columnLefts)
        if (left > cell.right)
            bound(left - gap);
    // A shape's vertical edges are rules where it crosses the band of the line's letters: a thin one is a
    // rule itself, a wider one (a cell's frame, a shaded cell or row) has one on either side. An underline
    // or a row's rule above or below does not cross the band.
    const qreal low = cell.baseline, high = cell.baseline + 0.5 * cell.size;
    QList<qreal> edges;
    for (const QRectF& p : paths) {
        if (p.top() > low || p.bottom() < high)
            continue;
        if (p.width() <= 0.3 * cell.size) {
            edges.append(p.center().x());
        } else {
            edges.append(p.left());
            edges.append(p.right());
        }
    }
    // The inset the cell keeps from the rule on its left, which it keeps from the one on its right too;
    // without one, half the column gap.
    std::optional<qreal> leftRule;
    for (qreal x : edges)
        if (x <= cell.left + 0.1 * cell.size)
            leftRule = std::max(leftRule.value_or(x), x);
    // The slack: a line measured by its advances ends a side bearing off its ink.
    const qreal inset = leftRule ? std::clamp(cell.left - *leftRule, 0.1 * cell.size, gap) : gap / 2;
    for (qreal x : edges)
        if (x >= cell.right - 0.1 * cell.size)
            bound(x - inset + kSlack * cell.size);
    return limit;
}

} // namespace vmk::core::cellroom
