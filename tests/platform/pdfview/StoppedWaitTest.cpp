// Opening or unlocking a file that takes seconds to read, stopped by the user with a real key press: the
// caller gets control back within a bound, the reading ends on its worker, nothing is left half-open.

#include "HostilePages.h"
#include "platform/pdf/document/Document.h"
#include "platform/pdf/document/Page.h"
#include "platform/pdf/engine/WaitRunner.h"
#include "support/EngineWork.h"
#include "support/Slowdown.h"
#include "support/Wait.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vmk;
using vmk::pdf::detail::runningWaitWorkers;
using vmk::test::scaledMs;

namespace {

// Sixteen pages, each with 8,192 links and their actions packed into a compressed stream of its own: the
// engine parses each stream whole, and opening reads them all ahead, seconds of work. Made once per binary.
const QByteArray& packedData()
{
    static const QByteArray data = test::packedPagesPdf(16, 8192);
    return data;
}

struct TypingWindow {
    QLineEdit field;
    TypingWindow()
    {
        field.resize(200, 30);
        field.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&field));
    }
};

} // namespace

// Stopped, the reading ends on its worker, which the caller does not wait for, and it stops early: it
// does well under what reading the whole file costs the engine, counted in a measure no load changes.
TEST(StoppedWaits, EscStopsOpeningAHugeFileAtOnceAndItsReadingEndsOnItsWorker)
{
    // Opening reads ahead until it is done, however loaded the machine: only the key stops it early.
    const test::OpeningReadsAhead unhurried(test::OpeningReadsAhead::kNoLimit);
    const QByteArray& data = packedData();
    const std::uint64_t fullRead = test::engineWorkOf([&] { ASSERT_TRUE(pdf::Document::fromData(data)); });
    TypingWindow shown;
    const int workersBefore = runningWaitWorkers();

    bool pressed = false;
    QTimer::singleShot(0, &shown.field, [&] {
        pressed = true;
        QTest::keyClick(shown.field.windowHandle(), Qt::Key_Escape);
    });
    bool cancelled = false;
    const auto opened = pdf::Document::fromDataWhileAnswering(data, &cancelled);
    // Answered while the reading still runs (the engine's first reading of the file cannot be left half-way,
    // and it takes far longer than letting the caller go): the caller never waited for its worker.
    EXPECT_GT(runningWaitWorkers(), workersBefore);
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(opened);
    ASSERT_TRUE(pressed) << "the opening ended before the key";
    // The reading stops at its next look and frees what it made, on its own thread. The time allowed only
    // ends a reading that never stops.
    ASSERT_TRUE(test::eventually([&] { return runningWaitWorkers() == workersBefore; }, scaledMs(120000)));
    // The engine's first reading of the file cannot be left half-way: a quarter of the whole or so.
    EXPECT_LT(double(pdf::detail::lastWaitWorkerEngineWork()), double(fullRead) * 0.6) << "the whole read costs " << fullRead;

    // The window takes keys again, and a later opening runs to its end.
    for (char c : {'a', 'b', 'c'})
        QTest::keyClick(shown.field.windowHandle(), c);
    EXPECT_EQ(shown.field.text(), QStringLiteral("abc"));
    const auto again = pdf::Document::fromDataWhileAnswering(test::packedPagesPdf(2, 100), &cancelled);
    EXPECT_FALSE(cancelled);
    ASSERT_TRUE(again);
    EXPECT_EQ(again.value()->pageCount(), 2);
}

TEST(StoppedWaits, EscStopsUnlockingAndTheDocumentStaysLockedUntilUnlockedAgain)
{
    // 65,540 objects packed in one stream behind a password: the unlock reads them all ahead.
    static const QByteArray data = [] {
        const pdf::DocumentPtr plain = pdf::Document::fromData(test::packedLinksPdf(32768)).value();
        return plain->dataRepresentation(pdf::WriteOptions::protect(QStringLiteral("secret"))).value();
    }();
    TypingWindow shown;
    const pdf::DocumentPtr document = pdf::Document::fromData(data).value();
    ASSERT_TRUE(document->isLocked());
    // Pressed as soon as the wait answers the user: the stream being parsed is finished, nothing after it.
    QTimer::singleShot(0, &shown.field, [&] { QTest::keyClick(shown.field.windowHandle(), Qt::Key_Escape); });
    bool cancelled = false;
    EXPECT_FALSE(document->unlock(QStringLiteral("secret"), &cancelled));
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(document->isLocked());
    EXPECT_EQ(document->pageCount(), 0);

    EXPECT_EQ(document->unlock(QStringLiteral("secret"), &cancelled), pdf::PasswordKind::Owner);
    EXPECT_FALSE(cancelled);
    ASSERT_EQ(document->pageCount(), 1);
    EXPECT_EQ(document->page(0)->annotationCount(), 32768u);
}
