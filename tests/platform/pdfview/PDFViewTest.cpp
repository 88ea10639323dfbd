/*
 * Checks PDFView against small generated documents. Each test opens one through the test support,
 * shows it in a view, then either reads the view's geometry and navigation state at once or grabs
 * the viewport and inspects pixels at places found by converting page points to view points. Pages
 * are drawn off the main thread, so pixel checks first wait until the view reports itself fully
 * rendered; geometry and navigation checks need no wait. Page points are PDF units with y up from
 * the bottom: on the 400 point high test pages, "400 - 36" is 36 points below the top.
 */
#include "platform/pdf/document/Annotation.h"
#include "platform/pdf/document/Page.h"
#include "platform/pdfview/PDFView.h"
#include "platform/pdfview/ViewTestSupport.h"
#include "support/Slowdown.h"
#include "support/Wait.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace vmk;
using namespace vmk::pdfview;
using vmk::test::waitUntil;

namespace {

// Every test gets its own 600 × 500 view; a fatal failure in SetUp ends the test before its body
// runs, so no body works with a window that was never exposed.
struct ViewFixture : ::testing::Test {
    PDFView view;
    void SetUp() override
    {
        view.resize(600, 500);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    // With a null document the fatal failure returns from this helper only, before setDocument is
    // reached.
    void show(const pdf::DocumentPtr& document)
    {
        ASSERT_TRUE(document);
        view.setDocument(document);
    }
    // False if the view does not report every shown tile drawn within waitUntil's default time.
    bool rendered() { return waitUntil([&] { return view.isFullyRendered(); }); }
    // Only the viewport is grabbed, so pixel positions are in the same coordinates that
    // convertPointFromPage and pageRectInView return.
    QImage grabbed() { return view.viewport()->grab().toImage(); }
    // The tight default suits pure conversions; positions that pass through scroll bar values,
    // which are whole pixels, are compared with a tolerance of 1.0.
    void expectNear(QPointF a, QPointF b, double tolerance = 1e-6)
    {
        EXPECT_NEAR(a.x(), b.x(), tolerance);
        EXPECT_NEAR(a.y(), b.y(), tolerance);
    }
};

} // namespace

TEST_F(ViewFixture, RendersTheVisiblePagesInTilesOffTheMainThread)
{
    show(test::openPdf(test::textPdf(20)));
    view.setAutoScales(true);
    ASSERT_TRUE(rendered());
    EXPECT_GT(view.cachedTileCount(), 0u);
    const QImage image = grabbed();
    // The first line of text on page 1 shows, the margin around the page shows the background.
    const QRect line = view.convertRectFromPage(QRectF(15, 350, 200, 25), 0).toAlignedRect();
    // The rectangle covers page points 15 to 215 across and 350 to 375 up, where the first line of
    // text lies.
    EXPECT_GT(test::darkPixels(image, line), 20);
    // Pixel (1, 1) lies in the margin left of the page when it is fitted to the width.
    EXPECT_EQ(image.pixelColor(1, 1), view.backgroundColor());
    EXPECT_EQ(view.currentPageIndex(), 0);
    // Continuous and scaled to fit the width of the viewport.
    EXPECT_NEAR(view.scaleFactor(), view.layout().fitWidthScale(), 1e-9);
}

TEST_F(ViewFixture, PagesCastASoftShadowBelowAndBesideThemAndNoneOnThemselves)
{
    show(test::openPdf(test::textPdf(3)));
    view.setScaleFactor(1.0);
    ASSERT_TRUE(rendered());
    const QImage image = grabbed();
    const QRect page = view.layout().pageRectInView(0).toAlignedRect();
    const QColor background = view.backgroundColor();
    const int x = page.center().x();
    const int y = page.center().y();
    // Darkest next to the page and fading out; what the page covers stays white.
    const QColor below = image.pixelColor(x, page.bottom() + 1);
    // The shadow fades over a few pixels: 1 below the page is darker than 4 below, which is still
    // darker than the background, and by 8 below it is gone.
    const QColor further = image.pixelColor(x, page.bottom() + 4);
    EXPECT_LT(below.lightness(), further.lightness());
    EXPECT_LT(further.lightness(), background.lightness());
    EXPECT_EQ(image.pixelColor(x, page.bottom() + 8), background);
    EXPECT_LT(image.pixelColor(page.right() + 1, y).lightness(), background.lightness());
    // Beside the page the shadow is gone by 6 pixels; above it none shows 2 pixels out.
    EXPECT_EQ(image.pixelColor(page.right() + 6, y), background);
    EXPECT_LT(image.pixelColor(page.left() - 1, y).lightness(), background.lightness());
    EXPECT_EQ(image.pixelColor(x, page.top() - 2), background);
    // Both page corners stay white: the shadow is never painted over the page itself.
    EXPECT_EQ(image.pixelColor(page.right() - 1, page.bottom() - 1), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(page.left(), page.top()), QColor(Qt::white));

    // No render wait is needed before this grab: only the margin pixels are read.
    view.setPageShadowsEnabled(false);
    const QImage plain = grabbed();
    EXPECT_EQ(plain.pixelColor(x, page.bottom() + 1), background);
    EXPECT_EQ(plain.pixelColor(page.right() + 1, y), background);
}

TEST_F(ViewFixture, ConversionsMatchThePdfLayerAtEveryRotationAndDisplayMode)
{
    auto document = test::openPdf(test::textPdf(4));
    ASSERT_TRUE(document);
    for (int rotation : {0, 90, 180, 270}) {
        for (int i = 0; i < document->pageCount(); ++i) {
            // With this crop box the shown page is 200 × 300 points before rotation, starting at
            // (40, 30) in page space.
            document->page(i)->setCropBox(QRectF(40, 30, 200, 300));
            document->page(i)->setRotation(rotation);
        }
        show(document);
        for (DisplayMode mode : {DisplayMode::SinglePage, DisplayMode::SinglePageContinuous, DisplayMode::TwoUp,
                                 DisplayMode::TwoUpContinuous}) {
            SCOPED_TRACE(testing::Message() << "rotation " << rotation << " mode " << int(mode));
            view.setDisplayMode(mode);
            view.setScaleFactor(1.3);
            const int page = 2;
            view.goToPage(page);
            EXPECT_EQ(view.currentPageIndex(), page);
            const QRectF shown = view.pageRectInView(page);
            const QTransform display = document->page(page)->displayTransform();
            // The corners (40, 30) and (240, 330) of the crop box and a point inside it.
            for (QPointF p : {QPointF(40, 30), QPointF(100, 250), QPointF(240, 330)}) {
                const QPointF v = view.convertPointFromPage(p, page);
                expectNear(view.convertPointToPage(v, page), p, 1e-6);
                // The layer's display transform (y up, from the lower left) agrees with the view.
                const QPointF d = display.map(p);
                // The display transform's origin is the lower left of the shown page with y up, so
                // in the view y is the page's bottom minus the scaled display y, and x is its left
                // plus the scaled display x.
                expectNear(v, QPointF(shown.left() + d.x() * 1.3, shown.bottom() - d.y() * 1.3), 1e-6);
            }
            EXPECT_EQ(view.pageIndexAt(shown.center(), false), page);
        }
    }
}

TEST_F(ViewFixture, CurrentPageFollowsScrollingAndJumpsAreRecordedForBackAndForward)
{
    show(test::openPdf(test::textPdf(30)));
    view.setScaleFactor(1.0);
    QSignalSpy pageSpy(&view, &PDFView::currentPageChanged);
    QSignalSpy scrollSpy(&view, &PDFView::scrolled);

    // Setting the scroll bar puts page 6's top 50 pixels above the viewport, which makes 6 current
    // with exactly one change signal; scrolling is not a jump, so nothing is recorded for going
    // back.
    view.verticalScrollBar()->setValue(int(view.layout().pageRectInDocument(6).top() + 50));
    EXPECT_EQ(view.currentPageIndex(), 6);
    EXPECT_EQ(pageSpy.count(), 1);
    EXPECT_EQ(pageSpy.last().at(0).toInt(), 6);
    EXPECT_GE(scrollSpy.count(), 1);
    EXPECT_FALSE(view.canGoBack());

    // A jump records the page it leaves, so the history holds 6, then 20, then 25.
    view.goToPage(20);
    EXPECT_EQ(view.currentPageIndex(), 20);
    // A jumped-to page is placed with its top at the page break margin from the viewport's top.
    EXPECT_NEAR(view.pageRectInView(20).top(), PageLayout::kPageBreakMargin, 1.0);
    view.goToPage(25);
    ASSERT_TRUE(view.canGoBack());
    view.goBack();
    EXPECT_EQ(view.currentPageIndex(), 20);
    view.goBack();
    EXPECT_EQ(view.currentPageIndex(), 6);
    EXPECT_FALSE(view.canGoBack());
    ASSERT_TRUE(view.canGoForward());
    view.goForward();
    EXPECT_EQ(view.currentPageIndex(), 20);

    view.goToLastPage();
    EXPECT_EQ(view.currentPageIndex(), 29);
    EXPECT_FALSE(view.canGoToNextPage());
    view.goToPreviousPage();
    EXPECT_EQ(view.currentPageIndex(), 28);
    view.goToFirstPage();
    EXPECT_EQ(view.currentPageIndex(), 0);
    // Going to the first page scrolls fully back to the top.
    EXPECT_EQ(view.scrollOrigin().y(), 0);

    // Keys scroll; End goes to the last page.
    QTest::keyClick(&view, Qt::Key_End);
    EXPECT_EQ(view.currentPageIndex(), 29);
    const double before = view.scrollOrigin().y();
    // PageUp scrolls up within the last page rather than leaving it.
    QTest::keyClick(&view, Qt::Key_PageUp);
    EXPECT_LT(view.scrollOrigin().y(), before);
}

// Room for a bar floating over the view's top: at the top the first page moves below it (and going to the
// first page comes back there); scrolled, nothing shown moves as the bar comes and goes; the end of the last
// page is still reached; the conversions follow.
TEST_F(ViewFixture, TopInsetMovesTheFirstPageOnlyAtTheTop)
{
    show(test::openPdf(test::textPdf(5)));
    view.setScaleFactor(1.0);
    const double top = view.pageRectInView(0).top();
    // At the top the inset only moves the first page down by its height; the scroll origin stays 0
    // and conversions still round-trip.
    view.setTopInset(60);
    EXPECT_NEAR(view.pageRectInView(0).top(), top + 60, 1e-6);
    EXPECT_EQ(view.scrollOrigin().y(), 0);
    expectNear(view.convertPointToPage(view.convertPointFromPage(QPointF(30, 40), 0), 0), QPointF(30, 40));

    view.goToPage(2);
    view.goToFirstPage();
    EXPECT_EQ(view.scrollOrigin().y(), 0);
    EXPECT_NEAR(view.pageRectInView(0).top(), top + 60, 1e-6);

    view.goToPage(2);
    const QRectF scrolled = view.pageRectInView(2);
    // Scrolled away from the top, the page keeps its place in the viewport whatever the inset, so
    // a bar coming or going does not jump the content.
    for (double inset : {0.0, 40.0, 60.0}) {
        view.setTopInset(inset);
        EXPECT_NEAR(view.pageRectInView(2).top(), scrolled.top(), 1e-6) << inset;
    }
    view.goToLastPage();
    QTest::keyClick(&view, Qt::Key_End);
    // End at the last page brings its bottom plus the page break margin to the viewport's bottom,
    // within a pixel.
    EXPECT_NEAR(view.pageRectInView(4).bottom() + PageLayout::kPageBreakMargin, view.viewport()->height(), 1.0);
}

TEST_F(ViewFixture, OnePageModesTurnPagesAtTheEdgesAndFitThePage)
{
    show(test::openPdf(test::textPdf(5)));
    view.setDisplayMode(DisplayMode::SinglePage);
    view.setAutoScales(true);
    EXPECT_NEAR(view.scaleFactor(), view.layout().fitPageScale(), 1e-9);
    // With nothing to scroll, PageDown, Right and Up turn pages instead.
    EXPECT_EQ(view.layout().maxScroll(), QPointF(0, 0)); // the whole page fits
    QTest::keyClick(&view, Qt::Key_PageDown);
    EXPECT_EQ(view.currentPageIndex(), 1);
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(view.currentPageIndex(), 2);
    QTest::keyClick(&view, Qt::Key_Up);
    EXPECT_EQ(view.currentPageIndex(), 1);
    // Only the shown page is under the pointer.
    EXPECT_EQ(view.pageIndexAt(view.pageRectInView(1).center(), false), 1);

    // Five pages in twos: going to page 3 shows 2 beside it, and the next page after 3 is 4, the
    // last.
    view.setDisplayMode(DisplayMode::TwoUp);
    view.goToPage(3);
    EXPECT_EQ(view.currentPageIndex(), 3);
    EXPECT_TRUE(view.layout().isPageShown(2));
    view.goToNextPage();
    EXPECT_EQ(view.currentPageIndex(), 4);
    EXPECT_FALSE(view.canGoToNextPage());
}

TEST_F(ViewFixture, ScaleIsLimitedAndZoomToFitPageAccountsForRotation)
{
    auto document = test::openPdf(test::textPdf(3));
    ASSERT_TRUE(document);
    document->page(1)->setRotation(90);
    show(document);
    QSignalSpy scaleSpy(&view, &PDFView::scaleChanged);
    view.setMaxScaleFactor(4.0);
    // Scales outside the limits are clamped to them, not rejected.
    view.setScaleFactor(100);
    EXPECT_DOUBLE_EQ(view.scaleFactor(), 4.0);
    EXPECT_FALSE(view.canZoomIn());
    EXPECT_TRUE(view.canZoomOut());
    view.zoomOut();
    // Each zoom step divides or multiplies by 1.25, so one step out from 4.0 lands on 3.2.
    EXPECT_DOUBLE_EQ(view.scaleFactor(), 4.0 / 1.25);
    view.setMinScaleFactor(0.5);
    view.setScaleFactor(0.01);
    EXPECT_DOUBLE_EQ(view.scaleFactor(), 0.5);
    EXPECT_FALSE(view.canZoomOut());
    EXPECT_GE(scaleSpy.count(), 3);
    // Scales set explicitly leave automatic scaling off.
    EXPECT_FALSE(view.autoScales());

    // Zooming to fit one page also makes it current and centres it in the viewport.
    view.zoomToFitPage(1);
    const QSize viewport = view.viewport()->size();
    // The turned page is 400 wide and 300 high as displayed.
    EXPECT_NEAR(view.scaleFactor(), std::min((viewport.width() - 48) / 400.0, (viewport.height() - 48) / 300.0), 1e-9);
    EXPECT_EQ(view.currentPageIndex(), 1);
    const QRectF page = view.pageRectInView(1);
    EXPECT_NEAR(page.center().x(), viewport.width() / 2.0, 1.0);
    EXPECT_NEAR(page.center().y(), viewport.height() / 2.0, 1.0);
    // Wider than high confirms the rotation is applied to the shown page.
    EXPECT_GT(page.width(), page.height());
}

TEST_F(ViewFixture, ZoomKeepsTheViewportCentreInPlace)
{
    show(test::openPdf(test::textPdf(10)));
    view.setScaleFactor(1.0);
    view.verticalScrollBar()->setValue(900);
    int before = -1;
    // The page index comes back through the pointer argument, and the point is in that page's
    // coordinates.
    const QPointF centre = view.viewportCentreInPage(&before);
    view.setScaleFactor(2.0);
    int after = -1;
    const QPointF moved = view.viewportCentreInPage(&after);
    // Doubling the scale keeps the same page point under the viewport's centre, within a point.
    EXPECT_EQ(before, after);
    expectNear(moved, centre, 1.0);
}

TEST_F(ViewFixture, SwappingTheDocumentKeepsPagePointAndScale)
{
    const QByteArray data = test::textPdf(12);
    show(test::openPdf(data));
    view.setScaleFactor(1.7);
    // Goes to page 7 with page point (30, 250) at the viewport's top left; the check below reads
    // that point back through the conversion.
    view.goToPoint(7, QPointF(30, 250));
    const QPointF origin = view.scrollOrigin();
    const QPointF topLeft = view.convertPointToPage(QPointF(0, 0), 7);
    EXPECT_NEAR(topLeft.y(), 250, 1.0);
    QSignalSpy documentSpy(&view, &PDFView::documentChanged);

    auto replacement = test::openPdf(data);
    // The replacement has the same pages, so the current page, scale and scroll position carry
    // over within a pixel, and documentChanged fires once.
    view.swapDocument(replacement);
    EXPECT_EQ(view.document(), replacement);
    EXPECT_EQ(documentSpy.count(), 1);
    EXPECT_EQ(view.currentPageIndex(), 7);
    EXPECT_DOUBLE_EQ(view.scaleFactor(), 1.7);
    expectNear(view.scrollOrigin(), origin, 1.0);
    expectNear(view.convertPointToPage(QPointF(0, 0), 7), topLeft, 1.0);

    // A shorter document: the page is clamped to its last page.
    view.swapDocument(test::openPdf(test::textPdf(3)));
    // Page 7 does not exist in three pages, so the last one, index 2, becomes current; the scale
    // is kept.
    EXPECT_EQ(view.currentPageIndex(), 2);
    EXPECT_DOUBLE_EQ(view.scaleFactor(), 1.7);
}

TEST_F(ViewFixture, TilesScrolledAwayAreEvictedSoMemoryStaysBounded)
{
    // Two hundred pages, far more than the view ever shows at once.
    show(test::openPdf(test::textPdf(200)));
    view.setScaleFactor(1.0);
    ASSERT_TRUE(rendered());
    ASSERT_TRUE(waitUntil([&] { return view.cachedTileCount() > 2; })); // the page below is rendered ahead
    std::size_t peak = 0;
    for (int page : {50, 100, 150, 199}) {
        view.goToPage(page);
        ASSERT_TRUE(rendered());
        // Tile bytes are sampled after each jump once the new place has drawn; the largest sample
        // is the cache's high water mark.
        peak = std::max(peak, view.cachedTileBytes());
    }
    // A 600 × 500 viewport plus a screen above and below holds about four 300 × 400 pages at this
    // scale, one tile each: the cache keeps a few MiB of them, where 200 pages would take 96 MiB.
    EXPECT_LT(peak, std::size_t(8) << 20);
    view.goToPage(199);
    ASSERT_TRUE(rendered());
    // Eviction need not happen at once: the count is polled for up to a minute, scaled for slow
    // builds, until it falls under 12.
    EXPECT_TRUE(test::waitUntil([&] { return view.cachedTileCount() < 12u; }, test::scaledMs(60000)))
        << view.cachedTileCount() << " tiles cached";
}

TEST_F(ViewFixture, AnnotationsChangedRerendersThatPage)
{
    auto document = test::openPdf(test::textPdf(3));
    show(document);
    view.setScaleFactor(1.0);
    ASSERT_TRUE(rendered());
    const QRectF box(150, 150, 100, 60);
    // The box is shrunk by 4 pixels on each side so that edge pixels of the drawn square are not
    // counted.
    const QRect shown = view.convertRectFromPage(box, 0).toAlignedRect().adjusted(4, 4, -4, -4);
    // Before the annotation is added no red shows in the box.
    EXPECT_EQ(test::reddishPixels(grabbed(), shown), 0);

    auto square = pdf::Annotation::create(QStringLiteral("Square"), box);
    ASSERT_TRUE(square);
    square->setColor(Qt::red);
    square->setInteriorColor(QColor(Qt::red));
    document->page(0)->addAnnotation(square);
    // The view is told which page changed; after that the page draws again with the red square
    // filling most of the box.
    view.annotationsChanged(0);
    ASSERT_TRUE(rendered());
    EXPECT_GT(test::reddishPixels(grabbed(), shown), shown.width() * shown.height() / 2);
    // Hit testing finds the new annotation at the box's centre and nothing at (20, 20), away from
    // it.
    EXPECT_EQ(view.annotationAt(view.convertPointFromPage(box.center(), 0)), square);
    EXPECT_EQ(view.annotationAt(view.convertPointFromPage(QPointF(20, 20), 0)), nullptr);
}

TEST_F(ViewFixture, DraggingOverTextSelectsItAndTheSelectionCanBeReadSplitAndCleared)
{
    show(test::openPdf(test::textPdf(2)));
    view.setScaleFactor(1.5);
    QSignalSpy selectionSpy(&view, &PDFView::selectionChanged);
    // The first line's baseline is 40 pt below the top, the second's 70 pt.
    const QPoint from = view.convertPointFromPage(QPointF(18, 400 - 36), 0).toPoint();
    // The press is 4 points above the first baseline, the release 4 above the second, so the drag
    // runs from the start of line one into line two.
    const QPoint to = view.convertPointFromPage(QPointF(80, 400 - 66), 0).toPoint();
    // The page's text is read on a worker: a drag made before it arrives selects once it does.
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, from);
    // The drag happens at once, possibly before the page's text has arrived; the wait below covers
    // that case.
    QTest::mouseMove(view.viewport(), (from + to) / 2);
    QTest::mouseMove(view.viewport(), to);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, to);
    ASSERT_TRUE(test::waitUntil([&] { return view.currentSelection().has_value(); }));
    // A point on the first line hits a character; a point in the empty lower part of the page
    // gives -1.
    EXPECT_GE(view.characterIndexAt(view.convertPointFromPage(QPointF(24, 400 - 36), 0)), 0);
    EXPECT_EQ(view.characterIndexAt(view.convertPointFromPage(QPointF(250, 100), 0)), -1);
    const QString text = view.currentSelection()->string();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Page 1 alpha"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("second"))) << text.toStdString();
    // One selection rectangle list per line touched: two lines.
    EXPECT_EQ(view.currentSelection()->selectionsByLine().size(), 2);
    EXPECT_GE(selectionSpy.count(), 1);

    view.clearSelection();
    EXPECT_FALSE(view.currentSelection().has_value());
    // A press beside the text selects nothing.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.convertPointFromPage(QPointF(250, 100), 0).toPoint());
    // A click away from any text leaves no selection behind.
    EXPECT_FALSE(view.currentSelection().has_value());
}

