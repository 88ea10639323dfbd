// Matching installed fonts to PDF fonts, and rebuilding font files for embedding.

#include "core/pdfium/FontMatching.h"

#include "platform/fonts/FontService.h"

#include <QtEndian>

#include <gtest/gtest.h>

using namespace vmk::core::fontmatching;
using vmk::platform::Font;
using vmk::platform::FontService;

namespace {

// Records every look-up; answers only the names and families listed.
struct RecordingLookup {
    // Every call to any of the four look-ups appends a tagged entry, so a test can compare the
    // exact order in which they were tried.
    QStringList attempts;
    // Only names in knownNames answer the named look-up, and only families in knownFamilies answer
    // the family look-up.
    QStringList knownNames, knownFamilies;
    // What a known name or family returns; a test may set it to an invalid Font to see the match
    // refused.
    Font answer = FontService::fontNamed(QStringLiteral("DejaVuSans"));
    // The system look-up always returns this face, so it is the last answer when nothing else
    // answers.
    Font systemAnswer = FontService::fontNamed(QStringLiteral("DejaVuSerif"));

    FontLookup lookup()
    {
        FontLookup l;
        l.named = [this](const QString& name, qreal) {
            attempts << QStringLiteral("name:") + name;
            return knownNames.contains(name) ? answer : Font();
        };
        l.family = [this](const QString& family, bool bold, bool italic, qreal) {
            // Style is recorded as suffixes, for example "family:Arial+b+i" for a bold italic
            // request.
            attempts << QStringLiteral("family:%1%2%3").arg(family, bold ? "+b" : "", italic ? "+i" : "");
            return knownFamilies.contains(family) ? answer : Font();
        };
        // The substitute look-up is recorded but never answers, so a miss here always goes on to
        // the system look-up.
        l.substitute = [this](const QString& family, bool, bool, qreal) {
            attempts << QStringLiteral("substitute:") + family;
            return Font();
        };
        l.system = [this](qreal) {
            attempts << QStringLiteral("system");
            return systemAnswer;
        };
        return l;
    }
};

} // namespace

// Each step of turning a PDF font name into family names is checked on its own.
TEST(FontMatchingTest, NamesAreTurnedIntoFamiliesStepByStep)
{
    // The six-letter subset tag and its "+" are dropped, and the comma before the style becomes a
    // hyphen.
    EXPECT_EQ(platformName(QStringLiteral("ABCDEF+Arial,BoldItalic")), QStringLiteral("Arial-BoldItalic"));
    // Trailing "MT" or "PSMT" and any style after a hyphen are removed; "CMTT10" has neither and
    // stays as it is.
    EXPECT_EQ(familyPart(QStringLiteral("ArialMT")), QStringLiteral("Arial"));
    EXPECT_EQ(familyPart(QStringLiteral("TimesNewRomanPSMT-Bold")), QStringLiteral("TimesNewRoman"));
    EXPECT_EQ(familyPart(QStringLiteral("CMTT10")), QStringLiteral("CMTT10"));
    EXPECT_EQ(spacedFamily(QStringLiteral("TimesNewRoman")), QStringLiteral("Times New Roman"));
    // The second argument holds PDF font flags: 1 (fixed pitch) gives Menlo and 2 (serif) gives
    // Times New Roman for an unknown name. With 0, "Courier" and "Georgia" in the name still
    // choose the family, and anything else gets Helvetica.
    EXPECT_EQ(fallbackFamily(QStringLiteral("CourierNewPSMT"), 0), QStringLiteral("Menlo"));
    EXPECT_EQ(fallbackFamily(QStringLiteral("Foo123"), 1), QStringLiteral("Menlo"));
    EXPECT_EQ(fallbackFamily(QStringLiteral("Georgia-Italic"), 0), QStringLiteral("Times New Roman"));
    EXPECT_EQ(fallbackFamily(QStringLiteral("Foo123"), 2), QStringLiteral("Times New Roman"));
    EXPECT_EQ(fallbackFamily(QStringLiteral("Foo123"), 0), QStringLiteral("Helvetica"));
}

