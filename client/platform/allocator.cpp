#include "client/platform/allocator.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace ks2::client::platform {

void tune_allocator() {
#if defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD)
  constexpr int MAPPED_FROM = 4 << 20;
  constexpr int KEPT_AT_TOP = 32 << 20;
  mallopt(M_MMAP_THRESHOLD, MAPPED_FROM);
  mallopt(M_TRIM_THRESHOLD, KEPT_AT_TOP);
#endif
}

void release_freed_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace ks2::client::platform
