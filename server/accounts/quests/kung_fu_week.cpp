/*
 * Words the announcement of a crowned king and pays a character the board prizes it is still owed.
 * An owed prize goes through its gates in a fixed order: the record is found, the bag has room,
 * the board accepts the claim, and the reward is granted. Failing at one gate moves on to the next
 * prize, so one stuck prize does not hold up the rest, and only a prize through them all adds a
 * line to the result.
 */
#include "server/accounts/quests/kung_fu_week.h"

#include "core/error.h"
#include "core/log.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/prizes/events.h"

namespace ks2::server::accounts {

namespace {

namespace pb = rules::pvpboard;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

// A place missing from the name table is written as its number, so the line still reads whole.
std::string place_word(std::int64_t place) {
  const auto it = pb::PLACE_NAMES.find(place);
  return it != pb::PLACE_NAMES.end() ? std::string(it->second) : std::to_string(place);
}

}  // namespace

std::string kung_fu_king_line(const pb::King& king) {
  std::string out = (king.name.empty() ? std::string("A fighter") : king.name) + " takes the " +
                    place_word(king.place) + " place on the Kung Fu board";
  const std::string prize = pb::prize_line(king.place);
  if (!prize.empty()) out += " and wins " + prize;
  return out + ".";
}

std::vector<std::string> pay_kung_fu_owed(CharacterStore& store, pb::Board& board,
                                          std::string_view identity_hex, std::int64_t char_id) {
  std::vector<std::string> told;
  for (const pb::King& k : board.owed_for(char_id)) {
    const std::string owner = k.identity.empty() ? std::string(identity_hex) : k.identity;
    const core::Json* c = store.record(owner, char_id);
    if (c == nullptr) continue;
    // The room test stands before the claim because skipping here leaves the prize owed for a
    // later call. It probes with one unit of ROOM_PROBE, not with the prize's own item.
    if (pb::needs_room(k.place) &&
        !bag_room(core::member(*c, "inventory"), pb::ROOM_PROBE, 1, open_slots(store, c))) {
      logger()->info("character {}: its Kung Fu prize of week {} waits for room in the bag", char_id, k.week);
      continue;
    }
    // Claimed (and saved) first: a prize is never paid without being marked handed over.
    try {
      if (!board.settle_owed(k)) continue;
    } catch (const core::Error& e) {
      logger()->error("character {}: its Kung Fu prize cannot be claimed now: {}", char_id, e.what());
      continue;
    }
    if (!grant_event_rewards(store, owner, char_id, pb::prize(k.place).to_json())) {
      logger()->error("character {}: its Kung Fu prize of week {} found no character to pay", char_id,
                      k.week);
      continue;
    }
    logger()->info("character {}: the Kung Fu prize of place {} (week {}) is handed over", char_id, k.place,
                   k.week);
    told.push_back("Your Kung Fu prize: " + pb::prize_line(k.place) + ".");
  }
  return told;
}

}  // namespace ks2::server::accounts
