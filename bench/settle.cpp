// How soon the real window settles: the application is launched on a document from the command line,
// as a user does, on a virtual screen with a window manager (Xvfb and openbox, started here), and the
// screen is grabbed frame after frame until nothing on it changes. Measured from the launch: when the
// window first shows on the screen, when its first page is fully drawn (the page's part of the screen
// as it is once settled, from then on), and when the screen changed for the last time (settled); with the
// memory the process holds once settled. Ours is launched twice each round, as it opens by default and
// with Reduce Motion on (its opening reveal is then a short fade). The reference, in alternating rounds:
// another PDF viewer installed on the machine (qpdfview, when it is there; without it the comparison is
// skipped) opening the same file.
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
    double appeared = -1;  // s from launch to the first change on the screen
    double firstPage = -1; // s from launch to the last change of the first page's part of the screen
    double firstPageCpu = -1;
    double settled = -1;   // s from launch to the last change
    double cpu = -1;       // the viewer's processor time once settled
    long kib = -1;         // its resident memory once settled
    int frames = 0;
};

QImage grab(QScreen* screen) { return screen->grabWindow(0).toImage(); }

bool same(const QImage& a, const QImage& b)
{
    return a.size() == b.size() && a.format() == b.format() && std::memcmp(a.constBits(), b.constBits(), a.sizeInBytes()) == 0;
}

bool sameWithin(const QImage& a, const QImage& b, const QRect& r)
{
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    const int bytes = r.width() * a.depth() / 8;
    for (int y = r.top(); y <= r.bottom(); ++y)
        if (std::memcmp(a.constScanLine(y) + r.left() * a.depth() / 8, b.constScanLine(y) + r.left() * a.depth() / 8, bytes) != 0)
            return false;
    return true;
}

// Where the first page shows once settled: the bounds of the largest patch of pure white joined side by
// side, which in either viewer is the page in the middle (thumbnails and fields are smaller).
QRect pageArea(const QImage& screen)
{
    const QImage image = screen.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    std::vector<int> patch(std::size_t(w) * h, -1);
    auto white = [&](int x, int y) { return (reinterpret_cast<const QRgb*>(image.constScanLine(y))[x] & 0xffffff) == 0xffffff; };
    QRect best;
    qint64 bestPixels = 0;
    std::vector<int> stack;
    for (int start = 0, id = 0; start < w * h; ++start) {
        if (patch[start] >= 0 || !white(start % w, start / w))
            continue;
        QRect bounds(start % w, start / w, 1, 1);
        qint64 pixels = 0;
        patch[start] = id;
        stack.assign(1, start);
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            const int x = at % w, y = at / w;
            ++pixels;
            bounds |= QRect(x, y, 1, 1);
            const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& [nx, ny] : next) {
                if (nx < 0 || ny < 0 || nx >= w || ny >= h || patch[std::size_t(ny) * w + nx] >= 0 || !white(nx, ny))
                    continue;
                patch[std::size_t(ny) * w + nx] = id;
                stack.push_back(ny * w + nx);
            }
        }
        if (pixels > bestPixels) {
            bestPixels = pixels;
            best = bounds;
        }
        ++id;
    }
    return best;
}

// A frame that changed: when, the viewer's processor time then, and the picture.
struct Frame {
    qint64 at = 0;
    double cpu = -1;
    QImage image;
};

// The first page is fully drawn from the first frame on which its part of the screen is what it is once
// settled, and stays so: a page drawn at a lower resolution first, or still fading in or moving, is not.
void findFirstPage(const std::vector<Frame>& frames, Settled& s)
{
    if (frames.empty())
        return;
    const QImage& last = frames.back().image;
    const QRect page = pageArea(last);
    if (page.isEmpty())
        return;
    std::size_t first = frames.size() - 1;
    while (first > 0 && sameWithin(frames[first - 1].image, last, page))
        --first;
    s.firstPage = frames[first].at / 1000.0;
    s.firstPageCpu = frames[first].cpu;
}

// At most this many changed frames are kept (each is the whole screen): a viewer that has not settled by
// then gives a first page no earlier than the oldest kept.
constexpr std::size_t kKeptFrames = 200;

