// How soon the real window settles: the application is launched on a document from the command line,
// as a user does, on a virtual screen with a window manager (Xvfb and openbox, started here), and the
// screen is grabbed frame after frame until nothing on it changes. Measured from the launch: when the
// window first shows on the screen, and when the screen changed for the last time (settled); with the
// memory the process holds once settled. The reference, in alternating pairs: another PDF viewer installed
// on the machine (qpdfview, when it is there; without it the comparison is skipped) opening the same file.
//
// Usage: bench_settle [file.pdf ...]   (default: a generated document of 1,000 text pages)
// VMK_SETTLE_FRAMES=DIR saves every frame that changed there, named by the milliseconds since launch.
// The application is build/bin/vellumark beside this program; VMK_SETTLE_APP names another.

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

// Nothing on the screen changed for this long: the window has settled.
constexpr qint64 kQuietMs = 2500;
constexpr qint64 kGiveUpMs = 30000;

pid_t spawn(const QStringList& command)
{
    return vmk::bench::spawnQuietly(command);
}

void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        QThread::msleep(20);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Resident memory of a process in KiB, and its processor time in seconds so far.
long residentKiB(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

double cpuSeconds(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

struct Settled {
    double appeared = -1; // s from launch to the first change on the screen
    double settled = -1;  // s from launch to the last change
    double cpu = -1;      // the viewer's processor time once settled
    long kib = -1;        // its resident memory once settled
    int frames = 0;
};

QImage grab(QScreen* screen) { return screen->grabWindow(0).toImage(); }

bool same(const QImage& a, const QImage& b)
{
    return a.size() == b.size() && a.format() == b.format() && std::memcmp(a.constBits(), b.constBits(), a.sizeInBytes()) == 0;
}

Settled watch(QScreen* screen, const QStringList& command)
{
    static int launches = 0;
    const int launch = ++launches;
    Settled s;
    const QImage empty = grab(screen);
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = spawn(command);
    if (pid <= 0)
        return {};
    QImage last = empty;
    qint64 lastChange = -1;
    while (clock.elapsed() < kGiveUpMs) {
        const QImage now = grab(screen);
        const qint64 at = clock.elapsed();
        ++s.frames;
        if (!same(now, last)) {
            // For a look at what changed: every changed frame, named by its time from the launch.
            if (const QString frames = qEnvironmentVariable("VMK_SETTLE_FRAMES"); !frames.isEmpty())
                now.save(QStringLiteral("%1/%2-%3-%4.png")
                             .arg(frames, QFileInfo(command.first()).fileName())
                             .arg(launch)
                             .arg(at, 5, 10, QLatin1Char('0')));
            if (s.appeared < 0)
                s.appeared = at / 1000.0;
            lastChange = at;
            last = now;
        } else if (lastChange >= 0 && at - lastChange >= kQuietMs) {
            break;
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return {}; // it quit: nothing settled
    }
    if (lastChange >= 0 && clock.elapsed() < kGiveUpMs) {
        s.settled = lastChange / 1000.0;
        s.cpu = cpuSeconds(pid);
        s.kib = residentKiB(pid);
    }
    stop(pid);
    // The next launch starts on the empty screen again.
    QElapsedTimer gone;
    gone.start();
    while (!same(grab(screen), empty) && gone.elapsed() < 5000)
        QThread::msleep(20);
    return s;
}

QString freeDisplay()
{
    for (int n = 90; n < 200; ++n)
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) && !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return QStringLiteral(":%1").arg(n);
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    const QString ours = qEnvironmentVariableIsSet("VMK_SETTLE_APP")
                             ? qEnvironmentVariable("VMK_SETTLE_APP")
                             : QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath() + QStringLiteral("/vellumark");
    if (!QFileInfo(ours).isExecutable() || QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
        std::printf("settle: needs %s, Xvfb and openbox\n", qPrintable(ours));
        return 0;
    }
    // A screen of its own, and a home of its own: no settings, session or running copy of either viewer
    // from elsewhere takes part.
    QTemporaryDir home;
    const QString display = freeDisplay();
    const pid_t server = spawn({QStringLiteral("Xvfb"), display, QStringLiteral("-screen"), QStringLiteral("0"),
                                QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    for (int i = 0; i < 250 && !QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display.mid(1))); ++i)
        QThread::msleep(20);
    qputenv("DISPLAY", display.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    QDir().mkpath(home.path() + QStringLiteral("/runtime"));
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", (home.path() + QStringLiteral("/runtime")).toLocal8Bit());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    const pid_t manager = spawn({QStringLiteral("openbox")});
    QThread::msleep(500);
    int code = 0;
    {
        QGuiApplication app(argc, argv);
        QScreen* screen = QGuiApplication::primaryScreen();
        QTemporaryDir dir;
        const QStringList files = vmk::bench::filesOrLinedDocument(argc, argv, dir, QStringLiteral("bench-settle.pdf"));
        const QString peer = QStandardPaths::findExecutable(QStringLiteral("qpdfview"));
        for (const QString& path : files) {
            const int pairs = vmk::bench::pairsToRun();
            std::vector<Settled> mine, theirs;
            for (int i = 0; i < pairs; ++i) {
                if (!peer.isEmpty())
                    theirs.push_back(watch(screen, {peer, path}));
                mine.push_back(watch(screen, {ours, path}));
            }
            auto show = [](const char* who, const std::vector<Settled>& runs) {
                for (const Settled& s : runs)
                    std::printf("  %s: appeared %.3f s, settled %.3f s, %.3f s CPU, %ld MiB, %d frames\n", who, s.appeared,
                                s.settled, s.cpu, s.kib / 1024, s.frames);
            };
            std::printf("settle: %s\n", qPrintable(QFileInfo(path).fileName()));
            show("ours", mine);
            show("qpdfview", theirs);
            vmk::bench::Comparison c;
            c.load = vmk::bench::loadAverage();
            std::vector<double> memory;
            for (std::size_t i = 0; i < mine.size(); ++i) {
                if (mine[i].settled < 0)
                    code = 1;
                memory.push_back(mine[i].kib / 1024.0);
                if (i < theirs.size() && theirs[i].settled > 0 && mine[i].settled > 0) {
                    c.ours.push_back({mine[i].settled, mine[i].cpu});
                    c.reference.push_back({theirs[i].settled, theirs[i].cpu});
                }
            }
            const QByteArray name = QStringLiteral("window settled, %1").arg(QFileInfo(path).fileName()).toUtf8();
            if (!peer.isEmpty())
                vmk::bench::report(name.constData(), "qpdfview", c, "wall <= 1.00");
            vmk::bench::reportFigure(QStringLiteral("memory once settled, %1").arg(QFileInfo(path).fileName()).toUtf8().constData(),
                                     vmk::bench::median(memory), "MiB", "no more than before");
        }
    }
    stop(manager);
    stop(server);
    return code;
}
