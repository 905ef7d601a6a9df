// The requests of the status, pet and skill family (0x05) whose bodies are plain figures,
// one struct, one writer and one reader each, so that the client that asks and the server
// that serves share one layout. Little-endian throughout.
//
//   0x05/0x02 STAT_POINT         14 bytes, zero but for the u16 STAT_POINT_CONST at offset 4
//                                and each stat's u16 count at its STAT_POINT_SLOTS offset
//   0x05/0x12 PET_POINTS         u32 pet uid, then a u16 count per stat (PET_POINT_ORDER)
//   0x05/0x13 PET_COMMAND        u32 pet uid, u32 the command
//   0x05/0x14 ADMIN_GRANT_PET    u32 the species
//   0x05/0x15 ADMIN_LEVEL_EXP    u32 target, u32 mode, i32 value, u32 pet uid
//   0x05/0x18 SKILL_UPGRADE      u32 the skill
//   0x05/0x1A ADMIN_SKILL        u32 mode, i32 value
//   0x05/0x1B PET_REBORN         u32 pet uid (0: the battle pet)
//   0x05/0x1D PET_SKILL_REQUEST  u32 pet uid (0: the battle pet)
//   0x05/0x1F CHAR_REBORN        u32 the race and gender pick (0: keep both)
//   0x05/0x22 WEAR_TITLE         u32 the title (0: take the worn one off)
//
// The asks for the status table (0x05/0x01), the pet list (0x05/0x10) and the skill table
// (0x05/0x16) carry no body. The stone choice (rules/petres), the Defiler's pick
// (rules/defiler) and a pet's new name (rules/pets/names) are their rules modules' wire.
//
// Every reader answers nothing for a body shorter than its size (the shortest its router row
// takes), reads nothing past it and never throws.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/bytes.h"
#include "core/seam.h"
#include "proto/records.h"

namespace ks2::proto::requests {

// One count per stat, in STAT_POINT_SLOTS order; a zero count spends nothing.
struct StatPoints {
  std::array<std::uint16_t, STAT_POINT_SLOTS.size()> counts{};
  friend bool operator==(const StatPoints&, const StatPoints&) = default;
};
inline constexpr std::size_t STAT_POINTS_SIZE = STAT_POINT_BODY;
core::Bytes stat_points_body(const StatPoints& points);
std::optional<StatPoints> read_stat_points(core::ByteView body);

// One count per stat, in PET_POINT_ORDER.
struct PetPoints {
  std::uint32_t uid = 0;
  std::array<std::uint16_t, PET_POINT_ORDER.size()> counts{};
  friend bool operator==(const PetPoints&, const PetPoints&) = default;
};
inline constexpr std::size_t PET_POINTS_SIZE = 12;
core::Bytes pet_points_body(const PetPoints& points);
std::optional<PetPoints> read_pet_points(core::ByteView body);

struct PetCommand {
  std::uint32_t uid = 0, cmd = 0;
  friend bool operator==(const PetCommand&, const PetCommand&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t PET_COMMAND_SIZE = 8;
core::Bytes pet_command_body(const PetCommand& command);
std::optional<PetCommand> read_pet_command(core::ByteView body);

struct PetGrant {
  std::uint32_t species = 0;
  friend bool operator==(const PetGrant&, const PetGrant&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t PET_GRANT_SIZE = 4;
// An administration tool's request: the client writes it only for its tests.
KS2_TEST_SEAM core::Bytes pet_grant_body(const PetGrant& grant);
std::optional<PetGrant> read_pet_grant(core::ByteView body);

struct LevelSet {
  std::uint32_t target = 0, mode = 0;
  std::int32_t value = 0;
  std::uint32_t pet_uid = 0;
  friend bool operator==(const LevelSet&, const LevelSet&) = default;
};
inline constexpr std::size_t LEVEL_SET_SIZE = 16;
core::Bytes level_set_body(const LevelSet& set);
std::optional<LevelSet> read_level_set(core::ByteView body);

struct SkillUpgrade {
  std::uint32_t skill = 0;
  friend bool operator==(const SkillUpgrade&, const SkillUpgrade&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t SKILL_UPGRADE_SIZE = 4;
core::Bytes skill_upgrade_body(const SkillUpgrade& upgrade);
std::optional<SkillUpgrade> read_skill_upgrade(core::ByteView body);

struct SkillSet {
  std::uint32_t mode = 0;
  std::int32_t value = 0;
  friend bool operator==(const SkillSet&, const SkillSet&) = default;
};
inline constexpr std::size_t SKILL_SET_SIZE = 8;
core::Bytes skill_set_body(const SkillSet& set);
std::optional<SkillSet> read_skill_set(core::ByteView body);

struct PetReborn {
  std::uint32_t uid = 0;
  friend bool operator==(const PetReborn&, const PetReborn&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t PET_REBORN_SIZE = 4;
core::Bytes pet_reborn_body(const PetReborn& reborn);
std::optional<PetReborn> read_pet_reborn(core::ByteView body);

struct PetSkillsAsk {
  std::uint32_t uid = 0;
  friend bool operator==(const PetSkillsAsk&, const PetSkillsAsk&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t PET_SKILLS_ASK_SIZE = 4;
core::Bytes pet_skills_ask_body(const PetSkillsAsk& ask);
std::optional<PetSkillsAsk> read_pet_skills_ask(core::ByteView body);

struct CharReborn {
  std::uint32_t pick = 0;
  friend bool operator==(const CharReborn&, const CharReborn&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t CHAR_REBORN_SIZE = 4;
core::Bytes char_reborn_body(const CharReborn& reborn);
std::optional<CharReborn> read_char_reborn(core::ByteView body);

struct WearTitle {
  std::uint32_t title = 0;
  friend bool operator==(const WearTitle&, const WearTitle&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t WEAR_TITLE_SIZE = 4;
core::Bytes wear_title_body(const WearTitle& wear);
std::optional<WearTitle> read_wear_title(core::ByteView body);

}  // namespace ks2::proto::requests
