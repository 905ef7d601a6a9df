#include "server/accounts/prizes/claims.h"

#include "core/error.h"
#include "core/log.h"
#include "rules/common/table_value.h"
#include "rules/dailyblessing/dailyblessing.h"
#include "rules/guildwar/calendar.h"
#include "rules/guildwar/rewards.h"
#include "rules/mentor/pact.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/character/growth.h"

namespace ks2::server::accounts {

namespace mentor = rules::mentor;
namespace daily = rules::dailyblessing;
namespace guildwar = rules::guildwar;
namespace tv = rules::table_value;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

RedeemResult refused(std::uint32_t reason, std::int64_t balance) {
  return {reason, mentor::PRIZE_NONE, 0, balance, {}};
}

// Writes what the claim handed at once, beside the claim store's own write. A write that
// fails now stays pending and is retried by the store; the claim stands either way.
void flush_now(CharacterStore& store) {
  try {
    store.flush();
  } catch (const core::Error& e) {
    logger()->error("claim: the character store could not be written at once ({}); it stays pending",
                    e.what());
  }
}

}  // namespace

RedeemResult daily_blessing(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                            std::string_view what, std::int64_t balance,
                            std::optional<std::string_view> day_key, std::optional<double> epoch) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return refused(mentor::REDEEM_NO_POOL, balance);
  const bool keys = what == "keys";
  const double moment = epoch.value_or(store.now());
  std::int64_t item = keys ? daily::KEY : daily::CHEST;
  std::int64_t count = 0;
  std::string day;
  try {
    const Json rec = daily::record(identity_hex);
    if (keys) {
      count = tv::stored_member(rec, "keys");
    } else {
      day = day_key && !day_key->empty() ? std::string(*day_key) : daily::today(moment);
      count = daily::next_day(rec, day, moment);
    }
  } catch (const core::Error& e) {
    logger()->error("daily blessings: id={} {} refused: {}", char_id, what, e.what());
    return refused(mentor::REDEEM_POOL_EMPTY, balance);
  }
  if (count <= 0) return refused(keys ? mentor::REDEEM_POOL_EMPTY : mentor::REDEEM_NO_LUCK, balance);
  if (!bag_room((*c)["inventory"], item, count, open_slots(store, c)))
    return {mentor::REDEEM_NO_ROOM, mentor::PRIZE_ITEM, item, balance, {}};
  // The claim first, saved; a store that cannot take it refuses and nothing is handed.
  try {
    if (keys) {
      daily::take_keys(identity_hex);
    } else {
      daily::note_claim(identity_hex, count, day, moment);
    }
  } catch (const core::Error& e) {
    logger()->error("daily blessings: id={} {} not recorded, nothing handed: {}", char_id, what, e.what());
    return refused(mentor::REDEEM_POOL_EMPTY, balance);
  }
  add_item(store, identity_hex, char_id, item, count);
  flush_now(store);
  logger()->info("daily blessings: id={} {} -> {} x {}", char_id, what, count, item);
  return {mentor::REDEEM_OK, mentor::PRIZE_ITEM, item, balance, {{item, count}}};
}

RedeemResult claim_war_reward(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                              std::int64_t balance, std::optional<double> epoch) {
  if (!store.record(identity_hex, char_id)) return refused(mentor::REDEEM_NO_POOL, balance);
  // Undated, the claim is the war's present week: the war's own clock (a harness moves it).
  const double moment = epoch.value_or(guildwar::clock());
  guildwar::Reward reward;
  try {
    reward = guildwar::reward_for(identity_hex, char_id, moment);
  } catch (const core::Error& e) {
    logger()->error("guild war reward: id={} refused: {}", char_id, e.what());
    return refused(mentor::REDEEM_POOL_EMPTY, balance);
  }
  if (reward.verdict == guildwar::Verdict::claimed) return refused(mentor::REDEEM_NO_LUCK, balance);
  if (reward.verdict != guildwar::Verdict::ok || !reward.step)
    return refused(mentor::REDEEM_POOL_EMPTY, balance);
  const std::int64_t gold = guildwar::reward_gold(*reward.step);
  const std::int64_t contribution = guildwar::reward_contribution(*reward.step);
  try {
    guildwar::note_claim(identity_hex, char_id, moment);
  } catch (const core::Error& e) {
    logger()->error("guild war reward: id={} not recorded, nothing paid: {}", char_id, e.what());
    return refused(mentor::REDEEM_POOL_EMPTY, balance);
  }
  grant_gold(store, identity_hex, char_id, gold);
  if (contribution != 0) grant_contribution(store, identity_hex, char_id, contribution);
  flush_now(store);
  logger()->info("guild war reward: id={} {} -> {} gold, {} contribution", char_id,
                 guildwar::step_key(*reward.step), gold, contribution);
  return {mentor::REDEEM_OK, mentor::PRIZE_GOLD, gold, balance, {}};
}

}  // namespace ks2::server::accounts
