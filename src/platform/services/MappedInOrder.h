#pragma once

#include "platform/services/ThreadHandOff.h"

#include <QList>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <utility>

namespace vmk::platform {

// QtConcurrent::blockingMapped on `pool`: `map` applied to every item on the pool's threads, the results
// in the items' order. Each result is stored into the list on whichever worker finished it, and the caller
// reads the list once Qt's future says all are done; that order is kept by Qt's own locks, which the race
// checker cannot see, so `map` is handed over to the workers and the results back to the caller.
template <typename Result, typename Items, typename Map>
QList<Result> mappedInOrder(QThreadPool& pool, const Items& items, Map map)
{
    const HandOff back;
    QList<Result> results = QtConcurrent::blockingMappedReduced<QList<Result>>(
        &pool, items, handedOver(std::move(map)),
        [back](QList<Result>& all, const Result& one) {
            all.push_back(one);
            back.release();
        },
        QtConcurrent::OrderedReduce | QtConcurrent::SequentialReduce);
    back.acquire();
    return results;
}

} // namespace vmk::platform
