// Installing the built program: for one user (make install), staged for a distribution (cmake --install with
// DESTDIR), and as a Debian package; each runs from where it was installed and leaves nothing on removal.
#include "support/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QPainter>
#include <QPdfWriter>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

const QString kSource = QDir::cleanPath(QStringLiteral(VMK_TEST_DATA_DIR "/../.."));
const QString kBuild = QStringLiteral(VMK_BUILD_DIR);

bool programBuilt() { return QFileInfo::exists(kBuild + "/bin/vellumark"); }

// Every file and link under `root`, relative to it.
QStringList filesUnder(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

vmk::test::CommandResult runIn(const QProcessEnvironment& env, const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(120000);
    return {p.exitCode(), p.readAllStandardOutput() + p.readAllStandardError(), {}};
}

// A home folder of its own, with nothing of the desktop session the tests run in.
// The runtime folder is apart from the home folder: what the started program leaves there (its socket) is
// the program's, not the install's.
QProcessEnvironment userEnvironment(const QTemporaryDir& home, const QTemporaryDir& runtime)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    for (const char* name : {"PREFIX", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                             "XDG_DATA_DIRS", "VMK_DATA_DIR", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(name);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // xdg-open's own path (no desktop environment) runs desktop entries only where it sees a display; the
    // program itself draws offscreen and never connects to it.
    env.insert("DISPLAY", ":987");
    return env;
}

// The pid of a running process whose command line holds every one of `words`, if there is one.
qint64 processWith(const QStringList& words)
{
    const QStringList pids = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        QFile cmdline("/proc/" + pid + "/cmdline");
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = cmdline.readAll();
        bool all = !text.isEmpty();
        for (const QString& word : words)
            all = all && text.contains(word.toUtf8());
        if (all)
            return pid.toLongLong();
    }
    return 0;
}

} // namespace

TEST(Install, ForOneUserTheDesktopOpensPdfFilesWithItAndUninstallLeavesNothing)
{
    if (!programBuilt())
        GTEST_SKIP() << "the program is not built";
    QTemporaryDir home;
    QTemporaryDir runtime;
    const QProcessEnvironment env = userEnvironment(home, runtime);
    const QStringList before = filesUnder(home.path());
    const auto installed = runIn(env, "bash", {kSource + "/scripts/install-user.sh", kBuild});
    ASSERT_EQ(installed.exitCode, 0) << installed.out.toStdString();

    const QString program = home.filePath(".local/bin/vellumark");
    const QString entry = home.filePath("data/applications/vellumark.desktop");
    EXPECT_TRUE(QFileInfo(program).isExecutable());
    EXPECT_TRUE(QFileInfo::exists(home.filePath("data/icons/hicolor/scalable/apps/vellumark.svg")));
    EXPECT_TRUE(QFileInfo::exists(home.filePath(".local/share/vellumark/licenses/MuPDF.txt")));
    // The entry names the program unquoted: launchers that read Exec themselves do not unquote.
    const QByteArray text = vmk::test::readFile(entry);
    EXPECT_TRUE(text.contains("\nExec=" + program.toUtf8() + " %F\n")) << text.toStdString();
    if (vmk::test::commandExists("desktop-file-validate")) {
        const auto validated = vmk::test::runCommand("desktop-file-validate", {entry});
        EXPECT_EQ(validated.exitCode, 0) << validated.out.toStdString();
        EXPECT_TRUE(validated.out.trimmed().isEmpty()) << validated.out.toStdString();
    }
    const auto linked = vmk::test::runCommand("ldd", {program});
    EXPECT_TRUE(linked.out.contains(home.filePath(".local/lib/vellumark/libvmk_platform.so").toUtf8())
                || linked.out.contains(home.filePath(".local/bin/../lib/vellumark/libvmk_platform.so").toUtf8()))
        << linked.out.toStdString();
    EXPECT_FALSE(linked.out.contains("not found")) << linked.out.toStdString();
    const auto version = runIn(env, program, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith("Vellumark ")) << version.out.toStdString();

    // Outside GNOME and KDE, xdg-open reads the entry itself and runs its Exec line with the file.
    if (vmk::test::commandExists("xdg-open") && vmk::test::commandExists("xdg-mime")) {
        EXPECT_EQ(runIn(env, "xdg-mime", {"default", "vellumark.desktop", "application/pdf"}).exitCode, 0);
        const QString pdf = home.filePath("opened by xdg-open.pdf");
        {
            QPdfWriter writer(pdf);
            QPainter painter(&writer);
            painter.drawText(200, 400, QStringLiteral("Opened by xdg-open"));
        }
        QProcess opener;
        opener.setProcessEnvironment(env);
        opener.start("xdg-open", {pdf});
        qint64 pid = 0;
        for (int i = 0; i < 200 && !pid; ++i) {
            pid = processWith({program, pdf});
            if (!pid)
                QThread::msleep(50);
        }
        EXPECT_NE(pid, 0) << "xdg-open did not start the installed program with the file: "
                          << (opener.readAllStandardError() + opener.readAllStandardOutput()).toStdString();
        if (pid)
            ::kill(pid_t(pid), SIGKILL);
        opener.waitForFinished(10000);
    }

    const auto removed = runIn(env, "bash", {kSource + "/scripts/install-user.sh", kBuild, "--remove"});
    ASSERT_EQ(removed.exitCode, 0) << removed.out.toStdString();
    QStringList after = filesUnder(home.path());
    // What the test itself made stays: the document and the desktop's own association list.
    after.removeAll("opened by xdg-open.pdf");
    after.removeAll("config/mimeapps.list");
    after.removeAll("data/applications/mimeapps.list");
    // The desktop's caches are the desktop's: refreshed, not removed.
    after.removeAll("data/applications/mimeinfo.cache");
    after.removeAll("data/icons/hicolor/icon-theme.cache");
    EXPECT_EQ(after.join('\n').toStdString(), before.join('\n').toStdString());
    EXPECT_FALSE(QFileInfo::exists(home.filePath(".local/lib/vellumark")));
    EXPECT_FALSE(QFileInfo::exists(home.filePath(".local/share/vellumark")));
}

