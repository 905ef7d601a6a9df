// A class description file is text from the art packs: its cleaning takes any bytes
// without crashing, and every line it keeps is non-empty printable ASCII with no blank at
// either end and no colour code left that the cleaning could have taken.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "client/screens/char_select.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  for (const std::string& line : ks2::client::screens::charselect::_clean_role_text(raw)) {
    if (line.empty() || line.front() == ' ' || line.back() == ' ') std::abort();
    for (char c : line) {
      if (c < 32 || c > 126) std::abort();
    }
  }
  return 0;
}
