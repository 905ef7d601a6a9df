/*
 * Pays an event fight's rewards block onto a stored character and counts the rounds of repeating
 * quests. The payout runs in a fixed order (loot, Redeem Points, contribution, gold, exp, battle
 * pet), and each part fills its own members of one receipt, which starts out with the payout at
 * zero and the standing balances. A part whose figure is 0, or whose grant answers nothing, leaves
 * its members at those starting values. The round counter works only on the record handed to it,
 * so saving is left to its caller.
 */
#include "server/accounts/prizes/events.h"

#include <algorithm>

#include "core/arith.h"
#include "core/log.h"
#include "rules/common/table_value.h"
#include "rules/items/seam.h"
#include "rules/stats/stats.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/prizes/pools.h"
#include "server/accounts/prizes/redeem.h"

namespace ks2::server::accounts {

namespace tv = rules::table_value;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

// A block that is not an object counts as all zeros, so the payout then pays nothing and still
// answers a full receipt.
std::int64_t figure(const Json& rewards, std::string_view key) {
  return rewards.is_object() ? tv::stored_member(rewards, key) : 0;
}

}  // namespace

std::optional<Json> grant_event_rewards(CharacterStore& store, std::string_view identity_hex,
                                        std::int64_t char_id, const Json& rewards) {
  const Json* c = store.record(identity_hex, char_id);
  if (!c) return std::nullopt;
  const std::int64_t level = tv::stored_member(*c, "level");
  Json got = Json::object();
  got["exp"] = 0;
  got["levels"] = 0;
  // A stored level of 0 is told as 1; this value stands unless the exp grant below replaces it.
  got["level"] = level == 0 ? 1 : level;
  got["gold"] = 0;
  got["balance"] = 0;
  got["items"] = Json::array();
  got["slots"] = Json::array();
  got["rare"] = Json::array();
  got["pet_exp"] = 0;
  got["pet_levels"] = 0;
  got["pet_level"] = 0;
  got["redeem_points"] = 0;
  got["points_balance"] = tv::stored_member(*c, "redeem_points");
  got["contribution"] = 0;
  got["contribution_balance"] = tv::stored_member(*c, "contribution");

  // Loot.
  if (rewards.is_object()) {
    if (const auto it = rewards.find("loot"); it != rewards.end() && !it->is_null()) {
      const Json character = *c;  // the roll reads a copy: the grants below move records
      const LootRoll roll = roll_loot(character, *it, store.services().rng);
      for (const auto& hit : roll.prizes) {
        const auto added = add_item(store, identity_hex, char_id, hit.item, hit.qty);
        // A prize that could not be added is left out of the receipt, the rare list and the log,
        // and the remaining prizes still go on.
        if (!added) continue;
        _note_landed(got, hit.item, *added);
        for (const std::int64_t s : added->changed_slots) got["slots"].push_back(s);
        if (hit.announce) got["rare"].push_back(Json::array({hit.item, hit.qty}));
        const std::string name = rules::items_seam::name(hit.item);
        logger()->info("event rewards: id={} loot: {} x {} ({}){}", char_id, hit.qty, hit.item, name,
                       hit.announce ? " -- announced" : "");
      }
    }
  }
  // Redeem Points.
  if (const std::int64_t points = figure(rewards, "redeem_points"); points != 0) {
    // The record is looked up again because the loot grants may have moved it, so `c` is not used
    // past this point.
    if (Json* live = store.record(identity_hex, char_id)) {
      // The balance never goes below 0.
      const std::int64_t now =
          std::max<std::int64_t>(0, saturating_add(tv::stored_member(*live, "redeem_points"), points));
      (*live)["redeem_points"] = now;
      // The receipt tells the block's figure, not the change made: a balance of 30 with points of
      // -50 ends at 0, and "redeem_points" still says -50.
      got["redeem_points"] = points;
      got["points_balance"] = now;
      // The balance was written straight into the record, not through a grant call, so it is saved
      // here.
      store.save(identity_hex);
    }
  }
  // Contribution.
  if (const std::int64_t points = figure(rewards, "contribution"); points != 0) {
    if (const auto now = grant_contribution(store, identity_hex, char_id, points)) {
      got["contribution"] = points;
      got["contribution_balance"] = *now;
    }
  }
  // Gold.
  if (const std::int64_t gold = figure(rewards, "gold"); gold != 0) {
    got["gold"] = gold;
    got["balance"] = grant_gold(store, identity_hex, char_id, gold).value_or(0);
  }
  // Exp.
  const std::int64_t exp = figure(rewards, "exp");
  if (exp != 0) {
    if (const auto g = grant_exp(store, identity_hex, char_id, exp)) {
      got["exp"] = exp;
      got["levels"] = g->levels;
      got["level"] = std::max<std::int64_t>(1, tv::stored_member(g->record, "level"));
    }
  }
  // The battle pet.
  const std::int64_t pet_exp = rules::stats::pet_exp_for(exp, figure(rewards, "pet_exp"));
  // The pet's figure is worked out from the character's exp as well as the block's own "pet_exp",
  // so a block without "pet_exp" may still reach this.
  if (pet_exp != 0) {
    if (Json* live = store.record(identity_hex, char_id)) {
      // Without a battle pet nothing is granted: the pet members stay 0 and "pet_uid" is absent
      // from the receipt.
      if (const Json* pet = battle_pet(*live)) {
        const std::int64_t uid = tv::stored_member(*pet, "uid");
        if (const auto g = grant_pet_exp(store, identity_hex, char_id, uid, pet_exp)) {
          got["pet_exp"] = pet_exp;
          got["pet_levels"] = g->levels;
          got["pet_level"] = std::max<std::int64_t>(1, tv::stored_member(g->record, "level"));
          got["pet_uid"] = uid;
        }
      }
    }
  }
  logger()->info("event rewards: id={} -> {}", char_id, dumps(got));
  return got;
}

// The record keeps the last round given, and the next is that round modulo the cap, plus 1. With a
// cap of 10, nothing stored gives 1, 9 gives 10, and 10 wraps to 1. A cap lowered to 5 over a
// stored 8 gives 4, so the answer stays within 1 to the cap.
std::int64_t note_quest_round(Json& character, const Json& quest_id, const Json& streak) {
  std::int64_t cap = streak.is_object() ? tv::stored_member(streak, "rounds") : 0;
  if (cap == 0) cap = 10;
  // A negative "rounds" becomes 1, which keeps the modulo below off a zero or negative divisor.
  cap = std::max<std::int64_t>(cap, 1);
  Json& rounds = character["quest_rounds"];
  if (!rounds.is_object()) rounds = Json::object();
  // A string id is used bare, since dump() would put quotes around it; the number 42 and the
  // string "42" therefore share one counter.
  const std::string key = quest_id.is_string() ? quest_id.get<std::string>() : quest_id.dump();
  const std::int64_t round = core::floor_mod(tv::stored_member(rounds, key), cap) + 1;
  rounds[key] = round;
  return round;
}

// The call is qualified with the namespace because this member's name hides the free function of
// the same name.
std::int64_t RecordQuestRounds::note_quest_round(Json& character, std::int64_t quest_id, const Json& streak) {
  return accounts::note_quest_round(character, Json(quest_id), streak);
}

}  // namespace ks2::server::accounts
