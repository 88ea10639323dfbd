/*
 * Tests exporting pages as images, the document's text, and a flattened copy, plus the base name
 * those exports suggest. ExportFixture connects the editor to a PanelWindow that records every
 * panel and answers it with whatever the test stored beforehand. It also gives the editor a
 * HeldRunner, whose background jobs run only when the test steps them with runNext, runJob or
 * runAll. So each test sets its panel answers first, then calls an editor entry point, then steps
 * the runner. Only after that does it check the progress pill, the toast, the revealed folders and
 * the files on disk.
 */
#include "LongTaskTestSupport.h"

#include "editor/ImageExportReport.h"
#include "editor/PageRaster.h"
#include "editor/PageWork.h"
#include "support/PdfBuilder.h"
#include "support/SlowContent.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTest>

#include <gtest/gtest.h>

using namespace vmk;
using namespace vmk::test;

namespace {

// Fixture whose editor's panels and background work are both under the test's control, on top of
// the document, temporary directory and editor that EditorFixture supplies.
struct ExportFixture : EditorFixture {
    // Records the folder and save panels that were shown, the options object passed in, the
    // folders revealed and the errors raised. Its folderAnswer, saveAnswer and chooseOptions
    // fields are the replies it gives.
    PanelWindow panels;
    // Shared with the editor, which queues its detached jobs here. Nothing runs until the test
    // steps the runner, so each test can stop an export between any two jobs.
    std::shared_ptr<HeldRunner> runner = std::make_shared<HeldRunner>();

    explicit ExportFixture(pdf::DocumentPtr pdf, const QString& name = QStringLiteral("Scan.pdf"))
        : EditorFixture(std::move(pdf), name)
    {
        editor->setWindowController(&panels);
        editor->setDetachedRunner(runner);
    }
    // Members are destroyed before the base subobject, so panels goes away while the editor still
    // exists. Clearing the controller first keeps the editor from holding a pointer to a dead
    // PanelWindow.
    ~ExportFixture() { editor->setWindowController(nullptr); }

    // Creates the subfolder inside the fixture's temporary directory (mkpath succeeds if it
    // already exists) and returns its full path.
    QString folder(const QString& name)
    {
        QDir(dir.path()).mkpath(name);
        return dir.filePath(name);
    }
    // Returns an empty string when no toast is showing, so comparisons still work after a cancel.
    QString toastText() const { return editor->toast() ? editor->toast()->text : QString(); }
};

// Lists only plain files, sorted by name. Directories, such as the one that blocks a write in a
// later test, are left out.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Lists the files in the system temporary directory that match vmk-*.pdf. Flattening is checked
// against this list so that it leaves none of them behind.
QStringList vmkTemporaryFiles()
{
    return QDir(QDir::tempPath()).entryList({QStringLiteral("vmk-*.pdf")}, QDir::Files);
}

} // namespace

