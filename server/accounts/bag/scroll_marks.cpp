/*
 * Keeps a place on a single teleport scroll's bag entry and reads such places back. Marking checks
 * the record, the map and the scroll, isolates one scroll through the split, then writes the
 * clamped mark there and saves. Adopting an old character-level mark uses the same split and clamp
 * but leaves saving to its caller.
 */
#include "server/accounts/bag/scroll_marks.h"

#include <algorithm>
#include <string>
#include <vector>

#include "rules/items/families.h"
#include "server/accounts/bag/bag.h"

namespace ks2::server::accounts {

namespace {

bool winged(const Json& entry) {
  const rules::items::ScrollSpec* spec = rules::items::teleport_scroll(number_at(entry, "type"));
  return spec && spec->kind == "mark";
}

std::int64_t coord(std::int64_t v) {
  return std::clamp<std::int64_t>(v, 0, MAX_COORD);
}

}  // namespace

Json _clamped_mark(std::int64_t map_no, std::int64_t x, std::int64_t y) {
  return Json{{"map", map_no}, {"x", coord(x)}, {"y", coord(y)}};
}

std::optional<Json> scroll_mark(const Json* entry) {
  if (!entry || !entry->is_object()) return std::nullopt;
  const Json& mark = core::member(*entry, "mark");
  // A map of 0 or less reads as blank, matching what marking refuses to write.
  if (!mark.is_object() || mark.empty() || number_at(mark, "map") <= 0) return std::nullopt;
  return mark;
}

std::map<std::int64_t, Json> scroll_marks(const Json* character) {
  std::map<std::int64_t, Json> out;
  const Json* inv = character ? field(*character, "inventory") : nullptr;
  if (!inv || !inv->is_object()) return out;
  for (const auto& [k, e] : inv->items()) {
    const auto slot = integer_of(Json(k));
    // Keys are text, so one that is no number is passed over; the result is ordered by slot
    // number.
    if (auto m = scroll_mark(&e); m && slot) out[*slot] = *m;
  }
  return out;
}

// With four scrolls in slot 7 and slot 12 the lowest free, slot 7 keeps three and 12 is returned.
// Without a free slot the stack is left untouched.
std::optional<std::int64_t> _split_one(const CharacterStore& store, Json& character, std::int64_t slot) {
  Json& inv = character["inventory"];
  if (!inv.is_object()) return std::nullopt;
  const std::string key = std::to_string(slot);
  // The key is tested first because indexing a missing one would insert a null entry.
  if (!inv.contains(key) || !inv[key].is_object()) return std::nullopt;
  Json& stack = inv[key];
  const std::int64_t qty = stack_qty(stack);
  if (qty <= 1) return slot;
  const auto free = _first_empty_slot(inv, open_slots(store, &character));
  if (!free) return std::nullopt;
  const std::int64_t type = number_at(stack, "type");
  stack["qty"] = qty - 1;
  inv[std::to_string(*free)] = Json{{"type", type}, {"qty", 1}};
  return *free;
}

std::optional<std::pair<std::int64_t, Json>> mark_scroll(CharacterStore& store, std::string_view identity_hex,
                                                         std::int64_t char_id, std::int64_t slot,
                                                         std::int64_t map_no, std::int64_t x,
                                                         std::int64_t y) {
  Json* c = store.record(identity_hex, char_id);
  if (!c || map_no <= 0) return std::nullopt;
  const Json* inv = field(*c, "inventory");
  const Json* entry = inv && inv->is_object() ? field(*inv, std::to_string(slot)) : nullptr;
  if (!entry || !entry->is_object() || !winged(*entry) || scroll_mark(entry)) return std::nullopt;
  // Splitting comes after the other checks, so a refused scroll does not leave its stack divided.
  const auto at = _split_one(store, *c, slot);
  if (!at) return std::nullopt;
  const Json mark = _clamped_mark(map_no, x, y);
  (*c)["inventory"][std::to_string(*at)]["mark"] = mark;
  store.save(identity_hex);
  return std::make_pair(*at, mark);
}

bool adopt_scroll_mark(const CharacterStore& store, Json* character) {
  if (!character || !character->contains("scroll_mark")) return false;
  const Json old = (*character)["scroll_mark"];
  // The old field goes whatever follows, so a mark that finds no scroll is dropped and not tried
  // again. The result is true even then, since the record has changed.
  character->erase("scroll_mark");
  if (!old.is_object() || old.empty() || number_at(old, "map") <= 0) return true;
  const Json* inv = field(*character, "inventory");
  if (!inv || !inv->is_object()) return true;
  // Candidates are gathered first because the split inserts into the map this loop walks.
  std::vector<std::int64_t> slots;
  for (const auto& [k, e] : inv->items())
    if (auto s = integer_of(Json(k)); s && e.is_object() && winged(e) && !scroll_mark(&e))
      slots.push_back(*s);
  if (slots.empty()) return true;
  // Compared as numbers: slot 2 comes before slot 10, though as text "10" sorts first.
  const std::int64_t target = *std::min_element(slots.begin(), slots.end());
  const auto at = _split_one(store, *character, target);
  if (!at) return true;
  (*character)["inventory"][std::to_string(*at)]["mark"] =
      _clamped_mark(number_at(old, "map"), number_at(old, "x"), number_at(old, "y"));
  return true;
}

}  // namespace ks2::server::accounts
