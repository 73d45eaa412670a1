#pragma once
// Storage for very large arrays (tens of megabytes): taken from the system as
// zero pages that cost nothing until they are written, in big pages where the
// system offers them, so that filling such an array does not pay one page
// fault per 4 KB.
#include <cstddef>
#include <new>
#include <utility>

namespace platform {

// Zero-filled storage of at least bytes bytes; raises std::bad_alloc.
void* AllocateLarge(size_t bytes);
// Returns storage of AllocateLarge (bytes as asked).
void FreeLarge(void* p, size_t bytes) noexcept;

// A standard allocator over AllocateLarge. Elements made without a value are
// left as the storage holds them (zero for new storage), so a vector resized
// to millions of entries stays untouched until used.
template <class T>
struct TLargeAllocator {
    using value_type = T;
    TLargeAllocator() = default;
    template <class U>
    TLargeAllocator(const TLargeAllocator<U>&) noexcept {}
    T* allocate(size_t n) { return static_cast<T*>(AllocateLarge(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { FreeLarge(p, n * sizeof(T)); }
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    friend bool operator==(const TLargeAllocator&, const TLargeAllocator&) { return true; }
};

}  // namespace platform
