// Every test binary runs with a QApplication (offscreen in CI) so that widgets, fonts and timers work.
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
    for (int i = 0; i < 8192; ++i)
        QCoreApplication::postEvent(&app, new QEvent(QEvent::None));
    QCoreApplication::sendPostedEvents();
    // Qt makes its message pattern on the first message, under its own lock; made now, before any thread,
    // it is seen as made before every worker's first warning.
    (void)qFormatLogMessage(QtDebugMsg, QMessageLogContext(), QString());
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
