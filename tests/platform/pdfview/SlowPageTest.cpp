// Pages that are slow or costly to interpret: interpreted on workers under a budget, shown as a
// placeholder when over it, while the window keeps answering.

#include "HostilePages.h"
#include "support/PdfBuilder.h"
#include "platform/pdf/document/Annotation.h"
#include "platform/pdf/document/Document.h"
#include "platform/pdf/document/Page.h"
#include "platform/pdf/pages/PageCapture.h"
#include "platform/pdf/pages/PageSnapshot.h"
#include "platform/pdfview/PDFView.h"
#include "platform/pdfview/PageRecordings.h"
#include "platform/pdfview/ViewTestSupport.h"
#include "support/EngineWork.h"
#include "support/Slowdown.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

using namespace vmk;
using namespace vmk::pdfview;

namespace {

constexpr int kSlowPaths = 400000;

// Made once per test binary: a slow page between two ordinary ones.
const QByteArray& slowDocumentData()
{
    static const QByteArray data = test::rawPdf({
        test::RawPage{test::textLine("Before the slow page")},
        test::RawPage{test::tinyPaths(kSlowPaths)},
        test::RawPage{test::textLine("After the slow page")},
    });
    return data;
}

pdf::DocumentPtr slowDocument()
{
    return test::openPdf(slowDocumentData());
}

// Runs the event loop until `condition` holds, however loaded the machine is, and says whether it came.
bool waitFor(const std::function<bool()>& condition)
{
    return test::waitUntil(condition, test::scaledMs(120000));
}

// Heavy work done on the window's thread is found by what it made the engine do there, not by how long the
// window held still: a loaded machine holds it still too, and the same work counts the same under any load.
// Work that ran on a worker leaves the window's thread a small part of it; a tenth leaves room for painting
// and asking after the page while staying far below the work itself.
constexpr std::uint64_t kWindowShare = 10;

int inkedPixels(const QImage& image, const QRect& rect)
{
    int count = 0;
    for (int y = std::max(0, rect.top()); y <= std::min(image.height() - 1, rect.bottom()); ++y)
        for (int x = std::max(0, rect.left()); x <= std::min(image.width() - 1, rect.right()); ++x)
            count += qGray(image.pixel(x, y)) < 230 ? 1 : 0;
    return count;
}

} // namespace

TEST(PageCapture, RecordsThePageAsItIsDrawnAndHonoursItsBudget)
{
    auto document = test::openPdf(test::rawPdf({
        test::RawPage{test::textLine("Hello"), "0 0 300 400", "/Rotate 90 /CropBox [10 20 290 380]"},
        test::RawPage{test::tinyPaths(kSlowPaths)},
    }));
    const pdf::PagePtr page = document->page(0);
    auto square = pdf::Annotation::create(QStringLiteral("Square"), QRectF(40, 40, 120, 80));
    square->setColor(Qt::red);
    square->setInteriorColor(QColor(Qt::red));
    page->addAnnotation(square);

    // Same pixels as drawing the page in place: boxes, rotation and annotations come along.
    auto capture = pdf::PageCapture::take(*page, true);
    ASSERT_TRUE(capture);
    const pdf::RecordResult recorded = capture->record(pdf::RecordBudget{});
    ASSERT_EQ(recorded.outcome, pdf::RecordOutcome::recorded);
    EXPECT_EQ(recorded.snapshot->displaySize(), page->displaySize());
    const QImage copied = recorded.snapshot->render(1.0);
    const QImage inPlace = page->render(1.0);
    ASSERT_EQ(copied.size(), inPlace.size());
    EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), inPlace.convertToFormat(QImage::Format_RGB32));
    EXPECT_GT(test::reddishPixels(copied, copied.rect()), 1000);
    EXPECT_GT(test::darkPixels(copied, copied.rect()), 20); // the text

    // Left out on request, and without annotations at all.
    auto without = pdf::PageCapture::take(*page, true, {square.get()})->record(pdf::RecordBudget{});
    EXPECT_EQ(test::reddishPixels(without.snapshot->render(1.0), copied.rect()), 0);
    auto bare = pdf::PageCapture::take(*page, false)->record(pdf::RecordBudget{});
    EXPECT_EQ(test::reddishPixels(bare.snapshot->render(1.0), copied.rect()), 0);

    // The document itself is untouched by the copy: still one annotation, still two pages.
    EXPECT_EQ(page->annotations().size(), 1u);
    EXPECT_EQ(document->pageCount(), 2);

    // Over time, over memory, cancelled.
    auto slow = pdf::PageCapture::take(*document->page(1), true);
    ASSERT_TRUE(slow);

    EXPECT_EQ(slow->record(pdf::RecordBudget{5, std::size_t(1) << 30}).outcome, pdf::RecordOutcome::tooSlow);
    EXPECT_EQ(slow->readText(pdf::RecordBudget{5, std::size_t(1) << 30}).outcome, pdf::RecordOutcome::tooSlow);
    EXPECT_EQ(slow->record(pdf::RecordBudget{60000, std::size_t(2) << 20}).outcome, pdf::RecordOutcome::tooLarge);
    pdf::RecordCancel cancel;
    cancel.cancel();
    EXPECT_EQ(slow->record(pdf::RecordBudget{}, &cancel).outcome, pdf::RecordOutcome::cancelled);
    EXPECT_TRUE(pdf::isPermanent(pdf::RecordOutcome::tooSlow));
    EXPECT_FALSE(pdf::isPermanent(pdf::RecordOutcome::cancelled));
}