TEST(ImageExport, NamesSizesAndCountsFollowThePageCount)
{
    using F = ImageExportOptions::Format;
    // The page index is zero-based and padded to the given width: index 6 with width 3 becomes
    // page 7, written "007". The jpeg format gets the ".jpg" suffix.
    EXPECT_EQ(ImageExportOptions::fileName(QStringLiteral("Report"), 6, 3, F::png), QStringLiteral("Report \u2013 007.png"));
    EXPECT_EQ(ImageExportOptions::fileName(QStringLiteral("Report"), 119, 3, F::png), QStringLiteral("Report \u2013 120.png"));
    EXPECT_EQ(ImageExportOptions::fileName(QStringLiteral("Scan"), 0, 1, F::jpeg), QStringLiteral("Scan \u2013 1.jpg"));
    // Width is the number of decimal digits in the page count, with 0 counting as one digit. A
    // ten-page export therefore names its files 01 to 10.
    EXPECT_EQ(ImageExportOptions::digitWidth(0), 1);
    EXPECT_EQ(ImageExportOptions::digitWidth(9), 1);
    EXPECT_EQ(ImageExportOptions::digitWidth(10), 2);
    EXPECT_EQ(ImageExportOptions::digitWidth(999), 3);
    // The singular form is used only for exactly one image. Zero takes the plural.
    EXPECT_EQ(ImageExportOptions::countText(1), QStringLiteral("1 image"));
    EXPECT_EQ(ImageExportOptions::countText(0), QStringLiteral("0 images"));
    EXPECT_EQ(ImageExportOptions::countText(12), QStringLiteral("12 images"));

    const QSizeF letter(612, 792);
    // Points times scale: 612 × 150/72 = 1275 and 792 × 150/72 = 1650.
    EXPECT_EQ(ImageExportOptions::pixelSize(letter, 150 / 72.0), QSize(1275, 1650));
    EXPECT_EQ(ImageExportOptions::pixelSize(letter, 1), QSize(612, 792));
    EXPECT_EQ(ImageExportOptions::pixelSize(letter, 300 / 72.0), QSize(2550, 3300));
    // 5000 × 300/72 would come to about 20833 pixels a side. Export caps each side at 20000.
    EXPECT_EQ(ImageExportOptions::pixelSize(QSizeF(5000, 5000), 300 / 72.0), QSize(20000, 20000));
    // 0.1 point at scale 1 rounds to nothing, yet a side never drops below one pixel.
    EXPECT_EQ(ImageExportOptions::pixelSize(QSizeF(0.1, 0.1), 1), QSize(1, 1));

    // Recognition and redaction rasters cap their longer sides too.
    EXPECT_EQ(rasterSize(letter, rasterScale(letter, 5000, 300 / 72.0)), QSize(2550, 3300));
    // 1400 × 300/72 ≈ 5833 is over the 5000 cap, so the scale shrinks to 5000/1400. That gives
    // 1000 × 5000/1400 ≈ 3571 by 5000.
    EXPECT_EQ(rasterSize(QSizeF(1000, 1400), rasterScale(QSizeF(1000, 1400), 5000, 300 / 72.0)), QSize(3571, 5000));
    // Letter at 200/72 is 1700 by 2200, well under 6000, so the scale asked for is kept.
    EXPECT_EQ(rasterSize(letter, rasterScale(letter, 6000, 200 / 72.0)), QSize(1700, 2200));
    // 4000 × 200/72 ≈ 11111 is over 6000, so the scale becomes 6000/4000 = 1.5, giving 4500 by
    // 6000.
    EXPECT_EQ(rasterSize(QSizeF(3000, 4000), rasterScale(QSizeF(3000, 4000), 6000, 200 / 72.0)), QSize(4500, 6000));
}

// A page whose side is not a whole number of pixels at the scale asked for is drawn at that size, not
// stretched to it: 1-point stripes on whole pixels stay black and white, with no grey a resampling leaves.
TEST(ImageExport, APageOfAnOddSizeIsDrawnAtTheSizeAskedForWithoutStretching)
{
    struct Case {
        const char* box;
        const char* stripe; // one stripe 1 point wide, at the page's top left, repeated by `step`
        const char* step;
    };
    // The first case is 40.4 points tall with horizontal stripes starting at the top edge: the
    // stripe covers 39.4 to 40.4. The second is 40.4 wide with vertical stripes starting at the
    // left. Each step moves by 2 points, so stripes and gaps alternate on whole pixels.
    for (const Case& c : {Case{"0 0 40 40.4", "0 39.4 40 1 re f", "1 0 0 1 0 -2 cm"}, Case{"0 0 40.4 40", "0 0 1 40 re f", "1 0 0 1 2 0 cm"}}) {
        QByteArray content;
        for (int i = 0; i < 20; ++i)
            content += QByteArray(c.stripe) + ' ' + (i + 1 < 20 ? QByteArray(c.step) + ' ' : QByteArray());
        const QByteArray file = assemblePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                             "<< /Type /Page /Parent 2 0 R /MediaBox [" + QByteArray(c.box) + "] /Contents 4 0 R >>",
                                             pdfStream({}, content)});
        const pdf::Result<pdf::DocumentPtr> document = pdf::Document::fromData(file);
        ASSERT_TRUE(document) << c.box;
        const std::optional<core::PDFOps::PageSnapshot> snapshot = core::PDFOps::snapshot(*(*document)->page(0));
        ASSERT_TRUE(snapshot) << c.box;
        // At scale 1 a 40.4-point side becomes 40 pixels, so the image is checked to be 40 by 40
        // rather than stretched from a 40.4-point drawing.
        const QImage image = renderPageImage(*snapshot, 1.0).image;
        ASSERT_EQ(image.size(), QSize(40, 40)) << c.box;
        int grey = 0, dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const int v = qGray(image.pixel(x, y));
                // Any grey value from 17 to 239 counts as blending. Resampling a stretched image
                // would blur the stripe edges into such values.
                grey += v > 16 && v < 240;
                dark += v <= 16;
            }
        EXPECT_EQ(grey, 0) << c.box;
        // Twenty stripes, each one pixel by 40, make exactly 800 dark pixels, half of the image.
        EXPECT_EQ(dark, 20 * 40) << c.box;
    }
}

