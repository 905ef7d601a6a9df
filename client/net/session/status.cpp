// The status, pet, skill and title pushes (family 0x05) and the vitals (family 0x0d), their
// requests, and the lookups over the mirrored status, pet and skill tables.
#include <algorithm>
#include <string>
#include <tuple>

#include "client/net/session/families.h"
#include "client/net/session/pushes.h"
#include "client/net/session/readers.h"
#include "client/net/session/social.h"
#include "client/net/skill_tables.h"
#include "core/error.h"
#include "core/log.h"
#include "proto/requests/status_table.h"
#include "rules/defiler/defiler.h"
#include "rules/pets/crystals.h"
#include "rules/pets/names.h"

namespace ks2::client::net::session {

namespace status_frames {

// A body that does not parse leaves the previous vitals standing; a good one replaces them whole.
bool on_status_table(Session& s, const QKFrame& f) {
  if (auto v = parse_status_vitals(f.body)) s.vitals = *v;
  return true;
}

// This push carries one figure, so it can only amend vitals that a status table has already
// filled. Before that it is ignored, since a lone hp would pass for a complete set.
bool on_hp(Session& s, const QKFrame& f) {
  if (s.vitals) s.vitals->hp = core::load_u32(f.body.data());
  return true;
}

bool on_mp(Session& s, const QKFrame& f) {
  if (s.vitals) s.vitals->mp = core::load_u32(f.body.data());
  return true;
}

// Counts changes of the gold figure, not pushes. The first figure only sets the baseline: pushes
// of 100, 150, 150, 120 leave gold_moves at 2.
bool on_gold(Session& s, const QKFrame& f) {
  const std::uint32_t figure = core::load_u32(f.body.data());
  // Must run before the two assignments below, which overwrite the flag and the old figure it
  // compares.
  if (s._gold_seen && figure != s.gold) ++s.gold_moves;
  s._gold_seen = true;
  s.gold = figure;
  return true;
}

// Replaces the mirrored list whole, then asks for the active pet's skills, because the list does
// not bring them. An active uid of 0 means no pet is active, and nothing is asked.
bool on_pet_list(Session& s, const QKFrame& f) {
  auto [active, pets] = parse_pet_list(f.body);
  s.active_pet_uid = active;
  s.pets = std::move(pets);
  if (s.active_pet_uid != 0) s.request_pet_skills(s.active_pet_uid);
  return true;
}

// Keeps one table per pet uid. A table already held is replaced in place even when the store is
// full; a new uid arriving with PET_SKILL_TABLES_MAX tables held is dropped.
bool on_pet_skill_table(Session& s, const QKFrame& f) {
  auto parsed = parse_pet_skill_table(f.body);
  if (!parsed) return true;
  PetSkills& table = *parsed;
  for (auto& [uid, held] : s.pet_skills) {
    if (uid == table.uid) {
      held = std::move(table);
      return true;
    }
  }
  if (s.pet_skills.size() < PET_SKILL_TABLES_MAX) s.pet_skills.emplace_back(table.uid, std::move(table));
  return true;
}

bool on_pet_reborn_ack(Session& s, const QKFrame& f) {
  const auto* p = f.body.data();
  push_capped(s.pet_reborn_acks,
              PetRebornAck{core::load_u32(p), core::load_u32(p + 4), core::load_u32(p + 8)});
  return true;
}

bool on_stone_roll(Session& s, const QKFrame& f) {
  if (auto roll = parse_stone_roll(f.body)) push_capped(s.pet_rolls, std::move(*roll));
  return true;
}

bool on_stone_ack(Session& s, const QKFrame& f) {
  if (auto ack = parse_stone_ack(f.body)) push_capped(s.pet_stone_acks, std::move(*ack));
  return true;
}

// Each answer is queued, refusals included, but only the OK reason raises reborn_done. A later
// refusal does not lower the flag again.
bool on_char_reborn_ack(Session& s, const QKFrame& f) {
  const auto* p = f.body.data();
  const RebornAck ack{core::load_u32(p), core::load_u32(p + 4), core::load_u32(p + 8)};
  push_capped(s.reborn_acks, ack);
  if (ack.reason == CHAR_REBORN_OK) s.reborn_done = true;
  return true;
}

bool on_skill_table(Session& s, const QKFrame& f) {
  auto [talent, tier, rows] = parse_skill_table(f.body);
  s.talent = talent;
  s.skill_tier = tier;
  s.skills = std::move(rows);
  return true;
}

bool on_skill_ack(Session& s, const QKFrame& f) {
  const auto* p = f.body.data();
  // The fourth field is optional: a 16-byte body carries it at offset 12, and a shorter one reads
  // as 0 invested.
  const std::uint32_t invested = f.body.size() >= 16 ? core::load_u32(p + 12) : 0;
  push_capped(s.skill_acks,
              SkillAck{core::load_u32(p), core::load_u32(p + 4), core::load_u32(p + 8), invested});
  return true;
}

// The counter moves on every push, even when the titles are unchanged, so it signals a fresh
// answer and not a difference.
bool on_titles(Session& s, const QKFrame& f) {
  std::tie(s.title, s.titles) = parse_titles(f.body);
  ++s.titles_version;
  return true;
}

}  // namespace status_frames

namespace {

// The range is tested on the 64-bit value before the cast, which would otherwise silently change
// it: 2147483647 passes, 2147483648 throws.
std::int32_t i32_argument(std::int64_t v, const char* what) {
  if (v < INT32_MIN || v > INT32_MAX) {
    throw core::ValueError(std::string(what) + " " + std::to_string(v) +
                           " does not fit a signed 32-bit field");
  }
  return static_cast<std::int32_t>(v);
}

}  // namespace

bool Session::request_status() {
  if (!client.connected()) return false;
  return _send(OP_STATUS_TABLE, SUB_STATUS_TABLE);
}

// Returns the reason when any single amount passes STAT_POINT_MAX, or nothing when the allocation
// may go out. Amounts are judged one by one, not by their sum, and negative ones are left to the
// callers.
std::optional<std::string> Session::stat_points_refusal(const StatAllocation& allocation) {
  for (const auto& [stat, amount] : allocation) {
    if (amount > STAT_POINT_MAX) return std::string(STAT_POINTS_TOO_MANY);
  }
  return std::nullopt;
}

// Sends one frame per stat with a positive amount. The refusal check covers the whole allocation
// before the first send, so one excessive stat holds back the others too. True means at least one
// frame went out, not that all did.
bool Session::spend_stat_points(const StatAllocation& allocation) {
  if (!client.connected()) return false;
  if (auto refusal = stat_points_refusal(allocation)) {
    // Cutting the amount would spend fewer points than the player staged while the
    // window reports success; the allocation stays with the window instead.
    core::log::get("ks2.session")->warn("attribute points not sent: {}", *refusal);
    _note(*refusal);
    return false;
  }
  bool sent = false;
  for (const auto& [stat, amount] : allocation) {
    if (amount <= 0) continue;
    for (std::size_t i = 0; i < detail::STAT_POINT_SLOTS.size(); ++i) {
      if (detail::STAT_POINT_SLOTS[i].first != stat) continue;
      requests::StatPoints points;
      points.counts[i] = static_cast<std::uint16_t>(amount);
      // _send stands left of the || on purpose: with the operands swapped, the first success would
      // short-circuit the sends of all later stats.
      sent = _send(OP_STATUS_TABLE, SUB_STAT_POINT, requests::stat_points_body(points)) || sent;
    }
  }
  return sent;
}

// The arguments are checked before the connection, so a figure that does not fit throws
// core::ValueError even while offline. Only the value is signed; a negative target, mode or pet
// uid is refused.
bool Session::admin_level_exp(std::int64_t target, std::int64_t mode, std::int64_t value,
                              std::int64_t pet_uid) {
  const std::uint32_t t = core::checked_u32(target, "target");
  const std::uint32_t m = core::checked_u32(mode, "mode");
  const std::int32_t v = i32_argument(value, "value");
  const std::uint32_t uid = core::checked_u32(pet_uid, "pet uid");
  if (!client.connected()) return false;
  return _send(OP_STATUS_TABLE, SUB_ADMIN_LEVEL_EXP, requests::level_set_body({t, m, v, uid}));
}

bool Session::request_reborn(std::int64_t pick) {
  const std::uint32_t code = core::checked_u32(pick, "pick");
  if (!client.connected()) return false;
  return _send(OP_STATUS_TABLE, SUB_CHAR_REBORN, requests::char_reborn_body({code}));
}

bool Session::request_skills() {
  if (!client.connected()) return false;
  return _send(OP_STATUS_TABLE, SUB_SKILL_REQUEST);
}

// Unlike wear_title, the check runs outside _request, so a bad id reaches the caller as an
// exception instead of a logged false.
bool Session::upgrade_skill(std::int64_t skill_id) {
  const std::uint32_t id = core::checked_u32(skill_id, "skill id");
  if (!client.connected()) return false;
  return _send(OP_STATUS_TABLE, SUB_SKILL_UPGRADE, requests::skill_upgrade_body({id}));
}

bool Session::admin_skill(std::int64_t mode, std::int64_t value) {
  const std::uint32_t m = core::checked_u32(mode, "mode");
  const std::int32_t v = i32_argument(value, "value");
  if (!client.connected()) return false;
  return _send(OP_STATUS_TABLE, SUB_ADMIN_SKILL, requests::skill_set_body({m, v}));
}

bool Session::request_pets() {
  if (!client.connected()) return false;
  return _send(OP_STATUS_TABLE, SUB_PET_LIST_REQUEST);
}

// Packs all stats into a single frame, where spend_stat_points sends one per stat. The counts
// follow PET_POINT_ORDER, whatever order the allocation has.
bool Session::spend_pet_points(std::uint32_t uid, const StatAllocation& allocation) {
  if (!client.connected()) return false;
  if (auto refusal = stat_points_refusal(allocation)) {
    core::log::get("ks2.session")->warn("pet points not sent: {}", *refusal);
    _note(*refusal);
    return false;
  }
  requests::PetPoints points{.uid = uid};
  for (std::size_t i = 0; i < detail::PET_POINT_ORDER.size(); ++i) {
    std::int64_t count = 0;
    for (const auto& [name, amount] : allocation) {
      // A name missing from the allocation leaves 0, and of a name given twice the last amount
      // wins.
      if (name == detail::PET_POINT_ORDER[i]) count = amount;
    }
    // The lower bound does the work here, turning a negative amount into 0; amounts above the
    // maximum were already refused.
    points.counts[i] = static_cast<std::uint16_t>(std::clamp<std::int64_t>(count, 0, STAT_POINT_MAX));
  }
  return _send(OP_STATUS_TABLE, SUB_PET_POINTS, requests::pet_points_body(points));
}

bool Session::pet_command(std::uint32_t uid, std::uint32_t cmd) {
  if (!client.connected()) return false;
  return _send(OP_STATUS_TABLE, SUB_PET_COMMAND, requests::pet_command_body({uid, cmd}));
}

bool Session::rename_pet(std::uint32_t uid, std::string_view name) {
  if (!client.connected()) return false;
  return _send(OP_STATUS_TABLE, SUB_PET_RENAME, rules::pets::rename_body(uid, name));
}

bool Session::request_pet_reborn(std::uint32_t uid) {
  if (!client.connected()) return false;
  return _send(OP_STATUS_TABLE, SUB_PET_REBORN, requests::pet_reborn_body({uid}));
}

// The uid comes last in this signature but first in request_body. All four are plain 32-bit
// numbers, so the compiler would not notice a swap.
bool Session::request_pet_defile(std::uint32_t slot, std::uint32_t row, std::uint32_t part,
                                 std::uint32_t uid) {
  static_assert(SUB_DEFILE == rules::defiler::SUB_DEFILE);
  if (!client.connected()) return false;
  return _send(OP_STATUS_TABLE, SUB_DEFILE, rules::defiler::request_body(uid, slot, row, part));
}

bool Session::pet_stone_choice(std::uint32_t action, std::uint32_t pet_uid) {
  if (!client.connected()) return false;
  return _send(OP_STATUS_TABLE, SUB_STONE_CHOICE, rules::petres::choice_body(action, pet_uid));
}

bool Session::grant_pet(std::uint32_t species_id) {
  if (!client.connected()) return false;
  return _send(OP_STATUS_TABLE, SUB_ADMIN_GRANT_PET, requests::pet_grant_body({species_id}));
}

bool Session::request_pet_skills(std::uint32_t uid) {
  if (!client.connected()) return false;
  return _send(OP_STATUS_TABLE, SUB_PET_SKILL_REQUEST, requests::pet_skills_ask_body({uid}));
}

// Reading resets the count, so each move is reported once; a second caller would see only what
// came after the first.
std::uint64_t Session::poll_gold_moves() {
  return std::exchange(gold_moves, 0);
}

// The id is converted inside the callback, so that _request catches the refusal and turns it into
// a logged false.
bool Session::wear_title(std::int64_t title_id) {
  return _request("the title change", OP_STATUS_TABLE, SUB_WEAR_TITLE,
                  [&] { return requests::wear_title_body({exact_u32(title_id, "title id")}); });
}

// ---- Lookups over the mirrored status, pet and skill tables ---------------------------------

namespace {

// Returns a copy, so the result stays valid after the rows are replaced or, as in pet_bound_row,
// were only a temporary.
std::optional<SkillRow> row_in(const std::vector<SkillRow>& rows, std::uint32_t skill_id) {
  for (const SkillRow& row : rows) {
    if (row.id == skill_id) return row;
  }
  return std::nullopt;
}

}  // namespace

// A uid of 0 stands for the active pet, and null comes back when there is none or its table has
// not arrived. The pointer leads into pet_skills, so don't hold it across a push that may replace
// or add tables.
const PetSkills* StatusState::pet_skill_table(std::uint32_t uid) const {
  if (uid == 0) uid = active_pet_uid;
  if (uid == 0) return nullptr;
  for (const auto& [held, table] : pet_skills) {
    if (held == uid) return &table;
  }
  return nullptr;
}

// Copies the rows; an empty list can mean either an unknown pet or a pet without skills.
std::vector<SkillRow> StatusState::pet_skill_rows(std::uint32_t uid) const {
  const PetSkills* table = pet_skill_table(uid);
  return table ? table->rows : std::vector<SkillRow>{};
}

std::optional<SkillRow> StatusState::skill_row(std::uint32_t skill_id) const {
  if (skill_id == 0) return std::nullopt;
  return row_in(skills, skill_id);
}

// Here 0 is not a shorthand for the active pet, as it is in pet_skill_table; it is compared like
// any other uid.
std::optional<Pet> StatusState::pet(std::uint32_t uid) const {
  for (const Pet& p : pets) {
    if (p.uid == uid) return p;
  }
  return std::nullopt;
}

// If several pets count as following, the first in list order is returned.
std::optional<Pet> StatusState::follow_pet() const {
  for (const Pet& p : pets) {
    if (p.following()) return p;
  }
  return std::nullopt;
}

std::optional<SkillRow> StatusState::pet_bound_row() const {
  if (pet_bound_skill == 0) return std::nullopt;
  return row_in(pet_skill_rows(), pet_bound_skill);
}

// Looks in the character's own skills first, then in the held pet tables in their stored order,
// and last in the catalog. A row the server pushed therefore wins over the catalog's.
std::optional<SkillRow> StatusState::any_skill_row(std::uint32_t skill_id) const {
  if (auto row = skill_row(skill_id)) return row;
  // Id 0 means no skill and must stop here, or it would go on to the pet tables and the catalog.
  if (skill_id == 0) return std::nullopt;
  for (const auto& [uid, table] : pet_skills) {
    if (auto row = row_in(table.rows, skill_id)) return row;
  }
  return catalog_skill_row(skill_id);
}

}  // namespace ks2::client::net::session
