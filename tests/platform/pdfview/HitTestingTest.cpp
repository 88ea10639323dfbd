// Finding links and annotations under the pointer on pages that carry very many of them, and pages
// far larger than the screen, whose tile loops must follow what is visible.

#include "HostilePages.h"
#include "platform/pdf/document/Annotation.h"
#include "platform/pdf/document/Page.h"
#include "platform/pdfview/AnnotationHitIndex.h"
#include "platform/pdfview/BitmapPool.h"
#include "platform/pdfview/PDFView.h"
#include "platform/pdfview/ViewTestSupport.h"
#include "support/PdfBuilder.h"
#include "support/Slowdown.h"

#include <QCursor>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

using namespace vmk;
using namespace vmk::pdfview;

namespace {

// A 300 × 400 page covered by a 100 × 100 grid of 2 × 3 pt links, each to its own address, plus one
// big link under all of them (first, so lowest) and a square note over the middle (last, so topmost).
QByteArray manyLinks()
{
    QByteArray annots = "/Annots [<< /Type /Annot /Subtype /Link /Rect [0 0 300 400] /A << /S /URI /URI "
                        "(https://example.org/under) >> >> ";
    for (int row = 0; row < 100; ++row)
        for (int column = 0; column < 100; ++column)
            annots += "<< /Type /Annot /Subtype /Link /Rect [" + QByteArray::number(column * 3) + ' '
                + QByteArray::number(row * 4) + ' ' + QByteArray::number(column * 3 + 2) + ' '
                + QByteArray::number(row * 4 + 3) + "] /A << /S /URI /URI (https://example.org/" + QByteArray::number(row)
                + '-' + QByteArray::number(column) + ") >> >> ";
    annots += "<< /Type /Annot /Subtype /Square /Rect [140 190 160 210] >> ]";
    return test::rawPdf({test::RawPage{test::textLine("Links"), "0 0 300 400", annots}});
}

constexpr int kColumns = 150;
constexpr int kRows = 200;

// Made once per test binary: a 600 × 800 page with 30,000 links of 3 × 3 pt on a 4 pt pitch, each its own
// object, without appearances, and a few notes over them sharing one appearance.
const QByteArray& thirtyThousandLinks()
{
    static const QByteArray data = [] {
        test::PdfBuilder pdf;
        const int catalog = pdf.reserve();
        const int pages = pdf.reserve();
        const int page = pdf.reserve();
        const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        const int content = pdf.addStream({}, test::textLine("Thirty thousand links"));
        const int look = pdf.addStream("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "1 1 0 rg 0 0 20 20 re f");
        QByteArray annots;
        annots.reserve(kColumns * kRows * 10);
        for (int row = 0; row < kRows; ++row) {
            for (int column = 0; column < kColumns; ++column) {
                const QByteArray rect = QByteArray::number(column * 4) + ' ' + QByteArray::number(row * 4) + ' '
                    + QByteArray::number(column * 4 + 3) + ' ' + QByteArray::number(row * 4 + 3);
                // The keys a generator of such pages writes, where and what kind last, as some do.
                const QByteArray number = QByteArray::number(row * kColumns + column);
                annots += test::ref(pdf.add("<< /Type /Annot /F 4 /Border [0 0 0] /C [0 0 1] /H /I /NM (link-" + number
                                            + ") /M (D:20240101000000Z) /StructParent " + number
                                            + " /A << /S /URI /URI (https://example.org/" + number + ") >> /Rect [" + rect
                                            + "] /Subtype /Link >>"))
                    + ' ';
            }
        }
        for (int i = 0; i < 16; ++i)
            annots += test::ref(pdf.add("<< /Type /Annot /Subtype /Text /Contents (Note " + QByteArray::number(i)
                                        + ") /Rect [" + QByteArray::number(i * 36 + 2) + " 760 " + QByteArray::number(i * 36 + 22)
                                        + " 780] /AP << /N " + test::ref(look) + " >> >>"))
                + ' ';
        pdf.set(catalog, "<< /Type /Catalog /Pages " + test::ref(pages) + " >>");
        pdf.set(pages, "<< /Type /Pages /Kids [" + test::ref(page) + "] /Count 1 >>");
        pdf.set(page, "<< /Type /Page /Parent " + test::ref(pages) + " /MediaBox [0 0 600 800] /Resources << /Font << /F1 "
                          + test::ref(font) + " >> >> /Contents " + test::ref(content) + " /Annots [" + annots + "] >>");
        return pdf.write(catalog);
    }();
    return data;
}

QPointF middleOfLink(int number)
{
    return QPointF((number % kColumns) * 4 + 1.5, (number / kColumns) * 4 + 1.5);
}

// The topmost annotation at the point that is not a pop-up, found by walking every one: what the index
// must answer.
pdf::AnnotationPtr topmostByWalking(const pdf::PagePtr& page, QPointF point)
{
    const std::vector<pdf::AnnotationPtr> all = page->annotations();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if ((*it)->type() != QLatin1String("Popup") && (*it)->bounds().normalized().contains(point))
            return *it;
    return nullptr;
}

} // namespace

TEST(AnnotationHitIndex, FindsTheTopmostAnnotationAmongTenThousandAndFollowsChanges)
{
    auto document = test::openPdf(manyLinks());
    const pdf::PagePtr page = document->page(0);
    ASSERT_EQ(page->annotations().size(), 10002u);
    AnnotationHitIndex index;
    auto link = index.linkAt(0, 1, page, QPointF(3 * 42 + 1, 4 * 17 + 1));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->linkURI(), QStringLiteral("https://example.org/17-42"));
    // Between the small links only the big one is there.
    EXPECT_EQ(index.linkAt(0, 1, page, QPointF(3 * 42 + 2.5, 4 * 17 + 1))->linkURI(),
              QStringLiteral("https://example.org/under"));
    // The note over the middle is the topmost annotation there, though not a link.
    EXPECT_EQ(index.annotationAt(0, 1, page, QPointF(150, 200))->type(), QStringLiteral("Square"));
    EXPECT_EQ(index.linkAt(0, 1, page, QPointF(150.5, 200.5))->linkURI(), QStringLiteral("https://example.org/50-50"));
    EXPECT_EQ(index.at(0, 1, page, QPointF(150.5, 200.5)).size(), 3u); // bottom to top: big link, small link, note
    EXPECT_EQ(index.linkAt(0, 1, page, QPointF(400, 400)), nullptr);
    // With a tolerance, neighbours within reach are found too.
    EXPECT_GE(index.at(0, 1, page, QPointF(3 * 42 + 2.5, 4 * 17 + 1), 1.0).size(), 3u);