TEST(ImageExport, ThePanelStartsFreshAndACancelDoesNothing)
{
    ExportFixture f(blankDocument(3, QSizeF(100, 50)));
    // No folderAnswer is set, so the folder panel is answered with nothing and no export starts.
    // The panel is still recorded with the page count it was offered.
    f.editor->exportPagesAsImages();
    ASSERT_EQ(f.panels.folderPanels.size(), 1);
    EXPECT_EQ(f.panels.folderPanels[0].prompt, QStringLiteral("Export"));
    EXPECT_EQ(f.panels.folderPanels[0].message, QStringLiteral("Choose a folder. Each page becomes its own image."));
    EXPECT_EQ(f.panels.lastPageCount, 3);
    f.panels.lastOptions->setFormat(ImageExportOptions::Format::jpeg);
    f.panels.lastOptions->setDpi(300);
    EXPECT_FALSE(f.editor->progress().has_value());

    // The format and dpi set on the previous options did not carry over: each opening starts with
    // png at 150 dpi.
    f.editor->exportPagesAsImages();
    EXPECT_EQ(f.panels.lastOptions->format(), ImageExportOptions::Format::png);
    EXPECT_EQ(f.panels.lastOptions->dpi(), 150);

    // Without a window there is no panel.
    f.editor->setWindowController(nullptr);
    f.editor->exportPagesAsImages();
    // With no controller, the third call shows nothing, so the count stays at two.
    EXPECT_EQ(f.panels.folderPanels.size(), 2);
}

