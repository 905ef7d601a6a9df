// The JSON tables past the bare parser, as any bytes: the announcements file, the word
// lists, the moderator list and the English catalogue's tables. The first byte picks the
// table.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"
#include "fuzz/scratch.h"
#include "rules/announcements.h"
#include "rules/chat/chat.h"
#include "rules/chat/filter.h"
#include "rules/chat/moderators.h"
#include "rules/gm.h"
#include "rules/lang/english.h"
#include "rules/lang/lang.h"

namespace rules = ks2::rules;

namespace {

// Sets up the scratch folder and the four path variables once, through the static's initialiser,
// and then returns the same folder. The entry point calls it before any rules reader, since a path
// settled earlier would miss these variables. Later inputs overwrite the same files.
const std::filesystem::path& tables() {
  static const std::filesystem::path dir = [] {
    auto d = fuzz_scratch() / "tables";
    // The chat rules settle their paths at first use.
    ::setenv("KS2_ANNOUNCEMENTS_PATH", (d / "announcements.json").c_str(), 1);
    ::setenv("KS2_GMS_PATH", (d / "gms.json").c_str(), 1);
    ::setenv("KS2_SLURS_PATH", (d / "slurs.json").c_str(), 1);
    ::setenv("KS2_SLURS_LIVE_PATH", (d / "slurs_live.json").c_str(), 1);
    return d;
  }();
  return dir;
}

}  // namespace

// Writes the bytes after the first into the picked table's file and calls that table's readers. A
// core::Error is an accepted outcome; another exception type leaves the function.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto& dir = tables();
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const unsigned pick = data[0];
  try {
    switch (pick % 5) {
      case 0:
        fuzz_put(dir / "announcements.json", bytes);
        rules::announcements::testing::reset_caches();
        (void)rules::announcements::texts();
        (void)rules::announcements::line("pk_kill", {{"name", "Ann"}});
        (void)rules::announcements::ticker();
        break;
      case 1:
        fuzz_put(dir / "slurs.json", bytes);
        // Drops lists cached from an earlier input, so the new bytes are what the checks see.
        rules::chat::clear_slurs_cache();
        (void)rules::chat::has_slur("hello there friend");
        (void)rules::chat::name_has_slur("Ann");
        break;
      case 2:
        // Nothing here removes slurs.json, so one left by an earlier input can still be present.
        fuzz_put(dir / "slurs_live.json", bytes);
        rules::chat::clear_slurs_cache();
        (void)rules::chat::live();
        (void)rules::chat::has_slur("hello there friend");
        break;
      case 3:
        fuzz_put(dir / "gms.json", bytes);
        (void)rules::chat::gm_names();
        (void)rules::chat::is_gm(ks2::core::Json{{"name", "Ann"}});
        (void)rules::gm::is_gm_account("Ann");
        break;
      case 4: {
        // The quotient picks the source once the remainder has picked this case: a first byte of 9
        // gives case 4 and index 1.
        const std::string_view source = rules::lang::SOURCES[(pick / 5) % rules::lang::SOURCES.size()];
        if (source == "ui" || source == "server") break;  // read from the sources, not tables
        const auto folder = dir / "english";
        // These three get the same bytes whichever source was picked, so a reader that needs one
        // of them finds it.
        for (std::string_view name : {"npcs", "quests", "wednesday_questions"}) {
          fuzz_put(folder / (std::string(name) + ".json"), bytes);
        }
        fuzz_put(folder / (std::string(source) + ".json"), bytes);
        (void)rules::lang::english(source, folder, true);
        break;
      }
    }
  } catch (const ks2::core::Error&) {
  }
  return 0;
}