    // An annotation added since is found even before the page's look changes; a moved one once it does.
    auto added = pdf::Annotation::create(QStringLiteral("Square"), QRectF(10, 10, 5, 5));
    page->addAnnotation(added);
    EXPECT_EQ(index.annotationAt(0, 1, page, QPointF(12, 12)), added);
    added->setBounds(QRectF(250, 350, 5, 5));
    EXPECT_EQ(index.annotationAt(0, 2, page, QPointF(252, 352)), added);
    EXPECT_EQ(index.pagesIndexed(), 1u);
}

TEST(AnnotationHitIndex, AnnotationsFoundBeforeThePageListsThemKeepOneIdentityAndTheirEdits)
{
    // Saved and opened again, so that the annotations are objects of the file with appearances.
    auto made = test::openPdf(test::rawPdf({test::RawPage{test::textLine("Notes")}}));
    auto square = pdf::Annotation::create(QStringLiteral("Square"), QRectF(40, 40, 60, 60));
    square->setColor(Qt::blue);
    made->page(0)->addAnnotation(square);
    made->page(0)->addAnnotation(pdf::Annotation::create(QStringLiteral("Square"), QRectF(200, 200, 40, 40)));
    auto document = test::openPdf(*made->dataRepresentation());
    const pdf::PagePtr page = document->page(0);

    AnnotationHitIndex index;
    EXPECT_EQ(page->annotationCount(), 2u);
    const pdf::AnnotationPtr found = index.annotationAt(0, 1, page, QPointF(70, 70));
    ASSERT_TRUE(found);
    EXPECT_EQ(index.annotationAt(0, 1, page, QPointF(70, 70)), found);
    EXPECT_EQ(found->page(), page);
    // Edited through the handle found, the page draws the edit.
    found->setColor(Qt::red);
    EXPECT_GT(test::reddishPixels(page->render(1.0), QRect(40, 300, 60, 60)), 100);
    // The page's list hands out the same handle.
    const std::vector<pdf::AnnotationPtr> all = page->annotations();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], found);
    EXPECT_EQ(page->annotationForKey(12345), nullptr);
    page->removeAnnotation(found);
    EXPECT_EQ(index.annotationAt(0, 1, page, QPointF(70, 70)), nullptr);
    EXPECT_TRUE(index.annotationAt(0, 1, page, QPointF(220, 220)));
}