TEST(ImageExport, WritesEveryPageWithItsAnnotationsAndRevealsTheFolder)
{
    ExportFixture f(blankDocument(10, QSizeF(144, 72)));
    // A page turned by 90 degrees should come out with width and height swapped, checked at the
    // end through the second file's size.
    f.page(1)->setRotation(90);
    const pdf::AnnotationPtr box = pdf::Annotation::create(QStringLiteral("Square"), QRectF(0, 0, 144, 72));
    box->setInteriorColor(QColor(Qt::red));
    f.page(0)->addAnnotation(box);
    const QString folder = f.folder(QStringLiteral("out"));
    // Ten pages give two-digit names. This stale file has the same name as page 1's output and
    // must be overwritten with the real image.
    QFile stale(QDir(folder).filePath(QStringLiteral("Scan \u2013 01.jpg")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("old");
    stale.close();

    f.panels.folderAnswer = folder;
    // Runs on the options object the panel is given, before the export reads them. At 72 dpi,
    // pixels equal points.
    f.panels.chooseOptions = [](ImageExportOptions& options) {
        options.setFormat(ImageExportOptions::Format::jpeg);
        options.setDpi(72);
    };
    f.editor->exportPagesAsImages();
    // Choosing the folder only queues the work: the pill appears at once, titled for the first
    // page, and the export can be stopped.
    ASSERT_TRUE(f.editor->progress().has_value());
    EXPECT_EQ(f.editor->progress()->title, QStringLiteral("Exporting page 1 of 10\u2026"));
    EXPECT_TRUE(bool(f.editor->progress()->cancel));
    // Runs every queued job, including the ones the export queues as it goes, until none is left.
    f.runner->runAll();

    EXPECT_FALSE(f.editor->progress().has_value());
    EXPECT_FALSE(f.editor->runningTask());
    EXPECT_EQ(f.toastText(), QStringLiteral("Exported 10 images."));
    EXPECT_EQ(f.panels.revealed, QStringList{folder});
    const QStringList files = filesIn(folder);
    ASSERT_EQ(files.size(), 10);
    EXPECT_EQ(files.first(), QStringLiteral("Scan \u2013 01.jpg"));
    EXPECT_EQ(files.last(), QStringLiteral("Scan \u2013 10.jpg"));

    const QImage first(QDir(folder).filePath(files[0]));
    ASSERT_EQ(first.size(), QSize(144, 72));
    // The centre of page 1 lies inside the red Square annotation, so a red pixel there shows
    // annotations are drawn into the image.
    EXPECT_GT(qRed(first.pixel(72, 36)), 200);
    EXPECT_LT(qGreen(first.pixel(72, 36)), 60);
    EXPECT_EQ(QImageReader(QDir(folder).filePath(files[1])).size(), QSize(72, 144));
}

TEST(ImageExport, StopFinishesThePageInHandAndCountsOnlyWrittenImages)
{
    ExportFixture f(blankDocument(10, QSizeF(72, 72)));
    const QString folder = f.folder(QStringLiteral("stop"));
    // Default options: png at 150 dpi, so a 72-point page becomes 150 pixels a side.
    f.editor->exportPageImages(folder, std::make_shared<ImageExportOptions>());
    // Pages 1 and 2 rendered and written; page 3 rendered, then Stop.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(f.runner->runNext());
    // The title names the page in hand, which is 3 after five jobs: a render and a write for page
    // 1, the same for page 2, then page 3's render.
    EXPECT_EQ(f.editor->progress()->title, QStringLiteral("Exporting page 3 of 10\u2026"));
    // Stop after page 3's render: its write still runs, and no later page starts.
    f.editor->progress()->cancel();
    f.runner->runAll();
    // Stopping is what was asked for: no pages are named as missing.
    EXPECT_EQ(f.toastText(), QStringLiteral("Exported 3 images."));
    // A stop the user asked for still counts as success, unlike pages lost to failures, which use
    // the info style.
    EXPECT_EQ(f.editor->toast()->style, Toast::Style::success);
    EXPECT_EQ(filesIn(folder), QStringList({QStringLiteral("Scan \u2013 01.png"), QStringLiteral("Scan \u2013 02.png"),
                                            QStringLiteral("Scan \u2013 03.png")}));
    EXPECT_EQ(QImageReader(QDir(folder).filePath(QStringLiteral("Scan \u2013 03.png"))).size(), QSize(150, 150));
    EXPECT_EQ(f.panels.revealed.size(), 1);

    // A folder that cannot be written to: every page is skipped, and the message says why.
    const QString missing = f.dir.filePath(QStringLiteral("missing/deeper"));
    // Neither folder level exists and export does not create it, so every page's write fails.
    f.editor->exportPageImages(missing, std::make_shared<ImageExportOptions>());
    f.runner->runAll();
    EXPECT_EQ(f.toastText(), QStringLiteral("Exported 0 images. That folder can\u2019t be written to."));
    EXPECT_EQ(f.editor->toast()->style, Toast::Style::info);
    EXPECT_FALSE(QFileInfo::exists(missing));
    // The folder is revealed again even though nothing was written to it.
    EXPECT_EQ(f.panels.revealed.size(), 2);
}

TEST(ImageExport, AFileThatCannotBeSavedIsNamedAndTheOthersStay)
{
    ExportFixture f(blankDocument(3, QSizeF(72, 72)));
    const QString folder = f.folder(QStringLiteral("blocked"));
    // A folder where page 2's file should go: that one write fails, the others go ahead.
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("Scan \u2013 2.png")));
    f.editor->exportPageImages(folder, std::make_shared<ImageExportOptions>());
    f.runner->runAll();
    EXPECT_EQ(f.toastText(),
              QStringLiteral("Exported 2 images. Page 2 couldn\u2019t be saved in that folder, so it wasn\u2019t exported."));
    EXPECT_EQ(f.editor->toast()->style, Toast::Style::info);
    EXPECT_EQ(filesIn(folder), QStringList({QStringLiteral("Scan \u2013 1.png"), QStringLiteral("Scan \u2013 3.png")}));
    for (const QString& name : filesIn(folder)) {
        const QImage written(QDir(folder).filePath(name));
        ASSERT_EQ(written.size(), QSize(150, 150)) << name.toStdString();
        // Blank pages are drawn white, so the centre pixel of each written file is pure white.
        EXPECT_EQ(written.pixel(75, 75), qRgb(255, 255, 255)) << name.toStdString();
    }
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath(QStringLiteral("Scan \u2013 2.png"))).isDir());
    EXPECT_EQ(f.panels.revealed, QStringList{folder});
}

