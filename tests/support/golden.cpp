/*
 * Compares a drawn surface with a stored PNG, or rewrites that PNG when the environment asks for
 * it. Both images are first converted to one 32-bit format, so that pixels can be read as whole
 * words and compared channel by channel. The comparison counts differing pixels and paints a diff
 * picture in the same pass. Files go to the output folder only after a mismatch, and the message
 * handed to the test names them.
 */
#include "tests/support/golden.h"

#include <SDL_image.h>

#include <cstdlib>
#include <memory>
#include <sstream>

#include "tests/support/build_paths.h"

namespace ks2::test {

namespace {

struct Free {
  void operator()(SDL_Surface* s) const noexcept { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, Free>;

// Returns a new surface owned by the caller and leaves the input untouched; the result is null if
// SDL cannot convert it.
Surface argb_copy(SDL_Surface* s) {
  return Surface(SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0));
}

// Valid only for 32-bit surfaces and coordinates inside them. Pitch counts bytes, so the row
// offset is added before the cast to Uint32.
Uint32 at(const SDL_Surface* s, int x, int y) {
  return reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) +
                                         static_cast<std::ptrdiff_t>(y) * s->pitch)[x];
}

// Only the exact value "1" counts; "true" or "0" leaves the golden files alone.
bool update_requested() {
  const char* v = std::getenv("KS2_UPDATE_GOLDEN");
  return v && std::string(v) == "1";
}

}  // namespace

std::filesystem::path golden_path(const std::string& name) {
  return std::filesystem::path(KS2_SOURCE_ROOT) / "tests" / "golden" / (name + ".png");
}

::testing::AssertionResult matches_golden(SDL_Surface* actual, const std::string& name, GoldenTolerance tol) {
  return matches_golden_in(golden_path(name).parent_path(),
                           std::filesystem::path(KS2_TEST_BINARY_DIR) / "golden-out", actual, name, tol);
}

::testing::AssertionResult matches_golden_in(const std::filesystem::path& golden_dir,
                                             const std::filesystem::path& out_dir, SDL_Surface* actual_in,
                                             const std::string& name, GoldenTolerance tol) {
  if (!actual_in) return ::testing::AssertionFailure() << "no surface to compare with golden image " << name;
  Surface actual = argb_copy(actual_in);
  if (!actual) return ::testing::AssertionFailure() << "cannot convert the surface: " << SDL_GetError();
  std::filesystem::path golden = golden_dir / (name + ".png");

  // Comes before the check for a missing file, so that an update run can create a new golden
  // image. Nothing is compared on this path.
  if (update_requested()) {
    std::error_code ec;
    // The error is not looked at here: if the folder cannot be made, the save below fails and
    // reports it.
    std::filesystem::create_directories(golden.parent_path(), ec);
    if (IMG_SavePNG(actual.get(), golden.c_str()) != 0) {
      return ::testing::AssertionFailure() << "cannot write " << golden << ": " << IMG_GetError();
    }
    return ::testing::AssertionSuccess() << "golden image " << golden << " rewritten";
  }

  if (!std::filesystem::exists(golden)) {
    return ::testing::AssertionFailure()
           << "golden image " << golden << " is missing; run the test with KS2_UPDATE_GOLDEN=1 to write it";
  }
  Surface loaded(IMG_Load(golden.c_str()));
  if (!loaded) return ::testing::AssertionFailure() << "cannot read " << golden << ": " << IMG_GetError();
  // A PNG may load in another pixel layout, so it gets the same conversion as the drawn surface.
  Surface expected = argb_copy(loaded.get());
  if (!expected)
    return ::testing::AssertionFailure() << "cannot convert " << golden << ": " << SDL_GetError();

  std::ostringstream why;
  long long differing = 0;
  long long total = static_cast<long long>(actual->w) * actual->h;
  bool same_size = actual->w == expected->w && actual->h == expected->h;
  // May be null; the comparison then still runs, just without a diff picture.
  Surface diff(SDL_CreateRGBSurfaceWithFormat(0, actual->w, actual->h, 32, SDL_PIXELFORMAT_ARGB8888));
  if (same_size) {
    for (int y = 0; y < actual->h; ++y) {
      for (int x = 0; x < actual->w; ++x) {
        Uint32 a = at(actual.get(), x, y), e = at(expected.get(), x, y);
        bool differs = false;
        for (int shift = 0; shift < 32; shift += 8) {
          // Converted to int because an unsigned difference would wrap when the golden channel is
          // the larger one.
          int ca = static_cast<int>((a >> shift) & 0xFF), ce = static_cast<int>((e >> shift) & 0xFF);
          // The limit itself still passes: with a tolerance of 8, a difference of 8 is equal and 9
          // is not. One channel over it marks the whole pixel.
          if (std::abs(ca - ce) > tol.channel) differs = true;
        }
        if (differs) ++differing;
        if (diff) {
          // Dividing the sum of three channels by 6 gives half their average, so white (765)
          // becomes 127 and the red marks stand out.
          Uint32 grey = (((a >> 16) & 0xFF) + ((a >> 8) & 0xFF) + (a & 0xFF)) / 6;
          reinterpret_cast<Uint32*>(static_cast<Uint8*>(diff->pixels) +
                                    static_cast<std::ptrdiff_t>(y) * diff->pitch)[x] =
              differs ? 0xFFFF0000u : (0xFF000000u | (grey << 16) | (grey << 8) | grey);
        }
      }
    }
    // At 800 x 600 the default share of 0.002 lets 960 of 480000 pixels differ. An empty image
    // counts as fraction 0, which avoids dividing by zero.
    double fraction = total ? static_cast<double>(differing) / static_cast<double>(total) : 0.0;
    // Returns without touching the output folder, so pictures from an earlier failure stay there.
    if (fraction <= tol.max_fraction) return ::testing::AssertionSuccess();
    why << differing << " of " << total << " pixels differ by more than " << tol.channel
        << " (allowed fraction " << tol.max_fraction << ")";
  } else {
    why << "size " << actual->w << "x" << actual->h << " differs from the golden " << expected->w << "x"
        << expected->h;
  }

  std::error_code ec;
  std::filesystem::create_directories(out_dir, ec);
  std::filesystem::path actual_path = out_dir / (name + ".actual.png");
  std::filesystem::path diff_path = out_dir / (name + ".diff.png");
  IMG_SavePNG(actual.get(), actual_path.c_str());
  // With unequal sizes no pixel was compared and the diff was never painted, so it is neither
  // saved nor named in the message.
  if (same_size && diff) IMG_SavePNG(diff.get(), diff_path.c_str());
  auto failure = ::testing::AssertionFailure() << "image differs from golden " << golden << ": " << why.str()
                                               << "; actual written to " << actual_path;
  if (same_size && diff) failure << ", diff to " << diff_path;
  failure << " (KS2_UPDATE_GOLDEN=1 rewrites the golden image)";
  return failure;
}

}  // namespace ks2::test
