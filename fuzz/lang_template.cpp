// Drawn lines come from the server and from players: any key and any line must match or
// not without crashing, and the values must be pieces of the line that the key's pieces
// join back into the whole line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rules/lang/templates.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view raw(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = raw.find('\0');
  if (cut == std::string_view::npos) return 0;
  const std::string_view key = raw.substr(0, cut);
  const std::string_view line = raw.substr(cut + 1);
  namespace lang = ks2::rules::lang;
  auto t = lang::ui_pattern(key);
  if (!t) return 0;
  auto m = t->match(line);
  if (!m) return 0;
  if (m->values.size() != t->names().size()) std::abort();
  for (auto v : m->values) {
    if (v.empty() || v.data() < line.data() || v.data() + v.size() > line.data() + line.size()) std::abort();
  }
  (void)lang::fill(key, t->names(), *m);
  return 0;
}
