#include "core/pdfium/CellRoom.h"

#include <algorithm>
#include <cmath>

namespace vmk::core::cellroom {

std::optional<qreal> rightLimit(const Cell& cell, const QList<qreal>& columnLefts, qreal gap, const QList<QRectF>& paths)
{
    std::optional<qreal> limit;
    auto bound = [&](qreal x) { limit = std::min(limit.value_or(x), x); };
    // Half the column gap stays free, and never less than a clear gap (a gap already narrower stays whole).
    const qreal keep = std::min(gap, std::max(gap / 2, kLeastColumnGap * cell.size));
    for (qreal left : columnLefts)
        if (left > cell.right)
            bound(left - keep);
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
    // The inset the cell keeps from the rule on its left, which is its padding on the right too; without one,
    // half the column gap. A padding is no wider than an em (a right-aligned cell stands further off its rule).
    std::optional<qreal> leftRule;
    for (qreal x : edges)
        if (x <= cell.left + 0.1 * cell.size)
            leftRule = std::max(leftRule.value_or(x), x);
    const qreal widest = std::clamp(gap, 0.4 * cell.size, 1.0 * cell.size);
    const qreal inset = leftRule ? std::clamp(cell.left - *leftRule, 0.1 * cell.size, widest) : widest / 2;
    // A longer value may take up to half that padding: the other half stays free, and a clear space with it,
    // so the text never reaches the rule and still reads as inside its cell. A padding already that narrow
    // is kept whole. The slack: a line measured by its advances ends a side bearing off its ink.
    const qreal clearance = std::min(inset, std::max(inset / 2, kRuleClearance * cell.size));
    for (qreal x : edges)
        if (x >= cell.right - 0.1 * cell.size)
            bound(x - clearance + kSlack * cell.size);
    return limit;
}

std::optional<qreal> leftLimit(const Cell& cell, const QList<qreal>& columnRights, qreal gap, const QList<QRectF>& paths)
{
    // The room on the right of the page turned over.
    QList<qreal> lefts;
    for (qreal x : columnRights)
        lefts.append(-x);
    QList<QRectF> mirrored;
    for (const QRectF& p : paths)
        mirrored.append(QRectF(-p.right(), p.top(), p.width(), p.height()));
    const auto limit = rightLimit(Cell{-cell.right, -cell.left, cell.baseline, cell.size}, lefts, gap, mirrored);
    return limit ? std::optional<qreal>(-*limit) : std::nullopt;
}

} // namespace vmk::core::cellroom
