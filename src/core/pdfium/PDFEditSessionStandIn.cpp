// Characters a page's font lacks, drawn from the installed face nearest its design, beside the font's own.

#include "core/pdfium/PDFEditSession.h"

#include "core/pdfium/EditTextRules.h"
#include "core/pdfium/FontMatching.h"

#include <cmath>

namespace vmk::core {

QList<PDFEditSession::TextPart> PDFEditSession::splitByFont(const QString& text, const fontcodes::FontCodes& codes)
{
    QList<TextPart> parts;
    for (char32_t c : text.toStdU32String()) {
        const QString character = QString::fromUcs4(&c, 1);
        // Whitespace goes with the part it follows, so that a stand-in's words are one object.
        const bool own = editrules::isWhitespace(c) ? parts.isEmpty() || !parts.last().standIn
                                                    : fontcodes::encode(character, codes).has_value();
        // A part's standIn equal to own means the kind of character changed, so a new part begins.
        if (parts.isEmpty() || parts.last().standIn == own)
            parts.append(TextPart{QString(), !own});
        parts.last().text += character;
    }
    return parts;
}

// The page font's name, weight and flags choose bold, italic and family, with negative flags read
// as 0. Nothing is returned when no valid face is found.
std::optional<platform::Font> PDFEditSession::standInFace(FPDF_FONT font, qreal size) const
{
    const QString name = fontInfo(font).name;
    const int flags = m_api->FPDFFont_GetFlags(font);
    const int weight = m_api->FPDFFont_GetWeight(font);
    const bool bold = fontmatching::standInBold(name, weight, flags < 0 ? 0 : flags);
    const bool italic = fontmatching::standInItalic(name, flags < 0 ? 0 : flags);
    // The characters asked for later are checked against the face then; here any Latin letter will do.
    const platform::Font face = fontmatching::sameFamilyStandIn(name, QStringLiteral("a"), size, bold, italic,
                                                                flags < 0 ? 0 : flags);
    if (!face.isValid())
        return std::nullopt;
    return face;
}

std::optional<FPDF_PAGEOBJECT> PDFEditSession::standInObject(const CodedStyle& style, const QString& text,
                                                             const platform::Font& face, QPointF origin,
                                                             const QString& subset)
{
    // A subset shared by several calls gives loadedFont the same key, so their objects use one
    // embedded font.
    const auto loaded = loadedFont(face, subset.isEmpty() ? text : subset);
    if (!loaded)
        return std::nullopt;
    // The object is made but not put on the page; the caller places it or destroys it.
    FPDF_PAGEOBJECT object = m_api->FPDFPageObj_CreateTextObj(m_document, loaded.value().first, style.fontSize);
    if (!object)
        return std::nullopt;
    const std::u16string units = text.toStdU16String();
    if (!m_api->FPDFText_SetText(object, reinterpret_cast<const FPDF_WCHAR*>(units.c_str()))) {
        m_api->FPDFPageObj_Destroy(object);
        return std::nullopt;
    }
    // The style's scale and slant are kept, and the object is put at the origin given.
    const FS_MATRIX m{style.matrix.a, style.matrix.b, style.matrix.c, style.matrix.d, float(origin.x()),
                      float(origin.y())};
    m_api->FPDFPageObj_SetMatrix(object, &m);
    m_api->FPDFPageObj_SetFillColor(object, style.fill[0], style.fill[1], style.fill[2], style.fill[3]);
    return object;
}

} // namespace vmk::core
