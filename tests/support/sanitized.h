// Whether this build runs under the address sanitizer (clang says so through
// __has_feature, GCC through __SANITIZE_ADDRESS__), and the heap a test may weigh in
// either build: the process's resident memory, or under the sanitizer the bytes its
// allocator holds for live blocks, since the freed blocks it keeps back (its quarantine)
// and its shadow pages count in the resident figure however little the code holds.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define KS2_TEST_ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KS2_TEST_ADDRESS_SANITIZED 1
#endif
#endif

#if defined(KS2_TEST_ADDRESS_SANITIZED)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace ks2::test {

#if defined(KS2_TEST_ADDRESS_SANITIZED)
inline constexpr bool ADDRESS_SANITIZED = true;
#else
inline constexpr bool ADDRESS_SANITIZED = false;
#endif

// The memory this process holds, in bytes: resident (VmRSS; 0 when it cannot be read), or
// under the address sanitizer what its allocator holds for blocks not yet freed.
inline std::size_t held_memory() {
#if defined(KS2_TEST_ADDRESS_SANITIZED)
  return __sanitizer_get_current_allocated_bytes();
#else
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) << 10;
  }
  return 0;
#endif
}

}  // namespace ks2::test
