#include "rules/forging/install.h"

#include "rules/forging/wire.h"
#include "rules/quests/wire.h"

namespace ks2::rules::forging {

void install_readers() {
  quests::install_body_seams({.forging_state = [](const core::Json& character) { return state_body(character); }});
}

}  // namespace ks2::rules::forging