TEST(Install, AStagedInstallRunsFromItsPrefixWithTheDesktopFilesValid)
{
    if (!programBuilt())
        GTEST_SKIP() << "the program is not built";
    QTemporaryDir stage;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DESTDIR", stage.path());
    const auto installed = runIn(env, "cmake", {"--install", kBuild, "--prefix", "/opt/vmk-test"});
    ASSERT_EQ(installed.exitCode, 0) << installed.out.toStdString();
    const QString root = stage.filePath("opt/vmk-test");
    for (const char* file : {"bin/vellumark", "lib/vellumark/libvmk_platform.so", "share/applications/vellumark.desktop",
                             "share/icons/hicolor/scalable/apps/vellumark.svg", "share/vellumark/LICENSE",
                             "share/metainfo/org.vellumark.Vellumark.metainfo.xml"})
        EXPECT_TRUE(QFileInfo::exists(root + "/" + file)) << file;
    // The toolbar's symbols come with it, when the build has them (set-up fetches them).
    const QStringList builtIcons = QDir(kBuild + "/share/vellumark/icons").entryList({"*.svg"});
    EXPECT_EQ(QDir(root + "/share/vellumark/icons").entryList({"*.svg"}), builtIcons);
    // Nothing of the test suite is installed.
    for (const QString& file : filesUnder(stage.path()))
        EXPECT_FALSE(file.contains("test_") || file.contains("bench_")) << file.toStdString();

    // Moved elsewhere, as a package manager unpacks it: it still finds its library and data next to itself.
    QTemporaryDir moved;
    ASSERT_EQ(vmk::test::runCommand("cp", {"-a", root + "/.", moved.path()}).exitCode, 0);
    const auto linked = vmk::test::runCommand("ldd", {moved.filePath("bin/vellumark")});
    EXPECT_TRUE(linked.out.contains(moved.filePath("lib/vellumark/libvmk_platform.so").toUtf8())
                || linked.out.contains(moved.filePath("bin/../lib/vellumark/libvmk_platform.so").toUtf8()))
        << linked.out.toStdString();
    EXPECT_FALSE(linked.out.contains(kBuild.toUtf8())) << linked.out.toStdString();
    const auto help = vmk::test::runCommand(moved.filePath("bin/vellumark"), {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("Usage: vellumark")) << help.out.toStdString();

    if (vmk::test::commandExists("desktop-file-validate")) {
        const auto validated = vmk::test::runCommand("desktop-file-validate", {moved.filePath("share/applications/vellumark.desktop")});
        EXPECT_EQ(validated.exitCode, 0) << validated.out.toStdString();
    }
    if (vmk::test::commandExists("appstreamcli")) {
        const auto validated = vmk::test::runCommand(
            "appstreamcli", {"validate", "--no-net", moved.filePath("share/metainfo/org.vellumark.Vellumark.metainfo.xml")});
        EXPECT_EQ(validated.exitCode, 0) << validated.out.toStdString();
    }
}

// As root, where no copy of the package is installed already: built by CPack, installed with apt, run, removed.
TEST(Install, TheDebianPackageInstallsRunsAndRemovesCleanly)
{
    if (!programBuilt())
        GTEST_SKIP() << "the program is not built";
    if (::geteuid() != 0 || !vmk::test::commandExists("cpack") || !vmk::test::commandExists("apt-get"))
        GTEST_SKIP() << "installing a package needs root, cpack and apt-get";
    if (vmk::test::runCommand("dpkg-query", {"-W", "-f=${Status}", "vellumark"}).out.contains("installed"))
        GTEST_SKIP() << "a vellumark package is installed on this machine already; it is left alone";
    QTemporaryDir out;
    const auto packed = vmk::test::runCommand(
        "cpack", {"-G", "DEB", "-B", out.path(), "--config", kBuild + "/CPackConfig.cmake"}, 300000);
    ASSERT_EQ(packed.exitCode, 0) << packed.out.toStdString() << packed.err.toStdString();
    const QStringList debs = QDir(out.path()).entryList({"vellumark_*.deb"});
    ASSERT_EQ(debs.size(), 1) << packed.out.toStdString();
    const QString deb = out.filePath(debs[0]);
    const auto depends = vmk::test::runCommand("dpkg-deb", {"-f", deb, "Depends"});
    for (const char* needed : {"libqt6widgets6", "tesseract-ocr-eng", "fonts-urw-base35"})
        EXPECT_TRUE(depends.out.contains(needed)) << needed << " missing from: " << depends.out.toStdString();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DEBIAN_FRONTEND", "noninteractive");
    const auto installed = runIn(env, "apt-get", {"install", "-y", "--no-install-recommends", deb});
    ASSERT_EQ(installed.exitCode, 0) << installed.out.toStdString();
    const auto version = vmk::test::runCommand("/usr/bin/vellumark", {"--version"});
    EXPECT_EQ(version.exitCode, 0) << version.out.toStdString();
    EXPECT_TRUE(version.out.startsWith("Vellumark ")) << version.out.toStdString();
    EXPECT_TRUE(QFileInfo::exists("/usr/share/metainfo/org.vellumark.Vellumark.metainfo.xml"));

    const auto removed = runIn(env, "apt-get", {"purge", "-y", "vellumark"});
    EXPECT_EQ(removed.exitCode, 0) << removed.out.toStdString();
    for (const char* path : {"/usr/bin/vellumark", "/usr/lib/vellumark", "/usr/share/vellumark",
                             "/usr/share/applications/vellumark.desktop"})
        EXPECT_FALSE(QFileInfo::exists(path)) << path;
}

// Set-up says what to do when another program holds the package manager's lock.
TEST(Install, SetupSaysToWaitWhenAnotherProgramIsInstallingPackages)
{
    QTemporaryDir bin;
    const auto tool = [&](const QString& name, const QByteArray& body) {
        QFile f(bin.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body);
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };
    tool("dpkg-query", "exit 1\n");   // nothing is installed
    tool("sudo", "exec \"$@\"\n");
    tool("apt-get", "echo 'E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt)' >&2\n"
                    "exit 100\n");
    QTemporaryDir copy;   // a copy of the script, so its own folder is not touched
    ASSERT_TRUE(QDir(copy.path()).mkpath("scripts"));
    ASSERT_TRUE(QFile::copy(kSource + "/scripts/setup.sh", copy.filePath("scripts/setup.sh")));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", bin.path() + ":" + env.value("PATH"));
    const auto run = runIn(env, "bash", {copy.filePath("scripts/setup.sh")});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains("Another program is installing packages; wait for it to finish, then run the command again."))
        << run.out.toStdString();
}