// The look-ups are tried in a fixed order, and matching stops at the first one that returns a real
// face.
TEST(FontMatchingTest, LookUpsRunInOrderUntilOneAnswers)
{
    RecordingLookup exact;
    exact.knownNames << QStringLiteral("Arial-BoldItalic");
    exact.answer = Font(); // the name is known, but no real face carries it: the match is refused
    // The exact platform name is asked first, then the family part, with the bold and italic
    // requested.
    matchSystemFont(QStringLiteral("ABCDEF+Arial,BoldItalic"), 12, true, true, 0, exact.lookup());
    EXPECT_EQ(exact.attempts.value(0), QStringLiteral("name:Arial-BoldItalic"));
    EXPECT_EQ(exact.attempts.value(1), QStringLiteral("family:Arial+b+i"));

    RecordingLookup courier;
    // Nothing answers, so the whole chain shows: name, family, spaced family, fallback family,
    // fallback as a name, substitute, and finally system.
    const Font f = matchSystemFont(QStringLiteral("CourierNewPSMT"), 10, false, false, 0, courier.lookup());
    EXPECT_EQ(courier.attempts,
              (QStringList{"name:CourierNewPSMT", "family:CourierNew", "family:Courier New", "family:Menlo",
                           "name:Menlo", "substitute:Courier New", "system"}));
    EXPECT_EQ(f.postScriptName(), courier.systemAnswer.postScriptName());

    RecordingLookup arial;
    arial.knownFamilies << QStringLiteral("Arial");
    // The family answer "Arial" ends the search after two attempts, and the face returned is the
    // recorder's answer.
    const Font a = matchSystemFont(QStringLiteral("ArialMT"), 10, false, false, 0, arial.lookup());
    EXPECT_EQ(arial.attempts, (QStringList{"name:ArialMT", "family:Arial"}));
    EXPECT_EQ(a.postScriptName(), QStringLiteral("DejaVuSans"));
}

// Real installed fonts: an exact name, a family with spaces added, and an unknown name all give a
// valid face.
TEST(FontMatchingTest, InstalledFontsAnswerByNameFamilyOrStandIn)
{
    // Without its subset prefix, DejaVuSans-Bold is found by its exact name.
    EXPECT_EQ(matchSystemFont(QStringLiteral("ABCDEF+DejaVuSans-Bold"), 12, true, false, 0).postScriptName(),
              QStringLiteral("DejaVuSans-Bold"));
    const Font spaced = matchSystemFont(QStringLiteral("DejaVuSerif"), 12, false, false, 0);
    EXPECT_EQ(spaced.familyName(), QStringLiteral("DejaVu Serif"));
    // An unknown name still gets a valid face at the requested 9 points.
    const Font fallback = matchSystemFont(QStringLiteral("Foo123"), 9, false, false, 0);
    ASSERT_TRUE(fallback.isValid());
    EXPECT_EQ(fallback.pointSize(), 9);
    EXPECT_TRUE(matchSystemFont(QString(), 12, false, false, 0).isValid());
}

TEST(FontMatchingTest, FontFileHeaderAndTableDirectory)
{
    QList<std::pair<quint32, QByteArray>> tables;
    // Nine tags given out of order. Table i holds i + 1 bytes of value i + 1, so "cmap", at index
    // 8, is 9 bytes of 0x09.
    const char* tags[] = {"post", "name", "maxp", "loca", "hmtx", "hhea", "head", "glyf", "cmap"};
    for (int i = 0; i < 9; ++i)
        tables.append({qFromBigEndian<quint32>(tags[i]), QByteArray(i + 1, char(i + 1))});
    const std::optional<QByteArray> file = makeFontFile(tables);
    ASSERT_TRUE(file.has_value());
    const char* d = file->constData();
    // The header is checked: TrueType outlines, 9 tables, searchRange 128 = 16 × 8 (8 being the
    // largest power of two not above 9), entrySelector 3 = log2 8, and rangeShift 16 = 16 × 9 −
    // 128.
    EXPECT_EQ(qFromBigEndian<quint32>(d), 0x00010000u);
    EXPECT_EQ(qFromBigEndian<quint16>(d + 4), 9);
    EXPECT_EQ(qFromBigEndian<quint16>(d + 6), 128);
    EXPECT_EQ(qFromBigEndian<quint16>(d + 8), 3);
    EXPECT_EQ(qFromBigEndian<quint16>(d + 10), 16);
    // Records in tag order, data padded to 4 bytes, the first table right after the directory.
    EXPECT_EQ(qFromBigEndian<quint32>(d + 12), Font::tag("cmap"));
    // Sorted, "cmap" comes first, and its data starts right after the 12-byte header and the nine
    // 16-byte records, at 156.
    EXPECT_EQ(qFromBigEndian<quint32>(d + 12 + 8), 12u + 16 * 9);
    EXPECT_EQ(qFromBigEndian<quint32>(d + 12 + 12), 9u); // unpadded length
    // The 9 bytes padded to 12 make the words 0x09090909, 0x09090909 and 0x09000000, and the
    // checksum is their sum.
    EXPECT_EQ(qFromBigEndian<quint32>(d + 12 + 4), 2 * 0x09090909u + 0x09000000u); // sum of the padded words
    // The second record is "glyf", placed after cmap's padded 12 bytes, at 168.
    EXPECT_EQ(qFromBigEndian<quint32>(d + 28 + 8), 12u + 16 * 9 + 12);
    // Padded sizes in tag order: cmap 9→12, glyf 8, head 7→8, hhea 6→8, hmtx 5→8, loca 4, maxp
    // 3→4, name 2→4 and post 1→4, which total 60.
    EXPECT_EQ(file->size(), 12 + 16 * 9 + (12 + 8 + 8 + 8 + 8 + 4 + 4 + 4 + 4));

    // CFF outlines make an OpenType file; no outlines at all make none.
    auto cff = makeFontFile({{Font::tag("CFF "), QByteArray(4, 'x')}, {Font::tag("head"), QByteArray(4, 'h')}});
    ASSERT_TRUE(cff.has_value());
    EXPECT_EQ(qFromBigEndian<quint32>(cff->constData()), 0x4F54544Fu);
    // Bitmap glyph data alone holds no outlines, so no file is made, and none is made for an
    // invalid Font.
    EXPECT_FALSE(makeFontFile({{Font::tag("EBDT"), QByteArray(4, 'x')}}).has_value());
    EXPECT_FALSE(makeFontFile(Font()).has_value());
}

