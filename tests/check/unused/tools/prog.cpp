#include <iterator>
#include <vector>

#include "core/thing.h"

#ifdef _WIN32
int platform() {
  return ks2::fixture::windows_only();
}
#endif

static int left(int remaining) {
  std::vector<int> v{remaining};
  const int n = static_cast<int>(std::distance(v.begin(), v.end()));
  v.clear();
  return n + ks2::fixture_wire::BROUGHT_IN;
}

int main() {
  ks2::fixture::Derived d;
  ks2::fixture::Base& b = d;
  int sum = 0;
  for (int x : ks2::fixture::Row{}) sum += x;
  for (int x : ks2::fixture::PACKED) sum += x;
  return sum + ks2::fixture::weigh_all(ks2::fixture::Crate{}) + ks2::fixture::called(1) + b.run() +
         ks2::fixture::marked_but_called(1) + static_cast<int>(ks2::fixture::Colour::red) + left(1);
}
