/*
 * Keeps friendship points and marriages in two tables of the friend store, both keyed by the
 * pair's bond_key. Most public functions open the document with store.read or store.edit and pass
 * it to the small helpers, which work on a document already open. note_message takes the document
 * itself, so a caller can count a message within its own edit. In an edit, the `changed` flag
 * tells the store whether there is something to save.
 */
#include "rules/friends/bonds.h"

#include <algorithm>

#include "rules/common/servertime.h"
#include "rules/common/table_value.h"
#include "rules/friends/lists.h"

namespace ks2::rules::friends {

namespace {

// A missing member, or one without an integer part, reads as 0.
std::int64_t int_at(const core::Json& row, std::string_view key) {
  const auto it = row.find(key);
  return it == row.end() ? 0 : table_value::integer_part(*it).value_or(0);
}

// Creates the row on first use. A row that is not an object is replaced whole, while an object
// lacking only points keeps its other members. The reference points into `d`, so use it only while
// that row stays there.
core::Json& bond_row(core::Json& d, std::int64_t a, std::int64_t b) {
  core::Json& row = doc::table(d, "bonds")[bond_key(a, b)];
  if (!row.is_object()) row = core::Json{{"points", 0}};
  if (!row.contains("points")) row["points"] = 0;
  return row;
}

std::int64_t grant(core::Json& row, std::int64_t points) {
  // The cap applies to the sum, so 999 points plus 2 are stored as 1000.
  const std::int64_t sum = std::min(int_at(row, "points") + points, FRIENDSHIP_MAX);
  row["points"] = sum;
  return sum;
}

std::int64_t points_in(const core::Json& d, std::int64_t a, std::int64_t b) {
  const core::Json* row = doc::entry(d, "bonds", bond_key(a, b));
  return row && row->is_object() ? int_at(*row, "points") : 0;
}

// The key's presence alone makes the marriage; the stored time is not looked at.
bool married_in(const core::Json& d, std::int64_t a, std::int64_t b) {
  return doc::entry(d, "marriages", bond_key(a, b)) != nullptr;
}

}  // namespace

std::int64_t friendship_level(std::int64_t points, bool is_married) {
  // Marriage adds nothing below the cap: a married pair at 999 points gets level 3 from the
  // thresholds.
  if (is_married && points >= FRIENDSHIP_MAX) return LOVER;
  std::int64_t level = 0;
  for (const std::int64_t least : FRIENDSHIP_LEVELS)
    if (points >= least) ++level;
  return level;
}

std::string title(std::int64_t level) {
  if (level < 1 || level > 4) return std::string(TITLES[0]);
  return std::string(TITLES[static_cast<std::size_t>(level - 1)]);
}

std::int64_t friendship(FriendStore& store, std::int64_t a, std::int64_t b) {
  return store.read([&](const core::Json& d) { return points_in(d, a, b); });
}

bool married(FriendStore& store, std::int64_t a, std::int64_t b) {
  return store.read([&](const core::Json& d) { return married_in(d, a, b); });
}

std::optional<std::int64_t> spouse_of(FriendStore& store, std::int64_t char_id) {
  return store.read([&](const core::Json& d) -> std::optional<std::int64_t> {
    const std::string cid = key_of(char_id);
    for (const auto& [key, when] : doc::table(d, "marriages").items()) {
      const auto colon = key.find(':');
      if (colon == std::string::npos) continue;
      const std::string a = key.substr(0, colon), b = key.substr(colon + 1);
      // The last arm makes this expression a temporary, which the const reference keeps alive to
      // the end of the iteration.
      const std::string& other = a == cid ? b : b == cid ? a : std::string();
      if (a != cid && b != cid) continue;
      // A partner key that is not an integer does not end the search; the walk goes on to the next
      // marriage.
      if (const auto id = table_value::integer_text(other)) return *id;
    }
    return std::nullopt;
  });
}

std::int64_t level_of(FriendStore& store, std::int64_t a, std::int64_t b) {
  return store.read(
      [&](const core::Json& d) { return friendship_level(points_in(d, a, b), married_in(d, a, b)); });
}

void marry(FriendStore& store, std::int64_t a, std::int64_t b, std::optional<double> now) {
  const double when = now.value_or(wall_now());
  store.edit([&](core::Json& d, bool& changed) {
    doc::table(d, "marriages")[bond_key(a, b)] = when;
    changed = true;
  });
}

bool divorce(FriendStore& store, std::int64_t a, std::int64_t b, bool keep_friendship) {
  return store.edit([&](core::Json& d, bool& changed) {
    const std::string key = bond_key(a, b);
    if (doc::table(d, "marriages").erase(key) == 0) return false;
    if (!keep_friendship) doc::table(d, "bonds").erase(key);
    changed = true;
    return true;
  });
}

std::int64_t note_message(core::Json& d, std::int64_t a, std::int64_t b, std::optional<double> now) {
  core::Json& row = bond_row(d, a, b);
  const std::string day = servertime::day_key(now.value_or(wall_now()));
  const auto it = row.find("day");
  // A new day key restarts the count. After ten messages under one key `today` is 10 and further
  // ones earn nothing; the first under the next key sets it to 0, then 1.
  if (it == row.end() || !it->is_string() || it->get_ref<const std::string&>() != day) {
    row["day"] = day;
    row["today"] = 0;
  }
  const std::int64_t today = int_at(row, "today");
  if (today < FRIENDSHIP_DAILY) {
    row["today"] = today + 1;
    grant(row, 1);
  }
  return int_at(row, "points");
}

std::int64_t grant_points(FriendStore& store, std::int64_t a, std::int64_t b, std::int64_t points) {
  return store.edit([&](core::Json& d, bool& changed) {
    changed = true;
    return grant(bond_row(d, a, b), points);
  });
}

std::int64_t note_fight(FriendStore& store, std::vector<std::int64_t> ids) {
  // Duplicates must go before pairing, or a repeated id would form a pair with itself: {7, 3, 7}
  // becomes {3, 7}, a single pair.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  if (ids.size() < 2) return 0;
  return store.edit([&](core::Json& d, bool& changed) {
    std::int64_t count = 0;
    for (std::size_t i = 0; i < ids.size(); ++i)
      for (std::size_t j = i + 1; j < ids.size(); ++j) {
        const std::int64_t a = ids[i], b = ids[j];
        if (doc::relation(d, a, b) == NONE || doc::blocks(d, a, b) || doc::blocks(d, b, a)) continue;
        grant(bond_row(d, a, b), FIGHT_POINTS);
        ++count;
      }
    changed = count > 0;
    return count;
  });
}

}  // namespace ks2::rules::friends
