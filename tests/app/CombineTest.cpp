/*
 * Tests the Combine PDFs window. CombineModel keeps rows of id, path and page count, where the
 * count is empty for a file it could not read. CombineView switches between a drop invitation and
 * the list, and keeps its subtitle, button and error label in step with the model. Pressing
 * Combine passes the paths of readable rows that have pages, in list order, to a CombineMerge
 * function. A successful result goes to the UntitledDocumentMaker under the name "Combined", and
 * then the close callback runs. The helpers tag pages by width, record the made documents, and
 * hold the merge until a test calls finish.
 */
#include "app/AppDelegate.h"
#include "app/CombineModel.h"
#include "app/CombineView.h"

#include "core/PDFOps.h"
#include "editor/Editor.h"
#include "platform/pdf/document/Document.h"
#include "platform/pdf/document/Page.h"
#include "platform/services/Scheduler.h"
#include "support/Wait.h"

#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using namespace vmk;
using namespace vmk::app;

namespace {

// A PDF whose pages are as wide as 100 points times their number in the file, so merged pages can be
// traced back to their file and position.
QString writePdf(const QTemporaryDir& dir, const QString& name, int pages, double tag, const QString& password = {})
{
    pdf::DocumentPtr doc = pdf::Document::createEmpty();
    // Page i is tag + i points wide. With tag 100 and two pages, the widths are 100 and 101.
    for (int i = 0; i < pages; ++i)
        doc->insertPage(pdf::Page::createBlank(QRectF(0, 0, tag + i, 500)), i);
    // A password-protected file cannot be read by the model, so its row gets no page count.
    const auto bytes = password.isEmpty() ? doc->dataRepresentation() : doc->dataRepresentation(pdf::WriteOptions::protect(password));
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes.value());
    return path;
}

// Takes the merged documents instead of opening windows.
struct RecordingMaker : UntitledDocumentMaker {
    // Each (document, name) pair handed over. Returning nullptr means no editor window is opened.
    QList<std::pair<pdf::DocumentPtr, QString>> made;
    Editor* newDocument(const pdf::DocumentPtr& pdf, const QString& name) override
    {
        made.append({pdf, name});
        return nullptr;
    }
};

// Runs the merge when the test says so.
struct HeldMerge {
    QStringList paths;
    std::function<void(CombineResult)> done;
    // The returned merge only records its paths and completion. It captures this, so the HeldMerge
    // must outlive every call to it.
    CombineMerge merge()
    {
        return [this](const QStringList& p, std::function<void(CombineResult)> d) {
            paths = p;
            done = std::move(d);
        };
    }
    // Runs the real combine synchronously on the recorded paths and passes its result to the
    // stored completion.
    void finish() { done(core::PDFOps::combine(paths)); }
};

QList<double> widths(const pdf::DocumentPtr& doc)
{
    QList<double> result;
    for (int i = 0; i < doc->pageCount(); ++i)
        result << doc->page(i)->mediaBox().width();
    return result;
}

} // namespace

TEST(Combine, TextsOfTheListAndToast)
{
    QList<CombineItem> items;
    EXPECT_EQ(combineSubtitle(items), QStringLiteral("Add a few PDFs. Drag to put them in order."));
    // Pages are summed over readable rows only (3 + 5 = 8), but the unreadable row still counts as
    // a file.
    items = {{QUuid::createUuid(), "a.pdf", 3}, {QUuid::createUuid(), "b.pdf", 5}, {QUuid::createUuid(), "c.pdf", std::nullopt}};
    EXPECT_EQ(combineSubtitle(items), QStringLiteral("3 files, 8 pages. Drag to reorder."));
    EXPECT_EQ(combineDetail(items[2]), QString::fromUtf8("Can\u2019t read this one"));
    EXPECT_EQ(combineDetail({QUuid(), "x.pdf", 1}), QStringLiteral("1 page"));
    // Only exactly one page takes the singular.
    EXPECT_EQ(combineDetail({QUuid(), "x.pdf", 0}), QStringLiteral("0 pages"));
    // The toast wording does not singularise: one file still reads "1 files".
    EXPECT_EQ(combinedToastText(1), QStringLiteral("Combined 1 files into one."));
}

