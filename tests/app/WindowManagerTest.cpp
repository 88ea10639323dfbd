// Where the window manager puts the windows of the real program.
#include "app/RealDesktop.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace vmk::test;

TEST(WindowManager, ThreeDocumentsOpenedInTurnStandInThreePlaces)
{
    // A missing build or a missing desktop tool skips the test instead of failing it, since
    // neither says anything about window placement.
    if (!QFileInfo::exists(program()))
        GTEST_SKIP() << "the program is not built";
    if (const auto tool = missingDesktopTool())
        GTEST_SKIP() << tool->toStdString() << " is not installed (scripts/setup.sh installs it): no real window manager to try";
    Desktop desktop;
    ASSERT_TRUE(desktop.start()) << desktop.failure().toStdString();

    // The first launch keeps running; the next two hand their files to it, as a file manager's would.
    QTemporaryDir dir;
    QProcess first;
    first.setProcessEnvironment(desktop.environment());
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList positions;
    for (const QString& name : {QStringLiteral("Alder"), QStringLiteral("Birch"), QStringLiteral("Cedar")}) {
        const QString path = onePagePdf(dir, name);
        if (first.state() == QProcess::NotRunning) {
            first.start(program(), {path});
        } else {
            QProcess next;
            next.setProcessEnvironment(desktop.environment());
            next.start(program(), {path});
            // A later launch must exit within 15 s; a second copy that kept running would fail
            // here instead of passing its file on.
            ASSERT_TRUE(next.waitForFinished(15000));
        }
        const auto id = desktop.window(name);
        ASSERT_TRUE(id) << name.toStdString() << " never showed a window";
        // Each window's position is recorded once it has settled, so the comparison below sees
        // final places, not places mid-move.
        positions << desktop.settledPosition(*id);
    }
    stop(first);
    // The set drops duplicates: if two windows stood in the same place, its size would be 2, not
    // 3.
    EXPECT_EQ(QSet<QString>(positions.begin(), positions.end()).size(), 3) << positions.join(' ').toStdString();
}
