// Files that lie about themselves: page counts, page trees, page boxes and names the engine must not trust.

#include "platform/pdf/document/Annotation.h"
#include "platform/pdf/document/Document.h"
#include "platform/pdf/document/Page.h"
#include "platform/pdf/pages/PageCapture.h"
#include "platform/pdf/pages/PageSnapshot.h"
#include "platform/pdf/PdfFixtures.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPainterPath>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "support/EngineWork.h"
#include "support/PdfBuilder.h"
#include "support/Slowdown.h"
#include "support/TestFiles.h"

using namespace vmk::pdf;
namespace fixtures = vmk::test::pdf;
using vmk::test::assemblePdf;
using vmk::test::PdfBuilder;
using vmk::test::pdfStream;
using vmk::test::ref;

namespace {

const QByteArray kText = "BT /Helvetica 24 Tf 72 700 Td (Still here) Tj ET";

const QByteArray kFont = "/Resources << /Font << /Helvetica << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";

// A catalog (1), a root node (2) with the given /Count, and one text page (3, contents 4).
QByteArray onePageClaiming(const QByteArray& count)
{
    return assemblePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count " + count + " >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R " + kFont + " >>",
                        pdfStream({}, kText)});
}

// One page at the bottom of a chain of `depth` intermediate nodes; the root holds the media box.
QByteArray deepTree(int depth)
{
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>"};
    for (int level = 0; level < depth; ++level) {
        const int num = 2 + level;
        QByteArray node = "<< /Type /Pages /Kids [" + QByteArray::number(num + 1) + " 0 R] /Count 1";
        if (level == 0)
            node += " /MediaBox [0 0 300 400] " + kFont;
        else
            node += " /Parent " + QByteArray::number(num - 1) + " 0 R";
        objects.append(node + " >>");
    }
    const int pageNum = 2 + depth;
    objects.append("<< /Type /Page /Parent " + QByteArray::number(pageNum - 1) + " 0 R /Contents "
                   + QByteArray::number(pageNum + 1) + " 0 R >>");
    objects.append(pdfStream({}, "BT /Helvetica 24 Tf 20 300 Td (Deep down) Tj ET"));
    return assemblePdf(objects, 1);
}

// Pages 3 and 4 under root 2 with the given media boxes (empty: none), page 4 optionally with a crop box.
QByteArray twoPagesWithBoxes(const QByteArray& rootBox, const QByteArray& box3, const QByteArray& box4,
                             const QByteArray& crop4 = {})
{
    auto page = [&](const QByteArray& box, const QByteArray& crop) {
        QByteArray dict = "<< /Type /Page /Parent 2 0 R /Contents 5 0 R " + kFont;
        if (!box.isEmpty())
            dict += " /MediaBox " + box;
        if (!crop.isEmpty())
            dict += " /CropBox " + crop;
        return dict + " >>";
    };
    QByteArray root = "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2";
    if (!rootBox.isEmpty())
        root += " /MediaBox " + rootBox;
    return assemblePdf({"<< /Type /Catalog /Pages 2 0 R >>", root + " >>", page(box3, {}), page(box4, crop4),
                        pdfStream({}, kText)});
}

