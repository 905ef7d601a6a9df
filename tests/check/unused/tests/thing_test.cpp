#include "core/thing.h"

int test_main() {
  ks2::fixture::reset();
  ks2::fixture::testing::fill();
  return ks2::fixture::tested(2) + ks2::fixture::designed(1) + static_cast<int>(ks2::fixture::Colour::green);
}
