/*
 * Adjusts and queries the C library's allocator through mallopt, malloc_trim and mallinfo2, each
 * behind a preprocessor test, so that where one is lacking its function does nothing or answers an
 * empty string.
 */
#include "client/platform/allocator.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

#include <fmt/format.h>

namespace ks2::client::platform {

void tune_allocator() {
#if defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD)
  constexpr int MAPPED_FROM = 1 << 20;
  constexpr int KEPT_AT_TOP = 32 << 20;
  // Setting either option by hand stops glibc's own adjusting of both, so each is given its value
  // here.
  mallopt(M_MMAP_THRESHOLD, MAPPED_FROM);
  mallopt(M_TRIM_THRESHOLD, KEPT_AT_TOP);
#endif
}

void release_freed_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

std::string heap_figures() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
  const struct mallinfo2 m = mallinfo2();
  constexpr double MIB = 1024.0 * 1024.0;
  return fmt::format("heap: {:.1f} MiB in use, {:.1f} MiB free, {:.1f} MiB mapped",
                     static_cast<double>(m.uordblks) / MIB, static_cast<double>(m.fordblks) / MIB,
                     static_cast<double>(m.hblkhd) / MIB);
#else
  return {};
#endif
}

}  // namespace ks2::client::platform
