/*
 * Pays a reward block to a character: items, gold, experience, forging, skill tier and points,
 * standing, talent and Guild EXP, in that order. The quest and delivery grants each build a block
 * from the definition and pass it to pay_rewards, which filters it and runs the steps over one
 * shared RewardResult. The steps fetch the record from the store again instead of handing a
 * pointer along, because the grants in between write it. A figure of 0 means nothing to pay, and a
 * neighbour that is not wired in costs only its own part. Party loot skips this path and pays
 * rolled prizes alone.
 */
#include "server/accounts/quests/payout.h"

#include <cmath>
#include <limits>
#include <string>

#include "core/error.h"
#include "core/log.h"
#include "rules/items/seam.h"
#include "rules/quests/definitions.h"
#include "rules/quests/errands.h"
#include "rules/quests/picks.h"
#include "rules/quests/rewards.h"
#include "rules/skills/skills.h"
#include "rules/stats/stats.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/character/talent.h"
#include "server/accounts/character/titles.h"
#include "server/accounts/crafting/forging.h"
#include "server/accounts/prizes/pools.h"
#include "server/accounts/store/cycle.h"
#include "server/accounts/store/services.h"

namespace ks2::server::accounts {

namespace quests = rules::quests;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

// Keys that checked_block turns into plain integers or drops. A new whole-number key belongs here
// too, or a malformed value reaches its step unreported and is read as 0.
constexpr const char* INT_KEYS[] = {
    "gold",         "exp",   "pet_exp",       "share_reborn", "forging_exp", "skill_tier", "redeem_points",
    "contribution", "title", "deific_points", "talent",       "talent_from", "guild_exp",  "no_exp_from"};
constexpr const char* REAL_KEYS[] = {"exp_share", "pet_exp_share"};

// Null and false both mean "not set". A 0 is a set value, which matters for share_reborn.
bool absent(const Json& v) {
  return v.is_null() || (v.is_boolean() && !v.get<bool>());
}

// Missing keys are fine, since each may be left out; the block itself must be an object, and a key
// that is set must hold a number.
bool numbers_in(const Json& block, std::initializer_list<const char*> keys) {
  if (!block.is_object()) return false;
  for (const char* k : keys) {
    const Json& v = core::member(block, k);
    if (!absent(v) && !v.is_number()) return false;
  }
  return true;
}

// A real rounded half to even and held within the 64-bit range.
std::int64_t held_round(double x) {
  if (std::isnan(x)) return 0;
  const double r = std::nearbyint(x);
  // The bound is 2^63, the first double past the largest 64-bit integer. Converting a real outside
  // the range, or NaN, is undefined behaviour, so these are caught before the cast.
  if (r >= 9.2233720368547748e18) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9.2233720368547748e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

// Missing, false and unreadable values all come back as 0, which the steps take as "do not pay
// this".
std::int64_t figure(const Json& block, std::string_view key) {
  const Json& v = core::member(block, key);
  return absent(v) ? 0 : integer_of(v).value_or(0);
}
double real(const Json& block, std::string_view key) {
  const Json& v = core::member(block, key);
  return v.is_number() ? v.get<double>() : 0.0;
}

void add_slots(RewardResult& r, const Added& a) {
  r.slots.insert(r.slots.end(), a.changed_slots.begin(), a.changed_slots.end());
}

// Adding 10 units of which 6 land, 3 queue and 1 is lost puts (type, 6) in items and (type, 3) in
// waiting, and adds 3 to queued and 1 to lost. The two totals become set on the first call even
// when they are 0, while waiting appears only once something has queued.
void note_landed(RewardResult& r, std::int64_t type, const Added& a) {
  if (a.landed > 0) r.items.emplace_back(type, a.landed);
  if (a.queued > 0) {
    if (!r.waiting) r.waiting.emplace();
    r.waiting->emplace_back(type, a.queued);
  }
  r.queued = saturating_add(r.queued.value_or(0), a.queued);
  r.lost = saturating_add(r.lost.value_or(0), a.lost);
}

Json pairs_json(const ItemPairs& p) {
  Json out = Json::array();
  for (const auto& [t, n] : p) out.push_back(Json::array({t, n}));
  return out;
}

// The exp step: fills the exp, pet and streak keys.
void pay_exp(CharacterStore& store, const PayoutNeighbours& with, std::string_view identity_hex,
             std::int64_t char_id, std::int64_t quest_id, std::int64_t level, const Json& block,
             RewardResult& r) {
  auto log = logger();
  Json* c = store.record(identity_hex, char_id);
  if (!c) return;
  const std::int64_t reborn = int_field(*c, "reborn");
  const Json& scale = core::member(block, "scale");
  const Json& streak = core::member(block, "streak");
  const bool streaked = core::truthy(streak);
  const bool flat = core::truthy(core::member(block, "flat_exp"));
  // Rolled once and used for both the character's and the pet's figure, so the two swing together.
  // A streak quest takes a fixed 1.0 instead, so its growth from round to round is not blurred by
  // chance.
  const double roll = streaked ? 1.0 : quests::exp_roll(store.services().rng);
  const double exp_share = real(block, "exp_share");
  const double pet_share = real(block, "pet_exp_share");
  // An explicit share_reborn of 0 is kept as 0; only an unset one falls back to the character's
  // own value.
  const std::int64_t share_reborn =
      absent(core::member(block, "share_reborn")) ? reborn : figure(block, "share_reborn");
  const std::int64_t n =
      (exp_share != 0 || pet_share != 0) ? rules::stats::exp_to_next(level, share_reborn) : 0;

  // Shared by the character's and the pet's figure: scale for level, then jitter, and then, unless
  // flat_exp is set, the adjustment for level and reborn.
  auto shape = [&](std::int64_t base) {
    std::int64_t f = quests::jitter_exp(quests::scaled_exp(base, level, scale), roll, base, scale);
    if (!flat) f = rules::stats::scaled_exp_for(f, level, reborn);
    return f;
  };
  std::int64_t base = figure(block, "exp");
  // A share is a part of the exp needed for the next level, added to the fixed figure before
  // shaping. With n at 2000, exp_share 0.05 and exp 500, the base is 600.
  if (exp_share != 0) base = saturating_add(base, held_round(static_cast<double>(n) * exp_share));
  std::int64_t fig = shape(base);
  double bonus = quests::quest_exp_bonus(quest_id);
  const bool cut = quests::exp_cut_off(block, level);
  // A turn-in whose exp is cut off notes no round, so the streak does not advance on it.
  if (streaked && !cut) {
    const std::int64_t round = with.rounds ? with.rounds->note_quest_round(*c, quest_id, streak) : 0;
    if (!with.rounds)
      log->warn("grant_rewards: id={} quest {} -- no round counter, the streak is not counted", char_id,
                quest_id);
    store.save(identity_hex);
    // With a step of 0.1 in round 3 the lift is 0.3: streak_pct reports 30 and the bonus is
    // multiplied by 1.3. Without a round counter the round is 0 and the bonus stays as it was.
    const double lift = quests::streak_step(block, level) * static_cast<double>(round);
    r.streak = round;
    r.streak_pct = held_round(100.0 * lift);
    bonus *= 1.0 + lift;
  }
  // Kept apart from `fig` because the pet's step below needs the figure before swift_exp has
  // touched it; the pet's exp then goes through swift_exp on its own.
  const std::int64_t bonused = held_round(static_cast<double>(fig) * bonus);
  fig = quests::swift_exp(*c, bonused, block);
  if (cut) {
    log->info("grant_rewards: id={} quest {} pays no exp at level {} (no_exp_from {})", char_id, quest_id,
              level, core::member(block, "no_exp_from").dump());
    fig = 0;
  }
  if (fig != 0) {
    // The result is filled only when the grant went through, so a failed one reports 0 exp instead
    // of a payment that was not made.
    if (auto g = grant_exp(store, identity_hex, char_id, fig)) {
      r.exp = fig;
      r.levels = g->levels;
      r.level = int_field(g->record, "level", 1);
    }
  }
  // grant_exp has changed the record since it was last read, so the pointer is fetched anew before
  // the pet's keys are used.
  c = store.record(identity_hex, char_id);
  if (!c) return;
  std::int64_t pbase =
      saturating_add(figure(block, "pet_exp"), held_round(static_cast<double>(n) * pet_share));
  // The pet's figure takes the same bonus as the character's, including any streak lift.
  std::int64_t pfig = held_round(static_cast<double>(shape(pbase)) * bonus);
  const std::int64_t uid = int_field(*c, "active_pet");
  if (core::truthy(core::member(block, "pet_catch_up")) && uid != 0) {
    if (const Json* pet = find_pet(*c, uid)) {
      // The level is the one passed in, from before this reward's exp was paid. A pet without a
      // stored level counts as level 1.
      pfig = rules::stats::pet_catch_up(pfig, level, std::max<std::int64_t>(1, int_field(*pet, "level", 1)));
    }
  }
  pfig = rules::stats::pet_exp_for(bonused, pfig);
  pfig = quests::swift_exp(*c, pfig, block);
  if (cut) pfig = 0;
  const std::int64_t paid_uid = int_field(*c, "active_pet");
  // Needs an active pet that is really on the record; a uid whose pet is gone pays nothing.
  if (pfig != 0 && paid_uid != 0 && find_pet(*c, paid_uid)) {
    if (!with.pet_exp) {
      log->warn("grant_rewards: id={} quest {} -- no pet exp grant, {} pet exp not paid", char_id, quest_id,
                pfig);
    } else if (auto g = with.pet_exp->grant_pet_exp(identity_hex, char_id, paid_uid, pfig)) {
      r.pet_exp = pfig;
      r.pet_levels = g->levels;
      r.pet_level = int_field(g->record, "level", 1);
      r.pet_uid = paid_uid;
    }
  }
}

// The rolled loot's prizes, into the bag (or the queue).
void pay_prizes(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                std::int64_t quest_id, const std::vector<rules::treasure::Prize>& prizes, RewardResult& r) {
  // Used for a character's own loot and for party loot alike. A prize that cannot be added is
  // skipped and the rest are still paid. An announced prize is listed in rare with its full rolled
  // quantity, however much of it landed.
  for (const auto& p : prizes) {
    const auto a = add_item(store, identity_hex, char_id, p.item, p.qty);
    if (!a) continue;
    note_landed(r, p.item, *a);
    add_slots(r, *a);
    if (p.announce) r.rare.emplace_back(p.item, p.qty);
    core::log::audit(logger())->info("grant_rewards: id={} quest {} loot: {} x {} ({}){}", char_id, quest_id,
                                     p.qty, p.item, rules::items_seam::name(p.item),
                                     p.announce ? " -- announced" : "");
  }
}

// The fixed items and the rolled loot.
void pay_items(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
               std::int64_t quest_id, const Json& block, RewardResult& r) {
  auto log = logger();
  // Fixed items.
  for (const Json& e : core::member(block, "items").is_array() ? block["items"] : Json::array()) {
    const std::int64_t type = e.is_object() ? integer_of(core::member(e, "type")).value_or(0) : 0;
    const std::int64_t qty = e.is_object() ? integer_of(core::member(e, "qty")).value_or(0) : 0;
    // An element that is not an object was read as type 0 and qty 0 above, so it ends here too. An
    // item without a name counts as unknown, and only that element is skipped.
    if (qty <= 0 || type == 0 || rules::items_seam::name(type).empty()) {
      log->warn("grant_rewards: quest {} has an unknown reward item {}", quest_id, repr(e.dump()));
      continue;
    }
    const auto a = add_item(store, identity_hex, char_id, type, qty);
    if (!a) continue;
    note_landed(r, type, *a);
    add_slots(r, *a);
    if (core::truthy(core::member(e, "announce"))) r.rare.emplace_back(type, qty);
  }
  // Loot.
  if (core::truthy(core::member(block, "loot"))) {
    // Read after the fixed items are in, so the loot is rolled against the record as they left it.
    const Json* c = store.record(identity_hex, char_id);
    pay_prizes(store, identity_hex, char_id, quest_id,
               roll_loot(*c, block["loot"], store.services().rng).prizes, r);
  }
}

// The forging EXP and the forging ore.
void pay_forging(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                 std::int64_t quest_id, const Json& block, RewardResult& r) {
  auto log = logger();
  // Forging EXP.
  if (const std::int64_t fx = figure(block, "forging_exp"); fx != 0) {
    // Taken before the grant, as the levels gained are the difference: from 4 to 6 reports 2.
    const std::int64_t before = forging_level_of(store.record(identity_hex, char_id));
    if (auto bal = grant_forging_exp(store, identity_hex, char_id, fx)) {
      const std::int64_t now = forging_level_of(store.record(identity_hex, char_id));
      r.forging_exp = fx;
      r.forging_balance = *bal;
      r.forging_levels = now - before;
      r.forging_level = now;
    }
  }
  // Forging ore.
  if (core::truthy(core::member(block, "forging_ore"))) {
    std::vector<std::pair<std::int64_t, std::int64_t>> due;
    // checked_block does not test forging_ore, so a malformed one shows itself here. Catching the
    // error leaves the list empty and lets the remaining steps of the payout run.
    try {
      due =
          _forging_ore_due(*store.record(identity_hex, char_id), block["forging_ore"], store.services().rng);
    } catch (const core::Error& e) {
      log->warn("grant_rewards: id={} quest {} key forging_ore: {} -- skipped", char_id, quest_id, e.what());
    }
    for (const auto& [ore, qty] : due) {
      if (const auto a = add_item(store, identity_hex, char_id, ore, qty)) {
        r.items.emplace_back(ore, qty);
        add_slots(r, *a);
      }
    }
  }
}

// The skill tier and the redeem points, both on the character's own record.
void pay_tier_and_points(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                         std::int64_t quest_id, const Json& block, RewardResult& r) {
  auto log = logger();
  // The skill tier: only upward, only to the trainer's or the drow's.
  if (const std::int64_t tier = figure(block, "skill_tier");
      tier == rules::skills::TIER_TRAINER || tier == rules::skills::TIER_DROW) {
    Json* c = store.record(identity_hex, char_id);
    // Paying the same tier again, or a lower one, changes nothing and reports nothing.
    if (tier > rules::skills::tier_of(*c)) {
      (*c)[std::string(rules::skills::TIER_FIELD)] = tier;
      store.save(identity_hex);
      r.skill_tier = tier;
      log->info("grant_rewards: id={} quest {} opened skill tier {} ({} skills)", char_id, quest_id, tier,
                rules::skills::loadout(*c).size());
    }
  }
  if (const std::int64_t pts = figure(block, "redeem_points"); pts != 0) {
    Json* c = store.record(identity_hex, char_id);
    // The sum stops at the 64-bit limit instead of wrapping round.
    const std::int64_t bal = saturating_add(int_field(*c, "redeem_points"), pts);
    (*c)["redeem_points"] = bal;
    store.save(identity_hex);
    r.redeem_points = pts;
    r.points_balance = bal;
  }
}

// What the neighbours keep or grant: the guild contribution, the title, the Deific points.
void pay_standing(CharacterStore& store, const PayoutNeighbours& with, std::string_view identity_hex,
                  std::int64_t char_id, std::int64_t quest_id, const Json& block, RewardResult& r) {
  auto log = logger();
  if (const std::int64_t cp = figure(block, "contribution"); cp != 0) {
    // A missing neighbour is logged with the amount that was not paid, and the rest of the reward
    // goes on; the other neighbour steps follow the same pattern.
    if (!with.contribution) {
      log->warn("grant_rewards: id={} quest {} -- no contribution grant, {} not paid", char_id, quest_id, cp);
    } else if (auto bal = with.contribution->grant_contribution(identity_hex, char_id, cp)) {
      r.contribution = cp;
      r.contribution_balance = *bal;
    }
  }
  // The title is reported only when grant_title accepts it, so a refused one leaves the field at
  // its default.
  if (const std::int64_t t = figure(block, "title");
      t != 0 && grant_title(store, identity_hex, char_id, t, true)) {
    r.title = t;
  }
  if (const std::int64_t dp = figure(block, "deific_points"); dp != 0) {
    if (!with.deific_points) {
      log->warn("grant_rewards: id={} quest {} -- no Deific board, {} points not paid", char_id, quest_id,
                dp);
    } else {
      r.deific_points = dp;
      r.deific_total = with.deific_points(identity_hex, char_id,
                                          text_field(*store.record(identity_hex, char_id), "name"), dp);
    }
  }
}

// The talent, or the ladder's talent for this turn-in.
void pay_talent(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                std::int64_t quest_id, std::int64_t level, const Json& block, RewardResult& r) {
  std::int64_t t = quests::talent_due(block, level);
  // The ladder's answer replaces the plain talent worked out above, even when it is 0. The ladder
  // is asked with the turn-ins made before this one: the first asks with 0 and stores 1, the
  // second asks with 1.
  if (core::truthy(core::member(block, "talent_ladder"))) {
    Json* c = store.record(identity_hex, char_id);
    Json& rounds = (*c)["quest_rounds"];
    if (!rounds.is_object()) rounds = Json::object();
    const std::string key = std::to_string(quest_id);
    const std::int64_t done = int_field(rounds, key);
    t = quests::ladder_talent(block, done);
    // Counted whether or not this turn-in earns talent, since the ladder goes by turn-ins and not
    // by payments.
    rounds[key] = saturating_add(done, 1);
  }
  if (t != 0) {
    if (auto bal = grant_talent(store, identity_hex, char_id, t)) {
      r.talent = t;
      r.talent_balance = *bal;
    }
  }
}

// The Guild EXP.
void pay_guild_exp(CharacterStore& store, const PayoutNeighbours& with, std::string_view identity_hex,
                   std::int64_t char_id, std::int64_t quest_id, const Json& block, RewardResult& r) {
  auto log = logger();
  // The guild store changes beside this one; both are written now, this first.
  if (const std::int64_t gx = figure(block, "guild_exp"); gx != 0) {
    if (!with.guild_exp) {
      log->warn("grant_rewards: id={} quest {} -- no guild store, {} Guild EXP not paid", char_id, quest_id,
                gx);
    } else if (auto gid = with.guild_exp(*store.record(identity_hex, char_id), gx)) {
      // Reached only when the guild hook returned a guild id; with none, nothing is reported and
      // no write is forced.
      r.guild_exp = gx;
      r.guild_id = *gid;
      SaveCycle cycle;
      cycle.add(save_step(store));
      if (with.flush_guilds) cycle.add(flush_step(with.flush_guilds));
      // The ids are captured by value and the logger is fetched inside, so the callback needs
      // nothing from this function's frame. An error is only logged: the Guild EXP stays granted
      // in memory.
      cycle.run([char_id, quest_id](std::optional<std::string> error) {
        if (error)
          logger()->warn("grant_rewards: id={} quest {} -- Guild EXP not yet on disk: {}", char_id, quest_id,
                         *error);
      });
    }
  }
}

}  // namespace

// The keys in this block are present even at 0. The optional ones after it are written only when a
// step set them, so a reader can tell "queued 0" from "no items were handled".
Json RewardResult::to_json() const {
  Json j = {{"exp", exp},
            {"levels", levels},
            {"level", level},
            {"gold", gold},
            {"balance", balance},
            {"items", pairs_json(items)},
            {"slots", slots},
            {"skill_tier", skill_tier},
            {"pet_exp", pet_exp},
            {"pet_levels", pet_levels},
            {"pet_level", pet_level},
            {"pet_uid", pet_uid},
            {"forging_exp", forging_exp},
            {"forging_balance", forging_balance},
            {"redeem_points", redeem_points},
            {"points_balance", points_balance},
            {"contribution", contribution},
            {"contribution_balance", contribution_balance},
            {"talent", talent},
            {"talent_balance", talent_balance},
            {"title", title},
            {"guild_exp", guild_exp},
            {"guild_id", guild_id},
            {"deific_points", deific_points},
            {"deific_total", deific_total},
            {"rare", pairs_json(rare)}};
  if (waiting) j["waiting"] = pairs_json(*waiting);
  if (queued) j["queued"] = *queued;
  if (lost) j["lost"] = *lost;
  if (streak) j["streak"] = *streak;
  if (streak_pct) j["streak_pct"] = *streak_pct;
  if (forging_levels) j["forging_levels"] = *forging_levels;
  if (forging_level) j["forging_level"] = *forging_level;
  return j;
}

// Works on a copy and drops faulty keys one by one, so a bad streak does not cost the character
// its gold. Anything that is not an object becomes an empty block. A whole number written as text,
// such as "250", is turned into 250, so the later steps meet plain integers.
Json checked_block(const Json& rewards, std::int64_t char_id, std::int64_t quest_id) {
  if (!rewards.is_object()) return Json::object();
  Json out = rewards;
  auto drop = [&](const std::string& key, std::string_view why) {
    // Logged before the erase, as the message shows the value that is about to go.
    logger()->warn("grant_rewards: id={} quest {} key {} holds {}, {} -- skipped", char_id, quest_id, key,
                   log_safe(out[key].dump()), why);
    out.erase(key);
  };
  for (const char* k : INT_KEYS) {
    if (!out.contains(k) || absent(out[k])) continue;
    if (out[k].is_object() || out[k].is_array() || !integer_of(out[k])) {
      drop(k, "not a whole number");
    } else {
      out[k] = *integer_of(out[k]);
    }
  }
  for (const char* k : REAL_KEYS)
    if (out.contains(k) && !absent(out[k]) && !out[k].is_number()) drop(k, "not a number");
  if (out.contains("scale") && !absent(out["scale"]) &&
      !numbers_in(out["scale"], {"from_level", "to_level", "max_exp"}))
    drop("scale", "not a scale of numbers");
  if (out.contains("talent_ladder") && !absent(out["talent_ladder"]) &&
      !numbers_in(out["talent_ladder"], {"from", "to", "rounds"}))
    drop("talent_ladder", "not a ladder of numbers");
  if (out.contains("streak") && !absent(out["streak"])) {
    const Json& s = out["streak"];
    const Json& step = core::member(s, "step");
    // A step may be one number or a list; a list must not be empty and is judged by its first and
    // last elements.
    const bool step_ok =
        absent(step) || step.is_number() ||
        (step.is_array() && !step.empty() && step.front().is_number() && step.back().is_number());
    if (!numbers_in(s, {"rounds"}) || !step_ok) drop("streak", "not a streak of numbers");
  }
  if (out.contains("items") && !absent(out["items"]) && !out["items"].is_array()) drop("items", "not a list");
  if (out.contains("loot") && !absent(out["loot"])) {
    // loot_fault answers with the reason when the loot is malformed, and that text goes into the
    // log as it is.
    if (auto fault = loot_fault(out["loot"])) drop("loot", *fault);
  }
  return out;
}

RewardResult pay_rewards(CharacterStore& store, const PayoutNeighbours& with, std::string_view identity_hex,
                         std::int64_t char_id, std::int64_t quest_id, const Json& rewards) {
  RewardResult r;
  Json* c = store.record(identity_hex, char_id);
  // A missing character or an empty reward returns the default result without a log line.
  if (!c || !rewards.is_object() || rewards.empty()) return r;
  auto log = logger();
  const Json block = checked_block(rewards, char_id, quest_id);
  // Read once before anything is paid, so the level rules go by the level at turn-in. A character
  // at 29 whom this exp lifts to 30 still has its talent judged at 29.
  const std::int64_t level = int_field(*c, "level", 1);

  pay_items(store, identity_hex, char_id, quest_id, block, r);
  // Gold.
  if (const std::int64_t gold = figure(block, "gold"); gold != 0) {
    r.gold = gold;
    r.balance = grant_gold(store, identity_hex, char_id, gold).value_or(0);
  }
  pay_exp(store, with, identity_hex, char_id, quest_id, level, block, r);
  pay_forging(store, identity_hex, char_id, quest_id, block, r);
  pay_tier_and_points(store, identity_hex, char_id, quest_id, block, r);
  pay_standing(store, with, identity_hex, char_id, quest_id, block, r);
  pay_talent(store, identity_hex, char_id, quest_id, level, block, r);
  pay_guild_exp(store, with, identity_hex, char_id, quest_id, block, r);
  log->info("grant_rewards: id={} quest {} -> {}", char_id, quest_id, r.to_json().dump());
  return r;
}

RewardResult grant_rewards(CharacterStore& store, const PayoutNeighbours& with, std::string_view identity_hex,
                           std::int64_t char_id, std::int64_t quest_id, const Json& pick, bool member) {
  const std::optional<Json> quest = quests::quest_def(quest_id);
  // For an unknown quest this passes null, which pay_rewards answers with an empty result.
  if (!quest) return pay_rewards(store, with, identity_hex, char_id, quest_id, Json());
  Json block = core::member(*quest, "rewards").is_object() ? (*quest)["rewards"] : Json::object();
  // Member rewards replace the whole block and are not merged into it. A null leaves the ordinary
  // rewards in force, while any other value that is not an object pays nothing.
  if (member && quest->contains("member_rewards") && !(*quest)["member_rewards"].is_null()) {
    block = (*quest)["member_rewards"].is_object() ? (*quest)["member_rewards"] : Json::object();
  }
  if (pick.is_object() && !pick.empty()) {
    // pick_rewards reads the mark under a "pick" key, as in a log entry, so the bare mark is
    // wrapped first.
    const Json own = quests::pick_rewards(*quest, Json{{"pick", pick}});
    if (own.is_object() && !own.empty()) {
      logger()->info("grant_rewards: id={} quest {} pays the mark's own {} over {}", char_id, quest_id,
                     own.dump(), block.dump());
      // Laid over key by key: a block of gold 100 and exp 50 with an own gold of 300 pays gold 300
      // and exp 50.
      for (const auto& [k, v] : own.items()) block[k] = v;
    }
  }
  return pay_rewards(store, with, identity_hex, char_id, quest_id, block);
}

// Rolls once for the whole party and pays a single receiver. The number returned with the result
// is that receiver's index in `members`.
std::optional<std::pair<std::size_t, RewardResult>> grant_party_loot(
    CharacterStore& store, const std::vector<std::pair<std::string, std::int64_t>>& members,
    std::int64_t quest_id) {
  const std::optional<Json> quest = quests::quest_def(quest_id);
  // The two branches differ in kind, so the conditional makes a temporary copy, and binding it to
  // the reference keeps it alive to the end of the function.
  const Json& loot = quest ? core::member(core::member(*quest, "rewards"), "loot") : Json();
  if (!core::truthy(loot)) return std::nullopt;
  std::vector<const Json*> records;
  // One pointer per member in the same order, without dropping any that come back null: the
  // receiver's index from the roll is used on `members` below.
  for (const auto& [identity, id] : members) records.push_back(store.record(identity, id));
  const std::optional<PartyLoot> rolled = roll_party_loot(records, loot, store.services().rng);
  if (!rolled) return std::nullopt;
  const auto& [identity, id] = members[rolled->receiver];
  RewardResult r;
  pay_prizes(store, identity, id, quest_id, rolled->roll.prizes, r);
  core::log::audit(logger())->info(
      "grant_party_loot: quest {} party loot of {} member(s) paid to character {}", quest_id, members.size(),
      id);
  return std::pair{rolled->receiver, std::move(r)};
}

RewardResult grant_delivery(CharacterStore& store, const PayoutNeighbours& with,
                            std::string_view identity_hex, std::int64_t char_id, std::int64_t quest_id) {
  const std::optional<Json> quest = quests::quest_def(quest_id);
  std::optional<Json> block;
  if (quest) block = quests::roll_delivery(*quest, store.services().rng);
  if (block && block->is_object() && !block->empty())
    core::log::audit(logger())->info("grant_delivery: id={} quest {} rolled {}", char_id, quest_id,
                                     block->dump());
  // Where nothing was rolled, or the quest is unknown, a null block goes in and nothing is paid.
  return pay_rewards(store, with, identity_hex, char_id, quest_id, block.value_or(Json()));
}

}  // namespace ks2::server::accounts
