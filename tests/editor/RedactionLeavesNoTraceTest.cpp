// A word redacted on a page leaves every other place of the saved file that carried it, as anyone reads
// the file: expanded by qpdf, searched as text, as hexadecimal and as UTF-16 hexadecimal. And a page with
// a layer hidden by default keeps it hidden through a redaction elsewhere, for poppler and for the view.

#include "LongTaskTestSupport.h"

#include "core/SystemAnnotations.h"
#include "platform/pdf/pages/PageRebuild.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>

using namespace vmk;
using namespace vmk::test;

namespace {

// Every case plants this word somewhere, and the test then searches the saved file for it; kHex
// and kUtf16 are the same word as some cases write it inside hexadecimal strings.
const QByteArray kSecret = "Quorvex";
const QByteArray kHex = "51756F72766578";                             // kSecret as hexadecimal
const QByteArray kUtf16 = "FEFF00510075006F0072007600650078";         // and as a UTF-16 text string

// The page's line "Keep Quorvex here" starts at (30, 150) in 16 point Helvetica; the mark covers the word.
QRectF secretOnPage()
{
    // Helvetica widths are in thousandths of the font size, so width * 16 / 1000 gives points at
    // 16 point; x is where the secret begins after "Keep " on the line starting at 30.
    const double x = 30 + pdf::helveticaWidth(QStringLiteral("Keep ")) * 16 / 1000.0;
    // The box starts 4 points below the baseline at 150 and is 17 tall, so it reaches from 146 to
    // 163 and covers descenders and the full 16 point glyph height.
    return QRectF(x, 150 - 4, pdf::helveticaWidth(QString::fromLatin1(kSecret)) * 16 / 1000.0, 17);
}

// What a case adds to a document of two pages (400 by 200 points) whose first shows the secret.
struct Parts {
    PdfBuilder pdf;
    // Object numbers, filled in by build; catalog and page are reserved before the case runs so a
    // case can refer to them, as the named destinations case does with page.
    int catalog = 0;
    int page = 0;
    int font = 0;
    QByteArray catalogEntries; // more of the catalog's entries
    QByteArray pageEntries;
    QByteArray secondPageEntries; // of a second page, left as it is
    QByteArray annots;         // references, for the page's /Annots
    QByteArray fields;         // references, for the form's /Fields
    QByteArray form;           // more of the form's entries
    QByteArray names;          // entries of the catalog's /Names
    QByteArray xobjects;       // entries of the page's /XObject resources
    QByteArray content;        // drawn after the page's lines
};

// Reserves the catalog, page tree and first page, and adds the font. Then it lets the case add its
// objects and append its pieces. Last it writes the content, both pages, the tree and the catalog
// with those pieces spliced in, and returns the file's bytes.
QByteArray build(const std::function<void(Parts&)>& place)
{
    Parts p;
    p.catalog = p.pdf.reserve();
    const int pages = p.pdf.reserve();
    p.page = p.pdf.reserve();
    // The same font object is listed as /F1 for the page's text and as /Helv for appearance
    // streams and the form's default appearance.
    p.font = p.pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // The case runs before any dictionary that uses its pieces is written, because those
    // dictionaries are built from whatever it appended.
    place(p);
    // The first line carries the secret under the mark; the second line lies outside the mark and
    // is used later to check that ordinary text remains.
    const int content = p.pdf.addStream({}, "BT /F1 16 Tf 30 150 Td (Keep " + kSecret + " here) Tj ET\n"
                                            "BT /F1 16 Tf 30 110 Td (Other words stay) Tj ET\n" + p.content);
    p.pdf.set(p.page, "<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 400 200] /Resources << /Font << /F1 "
                          + ref(p.font) + " /Helv " + ref(p.font) + " >> /XObject << " + p.xobjects + " >> >> /Contents " + ref(content) + " /Annots ["
                          + p.annots + "]" + p.pageEntries + " >>");
    const int second = p.pdf.add("<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 400 200]" + p.secondPageEntries
                                 + " >>");
    p.pdf.set(pages, "<< /Type /Pages /Kids [" + ref(p.page) + ' ' + ref(second) + "] /Count 2 >>");
    QByteArray catalog = "<< /Type /Catalog /Pages " + ref(pages) + p.catalogEntries;
    // The /AcroForm dictionary is written only when a case adds fields or form entries, and the
    // /Names dictionary only when a case adds name tree entries, so the other cases get a catalog
    // without either.
    if (!p.fields.isEmpty() || !p.form.isEmpty())
        catalog += " /AcroForm << /Fields [" + p.fields + "] /DA (/Helv 0 Tf 0 g)" + p.form + " >>";
    if (!p.names.isEmpty())
        catalog += " /Names << " + p.names + " >>";
    p.pdf.set(p.catalog, catalog + " >>");
    return p.pdf.write(p.catalog);
}

// An appearance stream (a form) of the given size that draws `content`.
int appearance(Parts& p, const QByteArray& content)
{
    // Every appearance has a 120 by 20 bounding box whatever its annotation's /Rect, and maps
    // /Helv to the shared font.
    return p.pdf.addStream("/Type /XObject /Subtype /Form /BBox [0 0 120 20] /Resources << /Font << /Helv " + ref(p.font)
                               + " >> >>",
                           content);
}

// The file entry of an embedded file holding `data`, with more entries.
int embeddedFile(Parts& p, const QByteArray& entries, const QByteArray& data)
{
    // qCompress puts a four byte length before the zlib data; mid(4) drops it so the stream is
    // plain zlib data as /FlateDecode reads it.
    const int file = p.pdf.addStream("/Type /EmbeddedFile /Filter /FlateDecode", qCompress(data).mid(4));
    return p.pdf.add("<< /Type /Filespec " + entries + " /EF << /F " + ref(file) + " >> >>");
}

// References accumulate space-separated and are spliced into the page's /Annots array by build.
void addAnnotation(Parts& p, const QByteArray& dict) { p.annots += ref(p.pdf.add(dict)) + ' '; }

// A field dictionary that is also its widget is referenced twice: from the page's /Annots, so it
// is drawn, and from the form's /Fields.
void addField(Parts& p, const QByteArray& dict)
{
    const int field = p.pdf.add(dict);
    p.annots += ref(field) + ' ';
    p.fields += ref(field) + ' ';
}

// place names where the word hides, for the scoped trace and the failure message; add plants it in
// a document's parts.
struct Case {
    const char* place;
    std::function<void(Parts&)> add;
};

const std::vector<Case>& cases()
{
    // Built once; each case hides the word in a single place other than the page's own drawn text,
    // so a failure names the place that kept it.
    static const std::vector<Case> all = {
        {"free-text appearance", [](Parts& p) {
             // The second line splits the word into two strings in a TJ array with a kerning
             // offset between them.
             const int ap = appearance(p, "BT /Helv 10 Tf 2 5 Td (" + kSecret + " note) Tj 0 -10 Td [(Quor) -20 (vex)] TJ ET");
             addAnnotation(p, "<< /Type /Annot /Subtype /FreeText /Rect [30 40 150 60] /Contents (A note) /DA (/Helv 10 Tf 0 g)"
                              " /AP << /N " + ref(ap) + " >> >>");
         }},
        {"stamp appearance", [](Parts& p) {
             // Here the word appears only as a hexadecimal string, so only the hex search in
             // traces can find it.
             const int ap = appearance(p, "BT /Helv 10 Tf 2 5 Td <" + kHex + "> Tj ET");
             addAnnotation(p, "<< /Type /Annot /Subtype /Stamp /Rect [200 40 320 60] /AP << /N " + ref(ap) + " >> >>");
         }},
        {"form an appearance draws", [](Parts& p) {
             // The word sits one level deeper: in a form that the annotation's appearance draws
             // with /In Do.
             const int inner = appearance(p, "BT /Helv 10 Tf 2 5 Td (" + kSecret + ") Tj ET");
             const int ap = p.pdf.addStream("/Type /XObject /Subtype /Form /BBox [0 0 120 20] /Resources << /XObject << /In "
                                                + ref(inner) + " >> >>",
                                            "/In Do");
             addAnnotation(p, "<< /Type /Annot /Subtype /Square /Rect [200 70 320 90] /AP << /N " + ref(ap) + " >> >>");
         }},
        {"choice field options", [](Parts& p) {
             // In the PDF standard, 131072 is the combo box flag of a choice field; the option is
             // an [export, display] pair whose display text carries the word, while /V holds
             // "Alpha".
             addField(p, "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (pick) /Rect [30 60 150 80] /V (Alpha)"
                         " /Opt [(Alpha) [(q) (" + kSecret + " plan)]] /DA (/Helv 10 Tf 0 g) >>");
         }},
        {"field tooltip", [](Parts& p) {
             // The tooltip is a UTF-16 hexadecimal string that starts with a byte order mark.
             addField(p, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [30 60 150 80] /TU <" + kUtf16
                         + "> /DA (/Helv 10 Tf 0 g) >>");
         }},
        {"page label prefix", [](Parts& p) {
             p.catalogEntries += " /PageLabels << /Nums [0 << /S /D /P (" + kSecret + "-) >>] >>";
         }},
        {"document script", [](Parts& p) {
             // The parentheses of the script are escaped with backslashes so the PDF literal
             // string stays balanced.
             const int js = p.pdf.add("<< /S /JavaScript /JS (app.alert\\('" + kSecret + "'\\);) >>");
             p.names += "/JavaScript << /Names [(init) " + ref(js) + "] >>";
         }},
        {"script run on opening", [](Parts& p) {
             // Unlike the document script, this script is held in a stream rather than in a
             // string.
             const int js = p.pdf.addStream({}, "var who = '" + kSecret + "';");
             p.catalogEntries += " /OpenAction << /S /JavaScript /JS " + ref(js) + " >>";
         }},
        {"named destinations", [](Parts& p) {
             // The word is a destination name in four places: a name tree key string, a key of the
             // catalog's /Dests dictionary, a link's /Dest and a GoTo action's /D.
             const QByteArray dest = "[" + ref(p.page) + " /Fit]";
             p.names += "/Dests << /Names [(" + kSecret + ") " + dest + "] >>";
             p.catalogEntries += " /Dests << /" + kSecret + " " + dest + " >>";
             addAnnotation(p, "<< /Type /Annot /Subtype /Link /Rect [30 10 100 30] /Border [0 0 0] /Dest (" + kSecret + ") >>");
             addAnnotation(p, "<< /Type /Annot /Subtype /Link /Rect [200 10 300 30] /Border [0 0 0] /A << /S /GoTo /D /"
                              + kSecret + " >> >>");
         }},
        {"embedded file name", [](Parts& p) {
             // Each embedded file case stores the word in only one place: the file name, the
             // Unicode name, the description or the compressed contents.
             const int fileEntry = embeddedFile(p, "/F (" + kSecret + ".txt)", "plain figures");
             p.names += "/EmbeddedFiles << /Names [(" + kSecret + ".txt) " + ref(fileEntry) + "] >>";
         }},
        {"embedded file unicode name", [](Parts& p) {
             const int fileEntry = embeddedFile(p, "/F (notes.txt) /UF <" + kUtf16 + ">", "plain figures");
             p.names += "/EmbeddedFiles << /Names [(notes.txt) " + ref(fileEntry) + "] >>";
         }},
        {"embedded file description", [](Parts& p) {
             const int fileEntry = embeddedFile(p, "/F (notes.txt) /Desc (About " + kSecret + ")", "plain figures");
             p.names += "/EmbeddedFiles << /Names [(notes.txt) " + ref(fileEntry) + "] >>";
         }},
        {"embedded file contents", [](Parts& p) {
             const int fileEntry = embeddedFile(p, "/F (notes.txt)", "the " + kSecret + " figures");
             p.names += "/EmbeddedFiles << /Names [(notes.txt) " + ref(fileEntry) + "] >>";
         }},
        {"file attachment annotation", [](Parts& p) {
             const int fileEntry = embeddedFile(p, "/F (data.txt)", "the " + kSecret + " figures");
             addAnnotation(p, "<< /Type /Annot /Subtype /FileAttachment /Rect [300 40 320 60] /FS " + ref(fileEntry) + " >>");
         }},
        {"annotation name", [](Parts& p) {
             addAnnotation(p, "<< /Type /Annot /Subtype /Square /Rect [300 40 320 60] /NM (" + kSecret + "-1) >>");
         }},
        {"link address", [](Parts& p) {
             addAnnotation(p, "<< /Type /Annot /Subtype /Link /Rect [30 10 100 30] /Border [0 0 0] /A << /S /URI /URI "
                              "(https://example.com/" + kSecret + ") >> >>");
         }},
        {"button caption", [](Parts& p) {
             const int ap = appearance(p, "BT /Helv 10 Tf 2 5 Td (" + kSecret + ") Tj ET");
             // In the PDF standard, 65536 is the pushbutton flag; the word is both the caption in
             // /MK and the text its appearance draws.
             addField(p, "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (go) /Rect [30 60 150 80] /MK << /CA ("
                         + kSecret + ") >> /AP << /N " + ref(ap) + " >> /DA (/Helv 10 Tf 0 g) >>");
         }},
        {"layer name", [](Parts& p) {
             const int layer = p.pdf.add("<< /Type /OCG /Name (" + kSecret + " plans) >>");
             p.catalogEntries += " /OCProperties << /OCGs [" + ref(layer) + "] /D << /Order [" + ref(layer) + "] >> >>";
         }},
        {"layer order labels", [](Parts& p) {
             const int layer = p.pdf.add("<< /Type /OCG /Name (Drafts) >>");
             // /Order may hold nested arrays that begin with a label string; one label is a
             // literal string and the other is UTF-16 hexadecimal.
             p.catalogEntries += " /OCProperties << /OCGs [" + ref(layer) + "] /D << /Order [[(" + kSecret + " group) "
                 + ref(layer) + "] [<" + kUtf16 + "> " + ref(layer) + "]] >> >>";
         }},
        {"form XObject's XMP packet", [](Parts& p) {
             const int xmp = p.pdf.addStream("/Type /Metadata /Subtype /XML",
                                             "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><dc:creator>" + kSecret
                                                 + "</dc:creator></x:xmpmeta>");
             // The XObject that carries the metadata is drawn only on the second page, so the word
             // must go even from a page the mark never touches.
             const int logo = p.pdf.addStream("/Type /XObject /Subtype /Form /BBox [0 0 20 20] /Metadata " + ref(xmp),
                                              "0 0 1 rg 0 0 20 20 re f");
             p.secondPageEntries += " /Resources << /XObject << /Logo " + ref(logo) + " >> >> /Contents "
                 + ref(p.pdf.addStream({}, "/Logo Do\n"));
         }},
        {"XFA form", [](Parts& p) {
             const int xfa = p.pdf.addStream({}, "<xdp:xdp><field name=\"who\"><value>" + kSecret + "</value></field></xdp:xdp>");
             p.form += " /XFA " + ref(xfa);
         }},
        {"private application data", [](Parts& p) {
             // Private data appears twice: on the page as a literal string and in the catalog as a
             // hexadecimal string.
             p.pageEntries += " /PieceInfo << /Drafter << /LastModified (D:20240101) /Private (" + kSecret + ") >> >>";
             p.catalogEntries += " /PieceInfo << /Drafter << /LastModified (D:20240101) /Private <" + kHex + "> >> >>";
         }},
        {"page XMP packet", [](Parts& p) {
             const int xmp = p.pdf.addStream("/Type /Metadata /Subtype /XML",
                                             "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/"
                                             "1999/02/22-rdf-syntax-ns#\"><rdf:Description><dc:title>" + kSecret
                                                 + "</dc:title></rdf:Description></rdf:RDF></x:xmpmeta>");
             p.secondPageEntries += " /Metadata " + ref(xmp);
         }},
        {"outline entry's address", [](Parts& p) {
             // The outline root is reserved first so the item can name it as /Parent before the
             // root is filled in.
             const int outlines = p.pdf.reserve();
             const int item = p.pdf.add("<< /Title (Links) /Parent " + ref(outlines) + " /A << /S /URI /URI "
                                        "(https://example.com/" + kSecret + ") >> >>");
             p.pdf.set(outlines, "<< /Type /Outlines /First " + ref(item) + " /Last " + ref(item) + " /Count 1 >>");
             p.catalogEntries += " /Outlines " + ref(outlines);
         }},
        {"field script", [](Parts& p) {
             addField(p, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (amount) /Rect [30 60 150 80] /DA (/Helv 10 Tf 0 g)"
                         " /AA << /F << /S /JavaScript /JS (event.value = '" + kSecret + "';) >> >> >>");
         }},
        {"article thread", [](Parts& p) {
             p.catalogEntries += " /Threads [" + ref(p.pdf.add("<< /Type /Thread /I << /Title (The " + kSecret
                                                              + " story) >> >>")) + "]";
         }},
        {"another annotation's author", [](Parts& p) {
             addAnnotation(p, "<< /Type /Annot /Subtype /Text /Rect [300 40 320 60] /T (" + kSecret + ") /Contents (Fine) >>");
         }},
        {"appearance of an annotation the mark takes", [](Parts& p) {
             // Still referred to by its popup elsewhere: it stays in the file, emptied.
             const QRectF r = secretOnPage();
             // QRectF's top is the smaller y here, so the array is [left low right high] as a PDF
             // /Rect is: [x 146 x+w 163].
             const QByteArray rect = "[" + QByteArray::number(r.left()) + ' ' + QByteArray::number(r.top()) + ' '
                 + QByteArray::number(r.right()) + ' ' + QByteArray::number(r.bottom()) + "]";
             const int ap = appearance(p, "BT /Helv 10 Tf 2 5 Td (" + kSecret + ") Tj ET");
             // The square is reserved so the popup can name it as /Parent; the square then names
             // the popup, so each refers to the other.
             const int square = p.pdf.reserve();
             const int popup = p.pdf.add("<< /Type /Annot /Subtype /Popup /Rect [250 40 390 100] /Parent " + ref(square) + " >>");
             p.pdf.set(square, "<< /Type /Annot /Subtype /Square /Rect " + rect + " /AP << /N " + ref(ap) + " >> /Popup "
                                   + ref(popup) + " >>");
             p.annots += ref(square) + ' ' + ref(popup) + ' ';
         }},
    };
    return all;
}

// The shared HeldRunner holds the editor's detached work until finish is called, so redactAndSave
// decides when the redaction runs.
struct Redaction : EditorFixture {
    std::shared_ptr<HeldRunner> runner = std::make_shared<HeldRunner>();

