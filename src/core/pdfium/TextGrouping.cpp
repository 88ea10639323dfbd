#include "core/pdfium/TextGrouping.h"

#include "core/pdfium/EditTextRules.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vmk::core::textgrouping {

using editrules::trimmedWhitespace;
using editrules::trimmedWhitespaceAndNewlines;

QRectF unite(const std::optional<QRectF>& a, const QRectF& b)
{
    const QRectF n = b.normalized();
    if (!a)
        return n;
    const qreal left = std::min(a->left(), n.left()), top = std::min(a->top(), n.top());
    const qreal right = std::max(a->right(), n.right()), bottom = std::max(a->bottom(), n.bottom());
    return QRectF(left, top, right - left, bottom - top);
}

QString dominantFontName(const QList<EditRun>& runs)
{
    QList<QString> names; // first-met order, so that ties are settled the same way every time
    QHash<QString, qsizetype> totals;
    for (const EditRun& run : runs) {
        if (!totals.contains(run.fontName))
            names.append(run.fontName);
        totals[run.fontName] += run.text.toStdU32String().size();
    }
    QString best;
    qsizetype bestTotal = -1;
    for (const QString& name : names)
        if (totals.value(name) > bestTotal) {
            best = name;
            bestTotal = totals.value(name);
        }
    return best;
}

