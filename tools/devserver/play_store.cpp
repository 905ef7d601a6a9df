// The conversation's bag, worn set, purse, Vault, trade, letters, pets and quest log on
// the character store. Once a character is entered with its stored record, the bag
// requests, the sacks, the NPC shops' purchases and sales and the Vault are answered by the store
// operations (store_bag.h, and the request layer's rows), the pet requests by the store's
// pet operations (the request layer's pet rows; the development pets are handed by pets.h), Sable's trade is
// the world's trade registry's on the trade rows (trade.h: her script) and a letter is posted through its
// mailbox. No copy of the bag or the purse is kept: every push reads the store.
#include <fmt/format.h>

#include <iterator>

#include "core/bytes.h"
#include "proto/wire.h"
#include "rules/bank.h"
#include "rules/forging/rules.h"
#include "rules/items/catalog.h"
#include "rules/items/named.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/crafting/forging.h"
#include "server/accounts/money/vault.h"
#include "tools/devserver/chat.h"
#include "tools/devserver/play.h"
#include "tools/devserver/titles.h"
#include "tools/devserver/visitor.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;

// The development world's crafting items (tools/devkit/devworld_crafting.cpp writes them),
// as they lie from DEV_CRAFTING_SLOT on.
void stock_crafting(Bag& bag) {
  constexpr std::int64_t PLATE = 700, SWORD_10 = 600 + 9 * 8, HOLY_BLADE_I = 9200, HOLY_HELM_I = 9240;
  constexpr std::int64_t DREAMS_1 = 9101;  // the Armor of Dreams +1, for the enchanter's upgrade
  constexpr std::int64_t FLAME = 38100, STEEL = 38180, BIG_DIAMOND = 38300, RAINBOW_STONE = 40020;
  constexpr std::int64_t GEM = 34001, STARDUST = 21083, ORE_1 = 31002, ORE_4 = 31005, SUPER_DRAGON = 31014;
  const std::array<std::pair<std::int64_t, std::int64_t>, 15> items{{{HOLY_BLADE_I, 1},
                                                                     {FLAME, 4},
                                                                     {STEEL, 4},
                                                                     {BIG_DIAMOND, 2},
                                                                     {RAINBOW_STONE, 1},
                                                                     {GEM, 3},
                                                                     {STARDUST, 1},
                                                                     {ORE_4, 5},
                                                                     {ORE_1, 5},
                                                                     {SUPER_DRAGON, 3},
                                                                     {SWORD_10, 1},
                                                                     {PLATE, 1},
                                                                     {HOLY_HELM_I, 1},
                                                                     {DREAMS_1, 1},
                                                                     {rules::items::BLANK_STONE, 1}}};
  for (const auto& [type, qty] : items) {
    const std::int64_t slot = first_free(bag, DEV_CRAFTING_SLOT);
    if (slot < 0) return;
    bag[slot] = {type, qty};
  }
}

// A new character of a development account takes up the weapon trade at DEV_FORGING_LEVEL,
// through the store's own forging operations (a player's own character earns its trade and
// level at the forge). On the loop thread.
void start_forger(server::accounts::CharacterStore& store, const StoredCharacter& who) {
  namespace sa = server::accounts;
  sa::join_forging(store, who.identity, who.id, "weapon");
  if (const auto exp = rules::forging::exp_for_level(DEV_FORGING_LEVEL))
    sa::grant_forging_exp(store, who.identity, who.id, *exp);
}

}  // namespace

StartingKit dev_starting_kit() {
  Satchel satchel;
  stock_crafting(satchel.bag);
  return {
      .bag = satchel.bag, .vault = starting_vault(), .saved = DEV_SAVED, .redeem_points = DEV_REDEEM_POINTS};
}

void Play::attach_store(ServerCore& core, StoredCharacter who) {
  core.call([&] {
    // Every new character takes the kit's materials; only a development account's bears a
    // trade, a forging level and titles it did not earn.
    const bool development = development_identity(core, who.identity);
    if (server::accounts::hand_starting_kit(core.characters(), who.identity, who.id, dev_starting_kit()) &&
        development)
      start_forger(core.characters(), who);
    seed_pets(core.characters(), who);
    if (development) seed_titles(core.characters(), who);
    seed_growth(core.characters(), who, who.identity == dev_identity(core));
  });
  stored_ = std::make_unique<StoreBag>(core, std::move(who));
  hook_store();
}

void Play::hook_store() {
  if (!stored_) return;
  // Sable's letters wait in the box from the first entry on.
  auto& core = stored_->core();
  if (post_) {
    const StoredCharacter sable = core.call([&] { return ensure_sable(core.characters()); });
    post_entry_letters(core, core.postbox(), stored_->who(), sable);
  }
}

}  // namespace ks2::devserver
