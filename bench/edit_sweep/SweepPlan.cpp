/*
 * Plans the edits the sweep makes on one page's edit model: three or four edits to one word of the
 * longest editable paragraph that has a usable word, a table-cell edit of each of two kinds, and a
 * word doubled in a centred or right-aligned block. Each Edit carries the block, its whole new
 * text, the line it touches and the old and new fragments, folded like foldText. Word offsets from
 * wordsOf index into the block text and map to lines through lineOf. newLetters picks letters the
 * page never draws, so an edit can force glyphs the embedded font may lack.
 */
#include "SweepPlan.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

using vmk::core::EditableTextBlock;

namespace sweep {

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::same: return QStringLiteral("same letters");
    case Kind::twoNew: return QStringLiteral("two new letters");
    case Kind::longer: return QStringLiteral("line 30% longer");
    case Kind::deleted: return QStringLiteral("word deleted");
    case Kind::cell: return QStringLiteral("table cell");
    case Kind::cellWord: return QStringLiteral("cell + a word");
    case Kind::axis: return QStringLiteral("centred/right");
    }
    return {};
}

// At least three lines, and every line but the last ends within 1 of blockRight; the last line is
// exempt. Rights [300, 299.5, 300, 180] against 300 give true.
bool looksJustified(const QList<qreal>& lineRights, qreal blockRight)
{
    if (lineRights.size() < 3)
        return false;
    for (qsizetype i = 0; i + 1 < lineRights.size(); ++i)
        if (std::fabs(lineRights[i] - blockRight) > 1)
            return false;
    return true;
}

namespace {

// The same folding foldText applies, so fragments and the tools' text compare alike.
QString fold(const QString& s)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return QString(s).normalized(QString::NormalizationForm_KC).replace(space, QStringLiteral(" ")).trimmed();
}

struct Word {
    QString text;
    // Offset of the word in the block's text.
    qsizetype at = 0;
};

QList<Word> wordsOf(const QString& text)
{
    // Runs of letters and digits; any other character separates words.
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]+"));
    QList<Word> out;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out.append({m.captured(), m.capturedStart()});
    }
    return out;
}

int lineOf(const EditableTextBlock& block, qsizetype at)
{
    for (qsizetype i = 0; i < block.lines.size(); ++i)
        if (at >= block.lines[i].start && at < block.lines[i].start + block.lines[i].length)
            return int(i);
    return 0;
}

QString anagram(const QString& word)
{
    // Swaps the first unequal neighbours after the first letter, so the word keeps the same
    // letters and needs no new glyph: "house" becomes "hosue". Words shorter than three letters,
    // or whose letters after the first are all the same, give an empty result.
    for (qsizetype i = 1; i + 1 < word.size(); ++i)
        if (word[i] != word[i + 1]) {
            QString out = word;
            std::swap(out[i], out[i + 1]);
            return out;
        }
    return {};
}

// Letters the page never draws, in a fixed order.
QString newLetters(const QString& pageText, int count)
{
    QString out;
    // Returns fewer than count letters when the page already draws all of these.
    for (QChar c : QStringLiteral("zqxjkZQXJKwvyWVY"))
        if (!pageText.contains(c) && out.size() < count)
            out += c;
    return out;
}

