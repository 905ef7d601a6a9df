/*
 * Packs one catalog skill into a fixed-size record, reads such records back, and words a decoded
 * row for display. pack_row joins the caller's progress figures with the catalog entry, and works
 * out the targets and MP cost for the given level. unpack_row takes the fields in the order
 * pack_row writes them, so the two must change together. unpack_rows cuts a table body into whole
 * records and passes each to unpack_row.
 */
#include "rules/skills/row.h"

#include <algorithm>
#include <limits>
#include <string>

#include "core/bytes.h"
#include "core/codec.h"
#include "core/error.h"
#include "core/text.h"
#include "rules/skills/skills.h"
#include "rules/skills/values.h"

namespace ks2::rules::skills {

std::string SkillRow::title() const {
  static constexpr std::string_view NUMERALS[] = {"I", "II", "III", "IV"};
  // Keeps r - 1 inside NUMERALS; an unsigned rank of 0 would otherwise wrap to a huge index.
  const std::uint32_t r = std::clamp<std::uint32_t>(rank, 1, 4);
  return name + " " + std::string(NUMERALS[r - 1]);
}

std::string SkillRow::reach() const {
  const bool ally = target == SIDE_CODE_ALLY;
  if (target == SIDE_CODE_SELF) return "self";
  // A count of 0 reads as one, and any side code other than ally or self reads as enemy.
  if (targets <= 1) return ally ? "one ally" : "one enemy";
  return std::to_string(targets) + (ally ? " allies" : " enemies");
}

core::Bytes pack_row(std::int64_t sid, std::int64_t level, std::int64_t talent, std::int64_t gold,
                     std::int64_t max_mp, std::int64_t invested, std::int64_t threshold,
                     std::optional<std::int64_t> column) {
  const SkillEntry entry = get(sid);
  if (!entry) throw core::NotFoundError("no skill " + std::to_string(sid) + " in the catalog");
  const core::Json* name = detail::member(*entry, "name");
  if (!name || !name->is_string()) throw core::ValueError("skill " + std::to_string(sid) + " has no name");
  const std::int64_t rank = rank_of(*entry);
  // The slot falls back from a nonzero column to the entry's own slot, then to 1.
  const std::int64_t slot = column && *column != 0 ? *column : detail::member_int(*entry, "slot", 1);
  // A missing target counts as SIDE_ENEMY, while a text without a side code is packed as 0.
  const std::int64_t side = side_code(detail::member_text(*entry, "target", SIDE_ENEMY)).value_or(0);

  core::ByteWriter w;
  // The call order is the wire layout. The name is cut to 31 bytes so its 32-byte field keeps a
  // closing NUL.
  w.u32(core::checked_u32(sid, "id"))
      .u32(core::checked_u32(slot, "slot"))
      .u32(core::checked_u32(rank, "rank"))
      .u32(core::checked_u32(level, "level"))
      .u32(core::checked_u32(talent, "talent"))
      .u32(core::checked_u32(gold, "gold"))
      .u32(core::checked_u32(detail::member_int(*entry, "icon", 0), "icon"))
      .u32(core::checked_u32(detail::member_int(*entry, "bank", 0), "bank"))
      .u32(core::checked_u32(side, "target"))
      .u32(core::checked_u32(targets_for(rank, level, *entry), "targets"))
      .fixed_str(core::codec::to_ascii(name->get_ref<const std::string&>()).substr(0, ROW_NAME_LIMIT),
                 ROW_NAME_FIELD)
      .u32(core::checked_u32(cast_cost(max_mp, level, rank), "mp cost"))
      .u32(core::checked_u32(invested, "invested"))
      .u32(core::checked_u32(threshold, "threshold"));
  return w.take();
}

SkillRow unpack_row(core::ByteView bytes) {
  // Bytes beyond one row are ignored. The min keeps first() within a short buffer, so the check
  // below can report it.
  core::ByteReader r(bytes.first(std::min(bytes.size(), ROW_SIZE)));
  if (!r.has(ROW_SIZE)) throw core::DecodeError("a skill row needs 84 bytes");
  SkillRow row;
  // Listed in wire order; moving an entry would shift figures into the wrong fields.
  for (std::uint32_t* f : {&row.id, &row.slot, &row.rank, &row.level, &row.next_talent, &row.next_gold,
                           &row.icon, &row.bank, &row.target, &row.targets}) {
    *f = r.u32();
  }
  row.name = core::codec::from_latin1(r.fixed_str(ROW_NAME_FIELD));
  row.mp_cost = r.u32();
  row.invested = r.u32();
  row.threshold = r.u32();
  return row;
}

std::vector<SkillRow> unpack_rows(core::ByteView body, std::size_t start, std::uint64_t count) {
  std::vector<SkillRow> rows;
  // Must come before the unsigned subtraction below, which would wrap for a start past the end.
  if (start >= body.size()) return rows;
  // A trailing partial row is dropped: 200 bytes hold 2 rows and leave 32 unread.
  const std::uint64_t whole = (body.size() - start) / ROW_SIZE;
  // Bounding by the bytes present also keeps an oversized count out of reserve.
  const std::uint64_t n = std::min(count, whole);
  rows.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i)
    rows.push_back(unpack_row(body.subspan(start + i * ROW_SIZE, ROW_SIZE)));
  return rows;
}

}  // namespace ks2::rules::skills
