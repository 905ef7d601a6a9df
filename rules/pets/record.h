// The pet row and the pet list body: a pet as it travels to the client, one fixed
// little-endian row of PET_RECORD bytes (the one wire form of a pet: other bodies that
// carry pets carry rows of this layout), and the pet list body 0x05/0x11, the battle
// pet's uid, the number of pets and one row per pet.
//
// The Defiler's picks at the end of the row come from the Defiler rules through the hooks
// below; until they are set every pet has no picks (bytes 255, 0, 255, 0), and a row's
// picks read as none.
//
// The reader is the client's side: `Pet` is one row as read, `read_list_body` the whole
// list. It never fails on a short or odd body.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/json.h"
#include "core/seam.h"
#include "rules/pets/crystals.h"
#include "rules/pets/names.h"
#include "rules/pets/pets.h"

namespace ks2::rules::pets {

inline constexpr std::size_t GROWTH_TAIL = 8;   // the Didori Daz and Dragon Bone counts
inline constexpr std::size_t BOND_TAIL = 4;     // the intimacy field
inline constexpr std::size_t DEFILER_TAIL = 4;  // the Defiler's two picks
inline constexpr std::size_t PET_RECORD = 120 + petres::STONES_TAIL + GROWTH_TAIL + BOND_TAIL + DEFILER_TAIL;
static_assert(PET_RECORD == 212);

inline constexpr std::uint32_t FLAG_ACTIVE = 1;
inline constexpr std::uint32_t FLAG_RETIRED = 2;
inline constexpr std::uint32_t FLAG_FOLLOW = 4;
inline constexpr std::uint32_t FLAG_LOCKED = 8;

// Whether the pet is locked behind its owner's bank PIN (null or an empty record: no).
bool is_locked(const Json* pet);
// Whether the pet's life span is used up.
bool is_retired(const Json& pet);

// The 212-byte row of a stored pet record. Throws core::ValueError for a figure that does
// not fit its field (only the u32 copies of exp and the next level's exp are clamped, and
// a negative life span is sent as 0) or a stored value that is not a number.
core::Bytes record(const Json& pet, bool active = false, bool following = false);

// The pet list body. A stored pet whose row cannot be built is logged and left out, so
// the player still gets the rest of the list; the count says how many rows follow.
core::Bytes list_body(const std::vector<Json>& pets, std::optional<Int> active_uid,
                      std::optional<Int> follow_uid = std::nullopt);

// The Defiler's picks of a pet: the Major pick's row and part, then the Minor's; an unset
// pick is row 255 and part 0.
using DefilerPack = std::function<std::array<std::uint8_t, 4>(const Json& pet)>;
void set_defiler_pack(DefilerPack pack);
// The Defiler rules' reading of a row's four pick bytes: a map with "major" and "minor"
// where set, each {"row": the picked row's key[, "part": "rate" or "dmg"]}. Until set,
// every row's picks read as the empty map.
using DefilerUnpack = std::function<Json(const std::array<std::uint8_t, 4>& bytes)>;
void set_defiler_unpack(DefilerUnpack unpack);

// How a pet walking beside its owner looks to the other players on the map: its species'
// sprite file (0 for a species not in the table), its rebirths, its name and whether it is
// a shiny one. Never throws: a stored figure that is not a number reads as none.
struct WalkerLook {
  std::uint32_t file = 0;
  std::uint32_t reborn = 0;
  std::string name;
  bool shiny = false;
  friend bool operator==(const WalkerLook&, const WalkerLook&) = default;
};
WalkerLook walker_look(const Json& pet);

inline constexpr std::size_t EXP_TAIL = 104;  // the u64 experience pair

// One pet row as read.
struct Pet {
  std::uint32_t uid = 0;
  std::uint32_t species = 0;
  std::string name;  // the name field up to its first NUL, each byte one character
  std::uint32_t level = 0, file = 0;
  std::int32_t hp = 0, max_hp = 0, mp = 0, max_mp = 0;
  std::uint32_t atk = 0, spd = 0;
  std::uint64_t exp = 0, level_exp = 0;  // the unclamped u64 pair
  std::uint32_t lifespan = 0, loyalty = 0, points = 0;
  std::uint32_t vit = 0, int_ = 0, str_ = 0, dex = 0;
  std::uint32_t flags = 0;
  double growth = 1.0;
  std::uint32_t reborn = 0;
  std::vector<Json> stones;  // {"grade", "lines", "perfect", "direct"}
  std::uint32_t dragon_eyes = 0, dragon_bones = 0;
  std::uint32_t intimacy = 0;
  Json defiled = Json::object();

  bool active() const { return (flags & FLAG_ACTIVE) != 0; }
  bool retired() const { return (flags & FLAG_RETIRED) != 0; }
  bool following() const { return (flags & FLAG_FOLLOW) != 0; }
  bool locked() const { return (flags & FLAG_LOCKED) != 0; }
  // The growth-item counts in the shape the pet rules read them (as_record carries the
  // same under "growth_items").
  KS2_BY_DESIGN GrowthCounts growth_items() const {
    return {static_cast<Int>(dragon_eyes), static_cast<Int>(dragon_bones)};
  }
  // A displayed attribute total by its short name ("vit", "int", "str", "dex"); another
  // name throws core::NotFoundError.
  std::uint32_t attr(std::string_view stat) const;
  // The fields the pet rules read by name (stones, rebirths, picks, growth items), as a
  // stored record carries them.
  Json as_record() const;
  friend bool operator==(const Pet&, const Pet&) = default;
};

// The row at the start of `record` (PET_RECORD bytes or more), or nothing for a shorter
// one.
std::optional<Pet> read_record(core::ByteView record);
// The pet list body: (the battle pet's uid, the rows). Under 8 bytes: (0, none). Only
// the whole rows the body holds are read, never more than its count; a row that cannot
// be read is logged and left out, so the rest of the list still arrives.
std::pair<std::uint32_t, std::vector<Pet>> read_list_body(core::ByteView body);

}  // namespace ks2::rules::pets
