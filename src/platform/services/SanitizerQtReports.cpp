// Races that Qt reports on itself in a ThreadSanitizer build. Qt is not built with the sanitizer and keeps
// its own order with futex-based locks and atomics the runtime cannot see, so its thread pools, event
// queues and timers look racy to it: a pool thread growing the pool's queue, another freeing the entry.
// The runtime does look at what Qt does through its interceptors (allocating, copying, freeing), which is
// how a string of ours written from two threads is found. A report here is set aside only when every frame
// of both accesses lies in Qt's libraries or in the runtime's own interceptors: no code of ours made
// either access or called into Qt for it. Such frames carry no name in the distribution's Qt (its
// private classes export nothing), so they cannot be named in the suppressions file. Anything with a frame
// of ours, or of the PDF engine linked into our library, is reported as before; so are reports other than
// data races. VMK_TSAN_SET_ASIDE=1 prints at exit how many were set aside. A sanitizer build compiles this
// file into every program (cmake/Sanitizers.cmake): the runtime asks the program, before printing, whether
// a report is to be dropped.
#ifdef VMK_SANITIZE_THREAD
#include <link.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int __tsan_get_report_data(void* report, const char** description, int* count, int* stackCount,
                                      int* mopCount, int* locCount, int* mutexCount, int* threadCount,
                                      int* uniqueTidCount, void** sleepTrace, unsigned long traceSize);
extern "C" int __tsan_get_report_mop(void* report, unsigned long index, int* tid, void** address, int* size,
                                     int* write, int* atomic, void** trace, unsigned long traceSize);

namespace {

struct Range {
    std::uintptr_t begin;
    std::uintptr_t end;
};

// The code of Qt's libraries and of the runtime, found once before any thread starts: the libraries are
// loaded with the program.
constexpr int kMaxRanges = 64;
Range g_ranges[kMaxRanges];
int g_rangeCount = 0;
std::atomic<int> g_setAside{0};

int collect(dl_phdr_info* info, size_t, void*)
{
    const char* name = info->dlpi_name;
    if (!name || (!std::strstr(name, "/libQt6") && !std::strstr(name, "/libtsan.so")))
        return 0;
    for (int i = 0; i < info->dlpi_phnum && g_rangeCount < kMaxRanges; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X)) {
            const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
            g_ranges[g_rangeCount++] = {begin, begin + segment.p_memsz};
        }
    }
    return 0;
}

struct Setup {
    Setup() { dl_iterate_phdr(collect, nullptr); }
    ~Setup()
    {
        const char* wanted = std::getenv("VMK_TSAN_SET_ASIDE");
        if (wanted && *wanted == '1')
            std::fprintf(stderr, "ThreadSanitizer: %d reports made inside Qt alone set aside\n", g_setAside.load());
    }
} g_setup;

__attribute__((no_sanitize_thread)) bool inQt(void* pc)
{
    const auto at = reinterpret_cast<std::uintptr_t>(pc);
    for (int i = 0; i < g_rangeCount; ++i)
        if (at >= g_ranges[i].begin && at < g_ranges[i].end)
            return true;
    return false;
}

__attribute__((no_sanitize_thread)) bool madeInsideQtAlone(void* report)
{
    const char* description = nullptr;
    int count = 0, stacks = 0, accesses = 0, locations = 0, mutexes = 0, threads = 0, tids = 0;
    void* sleep[1] = {};
    if (!__tsan_get_report_data(report, &description, &count, &stacks, &accesses, &locations, &mutexes, &threads,
                                &tids, sleep, 1))
        return false;
    if (!description || std::strcmp(description, "data-race") != 0 || accesses == 0)
        return false;
    constexpr unsigned long kDepth = 64;
    for (int i = 0; i < accesses; ++i) {
        int tid = 0, size = 0, write = 0, atomic = 0;
        void* address = nullptr;
        void* trace[kDepth] = {};
        if (!__tsan_get_report_mop(report, i, &tid, &address, &size, &write, &atomic, trace, kDepth))
            return false;
        if (!trace[0] || trace[kDepth - 1])
            return false; // no stack, or one deeper than was looked at
        for (unsigned long f = 0; f < kDepth && trace[f]; ++f)
            if (!inQt(trace[f]))
                return false;
    }
    return true;
}

} // namespace

namespace __tsan {
struct ReportDesc;

// The runtime's hook, called for every report before it is printed; true drops it. `suppressed`: the
// suppressions file matched it.
__attribute__((visibility("default"), no_sanitize_thread)) bool OnReport(const ReportDesc* report, bool suppressed)
{
    if (suppressed)
        return true;
    if (!madeInsideQtAlone(const_cast<ReportDesc*>(report)))
        return false;
    g_setAside.fetch_add(1, std::memory_order_relaxed);
    return true;
}
} // namespace __tsan
#endif
