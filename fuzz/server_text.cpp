// Lines from the server and from the player, as any bytes: a synced language file (the
// input up to its first NUL) put in place of the "ui" and "server" overlays, then the
// rest translated with its templates, read as a typed moderator command and as a client
// version.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/i18n/language.h"
#include "client/i18n/lookups.h"
#include "client/i18n/ui.h"
#include "client/platform/version.h"
#include "core/error.h"
#include "fuzz/scratch.h"
#include "rules/chat/moderators.h"

namespace i18n = ks2::client::i18n;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    fuzz_scratch();
    i18n::set_flag("es");
    return true;
  }();
  (void)ready;
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = raw.find('\0');
  const std::string_view line = cut == std::string_view::npos ? raw : raw.substr(cut + 1);
  try {
    if (cut != std::string_view::npos) {
      const auto synced = fuzz_scratch() / "synced" / "es";
      fuzz_put(synced / "ui.json", raw.substr(0, cut));
      fuzz_put(synced / "server.json", raw.substr(0, cut));
      i18n::use_path("ui", synced / "ui.json");
      i18n::use_path("server", synced / "server.json");
    }
    (void)i18n::ui(line);
  } catch (const ks2::core::Error&) {
  }
  if (auto command = ks2::rules::chat::parse_gm_command(line)) {
    for (char c : command->verb) {
      if (c >= 'A' && c <= 'Z') __builtin_trap();  // verbs are lower case
    }
  }
  const auto parts = ks2::client::version::parse(line);
  if (parts.empty()) __builtin_trap();
  (void)ks2::client::version::supported(line);
  return 0;
}