TEST(Combine, OnlyPdfFilesAreAddedAndUnreadableOnesAreMarked)
{
    QTemporaryDir dir;
    const QString a = writePdf(dir, "a.pdf", 2, 100);
    const QString capitals = writePdf(dir, "LOUD.PDF", 1, 300);
    const QString locked = writePdf(dir, "locked.pdf", 1, 400, "pw");
    QFile png(dir.filePath("picture.png"));
    png.open(QIODevice::WriteOnly);
    png.write("\x89PNG");
    png.close();
    QFile broken(dir.filePath("broken.pdf"));
    broken.open(QIODevice::WriteOnly);
    broken.write("not a pdf at all");
    broken.close();
    QDir(dir.path()).mkdir("folder.pdf");

    CombineModel model({});
    // Of these seven paths, the folder named .pdf and the PNG are skipped. The uppercase .PDF is
    // accepted, the locked and broken files are kept without a page count, and a second a is added
    // again, giving five rows.
    model.appendPaths({dir.filePath("folder.pdf"), png.fileName(), a, capitals, locked, broken.fileName(), a});
    ASSERT_EQ(model.items().size(), 5);
    EXPECT_EQ(model.items()[0].pages, 2);
    EXPECT_EQ(model.items()[1].pages, 1);
    EXPECT_FALSE(model.items()[2].pages.has_value());
    EXPECT_FALSE(model.items()[3].pages.has_value());
    EXPECT_EQ(model.items()[4].path, a); // the same file twice is two rows
    // Every row gets a fresh id, so rows are told apart by id, not by path.
    EXPECT_NE(model.items()[4].id, model.items()[0].id);
}

TEST(Combine, MergesReadableFilesInListOrderAndCloses)
{
    QTemporaryDir dir;
    const QString a = writePdf(dir, "a.pdf", 2, 100);
    const QString b = writePdf(dir, "b.pdf", 1, 200);
    const QString locked = writePdf(dir, "locked.pdf", 1, 400, "pw");
    RecordingMaker maker;
    HeldMerge held;
    int closes = 0;
    CombineView view([&] { ++closes; }, &maker, held.merge());
    EXPECT_FALSE(view.combineButton()->isEnabled());
    EXPECT_FALSE(view.isShowingList());

    view.model().appendPaths({a, locked});
    // Dropped on the list: the drop is taken as a copy, and only local files join.
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(b), QUrl(QStringLiteral("https://example.com/x.pdf"))});
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    // The event is delivered as the viewport's filter would deliver it, calling eventFilter
    // through the QObject interface.
    static_cast<QObject&>(view).eventFilter(view.list()->viewport(), &drop); // as the list's viewport passes it on
    EXPECT_TRUE(drop.isAccepted());
    // The remote URL is ignored: 2 rows plus b makes 3.
    ASSERT_EQ(view.model().items().size(), 3);
    EXPECT_TRUE(view.isShowingList());
    // a has 2 pages and b has 1; the locked file adds none, giving 3.
    EXPECT_EQ(view.subtitleLabel()->text(), QStringLiteral("3 files, 3 pages. Drag to reorder."));

    // Put b first, as a drag in the list would.
    const auto items = view.model().items();
    // setOrder takes every id in its new order: b, a, locked.
    view.model().setOrder({items[2].id, items[0].id, items[1].id});
    EXPECT_EQ(view.list()->count(), 3);

    view.combineButton()->click();
    EXPECT_TRUE(view.model().isWorking());
    EXPECT_FALSE(view.combineButton()->isEnabled());
    EXPECT_FALSE(view.busyIndicator()->isHidden());
    EXPECT_EQ(held.paths, (QStringList{b, a})); // the locked file is left out
    // The list can still change while the merge runs; the merge keeps its own files.
    view.model().remove(items[0].id);
    held.finish();

    ASSERT_EQ(maker.made.size(), 1);
    EXPECT_EQ(maker.made[0].second, QStringLiteral("Combined"));
    // b's page (200) comes first, then a's pages (100, 101).
    EXPECT_EQ(widths(maker.made[0].first), (QList<double>{200, 100, 101}));
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(view.model().isWorking());
}

TEST(Combine, FailureKeepsTheWindowAndItsMessageUntilTheNextOutcome)
{
    QTemporaryDir dir;
    const QString a = writePdf(dir, "a.pdf", 1, 100);
    const QString b = writePdf(dir, "b.pdf", 1, 200);
    RecordingMaker maker;
    HeldMerge held;
    int closes = 0;
    CombineView view([&] { ++closes; }, &maker, held.merge());
    view.model().appendPaths({a, b});

    // b turns unreadable after it was added: nothing is made, the message names it.
    QFile::remove(b);
    // b is now an empty file, but its row still has a page count, so it is passed to the merge.
    // The merge then fails, naming the file by its file name.
    QFile(b).open(QIODevice::WriteOnly);
    view.combineButton()->click();
    held.finish();
    EXPECT_TRUE(maker.made.isEmpty());
    EXPECT_EQ(closes, 0);
    ASSERT_TRUE(view.model().error().has_value());
    EXPECT_EQ(*view.model().error(), core::PDFOpsError::unreadable(QStringLiteral("b.pdf")).message());
    EXPECT_FALSE(view.errorLabel()->isHidden());
    // A failure leaves the window open and lets the user press Combine again.
    EXPECT_TRUE(view.combineButton()->isEnabled());

    // Pressing again keeps the old message until the new outcome; adding files does not clear it.
    view.combineButton()->click();
    EXPECT_EQ(view.errorLabel()->text(), core::PDFOpsError::unreadable(QStringLiteral("b.pdf")).message());
    held.finish();
    view.model().appendPaths({a});
    EXPECT_TRUE(view.model().error().has_value());
}

