// The room a table cell's line has on its row (see CellRoom.h), from the page's columns and drawn shapes.

#include "core/pdfium/PDFEditSession.h"

#include "core/pdfium/CellRoom.h"
#include "core/pdfium/EditTextRules.h"
#include "core/pdfium/TextGrouping.h"

#include <algorithm>
#include <cmath>

namespace vmk::core {

std::optional<qreal> PDFEditSession::cellRightLimit(const EditableTextBlock& block, const EditBlockLine& line,
                                                    const QList<EditableTextBlock>& others, FPDF_PAGE pg) const
{
    return cellLimits(block, line, others, pg).second;
}

std::pair<std::optional<qreal>, std::optional<qreal>>
PDFEditSession::cellLimits(const EditableTextBlock& block, const EditBlockLine& line,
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
        return {};
    // A column beside the cell starts at its block's left edge (its heading, or its widest figure), not at
    // the ink it has on this row; one before it ends at its block's right edge.
    QList<qreal> columnLefts, columnRights;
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
            if (ink && ink->right() <= own->left())
                columnRights.append(other.bounds.right() <= own->left() ? other.bounds.right() : ink->right());
        }
    const QList<QRectF> paths = shapeSegments(pg);
    const cellroom::Cell cell{own->left(), own->right(), line.baseline, block.fontSize};
    const qreal gap = columnGap(block, others).value_or(kRowGutter * block.fontSize);
    return {cellroom::leftLimit(cell, columnRights, gap, paths), cellroom::rightLimit(cell, columnLefts, gap, paths)};
}

std::optional<qreal> PDFEditSession::blockCellRoom(const EditableTextBlock& block, const QList<EditableTextBlock>& others,
                                                   FPDF_PAGE pg) const
{
    std::optional<qreal> room;
    for (const EditBlockLine& line : block.lines)
        if (const auto r = cellRightLimit(block, line, others, pg))
            room = std::min(room.value_or(*r), *r);
    return room;
}

QList<QRectF> PDFEditSession::shapeSegments(FPDF_PAGE pg) const
{
    QList<QRectF> out;
    for (int i = 0, n = m_api->FPDFPage_CountObjects(pg); i < n; ++i) {
        FPDF_PAGEOBJECT object = m_api->FPDFPage_GetObject(pg, i);
        float l = 0, b = 0, r = 0, t = 0;
        const int type = m_api->FPDFPageObj_GetType(object);
        // A rule may be a picture too: a stencil of one pixel stretched along the line (as Ghostscript draws them).
        if (type == kPDFiumObjectImage && m_api->FPDFPageObj_GetBounds(object, &l, &b, &r, &t))
            out.append(QRectF(l, b, r - l, t - b));
        if (type != kPDFiumObjectPath)
            continue;
        FS_MATRIX m{1, 0, 0, 1, 0, 0};
        m_api->FPDFPageObj_GetMatrix(object, &m);
        auto onPage = [&](float x, float y) { return QPointF(m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f); };
        // One shape may draw every rule of a table: each straight piece between two points counts alone.
        std::optional<QPointF> last, start;
        for (int k = 0, count = m_api->FPDFPath_CountSegments(object); k < count; ++k) {
            FPDF_PATHSEGMENT segment = m_api->FPDFPath_GetPathSegment(object, k);
            float x = 0, y = 0;
            if (!segment || !m_api->FPDFPathSegment_GetPoint(segment, &x, &y))
                continue;
            const QPointF point = onPage(x, y);
            if (m_api->FPDFPathSegment_GetType(segment) == kPDFiumSegmentMoveTo || !last)
                start = point;
            else
                out.append(QRectF(*last, point).normalized());
            if (m_api->FPDFPathSegment_GetClose(segment) && start)
                out.append(QRectF(point, *start).normalized());
            last = point;
        }
        if (!last && m_api->FPDFPageObj_GetBounds(object, &l, &b, &r, &t)) // no pieces to read: its bounds
            out.append(QRectF(l, b, r - l, t - b));
    }
    return out;
}

bool PDFEditSession::shapeMeets(const QRectF& rect, FPDF_PAGE pg) const
{
    const QList<QRectF> shapes = shapeSegments(pg);
    return std::any_of(shapes.begin(), shapes.end(), [&](const QRectF& s) {
        return s.left() <= rect.right() && s.right() >= rect.left() && s.top() <= rect.bottom() && s.bottom() >= rect.top();
    });
}

std::optional<TextEditResult> PDFEditSession::retypeCellWrapped(const EditableTextBlock& block, const QString& newText,
                                                                const QList<EditableTextBlock>& others, int pageIndex,
                                                                FPDF_PAGE pg)
{
    // One cell changed: one line of the block, each line of which the author ended.
    const QStringList was = block.text.split(QLatin1Char('\n')), now = newText.split(QLatin1Char('\n'));
    if (block.alignment != EditableTextBlock::Alignment::left || was.size() != block.lines.size() || now.size() != was.size())
        return std::nullopt;
    qsizetype edited = -1;
    for (qsizetype i = 0; i < was.size(); ++i)
        if (was[i] != now[i]) {
            if (edited >= 0)
                return std::nullopt;
            edited = i;
        }
    if (edited < 0 || editrules::trimmedWhitespaceAndNewlines(now[edited]).isEmpty())
        return std::nullopt;
    const EditBlockLine& line = block.lines[edited];
    const auto room = cellRightLimit(block, line, others, pg);
    if (!room)
        return std::nullopt;
    // The cell alone, its lines a little more than its size apart (as a cell of several lines sets them,
    // unless the rows stand closer); the block's other cells are text beside and below it like any other.
    EditableTextBlock cell = block;
    cell.lines = {EditBlockLine{line.objects, 0, was[edited].size(), line.baseline}};
    cell.text = was[edited];
    cell.objects = line.objects;
    cell.lineCount = 1;
    constexpr qreal kCellLeading = 1.2;
    cell.lineHeight = block.lines.size() > 1 && block.lineHeight > 0 ? std::min(block.lineHeight, kCellLeading * block.fontSize)
                                                                     : kCellLeading * block.fontSize;
    QList<EditableTextBlock> around = others;
    EditableTextBlock rest = block;
    rest.lines.removeAt(edited);
    around.append(rest);
    std::optional<QString> refusal;
    return retypeParagraph(cell, now[edited], around, pageIndex, pg, refusal, *room);
}

} // namespace vmk::core
