// Marks a declaration as a test seam: a name the program does not call, kept so that tests can
// reach a state (reset a cache, point a reader at a fixture). scripts/unused lists every name a
// library header declares that no program code uses, but for these and those in a namespace
// `testing`.
#pragma once

#if defined(__clang__)
#define KS2_TEST_SEAM __attribute__((annotate("ks2_test_seam")))
#else
#define KS2_TEST_SEAM
#endif
