// The Mine Manager's identification of a Gem Sack's gems. Its dialogue's choice uses the
// first Gem Sack of the bag with the Manager as the target (the item use 0x07/0x05, on
// items.cpp's row); the Manager must be the NPC the connection talks to, in reach, and its
// dialogue must offer that use. The character store's `identify_gems` rolls the sack's
// unidentified gems into its own rows (server/accounts/crafting/mining), and the answer is the
// Manager's word in the notice box (0x07/0x44) and, when gems were placed, the bag as the
// store then holds it.
#include <algorithm>
#include <string>
#include <vector>

#include "rules/mines/sack.h"
#include "rules/mines/table.h"
#include "rules/npcgate.h"
#include "server/accounts/crafting/mining.h"
#include "server/serve/handlers/bag.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/families.h"

namespace ks2::server::serve {

namespace sa = accounts;

bool mine_manager_use(std::int64_t type, std::int64_t target) {
  const auto& managers = rules::mines::MANAGER_NPCS;
  return rules::mines::is_gem_sack(type) &&
         std::find(managers.begin(), managers.end(), target) != managers.end();
}

void identify_at_manager(Session& s, Context& ctx, std::int64_t slot, std::int64_t npc) {
  const combat::ConnView view = ctx.view(s);
  struct Done {
    std::optional<sa::Identified> done;
    std::int64_t type = 0;
    std::vector<Answer> bag;
  };
  Done d = ctx.call([&] {
    Done d;
    const core::Json* c = ctx.characters.record(s.identity, *s.character);
    const core::Json* inv = c ? &core::member(*c, "inventory") : nullptr;
    if (inv && inv->is_object())
      if (const auto it = inv->find(std::to_string(slot)); it != inv->end() && it->is_object())
        d.type = it->value("type", std::int64_t{0});
    if (!ctx.gate.allowed_from(view, npc, rules::npcgate::Offer("use_item", {d.type}))) return d;
    d.done = sa::identify_gems(ctx.characters, s.identity, *s.character, slot);
    if (!d.done->placed.empty()) d.bag = stored_bag(ctx.characters, s);
    return d;
  });
  if (!d.done) {
    serve_log()->info("character {}: the Mine Manager {} does not identify the gems of bag slot {} ({})",
                      *s.character, npc, slot, talk_refusal(ctx, view, "use_item"));
    return ctx.out.send(bag_refusal_line(NOT_WORKED_HERE));
  }
  serve_log()->info(
      "character {}: the Mine Manager {} identifies the Gem Sack of bag slot {}: {}, {} placed, {} left",
      *s.character, npc, slot, d.done->code, d.done->placed.size(), d.done->left);
  ctx.out.send(bag_refusal_line(sa::identified_line(*d.done)));
  if (!d.bag.empty()) ctx.out.send(std::move(d.bag));
}

}  // namespace ks2::server::serve
