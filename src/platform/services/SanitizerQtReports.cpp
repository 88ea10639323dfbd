// Races that Qt reports on itself in a ThreadSanitizer build. Qt is not built with the sanitizer and keeps
// its own order with futex-based locks and atomics the runtime cannot see, so its thread pools, painting
// helpers and event queues look racy to it: a pool thread growing the pool's queue, another freeing the
// entry, a painting job on Qt's pool writing into the picture the window's thread made for it. The runtime
// does look at what Qt does through its interceptors (allocating, copying, freeing), which is how a string
// of ours written from two threads is found. It records a call into Qt only as the place in Qt that called
// the interceptor, and that place is one of:
//  - Qt alone: nothing of ours running on the thread (the stack holds nothing else), Qt's own threads
//    between pieces of work or doing Qt's own share of a painting;
//  - inside Qt: a function Qt does not export, which no code of ours can call;
//  - through Qt: a function Qt exports (QString::append, QArrayData::reallocateUnaligned,
//    QImageData::create), called by code of ours further down.
// A report is set aside when both accesses were made inside Qt or by Qt alone, or one by Qt alone and the
// other through Qt: Qt handed what our call made to a thread of its own. A race on a string, list or
// picture of ours between two threads of ours goes through Qt on both sides and is reported, as is
// everything our code or the PDF engine (linked into our library) touched itself, and every report that is
// not a data race. One access whose stack the runtime lost is Qt's only when Qt allocated the block on
// that access's thread with nothing of ours running and the other access was made by Qt itself; any other
// lost stack is reported. GLib counts as Qt: Qt's event loops run on it. Qt's private functions carry no name in
// the distribution's build, so the suppressions file cannot name them. VMK_TSAN_SET_ASIDE=1 prints at exit
// how many were set aside. A sanitizer build compiles this file into every program
// (cmake/Sanitizers.cmake): the runtime asks the program, before printing, whether to drop a report.
#ifdef VMK_SANITIZE_THREAD
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int __tsan_get_report_data(void* report, const char** description, int* count, int* stackCount,
                                      int* mopCount, int* locCount, int* mutexCount, int* threadCount,
                                      int* uniqueTidCount, void** sleepTrace, unsigned long traceSize);
extern "C" int __tsan_get_report_mop(void* report, unsigned long index, int* tid, void** address, int* size,
                                     int* write, int* atomic, void** trace, unsigned long traceSize);
extern "C" int __tsan_get_report_loc(void* report, unsigned long index, const char** type, void** address,
                                     unsigned long* start, unsigned long* size, int* tid, int* fd, int* suppressable,
                                     void** trace, unsigned long traceSize);

namespace {

struct Range {
    std::uintptr_t begin;
    std::uintptr_t end;
    bool operator<(const Range& other) const { return begin < other.begin; }
};

// Found once before any thread starts, with the libraries the program is linked with: the code of Qt's
// libraries and of the runtime, and the functions Qt exports. Never freed: reports come until the end.
std::vector<Range>& g_qtCode = *new std::vector<Range>;
std::vector<Range>& g_runtimeCode = *new std::vector<Range>;
std::vector<Range>& g_exported = *new std::vector<Range>;
std::atomic<int> g_setAside{0};

// The functions a library exports, from its dynamic symbol table on disk, moved to where it is loaded.
void addExported(const char* path, std::uintptr_t base)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    void* map = fstat(fd, &st) == 0 ? mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
    close(fd);
    if (map == MAP_FAILED)
        return;
    const auto* bytes = static_cast<const unsigned char*>(map);
    const std::size_t size = std::size_t(st.st_size);
    const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(bytes);
    if (size >= sizeof(ElfW(Ehdr)) && std::memcmp(header->e_ident, ELFMAG, SELFMAG) == 0
        && header->e_shoff + std::size_t(header->e_shnum) * sizeof(ElfW(Shdr)) <= size) {
        const auto* sections = reinterpret_cast<const ElfW(Shdr)*>(bytes + header->e_shoff);
        for (int i = 0; i < header->e_shnum; ++i) {
            const ElfW(Shdr)& section = sections[i];
            if (section.sh_type != SHT_DYNSYM || section.sh_offset + section.sh_size > size)
                continue;
            const auto* symbols = reinterpret_cast<const ElfW(Sym)*>(bytes + section.sh_offset);
            for (std::size_t k = 0; k < section.sh_size / sizeof(ElfW(Sym)); ++k) {
                const ElfW(Sym)& symbol = symbols[k];
                const int type = ELF64_ST_TYPE(symbol.st_info);
                if ((type == STT_FUNC || type == STT_GNU_IFUNC) && symbol.st_shndx != SHN_UNDEF && symbol.st_size > 0)
                    g_exported.push_back({base + symbol.st_value, base + symbol.st_value + symbol.st_size});
            }
        }
    }
    munmap(map, size);
}

int collect(dl_phdr_info* info, size_t, void*)
{
    const char* name = info->dlpi_name;
    // Qt's event loops run on GLib's, whose memory Qt's threads take and give back without us.
    const bool qt = name && (std::strstr(name, "/libQt6") || std::strstr(name, "/libglib-2.0.so"));
    const bool runtime = name && std::strstr(name, "/libtsan.so");
    if (!qt && !runtime)
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X)) {
            const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
            (qt ? g_qtCode : g_runtimeCode).push_back({begin, begin + segment.p_memsz});
        }
    }
    if (qt)
        addExported(name, info->dlpi_addr);
    return 0;
}