TEST(AnnotationHitIndex, TheViewFindsLinksOnACrowdedPage)
{
    PDFView view;
    view.resize(600, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setScaleFactor(1.0);
    view.setDocument(test::openPdf(manyLinks()));
    const auto hit = view.annotationAt(view.convertPointFromPage(QPointF(3 * 5 + 1, 4 * 90 + 1), 0));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->linkURI(), QStringLiteral("https://example.org/90-5"));
    ASSERT_TRUE(test::waitUntil([&] { return view.isFullyRendered(); }));
}

TEST(AnnotationHitIndex, ReadAPartAtATimeItAnswersAsIfReadAtOnceWhileAnnotationsAreAddedMovedAndRemoved)
{
    auto document = test::openPdf(thirtyThousandLinks());
    const pdf::PagePtr page = document->page(0);
    AnnotationHitIndex index;
    std::uint32_t generation = 1;
    // Checks the index against a walk through every annotation at a few points, some on the edits.
    auto agrees = [&](const std::vector<QPointF>& points) {
        for (const QPointF& point : points) {
            const pdf::AnnotationPtr expected = topmostByWalking(page, point);
            EXPECT_EQ(index.annotationAt(0, generation, page, point), expected) << point.x() << ',' << point.y();
        }
    };
    EXPECT_FALSE(index.advance(0, generation, page, 0));
    EXPECT_FALSE(index.ready(0, generation, page));

    // Added while the page is half read, on top of a link: the reading starts over on the new list.
    auto added = pdf::Annotation::create(QStringLiteral("Square"), QRectF(middleOfLink(777) - QPointF(1, 1), QSizeF(2, 2)));
    page->addAnnotation(added);
    while (!index.advance(0, generation, page, 1)) {
    }
    EXPECT_TRUE(index.ready(0, generation, page));
    EXPECT_EQ(index.annotationAt(0, generation, page, middleOfLink(777)), added);
    EXPECT_EQ(index.linkAt(0, generation, page, middleOfLink(777))->linkURI(), QStringLiteral("https://example.org/777"));

    // Moved, as the editor announces it (a new look of the page), and asked before the page is read again.
    added->setBounds(QRectF(middleOfLink(28000) - QPointF(1, 1), QSizeF(2, 2)));
    ++generation;
    EXPECT_FALSE(index.advance(0, generation, page, 0));
    EXPECT_EQ(index.annotationAt(0, generation, page, middleOfLink(28000)), added);
    EXPECT_NE(index.annotationAt(0, generation, page, middleOfLink(777)), added);

    // Removed, unannounced, halfway through the next reading, and then once the page is read in full.
    ++generation;
    EXPECT_FALSE(index.advance(0, generation, page, 0));
    const pdf::AnnotationPtr link = index.linkAt(0, generation - 1, page, middleOfLink(15000));
    ASSERT_TRUE(link);
    page->removeAnnotation(link);
    while (!index.advance(0, generation, page, 1)) {
    }
    EXPECT_EQ(index.linkAt(0, generation, page, middleOfLink(15000)), nullptr);
    page->removeAnnotation(added);
    EXPECT_EQ(index.annotationAt(0, generation, page, middleOfLink(28000))->linkURI(), QStringLiteral("https://example.org/28000"));
    agrees({middleOfLink(0), middleOfLink(777), middleOfLink(15000), middleOfLink(28000), middleOfLink(29999),
            QPointF(3.5, 1.5), QPointF(12, 770), QPointF(-5, -5)});
}

