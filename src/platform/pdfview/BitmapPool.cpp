#include "platform/pdfview/BitmapPool.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace vmk::pdfview {

namespace {

// Buffers come in classes of 64 KiB steps up to a full tile, so that an image of any tile size is
// backed by at most 64 KiB more than it needs and edge tiles of one page size find each other's buffers.
constexpr std::size_t kStep = std::size_t(64) << 10;
constexpr int kClasses = int((std::size_t(BitmapPool::kSide) * BitmapPool::kSide * 4 + kStep - 1) / kStep);

struct Buffer {
    uchar* data;
    int sizeClass;
    std::thread::id drawnBy; // the thread that took it last, which draws into it
};

struct Pool {
    std::mutex mutex;
    std::array<std::vector<Buffer*>, kClasses + 1> idle;
    int idleCount = 0;
    std::size_t idleBytes = 0;
    int users = 0; // open views
};

Pool& pool()
{
    // Never destroyed: images may be released by threads that outlive static destruction.
    static Pool* p = new Pool;
    return *p;
}

void release(Buffer* buffer)
{
    std::free(buffer->data);
    delete buffer;
}

void giveBack(void* info)
{
    auto* buffer = static_cast<Buffer*>(info);
    Pool& p = pool();
    {
        std::lock_guard lock(p.mutex);
        const std::size_t bytes = std::size_t(buffer->sizeClass) * kStep;
        if (p.users > 0 && p.idleBytes + bytes <= BitmapPool::kMaxIdleBytes) {
            p.idle[size_t(buffer->sizeClass)].push_back(buffer);
            ++p.idleCount;
            p.idleBytes += bytes;
            return;
        }
    }
    release(buffer);
}

} // namespace

QImage BitmapPool::acquire(QSize size)
{
    if (size.isEmpty() || size.width() > kSide || size.height() > kSide)
        return QImage(size, QImage::Format_RGB32);
    const qsizetype stride = qsizetype(size.width()) * 4;
    const int sizeClass = int((std::size_t(stride) * size.height() + kStep - 1) / kStep);
    Buffer* buffer = nullptr;
    {
        Pool& p = pool();
        std::lock_guard lock(p.mutex);
        auto& idle = p.idle[size_t(sizeClass)];
        if (!idle.empty()) {
            // The buffer this thread drew into last, when one waits: what the caches still hold of it is
            // near this core, while the one another worker just gave back is in that worker's. Workers
            // drawing side by side otherwise swap buffers at nearly every tile, and clearing a tile of a
            // book's page took three or four times as long as on one thread, more than twice as long as
            // with buffers kept to their workers.
            const auto mine = std::find_if(idle.rbegin(), idle.rend(), [](const Buffer* b) {
                return b->drawnBy == std::this_thread::get_id();
            });
            const auto taken = mine != idle.rend() ? std::prev(mine.base()) : idle.end() - 1;
            buffer = *taken;
            idle.erase(taken);
            --p.idleCount;
            p.idleBytes -= std::size_t(sizeClass) * kStep;
        }
    }
    if (!buffer) {
        auto* data = static_cast<uchar*>(std::aligned_alloc(64, std::size_t(sizeClass) * kStep));
        if (!data)
            return QImage();
        buffer = new Buffer{data, sizeClass, {}};
    }
    buffer->drawnBy = std::this_thread::get_id();
    return QImage(buffer->data, size.width(), size.height(), stride, QImage::Format_RGB32, giveBack, buffer);
}

int BitmapPool::idleCount()
{
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    return p.idleCount;
}

BitmapPool::Use::Use()
{
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    ++p.users;
}

BitmapPool::Use::~Use()
{
    bool last = false;
    {
        Pool& p = pool();
        std::lock_guard lock(p.mutex);
        last = --p.users == 0;
    }
    if (last)
        releaseIdle();
}

void BitmapPool::releaseIdle()
{
    std::vector<Buffer*> idle;
    {
        Pool& p = pool();
        std::lock_guard lock(p.mutex);
        for (auto& sizeClass : p.idle) {
            idle.insert(idle.end(), sizeClass.begin(), sizeClass.end());
            sizeClass.clear();
        }
        p.idleCount = 0;
        p.idleBytes = 0;
    }
    for (Buffer* buffer : idle)
        release(buffer);
}

} // namespace vmk::pdfview
