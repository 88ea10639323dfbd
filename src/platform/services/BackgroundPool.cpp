#include "platform/services/BackgroundPool.h"

#include "platform/services/ThreadHandOff.h"
#include "platform/services/ThreadStarter.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

namespace vmk::platform {

namespace {

struct NamedPool : QThreadPool {
    NamedPool()
    {
        setObjectName(QStringLiteral("Vellumark.background"));
        setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        // Work still queued when the application ends finishes while the engine and Qt are still there,
        // as Qt does for its own global pool.
        qAddPostRoutine([] {
            waitForHandedStarts(); // work handed over for starting comes first
            backgroundPool().waitForDone();
        });
    }
};

} // namespace

QThreadPool& backgroundPool()
{
    // Made on first use, destroyed with the other statics: a plain static rather than Q_GLOBAL_STATIC, whose
    // holder orders its end with a fence the thread checker cannot follow (the build warns of it).
    static NamedPool pool;
    return pool;
}

QThreadPool& housekeepingPool()
{
    // Never destroyed, so never waited for: its threads may still run when static destruction begins, as
    // detached ones would. One thread per kind of upkeep (a trim, a sweep, an open-ahead) and one to spare:
    // a sweep that waits for drawing to pause holds its thread meanwhile.
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("Vellumark.housekeeping"));
        made->setMaxThreadCount(4);
        return made;
    }();
    return *pool;
}

void startHousekeeping(std::function<void()> work)
{
    startOffWindowThread(housekeepingPool(), handedOver(std::move(work)));
}

} // namespace vmk::platform
