// The bar reserve: HP and MP a character carries beside its two bars, filled by Sources
// and drained into the bars by `apply_reserve` (on the spot after a use and after every
// fight), each bar taking no more than it is short of its maximum.
//
// Stored as the record's "reserve": exactly {hp, hp_cap, mp, mp_cap}, whole numbers never
// below 0; a cap is the highest total reached since that bar's reserve last ran dry.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "core/bytes.h"
#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// The reserve read into a new record of the four fields (missing, null, false or below 0
// read 0); changes nothing. No record: four zeros.
Json reserve_of(const Json* character);
// The reserve push's body (0x07/0x54) of that reserve; a figure past a u32 is sent as the
// most one holds.
core::Bytes reserve_body(const Json* character);
// Adds max(0, amount) to bar "hp" or "mp" and raises its cap to the new total; the stored
// reserve, or nothing (no character, another bar) with nothing written.
std::optional<Json> add_reserve(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                                std::string_view bar, std::int64_t amount);
// Tops both bars up from the reserve: (HP taken, MP taken). A bar's reserve left at 0
// loses its cap. Writes nothing when both reserves are empty.
std::pair<std::int64_t, std::int64_t> apply_reserve(CharacterStore& store, std::string_view identity_hex,
                                                    std::int64_t char_id);

}  // namespace ks2::server::accounts
