// Draws every page of a document at 96 dpi through the whole-page call, Page::render, the way a program
// that prints or exports pages one by one uses it, against `mutool draw` of the same file at the same
// resolution, each as a program of its own (start, open, drawing), in alternating pairs in one run. Both
// are also run on page 1 alone, and the row without that start cost compares what the pages themselves
// cost.
//
// Usage: bench_page_render [file.pdf]   (default: a generated document of 100 text pages)
//        bench_page_render --draw FILE [PAGES]   (the program timed: draws the first PAGES pages, all by default)

#include "BenchSupport.h"

#include "platform/pdf/document/Document.h"
#include "platform/pdf/document/Page.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

using namespace vmk::pdf;

namespace {

constexpr int kDpi = 96;

int drawPages(const QString& path, int pages)
{
    Result<DocumentPtr> doc = Document::fromFile(path);
    if (!doc)
        return 1;
    const int count = pages > 0 ? std::min(pages, (*doc)->pageCount()) : (*doc)->pageCount();
    for (int i = 0; i < count; ++i) {
        const QImage image = (*doc)->page(i)->render(kDpi / 72.0);
        if (image.isNull())
            return 1;
    }
    return 0;
}

vmk::bench::Cost minus(const vmk::bench::Cost& a, const vmk::bench::Cost& b)
{
    return {std::max(1e-6, a.wall - b.wall), std::max(1e-6, a.cpu - b.cpu)};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--draw") == 0) {
        QCoreApplication app(argc, argv);
        return drawPages(QString::fromLocal8Bit(argv[2]), argc > 3 ? std::atoi(argv[3]) : 0);
    }
    // Without a file named, the document drawn is painted first, and painting text needs the GUI side.
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QStringList files = vmk::bench::filesOrLinedDocument(argc, argv, dir, QStringLiteral("bench-page-render.pdf"));
    const QString self = QCoreApplication::applicationFilePath();
    const QString dpi = QString::number(kDpi);
    bool ok = true;
    for (const QString& path : files) {
        auto mutool = [&](const QStringList& pages) {
            return vmk::bench::timeProgram(QStringLiteral("mutool"),
                                           QStringList{QStringLiteral("draw"), QStringLiteral("-q"),
                                                       QStringLiteral("-r"), dpi, path} + pages);
        };
        auto ours = [&](const QStringList& pages) {
            return vmk::bench::timeProgram(self, QStringList{QStringLiteral("--draw"), path} + pages);
        };
        // A pair takes well under a second and the row without the start is a difference of two runs, so
        // one busy moment of a shared machine moves it by a tenth: the median is of seven pairs.
        const int pairs = vmk::bench::pairsToRun(7);
        vmk::bench::Comparison all, pagesOnly;
        all.load = pagesOnly.load = vmk::bench::loadAverage();
        // Each pair: the reference, all pages then page 1, then ours the same way.
        for (int i = 0; i < pairs; ++i) {
            const vmk::bench::Cost refAll = mutool({}), refOne = mutool({QStringLiteral("1")});
            const vmk::bench::Cost ourAll = ours({}), ourOne = ours({QStringLiteral("1")});
            if (!refAll.ok() || !refOne.ok() || !ourAll.ok() || !ourOne.ok()) {
                all = pagesOnly = {};
                break;
            }
            all.reference.push_back(refAll);
            all.ours.push_back(ourAll);
            pagesOnly.reference.push_back(minus(refAll, refOne));
            pagesOnly.ours.push_back(minus(ourAll, ourOne));
        }
        vmk::bench::report("Page::render every page, program", "mutool draw", all, "CPU <= 1.10");
        vmk::bench::report("Page::render every page, start taken out", "mutool draw", pagesOnly, "CPU <= 1.10");
        ok = ok && all.ok();
    }
    return ok ? 0 : 1;
}
