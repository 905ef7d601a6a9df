/*
 * Works out what a character may claim from a war week's stored results, and what the Guild Shop
 * refuses. One key from `who` ties the claim together: `note_side` stores it with a guild id on a
 * match, `reward_for` searches the matches for it and asks `reward_step` how far that guild got,
 * and `note_claim` adds it to `claimed`, where `forget_claim` can remove it. The claim calls pick
 * their document by epoch, so a claim must be checked, noted and taken back within the same war
 * week. The shop functions work from tables and their arguments alone.
 */
#include "rules/guildwar/rewards.h"

#include <algorithm>

#include "core/error.h"
#include "core/text.h"
#include "rules/items/named.h"

namespace ks2::rules::guildwar {

namespace {

using core::Json;

struct StepRow {
  std::string_view key;
  std::int64_t gold, contribution;
};
// Indexed by the value of `Step`, so the rows must keep the enum's order.
constexpr std::array<StepRow, 4> STEP_ROWS{{
    {"entered", 1'000'000, 0},
    {"quarter", 2'000'000, 0},
    {"semi", 3'000'000, 0},
    {"champion", 5'000'000, 1'000},
}};
const StepRow& row(Step s) {
  return STEP_ROWS[static_cast<std::size_t>(s)];
}

// Replaces the first occurrence only. The field is matched as literal text, so "{need:,}" must be
// passed exactly as the message spells it.
std::string replaced(std::string_view text, std::string_view field, const std::string& value) {
  std::string out(text);
  const std::size_t at = out.find(field);
  if (at != std::string::npos) out.replace(at, field.size(), value);
  return out;
}

const Json& list_member(const Json& d, std::string_view key) {
  // Static, so the returned reference outlives the call; anything but an array reads as an empty
  // list.
  static const Json EMPTY = Json::array();
  const Json& v = core::member(d, key);
  return v.is_array() ? v : EMPTY;
}

}  // namespace

std::string_view step_key(Step s) {
  return row(s).key;
}
std::int64_t reward_gold(Step s) {
  return row(s).gold;
}
std::int64_t reward_contribution(Step s) {
  return row(s).contribution;
}

std::string who(std::string_view identity_hex, std::int64_t char_id) {
  return std::string(identity_hex) + ":" + std::to_string(char_id);
}

void note_side(Json& m, std::string_view identity_hex, std::int64_t char_id, std::int64_t guild_id) {
  if (!m.contains("sides") || !m["sides"].is_object()) m["sides"] = Json::object();
  m["sides"][who(identity_hex, char_id)] = guild_id;
}

void note_side(const MatchAt& at, std::string_view identity_hex, std::int64_t char_id,
               std::int64_t guild_id) {
  change_match(at, [&](Json& m) {
    note_side(m, identity_hex, char_id, guild_id);
    return true;
  });
}

// A result needs a recorded loss or a won final. A guild that lost in round index 1 gets
// `quarter`; the loser of the final has `furthest` 3 and gets `semi`; a guild that has won so far
// without finishing gets nothing.
std::optional<Step> reward_step(const Json& d, std::int64_t guild_id) {
  std::int64_t furthest = -1;
  bool out = false;
  const Json& rounds = list_member(d, "rounds");
  for (std::size_t r = 0; r < rounds.size(); ++r) {
    // A skipped entry still uses up its index, so `r` stays the true round number.
    if (!rounds[r].is_array()) continue;
    for (const Json& m : rounds[r]) {
      const auto side = [&](const char* key) {
        // A missing or null side reads as 0, so a bye's absent side matches no guild with a
        // nonzero id.
        return whole_member(m, key, 0, std::string("a match's ") + key);
      };
      if (side("blue") != guild_id && side("red") != guild_id) continue;
      furthest = std::max(furthest, static_cast<std::int64_t>(r));
      if (side("loser") == guild_id) out = true;
      if (static_cast<std::int64_t>(r) == ROUNDS - 1 && side("winner") == guild_id) return Step::champion;
    }
  }
  if (furthest < 0 || !out) return std::nullopt;
  return furthest >= 2 ? Step::semi : furthest == 1 ? Step::quarter : Step::entered;
}

Reward reward_for(std::string_view identity_hex, std::int64_t char_id, std::optional<double> epoch) {
  const Json d = doc(epoch);
  const std::string key = who(identity_hex, char_id);
  // Checked before the bracket, so a claim already made answers `claimed` whatever the matches
  // hold.
  for (const Json& c : list_member(d, "claimed"))
    if (c == key) return Reward{Verdict::claimed, std::nullopt};
  std::optional<Step> best;
  for (const Json& round : list_member(d, "rounds")) {
    if (!round.is_array()) continue;
    for (const Json& m : round) {
      const Json& sides = core::member(m, "sides");
      if (!sides.is_object()) continue;
      const auto it = sides.find(key);
      if (it == sides.end()) continue;
      const auto guild = core::as_whole(*it);
      if (!guild) throw core::DecodeError("a match's side is not a whole number");
      const std::optional<Step> s = reward_step(d, *guild);
      // The character may be noted for different guilds in different matches. The steps compare in
      // enum order and the highest wins: one guild at `entered` and another at `semi` give `semi`.
      // A guild with no step yet changes nothing.
      if (s && (!best || *s > *best)) best = s;
    }
  }
  if (best) return Reward{Verdict::ok, best};
  return Reward{Verdict::none, std::nullopt};
}

void note_claim(std::string_view identity_hex, std::int64_t char_id, std::optional<double> epoch) {
  edit_doc(epoch, [&](Json& d) {
    if (!d.contains("claimed") || !d["claimed"].is_array()) d["claimed"] = Json::array();
    d["claimed"].push_back(who(identity_hex, char_id));
    return true;
  });
}

void forget_claim(std::string_view identity_hex, std::int64_t char_id, std::optional<double> epoch) {
  edit_doc(epoch, [&](Json& d) {
    if (!d.contains("claimed") || !d["claimed"].is_array()) return false;
    Json& claimed = d["claimed"];
    const std::string key = who(identity_hex, char_id);
    for (auto it = claimed.begin(); it != claimed.end(); ++it) {
      if (*it != key) continue;
      // Erasing invalidates the iterator, so the loop ends here; only one entry is removed even if
      // the claim was noted twice.
      claimed.erase(it);
      return true;
    }
    return false;
  });
}

// An item in neither table gets SHOP_MIN_WAR_EXP (25), so the answer does not tell whether the
// shop stocks it.
std::int64_t shop_unlock(std::int64_t item_type) {
  for (const auto& [type, exp] : items::WAR_FIGHTERS)
    if (type == item_type) return exp;
  for (const auto& [type, exp] : SHOP_UNLOCKS)
    if (type == item_type) return exp;
  return SHOP_MIN_WAR_EXP;
}

bool is_weekly(std::int64_t item_type) {
  return std::any_of(items::WAR_FIGHTERS.begin(), items::WAR_FIGHTERS.end(),
                     [&](const auto& row) { return row.first == item_type; });
}

std::optional<std::string> shop_refusal(std::optional<std::int64_t> war_exp, std::int64_t unlock, bool weekly,
                                        std::int64_t item_type, const std::vector<std::int64_t>& bought) {
  // The order of the tests decides which message the buyer sees: guild, then War EXP, then the
  // weekly limit. With 120 War EXP against an unlock of 500 the text has "needs 500" and "(120 so
  // far)".
  if (!war_exp) return std::string(SHOP_NO_GUILD);
  if (*war_exp < unlock)
    return replaced(replaced(SHOP_LOCKED, "{need:,}", core::text::grouped(unlock)), "{have:,}",
                    core::text::grouped(*war_exp));
  if (!weekly) return std::nullopt;
  // Tested before the count, so buying the same potion again gets its own message even when the
  // limit of 2 is also reached.
  if (std::find(bought.begin(), bought.end(), item_type) != bought.end()) return std::string(SHOP_BOUGHT);
  if (bought.size() >= WEEKLY_MAX) return replaced(SHOP_WEEKLY, "{max}", std::to_string(WEEKLY_MAX));
  return std::nullopt;
}

}  // namespace ks2::rules::guildwar
