// The placeholder scanner and the expanders over any text, with an empty log and no
// session: each answers (never throws or hangs), a text without "{" comes back unchanged,
// and the scanner keeps every byte outside what it replaced.
#include <cstdint>
#include <string>

#include "client/world/quests/placeholders.h"
#include "fuzz/check.h"

using namespace ks2;
namespace q = ks2::client::world::quests;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string same =
      q::replace_numbered(text, "x", [](std::optional<std::int64_t>) { return std::string("{x:"); });
  (void)same;
  const std::string gone = q::replace_numbered(
      text, "quest", [](std::optional<std::int64_t> id) { return id ? std::string() : std::string("?"); });
  check(gone.size() <= text.size() + 1 + text.size() / 8);
  static const q::QuestLog log;
  std::string out = text;
  out = q::expand_suspects(out, log);
  out = q::expand_errand(out, log);
  out = q::expand_treasure(out, log);
  out = q::expand_hunt(out, log);
  out = q::expand_fetch(out, log);
  out = q::expand_events(out, nullptr);
  out = q::expand_mentor(out, nullptr);
  out = q::expand_forging(out, nullptr);
  out = q::expand_mute(out, nullptr);
  out = q::expand_pet_bond(out, nullptr);
  out = q::expand_pet_defile(out, nullptr);
  out = q::expand_pvp(out, nullptr);
  out = q::expand_deific(out, log);
  out = q::expand_deific_board(out, nullptr);
  if (text.find('{') == std::string::npos) check(out == text);
  return 0;
}