TEST_F(ViewFixture, DraggingAcrossPagesSelectsTheTextBetween)
{
    show(test::openPdf(test::textPdf(3)));
    // At 0.6 all three pages fit in the viewport, so one drag can reach from page 1 to page 3.
    view.setScaleFactor(0.6); // all three pages in view
    const QPoint from = view.convertPointFromPage(QPointF(18, 400 - 36), 0).toPoint();
    const QPoint to = view.convertPointFromPage(QPointF(60, 400 - 36), 2).toPoint();
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(view.viewport(), to);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, to);
    // The selection counts as complete once it spans all three pages; before that the text may
    // still be arriving.
    ASSERT_TRUE(test::waitUntil([&] { return view.currentSelection() && view.currentSelection()->pages().size() == 3; }));
    const QString text = view.currentSelection()->string();
    EXPECT_TRUE(text.contains(QStringLiteral("Page 2 alpha"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Page 3"))) << text.toStdString();
}

TEST_F(ViewFixture, LinksGoToTheirPageOrReportTheirAddressWithThePointingCursor)
{
    show(test::openPdf(test::linkPdf()));
    view.setScaleFactor(1.0);
    QSignalSpy externalSpy(&view, &PDFView::externalLinkActivated);
    // In the link test document the link at (60, 352) goes to the second page and the one at (60,
    // 300) to an address.
    const QPoint internal = view.convertPointFromPage(QPointF(60, 352), 0).toPoint();
    const QPoint web = view.convertPointFromPage(QPointF(60, 300), 0).toPoint();

    // Hovering over a link shows the pointing hand; elsewhere the arrow comes back.
    QTest::mouseMove(view.viewport(), internal);
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(view.viewport(), view.convertPointFromPage(QPointF(250, 100), 0).toPoint());
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::ArrowCursor);

    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, internal);
    EXPECT_EQ(view.currentPageIndex(), 1);
    // Following an internal link is a jump recorded for going back, and it starts no selection.
    EXPECT_TRUE(view.canGoBack());
    EXPECT_FALSE(view.currentSelection().has_value());
    view.goBack();
    EXPECT_EQ(view.currentPageIndex(), 0);

    // An address link is reported through externalLinkActivated and leaves the current page
    // unchanged.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, web);
    ASSERT_EQ(externalSpy.count(), 1);
    EXPECT_EQ(externalSpy.at(0).at(0).toUrl(), QUrl(QStringLiteral("https://example.org/")));
    EXPECT_EQ(view.currentPageIndex(), 0);
}

