// Leaks a block of its own on purpose. The sanitizer build runs it under the tree's leak
// suppressions (tests/lsan.supp) and expects the leak to be reported: the suppressions
// hide what the system's libraries keep, never a leak of ours.
#include <cstdio>

namespace {

int* volatile kept = nullptr;

// Each block's only pointer is overwritten by the next one's: all but the last are lost
// whatever a register or a stale stack slot still holds.
[[gnu::noinline]] void lose_blocks() {
  for (int i = 0; i < 16; ++i) {
    kept = new int[64];
    kept[0] = i;
  }
  std::printf("allocated %d\n", kept[0]);
  kept = nullptr;
}

[[gnu::noinline]] void scrub_the_stack() {
  volatile char scratch[4096];
  for (char& c : const_cast<char(&)[4096]>(scratch)) c = 0;
}

}  // namespace

int main() {
  lose_blocks();
  scrub_the_stack();
  return 0;
}
