#include "server/serve/start.h"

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
  combat::use_config(combat::Config::load());
  // The test harnesses' switches: a bad one stops the start.
  rules::rumors::read_environment();
  rules::survival::PC_DAILY_RUNS();
}

}  // namespace ks2::server::serve
