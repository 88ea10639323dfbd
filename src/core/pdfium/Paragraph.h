#pragma once

// A paragraph as the page sets it, and setting it again from an edited line on. The paragraph keeps its
// measure (the edges its lines reach), its alignment, its line step and each word's style; the lines above
// the edited one are left as they are, and the words the edit did not touch keep the style they were drawn
// in. Free of PDFium: the session reads the words and writes the result.

#include "core/pdfium/EditModel.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace vmk::core::paragraph {

// One word of a line as drawn: its text and the style (an index the caller gives meaning to: a text
// object's font, size, matrix and colour) its first letter was drawn in.
struct Word {
    QString text;
    int style = 0;
    // The word ends a line with a hyphen that only breaks it there (the next line's first word goes on).
    bool brokenAtEnd = false;
};

struct Line {
    QList<Word> words;
    qreal baseline = 0;
    qreal left = 0;  // where its first word starts
    qreal right = 0; // where its last word ends
    bool breakAfter = false; // the author ended the line (the paragraph's text has a line break after it)
};

struct Measure {
    qreal left = 0;      // the edge most lines start at
    qreal firstLeft = 0; // the first line's start (an indent)
    qreal right = 0;     // the edge full lines end at
    qreal lineStep = 0;  // baseline to baseline
    EditableTextBlock::Alignment alignment = EditableTextBlock::Alignment::left;
    // The lines end only where the author ended them (a table's column of cells): a line too long for the
    // measure is not broken, it reaches past the edge (and the caller reports what it runs into).
    bool keepLines = false;
    // A justified line may set its word spaces this much narrower than the font's to take one more word
    // (1: not at all); a paragraph's last line still ends short at its natural spacing when it can.
    qreal spaceShrink = 1;
};

struct Metrics {
    // The advance of text in a style (page units); none when it cannot be drawn.
    std::function<std::optional<qreal>(int style, const QString& text)> width;
    // A word space in a style.
    std::function<qreal(int style)> space;
};

// One word placed.
struct Placed {
    QString text;
    int style = 0;
    qreal x = 0;
    qreal baseline = 0;
    qreal width = 0;
};

struct Result {
    QList<Placed> words;
    int firstLine = 0; // the old lines firstLine..lastLine were set again (the rest stay as they are)
    int lastLine = 0;
    int lineCount = 0; // the paragraph's lines now
    qreal lastBaseline = 0;
    // The edited paragraph grew onto the next one the lines hold, which does not move: nothing can be written.
    bool runsIntoNext = false;
};

// The measure a paragraph's lines show: full lines end at the right edge of the widest, lines start at the
// left edge most share.
Measure measureOf(const QList<Line>& lines, EditableTextBlock::Alignment alignment, qreal lineStep);

// The words of the new text (line breaks typed as "\n") set from the first line whose words change on, in
// the lines' measure; words the edit left keep their style, new words take the style of the word they
// replace or follow. None when a word cannot be measured or nothing changes.
std::optional<Result> setFromEditedLine(const QList<Line>& lines, const Measure& measure, const QString& newText,
                                        const Metrics& metrics);

} // namespace vmk::core::paragraph