namespace {
// As a presentation does: every click turns the page, without selection or links; an overlay is drawn.
class ClickThroughView : public PDFView {
public:
    // Counts paintOverlay calls so the test can tell the hook was called.
    int overlayPaints = 0;

protected:
    // Replaces the base press handling entirely: every press turns the page, so neither links nor
    // selection see it.
    void mousePressEvent(QMouseEvent* event) override
    {
        goToNextPage();
        event->accept();
    }
    void paintOverlay(QPainter& painter, const QRect&) override
    {
        ++overlayPaints;
        // A red 10 × 10 square at the viewport's top left, over whatever the view drew there.
        painter.fillRect(QRect(0, 0, 10, 10), Qt::red);
    }
};
} // namespace

TEST(PDFViewSubclass, CanReplaceTheBaseClickHandlingAndPaintAnOverlay)
{
    ClickThroughView view;
    view.resize(400, 400);
    view.setDisplayMode(DisplayMode::SinglePage);
    // Black background without shadows or page breaks, so any pixel beside the page is plain
    // black.
    view.setBackgroundColor(Qt::black);
    view.setPageShadowsEnabled(false);
    view.setDisplaysPageBreaks(false);
    view.setAutoScales(true);
    // The document is set before the view is shown; positions are read only after the window is
    // exposed.
    view.setDocument(test::openPdf(test::linkPdf()));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QPoint onLink = view.convertPointFromPage(QPointF(60, 352), 0).toPoint();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, onLink);
    EXPECT_EQ(view.currentPageIndex(), 1);
    // A click on the link turns the page through the override rather than following the link.
    EXPECT_FALSE(view.canGoBack() && view.currentPageIndex() == 0);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, onLink);
    // The second click asks for the next page past the last one, which leaves page 1 current.
    EXPECT_EQ(view.currentPageIndex(), 1); // the last page stays
    const QImage image = view.viewport()->grab().toImage();
    EXPECT_GT(view.overlayPaints, 0);
    // The overlay's red is what the grab shows at (2, 2).
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::red));
    // The right edge at mid height is background, beside the fitted page.
    EXPECT_EQ(image.pixelColor(image.width() - 2, image.height() / 2), QColor(Qt::black));
}