    explicit Redaction(const QByteArray& bytes) : EditorFixture(openPdf(bytes)) { editor->setDetachedRunner(runner); }

    // Marks the rectangle on page 1, applies the mark and saves: the path of the saved file.
    QString redactAndSave(const QRectF& mark)
    {
        // Steps in order: add the mark, tell the editor the page's annotations changed, apply
        // redactions, run the held work to its end, check the toast, then save.
        page(0)->addAnnotation(core::RedactionMarkAnnotation::create(mark));
        editor->annotationsChanged(page(0));
        editor->applyRedactions();
        EXPECT_TRUE(runner->finish(*editor));
        EXPECT_TRUE(editor->toast() && editor->toast()->text == QStringLiteral("Redacted. Gone for good once you save."));
        const QString path = dir.filePath(QStringLiteral("redacted.pdf"));
        // The save returns an empty value when it succeeds.
        EXPECT_FALSE(document->saveToPath(path, platform::SaveOperation::SaveTo).has_value());
        return path;
    }
};

// Every object of the file, streams decoded, those nothing refers to as well.
QByteArray expanded(const QString& path)
{
    // --qdf writes streams decoded, --object-streams=disable keeps every object out of compressed
    // object streams, and --preserve-unreferenced keeps orphan objects; "-" sends the result to
    // standard output.
    return runCommand(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"),
                                               QStringLiteral("--preserve-unreferenced"), path, QStringLiteral("-")})
        .out;
}

