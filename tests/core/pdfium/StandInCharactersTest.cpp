// Whether an installed face draws the characters typed: those past the first 65,536 are looked up in the
// face's 32-bit character map, whose ranges follow one another.

#include "core/pdfium/FontMatching.h"

#include "platform/fonts/FontService.h"

#include <gtest/gtest.h>

using namespace vmk::core::fontmatching;
using vmk::platform::FontService;

TEST(StandInCharacters, CharactersPastTheFirstPlaneAreFoundInAnyRangeOfTheMap)
{
    const auto sans = FontService::fontNamed(QStringLiteral("DejaVuSans"));
    if (!sans.isValid())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    const struct {
        const char32_t* text;
        bool drawn;
    } cases[] = {
        {U"\U00010300", true},           // the map's first range past the first plane
        {U"x \U0001D539", true},         // a later one (a double-struck letter)
        {U"\U0001F0A1\U0001F643", true}, // a playing card, and the map's last range
        {U"\U0001F624", false},          // in a gap between two ranges
        {U"\U0001D538\U00020000", false},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUcs4(c.text);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(drawsAll(sans, text), c.drawn);
        // The face named is its own stand-in when it draws the text.
        EXPECT_EQ(sameFamilyStandIn(QStringLiteral("DejaVuSans"), text, 12, false, false, 0).isValid(), c.drawn);
    }
}