// A text page, then a page with `links` links in a grid, each its own object, as generators write them.
QByteArray crowdedSecondPage(int links)
{
    PdfBuilder pdf;
    const int catalog = pdf.reserve();
    const int root = pdf.reserve();
    const int text = pdf.addStream({}, kText);
    const int first = pdf.add("<< /Type /Page /Parent " + ref(root) + " /MediaBox [0 0 612 792] /Contents "
                              + ref(text) + " " + kFont + " >>");
    QByteArray annots;
    annots.reserve(links * 10);
    for (int i = 0; i < links; ++i) {
        const QByteArray x = QByteArray::number(i % 300 * 2), y = QByteArray::number(i / 300 * 2 % 780);
        annots += ref(pdf.add("<< /Type /Annot /Subtype /Link /Rect [" + x + " " + y + " " + x + " " + y
                              + "] /Border [0 0 0] /A << /S /URI /URI (https://example.com/"
                              + QByteArray::number(i) + ") >> >>")) + " ";
    }
    const int second = pdf.add("<< /Type /Page /Parent " + ref(root) + " /MediaBox [0 0 612 792] /Contents "
                               + ref(text) + " " + kFont + " /Annots [" + annots + "] >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(root) + " >>");
    pdf.set(root, "<< /Type /Pages /Kids [" + ref(first) + " " + ref(second) + "] /Count 2 >>");
    return pdf.write(catalog);
}

DocumentPtr open(const QByteArray& data) { return vmk::test::pdf::openPdf(data); }

// Writes the document and has qpdf check the file and count its pages.
void expectSoundCopy(const Document& document, int pages)
{
    if (!vmk::test::commandExists(QStringLiteral("qpdf")))
        return;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copy.pdf"));
    ASSERT_TRUE(document.write(path).ok());
    const auto check = vmk::test::runCommand(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    EXPECT_EQ(check.exitCode, 0) << check.out.constData() << check.err.constData();
    const auto count = vmk::test::runCommand(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), path});
    EXPECT_EQ(count.out.trimmed().toInt(), pages);
}

} // namespace

TEST(PdfHostile, LyingPageCountOpensThePagesThatExist)
{
    for (const QByteArray count : {"9999999999", "1000000", "100000000", "-3", "0", "2"}) {
        SCOPED_TRACE(count.constData());
        DocumentPtr doc = open(onePageClaiming(count));
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->pageCount(), 1);
        const std::vector<PagePtr> pages = doc->pages();
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0], doc->page(0));
        EXPECT_TRUE(pages[0]->text().contains(QStringLiteral("Still here")));
        EXPECT_EQ(pages[0]->render(0.25).size(), QSize(153, 198));
        expectSoundCopy(*doc, 1);
    }
}

TEST(PdfHostile, DeepCyclicAndBrokenPageTreesGiveUsablePages)
{
    // A hundred thousand levels: the page is found, keeps what it inherited and can be written.
    DocumentPtr deep = open(deepTree(100000));
    ASSERT_TRUE(deep);
    ASSERT_EQ(deep->pageCount(), 1);
    EXPECT_EQ(deep->page(0)->mediaBox(), QRectF(0, 0, 300, 400));
    EXPECT_TRUE(deep->page(0)->text().contains(QStringLiteral("Deep down")));
    expectSoundCopy(*deep, 1);

    // A node that lists the root among its kids, a kid that is no dictionary and one that is not there.
    const QByteArray cyclic = assemblePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 5 0 R 6 0 R 99 0 R] /Count 7 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R " + kFont + " >>", pdfStream({}, kText),
         "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 3 0 R] /Count 2 >>", "[1 2 3]"},
        1);
    DocumentPtr doc = open(cyclic);
    ASSERT_TRUE(doc);
    // Page 3, listed again under node 5, shows twice as in other readers; the second place is a copy.
    ASSERT_EQ(doc->pageCount(), 2);
    EXPECT_TRUE(doc->page(0)->text().contains(QStringLiteral("Still here")));
    EXPECT_TRUE(doc->page(1)->text().contains(QStringLiteral("Still here")));
    expectSoundCopy(*doc, 2);

    // A catalog whose page root is a page itself.
    DocumentPtr rootPage = open(assemblePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Page /MediaBox [0 0 200 200] /Contents 3 0 R " + kFont + " >>",
         pdfStream({}, kText)},
        1));
    ASSERT_TRUE(rootPage);
    EXPECT_EQ(rootPage->pageCount(), 1);
    EXPECT_EQ(rootPage->page(0)->mediaBox(), QRectF(0, 0, 200, 200));
    expectSoundCopy(*rootPage, 1);
}

