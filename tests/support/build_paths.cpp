/*
 * Returns two macros the build must define when compiling this source.
 */
#include "tests/support/build_paths.h"

namespace ks2::test {
const char* source_root() {
  return KS2_BUILD_SOURCE_ROOT;
}
const char* test_binary_dir() {
  return KS2_BUILD_TEST_BINARY_DIR;
}
}  // namespace ks2::test
