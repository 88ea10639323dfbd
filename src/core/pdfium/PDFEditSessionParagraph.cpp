// Setting a paragraph again from its edited line on, in its own fonts, measure and alignment.

#include "core/pdfium/PDFEditSession.h"

#include "core/pdfium/EditTextRules.h"
#include "core/pdfium/FontMatching.h"
#include "core/pdfium/Paragraph.h"
#include "core/pdfium/TextGrouping.h"

#include <algorithm>
#include <cmath>

namespace vmk::core {

namespace {

constexpr qreal kMargin = 18; // a line of its own may grow to this far from the page's edges
constexpr qreal kTightestSpace = 0.67; // of a word space, in a justified line set tighter to keep the lines

} // namespace

QList<QRectF> PDFEditSession::inkNear(const QList<EditableTextBlock>& others, qreal baseline, qreal within) const
{
    QList<QRectF> row;
    for (const EditableTextBlock& other : others)
        for (const EditBlockLine& line : other.lines) {
            if (std::fabs(line.baseline - baseline) >= within)
                continue;
            std::optional<QRectF> ink;
            for (FPDF_PAGEOBJECT object : line.objects) {
                float l = 0, b = 0, r = 0, t = 0;
                if (m_api->FPDFPageObj_GetBounds(object, &l, &b, &r, &t))
                    ink = textgrouping::unite(ink, QRectF(l, b, r - l, t - b));
            }
            if (ink)
                row.append(*ink);
        }
    return row;
}

qreal PDFEditSession::rowGutter(const EditableTextBlock& block, const QList<EditableTextBlock>& others) const
{
    const qreal widest = kRowGutter * block.fontSize;
    const qreal gutter = std::min(columnGap(block, others).value_or(widest), widest);
    return std::max(gutter, kLeastRowGutter * block.fontSize);
}

std::optional<qreal> PDFEditSession::columnGap(const EditableTextBlock& block,
                                               const QList<EditableTextBlock>& others) const
{
    std::optional<qreal> gap;
    for (const EditBlockLine& line : block.lines) {
        std::optional<QRectF> own;
        for (FPDF_PAGEOBJECT object : line.objects) {
            float l = 0, b = 0, r = 0, t = 0;
            if (m_api->FPDFPageObj_GetBounds(object, &l, &b, &r, &t))
                own = textgrouping::unite(own, QRectF(l, b, r - l, t - b));
        }
        for (const QRectF& ink : own ? inkOnRow(others, line.baseline, block.fontSize) : QList<QRectF>{})
            if (ink.left() >= own->right())
                gap = std::min(gap.value_or(ink.left() - own->right()), ink.left() - own->right());
    }
    return gap;
}

std::optional<TextEditResult> PDFEditSession::retypeParagraph(const EditableTextBlock& block, const QString& newText,
                                                              const QList<EditableTextBlock>& others, int pageIndex,
                                                              FPDF_PAGE pg, std::optional<QString>& refusal,
                                                              std::optional<qreal> wrapRight)
{
    if (block.lines.isEmpty() || !paintKept(block.objects, pageIndex))
        return std::nullopt;
    // Every text object of the paragraph is a style: its font, size, matrix and colour.
    QList<FPDF_PAGEOBJECT> objects;
    QList<CodedStyle> styles;
    QHash<FPDF_PAGEOBJECT, QRectF> bounds;
    for (const EditBlockLine& line : block.lines)
        for (FPDF_PAGEOBJECT object : line.objects) {
            objects.append(object);
            styles.append(styleOf(object));
            float l = 0, b = 0, r = 0, t = 0;
            m_api->FPDFPageObj_GetBounds(object, &l, &b, &r, &t);
            bounds.insert(object, QRectF(l, b, r - l, t - b));
        }
    auto scale = [&](int style) { return std::hypot(styles[style].matrix.a, styles[style].matrix.b) * styles[style].fontSize; };
    QHash<FPDF_FONT, fontcodes::FontCodes> codes;
    const std::set<char32_t> wanted = editrules::unicodeScalarSet(editrules::removingWhitespace(newText));
    auto codesOf = [&](int style) -> const fontcodes::FontCodes& {
        FPDF_FONT font = styles[style].font;
        if (!codes.contains(font))
            codes.insert(font, fontCodes(font, pg, wanted, m_api->FPDFFont_GetIsEmbedded(font) == 1));
        return codes[font];
    };
    QHash<int, std::optional<platform::Font>> standIns;
    auto standInOf = [&](int style, const QString& text) -> std::optional<platform::Font> {
        if (!standIns.contains(style))
            standIns.insert(style, standInFace(styles[style].font, scale(style)));
        const auto& face = standIns[style];
        return face && fontmatching::drawsAll(*face, text) ? face : std::nullopt;
    };
    auto partWidth = [&](int style, const TextPart& part) -> std::optional<qreal> {
        if (part.standIn) {
            const auto face = standInOf(style, part.text);
            return face ? std::optional<qreal>(face->advanceWidth(part.text)) : std::nullopt;
        }
        const auto ems = fontcodes::measure(part.text, codesOf(style));
        return ems ? std::optional<qreal>(*ems * scale(style)) : std::nullopt;
    };
    auto partsOf = [&](int style, const QString& text) {
        if (fontcodes::encode(text, codesOf(style)))
            return QList<TextPart>{{text, false}};
        return splitByFont(text, codesOf(style));
    };
    paragraph::Metrics metrics;
    metrics.width = [&](int style, const QString& text) -> std::optional<qreal> {
        qreal total = 0;
        for (const TextPart& part : partsOf(style, text)) {
            const auto width = partWidth(style, part);
            if (!width)
                return std::nullopt;
            total += *width;
        }
        return total;
    };
    metrics.space = [&](int style) {
        const auto& c = codesOf(style);
        return (c.space ? c.advance.value(*c.space) : 0.333) * scale(style);
    };

    // The lines' words as the engine reads them, left to right.
    FPDF_TEXTPAGE textPage = m_api->FPDFText_LoadPage(pg);
    if (!textPage)
        return std::nullopt;
    struct Char {
        QString text;
        qreal x = 0;
        int style = 0;
    };
    QHash<FPDF_PAGEOBJECT, QList<Char>> charsOf;
    const QSet<int> hidden = hiddenSpaces(textPage);
    for (int i = 0, count = m_api->FPDFText_CountChars(textPage); i < count; ++i) {
        const qsizetype style = objects.indexOf(m_api->FPDFText_GetTextObject(textPage, i));
        if (style < 0)
            continue;
        char32_t c = m_api->FPDFText_GetUnicode(textPage, i);
        if (c == 0x0002)
            c = U'-';
        double x = 0, y = 0;
        m_api->FPDFText_GetCharOrigin(textPage, i, &x, &y);
        const bool blank = editrules::isWhitespace(c) || editrules::isNewline(c);
        charsOf[objects[style]].append(Char{blank ? QStringLiteral(" ") : QString::fromUcs4(&c, 1), x, int(style)});
        if (hidden.contains(i))
            charsOf[objects[style]].append(Char{QStringLiteral(" "), x, int(style)});
    }
    m_api->FPDFText_ClosePage(textPage);
    QList<paragraph::Line> lines;
    for (qsizetype li = 0; li < block.lines.size(); ++li) {
        const EditBlockLine& bl = block.lines[li];
        QList<FPDF_PAGEOBJECT> ordered = bl.objects;
        std::stable_sort(ordered.begin(), ordered.end(), [&](FPDF_PAGEOBJECT a, FPDF_PAGEOBJECT b) {
            return bounds.value(a).left() < bounds.value(b).left();
        });
        paragraph::Line line;
        line.baseline = bl.baseline;
        bool inWord = false;
        qreal wordX = 0, lastRight = -1e9;
        for (FPDF_PAGEOBJECT object : ordered) {
            const QRectF r = bounds.value(object);
            if (r.left() - lastRight > 0.18 * block.fontSize)
                inWord = false;
            for (const Char& c : charsOf.value(object)) {
                if (c.text == QLatin1String(" ")) {
                    inWord = false;
                    continue;
                }
                if (!inWord) {
                    line.words.append(paragraph::Word{QString(), c.style, false});
                    wordX = c.x;
                    if (line.words.size() == 1)
                        line.left = c.x;
                    inWord = true;
                }
                line.words.last().text += c.text;
            }
            if (!line.words.isEmpty()) {
                const auto w = metrics.width(line.words.last().style, line.words.last().text);
                line.right = std::max(line.right, w ? wordX + *w : r.right());
            }
            lastRight = r.right();
        }
        if (line.words.isEmpty())
            return std::nullopt;
        const qsizetype end = bl.start + bl.length;
        line.breakAfter = end < block.text.size() && block.text.at(end) == QLatin1Char('\n');
        const bool joined = li + 1 < block.lines.size() && block.lines[li + 1].start == end;
        line.words.last().brokenAtEnd = joined && line.words.last().text.endsWith(QLatin1Char('-'));
        lines.append(line);
    }

    paragraph::Measure measure = paragraph::measureOf(lines, block.alignment, block.lineHeight);
    if (wrapRight) {
        measure.right = *wrapRight;
    } else if (lines.size() == 1) {
        // A line of its own grows on the side its alignment leaves free, as far as the margin or the nearest
        // text beside it on its band.
        const qreal pageWidth = m_api->FPDF_GetPageWidthF(pg);
        qreal leftLimit = kMargin, rightLimit = pageWidth - kMargin;
        for (const EditableTextBlock& other : others) {
            if (other.bounds.bottom() < block.bounds.top() || other.bounds.top() > block.bounds.bottom())
                continue;
            if (other.bounds.left() >= block.bounds.right())
                rightLimit = std::min(rightLimit, other.bounds.left() - block.fontSize);
            else if (other.bounds.right() <= block.bounds.left())
                leftLimit = std::max(leftLimit, other.bounds.right() + block.fontSize);
        }
        // Hemmed in by text beside it (a table's cell), it does not wrap: what it runs into is reported.
        // (or by text on its row: a cell beside it grouped with the text of other rows).
        measure.keepLines = rightLimit < pageWidth - kMargin || leftLimit > kMargin
            || !inkOnRow(others, lines.first().baseline, block.fontSize).isEmpty();
        using A = EditableTextBlock::Alignment;
        if (block.alignment == A::center) {
            const qreal axis = (measure.left + measure.right) / 2;
            const qreal half = std::max(measure.right - axis, std::min(axis - leftLimit, rightLimit - axis));
            measure.left = measure.firstLeft = axis - half;
            measure.right = axis + half;
        } else if (block.alignment == A::right) {
            measure.left = measure.firstLeft = std::min(measure.left, leftLimit);
        } else {
            measure.right = std::max(measure.right, rightLimit);
        }
    }
    // Lines kept as the author ended them may reach past the measure, but not into the text beside them on
    // their row (the next cell): that cell would no longer read as one. Nor may a line the paragraph gains
    // land on the text below it, which stays where it is; a justified paragraph first tries to keep its
    // lines by setting its word spaces a little tighter, as a typesetter would.
    const qreal gutter = rowGutter(block, others);
    // A cell's line stays within its cell: after the column before it and before the next, and the rules
    // between (see CellRoom.h).
    using Limits = std::pair<std::optional<qreal>, std::optional<qreal>>;
    QHash<qsizetype, Limits> cellRooms;
    auto cellRoom = [&](qreal baseline) -> Limits {
        for (qsizetype li = 0; li < block.lines.size(); ++li)
            if (std::fabs(block.lines[li].baseline - baseline) < 0.5 * block.fontSize) {
                if (!cellRooms.contains(li))
                    cellRooms.insert(li, cellLimits(block, block.lines[li], others, pg));
                return cellRooms.value(li);
            }
        return {};
    };
    const bool cells = block.lines.size() > 1 && block.text.count(QLatin1Char('\n')) + 1 == block.lines.size();
    auto clash = [&](const paragraph::Result& set) -> std::optional<QString> {
        if (set.runsIntoNext)
            return EditRefusal::paragraphFull();
        for (const paragraph::Placed& word : set.words) {
            const bool gained = word.baseline < lines.last().baseline - 0.5 * block.fontSize;
            // A column of cells set again (a figure grown to the left) stays within each cell's room too.
            const bool inCell = !gained && (measure.keepLines || cells || wrapRight);
            const Limits limits = inCell ? cellRoom(word.baseline) : Limits{};
            const auto room = gained ? std::nullopt : wrapRight ? wrapRight : limits.second;
            if (!measure.keepLines && !gained && !room && !limits.first)
                continue;
            if ((room && word.x + word.width > *room + 0.01) || (limits.first && word.x < *limits.first - 0.01))
                return EditRefusal::cellTooNarrow();
            // A cell's line gained within its cell: no rule of the table where it goes or above it, up to the
            // cell's own line.
            const qreal bottom = word.baseline - 0.3 * block.fontSize;
            if (gained && wrapRight
                && shapeMeets(QRectF(measure.left, bottom, measure.right - measure.left, lines.last().baseline - bottom), pg))
                return EditRefusal::cellTooNarrow();
            // A gained line keeps at least the paragraph's line step from other text below it, all
            const QList<QRectF> near = gained ? inkNear(others, word.baseline, 0.95 * measure.lineStep)
                                              : inkOnRow(others, word.baseline, block.fontSize);
            // across the paragraph's measure: any nearer, the two would read as one.
            const qreal from = gained ? std::min(measure.left, measure.firstLeft) : word.x;
            const qreal to = gained ? measure.right : word.x + word.width;
            // A cell's room already says how near the next cell on its row it may come.
            for (const QRectF& ink : near)
                if (from < ink.right() + gutter && to > ink.left() - (room ? 0 : gutter))
                    return gained ? EditRefusal::paragraphFull() : EditRefusal::cellTooNarrow();
        }
        return std::nullopt;
    };
    auto set = paragraph::setFromEditedLine(lines, measure, newText, metrics);
    if (!set)
        return std::nullopt;
    refusal = clash(*set);
    if (refusal && block.alignment == EditableTextBlock::Alignment::justified && !measure.keepLines) {
        measure.spaceShrink = kTightestSpace;
        if (auto tighter = paragraph::setFromEditedLine(lines, measure, newText, metrics); tighter && !clash(*tighter)) {
            set = tighter;
            refusal.reset();
        }
    }
    // Lines the paragraph gains may take the content below it in its column down with them, as far as the
    // free space the column has; without that room the refusal stands.
    std::optional<RoomBelow> room;
    // Not a cell's: a table's rows below do not move for one cell.
    if (refusal == EditRefusal::paragraphFull() && !set->runsIntoNext && !measure.keepLines && !wrapRight) {
        room = roomBelow(block, std::min(measure.left, measure.firstLeft), measure.right,
                         lines.last().baseline - set->lastBaseline, pageIndex, pg);
        if (room)
            refusal.reset();
    }
    if (refusal)
        return std::nullopt;

    // The new words, each an object (parts the font lacks in the stand-in), made and read back first.
    TextEditResult result;
    QList<FPDF_PAGEOBJECT> made;
    QList<LaidOutLine> expected;
    std::optional<QRectF> written;
    auto discard = [&] {
        for (FPDF_PAGEOBJECT o : made)
            m_api->FPDFPageObj_Destroy(o);
        if (room)
            dropRoom(*room);
        return std::nullopt;
    };
    QHash<QString, QString> standInText; // by face: every character it draws in this edit
    for (const paragraph::Placed& word : set->words)
        for (const TextPart& part : partsOf(word.style, word.text))
            if (const auto face = part.standIn ? standInOf(word.style, part.text) : std::nullopt)
                standInText[face->postScriptName()] += part.text;
    for (const paragraph::Placed& word : set->words) {
        qreal x = word.x;
        for (const TextPart& part : partsOf(word.style, word.text)) {
            const auto face = part.standIn ? standInOf(word.style, part.text) : std::nullopt;
            if (part.standIn && !face)
                return discard();
            if (face)
                result.embeddedFontName = face->postScriptName();
            const QPointF origin(x, word.baseline);
            const auto object = face ? standInObject(styles[word.style], part.text, *face, origin,
                                                     standInText.value(face->postScriptName()))
                                     : codedObject(styles[word.style], part.text, codesOf(word.style), origin);
            if (!object)
                return discard();
            made.append(*object);
            expected.append(LaidOutLine{part.text, origin, 0});
            x += partWidth(word.style, part).value_or(0);
        }
        const qreal size = scale(word.style);
        written = textgrouping::unite(written, QRectF(word.x, word.baseline - 0.25 * size, word.width, 1.2 * size));
    }
    if (made.isEmpty() || !insertAndVerify(made, expected, pg))
        return discard();
    for (int li = set->firstLine; li <= set->lastLine && li < block.lines.size(); ++li)
        for (FPDF_PAGEOBJECT object : block.lines[li].objects)
            if (m_api->FPDFPage_RemoveObject(pg, object))
                m_api->FPDFPageObj_Destroy(object);
    for (FPDF_PAGEOBJECT object : made)
        m_api->FPDFPage_InsertObject(pg, object);
    if (room) {
        makeRoom(*room, pg);
        result.movedFrom = room->from;
        result.movedDown = room->drop;
    }
    result.reusedOriginalFont = !result.embeddedFontName;
    result.lineCount = set->lineCount;
    result.newBounds = written.value_or(QRectF());
    for (const EditableTextBlock& other : others)
        if (written && other.bounds.intersects(*written) && !other.bounds.intersects(block.bounds)
            && !(room && room->from.intersects(other.bounds))) {
            result.overlapsNextBlock = true;
            break;
        }
    return result;
}

} // namespace vmk::core
