// Bag items that hand out Shapeshifting Potions, from the "gifts" table of shapes.json:
//   {"<item type>": {"pick": n, "from": [potion id...]}}   a draw gift: n potions drawn at
//                                                          random from "from", with replacement
//   {"<item type>": {"each": [potion id...], "qty": q}}     a bundle gift: q of every listed one
// An entry with a non-zero "pick" is a draw gift; ids that name no potion are skipped.
// A container (more than one potion in all) stays in the bag and is emptied one potion at
// a time; its counts map says what it still holds: {"vials": n} for a draw flask, or
// {"<potion id>": n} for a bundle. An empty map is a full container.
//
// Draws go through the random source passed (nothing: the calling thread's own). A
// draw gift draws at least once and at most GIFT_PICK_MAX potions at one use (a negative
// "pick" draws once), so no count in the file can hang the caller. Nothing here changes a
// counts map it is given.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rules/common/rng.h"
#include "rules/shapeshift/table.h"

namespace ks2::rules::shapeshift {

inline constexpr std::int64_t GIFT_PICK_MAX = 1000;

using Held = std::map<std::string, std::int64_t>;

struct GiftRow {
  std::int64_t potion = 0, count = 0;
  friend bool operator==(const GiftRow&, const GiftRow&) = default;
};
struct BoxRow {
  std::int64_t choice = 0;  // the potion id, or 1 for a flask's row
  std::string label;
  std::int64_t remaining = 0;
  friend bool operator==(const BoxRow&, const BoxRow&) = default;
};
struct Draw {
  std::optional<std::int64_t> potion;
  Held held;  // the counts after the draw
  bool emptied = false;
  friend bool operator==(const Draw&, const Draw&) = default;
};

// The item's gift entry, or null.
std::shared_ptr<const Gift> gift(std::int64_t item_type);
// One use's outcome: a draw gift's (potion, times drawn) ascending by potion; a bundle's
// (potion, qty) in list order. Empty for no gift.
std::vector<GiftRow> gift_rows(std::int64_t item_type, rng::Source* rng = nullptr);
bool is_container(std::int64_t item_type);
Held fresh_held(std::int64_t item_type);
// The pick box's rows, the empty ones included, sorted by label.
std::vector<BoxRow> container_rows(std::int64_t item_type, const Held& held = {});
// A potion's box label: its species, else its form, else "?".
std::string display_name(std::int64_t potion_id);
// One potion out of a container.
Draw take(std::int64_t item_type, const Held& held, std::int64_t choice, rng::Source* rng = nullptr);
// The item card's line of a gift, or nothing.
std::optional<std::string> gift_label(std::int64_t item_type);

}  // namespace ks2::rules::shapeshift
