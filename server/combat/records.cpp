// The fight records: a unit's 80-byte record and the FightStart, join, refusal and
// spectator bodies built from them. Every field is a whole u32 or i32 or a 32-byte name;
// only the speed is raised (to 1) and names are cut (to 31 bytes), every other figure must
// fit its field or the writer throws before any body exists.
#include <limits>
#include <string>

#include "core/arith.h"
#include "core/error.h"
#include "rules/charnames.h"
#include "rules/fight_wire.h"
#include "server/combat/battle.h"

namespace ks2::server::combat {

namespace {

inline constexpr std::size_t NAME_FIELD = 32;

// Takes the wider signed type so that negative and oversized figures are caught here instead of
// being cut silently by the cast.
std::uint32_t u32_field(std::int64_t v, const char* what) {
  if (v < 0 || v > std::numeric_limits<std::uint32_t>::max()) {
    throw core::ValueError(std::string(what) + " does not fit a fight record: " + std::to_string(v));
  }
  return static_cast<std::uint32_t>(v);
}

void name_field(core::ByteWriter& w, const std::string& name) {
  w.bytes(rules::charnames::encode(name, NAME_FIELD));
}

// `marks_of(unit)`: the marks word of the unit's record.
template <class Units, class MarksOf>
core::Bytes records_body(const MarksOf& marks_of, std::uint32_t head, const Units& units, bool mirror) {
  // Called only for its throw: a count that does not fit fails before any record is built.
  u32_field(static_cast<std::int64_t>(units.size()), "the unit count");
  std::vector<core::Bytes> records;
  records.reserve(units.size());
  for (const Unit* u : units) records.push_back(u->record(mirror, marks_of(*u)));
  return rules::fight::fighters_body(head, records);
}

}  // namespace

core::Bytes Unit::record(bool mirror, std::uint32_t marks) const {
  // Checked even when the mirrored slot is the one sent, because the modulo would hide a bad
  // value: a slot of -1 would come out as 9.
  const std::uint32_t at = u32_field(slot, "slot");
  // Mirroring swaps the two halves of the 20 slots: 3 becomes 13, and 13 becomes 23 modulo 20,
  // which is 3. Applying it twice gives the original slot back.
  const std::uint32_t shown_slot =
      mirror ? static_cast<std::uint32_t>(core::floor_mod<std::int64_t>(slot + 10, 20)) : at;
  const std::uint32_t f = u32_field(file, "file");
  const std::uint32_t lv = u32_field(level, "level");
  // A speed of 0 or less goes out as 1, while a negative slot, file, level or reborn throws.
  const std::uint32_t sp = u32_field(std::max<std::int64_t>(1, spd), "spd");
  const std::uint32_t rb = u32_field(reborn, "reborn");
  return rules::fight::fighter_record({.slot = shown_slot,
                                       .id = id,
                                       .name = name,
                                       .hp = hp,
                                       .max_hp = max_hp,
                                       .file = f,
                                       .type = type,
                                       .level = lv,
                                       .mp = mp,
                                       .max_mp = max_mp,
                                       .speed = sp,
                                       .reborn = rb,
                                       .marks = marks});
}

// Only monsters in a quest fight are marked; characters and pets in the same fight carry 0.
std::uint32_t Battle::_marks(const Unit& u) const {
  return marks_.quest_fight && u.type == TYPE_MONSTER ? MARK_CROSS : 0;
}

// Allies come before enemies in both views. `mirror` changes the slots inside the records, not
// their order or which units are listed.
core::Bytes Battle::start_body(bool mirror) const {
  UnitList units = allies();
  for (Unit* u : enemies()) units.push_back(u);
  return records_body([this](const Unit& u) { return _marks(u); }, u32_field(fight_bg_, "fight_bg"), units,
                      mirror);
}

// Reads joined_ without emptying it, so the plain and the mirrored body can both be built.
// take_joined has to come after them, or the bodies would list nobody.
core::Bytes Battle::join_body(bool mirror) const {
  return records_body([this](const Unit& u) { return _marks(u); }, u32_field(round_, "round"), joined_,
                      mirror);
}

UnitList Battle::take_joined() {
  UnitList out;
  // The swap hands the list over and leaves joined_ empty in one step, so the same arrivals are
  // not announced again by a later join body.
  out.swap(joined_);
  return out;
}

core::Bytes Battle::refuse_body(std::uint32_t reason, std::uint32_t row, std::uint32_t cmd,
                                std::uint32_t skill_id) {
  core::ByteWriter w;
  w.u32(reason).u32(row).u32(cmd).u32(skill_id);
  return w.take();
}

// A count, then three words and a 32-byte name for each spectator, 44 bytes apiece: two spectators
// make 4 + 88 = 92 bytes. One figure that does not fit throws, and no body is returned.
core::Bytes Battle::watchers_body() const {
  core::ByteWriter w;
  const Windows::Watchers& watchers = windows_.watchers();
  w.u32(u32_field(static_cast<std::int64_t>(watchers.size()), "the spectator count"));
  for (const auto& [key, s] : watchers) {
    w.u32(u32_field(s.char_id, "char_id")).u32(u32_field(s.file, "file")).u32(u32_field(s.reborn, "reborn"));
    name_field(w, s.name);
  }
  return w.take();
}

}  // namespace ks2::server::combat
