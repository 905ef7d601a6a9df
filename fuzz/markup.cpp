// Marked-up text from the server and other players (talk pages, chat, the ticker): parsed
// into runs whatever its bytes, and the ticker's face-code removal and baking.
#include "client/ui/dialog/markup.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "client/ui/ticker.h"

using namespace ks2::client::world::dialog;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto styled = parse_styled(text);
  const auto coloured = parse_markup(text);
  if (styled.size() != coloured.size()) __builtin_trap();
  std::string joined;
  for (std::size_t i = 0; i < styled.size(); ++i) {
    if (styled[i].text.empty() || styled[i].text != coloured[i].text) __builtin_trap();
    joined += styled[i].text;
  }
  if (joined != strip_markup(text) || joined.size() > text.size()) __builtin_trap();
  // Without a `#` nothing is a code.
  if (text.find('#') == std::string_view::npos && joined != text) __builtin_trap();
  const std::string faceless = ks2::client::ui::ticker::strip_faces(text);
  parse_markup(faceless);
  return 0;
}
