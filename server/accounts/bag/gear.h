// A stored character's derived stats and its worn set.
//
// A record keeps no derived figures: `char_stats` works them out at each read from the
// class, level, rebirth, allocated points, the worn set, the rebirth path, the guild
// blessing, an active shape and the developer's fixed figures. `stat_points_of` is the
// total a gear gate compares against (own points, worn set and shape: what the status page
// shows).
//
// The worn set is three maps keyed by doll slot: "equipment" (item type), "sockets" (the
// seated gems) and "holy" (the lines document). A piece moves between a bag slot and the
// doll with its gems and lines. Wearing takes ONE piece out of the bag entry: the rest of a
// stack stays in its slot, and a piece swapped out then needs a free slot of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/seam.h"
#include "rules/stats/stats.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

using Blessing = std::function<rules::stats::BonusMap(const Json& character)>;

// The derived stats of a record; `blessing` empty: no guild blessing counts.
rules::stats::Stats derived_stats(const Json& character, const Blessing& blessing = {});
// The store's reading: the guild blessing from the store's services.
rules::stats::Stats char_stats(const CharacterStore& store, const Json& character);
// The four gate totals ("str", "vit", "dex", "int"); `without_slot` leaves out what is worn
// in that doll slot. Reads only.
rules::stats::Allocation stat_points_of(const Json& character,
                                        std::optional<std::string_view> without_slot = std::nullopt);
// The "str" total of stat_points_of (a thin alias of it).
KS2_BY_DESIGN std::int64_t strength_of(const Json& character);
// Lowers "hp" and "mp" (where the record holds them) under the maxima the store's stat
// service gives now, and raises them to 0. Does not save.
void _clamp_vitals(const CharacterStore& store, Json& character);
// Doll slot -> item type of what is worn; empty for a missing character.
std::map<std::string, std::int64_t> equipment_for(CharacterStore& store, std::string_view identity_hex,
                                                  std::int64_t char_id);

// Wears the piece in `bag_slot` (with a swap of what was worn there), or consumes a cursed
// piece, striking its experience. Refusals: REFUSE_EMPTY_SLOT, the wear rules' reasons, and
// REFUSE_BAG_FULL when a piece taken off a stack of several has no free slot for the piece
// it swaps out.
Outcome equip_from_slot(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                        std::int64_t bag_slot);
struct Unequipped {
  std::optional<Json> record;
  std::optional<std::string> refusal;
  std::optional<std::int64_t> bag_slot;
};
// Takes off the piece in doll slot `slot_name` into the first empty slot of the whole bag.
Unequipped unequip(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                   std::string_view slot_name);
// Takes up to `amount` off the record's "exp" (never below 0, never a level); what it took.
std::int64_t strike_exp(Json& character, std::int64_t amount);
// Doll slot -> copies of the worn pieces' gems / lines (empty ones left out).
std::map<std::string, Json> sockets_for(CharacterStore& store, std::string_view identity_hex,
                                        std::int64_t char_id);
std::map<std::string, Json> holy_for(CharacterStore& store, std::string_view identity_hex,
                                     std::int64_t char_id);

}  // namespace ks2::server::accounts