struct Setup {
    Setup()
    {
        dl_iterate_phdr(collect, nullptr);
        std::sort(g_exported.begin(), g_exported.end());
    }
    ~Setup()
    {
        const char* wanted = std::getenv("VMK_TSAN_SET_ASIDE");
        if (wanted && *wanted == '1')
            std::fprintf(stderr, "ThreadSanitizer: %d reports made inside Qt set aside\n", g_setAside.load());
    }
} g_setup;

__attribute__((no_sanitize_thread)) bool within(const std::vector<Range>& ranges, std::uintptr_t at)
{
    for (const Range& range : ranges)
        if (at >= range.begin && at < range.end)
            return true;
    return false;
}

__attribute__((no_sanitize_thread)) bool inExportedFunction(std::uintptr_t at)
{
    // Exported functions do not overlap: the one starting last at or before `at` is the only candidate.
    auto after = std::upper_bound(g_exported.begin(), g_exported.end(), Range{at, at});
    return after != g_exported.begin() && at < std::prev(after)->end;
}

// ours: our code (or the PDF engine in our library) made it; throughQt: a function Qt exports, called by
// us; qtInternal: a function of Qt's we cannot call; qtAlone: Qt, with nothing of ours running on the thread.
enum class Maker { ours, throughQt, qtInternal, qtAlone };

// Who made one access, by the frames the runtime recorded for it, innermost first.
__attribute__((no_sanitize_thread)) Maker madeBy(void* const* trace, int frames)
{
    int first = 0; // the interceptor's own frames, when recorded, come first
    while (first < frames && within(g_runtimeCode, reinterpret_cast<std::uintptr_t>(trace[first])))
        ++first;
    if (first == frames)
        return Maker::ours; // no caller recorded: nothing to tell it by
    // Where Qt called the interceptor; instrumented code of ours at this place made the access itself.
    const auto caller = reinterpret_cast<std::uintptr_t>(trace[first]);
    if (!within(g_qtCode, caller))
        return Maker::ours;
    if (first + 1 == frames)
        return Maker::qtAlone;
    return inExportedFunction(caller) ? Maker::throughQt : Maker::qtInternal;
}

constexpr int kDepth = 64;

__attribute__((no_sanitize_thread)) int frameCount(void* const* trace)
{
    int frames = 0;
    while (frames < kDepth && trace[frames])
        ++frames;
    return frames;
}

// Whether the report's memory is a heap block that Qt allocated on thread `tid` with nothing of ours
// running there (a pool thread between pieces of work queueing itself, its own bookkeeping).
__attribute__((no_sanitize_thread)) bool blockQtMadeAlone(void* report, int locations, int tid)
{
    for (int i = 0; i < locations; ++i) {
        const char* type = nullptr;
        void* address = nullptr;
        unsigned long start = 0, size = 0;
        int madeOn = -1, fd = 0, suppressable = 0;
        void* trace[kDepth] = {};
        if (!__tsan_get_report_loc(report, i, &type, &address, &start, &size, &madeOn, &fd, &suppressable, trace,
                                   kDepth))
            return false;
        if (type && std::strcmp(type, "heap") == 0 && madeOn == tid
            && madeBy(trace, frameCount(trace)) == Maker::qtAlone)
            return true;
    }
    return false;
}

__attribute__((no_sanitize_thread)) bool madeInsideQt(void* report)
{
    const char* description = nullptr;
    int count = 0, stacks = 0, accesses = 0, locations = 0, mutexes = 0, threads = 0, tids = 0;
    void* sleep[1] = {};
    if (!__tsan_get_report_data(report, &description, &count, &stacks, &accesses, &locations, &mutexes, &threads,
                                &tids, sleep, 1))
        return false;
    if (!description || std::strcmp(description, "data-race") != 0 || accesses == 0)
        return false;
    int alone = 0, internal = 0, lost = 0;
    for (int i = 0; i < accesses; ++i) {
        int tid = 0, size = 0, write = 0, atomic = 0;
        void* address = nullptr;
        void* trace[kDepth] = {};
        if (!__tsan_get_report_mop(report, i, &tid, &address, &size, &write, &atomic, trace, kDepth))
            return false;
        const int frames = frameCount(trace);
        // An access whose stack the runtime no longer has, by the thread on which Qt alone allocated the
        // block: most often that allocation itself, which the runtime counts as a write. Taken for Qt's
        // only when every other access was made by Qt itself (below).
        if (frames == 0 && blockQtMadeAlone(report, locations, tid)) {
            ++lost;
            continue;
        }
        const Maker maker = madeBy(trace, frames);
        if (maker == Maker::ours)
            return false;
        alone += maker == Maker::qtAlone;
        internal += maker == Maker::qtInternal;
    }
    // Both by Qt itself; or one by a thread of Qt's own with nothing of ours on it and the other by our
    // call into Qt: Qt handed what that call made to its own threads (its painting helpers), in an order
    // only its locks keep.
    if (lost > 0)
        return alone + internal + lost == accesses;
    return alone + internal == accesses || alone > 0;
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
    if (!madeInsideQt(const_cast<ReportDesc*>(report)))
        return false;
    g_setAside.fetch_add(1, std::memory_order_relaxed);
    return true;
}
} // namespace __tsan
#endif
