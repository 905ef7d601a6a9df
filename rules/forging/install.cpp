#include "rules/forging/install.h"

#include "rules/forging/costs.h"
#include "rules/forging/wire.h"
#include "rules/holy/lines.h"
#include "rules/quests/wire.h"

namespace ks2::rules::forging {

void install_readers() {
  quests::install_body_seams(
      {.forging_state = [](const core::Json& character) { return state_body(character); }});
  // The Holy Big Diamond's card tells the forge's own upgrade prices.
  holy::set_upgrade_cost_label([](Int to_tier) { return cost_label(upgrade_cost(to_tier)); });
}

}  // namespace ks2::rules::forging
