/*
 * Ties the points board to the core's characters and players, which the week's close and the
 * handing over of prizes work on. A win passes through the turn before it is scored.
 */
#include "tools/devserver/board.h"

#include "core/log.h"
#include "server/accounts/kung_fu_week.h"
#include "server/serve/world_jobs.h"
#include "tools/devserver/core.h"

namespace ks2::devserver {

namespace {

namespace pb = rules::pvpboard;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

}  // namespace

std::string king_line(const pb::King& king) {
  return server::accounts::kung_fu_king_line(king);
}

std::vector<pb::King> DuelBoard::turn(ServerCore& core, double now) {
  return server::serve::close_kung_fu_week(core.characters(), board_, core.players(), now);
}

// Marks only the first loser as the leader, so the order of `losers` matters: ids 7 and 9 become
// {7, true} and {9, false}.
std::int64_t DuelBoard::credit(ServerCore& core, const DuelFighter& winner,
                               const std::vector<DuelFighter>& losers, double now) {
  // Must come before the scoring, or a win after the week's end would land on the board still open
  // for the old week.
  turn(core, now);
  std::vector<pb::Beaten> beaten;
  for (std::size_t i = 0; i < losers.size(); ++i) beaten.push_back({losers[i].id, i == 0});
  const std::int64_t got = board_.score_win(winner.identity, winner.id, winner.name, beaten, now);
  logger()->info("the Kung Fu board: char {} earns {} points", winner.id, got);
  return got;
}

std::vector<std::string> DuelBoard::pay_owed(ServerCore& core, const std::string& identity,
                                             std::int64_t char_id) {
  return server::accounts::pay_kung_fu_owed(core.characters(), board_, identity, char_id);
}

}  // namespace ks2::devserver
