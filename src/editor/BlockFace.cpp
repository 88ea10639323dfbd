#include "editor/BlockFace.h"

#include "core/pdfium/EditTextRules.h"
#include "core/pdfium/FontMatching.h"
#include "core/pdfium/PDFEditSession.h"
#include "platform/fonts/FontService.h"

#include <QCryptographicHash>
#include <QFontDatabase>
#include <QHash>
#include <QRawFont>
#include <QRegularExpression>
#include <QtEndian>

#include <cmath>

namespace vmk::blockface {

QByteArray embeddedProgram(const core::PDFEditSession& session, core::FPDF_FONT font)
{
    const core::PDFiumAPI* api = session.api();
    if (!api || !font || api->FPDFFont_GetIsEmbedded(font) != 1)
        return {};
    size_t length = 0;
    if (!api->FPDFFont_GetFontData(font, nullptr, 0, &length) || length == 0 || length > (64u << 20))
        return {};
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    if (!api->FPDFFont_GetFontData(font, reinterpret_cast<uint8_t*>(bytes.data()), length, &length))
        return {};
    bytes.truncate(qsizetype(length));
    return bytes;
}

namespace {

quint32 be32(const QByteArray& b, qsizetype at)
{
    return at + 4 <= b.size() ? qFromBigEndian<quint32>(b.constData() + at) : 0;
}

quint16 be16(const QByteArray& b, qsizetype at)
{
    return at + 2 <= b.size() ? qFromBigEndian<quint16>(b.constData() + at) : 0;
}

// An sfnt program (TrueType or OpenType) maps characters only through a Unicode subtable of its cmap; a subset
// with only a symbol or Macintosh map holds the document's codes, which would show other letters.
bool mapsCharacters(const QByteArray& program)
{
    const quint32 version = be32(program, 0);
    if (version != 0x00010000 && version != 0x74727565 /* true */ && version != 0x4F54544F /* OTTO */)
        return true; // Type 1 and bare CFF: FreeType maps characters by glyph name
    const int tables = be16(program, 4);
    for (int i = 0; i < tables; ++i) {
        const qsizetype record = 12 + 16 * i;
        if (be32(program, record) != 0x636D6170) // cmap
            continue;
        const qsizetype cmap = be32(program, record + 8);
        const int subtables = be16(program, cmap + 2);
        for (int s = 0; s < subtables; ++s) {
            const int platform = be16(program, cmap + 4 + 8 * s), encoding = be16(program, cmap + 6 + 8 * s);
            if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10)))
                return true;
        }
        return false;
    }
    return false;
}

QString familyKey(const QString& name)
{
    QString key = core::fontmatching::familyPart(core::fontmatching::platformName(name)).toLower();
    key.remove(QLatin1Char(' '));
    static const QRegularExpression styleTail(QStringLiteral("(regular|book|medium|bold|italic|oblique)+$"));
    const QString trimmed = QString(key).remove(styleTail);
    return trimmed.isEmpty() ? key : trimmed;
}

// "roman", "sans" or "mono" for a Computer Modern or Latin Modern family key; empty for any other.
QString modernDesign(const QString& key)
{
    static const QRegularExpression mono(QStringLiteral("^(cm(tt|itt|sltt|vtt)|sf(tt|it|st)|lmmono\\D*|lmtypewriter\\D*)\\d*$"));
    static const QRegularExpression sans(QStringLiteral("^(cmss\\D*|sfs[sxi]|lmsans\\D*)\\d*$"));
    static const QRegularExpression roman(
        QStringLiteral("^(cm(r|b|bx|ti|sl|bxti|bxsl|csc|dunh|u)|sf(rm|bx|ti|sl|bi|cc|xc)|lmr|lmroman\\D*)\\d*$"));
    if (mono.match(key).hasMatch())
        return QStringLiteral("mono");
    if (sans.match(key).hasMatch())
        return QStringLiteral("sans");
    return roman.match(key).hasMatch() ? QStringLiteral("roman") : QString();
}

} // namespace

QString loadProgram(const QByteArray& program)
{
    static QHash<QByteArray, QString> loaded; // by digest: each program is added to the database once
    if (program.isEmpty())
        return {};
    const QByteArray digest = QCryptographicHash::hash(program, QCryptographicHash::Sha1);
    if (const auto it = loaded.constFind(digest); it != loaded.constEnd())
        return *it;
    QString family;
    if (mapsCharacters(program)) {
        const int id = QFontDatabase::addApplicationFontFromData(program);
        if (id >= 0)
            family = QFontDatabase::applicationFontFamilies(id).value(0);
    }
    loaded.insert(digest, family);
    return family;
}

