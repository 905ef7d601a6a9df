#include "server/serve/handlers/families.h"

namespace ks2::server::serve {

void add_families(Router& router) {
  router.add(door_rows());
  router.add(roster_rows());
  router.add(post_rows());
  router.add(name_rows());
  router.add(crafting_rows());
  router.add(vitals_rows());
  router.add(quest_rows());
  router.add(item_rows());
  router.add(growth_rows());
  router.add(bag_rows());
  router.add(shop_rows());
  router.add(bank_rows());
  router.add(market_rows());
  router.add(pet_rows());
  router.add(title_rows());
  router.add(stone_rows());
  router.add(fight_rows());
  router.add(duel_rows());
  router.add(friend_rows());
  router.add(chat_rows());
  router.add(mentor_rows());
  router.add(event_rows());
  router.add(survival_rows());
  router.add(spawn_rows());
  router.add(movement_rows());
  router.add(guild_rows());
  router.add(trade_rows());
  router.add(gift_rows());
  router.add(party_rows());
  router.add(marriage_rows());
  router.add(admin_rows());
}

}  // namespace ks2::server::serve