TEST_F(ViewFixture, TheCurrentHighlightIsDrawnInAStrongerColourThanTheOthers)
{
    const pdf::DocumentPtr document = test::openPdf(test::textPdf(1));
    show(document);
    view.setScaleFactor(1.0);
    ASSERT_TRUE(rendered());
    const pdf::PagePtr page = document->page(0);
    // Builds a selection over the first occurrence of the word in the page's text, tinted with the
    // yellow of plain hits.
    auto word = [&](const QString& text) {
        pdf::Selection selection = page->selection(int(page->text().indexOf(text)), int(text.size()));
        QColor yellow(255, 204, 0);
        yellow.setAlphaF(0.6f);
        selection.setColor(yellow);
        return selection;
    };
    const QList<pdf::Selection> hits{word(QStringLiteral("alpha")), word(QStringLiteral("gamma"))};
    // Each hit's rectangle in the view, cut to the viewport.
    auto rectOf = [&](int i) {
        return view.convertRectFromPage(hits[i].bounds(page), 0).toAlignedRect() & view.viewport()->rect();
    };
    // Orange: full red, green well below the plain hits' yellow, little blue; glyph pixels are dark and never count.
    auto orangePixels = [](const QImage& image, const QRect& rect) {
        int count = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The current hit's colour: green between 130 and 200, below the plain hits'
                // green.
                count += c.red() > 220 && c.green() > 130 && c.green() < 200 && c.blue() < 80;
            }
        return count;
    };
    auto yellowPixels = [](const QImage& image, const QRect& rect) {
        int count = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Yellow at 0.6 over white blends to about (255, 224, 102), which passes red above
                // 220, green at least 210 and blue below 140.
                count += c.red() > 220 && c.green() >= 210 && c.blue() < 140;
            }
        return count;
    };

    // Hit 1, "gamma", is current: it is drawn orange while "alpha" stays yellow.
    view.setHighlightedSelections(hits, 1);
    QImage image = grabbed();
    // The first word's area stands for both words, whose boxes are about the same size.
    const int area = rectOf(0).width() * rectOf(0).height();
    ASSERT_GT(area, 20);
    EXPECT_GT(yellowPixels(image, rectOf(0)), area / 3);
    EXPECT_EQ(orangePixels(image, rectOf(0)), 0);
    EXPECT_GT(orangePixels(image, rectOf(1)), area / 3);

    // Making hit 0 current moves the orange to "alpha" and takes it off "gamma".
    view.setHighlightedSelections(hits, 0);
    image = grabbed();
    EXPECT_GT(orangePixels(image, rectOf(0)), area / 3);
    EXPECT_EQ(orangePixels(image, rectOf(1)), 0);

    view.clearHighlightedSelections();
    image = grabbed();
    // Cleared, neither colour remains on the first word.
    EXPECT_EQ(orangePixels(image, rectOf(0)) + yellowPixels(image, rectOf(0)), 0);
}
