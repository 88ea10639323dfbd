// Every test binary runs with a QApplication (offscreen in CI) so that widgets, fonts and timers work.
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#if defined(VMK_SANITIZE_THREAD)
#include <atomic>
#include <cstddef>

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                                         void (*onFree)(const volatile void*));
extern "C" void AnnotateBenignRaceSized(const char* file, int line, const volatile void* address, std::size_t size,
                                        const char* description);

namespace {

// The largest block allocated while the main thread's posted-event list is grown: the list's storage.
std::atomic<bool> g_growing{false};
std::atomic<const volatile void*> g_listBlock{nullptr};
std::atomic<std::size_t> g_listBytes{0};

// Not instrumented: called for every allocation of the process, it would fill each thread's history, and
// the checker would no longer find the stacks of earlier accesses.
__attribute__((no_sanitize_thread)) void noteAllocation(const volatile void* block, std::size_t bytes)
{
    if (g_growing.load(std::memory_order_relaxed) && bytes > g_listBytes.load(std::memory_order_relaxed)) {
        g_listBlock.store(block, std::memory_order_relaxed);
        g_listBytes.store(bytes, std::memory_order_relaxed);
    }
}

__attribute__((no_sanitize_thread)) void noteFree(const volatile void*) {}

} // namespace
#endif

int main(int argc, char** argv)
{
    qputenv("OMP_THREAD_LIMIT", "1");
    // Each test process gets folders of its own, so that settings, stores and sockets written by one
    // binary (or by a developer's running copy) never leak into another running at the same time.
    QTemporaryDir home;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        const QByteArray dir = (home.path() + '/' + QString::fromLatin1(name)).toLocal8Bit();
        QDir().mkpath(QString::fromLocal8Bit(dir));
        QFile::setPermissions(QString::fromLocal8Bit(dir), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(name, dir);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setOrganizationName("VellumarkTests");
    QApplication::setApplicationName("VellumarkTests");
#if defined(VMK_SANITIZE_THREAD)
    // Qt keeps the events posted to the main thread in a list under a lock of its own, which the race
    // checker cannot see; it does see the list's storage grow, and two threads posting then look racy.
    // Grown here once, before any worker posts, the list has room for every test and never grows again.
    // Its entries still move within that storage: a worker posting moves them to the front when the end
    // is full, while the main thread marks the ones it delivered, both under Qt's lock. The storage is
    // Qt's alone (our code reaches it only through postEvent), so races on it are Qt's and not reported.
    __sanitizer_install_malloc_and_free_hooks(noteAllocation, noteFree);
    g_growing = true;
    for (int i = 0; i < 8192; ++i)
        QCoreApplication::postEvent(&app, new QEvent(QEvent::None));
    g_growing = false;
    QCoreApplication::sendPostedEvents();
    if (g_listBytes.load() >= 8192 * 3 * sizeof(void*))
        AnnotateBenignRaceSized(__FILE__, __LINE__, g_listBlock.load(), g_listBytes.load(),
                                "the main thread's posted-event list, under Qt's lock");
    // Qt makes its message pattern on the first message, under its own lock; made now, before any thread,
    // it is seen as made before every worker's first warning.
    (void)qFormatLogMessage(QtDebugMsg, QMessageLogContext(), QString());
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
