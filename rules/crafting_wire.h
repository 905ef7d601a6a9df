// The request bodies of the crafting services, shared by the client that sends them and
// the server that reads them: the holy-set counters (0x07/0x4e) here; the gem counter's
// and the forge's bodies are their modules' own (rules/gems/wire.h, rules/forging/wire.h).
//
// Every builder checks its arguments against their fields first and throws
// core::ValueError for one that does not fit (a negative slot, an id past 32 bits), so a
// refused request sends nothing.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "rules/forging/wire.h"
#include "rules/gems/wire.h"

namespace ks2::rules {

namespace holy {

// Holy-set actions, and the codes their results carry in `service`.
inline constexpr std::uint32_t ROLL = 0;
inline constexpr std::uint32_t CLEAN = 1;
inline constexpr std::uint32_t RAINBOW = 2;
inline constexpr std::uint32_t UPGRADE = 3;
inline constexpr std::uint32_t SERVICE_ROLL = 10;
inline constexpr std::uint32_t SERVICE_CLEAN = 11;
inline constexpr std::uint32_t SERVICE_RAINBOW = 12;
inline constexpr std::uint32_t SERVICE_UPGRADE = 13;
inline constexpr std::size_t ITEM_SLOTS = 4;

// u32 service, u32 npc id, u32 piece slot, four u32 item slots (the first four given,
// gems::EMPTY_SLOT for each missing one): 28 bytes.
core::Bytes request_body(std::int64_t npc_id, std::int64_t piece_slot, std::span<const std::int64_t> item_slots,
                         std::int64_t service = ROLL);

}  // namespace holy

}  // namespace ks2::rules
