#pragma once

// How far a table cell's line may reach to the right. A cell is its own block: a longer value stays within
// the cell, and one too wide for it is reported rather than spread into the next cell. The room ends before
// the next column, not before the next cell's ink (a column of right-aligned figures starts where its widest
// entry or its heading does), and before a rule the table draws between the columns (or its right edge). The
// gap between two columns belongs half to each: a cell may take its half, as long as a clear column gap stays
// (one a reader, and the grouping, still see as two columns), and half the padding it keeps from a rule. Free
// of PDFium: the session gives the geometry.

#include <QList>
#include <QRectF>

#include <optional>

namespace vmk::core::cellroom {

// The cell's line: its ink from left to right, its baseline and its font size (page space, y up).
struct Cell {
    qreal left = 0;
    qreal right = 0;
    qreal baseline = 0;
    qreal size = 0;
};

// How far past the room a line measured by its advances may end, in ems: a side bearing's worth.
constexpr qreal kSlack = 0.1;
// The least a longer value keeps free before a rule on its right, in ems (its ink a little more, by the slack).
constexpr qreal kRuleClearance = 0.25;
// The least gap in ems that still parts two columns: well beyond a word space.
constexpr qreal kLeastColumnGap = 0.5;

// `columnLefts`: the left edges of the columns beside the cell on its row; `gap`: the column gap, the least
// the cell's column keeps free of the text beside it on its rows; `paths`: the bounds of the page's drawn
// shapes (rules, cell frames, shading). None when nothing bounds the cell on the right.
std::optional<qreal> rightLimit(const Cell& cell, const QList<qreal>& columnLefts, qreal gap, const QList<QRectF>& paths);
// The same to the left (a right-aligned or centred value grows that way), after the columns ending at
// `columnRights` and the rules.
std::optional<qreal> leftLimit(const Cell& cell, const QList<qreal>& columnRights, qreal gap, const QList<QRectF>& paths);

} // namespace vmk::core::cellroom
