#pragma once

#include "platform/services/ThreadHandOff.h"

#include <QList>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace vmk::platform {

// `map` applied to every item on `pool`'s threads and on the calling one, the results in the items'
// order. Each thread takes the next item not taken yet; the caller waits, under a lock the race checker
// sees, until every item taken has its result. No helper is queued behind other work: one that finds no
// free thread is not started, and the caller reads those items itself. `map` is called from several
// threads at once, on items of `items`, which must stay as they are until the call returns.
template <typename Result, typename Items, typename Map>
QList<Result> mappedInOrder(QThreadPool& pool, const Items& items, Map map)
{
    struct Shared {
        const Items* items;
        Map map;
        qsizetype count;
        std::atomic<qsizetype> next{0};
        std::mutex mutex;
        std::condition_variable ended;
        std::vector<std::optional<Result>> results; // under `mutex`
        qsizetype done = 0;                         // under `mutex`

        Shared(const Items* from, Map&& with)
            : items(from), map(std::move(with)), count(from->size()), results(size_t(count))
        {
        }
        // Items past the end are never read: a helper that starts once all are taken only looks at `next`.
        void work()
        {
            for (qsizetype i = next++; i < count; i = next++) {
                Result result = map(items->at(i));
                std::lock_guard lock(mutex);
                results[size_t(i)].emplace(std::move(result));
                if (++done == count)
                    ended.notify_all();
            }
        }
    };
    auto shared = std::make_shared<Shared>(&items, std::move(map));
    const qsizetype helpers = std::min<qsizetype>(shared->count - 1, pool.maxThreadCount());
    for (qsizetype k = 0; k < helpers; ++k) {
        if (!pool.tryStart(handedOver([shared] { shared->work(); })))
            break;
    }
    shared->work();
    std::unique_lock lock(shared->mutex);
    shared->ended.wait(lock, [&] { return shared->done == shared->count; });
    QList<Result> results;
    results.reserve(shared->count);
    for (std::optional<Result>& result : shared->results)
        results.push_back(std::move(*result));
    return results;
}

} // namespace vmk::platform
