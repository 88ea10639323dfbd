// Where a character a page's font lacks is drawn from: the installed face nearest the font's own design.

#include "core/pdfium/FontMatching.h"

#include "core/pdfium/EditTextRules.h"

#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>

namespace vmk::core::fontmatching {

using platform::Font;

namespace {

struct Kin {
    std::initializer_list<const char*> words; // in the lower-cased name, spaces and hyphens removed
    std::initializer_list<const char*> families; // closest first
};

// Families by the words their fonts' names carry, the most particular first (a monospaced or sans TeX font's
// name also holds the letters of a roman one). The faces drawn after a design come first (TeX's Latin Modern
// for Computer Modern, TeX Gyre and URW's for the base 14 designs), then the faces made to its metrics.
const Kin kKin[] = {
    {{"calibri", "carlito"}, {"Carlito"}},
    {{"cambria", "caladea"}, {"Caladea"}},
    {{"dejavusansmono", "bitstreamverasansmono"}, {"DejaVu Sans Mono"}},
    {{"dejavuserif", "bitstreamveraserif"}, {"DejaVu Serif"}},
    {{"dejavusans", "bitstreamverasans"}, {"DejaVu Sans"}},
    {{"cmtt", "cmitt", "cmsltt", "cmvtt", "lmmono", "lmtypewriter", "sftt", "sfit", "sfst", "cmuntypewriter"},
     {"Latin Modern Mono"}},
    {{"cmss", "lmsans", "sfss", "sfsx", "sfsi", "cmunss", "cmunsansserif"}, {"Latin Modern Sans"}},
    {{"cmcsc", "lmromancaps", "sfcc"}, {"Latin Modern Roman Caps", "Latin Modern Roman"}},
    {{"cmsl", "lmromanslant", "sfsl"}, {"Latin Modern Roman Slanted", "Latin Modern Roman"}},
    {{"cmr", "cmb", "cmti", "cmun", "cmdunh", "lmroman", "sfrm", "sfbx", "sfti", "sfbi", "sfxc"}, {"Latin Modern Roman"}},
    {{"couriernew", "cousine", "liberationmono"}, {"Liberation Mono", "TeX Gyre Cursor", "Nimbus Mono PS"}},
    {{"courier", "nimbusmono", "cursor"}, {"TeX Gyre Cursor", "Nimbus Mono PS", "Liberation Mono"}},
    {{"arialnarrow", "helveticanarrow", "nimbussansnarrow", "nimbussanln", "liberationsansnarrow", "heroscn"},
     {"Nimbus Sans Narrow", "TeX Gyre Heros Cn", "Liberation Sans Narrow"}},
    {{"arial", "arimo", "liberationsans"}, {"Liberation Sans", "TeX Gyre Heros", "Nimbus Sans"}},
    {{"helvetica", "nimbussan", "heros"}, {"TeX Gyre Heros", "Nimbus Sans", "Liberation Sans"}},
    {{"timesnewroman", "tinos", "liberationserif"}, {"Liberation Serif", "TeX Gyre Termes", "Nimbus Roman"}},
    {{"times", "nimbusrom", "termes", "stix"}, {"TeX Gyre Termes", "Nimbus Roman", "Liberation Serif"}},
    {{"palatino", "pagella", "palladio", "bookantiqua", "p052"}, {"TeX Gyre Pagella", "P052"}},
    {{"bookman", "bonum"}, {"TeX Gyre Bonum", "URW Bookman"}},
    {{"schoolbook", "schola", "c059", "centuryschl"}, {"TeX Gyre Schola", "C059"}},
    {{"avantgarde", "adventor", "urwgothic"}, {"TeX Gyre Adventor", "URW Gothic"}},
    {{"zapfchancery", "chorus", "z003"}, {"TeX Gyre Chorus", "Z003"}},
    {{"georgia", "garamond", "minion", "utopia", "charter"}, {"Liberation Serif"}},
};

QString squeezed(const QString& name)
{
    QString s = editrules::stripSubsetPrefix(name).toLower();
    s.remove(QLatin1Char(' '));
    s.remove(QLatin1Char('-'));
    s.remove(QLatin1Char('_'));
    return s;
}

} // namespace

bool standInBold(const QString& pdfFontName, int weight, int32_t flags)
{
    const QString name = squeezed(pdfFontName);
    // Converters write a stem width they guessed, and the weight read from it makes Computer Modern or
    // Courier bold: a font of a known design is bold when its name says so (TeX's by its short code).
    static const QRegularExpression boldName(QStringLiteral("bold|black|heavy|demi|medi(?!um)"));
    static const QRegularExpression texBold(QStringLiteral("^(cm(bx|b\\d|ssbx|ssdc)|sf(bx|sx|bi|bl))"));
    const bool known = std::any_of(std::begin(kKin), std::end(kKin), [&](const Kin& kin) {
        return std::any_of(kin.words.begin(), kin.words.end(), [&](const char* w) { return name.contains(QLatin1String(w)); });
    });
    if (known)
        return boldName.match(name).hasMatch() || texBold.match(name).hasMatch();
    return editrules::wantsBold(pdfFontName, weight > 0 ? weight : 400) || (flags & (1 << 18));
}

bool standInItalic(const QString& pdfFontName, int32_t flags)
{
    static const QRegularExpression texSlanted(QStringLiteral("^(cm(ti|sl|bxti|bxsl|itt|sltt|ssi)|sf(ti|sl|bi|it|st|si))"));
    // URW's short names end in "Ital" (NimbusRomNo9L-ReguItal).
    const QString name = squeezed(pdfFontName);
    return editrules::wantsItalic(pdfFontName, flags) || texSlanted.match(name).hasMatch() || name.endsWith(u"ital");
}

QStringList standInFamilies(const QString& pdfFontName, int32_t flags)
{
    const QString name = squeezed(pdfFontName);
    QStringList families;
    // The font's own family, when the page names one installed as such (Liberation, DejaVu, Carlito).
    const QString own = familyPart(platformName(pdfFontName));
    if (!own.isEmpty())
        families << own << spacedFamily(own);
    QString kinship = name; // the name and its kin's families: their words say the kind when the flags do not
    for (const Kin& kin : kKin)
        if (std::any_of(kin.words.begin(), kin.words.end(), [&](const char* w) { return name.contains(QLatin1String(w)); })) {
            for (const char* family : kin.families) {
                families.append(QLatin1String(family));
                kinship += QLatin1Char(' ') + QString::fromLatin1(family).toLower();
            }
            break;
        }
    const QString kind = fallbackFamily(kinship, flags);
    if (kind == QLatin1String("Menlo"))
        families << QStringLiteral("Liberation Mono") << QStringLiteral("DejaVu Sans Mono");
    else if (kind == QLatin1String("Times New Roman"))
        families << QStringLiteral("Liberation Serif") << QStringLiteral("DejaVu Serif");
    else
        families << QStringLiteral("Liberation Sans") << QStringLiteral("DejaVu Sans");
    families << QStringLiteral("DejaVu Sans");
    families.removeDuplicates();
    return families;
}

namespace {

// Whether the cmap table maps the character to a glyph (formats 4 and 12, the ones Unicode fonts carry).
bool mapsCharacter(const QByteArray& cmap, char32_t c)
{
    auto u16 = [&](qsizetype at) { return at + 2 <= cmap.size() ? qFromBigEndian<quint16>(cmap.constData() + at) : 0; };
    auto u32 = [&](qsizetype at) { return at + 4 <= cmap.size() ? qFromBigEndian<quint32>(cmap.constData() + at) : 0u; };
    const int count = u16(2);
    for (int i = 0; i < count; ++i) {
        const int platform = u16(4 + 8 * i), encoding = u16(6 + 8 * i);
        if (!(platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))))
            continue;
        const qsizetype at = u32(8 + 8 * i);
        const int format = u16(at);
        if (format == 4 && c <= 0xFFFF) {
            const int segments = u16(at + 6) / 2;
            const qsizetype ends = at + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
                            offsets = deltas + 2 * segments;
            for (int s = 0; s < segments; ++s) {
                if (c > char32_t(u16(ends + 2 * s)))
                    continue;
                const quint16 start = u16(starts + 2 * s);
                if (c < start)
                    break;
                const quint16 offset = u16(offsets + 2 * s);
                if (offset == 0)
                    return quint16(c + u16(deltas + 2 * s)) != 0;
                const quint16 glyph = u16(offsets + 2 * s + offset + 2 * (c - start));
                return glyph != 0;
            }
        } else if (format == 12) {
            const quint32 groups = u32(at + 12);
            for (quint32 g = 0; g < groups; ++g) {
                const qsizetype group = at + 16 + 12 * qsizetype(g);
                if (c >= u32(group) && c <= u32(group + 4))
                    return u32(group + 8) + (c - u32(group)) != 0;
            }
        }
    }
    return false;
}

} // namespace

