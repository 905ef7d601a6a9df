/*
 * Gathers the row tables of the handler files into one static list, which add_families walks to
 * fill a router; a family left out of the list gets none of its rows added here.
 */
#include "server/serve/handlers/families.h"

namespace ks2::server::serve {

std::span<const Family> families() {
  // The door and the roster first, then the families in play; each file's table is at its end.
  static constexpr Family FAMILIES[] = {
      {"door.cpp", door_rows},         {"roster.cpp", roster_rows},     {"post.cpp", post_rows},
      {"names.cpp", name_rows},        {"crafting.cpp", crafting_rows}, {"vitals.cpp", vitals_rows},
      {"quests.cpp", quest_rows},      {"items.cpp", item_rows},        {"growth.cpp", growth_rows},
      {"bag.cpp", bag_rows},           {"shop.cpp", shop_rows},         {"bank.cpp", bank_rows},
      {"market.cpp", market_rows},     {"pets.cpp", pet_rows},          {"titles.cpp", title_rows},
      {"stones.cpp", stone_rows},      {"fight.cpp", fight_rows},       {"duel.cpp", duel_rows},
      {"friends.cpp", friend_rows},    {"chat.cpp", chat_rows},         {"mentor.cpp", mentor_rows},
      {"events.cpp", event_rows},      {"survival.cpp", survival_rows}, {"spawns.cpp", spawn_rows},
      {"movement.cpp", movement_rows}, {"guilds.cpp", guild_rows},      {"trade.cpp", trade_rows},
      {"gifts.cpp", gift_rows},        {"party.cpp", party_rows},       {"marriage.cpp", marriage_rows},
      {"admin.cpp", admin_rows},
  };
  // The span only points at the array, so FAMILIES must stay static: a plain local would be gone
  // once the caller reads it.
  return FAMILIES;
}

void add_families(Router& router) {
  // The list holds function pointers, so a table is fetched only here; fight_rows, for one, builds
  // its static ROWS on its first call.
  for (const Family& f : families()) router.add(f.rows());
}

}  // namespace ks2::server::serve
