/*
 * Registers thin adapters over the gem functions with the item rules, converting results to the
 * types those rules expect. The adapters capture nothing, so later calls go straight to the gem
 * functions.
 */
#include "rules/gems/install.h"

#include "rules/gems/sockets.h"
#include "rules/items/bonus.h"
#include "rules/items/sacks.h"

namespace ks2::rules::gems {

void install_readers() {
  items::set_gem_rules({
      .socket_bonus =
          [](const core::Json& sockets, const core::Json& worn, const core::Json& holy) {
            core::Json out = core::Json::object();
            for (const auto& [key, amount] : socket_bonus(sockets, worn, holy)) out[key] = amount;
            return out;
          },
      .gem_info = [](items::ItemType type) -> std::optional<items::GemInfo> {
        // Only family, kind and grade cross over; the colour and bonus key stay behind, and a
        // non-gem stays empty.
        const auto info = gem_info(type);
        if (!info) return std::nullopt;
        return items::GemInfo{info->family, info->kind, info->grade};
      },
      .is_stardust = [](items::ItemType type) { return is_stardust(type); },
  });
  items::set_gem_rule([](items::ItemType type) { return is_gem(type); });
}

}  // namespace ks2::rules::gems
