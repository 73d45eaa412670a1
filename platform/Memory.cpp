#include "platform/Memory.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

namespace platform {

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer the heap's own storage, so that an access past
// the end of an array is caught.
void* AllocateLarge(size_t bytes)
{
    void* p = std::calloc(1, bytes ? bytes : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void FreeLarge(void* p, size_t) noexcept { std::free(p); }

#else

namespace {

// The size of a big page on the machines the programs run on.
constexpr size_t kBigPage = size_t(2) << 20;

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

}  // namespace

void* AllocateLarge(size_t bytes)
{
    const size_t size = RoundUp(bytes ? bytes : 1, kBigPage);
    // Map one big page more and keep an aligned run, so that the system can
    // back it with big pages.
    void* raw = ::mmap(nullptr, size + kBigPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = RoundUp(start, kBigPage);
    if (aligned > start) ::munmap(raw, aligned - start);
    const uintptr_t end = start + size + kBigPage;
    if (end > aligned + size) ::munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
#ifdef MADV_HUGEPAGE
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
}

void FreeLarge(void* p, size_t bytes) noexcept
{
    if (p) ::munmap(p, RoundUp(bytes ? bytes : 1, kBigPage));
}

#endif

}  // namespace platform
