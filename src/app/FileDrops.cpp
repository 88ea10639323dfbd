#include "app/FileDrops.h"

#include "app/AppDocumentController.h"
#include "app/DocumentWindowController.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

namespace vmk::app {

QStringList droppedLocalFiles(const QMimeData* data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths << url.toLocalFile();
    return paths;
}

void openAfterDrop(QObject* context, const QStringList& paths, std::function<void(const QStringList&)> open)
{
    if (paths.isEmpty() || !open)
        return;
    QTimer::singleShot(0, context, [paths, open = std::move(open)] { open(paths); });
}

void DocumentWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (droppedLocalFiles(event->mimeData()).isEmpty())
        return;
    event->acceptProposedAction();
}

void DocumentWindow::dropEvent(QDropEvent* event)
{
    const QStringList paths = droppedLocalFiles(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    // Each file opens in its own window (or comes forward if it is open already); what is not a PDF document
    // is answered with the same message as when it is chosen in the open panel.
    openAfterDrop(this, paths, [](const QStringList& files) {
        if (auto* controller = DocumentController::sharedController())
            controller->openPaths(files);
    });
}

} // namespace vmk::app
