// The listing's fixture: one name of each kind it tells apart.
#pragma once

#include "core/seam.h"

namespace ks2::fixture {

constexpr int USED_LIMIT = 3;    // used by the program
constexpr int TESTED_LIMIT = 4;  // used only by a test
constexpr int IDLE_LIMIT = 5;    // used by nothing

enum class Colour { red, green, blue };  // red by the program, green by a test, blue by nothing

int called(int x);           // called by the program
int tested(int x);           // called only by a test
int idle(int x);             // called by nothing
int recursive(int x);        // calls only itself
int helped(int x);           // called only by `called`, in its own file
KS2_TEST_SEAM void reset();  // a test seam

namespace testing {
void fill();  // a test seam by its namespace
}

struct Base {
  virtual ~Base() = default;
  virtual int run() = 0;
};

struct Derived : Base {
  int run() override;  // called through the base
  int extra();         // called by nothing
};

struct Row {
  int v[2] = {1, 2};
  const int* begin() const { return v; }  // called by a range-for in the program
  const int* end() const { return v + 2; }
};
struct Shelf {
  int v[2] = {1, 2};
  const int* begin() const { return v; }  // called by nothing: the program never uses a Shelf
  const int* end() const { return v + 2; }
};

template <int N>
struct Pack {
  int v[N] = {};
  const int* begin() const { return v; }  // called by a range-for over PACKED in the program
  const int* end() const { return v + N; }
};
inline constexpr Pack<2> PACKED{};

struct Crate {};
template <class T>
int weigh_all(const T& t) {
  return weight(t);  // reaches the overload below by argument-dependent lookup
}
int weight(const Crate&);  // called only from the template's instantiation

int windows_only();  // called only by another platform's block

constexpr int DESIGN_STEP = 6;                      // read only by `designed`
KS2_BY_DESIGN int designed(int x);                  // named by the design, called only by a test
KS2_BY_DESIGN inline constexpr int DESIGN_CAP = 7;  // named by the design, read by nothing
KS2_BY_DESIGN int marked_but_called(int x);         // marked, yet called by the program

// Tokens that spell a marked name without naming it: the program clears a vector, measures
// with std::distance, and takes a parameter named `remaining`.
struct Box {
  KS2_BY_DESIGN void clear() {}
};
KS2_BY_DESIGN inline int distance(int a, int b) {
  return b - a;
}
KS2_BY_DESIGN int remaining(int x);
constexpr int BROUGHT_IN = 8;  // read by the program through another namespace's using-directive

}  // namespace ks2::fixture

namespace ks2::fixture_wire {
using namespace ks2::fixture;
}  // namespace ks2::fixture_wire
