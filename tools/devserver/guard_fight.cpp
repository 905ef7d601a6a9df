// The guard's "Fight the dummy.": the practice pack of the world's fight table, rolled by
// the encounter rules, fought by the battle engine on the orders the client sends and
// settled by the engine's settlement (experience, gold, items and pet growth written to
// the character store). Nothing of it is scripted: the level a win brings is the one the
// experience reaches. An NPC's talk that offers an authored fight of the table by its own
// id (Grumbleroot's band) is fought the same way against that fight's pack, which the
// settlement names, so that a believed rumour of that fight doubles its win.
#include <atomic>
#include <memory>
#include <utility>

#include "core/error.h"
#include "core/log.h"
#include "server/combat/constants.h"
#include "server/combat/encounters.h"
#include "tools/devserver/play.h"

namespace ks2::devserver {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

}  // namespace

std::vector<Reply> Play::guard_fight(std::uint32_t id, Clock::time_point now) {
  if (!hero_ || !desk_) return {};
  const FightSeat seat{desk_->identity(), *hero_};
  ServerCore& core = shared_.core;
  const std::int64_t pack = id == GUARD_FIGHT ? GUARD_PACK : std::int64_t{id};
  const char* what = id == GUARD_FIGHT ? "the guard's practice" : "the authored";
  server::combat::Party party;
  try {
    party = core.call([&] {
      const auto character = core.characters().find_character(seat.identity_hex, seat.char_id);
      const std::int64_t level = character ? character->value("level", std::int64_t{1}) : 1;
      return server::combat::roll_scripted_fight(pack, level, &core.random());
    });
  } catch (const core::Error& e) {
    logger()->error("fight {}: the pack {} does not roll: {}", id, pack, e.what());
    return {};
  }
  if (party.empty()) {
    logger()->error("fight {} refused: the world's fight table holds no pack {}", id, pack);
    return {};
  }
  auto end = std::make_shared<std::atomic<std::uint32_t>>(0);
  FightTerms terms;
  terms.wild = false;
  terms.fight_bg = PRACTICE_BACKGROUND;
  terms.fight_id = pack;
  terms.settled = [end](std::uint32_t mode) { end->store(mode); };
  std::vector<Reply> out = field_.begin(seat, std::move(party), std::move(terms), now);
  if (!field_.running()) return out;
  guard_end_ = std::move(end);
  dialogue_fight_ = id;
  logger()->info("{} fight {} against pack {} starts", what, id, pack);
  return out;
}

std::vector<Reply> Play::guard_fight_over() {
  if (!guard_end_) return {};
  const std::uint32_t end = std::exchange(guard_end_, nullptr)->load();
  if (end == server::combat::END_VICTORY) {
    if (desk_ && hero_) dialogue_fight_won(shared_.core, {desk_->identity(), *hero_}, dialogue_fight_);
    firework_due_ = true;
  }
  if (dialogue_fight_ == GUARD_FIGHT)
    logger()->info("the guard's practice fight is over (end mode {})", end);
  else
    logger()->info("the authored fight {} is over (end mode {})", dialogue_fight_, end);
  // The end of a practice fight brings a Magical Crystal's roll.
  if (!shared_.crystal_after_fight || !social_) return {};
  return social_->fight_over();
}

}  // namespace ks2::devserver
