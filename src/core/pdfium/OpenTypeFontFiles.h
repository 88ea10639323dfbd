#pragma once

// The engine embeds every font it is handed as a TrueType program (CIDFontType2, FontFile2). A face with CFF
// outlines (Latin Modern, TeX Gyre, URW's) is an OpenType program: it is loaded the same way, so that the
// engine measures and draws it, and the saved file then declares it as what it is.

#include <QByteArray>
#include <QSet>

namespace vmk::core {

// The saved file with each composite font whose descriptor's FontName is one of `names` declared as an
// OpenType program with CFF outlines: CIDFontType0 with FontFile3 of Subtype OpenType (its CIDs stay glyph
// indices, as the engine wrote them). The cross-reference table's offsets follow the bytes that move. The
// bytes unchanged when the file cannot be read through (no single plain cross-reference table).
QByteArray withOpenTypeFontFiles(const QByteArray& saved, const QSet<QByteArray>& names);

} // namespace vmk::core
