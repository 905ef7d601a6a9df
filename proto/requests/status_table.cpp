/*
 * Writes and reads the bodies of stat, pet, level, skill and title requests. Those made only of
 * u32 words go through words_body and read_words_as; the ones with u16 counts, a signed value or
 * fixed offsets are packed by hand. Each hand-written reader checks the whole size first, then
 * takes the fields in the writer's order. No figure is checked for range.
 */
#include "proto/requests/status_table.h"

#include "proto/requests/words.h"

namespace ks2::proto::requests {

using detail::read_words_as;
using detail::words_body;

core::Bytes stat_points_body(const StatPoints& points) {
  core::ByteWriter w;
  // The patches below overwrite bytes that already exist, so the full zeroed body has to come
  // first.
  w.zeros(STAT_POINTS_SIZE);
  w.patch_u16(4, STAT_POINT_CONST);
  for (std::size_t i = 0; i < STAT_POINT_SLOTS.size(); ++i) {
    // A zero count needs no write, as the body was filled with zeros.
    if (points.counts[i] != 0) w.patch_u16(STAT_POINT_SLOTS[i].second, points.counts[i]);
  }
  return w.take();
}

// Only the counts are read; the constant at offset 4 is not compared, so a body with another value
// there is still taken.
std::optional<StatPoints> read_stat_points(core::ByteView body) {
  if (body.size() < STAT_POINTS_SIZE) return std::nullopt;
  StatPoints points;
  for (std::size_t i = 0; i < STAT_POINT_SLOTS.size(); ++i)
    points.counts[i] = core::load_u16(body.data() + STAT_POINT_SLOTS[i].second);
  return points;
}

core::Bytes pet_points_body(const PetPoints& points) {
  core::ByteWriter w;
  w.u32(points.uid);
  for (const std::uint16_t n : points.counts) w.u16(n);
  return w.take();
}

std::optional<PetPoints> read_pet_points(core::ByteView body) {
  // The 12 bytes are the uid and four u16 counts, so a longer PET_POINT_ORDER needs a larger size
  // here as well.
  if (body.size() < PET_POINTS_SIZE) return std::nullopt;
  core::ByteReader r(body);
  PetPoints points;
  points.uid = r.u32();
  for (std::uint16_t& n : points.counts) n = r.u16();
  return points;
}

core::Bytes pet_command_body(const PetCommand& command) {
  // The count is spelled out because it cannot be deduced from a braced list.
  return words_body<2>({command.uid, command.cmd});
}
std::optional<PetCommand> read_pet_command(core::ByteView body) {
  return read_words_as<PetCommand, 2>(body);
}

core::Bytes pet_grant_body(const PetGrant& grant) {
  return words_body<1>({grant.species});
}
std::optional<PetGrant> read_pet_grant(core::ByteView body) {
  return read_words_as<PetGrant, 1>(body);
}

core::Bytes level_set_body(const LevelSet& set) {
  // The signed value keeps this off words_body, whose u32 array would reject an i32 in braces as
  // narrowing. A value of -1 travels as four FF bytes and reads back as -1.
  return core::ByteWriter().u32(set.target).u32(set.mode).i32(set.value).u32(set.pet_uid).take();
}
std::optional<LevelSet> read_level_set(core::ByteView body) {
  if (body.size() < LEVEL_SET_SIZE) return std::nullopt;
  core::ByteReader r(body);
  LevelSet set;
  set.target = r.u32();
  set.mode = r.u32();
  set.value = r.i32();
  set.pet_uid = r.u32();
  return set;
}

core::Bytes skill_upgrade_body(const SkillUpgrade& upgrade) {
  return words_body<1>({upgrade.skill});
}
std::optional<SkillUpgrade> read_skill_upgrade(core::ByteView body) {
  return read_words_as<SkillUpgrade, 1>(body);
}

core::Bytes skill_set_body(const SkillSet& set) {
  return core::ByteWriter().u32(set.mode).i32(set.value).take();
}
std::optional<SkillSet> read_skill_set(core::ByteView body) {
  if (body.size() < SKILL_SET_SIZE) return std::nullopt;
  core::ByteReader r(body);
  SkillSet set;
  set.mode = r.u32();
  set.value = r.i32();
  return set;
}

core::Bytes pet_reborn_body(const PetReborn& reborn) {
  return words_body<1>({reborn.uid});
}
std::optional<PetReborn> read_pet_reborn(core::ByteView body) {
  return read_words_as<PetReborn, 1>(body);
}

core::Bytes pet_skills_ask_body(const PetSkillsAsk& ask) {
  return words_body<1>({ask.uid});
}
std::optional<PetSkillsAsk> read_pet_skills_ask(core::ByteView body) {
  return read_words_as<PetSkillsAsk, 1>(body);
}

core::Bytes char_reborn_body(const CharReborn& reborn) {
  return words_body<1>({reborn.pick});
}
std::optional<CharReborn> read_char_reborn(core::ByteView body) {
  return read_words_as<CharReborn, 1>(body);
}

core::Bytes wear_title_body(const WearTitle& wear) {
  return words_body<1>({wear.title});
}
std::optional<WearTitle> read_wear_title(core::ByteView body) {
  return read_words_as<WearTitle, 1>(body);
}

}  // namespace ks2::proto::requests