TEST(PageCapture, ObjectsNestedBeyondReasonAreRefusedNotFollowed)
{
    // Resources reach through a chain of 300 indirect arrays.
    QByteArray chain;
    QList<test::RawPage> pages{test::RawPage{test::textLine("Deep")}};
    QByteArray data = test::rawPdf(pages);
    // Append the chain as an incremental update that points the page's resources at it.
    const int first = 100;
    QByteArray update;
    QList<qsizetype> offsets;
    for (int i = 0; i < 300; ++i) {
        offsets << data.size() + update.size();
        const QByteArray next = i + 1 < 300 ? QByteArray::number(first + i + 1) + " 0 R" : QByteArray("1");
        update += QByteArray::number(first + i) + " 0 obj\n[" + next + "]\nendobj\n";
    }
    const qsizetype pageOffset = data.size() + update.size();
    update += "4 0 obj\n<< /Type /Page /Parent 1 0 R /MediaBox [0 0 300 400] /Resources << /Font << /F1 2 0 R >> "
              "/Deep 100 0 R >> /Contents 3 0 R >>\nendobj\n";
    const qsizetype xref = data.size() + update.size();
    update += "xref\n4 1\n" + QByteArray::number(pageOffset).rightJustified(10, '0') + " 00000 n \n"
              + QByteArray::number(first) + " 300\n";
    for (qsizetype offset : offsets)
        update += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    const qsizetype previous = data.lastIndexOf("xref");
    update += "trailer\n<< /Size " + QByteArray::number(first + 300) + " /Root 5 0 R /Prev "
              + QByteArray::number(previous) + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    auto document = test::openPdf(data + update);
    ASSERT_EQ(document->pageCount(), 1);
    EXPECT_EQ(pdf::PageCapture::take(*document->page(0), true), nullptr);
}

TEST(PageRecordings, AFailedPageIsRememberedAndNotRecordedAgain)
{
    auto document = slowDocument();
    PageRecordings recordings;
    recordings.setBudget(pdf::RecordBudget{test::scaledMs(20), std::size_t(1) << 30});
    QSignalSpy finished(&recordings, &PageRecordings::pageFinished);
    EXPECT_EQ(recordings.get(1, 7, document->page(1)), nullptr);
    EXPECT_TRUE(recordings.isRecording(1));
    ASSERT_TRUE(test::waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(recordings.failure(1, 7), pdf::RecordOutcome::tooSlow);
    EXPECT_EQ(recordings.get(1, 7, document->page(1)), nullptr);
    EXPECT_FALSE(recordings.isRecording(1));
    // Another look of the page is tried afresh.
    EXPECT_FALSE(recordings.failure(1, 8).has_value());

    // An ordinary page is recorded; a page scrolled away before its recording ends is not delivered. The
    // tight budget is lifted first: on a loaded machine even the ordinary page can take longer than 20 ms.
    recordings.setBudget(pdf::RecordBudget{});
    EXPECT_EQ(recordings.get(0, 7, document->page(0)), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return recordings.get(0, 7, document->page(0)) != nullptr; }));
    recordings.get(1, 9, document->page(1));
    recordings.retain({0});
    EXPECT_FALSE(recordings.isRecording(1));
    QTest::qWait(50);
    EXPECT_FALSE(recordings.failure(1, 9).has_value());
}

