// The development world's part of the end of a dialogue fight the request layer's fight row
// started (server/serve/handlers/fight.cpp: the guard's "Fight the dummy." against the
// world's practice pack, an authored fight of the table by its own id such as Grumbleroot's
// band, the staged show of every blow the registry holds as the world's script), once the
// engine's settlement paid it and the row marked its win and dealt its prize (the crystal's
// roll, when the server deals one, to each fighter who stayed): a win lights the firework.
// And the guard's show of every blow, the server library's staged fight cast with the
// development class's skills.
#include "core/log.h"
#include "server/combat/constants.h"
#include "server/world/staged_show.h"
#include "tools/devserver/guard.h"
#include "tools/devserver/play.h"
#include "tools/devserver/shop.h"

namespace ks2::devserver {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

}  // namespace

std::unique_ptr<server::world::ScriptedFight> staged_show(ServerCore& core, const FightSeat& seat,
                                                          Clock::time_point now, Clock::duration wait) {
  std::vector<server::combat::staged::Skill> skills;
  for (const DevSkill& s : dev_character_skills()) skills.push_back({s.id, s.rank, s.side, s.targets});
  logger()->info("char {}: the guard's show of every blow is asked for", seat.char_id);
  return server::world::staged_show(core.characters(), core.random(), {seat.identity_hex, seat.char_id},
                                    GUARD_PACK, std::move(skills), now, wait);
}

std::function<void(std::uint32_t)> Play::dialogue_ended(std::int64_t fight,
                                                        std::shared_ptr<std::atomic<std::int64_t>> end) {
  return [fight, end = std::move(end)](std::uint32_t mode) {
    if (fight == GUARD_FIGHT)
      logger()->info("the guard's practice fight is over (end mode {})", mode);
    else if (fight == STAGING_FIGHT)
      logger()->info("the guard's show of every blow is over (end mode {})", mode);
    else
      logger()->info("the dialogue fight {} is over (end mode {})", fight, mode);
    end->store(mode);
  };
}

std::vector<Reply> Play::dialogue_fight_over(std::uint32_t end) {
  if (end == server::combat::END_VICTORY) firework_due_ = true;
  return {};
}

}  // namespace ks2::devserver
