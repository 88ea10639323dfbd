#include "core/pdfium/Paragraph.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace vmk::core::paragraph {

namespace {

using Alignment = EditableTextBlock::Alignment;

// A word of the paragraph's text: a word broken across two lines by a hyphen is one, which may break there
// again, and which keeps the hyphen where it no longer ends a line.
struct Token {
    QString text;
    int style = 0;
    int secondStyle = 0;    // of the part after a breaking hyphen
    qsizetype hyphen = -1;  // where the breaking hyphen stands in text
    int line = -1;          // the old line it starts on
    bool startsLine = false;
    bool breakAfter = false; // the author broke the line after it

    // Unbroken, the word loses a hyphen that only broke it between two letters ("histo-" "ry" reads
    // "history"); one before a capital or a digit may be part of the word ("Jean-Paul") and stays.
    QString whole() const
    {
        if (hyphen <= 0 || hyphen + 1 >= text.size() || !text.at(hyphen - 1).isLetter() || !text.at(hyphen + 1).isLower())
            return text;
        return text.left(hyphen) + text.mid(hyphen + 1);
    }
    bool sameAs(const Token& o) const { return text == o.text && breakAfter == o.breakAfter; }
};

QList<Token> oldTokens(const QList<Line>& lines)
{
    QList<Token> tokens;
    bool joinNext = false;
    for (int i = 0; i < lines.size(); ++i) {
        for (qsizetype w = 0; w < lines[i].words.size(); ++w) {
            const Word& word = lines[i].words[w];
            if (joinNext && w == 0 && !tokens.isEmpty()) {
                tokens.last().secondStyle = word.style;
                tokens.last().text += word.text;
            } else {
                tokens.append(Token{word.text, word.style, word.style, -1, i, w == 0, false});
            }
            joinNext = false;
            if (w + 1 == lines[i].words.size())
                tokens.last().breakAfter = lines[i].breakAfter;
            if (w + 1 == lines[i].words.size() && word.brokenAtEnd && i + 1 < lines.size()) {
                tokens.last().hyphen = tokens.last().text.size() - 1;
                joinNext = true;
            }
        }
    }
    return tokens;
}

QList<Token> newTokens(const QString& text)
{
    QList<Token> tokens;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QStringList words = paragraphs[p].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString& w : words)
            tokens.append(Token{w});
        if (p + 1 < paragraphs.size() && !tokens.isEmpty())
            tokens.last().breakAfter = true;
    }
    return tokens;
}

} // namespace

Measure measureOf(const QList<Line>& lines, Alignment alignment, qreal lineStep)
{
    Measure m;
    m.alignment = alignment;
    m.lineStep = lineStep;
    if (lines.isEmpty())
        return m;
    m.firstLeft = lines.first().left;
    m.left = lines.size() > 1 ? lines[1].left : lines.first().left;
    m.right = lines.first().right;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            m.left = std::min(m.left, lines[i].left);
        m.right = std::max(m.right, lines[i].right);
    }
    // Only a paragraph that starts its lines at one edge indents its first: centred and right-aligned lines
    // share an axis or an edge, and the widest of them, the first too, gives the measure.
    if (lines.size() == 1 || alignment == Alignment::center || alignment == Alignment::right)
        m.left = m.firstLeft = std::min(m.left, m.firstLeft);
    m.keepLines = lines.size() > 1
        && std::all_of(lines.begin(), lines.end() - 1, [](const Line& l) { return l.breakAfter; });
    return m;
}