namespace {

bool isBlankForPlacing(const EditRun& run) { return trimmedWhitespaceAndNewlines(run.text).isEmpty(); }
bool isBlankForText(const EditRun& run) { return trimmedWhitespace(run.text).isEmpty(); }

// Top to bottom, then left to right; baselines within half a point count as one.
bool readsBefore(const EditRun& p, const EditRun& q)
{
    const qreal delta = std::fabs(p.baseline - q.baseline);
    if (delta > 0.5)
        return p.baseline > q.baseline;
    return p.x < q.x;
}

bool lineAccepts(const EditLine& line, const EditRun& run)
{
    const qreal m = std::max(line.size, run.size);
    return std::fabs(line.baseline - run.baseline) <= 0.35 * m && std::fabs(line.size - run.size) <= 0.2 * m
        && run.bounds.left() - line.maxX < 2.5 * m && line.minX - 2.5 * m < run.bounds.right();
}

QList<EditLine> placeRunsInLines(QList<EditRun> runs)
{
    std::stable_sort(runs.begin(), runs.end(), readsBefore);
    QList<EditLine> lines;
    for (const EditRun& run : runs) {
        bool placed = false;
        for (qsizetype i = lines.size() - 1; i >= 0 && !placed; --i) {
            EditLine& line = lines[i];
            if (!lineAccepts(line, run))
                continue;
            line.runs.append(run);
            if (!isBlankForPlacing(run)) {
                line.minX = std::min(line.minX, run.bounds.left());
                line.maxX = std::max(line.maxX, run.bounds.right());
            }
            placed = true;
        }
        if (placed)
            continue;
        EditLine line;
        line.runs.append(run);
        line.baseline = run.baseline;
        line.size = run.size;
        const bool blank = isBlankForPlacing(run);
        line.minX = blank ? run.x : run.bounds.left();
        line.maxX = blank ? run.x : run.bounds.right();
        lines.append(line);
    }
    return lines;
}

// Joins a line's runs left to right, putting a space where the gap is wider than a thin space.
void buildLineText(EditLine& line)
{
    std::stable_sort(line.runs.begin(), line.runs.end(),
                     [](const EditRun& a, const EditRun& b) { return a.bounds.left() < b.bounds.left(); });
    QString text;
    bool seenVisible = false;
    qreal lastRight = 0;
    for (const EditRun& run : line.runs) {
        if (seenVisible && !text.endsWith(QLatin1Char(' ')) && !run.text.startsWith(QLatin1Char(' '))
            && run.bounds.left() - lastRight > 0.18 * line.size)
            text += QLatin1Char(' ');
        text += run.text;
        if (!isBlankForText(run)) {
            seenVisible = true;
            lastRight = run.bounds.right();
        }
    }
    text.remove(QChar(0x0D));
    text.replace(QChar(0x0A), QLatin1Char(' '));
    line.text = text;
}

// The stretches of a line with ink, left to right, the runs' bounds merged where they touch.
QList<std::pair<qreal, qreal>> inkOf(const EditLine& line)
{
    QList<std::pair<qreal, qreal>> ink;
    QList<EditRun> runs = line.runs;
    std::stable_sort(runs.begin(), runs.end(),
                     [](const EditRun& a, const EditRun& b) { return a.bounds.left() < b.bounds.left(); });
    for (const EditRun& run : runs) {
        if (isBlankForText(run))
            continue;
        if (!ink.isEmpty() && run.bounds.left() <= ink.last().second)
            ink.last().second = std::max(ink.last().second, run.bounds.right());
        else
            ink.append({run.bounds.left(), run.bounds.right()});
    }
    return ink;
}

// Whether a line leaves free some stretch of at least `width` within [from, to] with ink on both sides of it,
// in a gap at least `wide` across.
bool sharesGap(const QList<std::pair<qreal, qreal>>& ink, qreal from, qreal to, qreal width, qreal wide = 0)
{
    for (qsizetype i = 0; i + 1 < ink.size(); ++i) {
        const qreal a = std::max(from, ink[i].second), b = std::min(to, ink[i + 1].first);
        if (b - a >= width && ink[i + 1].first - ink[i].second >= wide)
            return true;
    }
    return false;
}

// A cell holds a few words at most; a line of a page's text columns holds more.
constexpr qsizetype kCellWords = 4;

qsizetype wordCount(const EditLine& line)
{
    return trimmedWhitespace(line.text).split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
}

// A line cut at column gaps: a gap wider than a word space that the line above or below leaves free too
// separates table cells or columns, which are blocks of their own. A gap of an em or more needs half an em
// of it free in the line beside; a narrower one (down to half an em, a cell grown into its column gap) needs
// the line beside to show the column gap, an em across, over half an em of it.
QList<EditLine> splitAtColumnGaps(const QList<EditLine>& lines)
{
    QList<QList<std::pair<qreal, qreal>>> inks;
    for (const EditLine& line : lines)
        inks.append(inkOf(line));
    // A neighbour's gap is judged on its whole row: the cells of a row far enough apart are lines of their own.
    QList<QList<std::pair<qreal, qreal>>> rows;
    for (const EditLine& line : lines) {
        QList<std::pair<qreal, qreal>> row;
        for (qsizetype k = 0; k < lines.size(); ++k)
            if (std::fabs(lines[k].baseline - line.baseline) <= 0.35 * line.size && std::fabs(lines[k].size - line.size) < 0.2 * line.size)
                row += inks[k];
        std::sort(row.begin(), row.end());
        rows.append(row);
    }
    // A line of a table's row with a cell of few words before it on its row (too far off to join the line).
    auto rowGoesOn = [&](qsizetype i) {
        for (qsizetype k = 0; k < lines.size(); ++k)
            if (k != i && std::fabs(lines[k].baseline - lines[i].baseline) <= 0.35 * lines[i].size
                && lines[k].maxX < lines[i].minX && wordCount(lines[k]) <= kCellWords)
                return true;
        return false;
    };
    QList<EditLine> out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const EditLine& line = lines[i];
        const qreal s = line.size;
        QList<qreal> cuts;
        const auto& ink = inks[i];
        const bool rowCell = rowGoesOn(i);
        for (qsizetype g = 0; g + 1 < ink.size(); ++g) {
            const qreal from = ink[g].second, to = ink[g + 1].first;
            // A bullet or an item number stays with its item; a short figure in a table's row is a cell.
            if (to - from < 0.5 * s || (g == 0 && ink[0].second - ink[0].first < 1.5 * s && !rowCell))
                continue;
            const bool narrow = to - from < 1.0 * s;
            bool shared = false;
            for (qsizetype j = 0; j < lines.size() && !shared; ++j) {
                const qreal step = std::fabs(lines[j].baseline - line.baseline);
                shared = j != i && step > 0.5 * s && step < 2.5 * s && std::fabs(lines[j].size - s) < 0.2 * s
                    && sharesGap(rows[j], from, to, 0.5 * s, narrow ? 1.0 * s : 0);
            }
            if (shared)
                cuts.append((from + to) / 2);
        }
        if (cuts.isEmpty()) {
            out.append(line);
            continue;
        }
        cuts.append(std::numeric_limits<qreal>::max());
        QList<EditLine> parts(cuts.size());
        for (const EditRun& run : line.runs) {
            const qreal x = isBlankForText(run) ? run.x : run.bounds.center().x();
            qsizetype at = 0;
            while (x > cuts[at])
                ++at;
            EditLine& part = parts[at];
            if (part.runs.isEmpty()) {
                part.cell = true;
                part.baseline = line.baseline;
                part.size = line.size;
                part.minX = run.bounds.left();
                part.maxX = run.bounds.right();
            }
            part.runs.append(run);
            if (!isBlankForPlacing(run)) {
                part.minX = std::min(part.minX, run.bounds.left());
                part.maxX = std::max(part.maxX, run.bounds.right());
            }
        }
        for (EditLine& part : parts)
            if (!part.runs.isEmpty()) {
                buildLineText(part);
                out.append(part);
            }
    }
    return out;
}

