// Lines of chat from other players and the server: face codes found and split out of any
// bytes, the line measured with the codes as blanks, and the picker's code list.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "client/ui/emoticons/codes.h"
#include "client/ui/emoticons/sheet.h"

namespace emo = ks2::client::ui::emoticons;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool once = [] {
    // No art here: the codes answer for the 81 faces of a sheet that cannot be read.
    emo::testing::set_sheet_source([]() -> std::string { throw std::runtime_error("no art"); });
    const auto codes = emo::codes();
    if (codes.size() != 81) __builtin_trap();
    for (std::size_t i = 1; i < codes.size(); ++i) {
      if (codes[i] <= codes[i - 1]) __builtin_trap();
    }
    return true;
  }();
  (void)once;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto matches = emo::find_codes(text);
  std::size_t last = 0, face_bytes = 0;
  for (const auto& m : matches) {
    if (m.begin < last || m.end <= m.begin || m.end > text.size() || text[m.begin] != '#') __builtin_trap();
    if (m.code < 0 || m.code > 99) __builtin_trap();
    if (emo::face_for(m.code, 82) != 0) face_bytes += m.end - m.begin;
    last = m.end;
  }
  std::size_t text_bytes = 0;
  for (const auto& p : emo::split(text, 82)) {
    if (p.kind == emo::Piece::Kind::Text) {
      if (p.text.empty()) __builtin_trap();
      text_bytes += p.text.size();
    } else if (p.face < 1 || p.face > 82) {
      __builtin_trap();
    }
  }
  // Every byte is either text or part of a code that shows a face.
  if (text_bytes + face_bytes != text.size()) __builtin_trap();
  emo::split(text, 81);
  return 0;
}
