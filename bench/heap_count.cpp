// A preloaded module (LD_PRELOAD) that counts every heap allocation of the
// process, the toolkit's, Mesa's and its threads' included, on their way to
// the C library's allocator. The benchmarks read the counts through
// tilewall_heap_counts, which they look up at run time: without the module
// they report no counts. Not for a build with AddressSanitizer, which brings
// its own allocator.
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <new>

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);
}

namespace {
std::atomic<long> Mallocs{0}; // malloc, calloc, realloc, memalign: C code, Mesa, X
std::atomic<long> News{0};    // operator new: C++ code
} // namespace

extern "C" void tilewall_heap_counts(long *mallocs, long *news) {
    *mallocs = Mallocs.load();
    *news = News.load();
}

extern "C" void *malloc(size_t n) {
    Mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
extern "C" void *calloc(size_t n, size_t size) {
    Mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
extern "C" void *realloc(void *p, size_t n) {
    Mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
extern "C" void *memalign(size_t alignment, size_t n) {
    Mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, n);
}
extern "C" void *aligned_alloc(size_t alignment, size_t n) {
    return memalign(alignment, n);
}
extern "C" int posix_memalign(void **p, size_t alignment, size_t n) {
    *p = memalign(alignment, n);
    return *p ? 0 : ENOMEM;
}
extern "C" void free(void *p) {
    __libc_free(p);
}

void *operator new(size_t n) {
    News.fetch_add(1, std::memory_order_relaxed);
    if (void *p = __libc_malloc(n ? n : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
void *operator new[](size_t n) {
    return operator new(n);
}
void operator delete(void *p) noexcept {
    __libc_free(p);
}
void operator delete[](void *p) noexcept {
    __libc_free(p);
}
void operator delete(void *p, size_t) noexcept {
    __libc_free(p);
}
void operator delete[](void *p, size_t) noexcept {
    __libc_free(p);
}
