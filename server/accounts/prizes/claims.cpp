#include "server/accounts/prizes/claims.h"

#include <functional>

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

// What the claim hands, on the record of `before` (its copy before the hand-out), made
// durable with its line (`line`, written first): true when it stands. A commit that fails
// (the record or the line not kept) puts the record back as `before`; the caller then takes
// its claim back and refuses, so that neither stands.
bool handed_with_line(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                      const Json& before, const std::function<void()>& line) {
  line();
  try {
    store.commit();
  } catch (const core::Error& e) {
    logger()->error("claim: id={} the hand-out could not be written, it is put back and refused: {}", char_id,
                    e.what());
    if (Json* c = store.record(identity_hex, char_id)) *c = before;
    try {
      store.save(identity_hex);
    } catch (const core::Error& again) {
      logger()->error("claim: id={} the put-back waits for the store's next write: {}", char_id,
                      again.what());
    }
    return false;
  }
  // It stands: the whole file is written after it at once. A write
  // that fails stays pending and is retried by the store.
  try {
    store.flush();
  } catch (const core::Error& e) {
    logger()->error("claim: the character store could not be written at once ({}); it stays pending",
                    e.what());
  }
  return true;
}

// Takes a claim back whose hand-out was refused; a claim store that cannot write it keeps
// the claim, paid nothing, and the log says so.
void take_back(std::string_view what, std::int64_t char_id, const std::function<void()>& forget) {
  try {
    forget();
  } catch (const core::Error& e) {
    logger()->error("{}: id={} the claim could not be taken back, it stands unpaid: {}", what, char_id,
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
  // The claim first, saved; a store that cannot take it refuses and nothing is handed. The
  // hand-out then goes to disk with its line, or is refused with the claim taken back.
  Json rec_before;
  try {
    rec_before = daily::record(identity_hex);
    if (keys) {
      daily::take_keys(identity_hex);
    } else {
      daily::note_claim(identity_hex, count, day, moment);
    }
  } catch (const core::Error& e) {
    logger()->error("daily blessings: id={} {} not recorded, nothing handed: {}", char_id, what, e.what());
    return refused(mentor::REDEEM_POOL_EMPTY, balance);
  }
  const Json before = *store.record(identity_hex, char_id);
  add_item(store, identity_hex, char_id, item, count);
  if (!handed_with_line(store, identity_hex, char_id, before, [&] {
        core::log::audit(logger())->info("daily blessings: id={} {} -> {} x {}", char_id, what, count, item);
      })) {
    take_back("daily blessings", char_id, [&] { daily::put_back(identity_hex, rec_before); });
    return refused(mentor::REDEEM_POOL_EMPTY, balance);
  }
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
  const Json before = *store.record(identity_hex, char_id);
  try {
    guildwar::note_claim(identity_hex, char_id, moment);
  } catch (const core::Error& e) {
    logger()->error("guild war reward: id={} not recorded, nothing paid: {}", char_id, e.what());
    return refused(mentor::REDEEM_POOL_EMPTY, balance);
  }
  grant_gold(store, identity_hex, char_id, gold);
  if (contribution != 0) grant_contribution(store, identity_hex, char_id, contribution);
  if (!handed_with_line(store, identity_hex, char_id, before, [&] {
        core::log::audit(logger())->info("guild war reward: id={} {} -> {} gold, {} contribution", char_id,
                                         guildwar::step_key(*reward.step), gold, contribution);
      })) {
    take_back("guild war reward", char_id, [&] { guildwar::forget_claim(identity_hex, char_id, moment); });
    return refused(mentor::REDEEM_POOL_EMPTY, balance);
  }
  return {mentor::REDEEM_OK, mentor::PRIZE_GOLD, gold, balance, {}};
}

}  // namespace ks2::server::accounts
