// The request bodies of the crafting services, shared by the client that sends them and
// the server that reads them: the gem counter (0x07/0x4b) and the forge (0x04/0x40), and
// the seated-gems body the gem rules read (0x07/0x4d and the vault's piece tail). The
// holy-set request is rules/holy/wire.h's.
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

namespace ks2::rules {

namespace gems {

// Services of the gem counter.
inline constexpr std::uint32_t SERVICE_IMBUE = 1;
inline constexpr std::uint32_t SERVICE_COMBINE = 2;
inline constexpr std::uint32_t SERVICE_COMBINE_ROOKIE = 3;
inline constexpr std::uint32_t SERVICE_CONVERT = 4;
// Result codes of a gem or holy-set service.
inline constexpr std::uint32_t GEM_OK = 0;
inline constexpr std::uint32_t GEM_FAILED = 1;
inline constexpr std::uint32_t GEM_REFUSED = 2;
// The position of a worn piece in the gems and holy-lines bodies: WORN_BASE + doll index.
inline constexpr std::uint32_t WORN_BASE = 4096;
// A bag-slot field the caller left unused.
inline constexpr std::uint32_t EMPTY_SLOT = 0xFFFFFFFF;
inline constexpr std::size_t GEM_SLOTS = 3;

// u32 service, u32 npc id, three u32 bag slots (the first three given, EMPTY_SLOT for
// each missing one): 20 bytes.
core::Bytes request_body(std::int64_t service, std::int64_t npc_id, std::span<const std::int64_t> slots);

// The gem item types seated in each piece: (bag slot -> types, worn-slot name -> types).
using Sockets = std::pair<std::map<std::uint32_t, std::vector<std::uint32_t>>,
                          std::map<std::string, std::vector<std::uint32_t>>>;
// u32 count, then 16-byte rows (u32 position, three u32 gem types, 0 an empty socket);
// a position of WORN_BASE or more names the worn piece at its doll index and is dropped
// past the seventh. Only whole rows are read; under 4 bytes both maps are empty. Never
// throws.
Sockets parse_sockets(core::ByteView body);

}  // namespace gems

namespace forging {

inline constexpr std::uint32_t JOIN = 0;
inline constexpr std::uint32_t CRAFT = 1;
inline constexpr std::uint32_t REFORGE = 2;
inline constexpr std::uint32_t OK = 0;
inline constexpr std::uint32_t REFUSED = 2;

// u32 service, u32 npc id, u32 argument (a trade code, an item type or a bag slot): 12
// bytes.
core::Bytes request_body(std::int64_t service, std::int64_t npc_id, std::int64_t arg);

}  // namespace forging

}  // namespace ks2::rules
