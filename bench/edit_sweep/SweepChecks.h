#pragma once

// The edit sweep's second opinions on a written file: poppler's and qpdf's tools, and the page's text objects
// read back through a fresh engine session.

#include "core/pdfium/PDFEditSession.h"
#include "platform/pdf/document/PdfTypes.h"

#include <QImage>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

namespace sweep {

// Runs a program; its standard output, and its standard error into err.
QString run(const QString& program, const QStringList& args, QString* err = nullptr, int* exitCode = nullptr);
// Trimmed, distinct, non-empty lines.
QStringList messageLines(const QString& text);

// One page of a file as poppler and qpdf see it.
struct ToolView {
    QImage pixels;       // pdftoppm, 100 dpi, crop box
    QString text;        // pdftotext, whitespace folded, compatibility forms folded
    // pdftotext -layout, folded alike: a table read row by row, each row's cells left to right. The plain
    // reading decides from the gaps whether a table's columns are read one after the other or its rows,
    // and a cell grown towards the next column can tip it from one to the other.
    QString layoutText;
    QStringList fonts;   // pdffonts: the page's font names, subset tags dropped
    QStringList messages; // pdftoppm, pdftotext and pdffonts standard error; qpdf --check's warnings and errors
    int missingFontObjects = 0; // text objects of the page's content naming a font its resources lack
};
ToolView toolView(const QString& file, int pageIndex, const QString& scratchPrefix);
// Pixel rectangles of a poppler render at 100 dpi for page-space rectangles.
QList<QRect> popplerPixels(const vmk::pdf::PagePtr& page, const QList<QRectF>& rects);

// Whitespace folded to one space, compatibility forms folded (poppler reads a ligature as its character).
QString foldText(const QString& text);
// A font name without its subset tag.
QString baseFont(const QString& name);

// The page's text as drawn: one line per baseline within a region, with the fonts of its glyphs.
struct DrawnLine {
    qreal baseline = 0;
    qreal left = 0, right = 0; // ink
    // Where the line is set: its first glyph's origin to its last glyph's advance. Producers centre and
    // right-align lines by these, so an axis is judged by them (a glyph's ink may overhang its advance).
    qreal setLeft = 0, setRight = 0;
    QString text;
};
struct DrawnRegion {
    QList<DrawnLine> lines; // top to bottom
    QHash<QString, QString> textByFont; // font base name -> the characters it draws in the region
};
DrawnRegion drawnRegion(vmk::core::PDFEditSession& session, int pageIndex, const QRectF& region, qreal fontSize);
// The lines of a block as the page draws them (its own objects).
QList<DrawnLine> blockLines(vmk::core::PDFEditSession& session, int pageIndex, const vmk::core::EditableTextBlock& block);
// The characters the page draws in a font (by base name).
QSet<QChar> pageCharacters(vmk::core::PDFEditSession& session, int pageIndex, const QString& fontBase);

} // namespace sweep
