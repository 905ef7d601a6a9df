// The mirror of the status family (0x05) and the vitals (0x0d): the status record, pets
// and their skill tables, skills, rebirths, pet stones and titles. Filled by status.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/net/session/mirror/bag.h"
#include "client/net/session/mirror/caps.h"
#include "rules/pets/record.h"
#include "rules/skills/row.h"

namespace ks2::client::net::session {

// The status record: the figures of the last status table (0x05/0x01); the vitals
// pushes keep `hp` and `mp` current between tables. `int_` is the intellect total. `hp`
// and `mp` are 64-bit and signed: the battle playback writes them from the signed
// figures of fight events and fight ends.
struct Vitals {
  std::uint32_t level = 0;
  std::int64_t hp = 0;
  std::uint32_t max_hp = 0;
  std::int64_t mp = 0;
  std::uint32_t max_mp = 0;
  std::uint32_t atk = 0;
  std::uint32_t spd = 0;
  std::uint64_t exp = 0;        // full width when the table carries its tail
  std::uint64_t level_exp = 0;  // the same
  std::uint32_t points = 0;
  std::uint32_t vit = 0;
  std::uint32_t int_ = 0;
  std::uint32_t str = 0;
  std::uint32_t dex = 0;
  std::uint32_t reborn = 0;
  std::uint32_t reputation = 0;
  std::uint32_t deaths = 0;
  std::uint32_t pk = 0;
  std::uint32_t war_exp = 0;
  friend bool operator==(const Vitals&, const Vitals&) = default;
};

// One row of a skill table (the skill rules' 84-byte record, its name translated).
using SkillRow = rules::skills::SkillRow;

// One row of the pet table, as the pet rules read the 212-byte record.
using Pet = rules::pets::Pet;

struct PetSkills {
  std::uint32_t uid = 0;
  std::uint32_t level = 0;
  std::uint32_t cap = 0;
  std::uint32_t reborn = 0;
  std::vector<SkillRow> rows;
  friend bool operator==(const PetSkills&, const PetSkills&) = default;
};

struct PetRebornAck {
  std::uint32_t reason = 0, uid = 0, reborn = 0;
  friend bool operator==(const PetRebornAck&, const PetRebornAck&) = default;
};

struct RebornAck {
  std::uint32_t reason = 0, reborn = 0, pick = 0;
  friend bool operator==(const RebornAck&, const RebornAck&) = default;
};

struct SkillAck {
  std::uint32_t reason = 0, skill = 0, level = 0, invested = 0;
  friend bool operator==(const SkillAck&, const SkillAck&) = default;
};

struct StoneRoll {
  std::uint32_t pet_uid = 0, grade = 0, perfect = 0, can_add = 0, can_save = 0;
  std::array<StoneLine, 2> lines{};
  std::string refusal;
  friend bool operator==(const StoneRoll&, const StoneRoll&) = default;
};

struct StoneAck {
  std::uint32_t code = 0, action = 0, pet_uid = 0;
  std::string text;
  friend bool operator==(const StoneAck&, const StoneAck&) = default;
};

// The entries of poll lists that hold texts or rows count them too.
inline std::size_t entry_bytes(const StoneAck& a) {
  return sizeof(a) + a.text.size();
}
inline std::size_t entry_bytes(const StoneRoll& r) {
  return sizeof(r) + r.refusal.size();
}

struct StatusState {
  std::optional<Vitals> vitals;
  std::vector<Pet> pets;
  std::uint32_t active_pet_uid = 0;
  std::vector<SkillRow> skills;
  std::uint32_t talent = 0;
  std::uint32_t skill_tier = 1;
  PollList<SkillAck> skill_acks;
  std::uint32_t bound_skill = 0;
  // pet uid -> table, in the order each pet's first table arrived
  std::vector<std::pair<std::uint32_t, PetSkills>> pet_skills;
  std::uint32_t pet_bound_skill = 0;
  PollList<PetRebornAck> pet_reborn_acks;
  PollList<RebornAck> reborn_acks;
  bool reborn_done = false;
  PollList<StoneRoll> pet_rolls;
  PollList<StoneAck> pet_stone_acks;
  std::vector<std::uint32_t> titles;
  std::uint32_t title = 0;
  std::uint64_t titles_version = 0;

  std::vector<SkillAck> poll_skill_acks() { return take_all(skill_acks); }
  std::vector<PetRebornAck> poll_pet_reborn_acks() { return take_all(pet_reborn_acks); }
  std::vector<RebornAck> poll_reborn_acks() { return take_all(reborn_acks); }
  std::vector<StoneRoll> poll_pet_rolls() { return take_all(pet_rolls); }
  std::vector<StoneAck> poll_pet_stone_acks() { return take_all(pet_stone_acks); }

  // The table last received for `uid` (0: the battle pet), or nothing.
  const PetSkills* pet_skill_table(std::uint32_t uid = 0) const;
  // That table's rows, or an empty list.
  std::vector<SkillRow> pet_skill_rows(std::uint32_t uid = 0) const;
  // Lookups: the first match in table order, or nothing.
  std::optional<SkillRow> skill_row(std::uint32_t skill_id) const;
  std::optional<Pet> pet(std::uint32_t uid) const;
  std::optional<Pet> follow_pet() const;
  // The Battle pet's row: pet(active_pet_uid), nothing while there is no Battle pet.
  std::optional<Pet> battle_pet() const { return active_pet_uid != 0 ? pet(active_pet_uid) : std::nullopt; }
  std::optional<SkillRow> pet_bound_row() const;
  // The Alt+1 default as a row of the current table, or nothing.
  std::optional<SkillRow> bound_row() const { return skill_row(bound_skill); }
  // The character's row, then the pets' tables in arrival order, then the catalog.
  std::optional<SkillRow> any_skill_row(std::uint32_t skill_id) const;
};

}  // namespace ks2::client::net::session
