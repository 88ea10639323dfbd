#pragma once

#include <cstdint>

namespace vmk::pdf::detail {

// How many blocks of memory the engine has asked for on the calling thread since it started: a measure of
// how much engine work the thread has done (interpreting content, parsing objects, reading text all
// allocate as they go) that neither the clock nor a loaded machine changes. Tests read it on the main
// thread to tell whether heavy work ran there or on a worker.
std::uint64_t engineAllocationsOnThisThread();
// And how many bytes those blocks asked for (a block grown counts its new size): copying a large stream
// asks for few blocks but many bytes.
std::uint64_t engineBytesOnThisThread();
// And how many blocks it gave back on this thread: letting go of a large document frees as many as it took.
std::uint64_t engineFreesOnThisThread();

} // namespace vmk::pdf::detail
