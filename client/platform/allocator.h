// How the C library's allocator keeps memory the client frees, set once at start-up.
#pragma once

#include <string>

namespace ks2::client::platform {

// Blocks under 1 MiB (a burst's stage images, a sheet's frames) come from the heap rather
// than fresh mappings, and up to 32 MiB freed at a heap's top is kept for the next ones
// rather than handed back. A kill's burst, a fight's build and a zone's art each make and
// free many such blocks at once; handed back, every page is faulted in again the next
// time, which costs several times the drawing (a burst's stages under 256 KiB mappings:
// four times as long). Larger blocks (a window-sized layer, a map's picture) have
// mappings of their own, given back whole when freed: in the heap their holes kept it
// some 11 to 15 MiB larger in the idle world at either size. Both figures lie within the
// range the allocator adjusts itself to when left alone; where the C library has no such
// settings this does nothing. Safe to call more than once.
void tune_allocator();

// Hands back to the system every page the allocator holds free, at the top of a heap and
// in the holes between the blocks still in use. The heap keeps what a fight's or a zone's
// art freed for the next ones, and holes left between blocks that stay are never handed
// back by freeing alone, so a long run's figure would only ever climb; called once a
// fight is over, when the next fight's pages are far off. Nothing where the C library has
// no such call.
void release_freed_memory();

// What the allocator holds now, for the log: the bytes in use, those it keeps free and
// those in blocks of their own mappings ("heap: 41.2 MiB in use, 3.1 MiB free, 12.0 MiB
// mapped"); empty where the C library does not say.
std::string heap_figures();

}  // namespace ks2::client::platform
