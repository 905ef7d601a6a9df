// Large per-row pixel work split into bands of rows run side by side: the calling thread
// and a few workers of one process-wide pool each take bands until none is left, and the
// call returns when every band is done. Each band must write only its own rows and read
// nothing another band writes, so the result is the one a single pass gives.
#pragma once

#include <functional>

#include "core/seam.h"

namespace ks2::client::gfx {

// Runs work(b0, b1) over the rows [y0, y1), cut into bands of at least `min_rows` rows.
// A run of fewer than twice `min_rows` rows, a machine of one core, or a pool already
// working for another caller runs it here in one piece. An exception of a band is raised
// here once every band has ended.
void for_bands(int y0, int y1, int min_rows, const std::function<void(int, int)>& work);

// The threads that take bands at once, the caller's included (1 without workers).
KS2_TEST_SEAM int band_threads();

}  // namespace ks2::client::gfx
