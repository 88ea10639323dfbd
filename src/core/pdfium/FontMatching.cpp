/*
 * Picks an installed font to stand in for a PDF font and builds the font-file bytes the engine
 * embeds. Matching goes from the PDF name through an exact face, its family, a generic serif, sans
 * or fixed-pitch family, a fontconfig substitute and at last the system font, all through a
 * FontLookup whose installed() form calls FontService. Because the engine writes TrueType
 * programs, matchSystemFont then swaps a match without glyf outlines for a TrueType face of the
 * same kind. The file builders copy a face's tables into a new sfnt directory, and can rewrite the
 * PostScript name and, for CFF faces, the hhea ascent and descent.
 */
#include "core/pdfium/FontMatching.h"

#include "core/pdfium/EditTextRules.h"

#include "platform/fonts/FontService.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>

namespace vmk::core::fontmatching {

using platform::Font;
using platform::FontService;

namespace {
// Table tags as big-endian four-byte values, checked against Font::tableTags() to tell the outline
// formats apart.
constexpr quint32 glyf = 0x676C7966;
constexpr quint32 cff = 0x43464620; // "CFF "
} // namespace

FontLookup FontLookup::installed()
{
    FontLookup l;
    // Each callback forwards to FontService. matchAnySystemFont checks substitute before calling
    // it, so a lookup built some other way may leave that one unset.
    l.named = [](const QString& name, qreal size) { return FontService::fontNamed(name, size); };
    l.family = [](const QString& family, bool bold, bool italic, qreal size) {
        return FontService::fontForFamily(family, bold, italic, size);
    };
    l.substitute = [](const QString& family, bool bold, bool italic, qreal size) {
        return FontService::substituteForFamily(family, bold, italic, size);
    };
    l.system = [](qreal size) { return FontService::systemFont(size); };
    return l;
}

QString platformName(const QString& pdfFontName)
{
    // "ABCDEF+Arial,Bold" becomes "Arial-Bold": the subset tag goes, and the comma becomes the
    // hyphen that familyPart splits on.
    QString name = editrules::stripSubsetPrefix(pdfFontName);
    name.replace(QLatin1Char(','), QLatin1Char('-'));
    return name;
}

QString familyPart(const QString& name)
{
    // Keeps what comes before the first hyphen: "ArialMT-Bold" gives "ArialMT", then "Arial" once
    // the MT ending is chopped. A family that is only "MT" or "PS" stays whole.
    QString family = name.section(QLatin1Char('-'), 0, 0);
    // Only as endings: TeX's CMTT10 and CMTI10 carry the same letters inside.
    for (const QLatin1String tail : {QLatin1String("MT"), QLatin1String("PS")})
        if (family.endsWith(tail) && family.size() > tail.size())
            family.chop(tail.size());
    return family;
}

QString spacedFamily(const QString& family)
{
    static const QRegularExpression camel(QStringLiteral("([a-z])([A-Z])"));
    QString spaced = family;
    // Puts a space at each change from lower to upper case, so "TimesNewRoman" becomes "Times New
    // Roman".
    spaced.replace(camel, QStringLiteral("\\1 \\2"));
    return spaced;
}

QString fallbackFamily(const QString& name, int32_t flags)
{
    const QString lower = name.toLower();
    auto containsAny = [&](std::initializer_list<const char*> words) {
        return std::any_of(words.begin(), words.end(), [&](const char* w) { return lower.contains(QLatin1String(w)); });
    };
    // Flag bit 1 (fixed pitch) or a monospace word is checked first, then flag bit 2 (serif) or a
    // serif word, and anything else is sans. "CourierNew" gives Menlo, "Georgia-Bold" gives Times
    // New Roman and "Arial" gives Helvetica.
    if ((flags & 1) || containsAny({"mono", "courier", "consol"}))
        return QStringLiteral("Menlo");
    if ((flags & 2)
        || containsAny({"times", "serif", "georgia", "garamond", "roman", "cambria", "minion", "palatino", "book"}))
        return QStringLiteral("Times New Roman");
    return QStringLiteral("Helvetica");
}

bool hasTrueTypeOutlines(const Font& font)
{
    return font.isValid() && font.tableTags().contains(glyf);
}

bool hasCffOutlines(const Font& font)
{
    return font.isValid() && font.tableTags().contains(cff);
}

bool hasEmbeddableOutlines(const Font& font)
{
    return hasTrueTypeOutlines(font) || hasCffOutlines(font);
}

Font embeddableStandIn(const Font& found, const QString& pdfFontName, qreal size, bool bold, bool italic,
                       int32_t flags, const FontLookup& lookup)
{
    // A face with a glyf table is returned as it is; an invalid found font goes on to the search
    // below.
    if (hasTrueTypeOutlines(found))
        return found;
    // A face with CFF or Type 1 outlines cannot be embedded as the TrueType program the engine writes:
    // take a TrueType face of the same kind (serif, sans or fixed pitch), weight and slant instead.
    const QString kind = fallbackFamily(
        platformName(pdfFontName) + QLatin1Char(' ') + (found.isValid() ? found.familyName() : QString()),
        flags | (found.isValid() && found.isFixedPitch() ? 1 : 0));
    QStringList families;
    if (kind == QLatin1String("Menlo"))
        families = {QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")};
    else if (kind == QLatin1String("Times New Roman"))
        families = {QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")};
    else
        families = {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
    // The two families are tried in order and the first with glyf outlines is kept. When neither
    // has them, the empty Font tells matchSystemFont to keep its first match.
    for (const QString& family : families) {
        const Font f = lookup.family(family, bold, italic, size);
        if (hasTrueTypeOutlines(f))
            return f;
    }
    return {};
}

Font matchSystemFont(const QString& pdfFontName, qreal size, bool bold, bool italic, int32_t flags,
                     const FontLookup& lookup)
{
    const Font found = matchAnySystemFont(pdfFontName, size, bold, italic, flags, lookup);
    const Font standIn = embeddableStandIn(found, pdfFontName, size, bold, italic, flags, lookup);
    return standIn.isValid() ? standIn : found;
}

Font matchAnySystemFont(const QString& pdfFontName, qreal size, bool bold, bool italic, int32_t flags,
                        const FontLookup& lookup)
{
    const QString name = platformName(pdfFontName);
    if (!name.isEmpty()) {
        // The named lookup may answer with some other face, so its answer counts only when its
        // PostScript or family name equals the requested name, ignoring case.
        const Font exact = lookup.named(name, size);
        if (exact.isValid()
            && (exact.postScriptName().compare(name, Qt::CaseInsensitive) == 0
                || exact.familyName().compare(name, Qt::CaseInsensitive) == 0))
            return exact;
    }

    const QString family = familyPart(name);
    if (!family.isEmpty()) {
        // The family is tried as given, then with spaces added, so "TimesNewRoman" can still reach
        // "Times New Roman".
        for (const QString& candidate : {family, spacedFamily(family)}) {
            const Font f = lookup.family(candidate, bold, italic, size);
            if (f.isValid())
                return f;
        }
    }

    const QString fallback = fallbackFamily(name, flags);
    // The generic family is asked for by family, with weight and slant, and then by plain name.
    if (Font f = lookup.family(fallback, bold, italic, size); f.isValid())
        return f;
    if (Font f = lookup.named(fallback, size); f.isValid())
        return f;
    // The fallback families are rarely installed here; fontconfig's stand-ins keep the serif, sans or
    // fixed-pitch look (a metric-compatible face where one is configured) before the plain system font.
    if (lookup.substitute) {
        // "Courier New" leads fontconfig to a metric-compatible fixed-pitch face where one is installed.
        const QString generic = fallback == QLatin1String("Menlo") ? QStringLiteral("Courier New") : fallback;
        if (Font f = lookup.substitute(generic, bold, italic, size); f.isValid())
            return f;
    }
    // Whatever the system callback gives is the final answer when every earlier step failed.
    return lookup.system(size);
}

std::optional<QByteArray> makeFontFile(QList<std::pair<quint32, QByteArray>> tables)
{
    // Tables are sorted by tag for the directory, and the stable sort keeps duplicate tags in
    // their given order. With no tables, or with neither glyf nor CFF outlines, no file is made.
    std::stable_sort(tables.begin(), tables.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const bool hasGlyf = std::any_of(tables.begin(), tables.end(), [](const auto& t) { return t.first == glyf; });
    const bool hasCff = std::any_of(tables.begin(), tables.end(), [](const auto& t) { return t.first == cff; });
    if (tables.isEmpty() || (!hasGlyf && !hasCff))
        return std::nullopt;

    const quint16 numTables = quint16(tables.size());
    // power is the largest power of two not above the table count, and log2 is its exponent. For 9
    // tables these are 8 and 3, so the header gets search range 128, entry selector 3 and range
    // shift 16.
    quint16 power = 1, log2 = 0;
    while (power * 2 <= numTables) {
        power *= 2;
        ++log2;
    }
    // The 12-byte header and one 16-byte record per table come first, zero-filled; each table's
    // data is then appended after them in sorted order.
    QByteArray file(12 + 16 * numTables, '\0');
    auto put32 = [&](qsizetype at, quint32 v) { qToBigEndian(v, file.data() + at); };
    auto put16 = [&](qsizetype at, quint16 v) { qToBigEndian(v, file.data() + at); };
    // The sfnt version marks CFF outlines when a CFF table is present and TrueType outlines
    // otherwise.
    put32(0, hasCff ? 0x4F54544F : 0x00010000);
    put16(4, numTables);
    put16(6, quint16(16 * power));
    put16(8, log2);
    put16(10, quint16(16 * numTables - 16 * power));

    for (qsizetype i = 0; i < tables.size(); ++i) {
        QByteArray data = tables[i].second;
        const qsizetype length = data.size();
        // Each table is zero-padded to a four-byte boundary so the next one starts aligned: a
        // 13-byte table gets 3 bytes.
        data.append(QByteArray((4 - length % 4) % 4, '\0'));
        quint32 sum = 0;
        // The checksum adds up the padded table as big-endian 32-bit words; quint32 wraps on
        // overflow.
        for (qsizetype at = 0; at < data.size(); at += 4)
            sum += qFromBigEndian<quint32>(data.constData() + at);
        const qsizetype record = 12 + 16 * i;
        put32(record, tables[i].first);
        put32(record + 4, sum);
        // The offset is the file's size before this table is appended, and the recorded length is
        // the unpadded one.
        put32(record + 8, quint32(file.size()));
        put32(record + 12, quint32(length));
        file.append(data);
    }
    return file;
}

std::optional<QByteArray> makeFontFile(const Font& font)
{
    if (!font.isValid())
        return std::nullopt;
    QList<std::pair<quint32, QByteArray>> tables;
    // Copies every table the face reports and drops any that reads back empty.
    for (quint32 tag : font.tableTags()) {
        QByteArray data = font.tableData(tag);
        if (!data.isEmpty())
            tables.append({tag, data});
    }
    return makeFontFile(tables);
}

std::optional<QByteArray> renamedNameTable(const QByteArray& table, const QString& postScriptName)
{
    // The six-byte header holds the format, the record count and the storage offset. A record list
    // or storage offset that runs past the data makes the table unusable.
    if (table.size() < 6)
        return std::nullopt;
    QByteArray out = table;
    const quint16 count = qFromBigEndian<quint16>(out.constData() + 2);
    const quint16 storage = qFromBigEndian<quint16>(out.constData() + 4);
    if (6 + 12 * qsizetype(count) > out.size() || storage > out.size())
        return std::nullopt;
    QByteArray utf16;
    // Records of the Unicode and Windows platforms (0 and 3) take UTF-16 big-endian; the others
    // take Latin-1 bytes.
    for (QChar c : postScriptName) {
        char be[2];
        qToBigEndian(c.unicode(), be);
        utf16.append(be, 2);
    }
    const QByteArray ascii = postScriptName.toLatin1();
    qsizetype wideAt = -1, narrowAt = -1; // where each form of the new name was appended, from storage
    for (quint16 i = 0; i < count; ++i) {
        const qsizetype record = 6 + 12 * qsizetype(i);
        // Only records with name ID 6, the PostScript name, are rewritten; all others keep their
        // strings.
        if (qFromBigEndian<quint16>(out.constData() + record + 6) != 6)
            continue;
        const quint16 platform = qFromBigEndian<quint16>(out.constData() + record);
        const bool wide = platform == 0 || platform == 3;
        qsizetype& at = wide ? wideAt : narrowAt;
        const QByteArray& bytes = wide ? utf16 : ascii;
        // The new name is appended once per encoding, and every matching record of that encoding
        // points at the same bytes, measured from the start of string storage.
        if (at < 0) {
            at = out.size() - storage;
            out.append(bytes);
        }
        // Offsets and lengths are 16-bit fields, so a name that cannot fit them gives no table at
        // all.
        if (at > 0xFFFF || bytes.size() > 0xFFFF)
            return std::nullopt;
        // Written only now: appending may have moved the table's bytes.
        qToBigEndian(quint16(bytes.size()), out.data() + record + 8);
        qToBigEndian(quint16(at), out.data() + record + 10);
    }
    return out;
}

QString taggedName(const QString& postScriptName)
{
    QString tag;
    // Six random capitals and "+" form a tag that stripSubsetPrefix removes again.
    for (int i = 0; i < 6; ++i)
        tag += QChar(u'A' + QRandomGenerator::global()->bounded(26));
    return tag + QLatin1Char('+') + postScriptName;
}

std::optional<QByteArray> makeFontFile(const Font& font, const QString& postScriptName)
{
    if (!font.isValid())
        return std::nullopt;
    QList<std::pair<quint32, QByteArray>> tables;
    for (quint32 tag : font.tableTags()) {
        QByteArray data = font.tableData(tag);
        // A name table that cannot be rewritten is kept as it was rather than dropped.
        if (tag == Font::tag("name"))
            data = renamedNameTable(data, postScriptName).value_or(data);
        if (!data.isEmpty())
            tables.append({tag, data});
    }
    return makeFontFile(tables);
}

std::optional<QByteArray> makeOpenTypeFile(const Font& font, const QString& postScriptName)
{
    // Only faces with a CFF table qualify. The file holds just the nine listed tables, and any
    // that reads back empty is left out.
    if (!hasCffOutlines(font))
        return std::nullopt;
    QList<std::pair<quint32, QByteArray>> tables;
    const QByteArray os2 = font.tableData(Font::tag("OS/2"));
    for (const char* tag : {"CFF ", "cmap", "head", "hhea", "hmtx", "maxp", "name", "OS/2", "post"}) {
        const quint32 t = qFromBigEndian<quint32>(tag);
        QByteArray data = font.tableData(t);
        if (t == Font::tag("name"))
            data = renamedNameTable(data, postScriptName).value_or(data);
        // The engine gives the PDF font the ascent and descent of hhea, which in TeX's and URW's faces
        // reach over accented capitals: readers would draw selections and find lines a head taller than the
        // page's own text. The typographic ones are what a PDF font's ascent and descent mean.
        const qint16 typoAscender = os2.size() >= 72 ? qFromBigEndian<qint16>(os2.constData() + 68) : 0;
        const qint16 typoDescender = os2.size() >= 72 ? qFromBigEndian<qint16>(os2.constData() + 70) : 0;
        // hhea's ascender and descender, at offsets 4 and 6, are replaced only when the
        // typographic ascent is positive and the descent is not.
        if (t == Font::tag("hhea") && data.size() >= 8 && typoAscender > 0 && typoDescender <= 0) {
            qToBigEndian(typoAscender, data.data() + 4);
            qToBigEndian(typoDescender, data.data() + 6);
        }
        if (!data.isEmpty())
            tables.append({t, data});
    }
    return makeFontFile(tables);
}

} // namespace vmk::core::fontmatching
