#include "tools/devserver/watch.h"

#include <algorithm>
#include <chrono>

#include "core/log.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/character/vitals.h"
#include "server/accounts/store/record.h"
#include "server/combat/constants.h"
#include "server/combat/encounters.h"
#include "tools/devserver/cast.h"
#include "tools/devserver/guard.h"

namespace ks2::devserver {

namespace {

namespace sa = server::accounts;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

// Ada's script brings her to each bout at her level and rested, through the library's own
// level and heal.
void rest(sa::CharacterStore& store, const StoredCharacter& ada) {
  const core::Json* c = store.record(ada.identity, ada.id);
  if (c && sa::int_field(*c, "level") < ADA_LEVEL)
    (void)sa::admin_set_level(store, ada.identity, ada.id, ADA_LEVEL);
  (void)sa::heal_character(store, ada.identity, ada.id);
}

}  // namespace

StoredCharacter bout_fighter(sa::CharacterStore& store) {
  server::serve::store_actor(store, ada_actor());
  return {ada_actor().identity, ADA_ID};
}

std::optional<std::int64_t> watched_bout(ServerCore& core, Clock::time_point now, Clock::duration wait) {
  // The first round follows once the client's entry dissolve has played; a watcher is given
  // a while to play each round before the bout goes on without its acknowledgement.
  const Clock::duration first = std::max<Clock::duration>(wait, std::chrono::seconds(2));
  const Clock::duration paced = std::max<Clock::duration>(wait, std::chrono::seconds(6));
  server::world::Fights& fights = core.fights();
  const StoredCharacter ada = bout_fighter(core.characters());
  if (const std::optional<std::int64_t> running = fights.bout_of(ada.id)) return running;
  rest(core.characters(), ada);
  server::combat::Party party = server::combat::roll_scripted_fight(WATCH_PACK, std::nullopt, &core.random());
  if (party.empty()) {
    logger()->error("the watched bout is not started: the world's fight table holds no fight {}", WATCH_PACK);
    return std::nullopt;
  }
  server::world::FightTerms terms;
  terms.wild = false;
  terms.fight_bg = PRACTICE_BACKGROUND;
  terms.settled = [](std::uint32_t end) { logger()->info("{}'s bout is over (end mode {})", ADA_NAME, end); };
  logger()->info("{} starts a practice bout to be watched", ADA_NAME);
  return fights.start_bout({ada.identity, ada.id}, std::move(party), std::move(terms), now, first, paced).id;
}

}  // namespace ks2::devserver
