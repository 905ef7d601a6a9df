#include "tools/devserver/board.h"

#include "core/error.h"
#include "core/log.h"
#include "server/accounts/bag.h"
#include "server/accounts/events.h"
#include "tools/devserver/chat.h"
#include "tools/devserver/core.h"

namespace ks2::devserver {

namespace {

namespace pb = rules::pvpboard;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

std::string place_word(std::int64_t place) {
  const auto it = pb::PLACE_NAMES.find(place);
  return it != pb::PLACE_NAMES.end() ? std::string(it->second) : std::to_string(place);
}

}  // namespace

std::string king_line(const pb::King& king) {
  std::string out = (king.name.empty() ? std::string("A fighter") : king.name) + " takes the " +
                    place_word(king.place) + " place on the Kung Fu board";
  const std::string prize = pb::prize_line(king.place);
  if (!prize.empty()) out += " and wins " + prize;
  return out + ".";
}

std::vector<pb::King> DuelBoard::turn(ServerCore& core, double now) {
  std::vector<pb::King> kings = board_.turn(now);
  if (kings.empty()) return kings;
  for (const pb::King& k : kings) announce(core.friends(), king_line(k));
  for (const pb::King& k : kings) {
    if (!core.friends().online(k.char_id)) continue;
    for (const std::string& told : pay_owed(core, k.identity, k.char_id))
      core.friends().push(k.char_id, system_line(told));
  }
  return kings;
}

std::int64_t DuelBoard::credit(ServerCore& core, const DuelFighter& winner,
                               const std::vector<DuelFighter>& losers, double now) {
  turn(core, now);
  std::vector<pb::Beaten> beaten;
  for (std::size_t i = 0; i < losers.size(); ++i) beaten.push_back({losers[i].id, i == 0});
  const std::int64_t got = board_.score_win(winner.identity, winner.id, winner.name, beaten, now);
  logger()->info("the Kung Fu board: char {} earns {} points", winner.id, got);
  return got;
}

std::vector<std::string> DuelBoard::pay_owed(ServerCore& core, const std::string& identity,
                                             std::int64_t char_id) {
  std::vector<std::string> told;
  auto& chars = core.characters();
  for (const pb::King& k : board_.owed_for(char_id)) {
    const std::string& owner = k.identity.empty() ? identity : k.identity;
    const core::Json* c = chars.record(owner, char_id);
    if (c == nullptr) continue;
    if (pb::needs_room(k.place) && !server::accounts::bag_room(core::member(*c, "inventory"), pb::ROOM_PROBE,
                                                               1, server::accounts::open_slots(chars, c))) {
      logger()->info("char {}: its Kung Fu prize of week {} waits for room in the bag", char_id, k.week);
      continue;
    }
    // Claimed (and saved) first: a prize is never paid without being marked handed over.
    try {
      if (!board_.settle_owed(k)) continue;
    } catch (const core::Error& e) {
      logger()->error("char {}: its Kung Fu prize cannot be claimed now: {}", char_id, e.what());
      continue;
    }
    const auto paid =
        server::accounts::grant_event_rewards(chars, owner, char_id, pb::prize(k.place).to_json());
    if (!paid) {
      logger()->error("char {}: its Kung Fu prize of week {} found no character to pay", char_id, k.week);
      continue;
    }
    logger()->info("char {}: the Kung Fu prize of place {} (week {}) is handed over", char_id, k.place,
                   k.week);
    told.push_back("Your Kung Fu prize: " + pb::prize_line(k.place) + ".");
  }
  return told;
}

}  // namespace ks2::devserver
