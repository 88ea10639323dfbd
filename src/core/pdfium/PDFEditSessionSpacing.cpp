// How a page's text objects space their letters: word spaces hidden in character spacing, and gaps as wide as
// a table's column gap inside one object.

#include "core/pdfium/PDFEditSession.h"

#include "core/pdfium/EditTextRules.h"

#include <QHash>

#include <cmath>

namespace vmk::core {

// Each text object's own characters are gathered in page order, and objects with fewer than two
// are skipped. The rest are cut into runs at drawn whitespace, newlines or unreadable boxes. Each
// run's horizontal extents go to editrules::hiddenWordSpaces, and the run positions it returns are
// mapped back to page character indices, after which a space belongs.
QSet<int> PDFEditSession::hiddenSpaces(FPDF_TEXTPAGE textPage) const
{
    QHash<FPDF_PAGEOBJECT, QList<int>> charsOf;
    for (int i = 0, n = m_api->FPDFText_CountChars(textPage); i < n; ++i)
        if (!m_api->FPDFText_IsGenerated(textPage, i))
            charsOf[m_api->FPDFText_GetTextObject(textPage, i)].append(i);
    QSet<int> spaces;
    for (auto it = charsOf.cbegin(); it != charsOf.cend(); ++it) {
        if (!it.key() || it->size() < 2)
            continue;
        float fontSize = 0;
        FS_MATRIX m{};
        m_api->FPDFTextObj_GetFontSize(it.key(), &fontSize);
        m_api->FPDFPageObj_GetMatrix(it.key(), &m);
        // The text's height on the page is the matrix's vertical scale times the font size: size 1
        // under a matrix with d = 12 gives 12.
        const qreal size = std::hypot(m.c, m.d) * fontSize;
        // A fixed-pitch font's glyphs stand far apart in ink ("i" "f", "r" "."): its letters are judged by
        // their advances, which meet unless a space was left between them.
        FPDF_FONT font = m_api->FPDFTextObj_GetFont(it.key());
        // Bit 1 of a PDF font's flags marks it fixed-pitch; without a font the ink boxes are used.
        const bool fixedPitch = font && (m_api->FPDFFont_GetFlags(font) & 1);
        // Runs of letters between drawn spaces, each judged on its own.
        QList<std::pair<qreal, qreal>> ink;
        QList<int> at;
        auto judge = [&] {
            for (int k : editrules::hiddenWordSpaces(ink, size))
                spaces.insert(at[k]);
            ink.clear();
            at.clear();
        };
        for (int i : *it) {
            const char32_t c = m_api->FPDFText_GetUnicode(textPage, i);
            double left = 0, right = 0, bottom = 0, top = 0;
            if (editrules::isWhitespace(c) || editrules::isNewline(c)
                || !m_api->FPDFText_GetCharBox(textPage, i, &left, &right, &bottom, &top)) {
                judge();
                continue;
            }
            float advance = 0;
            // The glyph's width is scaled by the matrix's horizontal scale. If no width is read,
            // the ink box from above stays.
            if (fixedPitch && m_api->FPDFFont_GetGlyphWidth(font, uint32_t(c), fontSize, &advance)) {
                m_api->FPDFText_GetCharOrigin(textPage, i, &left, &bottom);
                right = left + advance * std::hypot(m.a, m.b);
            }
            ink.append({left, right});
            at.append(i);
        }
        // The run after the last drawn space is judged too.
        judge();
    }
    return spaces;
}

// Consecutive non-space characters of one object are compared: a gap wider than 1.5 times the text
// height marks the object. With height 10, a letter ending at 100 and the next starting at 116
// leaves a gap of 16 > 15, so the object is marked.
QSet<FPDF_PAGEOBJECT> PDFEditSession::objectsSpanningColumns(FPDF_TEXTPAGE textPage) const
{
    QSet<FPDF_PAGEOBJECT> spanning;
    FPDF_PAGEOBJECT object = nullptr;
    qreal right = 0, size = 0;
    bool any = false;
    for (int i = 0, n = m_api->FPDFText_CountChars(textPage); i < n; ++i) {
        if (m_api->FPDFText_IsGenerated(textPage, i))
            continue;
        FPDF_PAGEOBJECT at = m_api->FPDFText_GetTextObject(textPage, i);
        if (at != object) {
            object = at;
            // A new object starts with no previous letter, so gaps between objects never count.
            any = false;
            float fontSize = 0;
            FS_MATRIX m{};
            m_api->FPDFTextObj_GetFontSize(object, &fontSize);
            m_api->FPDFPageObj_GetMatrix(object, &m);
            size = std::hypot(m.c, m.d) * fontSize;
        }
        const char32_t c = m_api->FPDFText_GetUnicode(textPage, i);
        double left = 0, r = 0, bottom = 0, top = 0;
        if (editrules::isWhitespace(c) || editrules::isNewline(c)
            || !m_api->FPDFText_GetCharBox(textPage, i, &left, &r, &bottom, &top))
            continue;
        // A zero height would make every gap count, so it marks nothing.
        if (any && left - right > 1.5 * size && size > 0)
            spanning.insert(object);
        right = r;
        any = true;
    }
    return spanning;
}

// The object's characters are read in page order, with a space added after each index in spaces,
// as hiddenSpaces returns them.
QString PDFEditSession::spacedText(FPDF_PAGEOBJECT object, FPDF_TEXTPAGE textPage, const QSet<int>& spaces) const
{
    QString out;
    for (int i = 0, n = m_api->FPDFText_CountChars(textPage); i < n; ++i) {
        if (m_api->FPDFText_IsGenerated(textPage, i) || m_api->FPDFText_GetTextObject(textPage, i) != object)
            continue;
        const char32_t c = m_api->FPDFText_GetUnicode(textPage, i);
        out += QString::fromUcs4(&c, 1);
        if (spaces.contains(i))
            out += QLatin1Char(' ');
    }
    return out;
}

} // namespace vmk::core
