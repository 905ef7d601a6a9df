#include "server/world/wild.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/log.h"
#include "rules/items/catalog.h"
#include "server/accounts/bag/xmas.h"
#include "server/accounts/character/effects.h"
#include "server/accounts/pets/pets.h"
#include "server/accounts/prizes/chests.h"
#include "server/accounts/quests/drops.h"
#include "server/accounts/store/battle_store.h"
#include "server/world/chat.h"

namespace ks2::server::world {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.world");
}

}  // namespace

std::optional<combat::Party> wild_step(accounts::CharacterStore& chars, rules::rng::Source& random,
                                       WildWalk& walk, const Fighter& who, const Spot& from, const Spot& to,
                                       std::int64_t fighters) {
  if (walk.map != to.map) walk = {to.map, 0.0, combat::next_encounter_distance(to.map, &random)};
  if (from.map != to.map || walk.budget <= 0.0) return std::nullopt;
  const double d = std::hypot(static_cast<double>(to.x - from.x), static_cast<double>(to.y - from.y));
  if (!std::isfinite(d)) return std::nullopt;
  walk.walked += std::min(d, WALK_STEP_MAX);
  if (walk.walked < walk.budget) return std::nullopt;
  walk.walked = 0.0;
  walk.budget = combat::next_encounter_distance(to.map, &random);
  // A look only: the roll writes nothing to the record.
  const core::Json* character = chars.peek(who.identity, who.character);
  if (!character) return std::nullopt;
  const std::int64_t level = character->value("level", std::int64_t{1});
  const bool has_pet = accounts::active_pet(chars, who.identity, who.character).has_value();
  accounts::AccountsBattleStore store(chars);
  const bool full_mob = store.effect_left(*character, "full_mob_until") > 0.0;
  combat::Party party = combat::roll_encounter(to.map, level, has_pet, fighters, full_mob, &random);
  if (party.empty()) return std::nullopt;
  if (accounts::encounter_avoided(*character, core::Json(party), chars.now())) {
    logger()->info("char {}: a wild pack on map {} keeps away (no-encounter timer)", who.character, to.map);
    return std::nullopt;
  }
  return party;
}

void wild_won(accounts::CharacterStore& chars, Players& players, rules::rng::Source& random,
              const Fighter& who, std::int64_t map) {
  const auto item_name = [](std::int64_t item) {
    const auto entry = rules::items::get(item);
    return entry ? entry->name : std::to_string(item);
  };
  for (const accounts::QuestDrop& d : accounts::roll_quest_drops(chars, who.identity, who.character, map))
    players.push(who.character, chat::system_line("A quest item drops: " + item_name(d.item) + "."));
  // The season's Christmas roll on the store; a rare prize is told to everyone in play.
  const accounts::XmasTold xmas = accounts::xmas_wild_win(chars, who.identity, who.character);
  for (const std::string& l : xmas.told) players.push(who.character, chat::system_line(l));
  for (const std::string& l : xmas.announced) players.push_all(chat::system_line(l));
  // The event drops of a won wild fight (a Gold Box, a Rumor Scroll), each told.
  for (const std::int64_t item : accounts::wild_win_drops(chars, who.identity, who.character, &random))
    players.push(who.character, chat::system_line("An item drops: " + item_name(item) + "."));
}

}  // namespace ks2::server::world