TEST(Combine, RemovingTheLastRowBringsBackTheInvitation)
{
    QTemporaryDir dir;
    const QString a = writePdf(dir, "a.pdf", 1, 100);
    // Neither a close callback nor a maker is given. The merge never completes, which is harmless
    // here since nothing is combined.
    CombineView view({}, nullptr, [](const QStringList&, std::function<void(CombineResult)>) {});
    view.model().appendPaths({a});
    EXPECT_TRUE(view.isShowingList());
    view.model().remove(view.model().items()[0].id);
    EXPECT_FALSE(view.isShowingList());
    EXPECT_EQ(view.subtitleLabel()->text(), QStringLiteral("Add a few PDFs. Drag to put them in order."));
    EXPECT_FALSE(view.combineButton()->isEnabled());

    // "Add Files…" goes through the chooser; a cancelled panel adds nothing.
    std::optional<QStringList> answer;
    // The chooser returns an empty optional when the panel is cancelled.
    view.setFileChooser([&](QWidget*) { return answer; });
    view.dropArea()->addButton()->click();
    EXPECT_TRUE(view.model().items().isEmpty());
    answer = QStringList{a, a};
    view.dropArea()->addButton()->click();
    EXPECT_EQ(view.model().items().size(), 2);
}

TEST(Combine, BackgroundMergeFinishesEvenAfterTheWindowIsGone)
{
    QTemporaryDir dir;
    const QString a = writePdf(dir, "a.pdf", 2, 100);
    RecordingMaker maker;
    // Without a third argument, the view uses its own merge on a worker thread. The view is
    // destroyed before that merge finishes, yet the maker still receives the result.
    auto view = std::make_unique<CombineView>([] {}, &maker);
    view->model().appendPaths({a});
    view->combineButton()->click();
    view.reset();
    // The merge runs on a worker and comes back through the event loop.
    ASSERT_TRUE(test::eventually([&] { return maker.made.size() == 1; }, 30000));
    EXPECT_EQ(maker.made[0].first->pageCount(), 2);
}

TEST(Combine, DelegateShowsOneWindowAndForgetsItWhenClosed)
{
    AppDelegate delegate(nullptr);
    EXPECT_TRUE(delegate.validateCommand(QStringLiteral("combinePDFs:"), 0).enabled);
    EXPECT_TRUE(delegate.validateCommand(QStringLiteral("showAcknowledgements:"), 0).enabled);
    delegate.performCommand(QStringLiteral("combinePDFs:"), 0);
    // The QPointer turns null once the window is deleted.
    QPointer<QWidget> window = delegate.combineWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Combine PDFs"));
    EXPECT_EQ(window->size(), QSize(520, 460));
    EXPECT_EQ(window->minimumSize(), QSize(420, 360));
    auto* view = window->findChild<CombineView*>();
    ASSERT_NE(view, nullptr);
    QTemporaryDir dir;
    view->model().appendPaths({writePdf(dir, "a.pdf", 1, 100)});

    // Showing again reuses the same window and keeps its rows.
    delegate.showCombineWindow();
    EXPECT_EQ(delegate.combineWindow(), window.data());
    EXPECT_EQ(view->model().items().size(), 1);

    window->close();
    // Closing leads to a deferred deletion. Flushing the DeferredDelete events deletes the window,
    // and the delegate then forgets it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
    EXPECT_EQ(delegate.combineWindow(), nullptr);
    delegate.showCombineWindow();
    ASSERT_NE(delegate.combineWindow(), nullptr);
    // A window made after the old one is gone starts with an empty list.
    EXPECT_TRUE(delegate.combineWindow()->findChild<CombineView*>()->model().items().isEmpty());
}

TEST(Combine, FilesWithoutPagesAreLeftOutAndAloneCannotBeCombined)
{
    QTemporaryDir dir;
    const QString a = writePdf(dir, "a.pdf", 2, 100);
    const QString empty = writePdf(dir, "empty.pdf", 0, 100);
    RecordingMaker maker;
    HeldMerge held;
    CombineView view([] {}, &maker, held.merge());
    view.model().appendPaths({empty});
    ASSERT_EQ(view.model().items().size(), 1);
    // A file with no pages has a count of 0, not an empty one, yet it still cannot be combined on
    // its own. Calling combine directly does not reach the merge.
    EXPECT_EQ(view.model().items()[0].pages, 0);
    EXPECT_FALSE(view.combineButton()->isEnabled());
    view.model().combine();
    EXPECT_TRUE(held.paths.isEmpty());

    view.model().appendPaths({a});
    ASSERT_TRUE(view.combineButton()->isEnabled());
    view.combineButton()->click();
    // Once a is added, only a is merged; the empty file is left out.
    EXPECT_EQ(held.paths, QStringList{a});
    held.finish();
    ASSERT_EQ(maker.made.size(), 1);
    EXPECT_EQ(maker.made[0].first->pageCount(), 2);
}
