// A broken promise in a fuzz target: abort, which the fuzzer reports with the input.
#pragma once

#include <cstdlib>

inline void check(bool ok) {
  if (!ok) std::abort();
}
