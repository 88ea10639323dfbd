#pragma once

#include "platform/pdf/document/Document.h"
#include "platform/services/HeapTrim.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThreadPool>

namespace vmk::bench {

// What the last measure left behind (its document freed on workers, the heaps trimmed afterwards) is over
// before the next one is timed: it is no part of the next one, yet would run on the window's thread and
// the workers meanwhile.
inline void settleReleases()
{
    QElapsedTimer clock;
    clock.start();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThreadPool::globalInstance()->waitForDone(5);
    } while ((pdf::Document::releasesUnderWay() > 0 || platform::isHeapTrimUnderWay()) && clock.elapsed() < 10000);
}

// The rest of a file opened before it was all read (past a few MiB: see Document::isSettled) is read and
// settled, and the objects of one with changes parsed between the window's other work, before what
// follows the opening is timed. A user reaches Save long after that, which would otherwise run beside the timed work (on a
// worker, and on the window's thread), adding its processor time and its memory traffic, or fall into it.
inline void settleOpening(const pdf::Document& document)
{
    QElapsedTimer clock;
    clock.start();
    const auto underWay = [] {
        return pdf::Document::wholeFileReadsUnderWay() > 0 || pdf::Document::objectReadsUnderWay() > 0;
    };
    while ((!document.isSettled() || underWay()) && clock.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace vmk::bench