TEST(PdfHostile, APageListedTwiceBecomesTwoPagesThatCanDiffer)
{
    // A sound tree whose two kids are one page object with a note and a form field's widget.
    const QByteArray data = assemblePdf(
        {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] >> >>",
         "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Annots [5 0 R 6 0 R] " + kFont + " >>",
         pdfStream({}, kText),
         "<< /Type /Annot /Subtype /Square /Rect [100 100 200 200] /P 3 0 R /Contents (Kept note) >>",
         "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ada) /Rect [100 300 300 330] /P 3 0 R >>"},
        1);
    DocumentPtr doc = open(data);
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pageCount(), 2);
    EXPECT_EQ(doc->page(0)->annotations().size(), 2u);
    ASSERT_EQ(doc->page(1)->annotations().size(), 1u); // the field stays on its first place
    EXPECT_EQ(doc->page(1)->annotations()[0]->type(), QStringLiteral("Square"));

    // What is done to one place does not show on the other.
    doc->page(0)->addAnnotation(Annotation::create(QStringLiteral("Circle"), QRectF(300, 300, 50, 50)));
    doc->page(1)->setRotation(90);
    EXPECT_EQ(doc->page(0)->rotation(), 0);
    expectSoundCopy(*doc, 2);
    Result<QByteArray> written = doc->dataRepresentation();
    ASSERT_TRUE(written.ok());
    DocumentPtr reopened = open(*written);
    ASSERT_TRUE(reopened);
    ASSERT_EQ(reopened->pageCount(), 2);
    EXPECT_EQ(reopened->page(0)->annotations().size(), 3u);
    EXPECT_EQ(reopened->page(0)->rotation(), 0);
    EXPECT_EQ(reopened->page(1)->annotations().size(), 1u);
    EXPECT_EQ(reopened->page(1)->rotation(), 90);
    EXPECT_TRUE(reopened->page(1)->text().contains(QStringLiteral("Still here")));
}

TEST(PdfHostile, MissingEmptyOrAbsurdBoxesFallBack)
{
    struct Case {
        const char* name;
        QByteArray rootBox, box3, box4, crop4;
        QRectF media3, media4, crop;
    };
    const QRectF letter(0, 0, 612, 792), a5(0, 0, 420, 595);
    const Case cases[] = {
        {"no box anywhere", {}, {}, {}, {}, letter, letter, letter},
        {"empty boxes", {}, "[0 0 0 0]", "[10 10 10 500]", {}, letter, letter, letter},
        {"absurd own box, sound inherited", "[0 0 420 595]", "[0 0 1e30 1e30]", "[0 0 4294967295 4294967295]", {},
         a5, a5, a5},
        {"not numbers", {}, "[0 0 /A (b)]", "(box)", {}, letter, letter, letter},
        {"crop box beside the page", {}, "[0 0 420 595]", "[0 0 420 595]", "[1000 1000 2000 2000]", a5, a5, a5},
        {"crop box too short", {}, "[0 0 420 595]", "[0 0 420 595]", "[0 0 500]", a5, a5, a5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentPtr doc = open(twoPagesWithBoxes(c.rootBox, c.box3, c.box4, c.crop4));
        ASSERT_TRUE(doc);
        ASSERT_EQ(doc->pageCount(), 2);
        EXPECT_EQ(doc->page(0)->mediaBox(), c.media3);
        EXPECT_EQ(doc->page(1)->mediaBox(), c.media4);
        EXPECT_EQ(doc->page(1)->cropBox(), c.crop);
        // What the engine draws agrees with what the page reports.
        const QImage image = doc->page(1)->render(0.5);
        EXPECT_EQ(image.size(), (c.crop.size() * 0.5).toSize());
        auto snapshot = doc->page(1)->snapshot();
        ASSERT_TRUE(snapshot);
        EXPECT_EQ(snapshot->render(0.5).size(), image.size());
        expectSoundCopy(*doc, 2);
    }
}

TEST(PdfHostile, StreamsThatCannotBeRecompressedAreWrittenAsTheyAre)
{
    // A picture behind two filters with a decode-parameter array too short for them: drawable, but the
    // engine cannot decode it to compress it again.
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(red.save(&buffer, "JPEG"));
    const QByteArray hex = jpeg.toHex() + ">";
    const QByteArray data = assemblePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources << /XObject << /Im 5 0 R >> >> >>",
         pdfStream({}, "200 0 0 100 0 0 cm /Im Do"),
         "<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
         "/DecodeParms [] /Filter [/ASCIIHexDecode /DCTDecode] /Length " + QByteArray::number(hex.size())
             + " >>\nstream\n" + hex + "\nendstream"},
        1);
    DocumentPtr doc = open(data);
    ASSERT_TRUE(doc);
    const QImage before = doc->page(0)->render(0.5);
    doc->page(0)->addAnnotation(Annotation::create(QStringLiteral("Square"), QRectF(10, 10, 20, 20)));
    Result<QByteArray> written = doc->dataRepresentation();
    ASSERT_TRUE(written.ok()) << qPrintable(written.error());
    DocumentPtr reopened = open(*written);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->page(0)->annotations().size(), 1u);
    // The picture still draws: the middle of the page is as red as before.
    const QImage after = reopened->page(0)->render(0.5);
    EXPECT_EQ(after.pixelColor(60, 30), before.pixelColor(60, 30));
    EXPECT_GT(before.pixelColor(60, 30).red(), 200);
    expectSoundCopy(*reopened, 1);

    // Page text behind hex and deflate: every save writes the stream as the document holds it, so the
    // second save is as good as the first.
    const QByteArray text = qCompress(kText).mid(4).toHex() + ">";
    DocumentPtr hexed = open(assemblePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R " + kFont + " >>",
         "<< /Filter [/ASCIIHexDecode /FlateDecode] /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text
             + "\nendstream"},
        1));
    ASSERT_TRUE(hexed);
    for (int save = 1; save <= 2; ++save) {
        SCOPED_TRACE(save);
        Result<QByteArray> copy = hexed->dataRepresentation();
        ASSERT_TRUE(copy.ok()) << qPrintable(copy.error());
        DocumentPtr again = open(*copy);
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->page(0)->text().contains(QStringLiteral("Still here")));
    }
}

