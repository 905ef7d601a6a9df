// The lookups over the mirrored tables, the readers' registry and
// the registration of every family of the mirror.
#include "client/net/session/families.h"
#include "client/net/session/readers.h"
#include "client/net/skill_tables.h"
#include "rules/charnames.h"

namespace ks2::client::net::session {

// The static is built on the first call, and every caller gets a reference to that same object, so
// a change made through one reference is seen by all.
Readers& readers() {
  static Readers installed;
  return installed;
}

void Session::register_mirror_frames() {
  register_bag_frames(*this);
  register_status_frames(*this);
  register_quest_frames(*this);
  register_guild_frames(*this);
  register_world_frames(*this);
  register_fight_frames(*this);
  register_chat_frames(*this);
  register_presence_frames(*this);
  register_party_frames(*this);
  register_trade_frames(*this);
  register_event_frames(*this);
  register_friend_frames(*this);
}

namespace {

std::optional<SkillRow> row_in(const std::vector<SkillRow>& rows, std::uint32_t skill_id) {
  for (const SkillRow& row : rows) {
    if (row.id == skill_id) return row;
  }
  return std::nullopt;
}

}  // namespace

// Uid 0 stands for the active pet: with active_pet_uid 7, both 0 and 7 find the table of pet 7.
// The result is null when no pet is active or no table is held for the uid. The pointer leads into
// pet_skills, so it must not be kept across a change of that list.
const PetSkills* StatusState::pet_skill_table(std::uint32_t uid) const {
  if (uid == 0) uid = active_pet_uid;
  if (uid == 0) return nullptr;
  for (const auto& [held, table] : pet_skills) {
    if (held == uid) return &table;
  }
  return nullptr;
}

std::vector<SkillRow> StatusState::pet_skill_rows(std::uint32_t uid) const {
  const PetSkills* table = pet_skill_table(uid);
  // A missing table and an empty one look the same here; pet_skill_table tells them apart.
  return table ? table->rows : std::vector<SkillRow>{};
}

std::optional<SkillRow> StatusState::skill_row(std::uint32_t skill_id) const {
  // Id 0 means no skill, so it is never searched for.
  if (skill_id == 0) return std::nullopt;
  return row_in(skills, skill_id);
}

std::optional<Pet> StatusState::pet(std::uint32_t uid) const {
  for (const Pet& p : pets) {
    if (p.uid == uid) return p;
  }
  return std::nullopt;
}

std::optional<Pet> StatusState::follow_pet() const {
  // If several pets follow, the first in list order is returned.
  for (const Pet& p : pets) {
    if (p.following()) return p;
  }
  return std::nullopt;
}

std::optional<SkillRow> StatusState::pet_bound_row() const {
  if (pet_bound_skill == 0) return std::nullopt;
  return row_in(pet_skill_rows(), pet_bound_skill);
}

std::optional<SkillRow> StatusState::any_skill_row(std::uint32_t skill_id) const {
  // The character's own row wins, then the first pet table that holds the id, then the catalog.
  if (auto row = skill_row(skill_id)) return row;
  // Stops id 0 here, since skill_row also returns nothing for it and the search would otherwise
  // run on into the pet tables and the catalog.
  if (skill_id == 0) return std::nullopt;
  for (const auto& [uid, table] : pet_skills) {
    if (auto row = row_in(table.rows, skill_id)) return row;
  }
  return catalog_skill_row(skill_id);
}

}  // namespace ks2::client::net::session
