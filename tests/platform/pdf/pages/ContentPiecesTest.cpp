#include "platform/pdf/pages/ContentSplit.h"

#include <gtest/gtest.h>

using namespace vmk::pdf;

// What the editing engine cannot keep is made right before it reads the content: a sequence ended after the
// groups it began in ends inside them when nothing is drawn in between (else it is left as it is), and a font
// choice that no text is shown with, across the streams and through saved-state groups, is blanked out.
TEST(ContentPieces, SequencesEndInTheirGroupsAndUnusedFontChoicesGo)
{
    const struct {
        QByteArray content, expected;
    } sequences[] = {
        {"q q /P <</MCID 0>> BDC BT (a) Tj ET Q Q EMC", "q q /P <</MCID 0>> BDC BT (a) Tj ET EMC Q Q"},
        {"q /A BMC q /B BMC BT (a) Tj ET Q Q EMC EMC", "q /A BMC q /B BMC BT (a) Tj ET EMC Q EMC Q"},
        {"q /P BMC BT (a) Tj ET Q 0 0 1 1 re f EMC", "q /P BMC BT (a) Tj ET Q 0 0 1 1 re f EMC"},
        {"q /P BMC BT (a) Tj ET EMC Q", "q /P BMC BT (a) Tj ET EMC Q"},
    };
    for (const auto& s : sequences)
        EXPECT_EQ(withSequencesInTheirGroups(s.content).simplified(), s.expected) << s.content.constData();

    const QList<QByteArray> streams{
        "BT /F1 12 Tf 14.4 TL ET q /F2 9 Tf Q BT /F3 1 Tf (x) Tj ET",
        "BT /F4 1 Tf /F3 2 Tf () Tj (y) Tj ET /F5 3 Tf BT <> Tj [-20] TJ ET",
    };
    const QList<QByteArray> kept = withoutUnusedFontChoices(streams);
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].size(), streams[0].size()); // blanked, every offset kept
    EXPECT_EQ(kept[0].simplified(), "BT 14.4 TL ET q Q BT /F3 1 Tf (x) Tj ET");
    EXPECT_EQ(kept[1].simplified(), "BT /F3 2 Tf () Tj (y) Tj ET BT <> Tj [-20] TJ ET");
}
