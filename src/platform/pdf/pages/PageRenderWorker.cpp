// Drawing pages within a budget of time and memory that holds even for decoders that never look at
// their cancel flag: the engine works on a thread of its own, and its caller stops waiting at the deadline.

#include "platform/pdf/pages/PageRenderWorker.h"

#include "platform/pdf/engine/DrawScratch.h"
#include "platform/pdf/engine/PdfLog.h"
#include "platform/pdf/pages/Raster.h"
#include "platform/pdf/engine/Watchdog.h"
#include "platform/services/SteadyCondition.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include <malloc.h>

namespace vmk::pdf::detail {

namespace {

using Clock = platform::SteadyCondition::Clock;

// Each abandoned run may hold up to its budget of memory until its decoder ends.
constexpr int kMaxAbandoned = 4;
constexpr auto kPoll = std::chrono::milliseconds(20);

struct Abandoned {
    std::mutex mutex;
    platform::SteadyCondition changed;
    int count = 0;
    static Abandoned& instance()
    {
        // Never destroyed: an abandoned run may end after static destruction has begun.
        static Abandoned* self = new Abandoned;
        return *self;
    }
};

struct Run {
    std::mutex mutex;
    platform::SteadyCondition done;
    bool finished = false;
    bool abandoned = false;
    RecordCancel stop;
};

// Waits on `condition` until `ready()`, the deadline (none when `timed` is false) or the caller's cancel.
template <typename Ready>
WaitEnd waitFor(std::unique_lock<std::mutex>& lock, platform::SteadyCondition& condition, Ready ready, bool timed,
                Clock::time_point deadline, const RecordCancel* cancel)
{
    for (;;) {
        if (ready())
            return WaitEnd::finished;
        if (cancel && cancel->isCancelled())
            return WaitEnd::cancelled;
        const auto now = Clock::now();
        if (timed && now >= deadline)
            return WaitEnd::timedOut;
        condition.waitUntil(lock, timed ? std::min(deadline, now + kPoll) : now + kPoll);
    }
}

// Threads that ran a drawing wait a moment for the next one instead of ending: a caller drawing pages one
// after another (an export, a print) then pays for a thread once, not for each page, and so does what the
// thread keeps between drawings (its heap, grown to what a page takes, and its stack), which a new thread
// maps and touches afresh at a page fault for every 4 KiB. A run never waits behind another: with no
// thread free, one more starts.
constexpr auto kLinger = std::chrono::seconds(2);

struct Parked {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    int idle = 0;      // threads waiting for a job
    int finishing = 0; // threads whose job told its caller it is over, on their way back to waiting
    static Parked& instance()
    {
        // Never destroyed: parked threads may still wait on it when static destruction begins.
        static Parked* self = new Parked;
        return *self;
    }
};

thread_local bool t_onParkedThread = false;
thread_local bool t_finishing = false;

void parkedLoop()
{
    t_onParkedThread = true;
    Parked& p = Parked::instance();
    std::unique_lock lock(p.mutex);
    for (;;) {
        ++p.idle;
        const bool got = p.wake.wait_for(lock, kLinger, [&] { return !p.jobs.empty(); });
        --p.idle;
        if (!got)
            return;
        std::function<void()> job = std::move(p.jobs.front());
        p.jobs.pop_front();
        lock.unlock();
        job();
        job = nullptr; // what it held goes before the thread waits again
        lock.lock();
        if (std::exchange(t_finishing, false))
            --p.finishing;
    }
}

// Called by a job on a parked thread just before its caller learns that it is over: a caller that asks
// for the next drawing at once then waits for this thread instead of starting another (whose heap and
// whose document copy would be cold).
void finishingOnParkedThread()
{
    if (!t_onParkedThread || t_finishing)
        return;
    Parked& p = Parked::instance();
    const std::lock_guard lock(p.mutex);
    ++p.finishing;
    t_finishing = true;
}

// Runs `job` on a waiting thread, or on a new one when none is free. Throws what std::thread throws.
void runOnParkedThread(std::function<void()> job)
{
    Parked& p = Parked::instance();
    {
        std::lock_guard lock(p.mutex);
        p.jobs.push_back(std::move(job));
        if (p.idle + p.finishing >= int(p.jobs.size())) {
            p.wake.notify_one();
            return;
        }
    }
    std::thread(parkedLoop).detach();
}

} // namespace

QImage pagePicture(int width, int height)
{
    const std::size_t stride = std::size_t(width) * 4;
    const std::size_t bytes = stride * std::size_t(height);
    if (width <= 0 || height <= 0 || bytes / stride != std::size_t(height) || bytes > (std::size_t(1) << 31))
        return QImage(width, height, QImage::Format_RGB32); // whatever the library does with such a size
    void* data = takeDrawScratch(bytes);
    if (!data)
        data = std::malloc(bytes);
    if (!data)
        return {};
    return QImage(
        static_cast<uchar*>(data), width, height, qsizetype(stride), QImage::Format_RGB32,
        [](void* p) {
            if (!keepDrawScratch(p, malloc_usable_size(p)))
                freeEngineBlock(p);
        },
        data);
}

DrawResult drawAbandonable(const RecordBudget& budget, const RecordCancel* cancel, const std::shared_ptr<DrawResult>& result,
                           std::function<void(const RecordCancel&)> work)
{
    const int wait = budget.milliseconds > 0 ? budget.milliseconds + kStopGraceMs : 0;
    switch (runAbandonable(wait, cancel, std::move(work))) {
    case WaitEnd::finished: return std::move(*result);
    case WaitEnd::cancelled: return {RecordOutcome::cancelled, {}};
    case WaitEnd::timedOut: break;
    }
    return {RecordOutcome::tooSlow, {}};
}

int abandonedRuns()
{
    Abandoned& a = Abandoned::instance();
    std::lock_guard lock(a.mutex);
    return a.count;
}

WaitEnd runAbandonable(int milliseconds, const RecordCancel* cancel, std::function<void(const RecordCancel&)> work)
{
    const bool timed = milliseconds > 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, milliseconds));
    Abandoned& abandoned = Abandoned::instance();
    {
        std::unique_lock lock(abandoned.mutex);
        const WaitEnd room = waitFor(lock, abandoned.changed, [&] { return abandoned.count < kMaxAbandoned; },
                                     timed, deadline, cancel);
        if (room != WaitEnd::finished)
            return room;
    }
    auto run = std::make_shared<Run>();
    runOnParkedThread([run, work = std::move(work)] {
        work(run->stop);
        finishingOnParkedThread();
        bool wasAbandoned = false;
        {
            std::lock_guard lock(run->mutex);
            run->finished = true;
            wasAbandoned = run->abandoned;
        }
        run->done.notifyAll();
        if (wasAbandoned) {
            Abandoned& a = Abandoned::instance();
            {
                std::lock_guard lock(a.mutex);
                --a.count;
            }
            a.changed.notifyAll();
        }
    });
    std::unique_lock lock(run->mutex);
    const WaitEnd end = waitFor(lock, run->done, [&] { return run->finished; }, timed, deadline, cancel);
    if (end == WaitEnd::finished)
        return end;
    // Counted before the run can see it was abandoned: the thread takes this lock before it looks.
    run->abandoned = true;
    {
        std::lock_guard count(abandoned.mutex);
        ++abandoned.count;
    }
    run->stop.cancel();
    qCWarning(lcVmkPdf) << "A page drawing was given up while the engine was still at it";
    return end;
}

