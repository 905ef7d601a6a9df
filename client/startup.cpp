#include "client/startup.h"

#include <string>
#include <utility>

#include "client/assets/decoders.h"
#include "client/i18n/language.h"
#include "client/i18n/lookups.h"
#include "client/i18n/ui.h"
#include "client/net/npcsync.h"
#include "client/net/session_readers.h"
#include "client/net/session_seams.h"
#include "client/net/tokens.h"
#include "client/paths.h"
#include "client/ui/fonts.h"
#include "client/ui/text.h"
#include "rules/announcements.h"
#include "rules/chat_mute.h"
#include "rules/data_dir.h"
#include "rules/lang_scan.h"

namespace ks2::client::startup {

void connect_modules() {
  rules::data_dir::set_program(paths::bin_dir());  // one program folder for the rules and the client
  assets::register_decoders();
  (void)rules::chat::mute_wait_scale();  // a value that cannot be used is said at start-up

  // Every shown line and the log-in's language follow the run's language.
  ui::text::set_translator([](std::string_view line) { return i18n::ui(line); });
  ui::fonts::set_language_hook([] { return i18n::language(); });
  net::session::set_language_source([] { return i18n::language(); });
  net::session::readers().ui = [](std::string_view line) { return i18n::ui(line); };

  // Synced copies are held per server; synced overlays replace the program's own.
  net::npcsync::set_scope_source([] { return net::tokens::scope(); });
  net::npcsync::Readers readers;
  readers.use_overlay = [](std::string_view source, const std::filesystem::path& path) {
    i18n::use_path(source, path);
  };
  net::npcsync::set_readers(std::move(readers));

  // The translators' catalogue of server lines includes the announcement defaults.
  rules::lang::set_announcement_defaults([] {
    rules::lang::AnnouncementDefaults out;
    for (const auto& row : rules::announcements::DEFAULTS()) {
      out.emplace_back(row.key, core::Json{{"text", row.text}});
    }
    return out;
  });
}

void close_modules() {
  ui::text::reset();
  ui::fonts::reset();
  i18n::run_exit_action();
}

}  // namespace ks2::client::startup