// A line that starts with a bullet, a dash or an item number ("1.", "a)") begins an item of a list.
bool startsListItem(const EditLine& line)
{
    static const QRegularExpression marker(
        QStringLiteral("^\\s*([\\x{2022}\\x{2023}\\x{25AA}\\x{25CF}\\x{25E6}\\x{2043}\\x{2013}\\x{2014}*-]|"
                       "\\(?[0-9]{1,3}[.)]|\\(?[a-z][.)]|\\(?[ivx]{1,4}[.)])\\s"));
    return marker.match(line.text).hasMatch();
}

bool isEmptyLine(const EditLine& line)
{
    if (!trimmedWhitespace(line.text).isEmpty())
        return false;
    return std::all_of(line.runs.begin(), line.runs.end(), [](const EditRun& r) { return r.bounds.width() < 0.01; });
}

struct Group {
    QList<EditLine> lines;
    QList<QString> fonts; // each line's dominant font, computed once
};

bool groupAccepts(const Group& group, const EditLine& n, const QString& nFont)
{
    const EditLine& p = group.lines.last();
    const qreal step = p.baseline - n.baseline;
    const qreal s = n.size;
    if (group.lines.size() == 1) {
        if (!(0.85 * s < step && step < 1.9 * s))
            return false;
    } else {
        const EditLine& q = group.lines[group.lines.size() - 2];
        const qreal previous = q.baseline - p.baseline;
        if (std::fabs(step - previous) > std::max(0.2 * previous, 1.5))
            return false;
    }
    // A paragraph's first line may be indented: the second line then starts left of it and ends with it.
    const bool indented = group.lines.size() == 1 && p.minX > n.minX && p.minX - n.minX <= 4 * s
        && std::fabs(p.maxX - n.maxX) <= 1.0;
    const bool edgesAgree = std::fabs(p.minX - n.minX) <= 0.6 * s
        || std::fabs((p.minX + p.maxX) / 2 - (n.minX + n.maxX) / 2) <= 0.6 * s || indented;
    return edgesAgree && std::fabs(p.size - n.size) < 0.6 && group.fonts.last() == nFont && p.minX < n.maxX
        && n.minX < p.maxX && !startsListItem(n);
}

QList<Group> groupLines(QList<EditLine> lines)
{
    std::stable_sort(lines.begin(), lines.end(),
                     [](const EditLine& a, const EditLine& b) { return a.baseline > b.baseline; });
    QList<Group> groups;
    for (const EditLine& line : lines) {
        const QString font = dominantFontName(line.runs);
        bool placed = false;
        for (qsizetype i = groups.size() - 1; i >= 0; --i) {
            if (!groupAccepts(groups[i], line, font))
                continue;
            // An older group takes the line only across a normal line step, so that a column's paragraph does
            // not reach over whatever came between.
            const bool newest = i == groups.size() - 1;
            if (newest || groups[i].lines.last().baseline - line.baseline < 2 * line.size) {
                groups[i].lines.append(line);
                groups[i].fonts.append(font);
                placed = true;
            }
            break;
        }
        if (!placed)
            groups.append(Group{{line}, {font}});
    }
    return groups;
}