TEST(FontMatchingTest, RebuiltInstalledFontKeepsEveryTable)
{
    const Font font = FontService::fontNamed(QStringLiteral("DejaVuSans"));
    ASSERT_TRUE(font.isValid());
    const std::optional<QByteArray> file = makeFontFile(font);
    ASSERT_TRUE(file.has_value());
    // The rebuilt file lists as many tables as the installed face has.
    EXPECT_EQ(qFromBigEndian<quint16>(file->constData() + 4), font.tableTags().size());
    // The directory is scanned for the "glyf" record, and its offset field, 8 bytes into the
    // record, is read; 0 means the record was not found.
    const quint32 glyfOffset = [&] {
        for (int i = 0; i < font.tableTags().size(); ++i)
            if (qFromBigEndian<quint32>(file->constData() + 12 + 16 * i) == Font::tag("glyf"))
                return qFromBigEndian<quint32>(file->constData() + 12 + 16 * i + 8);
        return 0u;
    }();
    ASSERT_GT(glyfOffset, 0u);
    // The bytes at that offset start with the face's own glyf data, so the table was copied and
    // not rebuilt.
    EXPECT_EQ(file->mid(glyfOffset, 64), font.tableData(Font::tag("glyf")).left(64));
}

TEST(FontMatchingTest, EmbeddedCopyCarriesATaggedPostScriptName)
{
    const Font font = FontService::fontNamed(QStringLiteral("DejaVuSans"));
    ASSERT_TRUE(font.isValid());
    // A six-character tag, a "+", and then the original name, so the result is 7 characters longer
    // and has "+" at index 6.
    const QString tagged = taggedName(font.postScriptName());
    ASSERT_EQ(tagged.size(), 7 + font.postScriptName().size());
    EXPECT_EQ(tagged.mid(6, 1), QStringLiteral("+"));
    const std::optional<QByteArray> name = renamedNameTable(font.tableData(Font::tag("name")), tagged);
    ASSERT_TRUE(name.has_value());
    // Every PostScript name record now reads the tagged name, in its platform's encoding.
    const char* d = name->constData();
    // Name table header: the record count at offset 2 and the string storage offset at 4; the
    // 12-byte records begin at 6.
    const quint16 count = qFromBigEndian<quint16>(d + 2), storage = qFromBigEndian<quint16>(d + 4);
    int renamed = 0;
    for (int i = 0; i < count; ++i) {
        const char* r = d + 6 + 12 * i;
        // Only name ID 6 records, the PostScript name, are checked; the length is read 8 bytes
        // into the record and the offset 10 bytes in.
        if (qFromBigEndian<quint16>(r + 6) != 6)
            continue;
        const QByteArray bytes = name->mid(storage + qFromBigEndian<quint16>(r + 10), qFromBigEndian<quint16>(r + 8));
        const quint16 platform = qFromBigEndian<quint16>(r);
        // Platform 1 records are single-byte text and are compared in full. Others are UTF-16
        // big-endian, read here in the machine's byte order, so only their length is compared.
        const QString text = platform == 1 ? QString::fromLatin1(bytes)
                                           : QString::fromUtf16(reinterpret_cast<const char16_t*>(
                                                 QByteArray(bytes).data()), bytes.size() / 2);
        if (platform == 1)
            EXPECT_EQ(text, tagged);
        else
            EXPECT_EQ(text.size(), tagged.size()); // UTF-16 big-endian
        ++renamed;
    }
    EXPECT_GT(renamed, 0);
    // Two bytes cannot hold the name table header, so no table is returned.
    EXPECT_FALSE(renamedNameTable(QByteArray("ab"), tagged).has_value());
}

