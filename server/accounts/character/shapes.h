// The worn shape and the reduced look on a stored character, and the shape potions that
// gifts, containers and the dragon tripod move into the bag. A potion is spent from the
// slot the player named, through the bag's consume_item, only once the change it makes is
// sure: a refused potion stays where it was. Draws go through the store's random source.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/shapeshift/gifts.h"
#include "rules/shapeshift/table.h"
#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

struct ShapeOutcome {
  std::optional<Json> record;                                // nothing: no such character
  std::shared_ptr<const rules::shapeshift::PotionRow> spec;  // null: refused, nothing changed
};
// Puts on the shape of the potion in `slot` (its clock restarted) and spends the potion.
ShapeOutcome set_shape(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                       std::int64_t slot);

enum class Reduction { shape, reduced };
struct ReduceOutcome {
  std::optional<Json> record;
  std::optional<Reduction> what;  // nothing: nothing to undo, or no reductive potion in the slot
};
// The reductive potion in `slot`: a worn shape comes off, else a reborn character takes the
// reduced look until it logs off; the potion is spent only when one of them happened.
ReduceOutcome reduce_shape(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                           std::int64_t slot);

double shape_left(const CharacterStore& store, const Json* character);
// True when a shape whose minutes were over came off.
bool expire_shape(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id);
// What a logoff ended, in the order "reduced", "shape".
std::vector<std::string> end_shape_session(CharacterStore& store, std::string_view identity_hex,
                                           std::int64_t char_id);

// The gift in `slot` opened whole: its rows; empty for no gift; nothing when the bag has no
// free slot for each row (nothing moved) or no such character.
std::optional<std::vector<rules::shapeshift::GiftRow>> grant_shape_gift(CharacterStore& store,
                                                                        std::string_view identity_hex,
                                                                        std::int64_t char_id,
                                                                        std::int64_t slot);
// (container item, what is left in it) for a container in `slot`; nothing otherwise.
std::optional<std::pair<std::int64_t, rules::shapeshift::Held>> container_state(const Json& character,
                                                                                std::int64_t slot);
// One potion out of the container in `slot`: the potion, or the refusal ("no character",
// "no container", "nothing left", "no room").
std::pair<std::optional<std::int64_t>, std::optional<std::string_view>> take_from_container(
    CharacterStore& store, std::string_view identity_hex, std::int64_t char_id, std::int64_t slot,
    std::int64_t choice);
// After a won wild fight, with a tripod in the bag: one roll at the tripod_chance knob, then
// one potion of the beaten species; (potion, tripod spent) or nothing.
std::optional<std::pair<std::int64_t, bool>> roll_shape_drop(CharacterStore& store,
                                                             std::string_view identity_hex,
                                                             std::int64_t char_id,
                                                             const std::vector<std::string>& names);

}  // namespace ks2::server::accounts
