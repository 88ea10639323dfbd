#include "core/pdfium/RoomBelow.h"

#include <algorithm>
#include <limits>

namespace vmk::core::roombelow {

namespace {

// Content this far outside the column's edges still belongs to it (a hanging number, a slightly wider
// table); wider than that it reaches into another column, and stays.
constexpr qreal kColumnSlack = 0.1;
// A footer: the lowest band of the page, in its bottom part, at most a few lines tall, well apart from
// the text above it.
constexpr qreal kFooterZone = 0.15;     // of the page's height
constexpr qreal kFooterLines = 2.5;     // line steps tall at most
constexpr qreal kFooterApart = 1.5;     // line steps of free space above it at least

struct Band {
    QRectF ink;
    QList<qsizetype> members;
    bool movable = true;
};

} // namespace

std::optional<Plan> planMove(const QList<Object>& objects, const Request& r)
{
    const qreal width = r.right - r.left;
    const qreal slack = std::max(r.lineStep, kColumnSlack * width);
    const qreal bottom = r.paragraph.top();
    qreal inkTop = r.paragraph.bottom(), inkBottom = r.paragraph.top();
    qreal floor = r.page.top();
    QList<qsizetype> below;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        const QRectF& o = objects[i].bounds;
        // A page's background holds everything and bounds nothing.
        if (o.width() >= 0.9 * r.page.width() && o.height() >= 0.9 * r.page.height())
            continue;
        inkTop = std::max(inkTop, o.bottom());
        inkBottom = std::min(inkBottom, o.top());
        if (o.right() <= r.left + 0.5 || o.left() >= r.right - 0.5)
            continue; // beside the column
        if (o.bottom() <= r.lastBaseline && o.center().y() < bottom) {
            below.append(i);
        } else if (o.top() < bottom) {
            // Reaching down past the paragraph's bottom from beside or above it: a frame holding the paragraph
            // bounds the room; anything else would be run into.
            if (o.left() > r.paragraph.left() + 1 || o.right() < r.paragraph.right() - 1 || o.bottom() < r.paragraph.bottom() - 1)
                return std::nullopt;
            floor = std::max(floor, o.top() + 0.5 * r.lineStep);
        }
    }
    std::sort(below.begin(), below.end(), [&](qsizetype a, qsizetype b) {
        return objects[a].bounds.bottom() > objects[b].bounds.bottom();
    });
    QList<Band> bands;
    for (qsizetype i : below) {
        const QRectF& o = objects[i].bounds;
        if (bands.isEmpty() || o.bottom() < bands.last().ink.top() - 0.5)
            bands.append(Band{o, {}, true});
        Band& band = bands.last();
        band.ink = band.ink.united(o);
        band.members.append(i);
        band.movable = band.movable && objects[i].movable && o.left() >= r.left - slack && o.right() <= r.right + slack;
    }
    if (!bands.isEmpty()) {
        Band& last = bands.last();
        const qreal above = bands.size() > 1 ? bands[bands.size() - 2].ink.top() : bottom;
        if (last.ink.bottom() < r.page.top() + kFooterZone * r.page.height() && last.ink.height() <= kFooterLines * r.lineStep
            && above - last.ink.bottom() >= kFooterApart * r.lineStep)
            last.movable = false;
    }
    // The bottom margin: as deep as the top one, unless the page already draws lower.
    qreal limit = std::min(inkBottom, r.page.top() + (r.page.bottom() - inkTop));
    Plan plan;
    std::optional<QRectF> moved;
    for (const Band& band : bands) {
        if (!band.movable) {
            limit = band.ink.bottom() + r.lineStep;
            break;
        }
        plan.moved += band.members;
        moved = moved ? moved->united(band.ink) : band.ink;
    }
    limit = std::max(limit, floor);
    const qreal lowest = moved ? moved->top() : bottom;
    if (lowest - r.drop < limit - 0.01)
        return std::nullopt;
    if (moved)
        plan.from = *moved;
    return plan;
}

} // namespace vmk::core::roombelow
