/*
 * Installs the rules' hooks and then loads the battle settings, and separately points the audit
 * log at its file in a given folder.
 */
#include "server/serve/start.h"

#include <string>

#include "core/audit.h"
#include "core/log.h"
#include "rules/defiler/defiler.h"
#include "rules/deific/rounds.h"
#include "rules/forging/install.h"
#include "rules/gems/install.h"
#include "rules/holy/install.h"
#include "rules/mines/mining.h"
#include "rules/rumors/rumors.h"
#include "rules/shapeshift/card.h"
#include "rules/survival/survival.h"
#include "server/combat/config.h"

namespace ks2::server::serve {

void prepare_rules() {
  rules::defiler::install();
  rules::deific::install();
  rules::gems::install_readers();
  rules::holy::install();
  rules::forging::install_readers();
  rules::mines::install();
  rules::shapeshift::install_item_rules();
  // A throw from the load leaves here before any config is handed to the engine, and the steps
  // below do not run.
  combat::use_config(combat::Config::load());
  // The test harnesses' switches: a bad one stops the start.
  rules::rumors::read_environment();
  rules::survival::PC_DAILY_RUNS();
}

void keep_audit(const std::filesystem::path& folder) {
  // 64 << 20 is 67,108,864 bytes a file.
  core::log::audit_to_file(folder / std::string(AUDIT_FILE), AUDIT_BYTES, AUDIT_KEPT);
}

}  // namespace ks2::server::serve
