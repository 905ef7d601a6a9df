// How the C library's allocator keeps memory the client frees, set once at start-up.
#pragma once

namespace ks2::client::platform {

// Blocks under 4 MiB (a burst's stage images, a sheet's frames, an 800 x 600 layer) come
// from the heap rather than fresh mappings, and up to 32 MiB freed at a heap's top is kept
// for the next ones rather than handed back. A kill's burst, a fight's build and a zone's
// art each make and free megabytes at once; handed back, every page is faulted in again
// the next time, which costs several times the drawing. Both figures lie within the range
// the allocator adjusts itself to when left alone; where the C library has no such
// settings this does nothing. Safe to call more than once.
void tune_allocator();

}  // namespace ks2::client::platform