bool drawsAll(const Font& font, const QString& text)
{
    if (!font.isValid())
        return false;
    const QByteArray cmap = font.tableData(Font::tag("cmap"));
    for (char32_t c : text.toStdU32String())
        if (!editrules::isWhitespace(c) && !editrules::isNewline(c) && !mapsCharacter(cmap, c))
            return false;
    return true;
}

Font sameFamilyStandIn(const QString& pdfFontName, const QString& text, qreal size, bool bold, bool italic,
                       int32_t flags, const FontLookup& lookup)
{
    // The very face the page names, when it is installed (its PostScript name carries weight and slant).
    const QString name = platformName(pdfFontName);
    if (const Font exact = name.isEmpty() ? Font() : lookup.named(name, size);
        hasEmbeddableOutlines(exact) && squeezed(exact.postScriptName()) == squeezed(name) && drawsAll(exact, text))
        return exact;
    for (const QString& family : standInFamilies(pdfFontName, flags)) {
        const Font f = lookup.family(family, bold, italic, size);
        // fontconfig answers any family with its best guess: only the family asked for counts.
        if (hasEmbeddableOutlines(f) && squeezed(f.familyName()) == squeezed(family) && drawsAll(f, text))
            return f;
    }
    return {};
}

} // namespace vmk::core::fontmatching