// The paragraph's word to edit: letters only, at least four, with a word on each side joined by one space,
// the three words found once in the block, on a line that is neither its first nor its last when it can be.
std::optional<qsizetype> chooseWord(const EditableTextBlock& block, const QList<Word>& words)
{
    std::optional<qsizetype> best;
    int bestScore = -1;
    static const QRegularExpression letters(QStringLiteral("^\\p{L}{4,}$"));
    // The first and last words are skipped because each candidate needs a neighbour on both sides.
    for (qsizetype i = 1; i + 1 < words.size(); ++i) {
        const Word& w = words[i];
        if (!letters.match(w.text).hasMatch() || anagram(w.text).isEmpty())
            continue;
        // The text between neighbouring words must be exactly one space, which the deletion edit
        // relies on.
        if (block.text.mid(words[i - 1].at + words[i - 1].text.size(), w.at - words[i - 1].at - words[i - 1].text.size()) != QStringLiteral(" ")
            || block.text.mid(w.at + w.text.size(), words[i + 1].at - w.at - w.text.size()) != QStringLiteral(" "))
            continue;
        const QString fragment = words[i - 1].text + QLatin1Char(' ') + w.text + QLatin1Char(' ') + words[i + 1].text;
        if (block.text.count(fragment) != 1)
            continue;
        const int line = lineOf(block, w.at);
        // Not on the first line scores 2 and not on the last line scores 1, so a middle line
        // scores 3. Because the comparison is strict, the earliest word with the best score wins.
        const int score = (line > 0 ? 2 : 0) + (line + 1 < block.lines.size() ? 1 : 0);
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

QList<Edit> paragraphEdits(const EditableTextBlock& block, const QString& pageText)
{
    const QList<Word> words = wordsOf(block.text);
    const auto chosen = chooseWord(block, words);
    if (!chosen)
        return {};
    const qsizetype i = *chosen;
    const Word& w = words[i];
    const QString before = words[i - 1].text, after = words[i + 1].text;
    const QString oldFragment = before + QLatin1Char(' ') + w.text + QLatin1Char(' ') + after;
    auto edit = [&](Kind kind, const QString& replacement, const QString& newFragment) {
        Edit e;
        e.kind = kind;
        e.block = block;
        e.newText = QString(block.text).replace(w.at, w.text.size(), replacement);
        e.oldFragment = fold(oldFragment);
        e.newFragment = fold(newFragment);
        e.line = lineOf(block, w.at);
        return e;
    };
    QList<Edit> out;
    const QString same = anagram(w.text);
    out.append(edit(Kind::same, same, before + QLatin1Char(' ') + same + QLatin1Char(' ') + after));
    const QString letters = newLetters(pageText, 2);
    if (letters.size() == 2) {
        QString two = w.text;
        // chooseWord guarantees at least four letters, so positions 1 and 2 exist: "house" with
        // "zq" becomes "hzqse".
        two[1] = letters[0];
        two[2] = letters[1];
        out.append(edit(Kind::twoNew, two, before + QLatin1Char(' ') + two + QLatin1Char(' ') + after));
    }
    // Words of the paragraph itself after the chosen one, so no glyph is new, until the line is 30% longer.
    const int line = lineOf(block, w.at);
    const qsizetype lineLength = block.lines.isEmpty() ? block.text.size() : block.lines[line].length;
    QString phrase;
    // The target is ceil(0.3 × line length): a 40-character line needs 12 more. Words are taken in
    // order after the chosen one, wrapping around the paragraph; words not starting with a letter
    // are skipped.
    for (qsizetype k = i + 1; phrase.size() < std::ceil(0.3 * lineLength); ++k) {
        const QString next = words[(k % words.size())].text;
        if (next.front().isLetter())
            phrase += QLatin1Char(' ') + next.toLower();
        // Stops a paragraph whose words never start with a letter from looping forever.
        if (k > i + 4 * words.size())
            break;
    }
    out.append(edit(Kind::longer, w.text + phrase, before + QLatin1Char(' ') + w.text + phrase + QLatin1Char(' ') + after));
    Edit del = edit(Kind::deleted, QString(), before + QLatin1Char(' ') + after);
    // w.at − 1 also removes the single space before the word that chooseWord checked for.
    del.newText = QString(block.text).remove(w.at - 1, w.text.size() + 1);
    out.append(del);
    return out;
}

// A table: two or more rows, each a baseline shared by short lines of two or more blocks side by side (the
// scan may group a table's cells by row, by column or one by one).
std::optional<Edit> cellEdit(const vmk::core::PageEditModel& model, const QString& pageText, const LineBounds& lineBounds,
                             Kind kind)
{
    struct Cell {
        const EditableTextBlock* block;
        int line;
        QRectF bounds;
        QString text;
    };
    QList<QList<Cell>> rows;
    for (const EditableTextBlock& b : model.blocks) {
        if (!b.isEditable)
            continue;
        for (qsizetype i = 0; i < b.lines.size(); ++i) {
            const QRectF r = lineBounds(b.lines[i]);
            // Lines more than 250 wide are treated as prose, not cells.
            if (r.isEmpty() || r.width() > 250)
                continue;
            Cell cell{&b, int(i), r, b.text.mid(b.lines[i].start, b.lines[i].length)};
            auto row = std::find_if(rows.begin(), rows.end(), [&](const QList<Cell>& rw) {
                // A line joins the first row whose first cell's baseline is within 1.5 of its own.
                return std::fabs(rw.first().block->lines[rw.first().line].baseline - b.lines[i].baseline) < 1.5;
            });
            if (row == rows.end())
                rows.append({cell});
            else
                row->append(cell);
        }
    }
    rows.removeIf([](const QList<Cell>& r) {
        QSet<const EditableTextBlock*> blocks;
        for (const Cell& c : r)
            blocks.insert(c.block);
        // A row drawn by a single block is a line of prose, not a table row.
        return blocks.size() < 2;
    });
    if (rows.size() < 2)
        return std::nullopt;
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        // Larger baselines come first, so rows run top to bottom and row 0 is the heading.
        return a.first().block->lines[a.first().line].baseline > b.first().block->lines[b.first().line].baseline;
    });
    for (auto& r : rows)
        std::sort(r.begin(), r.end(), [](const Cell& a, const Cell& b) { return a.bounds.left() < b.bounds.left(); });
    // The first cell holding a word of letters, below the heading row.
    static const QRegularExpression word(QStringLiteral("\\p{L}{3,}"));
    const QString letter = newLetters(pageText, 1);
    for (qsizetype r = 1; r < rows.size(); ++r)
        for (const Cell& cell : rows[r]) {
            const auto m = word.match(cell.text);
            if (!m.hasMatch() || letter.isEmpty() || cell.text.contains(QLatin1Char('\n')))
                continue;
            // The result does not depend on kind, so both kinds pick the same cell. cellWord
            // appends a space, the new letter and the word lowercased ("Total" becomes "Total
            // ztotal"); the other kind inserts the letter and the word's last character after it
            // ("Total" becomes "Totalzl").
            const QString longer = kind == Kind::cellWord
                ? cell.text + QLatin1Char(' ') + letter + m.captured().toLower()
                : QString(cell.text).insert(m.capturedEnd(), letter + m.captured().right(1));
            Edit e;
            e.kind = kind;
            e.block = *cell.block;
            e.line = cell.line;
            // Only the cell's own line span in the block is replaced.
            e.newText = QString(cell.block->text).replace(cell.block->lines[cell.line].start, cell.text.size(), longer);
            e.oldFragment = fold(cell.text);
            e.newFragment = fold(longer);
            e.cell = cell.bounds;
            // Rows dropped above contribute no cells here.
            for (const auto& row : rows)
                for (const Cell& other : row)
                    if (other.block != cell.block || other.line != cell.line)
                        e.otherCells.append(other.bounds);
            return e;
        }
    return std::nullopt;
}

