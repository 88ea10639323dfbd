// The thread-sanitized build must see races in our code wherever it runs, Qt's worker threads included, and
// races on our data whose accesses Qt's own code makes (a QString written from two threads): its
// suppressions name third-party frames only, and it does not ignore what uninstrumented libraries do. What
// Qt's thread pools report on themselves, with no code of ours in either access, is set aside.
#include "platform/services/ThreadHandOff.h"

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>

// Run only by the test below, each in a process of its own.

// Two threads write one int with nothing between.
TEST(ThreadChecker, DISABLED_RaceOnAPoolThread)
{
    auto* value = new int(0);
    QThreadPool pool;
    pool.start([value] { *value = 2; });
    *value = 1;
    pool.waitForDone();
    delete value;
}

// Two threads add to one string, one after the other but with nothing the checker sees between them (a
// relaxed flag orders nothing): the string's memory is taken and grown inside Qt.
TEST(ThreadChecker, DISABLED_RaceInsideQt)
{
    auto* text = new QString;
    std::atomic<bool> added{false};
    std::thread other([&] {
        text->append(QString(64, QLatin1Char('x')));
        added.store(true, std::memory_order_relaxed);
    });
    while (!added.load(std::memory_order_relaxed))
        std::this_thread::yield();
    text->append(QString(256, QLatin1Char('y')));
    other.join();
    delete text;
}

// A pool of several threads running many small pieces of work, each handed over: Qt's own queue and
// thread hand-offs, and nothing of ours, race in the checker's eyes.
TEST(ThreadChecker, DISABLED_QtPoolOnItsOwn)
{
    std::atomic<int> ran{0};
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    for (int i = 0; i < 200; ++i)
        pool.start(vmk::platform::handedOver([&ran] { ran.fetch_add(1); }));
    pool.waitForDone();
    EXPECT_EQ(ran.load(), 200);
}

struct ChildRun {
    const char* name;
    bool reported;
};

void PrintTo(const ChildRun& run, std::ostream* out) { *out << run.name; }

class ThreadCheckerReports : public testing::TestWithParam<ChildRun> {};

TEST_P(ThreadCheckerReports, OursAreReportedQtsOwnAreNot)
{
#if !defined(VMK_SANITIZE_THREAD)
    GTEST_SKIP() << "only a thread-sanitized build looks for races";
#endif
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests",
                 QStringLiteral("--gtest_filter=ThreadChecker.%1").arg(QLatin1String(GetParam().name))});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray errors = child.readAllStandardError();
    EXPECT_EQ(errors.contains("WARNING: ThreadSanitizer"), GetParam().reported) << errors.toStdString();
    EXPECT_EQ(child.exitCode(), GetParam().reported ? 66 : 0); // 66: the build's exit code for a report
}

INSTANTIATE_TEST_SUITE_P(Races, ThreadCheckerReports,
                         testing::Values(ChildRun{"DISABLED_RaceOnAPoolThread", true},
                                         ChildRun{"DISABLED_RaceInsideQt", true},
                                         ChildRun{"DISABLED_QtPoolOnItsOwn", false}),
                         [](const testing::TestParamInfo<ChildRun>& info) {
                             return std::string(info.param.name + std::strlen("DISABLED_"));
                         });
