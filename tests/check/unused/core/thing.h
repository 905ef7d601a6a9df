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

}  // namespace ks2::fixture
