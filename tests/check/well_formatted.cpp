// A file as clang-format leaves it: scripts/check's format stage passes on it.
#include <string>

namespace ks2::check_fixture {

int sum_of_lengths(const std::string& a, const std::string& b) {
  return static_cast<int>(a.size() + b.size());
}

}  // namespace ks2::check_fixture
