// Drawing the fields of a form that asks for it costs the same for each page and each field however large
// the file is: pages crowded with markups that have no appearance are walked once, not once per field; and
// an opening the user stops stops the drawing too.

#include "platform/pdf/document/Document.h"
#include "platform/pdf/engine/WaitRunner.h"
#include "platform/pdf/document/FieldAppearances.h"

#include "support/EngineWork.h"
#include "support/CrowdedForm.h"
#include "support/Slowdown.h"
#include "support/Wait.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <limits>
#include <thread>

using namespace vmk::pdf::detail;

namespace {

pdf_document* openRaw(fz_context* c, const QByteArray& data)
{
    pdf_document* doc = nullptr;
    fz_buffer* buffer = nullptr;
    fz_stream* stream = nullptr;
    const bool opened = guarded(c, [&] {
        buffer = fz_new_buffer_from_copied_data(c, reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()));
        stream = fz_open_buffer(c, buffer);
        doc = pdf_open_document_with_stream(c, stream);
    });
    fz_drop_stream(c, stream);
    fz_drop_buffer(c, buffer);
    EXPECT_TRUE(opened);
    return opened ? doc : nullptr;
}

// What the field pass asks of the engine on a freshly opened copy of `data`, in blocks: drawing a page's
// markups again, or a scratch table as large as the file, for each field shows there. Counted, not timed,
// so that neither a loaded machine nor a slower allocator (the race checker's never grows a block in place)
// changes it.
std::uint64_t passWork(const QByteArray& data)
{
    fz_context* c = ctx();
    pdf_document* doc = openRaw(c, data);
    if (!doc)
        return 0;
    const vmk::test::EngineWorkHere engine;
    buildRequestedFieldAppearances(c, doc);
    const std::uint64_t blocks = engine.count();
    dropDocument(c, doc);
    return blocks;
}

} // namespace

TEST(FieldAppearancesCost, FourTimesThePagesCostAboutFourTimesAsMuch)
{
    const std::uint64_t small = passWork(vmk::test::makeCrowdedFormPdf(50));
    const std::uint64_t large = passWork(vmk::test::makeCrowdedFormPdf(200));
    // Linear work is four times the small file's; work per field over the whole file is sixteen.
    EXPECT_GT(small, 0u);
    EXPECT_LT(large, small * 8) << small << " blocks for 50 pages, " << large << " for 200";
}

TEST(FieldAppearancesCost, MoreFieldsOnACrowdedPageCostLittleMore)
{
    // Eight fields a page instead of one: the page's 150 markups are not drawn again for each field.
    const std::uint64_t one = passWork(vmk::test::makeCrowdedFormPdf(30, 150, 1));
    const std::uint64_t eight = passWork(vmk::test::makeCrowdedFormPdf(30, 150, 8));
    EXPECT_GT(one, 0u);
    EXPECT_LT(double(eight), double(one) * 3.5) << one << " blocks with one field a page, " << eight << " with eight";
}

TEST(FieldAppearancesCost, OnlyTheFieldsDrawnFromTheirValuesChange)
{
    fz_context* c = ctx();
    pdf_document* doc = openRaw(c, vmk::test::makeCrowdedFormPdf(3, 30, 2));
    ASSERT_TRUE(doc);
    buildRequestedFieldAppearances(c, doc);
    int markups = 0;
    int markupsWithAppearance = 0;
    QByteArrayList drawn;
    QByteArray checkbox;
    ASSERT_TRUE(guarded(c, [&] {
        for (int i = 0; i < pdf_count_pages(c, doc); ++i) {
            pdf_obj* annots = pdf_dict_get(c, pdf_lookup_page_obj(c, doc, i), PDF_NAME(Annots));
            for (int k = 0; k < pdf_array_len(c, annots); ++k) {
                pdf_obj* annot = pdf_array_get(c, annots, k);
                pdf_obj* subtype = pdf_dict_get(c, annot, PDF_NAME(Subtype));
                if (pdf_name_eq(c, subtype, PDF_NAME(Link)))
                    continue;
                if (!pdf_name_eq(c, subtype, PDF_NAME(Widget))) {
                    ++markups;
                    markupsWithAppearance += pdf_dict_get(c, annot, PDF_NAME(AP)) != nullptr;
                    continue;
                }
                pdf_obj* normal = pdf_dict_getp(c, annot, "AP/N");
                if (pdf_is_stream(c, normal)) {
                    fz_buffer* content = pdf_load_stream(c, normal);
                    unsigned char* bytes = nullptr;
                    const size_t size = fz_buffer_storage(c, content, &bytes);
                    drawn << QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(size));
                    fz_drop_buffer(c, content);
                } else {
                    checkbox = pdf_to_name(c, pdf_dict_get(c, annot, PDF_NAME(AS)));
                    EXPECT_TRUE(pdf_is_stream(c, pdf_dict_get(c, normal, PDF_NAME(Yes))));
                }
            }
        }
    }));
    dropDocument(c, doc);
    // The markups stay without appearances (the view draws them as it goes); each text and choice field
    // shows its value; the checkbox keeps its state and its own drawings.
    EXPECT_EQ(markups, 90);
    EXPECT_EQ(markupsWithAppearance, 0);
    ASSERT_EQ(drawn.size(), 6);
    EXPECT_TRUE(drawn[0].contains("(Alice) Tj")) << drawn[0].constData();
    EXPECT_TRUE(drawn[1].contains("(Green) Tj")) << drawn[1].constData();
    EXPECT_TRUE(drawn[5].contains("(Entry 3_2) Tj")) << drawn[5].constData();
    EXPECT_EQ(checkbox, "Yes");
}

// Stopped once the drawing of the fields has begun, the opening stops at the next page instead of drawing
// the rest: counted in pages, which a loaded machine does not change.
TEST(FieldAppearancesCost, StoppingAnOpeningStopsDrawingTheFields)
{
    // 500 crowded pages: drawing their fields takes about a second after the file is read. Fewer under the
    // sanitizers, whose allocators make reading a growing file cost far more.
    constexpr int kPages = 500 / vmk::test::kSlowdown;
    const QByteArray asking = vmk::test::makeCrowdedFormPdf(kPages);

    QLineEdit window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const int workersBefore = runningWaitWorkers();
    const int drawnBefore = pagesWithFieldsDrawn();
    // Esc once the drawing has begun.
    QTimer key;
    key.setInterval(1);
    QObject::connect(&key, &QTimer::timeout, &window, [&] {
        if (pagesWithFieldsDrawn() == drawnBefore)
            return;
        key.stop();
        QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    });
    key.start();
    bool cancelled = false;
    EXPECT_FALSE(vmk::pdf::Document::fromDataWhileAnswering(asking, &cancelled));
    EXPECT_TRUE(cancelled);
    ASSERT_TRUE(vmk::test::eventually([&] { return runningWaitWorkers() == workersBefore; }, vmk::test::scaledMs(120000)));
    const int drawn = pagesWithFieldsDrawn() - drawnBefore;
    EXPECT_GT(drawn, 0);
    EXPECT_LT(drawn, kPages / 2) << "the stopped opening drew the fields of " << drawn << " pages";
}