TEST(PdfHostile, EmptyNamesAreWrittenAsTheFileHadThem)
{
    const QByteArray data = assemblePdf(
        {"<< /Type /Catalog /Pages 2 0 R /VMKProbe << / 15 /Next [/ 7 / true] >> >>",
         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R " + kFont + " >>", pdfStream({}, kText)},
        1);
    DocumentPtr doc = open(data);
    ASSERT_TRUE(doc);
    Result<QByteArray> written = doc->dataRepresentation();
    ASSERT_TRUE(written.ok());
    // The spaced layout only where an empty name needs it: a file without one is written compactly.
    Result<QByteArray> plain = open(assemblePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"}))
                                   ->dataRepresentation();
    ASSERT_TRUE(plain.ok());
    EXPECT_TRUE(plain->contains("/Type/Catalog")) << plain->left(400).constData();
    if (!vmk::test::commandExists(QStringLiteral("qpdf")))
        return;
    QTemporaryDir dir;
    const QString path = vmk::test::writeFile(dir, QStringLiteral("names.pdf"), *written);
    const auto json = vmk::test::runCommand(QStringLiteral("qpdf"), {QStringLiteral("--json"), path});
    ASSERT_EQ(json.exitCode, 0) << json.err.constData();
    const QByteArray compact = QByteArray(json.out).replace(" ", "").replace("\n", "");
    EXPECT_TRUE(compact.contains("\"/VMKProbe\":{\"/\":15,\"/Next\":[\"/\",7,\"/\",true]}")) << json.out.constData();
    EXPECT_FALSE(compact.contains("\"/15\""));
    EXPECT_TRUE(doc->page(0)->text().contains(QStringLiteral("Still here")));
}

// Opening reads the annotations of a crowded page on its own thread: the first drawing of that page, on the
// window's thread, then looks them over instead of parsing each. Both are counted in the engine's blocks on
// this thread, which no load changes: taking the copy costs a small part of opening; with the links left to
// be parsed as they are needed, a third or more. Opening is given the time it needs to read them, however
// loaded the machine.
TEST(PdfHostile, ACrowdedPagesAnnotationsAreReadWhileOpening)
{
    const vmk::test::OpeningReadsAhead unhurried(vmk::test::OpeningReadsAhead::kNoLimit);
    const QByteArray data = crowdedSecondPage(60000);
    vmk::test::EngineWorkHere work;
    const DocumentPtr document = open(data);
    const std::uint64_t opening = work.count();
    ASSERT_TRUE(document);
    ASSERT_EQ(document->pageCount(), 2);
    const PagePtr page = document->page(1);
    work.restart();
    EXPECT_TRUE(PageCapture::take(*page, true));
    const std::uint64_t taking = work.count();
    EXPECT_LT(taking * 8, opening) << "taking the copy cost " << taking << " blocks, opening " << opening;
    EXPECT_TRUE(page->text().contains(QStringLiteral("Still here")));
}

namespace {
constexpr char kStoreChild[] = "VMK_HOSTILE_STORE_CHILD";
}

// Run by the test below in a child process, so that a hang ends as a failure instead of stopping the suite.
TEST(PdfHostile, StoreLookupChild)
{
    if (qEnvironmentVariableIsEmpty(kStoreChild))
        GTEST_SKIP() << "runs only as a child of ReadingAfterAnotherDocumentNeverHangsOnTheEnginesOwnLock";
    {
        DocumentPtr first = open(onePageClaiming("2"));
        ASSERT_TRUE(first);
        EXPECT_TRUE(first->page(0)->text().contains(QStringLiteral("Still here")));
    }
    DocumentPtr deep = open(deepTree(100000));
    ASSERT_TRUE(deep);
    const bool found = deep->page(0)->text().contains(QStringLiteral("Deep down"));
    std::printf("read %d\n", int(found));
    std::fflush(stdout);
}

// The engine looks fonts up in a store it shares between documents, holding its allocation lock while it
// compares keys; a comparison reads the key's document's cross-reference table and, for a table that has
// gaps (a page tree rebuilt around a hundred thousand levels), allocates, taking that lock once more.
TEST(PdfHostile, ReadingAfterAnotherDocumentNeverHangsOnTheEnginesOwnLock)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kStoreChild, QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=PdfHostile.StoreLookupChild"});
    const bool finished = child.waitForFinished(vmk::test::scaledMs(60000));
    if (!finished)
        child.kill();
    const QByteArray output = child.readAllStandardOutput();
    ASSERT_TRUE(finished) << "reading the second document hung";
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("read 1")) << output.constData();
}

