#include "core/thing.h"

namespace ks2::fixture {

int helped(int x) {
  return x + 1;
}
int called(int x) {
  return helped(x) * USED_LIMIT;
}
int tested(int x) {
  return x * TESTED_LIMIT;
}
int idle(int x) {
  return x * IDLE_LIMIT;
}
int recursive(int x) {
  return x > 0 ? recursive(x - 1) : 0;
}
void reset() {}
namespace testing {
void fill() {}
}  // namespace testing
int Derived::run() {
  return 1;
}
int weight(const Crate&) {
  return 3;
}
int Derived::extra() {
  return 2;
}
int designed(int x) {
  return x + DESIGN_STEP;
}
int marked_but_called(int x) {
  return x;
}

}  // namespace ks2::fixture
