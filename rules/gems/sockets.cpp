/*
 * Answers which gear slots a gem fits, seats gems in a piece and sums what seated gems add. Both
 * imbue and socket_bonus rest on the same tests for the Armor of Dreams and unstruck Holy pieces,
 * so seating and counting agree on which pieces take gems. Gem identity, grades and bonus amounts
 * come from the gem table, and the slot of a piece from its equip block.
 */
#include "rules/gems/sockets.h"

#include <algorithm>

#include "core/error.h"
#include "rules/common/table_value.h"
#include "rules/items/catalog.h"
#include "rules/items/equip.h"

namespace ks2::rules::gems {

using core::Json;

namespace {

template <class List>
bool holds(const List& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

// The slot of a piece's equip block, or nothing for what is not gear.
std::optional<std::string> slot_of(Int item_type) {
  const auto eq = items::equip_info(item_type);
  if (!eq) return std::nullopt;
  return eq->slot;
}

// Anything but an array counts as no gems seated. One unreadable entry throws instead of being
// skipped, since dropping it would shorten the list that imbue hands back and free a socket.
std::vector<Int> seated(const Json& sockets) {
  std::vector<Int> out;
  if (!sockets.is_array()) return out;
  for (const Json& v : sockets) {
    const auto n = table_value::integer_part(v);
    if (!n)
      throw core::ValueError("a seated gem is not a whole number: " + core::dump_json(v, {.indent = -1}));
    out.push_back(*n);
  }
  return out;
}

}  // namespace

std::vector<std::string_view> slots_for(Int item_type) {
  const auto info = gem_info(item_type);
  if (!info) return {};
  if (info->family == "gem") return {GEM_SLOTS.begin(), GEM_SLOTS.end()};
  if (holds(BOOT_DIAMONDS, info->colour)) return {DIAMOND_BOOT_SLOTS.begin(), DIAMOND_BOOT_SLOTS.end()};
  return {DIAMOND_SLOTS.begin(), DIAMOND_SLOTS.end()};
}

// Case is changed by hand for ASCII letters only, so the label does not depend on the locale.
std::string slots_label(Int item_type) {
  std::string out;
  for (std::string_view slot : slots_for(item_type)) {
    if (!out.empty()) out += ", ";
    std::string word(slot);
    for (char& c : word) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (!word.empty() && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 'a' + 'A');
    out += word;
  }
  return out;
}

// The id range is half open, 9100 to 9199, and an id inside it that is not gear does not count.
bool is_aod(Int item_type) {
  return item_type >= AOD_FIRST && item_type < AOD_END && items::is_gear(item_type);
}

bool is_holy(Int item_type) {
  const auto entry = items::get(item_type);
  return entry && core::member(entry->record, "set") == "holy" && items::is_gear(item_type);
}

// A bag entry carries its lines under "holy", while a bare lines doc is read directly. Null or any
// other non-object means not struck.
bool rainbowed(const Json& lines) {
  const Json& holy = core::member(lines, "holy");
  const Json& doc = holy.is_object() ? holy : lines;
  if (!doc.is_object()) return false;
  return core::truthy(core::member(doc, "rainbow"));
}

bool no_sockets(Int item_type, const Json& lines) {
  if (is_aod(item_type)) return true;
  return is_holy(item_type) && !rainbowed(lines);
}

bool takes_gems(Int piece_type, const Json& lines) {
  const auto slot = slot_of(piece_type);
  if (!slot || no_sockets(piece_type, lines)) return false;
  return holds(GEM_SLOTS, *slot) || holds(DIAMOND_SLOTS, *slot) || holds(DIAMOND_BOOT_SLOTS, *slot);
}

Imbued imbue(const Json& sockets, Int gem_type, Int piece_type, const Json& lines) {
  Imbued out{seated(sockets), std::nullopt, std::nullopt};
  // Refusals must come before the list is altered, because this returns `out` with whatever it
  // holds by then.
  const auto refuse = [&](std::string_view text) {
    out.refusal = text;
    return out;
  };
  const auto slot = slot_of(piece_type);
  if (!slot) return refuse(REFUSE_NOT_GEAR);
  if (is_aod(piece_type)) return refuse(REFUSE_AOD);
  if (is_holy(piece_type) && !rainbowed(lines)) return refuse(REFUSE_HOLY);
  if (!is_gem(gem_type)) return refuse(REFUSE_NOT_GEM);
  const auto fits = slots_for(gem_type);
  if (std::find(fits.begin(), fits.end(), *slot) == fits.end()) return refuse(REFUSE_WRONG_SLOT);
  const Int count = rules()->socket_count();
  if (static_cast<Int>(out.sockets.size()) < count) {
    out.sockets.push_back(gem_type);
    return out;
  }
  // The strict comparison keeps the earliest of equally weak gems. With grades 3, 2, 2 in a full
  // piece, a grade 3 gem replaces the second entry and a grade 2 gem is refused. An id that is no
  // gem has grade 0, so it goes first.
  std::size_t lowest = 0;
  for (std::size_t i = 1; i < out.sockets.size(); ++i) {
    if (grade_of(out.sockets[i]) < grade_of(out.sockets[lowest])) lowest = i;
  }
  if (grade_of(gem_type) <= grade_of(out.sockets[lowest])) return refuse(REFUSE_NO_ROOM);
  out.replaced = out.sockets[lowest];
  out.sockets[lowest] = gem_type;
  return out;
}

std::map<std::string, Int> socket_bonus(const Json& sockets, const Json& worn, const Json& holy) {
  std::map<std::string, Int> out;
  if (!sockets.is_object() || sockets.empty()) return out;
  const std::shared_ptr<const Rules> r = rules();  // one look at the file for the whole set
  for (const auto& [slot, list] : sockets.items()) {
    if (worn.is_object() && worn.contains(slot)) {
      const auto piece = table_value::integer_part(worn[slot]);
      const Json& lines = core::member(holy, slot);
      // A slot missing from the worn map, or with an unreadable piece id, still counts; only a
      // piece known to take no gems is skipped.
      if (piece && no_sockets(*piece, lines)) continue;
    }
    if (!list.is_array()) continue;
    Int counted = 0;
    for (const Json& v : list) {
      if (counted == SOCKETS_MAX) break;
      // Counted before the id is read, so an unreadable or non-gem entry still uses up one of the
      // SOCKETS_MAX places. Unlike imbue, such an entry is passed over without an error.
      ++counted;
      const auto id = table_value::integer_part(v);
      if (!id) continue;
      if (auto fig = figure(*id, *r)) out[fig->first] += fig->second;
    }
  }
  return out;
}

}  // namespace ks2::rules::gems
