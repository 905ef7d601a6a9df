/*
 * Works out a guild's level, reputation and service figures and changes the stored ones. Functions
 * that take a Guild read a copy and alter nothing; those that take a GuildStore look up, check and
 * write inside one edit, and set `changed` only when they have written. A member's spendable
 * service is not stored: it is `service` less `service_spent`, never below 0, so earning raises
 * the first and spending raises the second.
 */
#include "rules/guilds/standing.h"

#include <algorithm>
#include <limits>

#include "core/arith.h"
#include "core/text.h"
#include "rules/guilds/store.h"

namespace ks2::rules::guilds {

const std::string REFUSE_LEVEL_TOP = "The guild stands at its highest level.";

namespace {

// Callers pass no negative `b`, so an overflow can only be upward and the total stays at the
// largest value instead of wrapping to a negative one.
std::int64_t add(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<std::int64_t>::max() : r;
}

// Applies the rule of level_of to the raw record. The two must agree, or the level shown and the
// level being raised would differ.
std::int64_t level_of_record(const core::Json& g) {
  const std::int64_t level = whole_at(g, "level", 1);
  return std::clamp<std::int64_t>(level == 0 ? 1 : level, 1, MAX_LEVEL);
}

std::int64_t balance_of(const core::Json& m) {
  const std::int64_t b = whole_at(m, "service") - whole_at(m, "service_spent");
  return b > 0 ? b : 0;
}

}  // namespace

std::string refuse_level_exp(std::int64_t need, std::int64_t level) {
  return "The guild needs " + core::text::grouped(need) + " more Guild EXP for level " +
         std::to_string(level) + ".";
}

std::int64_t level_of(const Guild& guild) {
  return std::clamp<std::int64_t>(guild.level == 0 ? 1 : guild.level, 1, MAX_LEVEL);
}

std::int64_t exp_next(const Guild& guild) {
  const std::int64_t l = level_of(guild);
  // LEVEL_EXP is indexed by the current level and gives the experience needed for the next one. At
  // the top level 0 means there is no next.
  return l < MAX_LEVEL ? LEVEL_EXP[static_cast<std::size_t>(l)] : 0;
}

Outcome raise_level(GuildStore& store, const Character& head) {
  return store.edit([&](core::Json& d, bool& changed) {
    core::Json* g = doc::guild_of_char(d, head);
    if (!g) return Outcome{std::nullopt, NOT_IN_GUILD};
    if (!doc::is_head(*g, head.id)) return Outcome{std::nullopt, REFUSE_NOT_HEAD};
    const std::int64_t l = level_of_record(*g);
    if (l >= MAX_LEVEL) return Outcome{std::nullopt, REFUSE_LEVEL_TOP};
    const std::int64_t have = whole_at(*g, "exp");
    const std::int64_t threshold = LEVEL_EXP[static_cast<std::size_t>(l)];
    // The experience is compared and not deducted. With 400 held against a threshold of 1000, the
    // refusal would name 600. The level written builds on the clamped one, so a stored 0 rises to
    // 2, and each call raises one level only.
    if (have < threshold) return Outcome{std::nullopt, refuse_level_exp(threshold - have, l + 1)};
    (*g)["level"] = l + 1;
    changed = true;
    return Outcome{guild_of(*g), {}};
  });
}

std::optional<Guild> grant_exp(GuildStore& store, const Character& ch, std::int64_t amount) {
  if (amount <= 0) return std::nullopt;
  return store.edit([&](core::Json& d, bool& changed) -> std::optional<Guild> {
    core::Json* g = doc::guild_of_char(d, ch);
    if (!g) return std::nullopt;
    (*g)["exp"] = add(whole_at(*g, "exp"), amount);
    // The member's service grows by the same amount as the guild's experience, but only when the
    // character has an entry.
    if (core::Json* m = doc::entry(*g, "members", ch.id))
      (*m)["service"] = add(whole_at(*m, "service"), amount);
    changed = true;
    return guild_of(*g);
  });
}

std::int64_t service_balance(const Guild* guild, std::int64_t char_id) {
  const MemberEntry* m = guild ? guild->member(char_id) : nullptr;
  if (!m) return 0;
  const std::int64_t b = m->service - m->service_spent;
  return b > 0 ? b : 0;
}

bool spend_service(GuildStore& store, std::int64_t guild_id, std::int64_t char_id, std::int64_t amount) {
  return store.edit([&](core::Json& d, bool& changed) {
    core::Json* g = doc::find(d, guild_id);
    core::Json* m = g ? doc::entry(*g, "members", char_id) : nullptr;
    // A negative amount is refused because it would raise the balance. Once this check passes,
    // `service_spent` plus the amount is no more than `service`, so the plain addition below
    // cannot overflow.
    if (!m || amount < 0 || balance_of(*m) < amount) return false;
    (*m)["service_spent"] = whole_at(*m, "service_spent") + amount;
    changed = true;
    return true;
  });
}

std::optional<std::int64_t> gm_set_service(GuildStore& store, std::int64_t guild_id, std::int64_t char_id,
                                           std::int64_t balance) {
  return store.edit([&](core::Json& d, bool& changed) -> std::optional<std::int64_t> {
    core::Json* g = doc::find(d, guild_id);
    core::Json* m = g ? doc::entry(*g, "members", char_id) : nullptr;
    if (!m) return std::nullopt;
    const std::int64_t n = balance > 0 ? balance : 0;
    const std::int64_t s = whole_at(*m, "service");
    // The earned total is raised when needed but never lowered. From a service of 100, a balance
    // of 30 keeps 100 and sets 70 spent, while a balance of 150 makes the service 150 with nothing
    // spent.
    if (n > s) {
      (*m)["service"] = n;
      (*m)["service_spent"] = 0;
    } else {
      (*m)["service"] = s;
      (*m)["service_spent"] = s - n;
    }
    changed = true;
    return balance_of(*m);
  });
}

std::optional<Guild> grant_war_exp(GuildStore& store, std::int64_t guild_id, std::int64_t amount) {
  if (amount <= 0) return std::nullopt;
  return store.edit([&](core::Json& d, bool& changed) -> std::optional<Guild> {
    core::Json* g = doc::find(d, guild_id);
    if (!g) return std::nullopt;
    (*g)["war_exp"] = add(whole_at(*g, "war_exp"), amount);
    changed = true;
    return guild_of(*g);
  });
}

// Replaces the figure where grant_war_exp adds to it: a negative value is stored as 0 here, while
// a grant of 0 or less is turned away without an edit.
std::optional<Guild> set_war_exp(GuildStore& store, std::int64_t guild_id, std::int64_t value) {
  return store.edit([&](core::Json& d, bool& changed) -> std::optional<Guild> {
    core::Json* g = doc::find(d, guild_id);
    if (!g) return std::nullopt;
    (*g)["war_exp"] = value > 0 ? value : 0;
    changed = true;
    return guild_of(*g);
  });
}

std::int64_t reputation_hours(const Guild& guild) {
  // Only full hours count: 7199 seconds give 1.
  return core::floor_div<std::int64_t>(guild.online_seconds, 3600);
}

void tick_online(GuildStore& store, const Character& ch, std::int64_t seconds, std::optional<double> now) {
  store.edit([&](core::Json& d, bool& changed) {
    core::Json* g = doc::guild_of_char(d, ch);
    if (!g) return;
    // Negative time counts as 0, yet `last_seen` is still brought up to date.
    const std::int64_t s = seconds > 0 ? seconds : 0;
    (*g)["online_seconds"] = add(whole_at(*g, "online_seconds"), s);
    // The entry is looked up after the guild's own write, because adding a missing key there can
    // move the values stored beside it.
    core::Json& m = *doc::entry(*g, "members", ch.id);
    m["online_seconds"] = add(whole_at(m, "online_seconds"), s);
    m["last_seen"] = whole_seconds(now);
    changed = true;
  });
}

// Updates the moment alone and credits no online time, unlike tick_online.
void mark_seen(GuildStore& store, const Character& ch, std::optional<double> now) {
  store.edit([&](core::Json& d, bool& changed) {
    core::Json* g = doc::guild_of_char(d, ch);
    if (!g) return;
    (*doc::entry(*g, "members", ch.id))["last_seen"] = whole_seconds(now);
    changed = true;
  });
}

}  // namespace ks2::rules::guilds