RecordOutcome drawListInto(fz_context* c, fz_display_list* list, fz_matrix ctm, fz_irect area, QImage& target,
                           const RecordBudget& budget, const RecordCancel* cancel)
{
    // Cleared here and drawn straight into: the view paints this format, so no pass converts it after.
    // White is every byte at 255 in it, which the C library's fill writes at the memory's own pace; the
    // image's fill of 32-bit pixels took twice as long, a twentieth of drawing a page of text.
    std::memset(target.bits(), 0xff, std::size_t(target.sizeInBytes()));
    WatchedCookie watched(budget.milliseconds, cancel ? &cancel->link() : nullptr);
    fz_cookie* cookie = watched.cookie();
    fz_pixmap* pixmap = nullptr;
    fz_device* device = nullptr;
    QString error;
    bool ok = false;
    bool overBudget = false;
    {
        const ScopedDrawScratch scratch;
        ScopedAllocationBudget memory(budget.bytes, &cookie->abort);
        unsigned char* samples = target.bits();
        const int stride = int(target.bytesPerLine());
        ok = guarded(c, [&] {
            // BGRA with opaque alpha over the image's memory: exactly Format_RGB32 on little-endian machines.
            pixmap = fz_new_pixmap_with_data(c, fz_device_bgr(c), area.x1 - area.x0, area.y1 - area.y0, nullptr, 1,
                                             stride, samples);
            pixmap->x = area.x0;
            pixmap->y = area.y0;
            device = newDrawDevice(c, pixmap);
            // The area as scissor: the list skips every node outside it instead of clipping it pixel by pixel.
            fz_run_display_list(c, list, device, ctm, fz_rect_from_irect(area), cookie);
            fz_close_device(c, device);
        }, &error);
        fz_drop_device(c, device);
        fz_drop_pixmap(c, pixmap);
        overBudget = memory.exceeded();
    }
    const RecordOutcome outcome =
        budgetOutcome(overBudget, watched.cancelled(), watched.timedOut(), !ok || abortRaised(&cookie->abort));
    if (outcome == RecordOutcome::failed)
        qCWarning(lcVmkPdf) << "A page snapshot could not be rendered:" << error;
    return outcome;
}

DrawResult drawList(fz_display_list* list, const EngineFamily* family, fz_rect bounds, double scale,
                    const QRect& tile, const RecordBudget& budget, const RecordCancel& cancel)
{
    DrawResult result;
    if (!list || !(scale > 0))
        return result;
    const fz_irect area = renderArea(bounds, scale, tile);
    if (fz_is_empty_irect(area))
        return result;
    // The picture itself is the caller's choice of size; the budget is for what drawing it costs.
    QImage image = pagePicture(area.x1 - area.x0, area.y1 - area.y0);
    if (image.isNull()) {
        qCWarning(lcVmkPdf) << "A page picture could not be made:" << image.width() << "x" << image.height();
        return result;
    }
    const ContextFor c(family);
    if (!c.get())
        return result;
    result.outcome = drawListInto(c.get(), list, fz_scale(float(scale), float(scale)), area, image, budget, &cancel);
    if (result.outcome == RecordOutcome::recorded)
        result.image = std::move(image);
    return result;
}

} // namespace vmk::pdf::detail