// A line flows on into the next when it spans the paragraph's width and the next line's first word would not
// have fitted after it; a line that could have taken that word ended where the author broke it (a contents
// entry, an address, a table row), whatever its width.
bool flowsOn(const EditLine& previous, const EditLine& next, qreal widest)
{
    const qreal width = previous.maxX - previous.minX;
    if (width < 0.72 * widest)
        return false;
    const QString text = trimmedWhitespace(previous.text), following = trimmedWhitespace(next.text);
    // A word broken at the line's end goes on, however short the line.
    if (text.isEmpty() || following.isEmpty() || text.endsWith(QChar(0x0002)))
        return true;
    const qreal perChar = width / qreal(text.size());
    const qsizetype firstWord = std::max<qsizetype>(following.indexOf(QLatin1Char(' ')), 0);
    const qsizetype wordLength = firstWord > 0 ? firstWord : following.size();
    return width + perChar * qreal(wordLength + 1) > widest + 0.5 * perChar;
}

qreal spread(const QList<EditLine>& lines, qreal (*edge)(const EditLine&))
{
    qreal lo = edge(lines.first()), hi = lo;
    for (const EditLine& line : lines) {
        lo = std::min(lo, edge(line));
        hi = std::max(hi, edge(line));
    }
    return hi - lo;
}

// How a paragraph's lines sit between its edges. A first line may be indented and a last line may end short
// without the paragraph being anything but left-aligned or justified: those two edges are judged without
// them, and only lines whose left edges disagree even so are centred or right-aligned.
EditableTextBlock::Alignment alignmentOf(const QList<EditLine>& lines)
{
    using Alignment = EditableTextBlock::Alignment;
    if (lines.size() < 2)
        return Alignment::left;
    auto left = [](const EditLine& l) { return l.minX; };
    auto right = [](const EditLine& l) { return l.maxX; };
    const QList<EditLine> afterFirst = lines.mid(1), beforeLast = lines.first(lines.size() - 1);
    const bool leftFlush = spread(lines, left) <= 2.0;
    const qreal indent = lines.first().minX - lines[1].minX;
    const bool leftFlushButIndent = spread(afterFirst, left) <= 2.0 && indent >= -2.0 && indent <= 4 * lines[1].size;
    // The lines that fill the measure end together; the last may end anywhere short of it.
    const bool rightFlush = spread(beforeLast, right) <= 1.0 && lines.last().maxX <= lines.first().maxX + 1.0;
    if ((leftFlush || leftFlushButIndent) && rightFlush && (beforeLast.size() >= 2 || !leftFlush))
        return Alignment::justified;
    if (leftFlush || (leftFlushButIndent && lines.size() >= 3))
        return Alignment::left;
    if (spread(lines, [](const EditLine& l) { return (l.minX + l.maxX) / 2; }) <= 2.0)
        return Alignment::center;
    if (spread(lines, right) <= 2.0)
        return Alignment::right;
    return Alignment::left;
}

// A column of a table whose rows are drawn too far apart to be one line: its short lines each share a baseline
// with a short line of another group beside it, a cell of the same row. Its lines end where the author ended
// them, as cells cut from one line do; set as a paragraph, a longer cell would push the column's other cells
// into the rows below. Lines of a page's text columns hold more words than a cell.
void markTableColumns(QList<Group>& groups)
{
    auto rowMate = [&](qsizetype g, const EditLine& line) {
        for (qsizetype o = 0; o < groups.size(); ++o)
            for (const EditLine& other : groups[o].lines)
                if (o != g && std::fabs(other.baseline - line.baseline) < 0.3 * line.size && wordCount(other) <= kCellWords
                    && (other.maxX < line.minX || other.minX > line.maxX))
                    return true;
        return false;
    };
    for (qsizetype g = 0; g < groups.size(); ++g) {
        QList<EditLine>& lines = groups[g].lines;
        if (lines.size() < 2
            || std::any_of(lines.begin(), lines.end(), [](const EditLine& l) { return wordCount(l) > kCellWords; }))
            continue;
        const auto alone = std::count_if(lines.begin(), lines.end(), [&](const EditLine& l) { return !rowMate(g, l); });
        if (alone <= 1 && alone < lines.size() - 1)
            for (EditLine& line : lines)
                line.cell = true;
    }
}

} // namespace

