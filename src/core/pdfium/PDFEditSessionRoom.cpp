// Making room below a paragraph that gained lines: the content under it in its column goes down with it.

#include "core/pdfium/PDFEditSession.h"

#include "core/pdfium/EditTextRules.h"
#include "core/pdfium/RoomBelow.h"

#include <QLineF>

#include <algorithm>
#include <vector>

namespace vmk::core {

bool PDFEditSession::annotationsMeet(const QRectF& area, FPDF_PAGE pg) const
{
    // A link, a highlight or a note lies on the page where its words were drawn: content moved from under it
    // would leave it marking other words, so such content is not moved.
    for (int i = 0, n = m_api->FPDFPage_GetAnnotCount(pg); i < n; ++i) {
        FPDF_ANNOTATION annotation = m_api->FPDFPage_GetAnnot(pg, i);
        if (!annotation)
            continue;
        FS_RECTF r{0, 0, 0, 0};
        const bool read = m_api->FPDFAnnot_GetRect(annotation, &r);
        m_api->FPDFPage_CloseAnnot(annotation);
        const QRectF rect = QRectF(QPointF(r.left, r.bottom), QPointF(r.right, r.top)).normalized();
        if (!read || rect.intersects(area))
            return true;
    }
    return false;
}

std::optional<PDFEditSession::RoomBelow> PDFEditSession::roomBelow(const EditableTextBlock& block, qreal left,
                                                                   qreal right, qreal drop, int pageIndex, FPDF_PAGE pg)
{
    if (drop <= 0 || block.lines.isEmpty())
        return std::nullopt;
    const QSet<FPDF_PAGEOBJECT> own(block.objects.begin(), block.objects.end());
    QList<FPDF_PAGEOBJECT> objects;
    QList<roombelow::Object> bounds;
    for (int i = 0, n = m_api->FPDFPage_CountObjects(pg); i < n; ++i) {
        FPDF_PAGEOBJECT object = m_api->FPDFPage_GetObject(pg, i);
        float l = 0, b = 0, r = 0, t = 0;
        if (!object || own.contains(object) || !m_api->FPDFPageObj_GetBounds(object, &l, &b, &r, &t))
            continue;
        // Text and paths are written again as they were; an image may be inline, which the engine cannot write.
        const int type = m_api->FPDFPageObj_GetType(object);
        objects.append(object);
        bounds.append(roombelow::Object{QRectF(l, b, r - l, t - b), type == kPDFiumObjectText || type == kPDFiumObjectPath});
    }
    roombelow::Request request;
    request.paragraph = block.bounds;
    request.lastBaseline = block.lines.last().baseline;
    request.left = left;
    request.right = right;
    request.drop = drop;
    request.lineStep = block.lineHeight > 0 ? block.lineHeight : block.fontSize;
    request.page = QRectF(0, 0, m_api->FPDF_GetPageWidthF(pg), m_api->FPDF_GetPageHeightF(pg));
    const auto plan = roombelow::planMove(bounds, request);
    if (!plan || annotationsMeet(plan->from.united(plan->from.translated(0, -drop)), pg))
        return std::nullopt;
    RoomBelow room;
    room.from = plan->from;
    room.drop = drop;
    // In the page's order: the objects made again are written in the order they are put on the page, which
    // is the order a reader takes them in.
    QList<qsizetype> moved = plan->moved;
    std::sort(moved.begin(), moved.end());
    QList<FPDF_PAGEOBJECT> inOrder;
    for (qsizetype i : moved) {
        if (m_api->FPDFPageObj_GetType(objects[i]) == kPDFiumObjectText)
            inOrder.append(objects[i]);
        else
            room.objects.append(objects[i]);
    }
    const QSet<FPDF_PAGEOBJECT> texts(inOrder.begin(), inOrder.end());
    // The engine writes a moved text object without the word and character spacing it was drawn with, so
    // each is made again: the same font, codes, size and colour, every glyph where it was, one drop lower.
    struct Glyph {
        char32_t c;
        QPointF origin;
    };
    QHash<FPDF_PAGEOBJECT, QList<Glyph>> glyphs;
    FPDF_TEXTPAGE textPage = m_api->FPDFText_LoadPage(pg);
    if (!textPage)
        return std::nullopt;
    for (int i = 0, count = m_api->FPDFText_CountChars(textPage); i < count; ++i) {
        FPDF_PAGEOBJECT object = m_api->FPDFText_GetTextObject(textPage, i);
        if (!texts.contains(object) || m_api->FPDFText_IsGenerated(textPage, i) == 1)
            continue;
        double x = 0, y = 0;
        m_api->FPDFText_GetCharOrigin(textPage, i, &x, &y);
        glyphs[object].append(Glyph{m_api->FPDFText_GetUnicode(textPage, i), QPointF(x, y)});
    }
    m_api->FPDFText_ClosePage(textPage);
    for (FPDF_PAGEOBJECT object : inOrder) {
        // One reading per drawn glyph: the letters of a ligature share its origin.
        QStringList readings;
        QList<QPointF> origins;
        for (const Glyph& g : glyphs.value(object)) {
            const char32_t u = g.c == 0x0002 ? U'-' : g.c; // the engine reads a hyphen ending a line so
            const QString c = QString::fromUcs4(&u, 1);
            if (!origins.isEmpty() && QLineF(origins.last(), g.origin).length() < 0.01) {
                readings.last() += c;
            } else {
                readings.append(c);
                origins.append(g.origin);
            }
        }
        // Nothing read from it (glyphs without text): nothing for the engine to space, it moves as it is.
        if (readings.isEmpty()) {
            room.objects.append(object);
            continue;
        }
        const CodedStyle style = styleOf(object);
        const fontcodes::FontCodes codes = fontCodes(style.font, pg, editrules::unicodeScalarSet(readings.join(QString())),
                                                     m_api->FPDFFont_GetIsEmbedded(style.font) == 1);
        const qreal norm = qreal(style.matrix.a) * style.matrix.a + qreal(style.matrix.b) * style.matrix.b;
        // A space the font has no code for is left out: the glyphs after it keep their places.
        std::vector<uint32_t> encoded;
        std::vector<float> positions;
        std::optional<QPointF> first;
        bool ok = norm > 0 && paintKept({object}, pageIndex);
        for (qsizetype i = 0; i < readings.size() && ok; ++i) {
            if (readings[i].trimmed().isEmpty() && !codes.space)
                continue;
            const auto code = fontcodes::encodeGlyphs({readings[i]}, codes);
            ok = code && code->size() == 1;
            if (!ok)
                break;
            encoded.push_back(code->front());
            if (!first) {
                first = origins[i];
                continue;
            }
            const QPointF d = origins[i] - *first;
            positions.push_back(float((d.x() * style.matrix.a + d.y() * style.matrix.b) / norm));
        }
        FPDF_PAGEOBJECT made = ok && first ? m_api->FPDFPageObj_CreateTextObj(m_document, style.font, style.fontSize) : nullptr;
        if (!made || !m_api->FPDFText_SetCharcodes(made, encoded.data(), encoded.size())
            || (!positions.empty() && !m_api->FPDFText_SetPositions(made, positions.data(), positions.size()))) {
            if (made)
                m_api->FPDFPageObj_Destroy(made);
            dropRoom(room);
            return std::nullopt;
        }
        // The first glyph's origin is the object's: its matrix moved down by the drop.
        const FS_MATRIX m{style.matrix.a, style.matrix.b, style.matrix.c, style.matrix.d, float(first->x()),
                          float(first->y() - drop)};
        m_api->FPDFPageObj_SetMatrix(made, &m);
        m_api->FPDFPageObj_SetFillColor(made, style.fill[0], style.fill[1], style.fill[2], style.fill[3]);
        room.replaced.append(std::make_pair(object, made));
    }
    return room;
}

void PDFEditSession::makeRoom(const RoomBelow& room, FPDF_PAGE pg) const
{
    // A clip goes down with what it clips, or the moved drawing would leave it.
    for (FPDF_PAGEOBJECT object : room.objects) {
        m_api->FPDFPageObj_Transform(object, 1, 0, 0, 1, 0, -room.drop);
        m_api->FPDFPageObj_TransformClipPath(object, 1, 0, 0, 1, 0, -room.drop);
    }
    for (const auto& [old, made] : room.replaced) {
        int at = -1;
        for (int i = 0, n = m_api->FPDFPage_CountObjects(pg); i < n && at < 0; ++i)
            if (m_api->FPDFPage_GetObject(pg, i) == old)
                at = i;
        if (at >= 0 && m_api->FPDFPage_InsertObjectAtIndex(pg, made, size_t(at))) {
            if (m_api->FPDFPage_RemoveObject(pg, old)) {
                m_api->FPDFPageObj_Destroy(old);
                continue;
            }
            m_api->FPDFPage_RemoveObject(pg, made);
        }
        // Not put in place: the object itself goes down (the check of the written page judges it).
        m_api->FPDFPageObj_Destroy(made);
        m_api->FPDFPageObj_Transform(old, 1, 0, 0, 1, 0, -room.drop);
        m_api->FPDFPageObj_TransformClipPath(old, 1, 0, 0, 1, 0, -room.drop);
    }
}

void PDFEditSession::dropRoom(const RoomBelow& room) const
{
    for (const auto& replaced : room.replaced)
        m_api->FPDFPageObj_Destroy(replaced.second);
}

} // namespace vmk::core
