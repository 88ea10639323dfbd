#pragma once

// Picks the installed font that best stands in for a PDF font, and rebuilds a font's file from its sfnt
// tables so that it can be embedded.

#include "platform/fonts/Font.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace vmk::core::fontmatching {

// The installed-font look-ups matching makes, in the order it makes them; replaceable for tests.
struct FontLookup {
    std::function<platform::Font(const QString& name, qreal size)> named;
    std::function<platform::Font(const QString& family, bool bold, bool italic, qreal size)> family;
    // A configured stand-in for a family that is not installed (last resort before the system font).
    std::function<platform::Font(const QString& family, bool bold, bool italic, qreal size)> substitute;
    std::function<platform::Font(qreal size)> system;
    static FontLookup installed();
};

// The PDF font name as a platform name: subset tag removed, "," turned into "-" (Arial,Bold -> Arial-Bold).
QString platformName(const QString& pdfFontName);
// The family part of a platform name: before the first "-", without an ending "MT" or "PS" (ArialMT -> Arial,
// TimesNewRomanPSMT -> TimesNewRoman, CMTT10 stays).
QString familyPart(const QString& name);
// A space between a lower-case and an upper-case letter (TimesNewRoman -> Times New Roman).
QString spacedFamily(const QString& family);
// "Menlo" (fixed pitch), "Times New Roman" (serif) or "Helvetica", from the flags and words in the name.
QString fallbackFamily(const QString& name, int32_t flags);

// The installed font for a PDF font that can be embedded (TrueType outlines), of the same kind, weight and
// slant as the best match; the best match itself only when no TrueType face of its kind is installed.
platform::Font matchSystemFont(const QString& pdfFontName, qreal size, bool bold, bool italic, int32_t flags,
                               const FontLookup& lookup = FontLookup::installed());
// The best match by name, family and kind, whatever its outlines; never missing (the system font is the
// last resort).
platform::Font matchAnySystemFont(const QString& pdfFontName, qreal size, bool bold, bool italic, int32_t flags,
                                  const FontLookup& lookup = FontLookup::installed());
// Whether the face has glyf outlines.
bool hasTrueTypeOutlines(const platform::Font& font);
// Whether the face is an OpenType font with CFF outlines (a Type 1 design in an sfnt file).
bool hasCffOutlines(const platform::Font& font);
// Whether the face can be embedded: an sfnt file with glyf or CFF outlines (not a bare Type 1 file).
bool hasEmbeddableOutlines(const platform::Font& font);
// The found face when it has TrueType outlines, else a Liberation or DejaVu face of its kind, weight and
// slant; missing when none is installed.
platform::Font embeddableStandIn(const platform::Font& found, const QString& pdfFontName, qreal size, bool bold,
                                 bool italic, int32_t flags, const FontLookup& lookup = FontLookup::installed());

// Whether a stand-in for the PDF font is to be bold: by its name for a font of a known design (a weight
// read from a converter's guessed stem width is not trusted), else by its weight or its flags.
bool standInBold(const QString& pdfFontName, int weight, int32_t flags);
// Whether it is to be italic: by its flags or its name (TeX's short codes for italic and slanted included).
bool standInItalic(const QString& pdfFontName, int32_t flags);
// The installed families, closest first, that may draw characters a PDF font lacks beside the font's own
// glyphs: its own family, else the faces drawn after the same design (Latin Modern for Computer Modern, TeX
// Gyre and URW's faces for Times, Helvetica, Courier, Palatino and the rest of the base 14) and the faces
// made to its metrics (Liberation for Arial, Times New Roman and Courier New, Carlito for Calibri, Caladea
// for Cambria), else one of its kind (serif, sans, fixed pitch), DejaVu last.
QStringList standInFamilies(const QString& pdfFontName, int32_t flags);
// The first of those faces installed with embeddable outlines (TrueType or CFF), at the size, weight and
// slant, that draws every character of the text; missing when none does.
platform::Font sameFamilyStandIn(const QString& pdfFontName, const QString& text, qreal size, bool bold,
                                 bool italic, int32_t flags, const FontLookup& lookup = FontLookup::installed());
// Whether the face has a glyph of its own for every character of the text (whitespace aside).
bool drawsAll(const platform::Font& font, const QString& text);

// An sfnt file from tables (tag, data); none without glyf or CFF outlines. Tables are written in tag order.
std::optional<QByteArray> makeFontFile(QList<std::pair<quint32, QByteArray>> tables);
std::optional<QByteArray> makeFontFile(const platform::Font& font);
// The same, with the PostScript name inside the font changed, so that the name a PDF gives the embedded
// font differs from every font already in the document (PDFium tells the fonts of new text apart by name).
std::optional<QByteArray> makeFontFile(const platform::Font& font, const QString& postScriptName);

// An OpenType file of a CFF-outlined face holding what a PDF reader draws it with (CFF, cmap, head, hhea,
// hmtx, maxp, name with the PostScript name changed, OS/2, post); none for a face without CFF outlines.
std::optional<QByteArray> makeOpenTypeFile(const platform::Font& font, const QString& postScriptName);

// A name table whose PostScript name records (name id 6) read postScriptName; none when the table cannot
// be read or the new strings do not fit. Other records are left as they are.
std::optional<QByteArray> renamedNameTable(const QByteArray& table, const QString& postScriptName);
// Six random capitals and "+" before the name: a subset-style tag, which readers (and our own scan) strip.
QString taggedName(const QString& postScriptName);

} // namespace vmk::core::fontmatching