// Where the file still holds the secret: as text, as hexadecimal, as UTF-16 hexadecimal.
QStringList traces(const QByteArray& qdf)
{
    // Matching is done on lowered copies, so the word in any letter case and hex digits in either
    // case still match.
    const QByteArray lower = qdf.toLower();
    QByteArray utf16;
    // Big-endian UTF-16 bytes of the word, a zero byte before each character, to catch UTF-16 text
    // that qpdf wrote out decoded.
    for (const char ch : kSecret)
        utf16 += QByteArray(1, '\0') + ch;
    QStringList found;
    if (lower.contains(kSecret.toLower()))
        found << QStringLiteral("text");
    if (lower.contains(kHex.toLower()))
        found << QStringLiteral("hex");
    // mid(4) drops the byte order mark's four hex digits, so the word is found in UTF-16
    // hexadecimal with or without a mark.
    if (lower.contains(kUtf16.mid(4).toLower()) || qdf.contains(utf16))
        found << QStringLiteral("UTF-16");
    return found;
}

} // namespace

TEST(RedactionLeavesNoTrace, EveryPlaceThatCarriedTheWordLosesIt)
{
    // The whole test is skipped when any tool is missing, before any case runs.
    for (const char* tool : {"qpdf", "pdftotext", "pdffonts"})
        if (!commandExists(QString::fromLatin1(tool)))
            GTEST_SKIP() << tool << " is needed";
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.place);
        Redaction f(build(c.add));
        const QString path = f.redactAndSave(secretOnPage());
        // qpdf --check must exit 0, so each saved file still has to be a structurally sound PDF.
        const CommandResult check = runCommand(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
        EXPECT_EQ(check.exitCode, 0) << check.out.constData() << check.err.constData();
        const QByteArray qdf = expanded(path);
        ASSERT_FALSE(qdf.isEmpty());
        EXPECT_EQ(traces(qdf), QStringList()) << "the word survives in the " << c.place;
        const QString text = QString::fromUtf8(runCommand(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}).out);
        // The line outside the mark has to remain as extractable text.
        EXPECT_TRUE(text.contains(QLatin1String("Other words stay"))) << text.toStdString();
        // What lost its appearance is drawn anew, not left for each reader to make up.
        const CommandResult fonts = runCommand(QStringLiteral("pdffonts"), {path});
        EXPECT_TRUE(fonts.err.isEmpty()) << fonts.err.constData();
    }
}