TEST(ImageExport, APageThatCannotBeDrawnIsNamedWithWhyAndTheOthersAreWritten)
{
    // Page 2 decodes into more than a gigabyte: its drawing is refused, at once or at its deadline.
    ExportFixture f(pdf::Document::fromData(testPagesPdf({TestPage::plain, TestPage::giantDecode, TestPage::plain})).value());
    const QString folder = f.folder(QStringLiteral("mixed"));
    auto options = std::make_shared<ImageExportOptions>();
    options->setDpi(72);
    f.editor->exportPageImages(folder, options);
    f.runner->runAll();
    EXPECT_FALSE(f.editor->progress().has_value());
    const QString toast = f.toastText();
    // Either reason is accepted, because the drawing can be refused up front for its memory or
    // stopped at its deadline, depending on timing.
    EXPECT_TRUE(toast == QStringLiteral("Exported 2 images. Page 2 needed too much memory to draw, so it wasn\u2019t exported.")
                || toast == QStringLiteral("Exported 2 images. Page 2 couldn\u2019t be drawn in time, so it wasn\u2019t exported."))
        << toast.toStdString();
    EXPECT_EQ(f.editor->toast()->style, Toast::Style::info);
    // Any left-out page brings a warning symbol along with the info style.
    EXPECT_EQ(f.editor->toast()->symbol, QStringLiteral("exclamationmark.triangle.fill"));
    EXPECT_EQ(filesIn(folder), QStringList({QStringLiteral("Scan \u2013 1.png"), QStringLiteral("Scan \u2013 3.png")}));
    // The pages written are whole pictures of their pages: the plain page's blue square is there.
    const QImage third(QDir(folder).filePath(QStringLiteral("Scan \u2013 3.png")));
    ASSERT_EQ(third.size(), QSize(612, 792));
    int blue = 0;
    // Sampling every second pixel in both directions checks a quarter of the image. More than 100
    // blue samples shows the blue square was drawn.
    for (int y = 0; y < third.height(); y += 2)
        for (int x = 0; x < third.width(); x += 2)
            blue += qBlue(third.pixel(x, y)) > 180 && qRed(third.pixel(x, y)) < 80 ? 1 : 0;
    EXPECT_GT(blue, 100);
}

TEST(ImageExport, TheClosingMessageNamesThePagesLeftOutByReason)
{
    using Miss = ImageExportReport::Miss;
    ImageExportReport all;
    for (int i = 0; i < 3; ++i)
        all.wrote();
    EXPECT_TRUE(all.complete());
    EXPECT_EQ(all.message(), QStringLiteral("Exported 3 images."));

    ImageExportReport some;
    some.wrote();
    // missed takes a zero-based page index, and the message counts from one: index 2 is page 3.
    some.missed(2, Miss::tooSlow);
    EXPECT_FALSE(some.complete());
    EXPECT_EQ(some.message(), QStringLiteral("Exported 1 image. Page 3 couldn\u2019t be drawn in time, so it wasn\u2019t exported."));

    // One sentence per reason, in the order the reasons first came, each with its pages in order.
    ImageExportReport mixed;
    // Reasons are grouped in the order they first appear: tooLarge, unreadable, notSaved, then
    // tooSlow.
    mixed.missed(1, Miss::tooLarge);
    mixed.missed(3, Miss::unreadable);
    mixed.missed(4, Miss::tooLarge);
    mixed.missed(6, Miss::notSaved);
    // Indexes 7 to 13 are pages 8 to 14. The message lists five of them and sums up the other two
    // as "2 more".
    for (int i = 7; i < 14; ++i)
        mixed.missed(i, Miss::tooSlow);
    EXPECT_EQ(mixed.message(),
              QStringLiteral("Exported 0 images. Pages 2 and 5 needed too much memory to draw, so they weren\u2019t exported. "
                             "Page 4 couldn\u2019t be read, so it wasn\u2019t exported. Page 7 couldn\u2019t be saved in that "
                             "folder, so it wasn\u2019t exported. Pages 8, 9, 10, 11, 12 and 2 more couldn\u2019t be drawn in "
                             "time, so they weren\u2019t exported."));
    ImageExportReport three;
    three.wrote();
    for (int i : {0, 2, 4})
        three.missed(i, Miss::unreadable);
    // Three pages are joined as "1, 3 and 5"; two pages are joined with "and" alone.
    EXPECT_EQ(three.message(), QStringLiteral("Exported 1 image. Pages 1, 3 and 5 couldn\u2019t be read, so they weren\u2019t exported."));
    ImageExportReport lost;
    lost.wrote();
    lost.wrote();
    lost.missed(2, Miss::removed);
    EXPECT_EQ(lost.message(), QStringLiteral("Exported 2 images. Page 3 was deleted during the export, so it wasn\u2019t exported."));
    // Nothing written anywhere for a reason other than the folder: the reasons are still named.
    ImageExportReport none;
    none.missed(0, Miss::notSaved);
    none.missed(1, Miss::tooLarge);
    EXPECT_EQ(none.message(), QStringLiteral("Exported 0 images. Page 1 couldn\u2019t be saved in that folder, so it wasn\u2019t "
                                             "exported. Page 2 needed too much memory to draw, so it wasn\u2019t exported."));

    // A drawing's outcome gives the reason; a cancelled or failed one counts as unreadable.
    EXPECT_EQ(ImageExportReport::missFor(pdf::RecordOutcome::tooSlow), Miss::tooSlow);
    EXPECT_EQ(ImageExportReport::missFor(pdf::RecordOutcome::tooLarge), Miss::tooLarge);
    // A failed drawing has no more specific cause to report, so it counts as unreadable.
    EXPECT_EQ(ImageExportReport::missFor(pdf::RecordOutcome::failed), Miss::unreadable);
}

