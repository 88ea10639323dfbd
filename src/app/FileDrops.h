#pragma once

#include <QStringList>

#include <functional>

class QMimeData;
class QObject;

namespace vmk::app {

// The local files a drag carries, in its order; other URLs (web pages, remote shares) are not files to open.
QStringList droppedLocalFiles(const QMimeData* data);

// Opens dropped files once the drop itself is over. The window system still talks to the drop target after
// the drop event returns (it confirms the drop to the source); opening can close or replace that window, so
// it waits for the next turn of the event loop, and does nothing if `context` is gone by then.
void openAfterDrop(QObject* context, const QStringList& paths, std::function<void(const QStringList&)> open);

} // namespace vmk::app
