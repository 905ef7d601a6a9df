// Marks a declaration as a test seam: a name the program does not call, kept so that tests can
// reach a state (reset a cache, point a reader at a fixture). scripts/unused lists every name a
// library header declares that no program code uses, but for these and those in a namespace
// `testing`.
//
// KS2_BY_DESIGN marks a name the game's design gives that this program has no caller for yet
// (an editor's, a tool's or an administrator's entry point, a table the rules never test
// against). It is built and tested like any other name; scripts/unused counts these apart and
// lists them, so that none hides a name the program should call.
#pragma once

#if defined(__clang__)
#define KS2_TEST_SEAM __attribute__((annotate("ks2_test_seam")))
#define KS2_BY_DESIGN __attribute__((annotate("ks2_by_design")))
#else
#define KS2_TEST_SEAM
#define KS2_BY_DESIGN
#endif
