/*
 * Takes donations into a guild's purse and charges the daily upkeep against it. donate raises the
 * purse and the giver's contribute balance by the same amount; charge_upkeep later cuts a share of
 * each positive balance and takes the sum out of the purse. Departed donors are charged like
 * members, and daily_cost works out the same sum from a Guild copy without changing it. The
 * under_floor flag carries the result from one charge to the next: a second charge in a row that
 * ends under the floor erases the guild.
 */
#include "rules/guilds/upkeep.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/log.h"
#include "rules/common/servertime.h"
#include "rules/guilds/membership.h"
#include "rules/guilds/store.h"

namespace ks2::rules::guilds {

const std::string REFUSE_DONATE_AMOUNT = "Donate at least one gold.";
const std::string REFUSE_DONATE_GOLD = "You do not have that much gold.";

namespace {

constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  // A sum can only overflow when both numbers have the same sign, so the sign of b tells which
  // limit was passed.
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? MAX : std::numeric_limits<std::int64_t>::min();
  return r;
}

std::int64_t basis_points() {
  return static_cast<std::int64_t>(DONOR_DAILY_SHARE * 10'000);
}

// Every balance record of a guild: the member entries, then the departed ones.
template <class F>
void for_each_balance(core::Json& g, F&& f) {
  for (const char* key : {"members", "departed"}) {
    const auto it = g.find(key);
    if (it == g.end() || !it->is_object()) continue;
    for (auto& [k, v] : it->items())
      if (v.is_object()) f(v);
  }
}

}  // namespace

std::string day_key(std::optional<double> now) {
  return servertime::day_key(now);
}

// Adding 9,999 before the division rounds the cut up, so with a positive share even a balance of 1
// loses 1 and small balances do reach zero. At 100 basis points a balance of 150 gives (15,000 +
// 9,999) / 10,000 = 2.
std::int64_t donor_cut(std::int64_t balance) {
  if (balance <= 0) return 0;
  // 128 bits: b x 100 overflows 64 bits for the largest balances.
  const __int128 cut = (static_cast<__int128>(balance) * basis_points() + 9'999) / 10'000;
  // The cap keeps the balance from going below zero after the cut.
  return cut < balance ? static_cast<std::int64_t>(cut) : balance;
}

DonateOutcome donate(GuildStore& store, const Character& ch, std::int64_t amount, bool from_purse) {
  return store.edit([&](core::Json& d, bool& changed) {
    core::Json* g = doc::guild_of_char(d, ch);
    if (!g) return DonateOutcome{std::nullopt, NOT_IN_GUILD};
    if (amount <= 0) return DonateOutcome{std::nullopt, REFUSE_DONATE_AMOUNT};
    // The character's gold is only compared here, not lowered.
    if (from_purse && ch.gold < amount) return DonateOutcome{std::nullopt, REFUSE_DONATE_GOLD};
    (*g)["gold"] = saturating_add(whole_at(*g, "gold"), amount);
    // Looked up after the gold is written, because adding a missing gold key can move the record's
    // members and leave an earlier pointer dangling. guild_of_char has already established that
    // the entry exists.
    core::Json& m = *doc::entry(*g, "members", ch.id);
    m["contribute"] = saturating_add(whole_at(m, "contribute"), amount);
    changed = true;
    return DonateOutcome{guild_of(*g), {}};
  });
}

bool below_floor(const Guild& guild) {
  return guild.gold < UPKEEP_FLOOR;
}

std::vector<Balance> balances(const Guild& guild) {
  std::vector<Balance> out;
  for (const MemberEntry& m : guild.members) out.push_back({m.id, m.name, m.contribute, false});
  for (const DepartedEntry& p : guild.departed) out.push_back({p.id, p.name, p.contribute, true});
  return out;
}

std::int64_t daily_cost(const Guild& guild) {
  std::int64_t total = 0;
  for (const Balance& b : balances(guild)) total = saturating_add(total, donor_cut(b.contribute));
  return total;
}

UpkeepCharge charge_upkeep(GuildStore& store, std::int64_t guild_id, const std::string& day) {
  return store.edit([&](core::Json& d, bool& changed) {
    core::Json* g = doc::find(d, guild_id);
    if (!g) return UpkeepCharge{};
    // An empty upkeep_day accepts any day. A repeated day returns without a change, which keeps a
    // second call from charging twice. Skipped days are not made up: going from 2026-03-01 to
    // 2026-03-04 takes one cut.
    const std::string last = text_at(*g, "upkeep_day");
    // Day keys are zero-padded dates: they order as text.
    if (!last.empty() && day <= last) {
      if (day < last)
        core::log::get("ks2.guilds")
            ->warn("guild {}: upkeep for {} refused, {} was charged already (the clock went back?)", guild_id,
                   day, last);
      return UpkeepCharge{};
    }
    (*g)["upkeep_day"] = day;
    std::int64_t taken = 0;
    for_each_balance(*g, [&](core::Json& b) {
      const std::int64_t balance = whole_at(b, "contribute");
      const std::int64_t cut = donor_cut(balance);
      // An entry that never had a contribute field is not given one just to hold 0.
      if (cut == 0 && !b.contains("contribute")) return;
      b["contribute"] = balance - cut;
      taken = saturating_add(taken, cut);
    });
    if (auto it = g->find("departed"); it != g->end() && it->is_object()) {
      // The keys are collected first, since erasing inside the loop would invalidate its
      // iterators. Only departed entries are dropped at zero; members stay.
      std::vector<std::string> dry;
      for (const auto& [k, v] : it->items())
        if (whole_at(v, "contribute") <= 0) dry.push_back(k);
      for (const std::string& k : dry) it->erase(k);
    }
    const std::int64_t purse = std::max<std::int64_t>(whole_at(*g, "gold"), 0);
    // The purse pays what it can: with 500 gold and 700 taken it ends at 0, while the balances
    // still lose the full 700.
    const std::int64_t left = purse - taken > 0 ? purse - taken : 0;
    (*g)["gold"] = left;
    changed = true;
    const bool under = left < UPKEEP_FLOOR;
    const auto was = g->find("under_floor");
    // Read before the flag is overwritten below, as it still holds the previous charge's result. A
    // charge that ends at or above the floor clears it, so the count starts again.
    const bool warned = was != g->end() && was->is_boolean() && was->get<bool>();
    if (under && warned) {
      // Copied for the log line, because g must not be used once the record is erased.
      const std::string name = text_at(*g, "name");
      doc::erase(d, guild_id);
      core::log::get("ks2.guilds")
          ->info("guild {} '{}' disbanded: {} gold, under the floor two resets running", guild_id, name,
                 left);
      return UpkeepCharge{taken, true, true};
    }
    (*g)["under_floor"] = under;
    return UpkeepCharge{taken, under, false};
  });
}

}  // namespace ks2::rules::guilds
