// Select All on a page of running text, as the user runs it in the view: the page's text read on the
// view's text worker, the selection made from it and painted, against `pdftotext` extracting the same
// page's text, in alternating pairs in the same run. Each of ours starts from a freshly opened document
// shown at that page, so that its text is read anew, as the first Select All on a page reads it.
//
// Usage: bench_select_all [file.pdf [page]]   (page counts from 1; default: page 40 of the file, or of a
// generated document of 60 text pages)

#include "platform/services/HeapTrim.h"
#include "platform/services/ThreadStarter.h"
#include "BenchSupport.h"
#include "Settle.h"

#include "platform/pdf/document/Document.h"
#include "platform/pdf/document/Page.h"
#include "platform/pdf/document/Selection.h"
#include "platform/pdfview/PDFView.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>

using vmk::pdfview::PDFView;

namespace {

// Turns the event loop until `done` holds or ten seconds went by; whether it holds. Untimed: it polls.
bool waitFor(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents(); // what the last event asked to paint
    return done();
}

// The document opened afresh and shown at the page, its tiles drawn; untimed.
bool showFresh(PDFView& view, const QString& path, int index)
{
    view.setDocument(nullptr);
    vmk::bench::settleReleases();
    auto opened = vmk::pdf::Document::fromFile(path);
    if (!opened || (*opened)->pageCount() <= index)
        return false;
    view.setDocument(*opened);
    view.goToPage(index);
    return waitFor([&] { return view.isFullyRendered(); });
}

// Select All on the page shown, until its selection is painted.
vmk::bench::Cost selectAll(PDFView& view, int index, int* characters)
{
    if (view.document()->page(index)->hasLoadedText())
        return {}; // would measure no reading
    return vmk::bench::timeHere([&] {
        // The loop sleeps until the worker's answer comes, as the application's does.
        QEventLoop loop;
        QObject::connect(&view, &PDFView::selectionChanged, &loop, &QEventLoop::quit);
        QObject::connect(&view, &PDFView::pageTextTooLarge, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        view.selectAllText(index);
        if (!view.currentSelection())
            loop.exec();
        if (!view.currentSelection())
            return false;
        view.viewport()->repaint();
        *characters = int(view.currentSelection()->string().size());
        return view.paintedSelectionRects() > 0;
    });
}

} // namespace

int main(int argc, char** argv)
{
    // Measured under the heap rules the application runs with.
    vmk::platform::tuneHeapForTheApplication();
    QApplication app(argc, argv);
    vmk::platform::prepareThreadStarter(); // as the application does at launch
    QTemporaryDir dir;
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                  : vmk::bench::linedDocument(dir, QStringLiteral("bench-select-all.pdf"), 60);
    const int page = argc > 2 ? std::atoi(argv[2]) : 40;

    PDFView view;
    view.resize(900, 1000);
    view.show();
    int characters = 0;
    // Warms the caches (fonts, the worker) for ours as pdftotext's are warmed by the system.
    if (!showFresh(view, path, page - 1) || !selectAll(view, page - 1, &characters).ok()) {
        std::printf("bench_select_all: no selection on page %d of %s\n", page, qPrintable(path));
        return 1;
    }
    const QStringList reference{QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                QString::number(page), path, QStringLiteral("-")};
    vmk::bench::Comparison costs;
    costs.load = vmk::bench::loadAverage();
    // Nine pairs by default: each takes a few milliseconds, where one busy moment of the machine decides a pair.
    for (int i = 0, pairs = vmk::bench::pairsToRun(9); i < pairs; ++i) {
        if (!showFresh(view, path, page - 1))
            return 1;
        const vmk::bench::Cost theirs = vmk::bench::timeProgram(QStringLiteral("pdftotext"), reference);
        const vmk::bench::Cost ours = selectAll(view, page - 1, &characters);
        if (!theirs.ok() || !ours.ok())
            break;
        costs.reference.push_back(theirs);
        costs.ours.push_back(ours);
    }
    const QByteArray name = QStringLiteral("Select All, page %1 (%2 characters)").arg(page).arg(characters).toUtf8();
    vmk::bench::report(name.constData(), "pdftotext of the page", costs, "wall < 1.00");
    return costs.ok() ? 0 : 1;
}