namespace {

// The secret's page with a layer hidden by default: a blue box with the word "Covert" in it, 250..380
// across and 20..90 up.
QByteArray hiddenLayerPage()
{
    // The layer is listed under /OFF in the default configuration, and the form carrying it is
    // marked /OC with that layer and drawn by the page's content after the two lines.
    return build([](Parts& p) {
        const int layer = p.pdf.add("<< /Type /OCG /Name (Drafts) >>");
        const int form = p.pdf.addStream("/Type /XObject /Subtype /Form /BBox [0 0 400 200] /OC " + ref(layer)
                                             + " /Resources << /Font << /F1 " + ref(p.font) + " >> >>",
                                         "0 0 1 rg 250 20 130 70 re f 1 g BT /F1 14 Tf 270 50 Td (Covert) Tj ET");
        p.xobjects += "/Drafts " + ref(form);
        p.content += "/Drafts Do\n";
        p.catalogEntries += " /OCProperties << /OCGs [" + ref(layer) + "] /D << /OFF [" + ref(layer) + "] >> >>";
    });
}

// The region of the hidden layer in a 400 by 200 pixel picture of the page (image y runs down).
const QRect kHiddenPixels(252, 112, 126, 66);

// How many pixels of the region are not white.
int inked(const QImage& image, const QRect& region)
{
    int count = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x) {
            const QRgb c = image.pixel(x, y);
            // A pixel counts as ink when its darkest channel is below 200: the blue box, with red
            // and green at 0, counts, and white does not.
            count += std::min({qRed(c), qGreen(c), qBlue(c)}) < 200 ? 1 : 0;
        }
    return count;
}

