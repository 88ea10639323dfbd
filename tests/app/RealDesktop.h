#pragma once
// The real program on a real desktop: an X server of its own (Xvfb) with a window manager (openbox), both
// started here. A window manager frames windows after they ask for a place, which a test without one never
// sees; drags between programs go through it too.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <optional>

namespace vmk::test {


inline QString program() { return QStringLiteral(VMK_BUILD_DIR "/bin/vellumark"); }

// Polls `ready` every 100 ms for up to `ms`.
inline bool waitFor(const std::function<bool()>& ready, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (ready())
            return true;
        QThread::msleep(100);
    }
    return ready();
}

inline void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// An X server on a free display with openbox on it; both end with this object.
class Desktop {
public:
    bool start()
    {
        // The server picks a free display itself and names it once it listens: test programs started side by
        // side never race for the same number.
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp")});
        if (!m_server.waitForStarted(30000))
            return failed(QStringLiteral("Xvfb did not start"));
        QByteArray named;
        // A loaded machine may take a while; the ceiling only ends a server that never comes up.
        waitFor([&] {
            m_server.waitForReadyRead(100);
            named += m_server.readAllStandardOutput();
            return named.contains('\n') || m_server.state() != QProcess::Running;
        }, 60000);
        bool numbered = false;
        const int number = named.trimmed().toInt(&numbered);
        if (!numbered || m_server.state() != QProcess::Running)
            return failed(QStringLiteral("Xvfb never named its display"));
        m_display = QStringLiteral(":%1").arg(number);

        m_manager.setProcessEnvironment(environment());
        m_manager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!m_manager.waitForStarted(30000))
            return failed(QStringLiteral("openbox did not start"));
        // Running once it has claimed the screen: it names itself on the root window.
        if (!waitFor([&] { return run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                                      .contains(QLatin1String("window id")); },
                     60000))
            return failed(QStringLiteral("openbox never claimed the screen"));
        return true;
    }
    ~Desktop()
    {
        stop(m_manager);
        stop(m_server);
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return env;
    }

    // A tool's output on this display.
    QString run(const QString& tool, const QStringList& arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(tool, arguments);
        process.waitForFinished(5000);
        return QString::fromLocal8Bit(process.readAllStandardOutput());
    }

    // The visible window whose title starts with `title`, once there is one.
    std::optional<QString> window(const QString& title) const
    {
        QString id;
        waitFor([&] {
            id = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--name"), QLatin1Char('^') + title})
                     .section(QLatin1Char('\n'), 0, 0)
                     .trimmed();
            return !id.isEmpty();
        }, 20000);
        if (id.isEmpty())
            return std::nullopt;
        return id;
    }

    // Where the window stands once the window manager has placed it (its position stays put for a while).
    QString settledPosition(const QString& id) const
    {
        static const QRegularExpression position(QStringLiteral("Position: (\\S+)"));
        QString last, now;
        waitFor([&] {
            last = now;
            now = position.match(run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), id})).captured(1);
            return !now.isEmpty() && now == last;
        }, 5000);
        return now;
    }

    // Why start() failed.
    const QString& failure() const { return m_failure; }

private:
    bool failed(const QString& why)
    {
        m_failure = why;
        return false;
    }

    QString m_failure;
    QString m_display;
    QProcess m_server;
    QProcess m_manager;
};

inline QString onePagePdf(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name + QStringLiteral(".pdf"));
    QPdfWriter writer(path);
    QPainter painter(&writer);
    painter.drawText(200, 400, name);
    return path;
}


// Whether the tools a real desktop needs are installed; names the first one missing.
inline std::optional<QString> missingDesktopTool(std::initializer_list<const char*> extra = {})
{
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QString::fromLatin1(tool);
    for (const char* tool : extra)
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QString::fromLatin1(tool);
    return std::nullopt;
}

} // namespace vmk::test