TEST(AnnotationHitIndex, TheViewFollowsAnnotationsAddedMovedAndRemovedOnACrowdedPage)
{
    PDFView view;
    view.resize(600, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setScaleFactor(1.0);
    auto document = test::openPdf(thirtyThousandLinks());
    const pdf::PagePtr page = document->page(0);
    view.setDocument(document);
    auto viewPoint = [&](QPointF pagePoint) { return view.convertPointFromPage(pagePoint, 0); };
    // Both in the part of the page on screen.
    const QPointF first = middleOfLink(150 * 180 + 20), second = middleOfLink(150 * 170 + 40);

    auto square = pdf::Annotation::create(QStringLiteral("Square"), QRectF(first - QPointF(1, 1), QSizeF(2, 2)));
    page->addAnnotation(square);
    view.annotationsChanged(0);
    EXPECT_EQ(view.annotationAt(viewPoint(first)), square);
    square->setBounds(QRectF(second - QPointF(1, 1), QSizeF(2, 2)));
    view.annotationsChanged(0);
    EXPECT_EQ(view.annotationAt(viewPoint(second)), square);
    EXPECT_EQ(view.annotationAt(viewPoint(first))->linkURI(), QStringLiteral("https://example.org/27020"));
    page->removeAnnotation(square);
    view.annotationsChanged(0);
    EXPECT_EQ(view.annotationAt(viewPoint(second))->linkURI(), QStringLiteral("https://example.org/25540"));

    // The pointer passing over a link the page was being read again for is told about it once it is.
    QSignalSpy hovered(&view, &PDFView::linkHovered);
    view.annotationsChanged(0);
    QTest::mouseMove(view.viewport(), viewPoint(first).toPoint());
    ASSERT_TRUE(test::waitUntil([&] { return !hovered.isEmpty(); }));
    EXPECT_EQ(hovered.last().at(0).toString(), QStringLiteral("https://example.org/27020"));
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::PointingHandCursor);
}

TEST(AnnotationHitIndex, PassingOverThirtyThousandLinksNeverHoldsTheWindow)
{
    PDFView view;
    view.resize(600, 500);
    view.move(300, 300);
    QCursor::setPos(0, 0); // away from the window until the pointer comes
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setScaleFactor(1.0);
    view.takeMostAnnotationsReadAtOnce();
    view.setDocument(test::openPdf(thirtyThousandLinks()));
    // Drawing a crowded page is measured elsewhere; here the pointer comes once it is drawn.
    ASSERT_TRUE(test::waitUntil([&] { return view.isFullyRendered(); }));
    QTest::qWait(400); // and the text on screen is read ahead

    // The pointer moves over link 22545, a pixel to and fro every few milliseconds.
    QSignalSpy hovered(&view, &PDFView::linkHovered);
    const QPoint at = view.convertPointFromPage(middleOfLink(22545), 0).toPoint();
    int moves = 0;
    QTimer mover;
    mover.setInterval(3);
    QObject::connect(&mover, &QTimer::timeout, [&] { QTest::mouseMove(view.viewport(), at + QPoint(moves++ % 2, 0)); });
    mover.start();
    auto found = [&] {
        return moves > 10 && !hovered.isEmpty() && hovered.last().at(0).toString() == QLatin1String("https://example.org/22545");
    };
    EXPECT_TRUE(test::waitUntil(found, test::scaledMs(120000)));
    mover.stop();
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::PointingHandCursor);
    // Reading where all 30,000 are in one go, as the pointer's first pass did, held the window for tens of
    // milliseconds: the page is read a part at a time, between the window's other work, while it waits
    // for the pointer and as the pointer passes.
    EXPECT_LT(view.takeMostAnnotationsReadAtOnce(), 30000);
}

