// Select All on a page whose few kilobytes inflate to millions of characters: the text is read on a
// worker that can be stopped and that gives up past its budget, and the selection paints by lines.

#include "platform/pdf/document/Document.h"
#include "platform/pdf/document/Page.h"
#include "platform/pdf/pages/TextReader.h"
#include "platform/pdfview/PDFView.h"
#include "platform/pdfview/PageTexts.h"
#include "platform/pdfview/ViewTestSupport.h"
#include "support/PdfBuilder.h"

#include <QMutex>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using namespace vmk;
using namespace vmk::pdfview;

namespace {

// One page whose content stream, a few kilobytes of Flate, holds `lines` lines of `perLine` characters
// under a first line "Findme here". Each line is a text object of its own, one step further down: one
// object of millions of characters would spend the read growing a single run of them, not its budget.
QByteArray floodedPdf(int lines, int perLine, double size)
{
    const QByteArray step = "1 0 0 1 0 -" + QByteArray::number(size * 1.25) + " cm ";
    QByteArray row = step + "BT 20 770 Td (";
    for (int i = 0; i < perLine; ++i)
        row += char('a' + i % 26);
    row += ") Tj ET\n";
    QByteArray content = "/F1 " + QByteArray::number(size) + " Tf BT 20 770 Td (Findme here) Tj ET\n";
    content += row.repeated(lines);
    const QByteArray flate = qCompress(content, 9).mid(4); // zlib, without Qt's length
    return test::assemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        test::pdfStream("/Filter /FlateDecode", flate),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    });
}

// `lines` lines of "Hello world", each drawn `times` times over itself: every drawing is a line of its own
// to the text reader, and a few lines to the eye.
QByteArray overdrawnPdf(int lines, int times)
{
    QByteArray content = "BT /F1 12 Tf\n";
    for (int k = 0; k < lines; ++k)
        content += ("1 0 0 1 72 " + QByteArray::number(700 - 20 * k) + " Tm (Hello world) Tj\n").repeated(times);
    content += "ET\n";
    return test::assemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        test::pdfStream("/Filter /FlateDecode", qCompress(content, 9).mid(4)),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    });
}

// Two million characters from about six kilobytes.
const QByteArray& bombPdf()
{
    static const QByteArray data = floodedPdf(2000, 1000, 0.3);
    return data;
}

// How each read of a page's text ended, and on which thread.
struct Reads {
    QMutex lock;
    QList<pdf::RecordOutcome> outcomes;
    int onMainThread = 0;
    Reads()
    {
        QThread* main = QThread::currentThread();
        PageTexts::setReadWatcher([this, main](int, pdf::RecordOutcome outcome) {
            const QMutexLocker hold(&lock);
            outcomes << outcome;
            onMainThread += QThread::currentThread() == main ? 1 : 0;
        });
    }
    ~Reads() { PageTexts::setReadWatcher({}); }
    bool saw(pdf::RecordOutcome outcome)
    {
        const QMutexLocker hold(&lock);
        return outcomes.contains(outcome);
    }
};

struct Shown {
    pdf::DocumentPtr document;
    PDFView view;
    explicit Shown(const QByteArray& data, std::size_t bytes = std::size_t(768) << 20, int deadlineMs = 20000)
        : document(test::openPdf(data))
    {
        view.resize(620, 820);
        view.setPageDrawingBudget(deadlineMs, bytes);
        view.show();
        view.setDocument(document);
        view.zoomToFitPage(0, 4);
    }
};

} // namespace

TEST(SelectAllText, AFloodedPageIsReadOnAWorkerThatAnotherSelectionStops)
{
    ASSERT_LT(bombPdf().size(), 10000);
    Reads reads;
    Shown shown(bombPdf());
    ASSERT_TRUE(shown.document);
    shown.view.selectAllText(0);
    EXPECT_FALSE(shown.view.currentSelection()); // nothing read here, so nothing selected yet
    QTest::qWait(200);
    shown.view.clearSelection(); // the user clicks elsewhere before the text is read
    ASSERT_TRUE(test::waitUntil([&] { return reads.saw(pdf::RecordOutcome::cancelled); }, 120000)) << [&] {
        const QMutexLocker hold(&reads.lock);
        QStringList seen;
        for (pdf::RecordOutcome outcome : reads.outcomes)
            seen << QString::number(int(outcome));
        return "reads ended as: " + seen.join(' ').toStdString();
    }();
    EXPECT_EQ(reads.onMainThread, 0);
    EXPECT_FALSE(shown.view.currentSelection());
    EXPECT_FALSE(shown.document->page(0)->hasLoadedText());
}

TEST(SelectAllText, APageOverItsBudgetSaysSoAndIsNotTakenForTextless)
{
    Reads reads;
    // Its memory is what is over budget: the time a slow machine takes is not.
    Shown shown(bombPdf(), std::size_t(16) << 20, 600000);
    QSignalSpy tooLarge(&shown.view, &PDFView::pageTextTooLarge);
    shown.view.selectAllText(0);
    ASSERT_TRUE(test::waitUntil([&] { return tooLarge.count() == 1; }, 60000));
    EXPECT_EQ(tooLarge.first().at(0).toInt(), 0);
    EXPECT_TRUE(reads.saw(pdf::RecordOutcome::tooLarge));
    EXPECT_EQ(reads.onMainThread, 0);
    EXPECT_FALSE(shown.view.currentSelection());
    // Asking again answers at once, without another read.
    const int readsBefore = int(reads.outcomes.size());
    shown.view.selectAllText(0);
    EXPECT_EQ(tooLarge.count(), 2);
    EXPECT_EQ(int(reads.outcomes.size()), readsBefore);

    // Nothing was kept as the page's text: a later read, with no budget of the drawing's, still finds what
    // the page shows. (A search's own read has a deadline, which a busy machine may pass.)
    const pdf::PagePtr page = shown.document->page(0);
    EXPECT_FALSE(page->hasLoadedText());
    EXPECT_TRUE(page->text().contains(QStringLiteral("Findme")));
    EXPECT_TRUE(page->hasLoadedText());
}

TEST(SelectAllText, TheSelectionPaintsOneRectanglePerLineShown)
{
#if defined(VMK_SANITIZE_THREAD)
    // The race checker reads a million characters' layout for longer than any wait here allows.
    constexpr int kOverdrawn = 2000;
#else
    constexpr int kOverdrawn = 20000;
#endif
    const struct {
        const char* what;
        QByteArray pdf;
        int minCharacters;
        int linesShown;
    } cases[] = {
        {"lines apart", floodedPdf(280, 300, 2), 280 * 300, 281},
        {"lines drawn over themselves", overdrawnPdf(5, kOverdrawn), 5 * kOverdrawn * 11, 5},
    };
    for (const auto& c : cases) {
        // What is counted here is the painting: the reading gets all the time a busy machine may need.
        Shown shown(c.pdf, std::size_t(768) << 20, 600000);
        shown.view.selectAllText(0);
        ASSERT_TRUE(test::waitUntil([&] { return shown.view.currentSelection().has_value(); }, 600000)) << c.what;
        ASSERT_GE(shown.document->page(0)->textLayout().size(), c.minCharacters) << c.what;
        shown.view.grab();
        EXPECT_EQ(shown.view.paintedSelectionRects(), c.linesShown) << c.what;
    }
}
