/*
 * Rewrites a saved PDF so that chosen embedded fonts declared as TrueType are declared as OpenType
 * programs instead. It does this by patching a few bytes in place and renumbering the
 * cross-reference table. readXref parses the single plain table reached from the last startxref.
 * withOpenTypeFontFiles uses the table's offsets to find matching descriptors, their CIDFontType2
 * fonts and their font file streams, and collects Edit records against the input's positions. It
 * then applies those edits back to front, shifting each table offset and the startxref number by
 * the bytes gained before it. When a structure it needs cannot be read, it returns the input
 * unchanged.
 */
#include "core/pdfium/OpenTypeFontFiles.h"

#include <QList>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace vmk::core {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == '\0'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

struct Xref {
    // Keyed by object number; the first of each pair is where the entry's ten offset digits sit in
    // the file, so they can be overwritten in place.
    QMap<int, std::pair<qsizetype, qint64>> objects; // in use, by number: where its ten digits are, its offset
    qsizetype numberAt = -1;                          // startxref's number
    qsizetype numberLength = 0;
};

// The file's one plain cross-reference table; none when it has a stream instead, or an older table too.
std::optional<Xref> readXref(const QByteArray& pdf)
{
    Xref x;
    // Only the last startxref is followed; the keyword is 9 bytes, hence key + 9.
    const qsizetype key = pdf.lastIndexOf("startxref");
    if (key < 0)
        return std::nullopt;
    qsizetype at = key + 9;
    auto skip = [&] {
        while (at < pdf.size() && isSpace(pdf[at]))
            ++at;
    };
    // Reads at most 12 digits (value -1 when none); fails on no digit or a thirteenth one, so an
    // overlong number is refused rather than cut.
    auto number = [&](qint64& value) {
        const qsizetype from = at;
        while (at < pdf.size() && isDigit(pdf[at]) && at - from < 12)
            ++at;
        value = at > from ? pdf.mid(from, at - from).toLongLong() : -1;
        return at > from && (at == pdf.size() || !isDigit(pdf[at]));
    };
    skip();
    x.numberAt = at;
    qint64 table = 0;
    // The number must land on the "xref" keyword itself; a cross-reference stream or a stale
    // offset fails here.
    if (!number(table) || table >= pdf.size() || pdf.mid(table, 4) != "xref")
        return std::nullopt;
    x.numberLength = at - x.numberAt;
    at = qsizetype(table) + 4;
    for (skip(); at < pdf.size() && pdf.mid(at, 7) != "trailer"; skip()) {
        qint64 first = 0, count = 0;
        if (!number(first))
            return std::nullopt;
        skip();
        // Object numbers are capped at 2^23, which bounds the entry loop and keeps first + i
        // within int.
        if (!number(count) || first + count > (1 << 23))
            return std::nullopt;
        for (qint64 i = 0; i < count; ++i) {
            skip();
            const qsizetype digits = at;
            qint64 offset = 0, generation = 0;
            // Offsets must be exactly ten digits, the fixed width the later rewrite depends on.
            if (!number(offset) || at - digits != 10)
                return std::nullopt;
            skip();
            if (!number(generation))
                return std::nullopt;
            skip();
            const char kind = at < pdf.size() ? pdf[at++] : '\0';
            if (kind == 'n')
                x.objects.insert(int(first + i), {digits, offset});
            else if (kind != 'f')
                return std::nullopt;
        }
    }
    const QByteArray trailer = pdf.mid(at, key - at);
    // The trailer runs from "trailer" to startxref; /Prev or /XRefStm would mean other tables
    // whose offsets this code never updates.
    if (at >= pdf.size() || trailer.contains("/Prev") || trailer.contains("/XRefStm"))
        return std::nullopt;
    return x;
}

// An object's dictionary: its bytes from "N G obj" up to its stream data or its end.
QByteArray head(const QByteArray& pdf, qint64 offset)
{
    qsizetype end = pdf.indexOf("endobj", offset);
    if (end < 0)
        end = pdf.size();
    // Stopping at "stream" keeps binary stream data out of the searches; the first plain
    // occurrence of either word ends the head.
    const qsizetype stream = pdf.indexOf("stream", offset);
    if (stream >= 0 && stream < end)
        end = stream;
    return pdf.mid(offset, end - offset);
}

struct Edit {
    qsizetype at;
    qsizetype length;
    QByteArray with;
};

} // namespace

