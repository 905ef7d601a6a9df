/*
 * Answers what a gift item holds, what is left in an opened one and what a single take gives. A
 * gift is one of two kinds: a draw gift keeps one counter of vials and picks potions at random
 * from a pool, the other keeps a counter for each potion id. The counts travel in a Held map that
 * the caller passes in and gets back changed, and an empty map stands for an untouched box. Gift
 * entries may name potions that have no live row, and these are filtered out before potions are
 * listed or given.
 */
#include "rules/shapeshift/gifts.h"

#include <algorithm>
#include <set>

namespace ks2::rules::shapeshift {

namespace {

// The pointer leads into `t` and lasts only as long as the caller holds that table. A row that is
// not live counts as absent.
const PotionRow* row_in(const Table& t, std::int64_t id) {
  auto it = t.potions.find(id);
  return it != t.potions.end() && it->second.live() ? &it->second : nullptr;
}

bool names_potion(const Table& t, std::int64_t id) {
  return row_in(t, id) != nullptr;
}

std::vector<std::int64_t> potions_of(const Table& t, const std::vector<std::int64_t>& ids) {
  std::vector<std::int64_t> out;
  for (const std::int64_t id : ids) {
    if (names_potion(t, id)) out.push_back(id);
  }
  return out;
}

const Gift* entry_of(const Table& t, std::int64_t item_type) {
  auto it = t.gifts.find(item_type);
  return it == t.gifts.end() ? nullptr : &it->second;
}

Held fresh_of(const Table& t, const Gift* g) {
  Held out;
  if (g == nullptr) return out;
  // A draw gift is stored under the single VIALS key, because which potions come out is not
  // settled until each take.
  if (g->draw()) {
    out[std::string(VIALS)] = *g->pick;
    return out;
  }
  for (const std::int64_t id : potions_of(t, g->each)) out[std::to_string(id)] = g->qty;
  return out;
}

std::int64_t count_in(const Held& held, const std::string& key) {
  auto it = held.find(key);
  return it == held.end() ? 0 : it->second;
}

// Joins names with commas and puts the last word before the final one: A, B, C with "or" gives "A,
// B or C". A single name stands alone.
std::string or_list(const std::vector<std::string>& forms, std::string_view last_word) {
  if (forms.empty()) return "?";
  std::string out;
  for (std::size_t i = 0; i + 1 < forms.size(); ++i) {
    if (i > 0) out += ", ";
    out += forms[i];
  }
  if (forms.size() > 1) out += std::string(" ") + std::string(last_word) + " ";
  return out + forms.back();
}

}  // namespace

std::shared_ptr<const Gift> gift(std::int64_t item_type) {
  std::shared_ptr<const Table> t = load();
  const Gift* g = entry_of(*t, item_type);
  // Shares ownership of the table, so the entry outlives this call. An entry marked empty is still
  // returned, though gift_rows yields nothing for it.
  return g == nullptr ? nullptr : std::shared_ptr<const Gift>(t, g);
}

std::vector<GiftRow> gift_rows(std::int64_t item_type, rng::Source* rng) {
  const std::shared_ptr<const Table> t = load();
  const Gift* g = entry_of(*t, item_type);
  std::vector<GiftRow> out;
  if (g == nullptr || g->empty) return out;
  if (!g->draw()) {
    for (const std::int64_t id : potions_of(*t, g->each)) out.push_back({id, g->qty});
    return out;
  }
  const std::vector<std::int64_t> pool = potions_of(*t, g->from);
  if (pool.empty()) return out;
  // Keeps the number of draws between 1 and GIFT_PICK_MAX, whatever the table says.
  const std::int64_t draws = std::clamp<std::int64_t>(*g->pick, 1, GIFT_PICK_MAX);
  rng::Source& source = rng::or_default(rng);
  // Repeated draws merge into one row per potion, in ascending id order: drawing 5, 9, 5 gives two
  // of 5 and one of 9.
  std::map<std::int64_t, std::int64_t> tally;
  for (std::int64_t i = 0; i < draws; ++i) ++tally[source.choice(pool)];
  for (const auto& [id, n] : tally) out.push_back({id, n});
  return out;
}

bool is_container(std::int64_t item_type) {
  const std::shared_ptr<const Table> t = load();
  const Gift* g = entry_of(*t, item_type);
  if (g == nullptr || g->empty) return false;
  if (g->draw()) return *g->pick > 1;
  return static_cast<std::int64_t>(g->each.size()) * g->qty > 1;
}

Held fresh_held(std::int64_t item_type) {
  const std::shared_ptr<const Table> t = load();
  return fresh_of(*t, entry_of(*t, item_type));
}

std::string display_name(std::int64_t potion_id) {
  const auto row = potion(potion_id);
  if (!row) return "?";
  if (!row->species.empty()) return row->species;
  return row->form.empty() ? "?" : row->form;
}

std::vector<BoxRow> container_rows(std::int64_t item_type, const Held& held) {
  const std::shared_ptr<const Table> t = load();
  const Gift* g = entry_of(*t, item_type);
  const Held counts = held.empty() ? fresh_of(*t, g) : held;
  std::vector<BoxRow> rows;
  if (g != nullptr && g->draw()) {
    // The pool stays hidden behind one row. Its id of 1 is a non-zero choice, which is what take
    // needs to draw a vial.
    rows.push_back({1, "a vial", count_in(counts, std::string(VIALS))});
    return rows;
  }
  if (g == nullptr) return rows;
  for (const std::int64_t id : potions_of(*t, g->each)) {
    rows.push_back({id, display_name(id), count_in(counts, std::to_string(id))});
  }
  // Equal labels keep the gift's own order, so the list does not shift between calls.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const BoxRow& a, const BoxRow& b) { return a.label < b.label; });
  return rows;
}

// Works on a copy of the counts. A refused take returns no potion and `emptied` false, with the
// counts as they were, or the fresh ones when `held` came in empty.
Draw take(std::int64_t item_type, const Held& held, std::int64_t choice, rng::Source* rng) {
  const std::shared_ptr<const Table> t = load();
  const Gift* g = entry_of(*t, item_type);
  Draw out{std::nullopt, held.empty() ? fresh_of(*t, g) : held, false};
  if (g != nullptr && g->draw()) {
    const std::string key(VIALS);
    const std::int64_t left = count_in(out.held, key);
    const std::vector<std::int64_t> pool = potions_of(*t, g->from);
    if (left <= 0 || pool.empty() || choice == 0) return out;
    // A spent counter stays in the map as 0 and is not erased. An empty map would be read as an
    // untouched box and fill it again.
    out.held[key] = left - 1;
    out.potion = rng::or_default(rng).choice(pool);
    out.emptied = left - 1 <= 0;
    return out;
  }
  const std::string key = std::to_string(choice);
  // The count test also proves that the key exists, so the decrement below cannot insert a new
  // one. The potion must still have a live row even if the box counts some of it.
  if (count_in(out.held, key) <= 0 || !names_potion(*t, choice)) return out;
  --out.held[key];
  out.potion = choice;
  // Counts of {"5": 1, "9": 0} with choice 5 leave only zeros, so the box is emptied.
  out.emptied = std::all_of(out.held.begin(), out.held.end(), [](const auto& kv) { return kv.second <= 0; });
  return out;
}

std::optional<std::string> gift_label(std::int64_t item_type) {
  const std::shared_ptr<const Table> t = load();
  const Gift* g = entry_of(*t, item_type);
  if (g == nullptr || g->empty) return std::nullopt;
  if (g->draw()) {
    const std::int64_t n = *g->pick;
    std::set<std::string> distinct;  // ascending code-point order: UTF-8 byte order
    // row_in cannot return null here, since potions_of has just filtered the ids against the same
    // table.
    for (const std::int64_t id : potions_of(*t, g->from)) distinct.insert(row_in(*t, id)->form);
    const std::vector<std::string> forms(distinct.begin(), distinct.end());
    const std::string list = forms.size() == 1 && forms.front() == "Fighter"
                                 ? std::string("the town's Fighters")
                                 : or_list(forms, "or");
    return "Opens into " + std::to_string(n) + " Shapeshifting Potion" + (n > 1 ? "s" : "") + " drawn from " +
           list;
  }
  const std::vector<std::int64_t> ids = potions_of(*t, g->each);
  std::string grade;
  if (!ids.empty()) {
    // The grade in the text is that of the first live potion, and grade 0 is left out.
    if (const std::int64_t g0 = row_in(*t, ids.front())->grade; g0 != 0)
      grade = "grade-" + std::to_string(g0) + " ";
  }
  std::vector<std::string> forms;
  for (const std::int64_t id : ids) forms.push_back(row_in(*t, id)->form);
  return "Holds " + std::to_string(g->qty) + " " + grade + "Shapeshifting Potion" + (g->qty > 1 ? "s" : "") +
         " each of " + or_list(forms, "and");
}

}  // namespace ks2::rules::shapeshift
