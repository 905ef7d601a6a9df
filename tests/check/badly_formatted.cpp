// The same file with one badly formatted line (line 7): scripts/check's format stage fails on
// it. The tree-wide format stage skips this file.
#include <string>

namespace ks2::check_fixture {

int sum_of_lengths(const std::string& a, const std::string& b) {  return static_cast<int>( a.size()+b.size() ); }

}  // namespace ks2::check_fixture
