// Hands the forging rules to the modules that ask them through their seams: the quest
// bodies' packer of the forging state (state_body, whose level follows forging.json) and
// the Holy card's upgrade prices. Called once at start-up.
#pragma once

namespace ks2::rules::forging {

void install_readers();

}  // namespace ks2::rules::forging