TEST(ImageExport, PagesLostDuringTheRunEndItWithWhatWasWritten)
{
    ExportFixture f(blankDocument(3, QSizeF(72, 72)));
    const QString folder = f.folder(QStringLiteral("lost"));
    f.editor->exportPageImages(folder, std::make_shared<ImageExportOptions>());
    // Only page 1's render has run when pages 2 and 3 (indexes 1 and 2) are deleted. Page 1's
    // write still goes ahead, and the deleted pages are reported as removed.
    ASSERT_TRUE(f.runner->runNext()); // page 1 rendered
    f.editor->deletePages({1, 2});
    f.runner->runAll();
    EXPECT_FALSE(f.editor->progress().has_value());
    EXPECT_FALSE(f.editor->runningTask());
    // Not a success: the pages the document lost are named, and the image already written stays.
    EXPECT_EQ(f.toastText(),
              QStringLiteral("Exported 1 image. Pages 2 and 3 were deleted during the export, so they weren\u2019t exported."));
    EXPECT_EQ(f.editor->toast()->style, Toast::Style::info);
    EXPECT_EQ(filesIn(folder), QStringList{QStringLiteral("Scan \u2013 1.png")});
    EXPECT_EQ(QImage(QDir(folder).filePath(QStringLiteral("Scan \u2013 1.png"))).size(), QSize(150, 150));
    EXPECT_EQ(f.panels.revealed, QStringList{folder});

    // Without a document nothing is walked.
    ExportFixture empty(blankDocument(1));
    // Dropping the document while the editor stays makes export find no pages. The run still ends
    // with a toast.
    empty.document.reset();
    empty.editor->exportPageImages(folder, std::make_shared<ImageExportOptions>());
    empty.runner->runAll();
    EXPECT_EQ(empty.toastText(), QStringLiteral("Exported 0 images."));
}

TEST(TextExport, WritesTheTextAndSaysWhetherThereWasAny)
{
    // makePdf({true, false}) makes page 1 with words and page 2 without, so some text exists and
    // the success toast follows.
    ExportFixture f(openPdf(makePdf({true, false})), QStringLiteral("Contract.pdf"));
    const QString path = f.dir.filePath(QStringLiteral("out.txt"));
    f.panels.saveAnswer = path;
    f.editor->exportText();
    ASSERT_EQ(f.panels.savePanels.size(), 1);
    EXPECT_EQ(f.panels.savePanels[0].suggestedName, QStringLiteral("Contract.txt"));
    EXPECT_EQ(f.panels.savePanels[0].extension, QStringLiteral("txt"));
    const QByteArray written = readFile(path);
    EXPECT_TRUE(written.startsWith("Page 1 has words"));
    // The text ends with a newline, a form feed and a newline; the form feed acts as a page
    // separator.
    EXPECT_TRUE(written.endsWith("\n\f\n"));
    EXPECT_EQ(f.toastText(), QStringLiteral("Text exported."));

    ExportFixture scanned(openPdf(makePdf({false})));
    // Writing straight to the path skips the panel. A document with no text still writes an empty
    // file, and the toast points to Make Searchable.
    scanned.editor->writeExportedText(path);
    EXPECT_EQ(readFile(path), QByteArray());
    EXPECT_EQ(scanned.toastText(), QStringLiteral("Exported, but it\u2019s empty. Try Make Searchable first."));

    // A failed write: the error alert only.
    ExportFixture failing(openPdf(makePdf({true})));
    // The parent folder does not exist, so the write fails. The editor shows one error alert and
    // no toast.
    failing.editor->writeExportedText(failing.dir.filePath(QStringLiteral("missing/out.txt")));
    EXPECT_EQ(failing.panels.errors.size(), 1);
    EXPECT_FALSE(failing.editor->toast().has_value());

    // A cancelled panel writes nothing.
    ExportFixture cancelled(openPdf(makePdf({true})));
    // No saveAnswer, so the save panel is answered with nothing and nothing is written.
    cancelled.editor->exportText();
    EXPECT_EQ(cancelled.panels.savePanels.size(), 1);
    EXPECT_FALSE(cancelled.editor->toast().has_value());
}