std::optional<Result> setFromEditedLine(const QList<Line>& lines, const Measure& measure, const QString& newText,
                                        const Metrics& metrics)
{
    const QList<Token> old = oldTokens(lines);
    QList<Token> typed = newTokens(newText);
    const qsizetype n = old.size(), nn = typed.size();
    qsizetype prefix = 0;
    while (prefix < std::min(n, nn) && old[prefix].sameAs(typed[prefix]))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < std::min(n, nn) - prefix && old[n - 1 - suffix].sameAs(typed[nn - 1 - suffix]))
        ++suffix;
    if (prefix == n && prefix == nn)
        return std::nullopt;
    // Words the edit left keep their style and their breaking hyphen; new words take the style of the word
    // they replace, else of the word before them.
    for (qsizetype i = 0; i < nn; ++i) {
        const Token* from = i < prefix ? &old[i] : i >= nn - suffix ? &old[n - nn + i] : nullptr;
        if (from) {
            typed[i].text = from->text;
            typed[i].hyphen = from->hyphen;
            typed[i].style = from->style;
            typed[i].secondStyle = from->secondStyle;
        } else {
            const int style = prefix < n - suffix ? old[prefix].style : prefix > 0 ? old[prefix - 1].style
                                                                     : n > 0       ? old.first().style
                                                                                   : 0;
            typed[i].style = typed[i].secondStyle = style;
        }
    }
    // The first line set again holds the first changed word (or the word an insertion follows).
    const qsizetype anchor = prefix < n ? prefix : n - 1;
    if (anchor < 0 || lines.isEmpty())
        return std::nullopt;
    const int firstLine = old[anchor].line;
    qsizetype start = anchor;
    while (start > 0 && old[start - 1].line == firstLine)
        --start;

    Result result;
    result.firstLine = firstLine;
    const qreal right = measure.right;
    auto lineLeft = [&](int line) { return line == 0 ? measure.firstLeft : measure.left; };
    auto baselineOf = [&](int line) {
        return line < lines.size() ? lines[line].baseline
                                   : lines.last().baseline - measure.lineStep * qreal(line - lines.size() + 1);
    };
    struct Piece {
        QString text;
        int style;
        qreal width;
    };
    auto widthOf = [&](int style, const QString& text) { return metrics.width(style, text); };

    int line = firstLine;
    qsizetype i = start;
    std::optional<Token> carried; // the part of a word broken at its hyphen that goes on the next line
    // A word broken at the end of the line above goes on at the start of this one, as it did.
    if (start > 0 && old[start - 1].hyphen >= 0 && old[start - 1].line == firstLine - 1) {
        Token rest = typed[start - 1];
        rest.text = rest.text.mid(rest.hyphen + 1);
        rest.hyphen = -1;
        rest.style = rest.secondStyle;
        carried = rest;
    }
    while (i < nn || carried) {
        const qreal x0 = lineLeft(line);
        const qreal available = right - x0;
        QList<Piece> pieces;
        qreal natural = 0, tight = 0;
        bool hardBreak = false;
        const qreal shrink = measure.alignment == Alignment::justified ? measure.spaceShrink : 1;
        auto add = [&](const Piece& p) {
            const qreal gap = pieces.isEmpty() ? 0 : metrics.space(pieces.last().style);
            natural += gap + p.width;
            tight += shrink * gap + p.width;
            pieces.append(p);
        };
        if (carried) {
            const auto w = widthOf(carried->style, carried->text);
            if (!w)
                return std::nullopt;
            add(Piece{carried->text, carried->style, *w});
            hardBreak = carried->breakAfter;
            carried.reset();
        }
        while (!hardBreak && i < nn) {
            const Token& t = typed[i];
            const auto w = widthOf(t.style, t.whole());
            if (!w)
                return std::nullopt;
            const qreal gap = pieces.isEmpty() ? 0 : metrics.space(pieces.last().style);
            if (pieces.isEmpty() || measure.keepLines || tight + shrink * gap + *w <= available + 0.01) {
                add(Piece{t.whole(), t.style, *w});
                hardBreak = t.breakAfter;
                ++i;
                continue;
            }
            // A word broken at its hyphen before may break there again.
            if (t.hyphen >= 0) {
                const QString head = t.text.left(t.hyphen + 1);
                const auto hw = widthOf(t.style, head);
                if (!hw)
                    return std::nullopt;
                if (tight + shrink * gap + *hw <= available + 0.01) {
                    add(Piece{head, t.style, *hw});
                    Token rest = t;
                    rest.text = t.text.mid(t.hyphen + 1);
                    rest.hyphen = -1;
                    rest.style = t.secondStyle;
                    carried = rest;
                    ++i;
                }
            }
            break;
        }
        const bool last = (i >= nn && !carried) || hardBreak;
        qreal x = x0, extra = 0;
        if (measure.alignment == Alignment::justified && (!last || natural > available) && pieces.size() > 1)
            extra = (available - natural) / qreal(pieces.size() - 1);
        else if (measure.alignment == Alignment::center)
            x = (measure.left + right) / 2 - natural / 2;
        else if (measure.alignment == Alignment::right)
            x = right - natural;
        for (qsizetype p = 0; p < pieces.size(); ++p) {
            result.words.append(Placed{pieces[p].text, pieces[p].style, x, baselineOf(line), pieces[p].width});
            x += pieces[p].width + (p + 1 < pieces.size() ? metrics.space(pieces[p].style) + extra : 0);
        }
        result.lastBaseline = baselineOf(line);
        ++line;
        // Once the words left to set are the old lines' own from the start of an old line on, in the same
        // place, those lines stay as they are.
        if (!carried && i < nn && i >= nn - suffix) {
            const Token& o = old[n - nn + i];
            if (o.startsLine && o.line == line && line < lines.size()) {
                result.lineCount = int(lines.size());
                result.lastLine = line - 1;
                return result;
            }
            // The paragraph the author ended here took more lines or fewer than it had: the one after it
            // stays where it is, below the lines it no longer needs, or is run into.
            if (o.startsLine && hardBreak) {
                result.lineCount = int(lines.size());
                result.lastLine = o.line - 1;
                result.runsIntoNext = o.line < line;
                return result;
            }
        }
    }
    result.lastLine = std::max(line - 1, int(lines.size()) - 1);
    result.lineCount = line;
    return result;
}

} // namespace vmk::core::paragraph