// What interpreting the slow page costs the engine: a window that did that work itself would count at
// least this much on its own thread.
static std::uint64_t interpretationWork()
{
    const pdf::DocumentPtr document = slowDocument();
    const auto capture = pdf::PageCapture::take(*document->page(1), true);
    return test::engineWorkOf([&] {
        if (capture)
            capture->record(pdf::RecordBudget{});
    });
}

// What reading the text of `data`'s first page costs the engine.
static std::uint64_t textReadingWork(const QByteArray& data)
{
    const pdf::DocumentPtr document = test::openPdf(data);
    const auto capture = pdf::PageCapture::take(*document->page(0), true);
    return test::engineWorkOf([&] {
        if (capture)
            capture->readText(pdf::RecordBudget{});
    });
}

TEST(SlowPages, TheWindowKeepsAnsweringWhileAPageTakesLongToInterpret)
{
    const std::uint64_t interpreting = interpretationWork();
    PDFView view;
    view.resize(600, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // A budget no loaded machine reaches: the page must be drawn, not given up on.
    view.setPageDrawingBudget(test::scaledMs(600000), pdf::RecordBudget{}.bytes);
    view.setScaleFactor(1.0);
    test::EngineWorkHere window;
    view.setDocument(slowDocument());
    view.goToPage(1);
    // Interpreting and drawing the page is all done on workers.
    EXPECT_TRUE(waitFor([&] { return view.isFullyRendered(); }));
    EXPECT_FALSE(view.isPagePlaceholder(1));
    EXPECT_LT(window.count(), interpreting / kWindowShare) << "interpreting the page costs " << interpreting;
    // The page is drawn: the squares are there.
    const QRect shown = view.convertRectFromPage(QRectF(20, 20, 100, 100), 1).toAlignedRect();
    EXPECT_GT(inkedPixels(view.viewport()->grab().toImage(), shown), shown.width() * shown.height() / 4);
}

TEST(SlowPages, APageOverItsBudgetBecomesAPlaceholderAndTheRestStaysUsable)
{
    const std::uint64_t interpreting = interpretationWork();
    PDFView view;
    view.resize(600, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Over memory rather than time: ordinary pages need far less, however loaded the machine is.
    view.setPageDrawingBudget(test::scaledMs(600000), std::size_t(8) << 20);
    view.setScaleFactor(1.0);
    test::EngineWorkHere window;
    view.setDocument(slowDocument());
    view.goToPage(1);
    ASSERT_TRUE(waitFor([&] { return view.isPagePlaceholder(1); }));
    EXPECT_LT(window.count(), interpreting / kWindowShare) << "interpreting the page costs " << interpreting;
    ASSERT_TRUE(waitFor([&] { return view.isFullyRendered(); }));
    // A plain grey card with a message, not the squares.
    const QImage image = view.viewport()->grab().toImage();
    const QRect shown = view.convertRectFromPage(QRectF(20, 20, 100, 100), 1).toAlignedRect();
    EXPECT_LT(inkedPixels(image, shown), shown.width() * shown.height() / 20);
    EXPECT_EQ(image.pixelColor(shown.center()), QColor(236, 236, 236));
    // The pages around it draw as usual.
    view.goToPage(2);
    ASSERT_TRUE(waitFor([&] { return view.isFullyRendered(); }));
    EXPECT_FALSE(view.isPagePlaceholder(2));
    const QRect text = view.convertRectFromPage(QRectF(30, 345, 150, 25), 2).toAlignedRect();
    EXPECT_GT(test::darkPixels(view.viewport()->grab().toImage(), text), 20);
}

TEST(SlowPages, PointingAtAPageWhoseTextIsSlowToReadNeverHoldsTheWindow)
{
    // A line of text, then the slow squares: reading the page's text means interpreting all of it.
    const QByteArray data = test::rawPdf({test::RawPage{test::textLine("Slow words") + "\n" + test::tinyPaths(kSlowPaths)}});
    const std::uint64_t reading = textReadingWork(data);
    PDFView view;
    view.resize(600, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setScaleFactor(1.0);
    view.setDocument(test::openPdf(data));
    const QPoint word = view.convertPointFromPage(QPointF(45, 356), 0).toPoint();

    // Until the text is read on a worker, the page has none: an arrow, and a click selects nothing yet.
    test::EngineWorkHere window;
    QTest::mouseMove(view.viewport(), word);
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, word);
    EXPECT_FALSE(view.currentSelection().has_value());
    EXPECT_LT(window.count(), reading / kWindowShare) << "reading the text costs " << reading;

    ASSERT_TRUE(waitFor([&] { return view.characterIndexAt(word) >= 0; }));
    EXPECT_LT(window.count(), reading / kWindowShare) << "reading the text costs " << reading;
    // The double click made while the text was read takes effect once it is.
    ASSERT_TRUE(test::waitUntil([&] { return view.currentSelection().has_value(); }));
    EXPECT_EQ(view.currentSelection()->string(), QStringLiteral("Slow"));
    QTest::mouseMove(view.viewport(), word + QPoint(1, 0));
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::IBeamCursor);
}

namespace {

constexpr int kCrowdedLinks = 40000;

// Made once per test binary: one page carrying tens of thousands of links without appearances, each its
// own object, as a generated index or map of a large site has them.
const QByteArray& crowdedDocumentData()
{
    static const QByteArray data = [] {
        test::PdfBuilder pdf;
        const int catalog = pdf.reserve();
        const int pages = pdf.reserve();
        const int page = pdf.reserve();
        const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        const int content = pdf.addStream({}, test::textLine("Crowded"));
        QByteArray annots;
        for (int i = 0; i < kCrowdedLinks; ++i) {
            const int row = i / 200, column = i % 200;
            const QByteArray rect = QByteArray::number(column * 1.5) + ' ' + QByteArray::number(row * 2) + ' '
                + QByteArray::number(column * 1.5 + 1) + ' ' + QByteArray::number(row * 2 + 1.5);
            annots += test::ref(pdf.add("<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect [" + rect
                                        + "] /A << /S /URI /URI (https://example.org/" + QByteArray::number(i)
                                        + ") >> >>"))
                + ' ';
        }
        pdf.set(catalog, "<< /Type /Catalog /Pages " + test::ref(pages) + " >>");
        pdf.set(pages, "<< /Type /Pages /Kids [" + test::ref(page) + "] /Count 1 >>");
        pdf.set(page, "<< /Type /Page /Parent " + test::ref(pages) + " /MediaBox [0 0 300 400] /Resources << /Font << /F1 "
                          + test::ref(font) + " >> >> /Contents " + test::ref(content) + " /Annots [" + annots + "] >>");
        return pdf.write(catalog);
    }();
    return data;
}

// What opening the crowded document and reading every annotation of its page costs the engine, counted on
// the thread that does it.
std::uint64_t crowdedWork()
{
    const QByteArray& data = crowdedDocumentData(); // made once, not part of the cost
    return test::engineWorkOf([&] {
        const pdf::DocumentPtr document = test::openPdf(data);
        QRectF extent;
        for (const pdf::AnnotationPtr& annotation : document->page(0)->annotations())
            extent |= annotation->bounds();
    });
}

// Runs `work` where the application opens and lets go of documents: off the window's thread. What the
// work allocates and frees is then not left in the window thread's heap, whose first large allocation
// would otherwise stop to sort tens of thousands of small freed blocks.
template <typename Work>
auto offTheWindowThread(Work work)
{
    return std::async(std::launch::async, std::move(work)).get();
}

} // namespace

TEST(SlowPages, APageWithTensOfThousandsOfLinksNeverHoldsTheWindow)
{
    const test::OpeningReadsAhead unhurried(test::OpeningReadsAhead::kNoLimit);
    const std::uint64_t parsing = offTheWindowThread(crowdedWork);
    // What the window must never do is parse the page's links itself: that costs about what opening and
    // reading them does.
    PDFView view;
    view.resize(600, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setScaleFactor(1.0);
    view.setDocument(offTheWindowThread([] { return test::openPdf(crowdedDocumentData()); }));
    test::EngineWorkHere window;
    EXPECT_TRUE(waitFor([&] { return view.isFullyRendered(); }));
    EXPECT_LT(window.count(), parsing / kWindowShare) << "opening and reading the links costs " << parsing;
    const QRect text = view.convertRectFromPage(QRectF(30, 345, 100, 25), 0).toAlignedRect();
    EXPECT_GT(test::darkPixels(view.viewport()->grab().toImage(), text), 20);

    // Following the pointer over the links finds each one under it, never by walking all of them.
    for (const int i : {0, 12345, 39999}) {
        const QPointF middle((i % 200) * 1.5 + 0.5, (i / 200) * 2 + 0.75);
        const QPointF at = view.convertPointFromPage(middle, 0);
        window.restart();
        QTest::mouseMove(view.viewport(), at.toPoint());
        const pdf::AnnotationPtr hit = view.annotationAt(at);
        EXPECT_LT(window.count(), parsing / kWindowShare / 10) << "link " << i;
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->linkURI(), QStringLiteral("https://example.org/%1").arg(i));
    }
}

namespace {

// 65,540 objects in one compressed stream, which the engine parses whole on the first look at any of them
// (the catalog among them): a few hundred milliseconds of work. Made once per test binary.
const QByteArray& packedLinksData()
{
    static const QByteArray data = test::packedLinksPdf(32768);
    return data;
}

// A shown view, drawn in full, with an ordinary document: what the user has open when the heavy one comes.
void showPlainDocument(PDFView& view)
{
    view.resize(600, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setScaleFactor(1.0);
    view.setDocument(test::openPdf(test::textPdf(2)));
    ASSERT_TRUE(test::waitUntil([&] { return view.isFullyRendered(); }));
}

// What opening `data` and listing its first page's annotations costs the engine on this thread.
std::uint64_t packedWork(const QByteArray& data)
{
    return test::engineWorkOf([&] { test::openPdf(data)->page(0)->annotationCount(); });
}

} // namespace

TEST(SlowPages, OpeningTensOfThousandsOfLinksPackedInOneObjectStreamNeverHoldsTheWindow)
{
    const test::OpeningReadsAhead unhurried(test::OpeningReadsAhead::kNoLimit);
    const QByteArray& data = packedLinksData();
    const std::uint64_t parsing = packedWork(data);
    PDFView view;
    ASSERT_NO_FATAL_FAILURE(showPlainDocument(view));

    test::EngineWorkHere window;
    auto opened = pdf::Document::fromDataWhileAnswering(data);
    ASSERT_TRUE(opened) << qPrintable(opened.error());
    EXPECT_LT(window.count(), parsing / kWindowShare) << "parsing the stream costs " << parsing;
    const pdf::DocumentPtr document = opened.value();
    ASSERT_EQ(document->pageCount(), 1);
    EXPECT_EQ(document->page(0)->annotationCount(), 32768u);

    // Showing it: the page's objects were all read while opening.
    window.restart();
    view.setDocument(document);
    EXPECT_TRUE(waitFor([&] { return view.isFullyRendered(); }));
    EXPECT_LT(window.count(), parsing / kWindowShare) << "parsing the stream costs " << parsing;
    const QRect text = view.convertRectFromPage(QRectF(30, 345, 100, 25), 0).toAlignedRect();
    EXPECT_GT(test::darkPixels(view.viewport()->grab().toImage(), text), 20);
    const QPointF at = view.convertPointFromPage(QPointF((20000 % 200) * 1.5 + 0.5, (20000 / 200) * 2 + 0.75), 0);
    const pdf::AnnotationPtr hit = view.annotationAt(at);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->linkURI(), QStringLiteral("https://example.org/20000"));
}

TEST(SlowPages, UnlockingTensOfThousandsOfObjectsNeverHoldsTheWindow)
{
    // The same links behind a password: nothing past the encryption dictionary can be read until the
    // password is given, so everything opening reads ahead is read by the unlock.
    const test::OpeningReadsAhead unhurried(test::OpeningReadsAhead::kNoLimit);
    static const QByteArray data = [] {
        const pdf::DocumentPtr plain = test::openPdf(packedLinksData());
        return plain->dataRepresentation(pdf::WriteOptions::protect(QStringLiteral("secret"))).value();
    }();
    const std::uint64_t parsing = packedWork(packedLinksData());
    PDFView view;
    ASSERT_NO_FATAL_FAILURE(showPlainDocument(view));
    auto opened = pdf::Document::fromDataWhileAnswering(data);
    ASSERT_TRUE(opened) << qPrintable(opened.error());
    const pdf::DocumentPtr document = opened.value();
    ASSERT_TRUE(document->isLocked());

    test::EngineWorkHere window;
    EXPECT_EQ(document->unlock(QStringLiteral("secret")), pdf::PasswordKind::Owner);
    EXPECT_LT(window.count(), parsing / kWindowShare) << "parsing the stream costs " << parsing;
    ASSERT_EQ(document->pageCount(), 1);
    EXPECT_EQ(document->page(0)->annotationCount(), 32768u);
}

TEST(SlowPages, PagesPackedInLargeObjectStreamsOfTheirOwnAreReadWhileOpeningNotWhenShown)
{
    // Each page's 32,768 links and their actions in a compressed stream of the page's own: each stream is
    // parsed whole on the first look at any of its objects, on whichever thread looks. Opening's worker,
    // given the time it needs, parses them all.
    const test::OpeningReadsAhead unhurried(test::OpeningReadsAhead::kNoLimit);
    constexpr int kPages = 6;
    static const QByteArray data = test::packedPagesPdf(kPages, 32768);
    // What parsing one page's stream costs: opening the file without reading ahead reads none of them, and
    // the first look at a page's links parses its stream.
    std::uint64_t onePage = 0;
    {
        const test::OpeningReadsAhead none(test::OpeningReadsAhead::kNone);
        const pdf::DocumentPtr plain = test::openPdf(data);
        onePage = test::engineWorkOf([&] { plain->page(kPages - 1)->annotationOutlines(); });
    }
    auto opened = pdf::Document::fromDataWhileAnswering(data);
    ASSERT_TRUE(opened) << qPrintable(opened.error());
    const pdf::DocumentPtr document = opened.value();
    ASSERT_EQ(document->pageCount(), kPages);

    // What showing a page reads first: where its links are. That must cost a small part of parsing them.
    for (int p = 0; p < kPages; ++p) {
        test::EngineWorkHere window;
        const auto outlines = document->page(p)->annotationOutlines();
        EXPECT_LT(window.count(), onePage / kWindowShare) << "page " << p << "; parsing one page's links costs " << onePage;
        ASSERT_EQ(outlines.size(), 32768u);
    }
    EXPECT_EQ(document->page(kPages - 1)->annotations().back()->linkURI(),
              QStringLiteral("https://example.org/%1/32767").arg(kPages - 1));
}

TEST(SlowPages, TheHandlesOfTensOfThousandsOfPagesAreMadeWhileOpening)
{
    // 60,000 pages sharing one content stream: what a window does first with a document is list them.
    constexpr int kPages = 60000;
    static const QByteArray data = [] {
        test::PdfBuilder pdf;
        const int catalog = pdf.reserve();
        const int tree = pdf.reserve();
        const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        const int content = pdf.addStream({}, test::textLine("Many pages"));
        const QByteArray page = "<< /Type /Page /Parent " + test::ref(tree) + " /MediaBox [0 0 300 400] /Resources "
                                "<< /Font << /F1 " + test::ref(font) + " >> >> /Contents " + test::ref(content) + " >>";
        QByteArray kids;
        kids.reserve(kPages * 10);
        for (int i = 0; i < kPages; ++i)
            kids += test::ref(pdf.add(page)) + ' ';
        pdf.set(catalog, "<< /Type /Catalog /Pages " + test::ref(tree) + " >>");
        pdf.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(kPages) + " >>");
        return pdf.write(catalog);
    }();
    // Opening on a worker made the handles; listing them asks the engine nothing, where making them would
    // load every page object.
    const std::uint64_t opening = test::engineWorkOf([&] { test::openPdf(data); });
    auto opened = pdf::Document::fromDataWhileAnswering(data);
    ASSERT_TRUE(opened) << qPrintable(opened.error());
    const pdf::DocumentPtr document = opened.value();

    test::EngineWorkHere window;
    const std::vector<pdf::PagePtr> pages = document->pages();
    EXPECT_LT(window.count(), opening / kWindowShare / 10) << "opening costs " << opening;
    ASSERT_EQ(pages.size(), size_t(kPages));
    EXPECT_EQ(pages.back(), document->page(kPages - 1));
    EXPECT_EQ(document->pages().front(), pages.front());
}
