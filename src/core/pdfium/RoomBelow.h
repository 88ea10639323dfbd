#pragma once

// Making room below a paragraph that gained lines: the content under it in its column (text, rules, images)
// goes down by the lines gained, but only into free space the column already has above its footer, its
// bottom margin or the next thing that cannot move. Pure geometry: the session hands in the page's objects
// and moves the ones named.

#include <QList>
#include <QRectF>

#include <optional>

namespace vmk::core::roombelow {

// Page space: y grows upwards, top() is the lower edge.
struct Request {
    QRectF paragraph;      // the paragraph's ink as it was
    qreal lastBaseline = 0; // its last line's baseline as it was
    qreal left = 0;         // the measure its lines keep: its column
    qreal right = 0;
    qreal drop = 0;     // how far the content below must go down (the lines gained times the line step)
    qreal lineStep = 0;
    QRectF page;
};

// One of the page's other objects: its bounds, and whether it can be written again elsewhere at all (the
// engine cannot write an inline image, say): one that cannot stays, and bounds the room like a footer.
struct Object {
    QRectF bounds;
    bool movable = true;
};

struct Plan {
    QList<qsizetype> moved; // indices into the objects handed in
    QRectF from;            // their ink before the move (null when nothing moves)
};

// Which of the page's other objects go down by request.drop, or none when the column has no room for them:
// something straddles the paragraph's bottom edge, or the free space above the footer, the bottom margin (as
// deep as the page's top one, at most as deep as the lowest ink) or the first object that cannot move or is
// too wide for the column is shallower than the drop, a line step kept clear above either.
std::optional<Plan> planMove(const QList<Object>& objects, const Request& request);

} // namespace vmk::core::roombelow
