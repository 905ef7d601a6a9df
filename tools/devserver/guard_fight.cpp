// The guard's "Fight the dummy.": the practice pack of the world's fight table, rolled by
// the encounter rules, fought by the battle engine on the orders the client sends and
// settled by the engine's settlement (experience, gold, items and pet growth written to
// the character store). Nothing of it is scripted: the level a win brings is the one the
// experience reaches.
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
  server::combat::Party party;
  try {
    party = core.call([&] {
      const auto character = core.characters().find_character(seat.identity_hex, seat.char_id);
      const std::int64_t level = character ? character->value("level", std::int64_t{1}) : 1;
      return server::combat::roll_scripted_fight(GUARD_PACK, level, &core.random());
    });
  } catch (const core::Error& e) {
    logger()->error("fight {}: the practice pack {} does not roll: {}", id, GUARD_PACK, e.what());
    return {};
  }
  if (party.empty()) {
    logger()->error("fight {} refused: the world's fight table holds no practice pack {}", id, GUARD_PACK);
    return {};
  }
  auto end = std::make_shared<std::atomic<std::uint32_t>>(0);
  FightTerms terms;
  terms.wild = false;
  terms.fight_bg = PRACTICE_BACKGROUND;
  terms.settled = [end](std::uint32_t mode) { end->store(mode); };
  std::vector<Reply> out = field_.begin(seat, std::move(party), std::move(terms), now);
  if (!field_.running()) return out;
  guard_end_ = std::move(end);
  logger()->info("the guard's practice fight {} against pack {} starts", id, GUARD_PACK);
  return out;
}

std::vector<Reply> Play::guard_fight_over() {
  if (!guard_end_) return {};
  const std::uint32_t end = std::exchange(guard_end_, nullptr)->load();
  if (end == server::combat::END_VICTORY) {
    if (desk_ && hero_) dialogue_fight_won(shared_.core, {desk_->identity(), *hero_}, GUARD_FIGHT);
    firework_due_ = true;
  }
  logger()->info("the guard's practice fight is over (end mode {})", end);
  // The end of a practice fight brings a Magical Crystal's roll.
  if (!shared_.crystal_after_fight || !social_) return {};
  return social_->fight_over();
}

}  // namespace ks2::devserver