Faces blockFaces(const core::PDFEditSession* session, const core::EditableTextBlock& block)
{
    Faces faces;
    const QByteArray program = session && block.isEmbeddedFont ? embeddedProgram(*session, block.font) : QByteArray();
    const QRawFont raw(program, 12);
    if (raw.isValid() && mapsCharacters(program)) {
        // Most of the block's characters must come from the program, or it is not the face people see.
        int drawn = 0, letters = 0;
        for (const QChar c : block.text) {
            if (c.isSpace())
                continue;
            ++letters;
            drawn += raw.supportsCharacter(c);
        }
        if (letters > 0 && drawn * 10 >= letters * 6) {
            // A family already installed is the same face, whole: the program is not added beside it, where
            // a subset would answer for that family's name everywhere in the application.
            const platform::Font installed =
                platform::FontService::fontForFamily(raw.familyName(), raw.weight() >= QFont::DemiBold,
                                                     raw.style() != QFont::StyleNormal, block.fontSize);
            const QString family = installed.isValid() ? installed.toQFont(12).family() : loadProgram(program);
            if (!family.isEmpty()) {
                faces.families.append(family);
                faces.own = true;
            }
        }
    }
    const bool bold = core::fontmatching::standInBold(block.baseFontName, block.fontWeight, block.fontFlags);
    const bool italic = core::fontmatching::standInItalic(block.baseFontName, block.fontFlags);
    // Beside the block's own program, the face a save draws the characters it lacks with (its family or
    // design); the installed match of its kind when that program is not shown.
    platform::Font matched = faces.own ? core::fontmatching::sameFamilyStandIn(block.baseFontName, QStringLiteral("a"),
                                                                               block.fontSize, bold, italic, block.fontFlags)
                                       : platform::Font();
    if (!matched.isValid())
        matched = core::fontmatching::matchSystemFont(block.baseFontName, block.fontSize, bold, italic, block.fontFlags);
    if (matched.isValid()) {
        const QString family = matched.toQFont(12).family();
        if (!faces.families.contains(family))
            faces.families.append(family);
    }
    return faces;
}

bool isJustified(const core::PDFEditSession& session, const core::EditableTextBlock& block)
{
    const core::PDFiumAPI* api = session.api();
    if (!api || block.lines.size() < 3)
        return false;
    for (qsizetype i = 0; i + 1 < block.lines.size(); ++i) {
        float right = -1e9f;
        for (core::FPDF_PAGEOBJECT o : block.lines[i].objects) {
            float l = 0, b = 0, r = 0, t = 0;
            if (api->FPDFPageObj_GetBounds(o, &l, &b, &r, &t))
                right = std::max(right, r);
        }
        if (std::fabs(right - block.bounds.right()) > 1)
            return false;
    }
    return true;
}

bool looksAlike(const QString& blockFontName, const QString& standInName)
{
    const QString a = familyKey(blockFontName), b = familyKey(standInName);
    if (a == b)
        return true;
    // Faces drawn to another's metrics and look, by family key.
    static const QList<QStringList> alike = {
        {QStringLiteral("times"), QStringLiteral("timesnewroman"), QStringLiteral("liberationserif"),
         QStringLiteral("nimbusroman"), QStringLiteral("nimbusromno9l"), QStringLiteral("texgyretermes"), QStringLiteral("tinos")},
        {QStringLiteral("helvetica"), QStringLiteral("arial"), QStringLiteral("liberationsans"), QStringLiteral("nimbussans"),
         QStringLiteral("nimbussansl"), QStringLiteral("texgyreheros"), QStringLiteral("arimo")},
        {QStringLiteral("courier"), QStringLiteral("couriernew"), QStringLiteral("liberationmono"), QStringLiteral("nimbusmono"),
         QStringLiteral("nimbusmonol"), QStringLiteral("nimbusmonops"), QStringLiteral("texgyrecursor"), QStringLiteral("cousine")},
        {QStringLiteral("arialnarrow"), QStringLiteral("helveticanarrow"), QStringLiteral("liberationsansnarrow"),
         QStringLiteral("nimbussansnarrow")},
        {QStringLiteral("palatino"), QStringLiteral("palatinolinotype"), QStringLiteral("bookantiqua"),
         QStringLiteral("urwpalladiol"), QStringLiteral("p052"), QStringLiteral("texgyrepagella")},
        {QStringLiteral("centuryschoolbook"), QStringLiteral("newcenturyschlbk"), QStringLiteral("c059"),
         QStringLiteral("texgyreschola")},
        {QStringLiteral("avantgarde"), QStringLiteral("urwgothic"), QStringLiteral("texgyreadventor")},
        {QStringLiteral("zapfchancery"), QStringLiteral("z003"), QStringLiteral("texgyrechorus")},
        {QStringLiteral("bookman"), QStringLiteral("urwbookman"), QStringLiteral("texgyrebonum")},
        {QStringLiteral("calibri"), QStringLiteral("carlito")},
        {QStringLiteral("cambria"), QStringLiteral("caladea")},
        {QStringLiteral("georgia"), QStringLiteral("gelasio")},
        {QStringLiteral("dejavusans"), QStringLiteral("bitstreamverasans")},
        {QStringLiteral("dejavuserif"), QStringLiteral("bitstreamveraserif")},
        {QStringLiteral("dejavusansmono"), QStringLiteral("bitstreamverasansmono")},
    };
    for (const QStringList& group : alike)
        if (group.contains(a) && group.contains(b))
            return true;
    // Computer Modern (and its EC and CM-Super cuts) and Latin Modern, of any weight, slant and design size.
    const QString design = modernDesign(a);
    return !design.isEmpty() && design == modernDesign(b);
}

} // namespace vmk::blockface
