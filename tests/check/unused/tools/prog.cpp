#include "core/thing.h"

int main() {
  ks2::fixture::Derived d;
  ks2::fixture::Base& b = d;
  return ks2::fixture::called(1) + b.run() + static_cast<int>(ks2::fixture::Colour::red);
}