QByteArray withOpenTypeFontFiles(const QByteArray& saved, const QSet<QByteArray>& names)
{
    if (names.isEmpty())
        return saved;
    const std::optional<Xref> xref = readXref(saved);
    if (!xref)
        return saved;
    static const QRegularExpression fontName(QStringLiteral("/FontName\\s*/([^\\s/<>\\[\\]()%{}]+)"));
    static const QRegularExpression fontFile(QStringLiteral("/FontFile2\\s*(\\d+)\\s+\\d+\\s+R"));
    static const QRegularExpression descriptor(QStringLiteral("/FontDescriptor\\s*(\\d+)\\s+\\d+\\s+R"));
    static const QRegularExpression length1(QStringLiteral("/Length1\\s*\\d+"));

    QList<Edit> edits;
    QSet<int> descriptors, files;
    QList<std::pair<qint64, QString>> fonts; // the other dictionaries that may name a descriptor
    for (auto it = xref->objects.cbegin(); it != xref->objects.cend(); ++it) {
        const qint64 offset = it.value().second;
        const QByteArray dict = head(saved, offset);
        // CID fonts wait until every descriptor is known, since the map's number order may put a
        // font before its descriptor.
        if (dict.contains("/CIDFontType2")) {
            fonts.append({offset, QString::fromLatin1(dict)});
            continue;
        }
        if (!dict.contains("/FontFile2"))
            continue;
        const QString text = QString::fromLatin1(dict);
        const QRegularExpressionMatch name = fontName.match(text);
        const QRegularExpressionMatch file = fontFile.match(text);
        if (!name.hasMatch() || !file.hasMatch() || !names.contains(name.captured(1).toLatin1()))
            continue;
        descriptors.insert(it.key());
        files.insert(file.captured(1).toInt());
        // "/FontFile" is 9 characters, so +9 is the '2' turned into '3'; Latin-1 keeps character
        // and byte positions equal.
        edits.append({offset + file.capturedStart() + 9, 1, "3"});
    }
    for (const auto& [offset, text] : std::as_const(fonts)) {
        // "/CIDFontType" is 12 characters, so the edit below turns its final '2' into '0'.
        const QRegularExpressionMatch d = descriptor.match(text);
        // A glyph map would give the CIDs another meaning than glyph indices: such a font is not one of ours.
        if (d.hasMatch() && descriptors.contains(d.captured(1).toInt()) && !text.contains(QLatin1String("/CIDToGIDMap")))
            edits.append({offset + text.indexOf(QLatin1String("/CIDFontType2")) + 12, 1, "0"});
    }
    for (int number : std::as_const(files)) {
        const auto it = xref->objects.constFind(number);
        // A file stream missing from the table leaves the whole file untouched rather than half
        // converted.
        if (it == xref->objects.constEnd())
            return saved;
        const qint64 offset = it->second;
        const QString text = QString::fromLatin1(head(saved, offset));
        // Length1 is a TrueType program's length; an OpenType program is told by its subtype instead.
        if (const QRegularExpressionMatch m = length1.match(text); m.hasMatch())
            edits.append({offset + m.capturedStart(), m.capturedLength(), "/Subtype/OpenType"});
        else if (const qsizetype open = text.indexOf(QLatin1String("<<")); open >= 0)
            edits.append({offset + open + 2, 0, "/Subtype/OpenType"});
        else
            return saved;
    }
    if (edits.isEmpty())
        return saved;

    // Descending positions: applying edits back to front keeps each remaining edit's input
    // position valid.
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at > b.at; });
    // Net bytes gained before a position. Example: "/Length1 1234" (13 bytes) becoming
    // "/Subtype/OpenType" (17) gives +4, so an object at 5000 is written as 0000005004.
    auto shiftBefore = [&](qint64 offset) {
        qint64 shift = 0;
        for (const Edit& e : std::as_const(edits))
            if (e.at < offset)
                shift += e.with.size() - e.length;
        return shift;
    };
    QByteArray out = saved;
    // The table's digits first (they keep their width), then the edits, all of them before the table.
    for (const auto& [digits, offset] : xref->objects)
        out.replace(digits, 10, QByteArray::number(offset + shiftBefore(offset)).rightJustified(10, '0'));
    // Read before any replacement; the startxref number goes last because its width may change.
    qint64 table = saved.mid(xref->numberAt, xref->numberLength).toLongLong();
    for (const Edit& e : std::as_const(edits))
        out.replace(e.at, e.length, e.with);
    // table + 1 includes every edit before the table's first byte, which is where all objects lie.
    const qint64 total = shiftBefore(table + 1);
    out.replace(xref->numberAt + total, xref->numberLength, QByteArray::number(table + total));
    return out;
}

} // namespace vmk::core