TEST(FlattenedExport, SavesACopyWithTheMarkupsInThePage)
{
    ExportFixture f(blankDocument(2, QSizeF(144, 72)), QStringLiteral("Contract.pdf"));
    const pdf::AnnotationPtr box = pdf::Annotation::create(QStringLiteral("Square"), QRectF(10, 10, 50, 50));
    f.page(0)->addAnnotation(box);
    const QStringList temporaryBefore = vmkTemporaryFiles();
    const QString path = f.dir.filePath(QStringLiteral("flat.pdf"));
    f.panels.saveAnswer = path;

    // Before flattening, the canvas is asked to commit its text session, so text still being typed
    // is part of the copy.
    f.editor->exportFlattened();
    EXPECT_TRUE(f.canvas->calls.contains(QStringLiteral("commitTextSession")));
    ASSERT_TRUE(f.editor->progress().has_value());
    EXPECT_EQ(f.editor->progress()->title, QStringLiteral("Flattening\u2026"));
    // The pill has no fraction and no cancel: flattening shows indeterminate progress and cannot
    // be stopped.
    EXPECT_FALSE(f.editor->progress()->fraction.has_value());
    EXPECT_FALSE(bool(f.editor->progress()->cancel));
    f.runner->runAll();

    EXPECT_FALSE(f.editor->progress().has_value());
    // The save panel appears only after the flattening job has run, once the flattened data
    // exists.
    ASSERT_EQ(f.panels.savePanels.size(), 1);
    EXPECT_EQ(f.panels.savePanels[0].suggestedName, QStringLiteral("Contract (flattened).pdf"));
    EXPECT_EQ(f.panels.savePanels[0].message,
              QStringLiteral("Markups, signatures and form entries become part of the page. No more editing them."));
    EXPECT_EQ(f.toastText(), QStringLiteral("Flattened copy saved."));
    const pdf::DocumentPtr copy = openPdf(readFile(path));
    ASSERT_EQ(copy->pageCount(), 2);
    EXPECT_TRUE(copy->page(0)->annotations().empty());
    // The same list as before: flattening leaves no vmk-*.pdf file in the temporary directory.
    EXPECT_EQ(vmkTemporaryFiles(), temporaryBefore);
    // The open document and its history are untouched.
    EXPECT_EQ(box->page(), f.page(0));
    EXPECT_FALSE(f.undo().canUndo());
}

TEST(FlattenedExport, RefusalsCancelsAndFailures)
{
    // Locked: nothing.
    ExportFixture locked(openPdf(lockedPdf(QStringLiteral("pw"))));
    locked.editor->exportFlattened();
    EXPECT_FALSE(locked.editor->progress().has_value());
    // A locked document starts no flattening job at all.
    EXPECT_EQ(locked.runner->held(), 0);

    // A document opened with its password flattens like any other.
    ExportFixture unlocked(openPdf(lockedPdf(QStringLiteral("pw"))));
    ASSERT_TRUE(unlocked.editor->unlock(QStringLiteral("pw")));
    unlocked.editor->exportFlattened();
    unlocked.runner->runAll();
    EXPECT_EQ(unlocked.panels.savePanels.size(), 1);

    // A cancelled panel writes nothing and says nothing; the pill is already gone.
    ExportFixture cancelled(blankDocument(1));
    cancelled.editor->exportFlattened();
    cancelled.runner->runAll();
    EXPECT_FALSE(cancelled.editor->progress().has_value());
    EXPECT_EQ(cancelled.panels.savePanels.size(), 1);
    EXPECT_FALSE(cancelled.editor->toast().has_value());

    // Nothing flattened.
    cancelled.editor->saveFlattenedCopy(std::nullopt);
    EXPECT_EQ(cancelled.toastText(), QStringLiteral("Couldn\u2019t flatten this one."));
    EXPECT_FALSE(makeFlattenedData(QByteArray("not a pdf")).has_value());

    // A write that fails shows the error and no success toast.
    ExportFixture failing(blankDocument(1));
    failing.panels.saveAnswer = failing.dir.filePath(QStringLiteral("missing/flat.pdf"));
    // Data that is already flattened goes straight to the save panel, whose answer points into a
    // missing folder. The write fails with an error alert and no toast.
    failing.editor->saveFlattenedCopy(QByteArray("%PDF-1.4"));
    EXPECT_EQ(failing.panels.errors.size(), 1);
    EXPECT_FALSE(failing.editor->toast().has_value());
}

