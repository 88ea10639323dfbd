// Files dragged from another program onto the real application's windows, under a real X server and window
// manager: the drop goes through the window system's own drag protocol, as a file manager's does.
#include "app/RealDesktop.h"

#include <gtest/gtest.h>

using namespace vmk::test;

namespace {

QString dragSource() { return QStringLiteral(VMK_BUILD_DIR "/bin/vmk_drag_source"); }

// The centre of a window on screen, as "x y".
QStringList centreOf(const Desktop& desktop, const QString& id)
{
    static const QRegularExpression position(QStringLiteral("Position: (\\d+),(\\d+)"));
    static const QRegularExpression size(QStringLiteral("Geometry: (\\d+)x(\\d+)"));
    const QString geometry = desktop.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), id});
    const auto p = position.match(geometry);
    const auto s = size.match(geometry);
    return {QString::number(p.captured(1).toInt() + s.captured(1).toInt() / 2),
            QString::number(p.captured(2).toInt() + s.captured(2).toInt() / 2)};
}

// Presses in the drag source's window, moves over `target` in steps and lets go there; then waits for the
// window titled `opens` (the source stays until then: the target asks it for the files during the drop).
std::optional<QString> dragOnto(const Desktop& desktop, const QStringList& files, const QString& target, const QString& opens)
{
    QProcess source;
    source.setProcessEnvironment(desktop.environment());
    source.start(dragSource(), files);
    if (!source.waitForStarted(10000))
        return std::nullopt;
    const auto from = desktop.window(QStringLiteral("Drag source"));
    if (!from)
        return std::nullopt;
    desktop.settledPosition(*from);
    const QStringList start = centreOf(desktop, *from);
    const QStringList end = centreOf(desktop, target);
    const auto xdotool = [&](const QStringList& args) { desktop.run(QStringLiteral("xdotool"), args); };
    // A busy machine can let the button go before the target has answered the drag, and the source then
    // drops nothing, as it would for a person: the gesture is made again, at most three times.
    std::optional<QString> opened;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), start[0], start[1]});
        xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
        // The drag follows the pointer: several moves, so both ends see it leave the source and cross the target.
        for (int step = 1; step <= 10; ++step) {
            const int x = start[0].toInt() + (end[0].toInt() - start[0].toInt()) * step / 10;
            const int y = start[1].toInt() + (end[1].toInt() - start[1].toInt()) * step / 10;
            xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y)});
        }
        // A last move within the target, so it has answered a position before the button goes up.
        xdotool({QStringLiteral("mousemove"), QString::number(end[0].toInt() + 2), end[1]});
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        opened = desktop.window(opens);
    }
    stop(source);
    return opened;
}

} // namespace

TEST(FileDrops, APdfDroppedOnTheWelcomeWindowOrADocumentWindowOpensInAWindowOfItsOwn)
{
    if (!QFileInfo::exists(program()) || !QFileInfo::exists(dragSource()))
        GTEST_SKIP() << "the program is not built";
    if (const auto tool = missingDesktopTool())
        GTEST_SKIP() << tool->toStdString() << " is not installed (scripts/setup.sh installs it): no real desktop to drag on";
    Desktop desktop;
    ASSERT_TRUE(desktop.start()) << desktop.failure().toStdString();

    QTemporaryDir dir;
    QProcess app;
    app.setProcessEnvironment(desktop.environment());
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(program());
    ASSERT_TRUE(app.waitForStarted(10000));
    const auto welcome = desktop.window(QStringLiteral("Welcome to Vellumark"));
    ASSERT_TRUE(welcome) << "the Welcome window never showed";

    const auto alder = dragOnto(desktop, {onePagePdf(dir, QStringLiteral("Alder"))}, *welcome, QStringLiteral("Alder"));
    EXPECT_TRUE(alder) << "the PDF dropped on the Welcome window did not open";
    ASSERT_EQ(app.state(), QProcess::Running) << "the application ended after the drop: exit code " << app.exitCode();
    ASSERT_TRUE(alder);

    EXPECT_TRUE(dragOnto(desktop, {onePagePdf(dir, QStringLiteral("Birch")), onePagePdf(dir, QStringLiteral("Cedar"))},
                         *alder, QStringLiteral("Birch")))
        << "the first PDF dropped on a document window did not open";
    EXPECT_TRUE(desktop.window(QStringLiteral("Cedar"))) << "the second PDF dropped on a document window did not open";
    EXPECT_TRUE(desktop.window(QStringLiteral("Alder"))) << "the window the files were dropped on went away";
    EXPECT_EQ(app.state(), QProcess::Running);
    stop(app);
}
