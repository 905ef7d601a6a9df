// Where this tree and the test programs are, as the build knows them. Kept out of the
// compile lines of the tests themselves, so that their objects do not depend on the folder
// a clone is in.
#pragma once

namespace ks2::test {
const char* source_root();
const char* test_binary_dir();
}  // namespace ks2::test

#define KS2_SOURCE_ROOT (::ks2::test::source_root())
#define KS2_TEST_BINARY_DIR (::ks2::test::test_binary_dir())
