// Hands the gem rules to the modules that ask them through their seams: the item rules'
// equip bonus, bag sort and item card (socket_bonus, gem_info, is_stardust), the Gem
// Sack's rule (is_gem). Called once at start-up.
#pragma once

namespace ks2::rules::gems {

void install_readers();

}  // namespace ks2::rules::gems
