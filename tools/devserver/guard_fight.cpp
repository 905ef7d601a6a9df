// The development world's part of the end of a dialogue fight the request layer's fight row
// started (server/serve/handlers/fight.cpp: the guard's "Fight the dummy." against the
// world's practice pack, an authored fight of the table by its own id such as Grumbleroot's
// band), once the engine's settlement paid it and the row marked its win: a win lights the
// firework, and the end brings the crystal's roll when the server deals one.
#include "core/log.h"
#include "server/combat/constants.h"
#include "tools/devserver/play.h"

namespace ks2::devserver {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

}  // namespace

std::vector<Reply> Play::dialogue_fight_over(std::uint32_t end) {
  if (end == server::combat::END_VICTORY) firework_due_ = true;
  if (dialogue_fight_ == GUARD_FIGHT)
    logger()->info("the guard's practice fight is over (end mode {})", end);
  else
    logger()->info("the dialogue fight {} is over (end mode {})", dialogue_fight_, end);
  // The end of a practice fight brings a Magical Crystal's roll.
  if (!shared_.crystal_after_fight || !social_) return {};
  return social_->fight_over();
}

}  // namespace ks2::devserver