QImage popplerPicture(const QString& path, const QString& stem)
{
    // At 72 dpi one pixel is one point, so the page renders as 400 by 200 pixels; -singlefile
    // writes stem.png with no page number suffix.
    runCommand(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                            QStringLiteral("-singlefile"), path, stem});
    return QImage(stem + QStringLiteral(".png"));
}

} // namespace

TEST(RedactionLeavesNoTrace, AHiddenLayerStaysHiddenThroughARedactionElsewhere)
{
    for (const char* tool : {"pdftoppm", "pdftotext"})
        if (!commandExists(QString::fromLatin1(tool)))
            GTEST_SKIP() << tool << " is needed";
    Redaction f(hiddenLayerPage());
    const QString original = f.dir.filePath(QStringLiteral("original.pdf"));
    ASSERT_FALSE(f.document->saveToPath(original, platform::SaveOperation::SaveTo).has_value());
    const QImage before = popplerPicture(original, f.dir.filePath(QStringLiteral("before")));
    ASSERT_EQ(before.size(), QSize(400, 200));
    // Rows flip because image y runs down: PDF heights 20..90 become rows 110..180, and the
    // region's rows 112..177 and columns 252..377 lie 2 pixels inside the box. A zero baseline
    // here means any ink found later came from the save or the redaction.
    ASSERT_EQ(inked(before, kHiddenPixels), 0) << "poppler shows the hidden layer of the original";
    // The view shows what every reader shows.
    const QImage viewBefore = f.page(0)->render(1.0);
    ASSERT_EQ(viewBefore.size(), QSize(400, 200));
    EXPECT_EQ(inked(viewBefore, kHiddenPixels), 0) << "the view draws the hidden layer";

    // The mark lies over the word at the left of the page, away from the layer region at the
    // right.
    const QString path = f.redactAndSave(secretOnPage());
    const QImage after = popplerPicture(path, f.dir.filePath(QStringLiteral("after")));
    ASSERT_EQ(after.size(), QSize(400, 200));
    EXPECT_EQ(inked(after, kHiddenPixels), 0) << "the redaction burnt the hidden layer into the page";
    EXPECT_EQ(inked(f.page(0)->render(1.0), kHiddenPixels), 0);
    const QString text = QString::fromUtf8(runCommand(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}).out);
    EXPECT_TRUE(text.contains(QLatin1String("Other words stay"))) << text.toStdString();
    // Text extraction must also leave the hidden layer's word unread.
    EXPECT_FALSE(text.contains(QLatin1String("Covert"))) << "the hidden layer was read into the text";
}
