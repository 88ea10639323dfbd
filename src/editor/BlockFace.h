#pragma once

// The face a page's text block is shown in while it is retyped: the block's own font program where Qt can load
// it (the program the document embeds included), and whether a face that stood in for it looks the same.

#include "core/pdfium/EditModel.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vmk::core {
class PDFEditSession;
}

namespace vmk::blockface {

// The font program the document embeds for the font, as stored (TrueType, OpenType or bare CFF, Type 1); empty
// when it embeds none or the engine cannot read it.
QByteArray embeddedProgram(const core::PDFEditSession& session, core::FPDF_FONT font);

// The family Qt knows the program by once it is in the application's font database (each distinct program is
// added once); empty when Qt cannot load it, or when its character map would show other letters than the text's
// (a TrueType program without a Unicode map draws codes, not characters).
QString loadProgram(const QByteArray& program);

struct Faces {
    QStringList families; // the block's own face first when it loads; missing glyphs fall through to the next
    bool own = false;     // the first family is the block's own program
};
// The block's own face when its program loads and draws most of the block's characters (the installed face
// of that family when there is one, else the program itself), then the installed face matching the block's
// font, which stands in for the glyphs a subset lacks.
Faces blockFaces(const core::PDFEditSession* session, const core::EditableTextBlock& block);

// Whether the block is a justified paragraph as drawn: three or more lines, each but the last ending within a
// point of the block's right edge.
bool isJustified(const core::PDFEditSession& session, const core::EditableTextBlock& block);

// Whether a face that stood in for the block's font looks like it: the same family, or a face made to its
// metrics (Liberation Serif for Times, Nimbus Sans for Helvetica, Latin Modern for Computer Modern, ...).
bool looksAlike(const QString& blockFontName, const QString& standInName);

} // namespace vmk::blockface