EditableTextBlock makeBlock(const QList<EditLine>& lines, const EditFontTable& fonts, const FontFactsQuery& facts,
                            qint64& nextID)
{
    EditableTextBlock block;
    QList<EditRun> all;
    for (const EditLine& line : lines)
        all.append(line.runs);

    std::optional<QRectF> bounds;
    for (const EditRun& run : all)
        if (run.bounds.width() > 0 || run.bounds.height() > 0)
            bounds = unite(bounds, run.bounds);
    const EditLine& first = lines.first();
    block.bounds = bounds ? *bounds : QRectF(first.minX, first.baseline, 1, first.size);
    // The leftmost origin, unless it lies far from the ink (a text matrix that starts elsewhere).
    std::optional<qreal> origin;
    for (const EditRun& run : all)
        if (!isBlankForPlacing(run))
            origin = std::min(origin.value_or(run.x), run.x);
    if (origin && std::fabs(*origin - block.bounds.left()) <= 0.5 * first.size)
        block.textLeft = origin;

    qreal widest = 0;
    for (const EditLine& line : lines)
        widest = std::max(widest, line.maxX - line.minX);
    // PDFium reads a hyphen that ends a line as U+0002, which no font draws. It stays a hyphen, and a
    // word broken across the lines is joined again without a space ("com-" "pile" gives "com-pile"): a
    // hyphen may be part of the word ("run-time"), so none is dropped, and no space lands inside a word.
    const QChar lineEndHyphen(0x0002);
    QString text = trimmedWhitespace(first.text);
    auto lineObjects = [](const EditLine& line) {
        QList<FPDF_PAGEOBJECT> objects;
        for (const EditRun& run : line.runs)
            objects.append(run.object);
        return objects;
    };
    block.lines.append(EditBlockLine{lineObjects(first), 0, text.size(), first.baseline});
    // Where most lines end where the author broke them, the block is a list: its widest line ends so too.
    QList<bool> flows;
    for (qsizetype i = 1; i < lines.size(); ++i)
        flows.append(flowsOn(lines[i - 1], lines[i], widest));
    // Lines of a table, whether cut apart at column gaps or drawn a row an object, end where their rows do.
    int spanning = 0;
    for (const EditLine& line : lines)
        spanning += std::any_of(line.runs.begin(), line.runs.end(), [](const EditRun& r) { return r.spansColumns; });
    block.table = spanning >= 2;
    const bool list = (flows.size() >= 2 && 2 * flows.count(false) > flows.size()) || block.table
        || std::any_of(lines.begin(), lines.end(), [](const EditLine& l) { return l.cell; });
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const bool goesOn = flows[i - 1] && (!list || text.endsWith(lineEndHyphen));
        if (goesOn && text.endsWith(lineEndHyphen))
            text.back() = QLatin1Char('-');
        else
            text += goesOn ? QStringLiteral(" ") : QStringLiteral("\n");
        const QString lineText = trimmedWhitespace(lines[i].text);
        block.lines.append(EditBlockLine{lineObjects(lines[i]), text.size(), lineText.size(), lines[i].baseline});
        text += lineText;
    }
    text.replace(lineEndHyphen, QLatin1Char('-'));
    block.text = text;

    block.alignment = alignmentOf(lines);
    // An indent is the first line's alone: every other line starts at one edge, and the first of a paragraph
    // (not a list's or a table's line) starts right of it by less than half the paragraph's width.
    if (lines.size() >= 2 && !list && block.alignment != EditableTextBlock::Alignment::center
        && block.alignment != EditableTextBlock::Alignment::right) {
        qreal restLeft = lines[1].minX, restRight = lines[1].minX;
        for (qsizetype i = 2; i < lines.size(); ++i) {
            restLeft = std::min(restLeft, lines[i].minX);
            restRight = std::max(restRight, lines[i].minX);
        }
        const qreal indent = first.minX - restLeft;
        if (restRight - restLeft <= 0.5 && indent > 0.5 && indent < 0.5 * block.bounds.width())
            block.firstLineIndent = indent;
    }

    block.baseFontName = dominantFontName(first.runs);
    auto representative = std::find_if(all.begin(), all.end(),
                                       [&](const EditRun& r) { return r.fontName == block.baseFontName; });
    const EditRun& rep = representative != all.end() ? *representative : all.first();
    block.color = rep.color;
    block.font = rep.font;
    if (rep.font) {
        const auto info = fonts.find(rep.font);
        block.isEmbeddedFont = info != fonts.end() && info->second.isEmbedded;
        const FontFacts f = facts ? facts(rep.font) : FontFacts{};
        block.fontFlags = f.flags;
        block.fontWeight = f.weight;
    } else {
        block.isEmbeddedFont = false;
        block.fontFlags = 0;
        block.fontWeight = 400;
    }

    block.lineHeight = lines.size() == 1 ? 1.2 * first.size
                                         : (first.baseline - lines.last().baseline) / qreal(lines.size() - 1);
    block.firstBaseline = first.baseline;
    block.fontSize = first.size;
    block.lineCount = int(lines.size());

    for (const EditRun& run : all) {
        if (run.problem) {
            block.reason = run.problem;
            break;
        }
    }
    block.isEditable = !block.reason.has_value();
    for (const EditRun& run : all)
        block.objects.append(run.object);
    block.id = nextID++;
    return block;
}