// A page listing annotations the file does not hold (objects past its last, as in a truncated file):
// what is added afterwards must not take their numbers, or the page would list the new annotation's
// appearance stream as an annotation of its own, and the save check would refuse every copy.
TEST(PdfHostile, ReferencesToMissingObjectsNeverNameNewOnes)
{
    // Four objects; the page lists 5 to 9, which new objects would be numbered as.
    const QByteArray data = assemblePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Annots [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R] "
             + kFont + " >>",
         pdfStream({}, kText)},
        1);
    DocumentPtr doc = open(data);
    ASSERT_TRUE(doc);
    const PagePtr page = doc->page(0);
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->annotations().empty());
    auto square = Annotation::create(QStringLiteral("Square"), QRectF(100, 100, 80, 40));
    square->setColor(Qt::red);
    page->addAnnotation(square);
    auto ink = Annotation::create(QStringLiteral("Ink"), QRectF(200, 200, 60, 60));
    QPainterPath stroke;
    stroke.moveTo(200, 200);
    stroke.lineTo(260, 260);
    ink->setPaths({stroke});
    page->addAnnotation(ink);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("added.pdf"));
    ASSERT_TRUE(doc->write(path).ok());
    auto reopened = Document::fromFile(path);
    ASSERT_TRUE(reopened);
    QStringList kinds;
    for (const AnnotationPtr& a : (*reopened)->page(0)->annotations())
        kinds << a->type();
    EXPECT_EQ(kinds, QStringList({QStringLiteral("Square"), QStringLiteral("Ink")}));
    if (!vmk::test::commandExists(QStringLiteral("qpdf")))
        return;
    // Read by another engine: the page's annotations are the two added; no form XObject among them.
    const auto json = vmk::test::runCommand(QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=qpdf"), path});
    ASSERT_EQ(json.exitCode, 0) << json.err.constData();
    const QByteArray compact = QByteArray(json.out).replace(" ", "").replace("\n", "");
    EXPECT_EQ(compact.count("\"/Subtype\":\"/Square\""), 1);
    EXPECT_EQ(compact.count("\"/Subtype\":\"/Ink\""), 1);
    const auto check = vmk::test::runCommand(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    EXPECT_EQ(check.exitCode, 0) << check.out.constData();
}