// A centred or right-aligned block (not a table's), one of its words said twice.
std::optional<Edit> axisEdit(const vmk::core::PageEditModel& model)
{
    static const QRegularExpression letters(QStringLiteral("^\\p{L}{3,}$"));
    for (const EditableTextBlock& b : model.blocks) {
        const bool onAxis = b.alignment == EditableTextBlock::Alignment::center || b.alignment == EditableTextBlock::Alignment::right;
        if (!b.isEditable || !onAxis || b.lineCount > 3)
            continue;
        const QList<Word> words = wordsOf(b.text);
        for (const Word& w : words) {
            // count matches substrings, so a word that also appears inside another word is skipped
            // as well.
            if (!letters.match(w.text).hasMatch() || b.text.count(w.text) != 1)
                continue;
            Edit e;
            e.kind = Kind::axis;
            e.block = b;
            // The word is followed by its lowercase copy: "Summary" becomes "Summary summary".
            e.newText = QString(b.text).replace(w.at, w.text.size(), w.text + QLatin1Char(' ') + w.text.toLower());
            e.oldFragment = fold(b.text);
            e.newFragment = fold(e.newText);
            e.line = lineOf(b, w.at);
            return e;
        }
    }
    return std::nullopt;
}

} // namespace

QList<Edit> planEdits(const vmk::core::PageEditModel& model, const QString& pageText, const LineBounds& lineBounds)
{
    QList<Edit> out;
    const EditableTextBlock* largest = nullptr;
    // Keeps the editable block with the longest text that has at least three words and a word
    // chooseWord accepts; if two are equally long, the earlier one is kept.
    for (const EditableTextBlock& b : model.blocks)
        if (b.isEditable && wordsOf(b.text).size() >= 3 && (!largest || b.text.size() > largest->text.size())
            && chooseWord(b, wordsOf(b.text)))
            largest = &b;
    if (largest)
        out += paragraphEdits(*largest, pageText);
    for (Kind kind : {Kind::cell, Kind::cellWord})
        if (auto cell = cellEdit(model, pageText, lineBounds, kind))
            out.append(*cell);
    if (auto axis = axisEdit(model))
        out.append(*axis);
    return out;
}

} // namespace sweep
