#pragma once

#include <functional>

class QThreadPool;

namespace vmk::platform {

// Where our own background work runs (freeing closed documents, ending idle engines, reading files for a
// list), instead of Qt's global pool. Qt's painting hands large fills, scalings and image conversions to
// the global pool and waits for them on the window's thread, so anything of ours that runs long there holds
// the window still. Like the global pool, it finishes its work before the process ends.
QThreadPool& backgroundPool();

// Short upkeep of the process that no one waits for, the application's end included: handing free heap
// back, freeing idle drawing scratch, opening a drawing copy ahead of the first page. A trim after the last
// window closed would hold the quit for a second on the pool above. Each piece of work holds what it
// touches; what has not started when the process ends never runs. Started off the window's thread.
void startHousekeeping(std::function<void()> work);
// The pool behind it (for tests): a few threads, never destroyed.
QThreadPool& housekeepingPool();

} // namespace vmk::platform