TEST(TileLoops, AnAbsurdlyLargePageIsPaintedByWhatIsVisible)
{
    PDFView view;
    view.resize(600, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setScaleFactor(1.0);
    // A hundred million points square: tens of millions of tiles if anything walked the whole page.
    view.setDocument(test::openPdf(test::rawPdf({test::RawPage{test::textLine("Huge"), "0 0 100000000 100000000"},
                                                 test::RawPage{test::textLine("Small")}})));
    ASSERT_TRUE(test::waitUntil([&] { return view.isFullyRendered(); }));
    view.viewport()->repaint();
    EXPECT_LT(view.cachedTileCount(), 40u);
    view.goToPage(1);
    ASSERT_TRUE(test::waitUntil([&] { return view.isFullyRendered(); }));
    EXPECT_LT(view.cachedTileCount(), 80u);
}

TEST(BitmapPool, TileBitmapsAreReusedOnceTheirImagesAreGoneWhileAViewIsOpen)
{
    std::optional<BitmapPool::Use> view(std::in_place);
    QImage first = BitmapPool::acquire(QSize(512, 300));
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(512, 300));
    EXPECT_EQ(first.format(), QImage::Format_RGB32);
    const uchar* memory = first.constBits();
    const int idle = BitmapPool::idleCount();
    first = QImage();
    EXPECT_EQ(BitmapPool::idleCount(), idle + 1);
    QImage second = BitmapPool::acquire(QSize(510, 301)); // another size needing as much memory
    EXPECT_EQ(second.constBits(), memory);
    EXPECT_EQ(BitmapPool::idleCount(), idle);
    // Copies share the buffer; it comes back only when the last one goes.
    QImage copy = second;
    second = QImage();
    EXPECT_EQ(BitmapPool::idleCount(), idle);
    copy = QImage();
    EXPECT_EQ(BitmapPool::idleCount(), idle + 1);
    // What the pool keeps idle is bounded in bytes, however many full tiles come back at once.
    {
        std::vector<QImage> full;
        for (int i = 0; i < 20; ++i)
            full.push_back(BitmapPool::acquire(QSize(BitmapPool::kSide, BitmapPool::kSide)));
    }
    const std::size_t fullBytes = std::size_t(BitmapPool::kSide) * BitmapPool::kSide * 4;
    EXPECT_LE(std::size_t(BitmapPool::idleCount() - idle - 1) * fullBytes, BitmapPool::kMaxIdleBytes);
    // Larger than a tile: an ordinary image.
    EXPECT_EQ(BitmapPool::acquire(QSize(BitmapPool::kSide + 88, 10)).size(), QSize(BitmapPool::kSide + 88, 10));
    // Letting go of the idle buffers leaves images still shown alone; theirs comes back when they go.
    QImage shown = BitmapPool::acquire(QSize(256, 256));
    shown.fill(Qt::red);
    BitmapPool::releaseIdle();
    EXPECT_EQ(BitmapPool::idleCount(), 0);
    EXPECT_EQ(shown.pixelColor(255, 255), QColor(Qt::red));
    shown = QImage();
    EXPECT_EQ(BitmapPool::idleCount(), 1);
    // Once no view is open, nothing waits, and a tile finished late is freed as it comes back.
    QImage late = BitmapPool::acquire(QSize(512, 300));
    view.reset();
    EXPECT_EQ(BitmapPool::idleCount(), 0);
    late = QImage();
    EXPECT_EQ(BitmapPool::idleCount(), 0);
}

TEST(BitmapPool, AWorkerGetsBackTheBufferItDrewIntoLast)
{
    const BitmapPool::Use view;
    const QSize size(300, 200);
    QImage mine = BitmapPool::acquire(size);
    const uchar* memory = mine.constBits();
    QImage others;
    std::thread([&] { others = BitmapPool::acquire(size); }).join();
    const uchar* othersMemory = others.constBits();
    mine = QImage();
    others = QImage(); // given back last: the first any thread without one of its own would get
    EXPECT_EQ(BitmapPool::acquire(size).constBits(), memory);
    const uchar* again = nullptr;
    std::thread([&] { again = BitmapPool::acquire(size).constBits(); }).join();
    EXPECT_EQ(again, othersMemory);
}