TEST(FontMatchingTest, MissingCharactersComeFromTheInstalledFaceOfTheSameDesign)
{
    // The page's font, the characters it lacks, and the face that draws them, at the font's weight and slant.
    const struct {
        const char* pdfName;
        // PDF font flags: 32 is nonsymbolic, 2 serif, 1 fixed pitch, 64 italic and 4 symbolic, so
        // 34 is a nonsymbolic serif and 98 adds italic to it.
        int flags;
        bool bold, italic;
        const char* text;
        const char* family;
    } cases[] = {
        {"QXJSTA+CMR10", 34, false, false, "zq", "Latin Modern Roman"},
        {"CMBX12", 34, true, false, "z", "Latin Modern Roman"},
        {"CMTI10", 98, false, true, "z", "Latin Modern Roman"},
        {"CMTT10", 35, false, false, "z", "Latin Modern Mono"},
        {"CMSS10", 32, false, false, "z", "Latin Modern Sans"},
        {"ROYKPU+LMRoman10-Regular", 34, false, false, "z", "Latin Modern Roman"},
        {"NimbusRomNo9L-Regu", 34, false, false, "z", "TeX Gyre Termes"},
        {"Times-Bold", 34, true, false, "z", "TeX Gyre Termes"},
        {"Helvetica-Oblique", 96, false, true, "z", "TeX Gyre Heros"},
        {"Courier", 35, false, false, "z", "TeX Gyre Cursor"},
        {"Palatino-Roman", 34, false, false, "z", "TeX Gyre Pagella"},
        {"ArialMT", 32, false, false, "z", "Liberation Sans"},
        {"TimesNewRomanPSMT", 34, false, false, "z", "Liberation Serif"},
        {"CourierNewPSMT", 35, false, false, "z", "Liberation Mono"},
        {"Calibri", 32, false, false, "z", "Carlito"},
        {"Cambria", 34, false, false, "z", "Caladea"},
        {"XCIIVG+DejaVuSerif", 34, false, false, "z", "DejaVu Serif"},
        {"Georgia", 34, false, false, "z", "Liberation Serif"},
        // Greek and Cyrillic the design's faces lack still get a face of the kind, never none.
        {"QXJSTA+CMR10", 4, false, false, "\u03b1\u03b2", "Liberation Serif"}, // flagged symbolic, not serif
        {"Times-Roman", 34, false, false, "\u0436\u0434", "Nimbus Roman"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pdfName);
        const QString text = QString::fromUtf8(c.text);
        const Font f = sameFamilyStandIn(QString::fromLatin1(c.pdfName), text, 12, c.bold, c.italic, c.flags);
        ASSERT_TRUE(f.isValid());
        EXPECT_EQ(f.familyName(), QString::fromLatin1(c.family));
        EXPECT_TRUE(hasEmbeddableOutlines(f));
        EXPECT_TRUE(drawsAll(f, text));
        EXPECT_EQ(f.isBold(), c.bold);
        EXPECT_EQ(f.isItalic(), c.italic);
    }
}

TEST(FontMatchingTest, AKnownDesignIsBoldOrItalicByItsNameNotAGuessedStemWidth)
{
    const struct {
        const char* pdfName;
        int weight, flags;
        bool bold, italic;
    } cases[] = {
        {"ULIVMU+CMR10", 744, 4, false, false}, // a converter's stem width read as bold
        {"ESKAAN+Courier", 776, 35, false, false},
        {"CMBX12", 400, 34, true, false},
        {"CMTI10", 400, 34, false, true},
        {"NimbusRomNo9L-MediItal", 400, 34, true, true},
        {"ZapfChancery-MediumItalic", 500, 98, false, true},
        {"Foo-Regular", 700, 0, true, false}, // no known design: its weight says
        {"Foo", 400, 1 << 18, true, false},
    };
    // A known design decides by its name and ignores a misleading weight such as 744 for CMR10.
    // For an unknown name, weight 700 or flag 1 << 18 (force bold) makes it bold.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pdfName);
        EXPECT_EQ(standInBold(QString::fromLatin1(c.pdfName), c.weight, c.flags), c.bold);
        EXPECT_EQ(standInItalic(QString::fromLatin1(c.pdfName), c.flags), c.italic);
    }
}
