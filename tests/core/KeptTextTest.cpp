// The text layer a page rebuilt as a picture keeps from the page's own text.

#include "RebuildFixtures.h"

#include "core/KeptText.h"

#include "platform/pdf/document/Document.h"
#include "platform/pdf/document/Page.h"

#include <gtest/gtest.h>

using namespace vmk;
using namespace vmk::core;

TEST(KeptText, EachWordEndsAtTheSpaceAfterItAndAMarkedWordGoesWhole)
{
    coretest::RawPage raw;
    raw.content = "BT /F1 20 Tf 72 700 Td (Alpha Bravo Charlie) Tj ET";
    const pdf::DocumentPtr doc = coretest::open(coretest::makeRawPdf({raw}));
    const pdf::TextLayout& chars = doc->page(0)->textLayout();
    const PDFOps::DisplayedPage shown{QTransform(1, 0, 0, -1, 0, raw.size.height()), raw.size};
    const auto kept = [&](const QList<QRectF>& marks) {
        QStringList texts;
        for (const PDFOps::RecognizedLine& line : PDFOps::keptOwnText(chars, marks, shown))
            texts << line.text;
        return texts.join(QLatin1Char('|'));
    };
    EXPECT_EQ(kept({}), QStringLiteral("Alpha |Bravo |Charlie"));
    // One letter of "Bravo" under a mark; the space after it stays, with nothing to end.
    EXPECT_EQ(kept({chars.bounds(8)}), QStringLiteral("Alpha |Charlie"));
}
