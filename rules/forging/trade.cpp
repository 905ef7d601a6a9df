/*
 * Works out which pieces a forging trade can make and what its ranks, titles and lines are called.
 * A piece's forging level is derived by level_in from its Holy tier or the plus in its name.
 * craft_index groups the whole gear catalogue by trade and level, and craftable and line_stock
 * draw their lists from it, narrowed by line_of when a line is given. That index is the only state
 * kept here; it is rebuilt when items::gear() returns another catalogue object, and callers
 * holding the old one keep it alive.
 */
#include "rules/forging/trade.h"

#include <algorithm>
#include <mutex>
#include <tuple>

#include "rules/common/table_value.h"
#include "rules/items/catalog.h"
#include "rules/titles.h"

namespace ks2::rules::forging {

using core::Json;

namespace {

// The letter helpers know ASCII only and ignore the locale, so bytes of other scripts count as
// breaks between words in label.
bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The search resumes after the inserted text, so a replacement that contains the searched text
// cannot loop. The searched text must not be empty.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// The gear table's entry of a piece, or null.
items::EntryPtr gear_entry(const items::Catalog& gear, Int item_type) {
  const items::EntryPtr* e = gear.find(item_type);
  return e ? *e : nullptr;
}

std::string slot_of(const items::Entry& e) {
  return e.equip ? e.equip->slot : std::string();
}

bool holy_row(const items::Entry& e) {
  return core::member(e.record, "set") == "holy";
}

Int tier_of(const items::Entry& e) {
  return table_value::integer_part(core::member(e.record, "tier")).value_or(0);
}

// The catalogue is passed in so that craft_index judges each row by the same catalogue it walks. A
// Holy piece of tier 2 gives level 12, and a race-line name ending in " +7" gives 7; a slot
// outside the four trades gives nothing.
std::optional<std::pair<std::string, Int>> level_in(const items::Catalog& gear, Int item_type) {
  const auto e = gear_entry(gear, item_type);
  if (!e) return std::nullopt;
  std::string slot = slot_of(*e);
  if (!is_type(slot)) return std::nullopt;
  if (holy_row(*e)) {
    const Int tier = tier_of(*e);
    if (tier < 1 || tier > MAX_LEVEL - HOLY_FROM) return std::nullopt;
    return std::pair{std::move(slot), HOLY_FROM + tier};
  }
  // From this id on, a plus in the name gives no forging level; only the Holy branch above can.
  if (item_type >= RACE_GEAR_END) return std::nullopt;
  const std::string& name = e->name;
  const std::size_t at = name.rfind(" +");
  if (at == std::string::npos || at == 0) return std::nullopt;
  const std::string_view tail = std::string_view(name).substr(at + 2);
  if (tail.empty() || !std::all_of(tail.begin(), tail.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  Int n = 0;
  // Capping at 11 in each step keeps a long run of digits from overflowing: "250" goes 2, 11, 11
  // and is then rejected as above 10.
  for (char c : tail) n = std::min<Int>(n * 10 + (c - '0'), HOLY_FROM + 1);  // past 10 is no plus
  if (n < 1 || n > HOLY_FROM) return std::nullopt;
  return std::pair{std::move(slot), n};
}

// design name: _craft_cache (the gear table the index was built from, the index).
struct IndexCache {
  std::mutex mu;
  items::CatalogPtr gear;  // held, so its address is never reused while the index lives
  std::shared_ptr<const CraftIndex> index;
};

IndexCache& index_cache() {
  static IndexCache c;
  return c;
}

}  // namespace

bool is_type(std::string_view name) {
  return std::find(TYPES.begin(), TYPES.end(), name) != TYPES.end();
}

std::string label(std::string_view forge_type) {
  for (const auto& [type, word] : LABELS)
    if (type == forge_type) return std::string(word);
  // A word that LABELS lacks gets a capital at the start of each run of letters and small letters
  // after it: "magic ring" becomes "Magic Ring".
  std::string out(forge_type);
  bool in_word = false;
  for (char& c : out) {
    if (is_letter(c)) {
      c = in_word ? lower(c) : upper(c);
      in_word = true;
    } else {
      in_word = false;
    }
  }
  return out;
}

std::string rank_name(std::string_view forge_type, Int level) {
  const Int l = std::clamp<Int>(level, 1, MAX_LEVEL);
  const std::shared_ptr<const Rules> r = rules();
  for (const RankBand& band : r->ranks) {
    // The first band that reaches the level wins, so the bands must stand in ascending order. By
    // default a weapon forger at level 7 passes the band up to 5 and becomes "Weapon Forging
    // Master 7".
    if (l <= band.to.value_or(MAX_LEVEL)) {
      std::string out = band.name;
      replace_all(out, "{type}", label(forge_type));
      replace_all(out, "{level}", std::to_string(l));
      return out;
    }
  }
  // Reached when the bands stop short of the level, for example when the last one ends at 10 and
  // the level is 12.
  return label(forge_type) + " Forging " + std::to_string(l);
}

Int title_id(std::string_view forge_type, Int level) {
  const Int l = std::clamp<Int>(level, 1, MAX_LEVEL);
  const auto titles = titles::all_titles();
  // In the file's order: of two entries naming one rank, the first stands.
  for (const Int id : titles->in_order) {
    const Json& entry = titles->by_id.at(id);
    const Json& block = core::member(entry, "forging");
    if (!block.is_object()) continue;
    const Json& type = core::member(block, "type");
    if (!type.is_string() || type.get_ref<const std::string&>() != forge_type) continue;
    // A title without a readable level counts as 0 and so matches nothing, because l is at least
    // 1.
    if (table_value::integer_part(core::member(block, "level")).value_or(0) == l) return id;
  }
  return 0;
}

std::set<Int> forging_title_ids() {
  std::set<Int> out;
  const auto titles = titles::all_titles();
  for (const auto& [id, entry] : titles->by_id)
    if (core::member(entry, "forging").is_object()) out.insert(id);
  return out;
}

std::optional<std::pair<std::string, Int>> craft_level_of(Int item_type) {
  return level_in(*items::gear(), item_type);
}

std::shared_ptr<const CraftIndex> craft_index() {
  items::CatalogPtr gear = items::gear();
  IndexCache& cache = index_cache();
  {
    std::lock_guard lock(cache.mu);
    // Comparing the pointers is enough to tell whether the catalogue changed, because the cache
    // holds its own reference to the one it was built from.
    if (cache.gear == gear && cache.index) return cache.index;
  }
  // The index is built outside the lock, so two threads may build it at the same time; each result
  // is complete, and the last one stored stays.
  std::map<std::pair<std::string, Int>, std::vector<std::tuple<Int, Int, Int>>, std::less<>> rows;
  for (const auto& [id, entry] : *gear) {
    auto at = level_in(*gear, id);
    if (!at) continue;
    const Int cls = entry->equip ? entry->equip->class_byte.value_or(0) : 0;
    const Int gender = entry->equip ? entry->equip->gender.value_or(0) : 0;
    rows[*at].emplace_back(cls, gender, id);
  }
  auto index = std::make_shared<CraftIndex>();
  for (auto& [key, list] : rows) {
    // The tuples sort by class, then gender, then id, which fixes the order of every list taken
    // from the index. A missing class or gender sorts as 0.
    std::sort(list.begin(), list.end());
    std::vector<Int>& ids = (*index)[key];
    for (const auto& row : list) ids.push_back(std::get<2>(row));
  }
  // The lock is held until the return value has been copied, so another thread cannot swap the
  // index between the store and the return.
  std::lock_guard lock(cache.mu);
  cache.gear = std::move(gear);
  cache.index = std::move(index);
  return cache.index;
}

std::vector<Int> craftable(std::string_view forge_type, Int level, std::optional<Line> line) {
  if (!is_type(forge_type)) return {};
  const auto index = craft_index();
  const auto it = index->find(std::pair<std::string, Int>{std::string(forge_type), level});
  if (it == index->end()) return {};
  // The list is copied before it is filtered, since the index is shared with other callers.
  std::vector<Int> out = it->second;
  // A piece without a class or gender has no line, so it drops out whenever a line is asked for.
  if (line) std::erase_if(out, [&](Int id) { return line_of(id) != line; });
  return out;
}

std::vector<Int> line_stock(std::string_view forge_type, Int level, std::optional<Line> line) {
  std::vector<Int> out;
  // The forger's own level comes first and the lower ones follow, each part in the order of the
  // index.
  for (Int l : craft_levels(level)) {
    const auto part = craftable(forge_type, l, line);
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

std::optional<Line> line_of(Int item_type) {
  const auto e = gear_entry(*items::gear(), item_type);
  if (!e || !e->equip || !e->equip->class_byte || !e->equip->gender) return std::nullopt;
  return Line{*e->equip->class_byte, *e->equip->gender};
}

// Takes text split by colons or blanks, or an array, and reads the first two parts as class and
// gender; further parts are ignored. The pair must also be one of LINES, so a caller never gets a
// line that the forge does not list.
std::optional<Line> parse_line(const Json& raw) {
  std::vector<Json> parts;
  if (raw.is_string()) {
    std::string text = raw.get<std::string>();
    std::replace(text.begin(), text.end(), ':', ' ');
    std::size_t i = 0;
    while (i < text.size()) {
      while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
      const std::size_t start = i;
      while (i < text.size() && !(text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
      if (i > start) parts.emplace_back(text.substr(start, i - start));
    }
  } else if (raw.is_array()) {
    parts.assign(raw.begin(), raw.end());
  } else {
    return std::nullopt;
  }
  if (parts.size() < 2) return std::nullopt;
  const auto read = [](const Json& v) -> std::optional<Int> {
    // Booleans are turned away explicitly, so true is not taken as a class or gender code,
    // although the rules file does allow them as numbers.
    if (v.is_boolean()) return std::nullopt;
    return table_value::integer_part(v);
  };
  const auto cls = read(parts[0]);
  const auto gender = read(parts[1]);
  if (!cls || !gender) return std::nullopt;
  const Line line{*cls, *gender};
  if (std::find(LINES.begin(), LINES.end(), line) == LINES.end()) return std::nullopt;
  return line;
}

std::string line_label(std::string_view forge_type, Line line) {
  const auto word = [](const auto& table, Int code) -> std::string {
    return code >= 0 && code < static_cast<Int>(table.size())
               ? std::string(table[static_cast<std::size_t>(code)])
               : std::string();
  };
  std::string piece = label(forge_type);
  for (const auto& [type, w] : PIECE_WORDS)
    if (type == forge_type) piece = std::string(w);
  std::string out = word(GENDER_WORDS, line.second) + " " + word(CLASS_WORDS, line.first) + " " + piece;
  // A code outside its table gives an empty word, which leaves a blank at the front when the
  // gender is unknown; the trim removes it.
  const std::size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

bool holy_tier_allowed(Int level, Int tier) {
  return level >= HOLY_FROM + tier;
}

bool trade_allows(std::string_view forge_type, Int item_type) {
  const auto e = gear_entry(*items::gear(), item_type);
  const std::string slot = e ? slot_of(*e) : std::string();
  // An id that is not in the gear catalogue, or whose slot belongs to no trade, is open to every
  // trade; only a piece of another trade's slot is turned down.
  if (!is_type(slot)) return true;
  return slot == forge_type;
}

// Any Holy row counts here, whatever its slot, and its tier is returned without the upper bound
// that level_in applies. 0 stands for a piece that is not Holy or has no readable tier.
Int holy_tier_of(Int item_type) {
  const auto e = gear_entry(*items::gear(), item_type);
  if (!e || !holy_row(*e)) return 0;
  return tier_of(*e);
}

}  // namespace ks2::rules::forging
