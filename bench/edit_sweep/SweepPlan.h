#pragma once

// Which edits the sweep makes on a page: four on its largest paragraph, two on a table cell (a word made two
// letters longer with a new letter, as a value is corrected; and a whole word added, which most ruled cells
// have no room for and must refuse), and one on a centred or right-aligned line.

#include "core/pdfium/EditModel.h"

#include <QList>
#include <QString>

#include <functional>

namespace sweep {

enum class Kind { same, twoNew, longer, deleted, cell, axis, cellWord };
inline constexpr Kind kKinds[] = {Kind::same, Kind::twoNew, Kind::longer, Kind::deleted, Kind::cell, Kind::cellWord, Kind::axis};
inline bool isCell(Kind kind) { return kind == Kind::cell || kind == Kind::cellWord; }
QString kindName(Kind kind);

struct Edit {
    Kind kind = Kind::same;
    vmk::core::EditableTextBlock block;
    QString newText;
    // What the page's text reads around the change before and after (whitespace folded).
    QString oldFragment, newFragment;
    int line = 0; // the block's line the change begins on
    QRectF cell; // a cell edit: the cell, and the table's other cells (page space)
    QList<QRectF> otherCells;
};

// The edits for a page found by a scan. `pageText` is every character the page draws (new letters are
// chosen outside it).
using LineBounds = std::function<QRectF(const vmk::core::EditBlockLine&)>;
QList<Edit> planEdits(const vmk::core::PageEditModel& model, const QString& pageText, const LineBounds& lineBounds);

// Whether a block's lines, as drawn, end at its right edge (all but the last, within 1 pt; three or more lines).
bool looksJustified(const QList<qreal>& lineRights, qreal blockRight);

} // namespace sweep