Settled watch(QScreen* screen, const QStringList& command, const QByteArray& reduceMotion = {})
{
    static int launches = 0;
    const int launch = ++launches;
    Settled s;
    const QImage empty = grab(screen);
    QElapsedTimer clock;
    clock.start();
    // The default window is measured as it opens by default, whatever this program was started with.
    if (reduceMotion.isEmpty())
        qunsetenv("VMK_REDUCE_MOTION");
    else
        qputenv("VMK_REDUCE_MOTION", reduceMotion);
    const pid_t pid = spawn(command);
    qunsetenv("VMK_REDUCE_MOTION");
    if (pid <= 0)
        return {};
    QImage last = empty;
    qint64 lastChange = -1;
    std::vector<Frame> changed;
    while (clock.elapsed() < kGiveUpMs) {
        const QImage now = grab(screen);
        const qint64 at = clock.elapsed();
        ++s.frames;
        if (!same(now, last)) {
            // For a look at what changed: every changed frame, named by its time from the launch.
            if (const QString frames = qEnvironmentVariable("VMK_SETTLE_FRAMES"); !frames.isEmpty())
                now.save(QStringLiteral("%1/%2%3-%4-%5.png")
                             .arg(frames, QFileInfo(command.first()).fileName(),
                                  reduceMotion.isEmpty() ? QString() : QStringLiteral("-reduced"))
                             .arg(launch)
                             .arg(at, 5, 10, QLatin1Char('0')));
            if (s.appeared < 0)
                s.appeared = at / 1000.0;
            lastChange = at;
            last = now;
            if (changed.size() == kKeptFrames)
                changed.erase(changed.begin());
            changed.push_back({at, cpuSeconds(pid), now});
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
        findFirstPage(changed, s);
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
            // Each round: the reference, ours as it opens by default, ours with Reduce Motion on.
            std::vector<Settled> mine, reduced, theirs;
            for (int i = 0; i < pairs; ++i) {
                if (!peer.isEmpty())
                    theirs.push_back(watch(screen, {peer, path}));
                mine.push_back(watch(screen, {ours, path}));
                reduced.push_back(watch(screen, {ours, path}, "1"));
            }
            auto show = [](const char* who, const std::vector<Settled>& runs) {
                for (const Settled& s : runs)
                    std::printf("  %s: appeared %.3f s, first page %.3f s, settled %.3f s, %.3f s CPU, %ld MiB, %d frames\n",
                                who, s.appeared, s.firstPage, s.settled, s.cpu, s.kib / 1024, s.frames);
            };
            const QString file = QFileInfo(path).fileName();
            std::printf("settle: %s\n", qPrintable(file));
            show("ours", mine);
            show("ours, Reduce Motion", reduced);
            show("qpdfview", theirs);
            // Ours against the reference of the same round, by one of the measures.
            auto compare = [&](const std::vector<Settled>& runs, auto measure) {
                vmk::bench::Comparison c;
                c.load = vmk::bench::loadAverage();
                for (std::size_t i = 0; i < runs.size() && i < theirs.size(); ++i) {
                    const vmk::bench::Cost o = measure(runs[i]), r = measure(theirs[i]);
                    if (o.wall > 0 && r.wall > 0) {
                        c.ours.push_back(o);
                        c.reference.push_back(r);
                    }
                }
                return c;
            };
            auto settled = [](const Settled& s) { return vmk::bench::Cost{s.settled, s.cpu}; };
            auto firstPage = [](const Settled& s) { return vmk::bench::Cost{s.firstPage, s.firstPageCpu}; };
            std::vector<double> memory;
            for (const std::vector<Settled>* runs : {&mine, &reduced})
                for (const Settled& s : *runs) {
                    if (s.settled < 0)
                        code = 1;
                    memory.push_back(s.kib / 1024.0);
                }
            if (!peer.isEmpty()) {
                auto row = [&](const QString& what, const vmk::bench::Comparison& c) {
                    vmk::bench::report(what.arg(file).toUtf8().constData(), "qpdfview", c, "wall <= 1.00");
                };
                row(QStringLiteral("window settled, %1"), compare(mine, settled));
                row(QStringLiteral("window settled, Reduce Motion, %1"), compare(reduced, settled));
                row(QStringLiteral("first page drawn, %1"), compare(mine, firstPage));
                row(QStringLiteral("first page drawn, Reduce Motion, %1"), compare(reduced, firstPage));
            }
            vmk::bench::reportFigure(QStringLiteral("memory once settled, %1").arg(file).toUtf8().constData(),
                                     vmk::bench::median(memory), "MiB", "no more than before");
        }
    }
    stop(manager);
    stop(server);
    return code;
}
