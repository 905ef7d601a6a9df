// Lines from the server and from other players: cut into line-break pieces, split into
// CJK runs and wrapped, whatever their bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "client/ui/fonts.h"
#include "core/text.h"

using namespace ks2::client::ui;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  auto toks = fonts::tokens(line);
  if (toks.empty()) __builtin_trap();
  // For well-formed text the pieces give the line back: spaces between words, nothing
  // between the pieces of one word.
  if (ks2::core::text::valid_utf8(line)) {
    std::string joined;
    for (std::size_t i = 0; i < toks.size(); ++i) {
      if (i > 0 && !toks[i].glued) joined += ' ';
      joined += toks[i].piece;
    }
    if (joined != line) __builtin_trap();
  }
  std::string runs;
  for (const auto& run : MixedFont::runs(line)) {
    if (run.text.empty() || run.cjk != fonts::has_cjk(run.text)) __builtin_trap();
    runs += run.text;
  }
  if (runs != ks2::core::text::to_valid_utf8(line)) __builtin_trap();
  // One pixel per code point.
  auto cut = fonts::cut_with_ellipsis(line, static_cast<int>(size % 64) - 4, [](std::string_view s) {
    return static_cast<int>(ks2::core::text::length(s));
  });
  if (!ks2::core::text::valid_utf8(cut)) __builtin_trap();
  return 0;
}