TEST(FlattenedExport, CarriesTheProtectionTheDocumentHasNow)
{
    // The encryption checks depend on the qpdf command, so the test is skipped without it.
    if (!commandExists(QStringLiteral("qpdf")))
        GTEST_SKIP() << "qpdf is needed";
    // Another program's file: AES-256, its own user and owner passwords, no printing or changing.
    QTemporaryDir dir;
    const QString plain = writeFile(dir, QStringLiteral("plain.pdf"), makePdf({true, false}));
    const QString restricted = dir.filePath(QStringLiteral("restricted.pdf"));
    // Encrypts with user password usr, owner password own and 256-bit keys, allowing no printing
    // and no changes.
    ASSERT_EQ(runCommand(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), QStringLiteral("usr"), QStringLiteral("own"),
                                                  QStringLiteral("256"), QStringLiteral("--print=none"),
                                                  QStringLiteral("--modify=none"), QStringLiteral("--"), plain, restricted})
                  .exitCode,
              0);
    // Every password any case might use, passed to qpdfEncryption so that it can open both files
    // it compares.
    const QStringList passwords = {QStringLiteral("usr"), QStringLiteral("own"), QStringLiteral("new"), QStringLiteral("boss")};
    struct Case {
        const char* name;
        std::function<void(Editor&)> change;
        // The password that must open the flattened copy. Empty means it is not encrypted, and
        // --check is then given an empty password.
        QString opensWith; // empty: not encrypted
    };
    const QList<Case> cases = {
        {"as opened", [](Editor&) {}, QStringLiteral("usr")},
        {"a new password from the owner, not saved yet",
         [](Editor& e) {
             ASSERT_TRUE(e.provideOwnerPassword(QStringLiteral("own")));
             e.passwordProtect(QStringLiteral("new"), QStringLiteral("boss"));
         },
         QStringLiteral("new")},
        {"the password removed by its owner", [](Editor& e) { e.removePassword(QStringLiteral("own")); }, QString()},
    };
    for (const Case& c : cases) {
        ExportFixture f(openPdf(readFile(restricted)));
        // Every case starts from the file unlocked with its user password, which alone does not
        // allow changes.
        ASSERT_TRUE(f.editor->unlock(QStringLiteral("usr")));
        c.change(*f.editor);
        const QString flat = f.dir.filePath(QStringLiteral("flat.pdf"));
        f.panels.saveAnswer = flat;
        f.editor->exportFlattened();
        f.runner->runAll();
        ASSERT_EQ(f.toastText(), QStringLiteral("Flattened copy saved.")) << c.name;
        // The copy is protected exactly as the next save would write the document.
        const QString saved = f.dir.filePath(QStringLiteral("saved.pdf"));
        // Saving the document as it is now shows the protection the next save would write. The
        // flattened copy must have the same protection.
        ASSERT_FALSE(f.document->saveToPath(saved, platform::SaveOperation::SaveTo).has_value()) << c.name;
        EXPECT_EQ(qpdfEncryption(flat, passwords), qpdfEncryption(saved, passwords)) << c.name;
        // qpdf --is-encrypted exits with 0 only for an encrypted file, so this compares that exit
        // code with whether the case expects a password.
        EXPECT_EQ(runCommand(QStringLiteral("qpdf"), {QStringLiteral("--is-encrypted"), flat}).exitCode == 0,
                  !c.opensWith.isEmpty()) << c.name;
        EXPECT_EQ(runCommand(QStringLiteral("qpdf"), {QStringLiteral("--check"), QStringLiteral("--password=") + c.opensWith, flat})
                      .exitCode,
                  0) << c.name;
    }
}

TEST(ExportNames, BaseNameDropsOnlyTheLastExtension)
{
    // Only the final suffix is dropped, whatever its case. A name without a dot is kept whole.
    EXPECT_EQ(ExportFixture(blankDocument(1), QStringLiteral("Scan.PDF")).editor->documentBaseName(), QStringLiteral("Scan"));
    EXPECT_EQ(ExportFixture(blankDocument(1), QStringLiteral("Report.final.pdf")).editor->documentBaseName(),
              QStringLiteral("Report.final"));
    EXPECT_EQ(ExportFixture(blankDocument(1), QStringLiteral("Notes")).editor->documentBaseName(), QStringLiteral("Notes"));
    ExportFixture gone(blankDocument(1));
    gone.document.reset();
    // With no document, the base name falls back to "Document".
    EXPECT_EQ(gone.editor->documentBaseName(), QStringLiteral("Document"));
}
