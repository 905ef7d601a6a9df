// Any bytes a player or the server sends, measured, cut, wrapped and drawn through the
// text helpers in both letterings: never a crash, and what comes back is valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "client/ui/fonts.h"
#include "client/ui/text.h"
#include "core/text.h"

using namespace ks2::client::ui;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static SurfacePtr screen = make_surface(320, 200, Colour{0, 0, 0});
  if (size < 2 || size > 600) return 0;
  bool modern = data[0] & 1;
  int width = static_cast<int>(data[1]) - 16;
  std::string_view line(reinterpret_cast<const char*>(data + 2), size - 2);
  static int lettering = -1;
  if (lettering != static_cast<int>(modern)) {
    ::setenv("KS2_UI_FONT", modern ? "modern" : "classic", 1);
    text::reset();
    fonts::reset();
    lettering = modern;
  }
  auto cut = text::RAW.ellipsize(line, width);
  if (!ks2::core::text::valid_utf8(cut) && ks2::core::text::valid_utf8(line)) __builtin_trap();
  for (const auto& l : text::RAW.wrap(line, width))
    text::RAW.blit(screen.get(), 0, 0, l, text::GOLD, 12, true);
  text::RAW.blit_in(screen.get(), SDL_Rect{4, 4, width, 14}, line, text::WHITE, 12, "center");
  text::blit_fit(screen.get(), 2, 30, line, width, text::RED, 11, true);
  return 0;
}
