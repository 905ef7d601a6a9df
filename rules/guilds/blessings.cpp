/*
 * Stores a member's two blessing choices and turns them into stat bonuses. bless checks a choice
 * against the rows the guild's gods grant, and blessing_of checks both again when it reads them,
 * so a stored choice the gods do not grant adds nothing. The scaling sits in blessing, which needs
 * no store.
 */
#include "rules/guilds/blessings.h"

#include <algorithm>

#include "rules/guilds/gods.h"
#include "rules/guilds/store.h"

namespace ks2::rules::guilds {

const std::string REFUSE_BLESS_ROW = "Your guild has no god who grants that.";
const std::string REFUSE_BLESS_SAME = "Your Major and Minor must be different.";

namespace {

bool is_row(std::int64_t row) {
  return row >= 0 && row < static_cast<std::int64_t>(ROWS.size());
}

// Checks only that a number is stored; blessing tests its range.
std::optional<std::int64_t> stored_row(const core::Json& entry, const char* key) {
  const auto it = entry.find(key);
  if (it == entry.end() || !it->is_number()) return std::nullopt;
  return whole(*it);
}

}  // namespace

Outcome bless(GuildStore& store, const Character& ch, std::int64_t slot, std::int64_t row, rng::Source* rng) {
  return store.edit([&](core::Json& d, bool& changed) {
    core::Json* g = doc::guild_of_char(d, ch);
    if (!g) return Outcome{std::nullopt, NOT_IN_GUILD};
    // The range test must come first, since the row then indexes ROWS. god_rows may give the guild
    // its first god and set changed, so even a refused choice can cause a save.
    if (!is_row(row) ||
        !doc::god_rows(*g, changed, rng).contains(std::string(ROWS[static_cast<std::size_t>(row)].key)))
      return Outcome{std::nullopt, REFUSE_BLESS_ROW};
    // Looked up after god_rows, which can add a key to the record and so move its entries.
    core::Json* m = doc::entry(*g, "members", ch.id);
    const char* mine = slot == MAJOR ? "major" : "minor";
    const char* other = slot == MAJOR ? "minor" : "major";
    // An unset other slot equals no row, so a first choice passes.
    if (stored_row(*m, other) == row) return Outcome{std::nullopt, REFUSE_BLESS_SAME};
    (*m)[mine] = row;
    changed = true;
    return Outcome{guild_of(*g), {}};
  });
}

Bonus blessing(std::optional<std::int64_t> major, std::optional<std::int64_t> minor, std::int64_t balance,
               const std::set<std::string>* rows) {
  const double share = std::clamp(static_cast<double>(balance) / static_cast<double>(BLESS_CAP), 0.0, 1.0);
  Bonus out;
  for (const auto& [slot, row] : {std::pair{MAJOR, major}, std::pair{MINOR, minor}}) {
    if (!row || !is_row(*row)) continue;
    const ResistanceRow& r = ROWS[static_cast<std::size_t>(*row)];
    if (rows && !rows->contains(std::string(r.key))) continue;
    const auto& figures = slot == MAJOR ? r.major : r.minor;
    for (std::size_t k = 0; k < r.keys.size(); ++k) {
      if (r.keys[k].empty()) continue;
      // Each slot is cut before it is added: at a balance of 7,500,000 the share is 0.5, and two
      // figures of 5 under one key give 2 + 2 = 4, not 5.
      out[std::string(r.keys[k])] += static_cast<std::int64_t>(static_cast<double>(figures[k]) * share);
    }
  }
  return out;
}

Bonus blessing_of(GuildStore& store, const Character& ch, rng::Source* rng) {
  return store.edit([&](core::Json& d, bool& changed) {
    core::Json* g = doc::guild_of_char(d, ch);
    if (!g) return Bonus{};
    const std::set<std::string> rows = doc::god_rows(*g, changed, rng);
    const core::Json* m = doc::entry(*g, "members", ch.id);
    return blessing(stored_row(*m, "major"), stored_row(*m, "minor"), whole_at(*m, "contribute"), &rows);
  });
}

}  // namespace ks2::rules::guilds