QList<EditableTextBlock> groupIntoBlocks(const QList<EditRun>& runs, const EditFontTable& fonts,
                                         const FontFactsQuery& facts, qint64& nextID)
{
    QList<EditLine> lines = placeRunsInLines(runs);
    for (EditLine& line : lines)
        buildLineText(line);
    lines.removeIf(isEmptyLine);
    lines = splitAtColumnGaps(lines);
    QList<Group> groups = groupLines(lines);
    markTableColumns(groups);
    QList<EditableTextBlock> blocks;
    for (const Group& group : groups)
        blocks.append(makeBlock(group.lines, fonts, facts, nextID));
    return blocks;
}

void inferSingleLineAlignment(QList<EditableTextBlock>& blocks, qreal pageWidth)
{
    // Decide every block against the blocks as found, not against alignments settled moments ago.
    const QList<EditableTextBlock> found = blocks;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        EditableTextBlock& block = blocks[i];
        if (block.lineCount != 1)
            continue;
        int leftMatches = 0, rightMatches = 0;
        bool onAnAxis = std::fabs(block.bounds.center().x() - pageWidth * 0.5) < 3.0;
        for (qsizetype j = 0; j < found.size(); ++j) {
            if (j == i)
                continue;
            if (std::fabs(found[j].bounds.left() - block.bounds.left()) < 1.5)
                ++leftMatches;
            if (std::fabs(found[j].bounds.right() - block.bounds.right()) < 1.5)
                ++rightMatches;
            // A heading centred over a column of text shares that column's axis.
            onAnAxis = onAnAxis
                || (found[j].lineCount > 1 && found[j].bounds.width() > block.bounds.width() + 2 * block.fontSize
                    && std::fabs(found[j].bounds.center().x() - block.bounds.center().x()) < 1.5);
        }
        if (leftMatches < rightMatches)
            block.alignment = EditableTextBlock::Alignment::right;
        else if (leftMatches == 0 && onAnAxis)
            block.alignment = EditableTextBlock::Alignment::center;
    }
}

} // namespace vmk::core::textgrouping
