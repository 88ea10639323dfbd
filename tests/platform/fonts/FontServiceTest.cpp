/*
 * Tests that FontService resolves only installed faces: by PostScript or full name ignoring case,
 * or by family with weight and slant, and it substitutes only in substituteForFamily. They also
 * test that a Font reports scaled metrics, copies its sfnt tables, selects the same face in Qt and
 * lays text out as outline paths. The tests need DejaVu, Liberation and the handwriting faces
 * installed. The last test runs look-ups concurrently on the global thread pool.
 */
#include "platform/fonts/FontService.h"
#include "platform/services/MappedInOrder.h"

#include <QFontInfo>
#include <QtEndian>

#include <gtest/gtest.h>

using vmk::platform::Font;
using vmk::platform::FontService;
using vmk::platform::PathOrientation;

namespace {

TEST(FontService, FindsFacesByPostScriptOrFullNameIgnoringCase)
{
    // The PostScript name, the full name with its space and an all-lowercase spelling must each
    // yield the very same face, so one loop checks identical properties for all three.
    for (const QString& name : {QStringLiteral("DejaVuSans"), QStringLiteral("DejaVu Sans"), QStringLiteral("dejavusans")}) {
        const Font f = FontService::fontNamed(name, 14);
        ASSERT_TRUE(f.isValid()) << name.toStdString();
        EXPECT_EQ(f.postScriptName(), "DejaVuSans");
        EXPECT_EQ(f.familyName(), "DejaVu Sans");
        EXPECT_TRUE(f.filePath().endsWith("DejaVuSans.ttf")) << f.filePath().toStdString();
        EXPECT_EQ(f.faceIndex(), 0);
        EXPECT_FALSE(f.isBold());
        EXPECT_FALSE(f.isItalic());
        EXPECT_DOUBLE_EQ(f.pointSize(), 14);
    }
    const Font bold = FontService::fontNamed("DejaVuSans-Bold");
    ASSERT_TRUE(bold.isValid());
    EXPECT_TRUE(bold.isBold());
    EXPECT_GE(bold.weight(), 700);
    EXPECT_TRUE(FontService::fontNamed("DejaVuSansMono").isFixedPitch());
    // The same face found twice is the same font.
    EXPECT_EQ(FontService::fontNamed("DejaVuSans"), FontService::fontNamed("DejaVu Sans"));
    // Equality takes the point size into account: the same face at the default size and at 20
    // compares unequal.
    EXPECT_FALSE(FontService::fontNamed("DejaVuSans") == FontService::fontNamed("DejaVuSans", 20));
}

TEST(FontService, ReportsUnknownNamesAsMissingInsteadOfSubstituting)
{
    EXPECT_FALSE(FontService::fontNamed("NoSuchFont-Regular").isValid());
    EXPECT_FALSE(FontService::fontNamed("").isValid());
    // A family name that fontconfig merely aliases to another face is not that face's name.
    EXPECT_FALSE(FontService::fontNamed("Helvetica").isValid());
    EXPECT_FALSE(FontService::fontForFamily("No Such Family", false, false).isValid());
    // Even with bold asked for, fontForFamily answers invalid for a family it cannot match
    // exactly, while substituteForFamily below accepts a replacement for the same request.
    EXPECT_FALSE(FontService::fontForFamily("Times New Roman", true, false).isValid());
    // Only the substituting look-up accepts fontconfig's choice.
    const Font substitute = FontService::substituteForFamily("Times New Roman", true, false);
    ASSERT_TRUE(substitute.isValid());
    EXPECT_TRUE(substitute.isBold());
    EXPECT_TRUE(FontService::systemFont(11).isValid());
}

TEST(FontService, PicksTheFaceOfAFamilyByWeightAndSlant)
{
    struct Case {
        bool bold, italic;
        const char* postScript;
    };
    for (const Case& c : {Case{false, false, "LiberationSerif"}, Case{true, false, "LiberationSerif-Bold"},
                          Case{false, true, "LiberationSerif-Italic"}, Case{true, true, "LiberationSerif-BoldItalic"}}) {
        // The lowercase family name still matches "Liberation Serif"; each bold and italic pair
        // must land on its own face, not on a synthesised style of the regular one.
        const Font f = FontService::fontForFamily("liberation serif", c.bold, c.italic, 10);
        ASSERT_TRUE(f.isValid());
        EXPECT_EQ(f.postScriptName(), c.postScript);
        EXPECT_EQ(f.familyName(), "Liberation Serif");
        EXPECT_EQ(f.isBold(), c.bold);
        EXPECT_EQ(f.isItalic(), c.italic);
    }
}

TEST(FontService, FindsTheHandwritingFontsInstalledBySetup)
{
    // Each PostScript name must come back spelled exactly as asked, so the name lookup returns the
    // face's own name rather than the query.
    for (const char* name : {"DancingScript", "KaushanScript-Regular", "Kristi"}) {
        const Font f = FontService::fontNamed(name, 64);
        ASSERT_TRUE(f.isValid()) << name;
        EXPECT_EQ(f.postScriptName(), name);
    }
    for (const char* family : {"Dancing Script", "Kaushan Script", "Kristi"})
        EXPECT_TRUE(FontService::fontForFamily(family, false, false).isValid()) << family;
    EXPECT_TRUE(FontService::installedFamilies().contains("Dancing Script"));
}

TEST(Font, ReadsVerticalMetricsInUnitsAndPerEm)
{
    const Font f = FontService::fontNamed("DejaVuSans", 10);
    ASSERT_TRUE(f.isValid());
    // Metrics scale in two steps: units divided by unitsPerEm give per-em values, and per-em
    // values times the point size give sized values. For example, a 2048-unit ascender would be
    // 1.0 em, or 10 at 10 pt; withPointSize changes only the last factor.
    EXPECT_EQ(f.unitsPerEm(), 2048);
    EXPECT_GT(f.ascenderUnits(), 1000);
    EXPECT_LT(f.descenderUnits(), -100);
    EXPECT_DOUBLE_EQ(f.ascenderPerEm(), f.ascenderUnits() / 2048.0);
    EXPECT_DOUBLE_EQ(f.descenderPerEm(), f.descenderUnits() / 2048.0);
    EXPECT_DOUBLE_EQ(f.ascender(), f.ascenderPerEm() * 10);
    EXPECT_DOUBLE_EQ(f.withPointSize(20).descender(), f.descenderPerEm() * 20);
    // An invalid Font reports zero rather than dividing by its zero units per em.
    EXPECT_EQ(Font().unitsPerEm(), 0);
    EXPECT_EQ(Font().ascender(), 0);
}

TEST(Font, ListsAndCopiesItsSfntTables)
{
    const Font ttf = FontService::fontNamed("DejaVuSans");
    const QList<quint32> tags = ttf.tableTags();
    for (const char* tag : {"head", "cmap", "glyf", "loca", "hmtx"})
        EXPECT_TRUE(tags.contains(Font::tag(*reinterpret_cast<const char(*)[5]>(tag)))) << tag;
    const QByteArray head = ttf.tableData(Font::tag("head"));
    // The OpenType head table has a fixed 54-byte layout and tableData returns it raw, so fields
    // are read big-endian at their offsets.
    ASSERT_EQ(head.size(), 54);
    EXPECT_EQ(qFromBigEndian<quint32>(head.constData() + 12), 0x5F0F3CF5u); // the head table's magic number
    EXPECT_EQ(qFromBigEndian<quint16>(head.constData() + 18), 2048);       // units per em
    // An absent tag gives an empty array rather than failing.
    EXPECT_TRUE(ttf.tableData(Font::tag("ZZZZ")).isEmpty());
    // TrueType-outline files open with the sfnt version 0x00010000.
    EXPECT_TRUE(ttf.fileData().startsWith(QByteArray("\x00\x01\x00\x00", 4)));

    // A CFF-flavoured OpenType font has outlines in 'CFF ' instead of 'glyf'.
    const Font otf = FontService::fontNamed("DancingScript");
    ASSERT_TRUE(otf.isValid());
    EXPECT_TRUE(otf.tableTags().contains(Font::tag("CFF ")));
    EXPECT_FALSE(otf.tableTags().contains(Font::tag("glyf")));
    EXPECT_FALSE(otf.tableData(Font::tag("CFF ")).isEmpty());
    EXPECT_TRUE(Font().tableTags().isEmpty());
}

TEST(Font, SelectsTheSameFaceInQt)
{
    const Font bold = FontService::fontNamed("LiberationSerif-BoldItalic");
    // The argument to toQFont comes back as QFontInfo's pixel size, whatever point size the Font
    // itself carries.
    const QFont q = bold.toQFont(20);
    const QFontInfo info(q);
    EXPECT_EQ(info.family(), "Liberation Serif");
    EXPECT_TRUE(info.bold());
    EXPECT_TRUE(info.italic());
    EXPECT_EQ(info.pixelSize(), 20);
    EXPECT_EQ(QFontInfo(FontService::fontNamed("Kristi").toQFont(30)).family(), "Kristi");
}

TEST(Font, LaysTextOutAsGlyphOutlines)
{
    const Font f = FontService::fontNamed("DejaVuSans", 64);
    const QPainterPath up = f.textPath("Hello");
    ASSERT_FALSE(up.isEmpty());
    const QRectF b = up.boundingRect();
    // y up: the l rises 1556/2048 em above the baseline at y = 0; nothing descends.
    EXPECT_NEAR(b.bottom(), 1556.0 / 2048 * 64, 0.1);
    EXPECT_NEAR(b.top(), 0.0, 1.5);
    // The H's left bearing puts ink right of x = 0, and the final o ends inside the advance width
    // but within 10 units of it.
    EXPECT_GT(b.left(), 0.0);
    EXPECT_LT(b.right(), f.advanceWidth("Hello"));
    EXPECT_GT(b.right(), f.advanceWidth("Hello") - 10);

    // YDown mirrors y: the 1556/2048 × 64 ≈ 48.6 top in y-up becomes a top near -48.6, with the
    // width unchanged.
    const QRectF down = f.textPath("Hello", PathOrientation::YDown).boundingRect();
    EXPECT_NEAR(down.top(), -b.bottom(), 0.01);
    EXPECT_NEAR(down.width(), b.width(), 0.01);

    // Outlines scale linearly with the size: no hinting at small sizes.
    EXPECT_NEAR(f.withPointSize(8).textPath("Hello").boundingRect().width() * 8, b.width(), 0.05);

    // Spaces advance but draw nothing, so whitespace-only text gives an empty path, as do empty
    // text and an invalid font.
    EXPECT_TRUE(f.textPath("   ").isEmpty());
    EXPECT_TRUE(f.textPath("").isEmpty());
    EXPECT_TRUE(Font().textPath("Hello").isEmpty());
}

TEST(Font, DrawsCharactersTheFaceLacksInASubstitute)
{
    const Font kristi = FontService::fontNamed("Kristi", 64);
    ASSERT_TRUE(kristi.isValid());
    // The arrow must come from another face: the path has to widen by more than 20 at 64 pt, which
    // the space alone cannot do because it adds no outline.
    const qreal plain = kristi.textPath("Ab").boundingRect().width();
    const QPainterPath withArrow = kristi.textPath(QStringLiteral("Ab \u2192"));
    EXPECT_GT(withArrow.boundingRect().width(), plain + 20);
}

TEST(FontService, AnswersFromManyThreadsAlike)
{
    // The 64 jobs alternate between two look-ups, and mappedInOrder keeps job order, so each even
    // result must equal names[0] and each odd one names[1]. Appending the table count makes a
    // wrong face or a short table list show up too.
    QList<int> jobs(64);
    std::iota(jobs.begin(), jobs.end(), 0);
    const QList<QString> names = vmk::platform::mappedInOrder<QString>(*QThreadPool::globalInstance(), jobs, [](int i) {
        const Font f = i % 2 ? FontService::fontNamed("DejaVuSans-Bold") : FontService::fontForFamily("Liberation Serif", false, true);
        return f.postScriptName() + QString::number(f.tableTags().size());
    });
    for (int i = 2; i < names.size(); ++i)
        EXPECT_EQ(names[i], names[i % 2]);
}

} // namespace
