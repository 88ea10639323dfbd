// The room a table cell's line has on its row (see CellRoom.h), from the page's columns and drawn shapes.

#include "core/pdfium/PDFEditSession.h"

#include "core/pdfium/CellRoom.h"
#include "core/pdfium/TextGrouping.h"

#include <cmath>

namespace vmk::core {

std::optional<qreal> PDFEditSession::cellRightLimit(const EditableTextBlock& block, const EditBlockLine& line,
                                                    const QList<EditableTextBlock>& others, FPDF_PAGE pg) const
{
    auto boundsOf = [&](FPDF_PAGEOBJECT object) -> std::optional<QRectF> {
        float l = 0, b = 0, r = 0, t = 0;
        if (!m_api->FPDFPageObj_GetBounds(object, &l, &b, &r, &t))
            return std::nullopt;
        return QRectF(l, b, r - l, t - b);
    };
    std::optional<QRectF> own;
    for (FPDF_PAGEOBJECT object : line.objects)
        if (const auto r = boundsOf(object))
            own = textgrouping::unite(own, *r);
    // Only a line with text beside it on its row is a cell (or a row of a table drawn an object a row).
    const QList<QRectF> row = inkOnRow(others, line.baseline, block.fontSize);
    if (!own || (row.isEmpty() && !block.table))
        return std::nullopt;
    // A column beside the cell starts at its block's left edge (its heading, or its widest figure), not at
    // the ink it has on this row.
    QList<qreal> columnLefts;
    for (const EditableTextBlock& other : others)
        for (const EditBlockLine& l : other.lines) {
            if (std::fabs(l.baseline - line.baseline) >= 0.5 * block.fontSize)
                continue;
            std::optional<QRectF> ink;
            for (FPDF_PAGEOBJECT object : l.objects)
                if (const auto r = boundsOf(object))
                    ink = textgrouping::unite(ink, *r);
            if (ink && ink->left() >= own->right())
                columnLefts.append(other.bounds.left() >= own->right() ? other.bounds.left() : ink->left());
        }
    QList<QRectF> paths;
    for (int i = 0, n = m_api->FPDFPage_CountObjects(pg); i < n; ++i) {
        FPDF_PAGEOBJECT object = m_api->FPDFPage_GetObject(pg, i);
        if (m_api->FPDFPageObj_GetType(object) == kPDFiumObjectPath)
            if (const auto r = boundsOf(object))
                paths.append(*r);
    }
    const cellroom::Cell cell{own->left(), own->right(), line.baseline, block.fontSize};
    return cellroom::rightLimit(cell, columnLefts, rowGutter(block, others), paths);
}

} // namespace vmk::core
