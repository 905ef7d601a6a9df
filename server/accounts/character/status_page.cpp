/*
 * Computes the figures a character shows and packs them into the bodies of the status and skill
 * tables. The derived stats come first and feed both the status figures and the bill bar; the
 * figures are then packed by a function that needs no record. The skill table takes its bill bar
 * as an argument, so the caller works that out beforehand.
 */
#include "server/accounts/character/status_page.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/log.h"
#include "proto/records.h"
#include "rules/gm.h"
#include "rules/skills/row.h"
#include "rules/skills/skills.h"
#include "rules/stats/stats.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/gear.h"
#include "server/accounts/character/talent.h"
#include "server/accounts/store/record.h"
#include "server/accounts/store/services.h"

namespace ks2::server::accounts {

namespace {

namespace skills = rules::skills;
namespace stats = rules::stats;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

// Holds a figure to what 32 bits can carry: -5 becomes 0, and 5,000,000,000 becomes 4,294,967,295
// instead of wrapping round.
std::uint32_t word(std::int64_t v) {
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

stats::Stats fight_stats(const CharacterStore& store, const Json& c) {
  stats::Stats s = char_stats(store, c);
  if (store.services().derived_maxima) return s;  // the maxima below are these very figures
  // Attack, speed and the rest stay as derived; the two maxima alone are taken from the stat
  // service.
  const Maxima full = store.services().char_stats(c);
  s.max_hp = full.max_hp;
  s.max_mp = full.max_mp;
  return s;
}

StatusFigures status_figures(const CharacterStore& store, const Json& c) {
  StatusFigures f;
  const stats::Stats derived = fight_stats(store, c);
  const stats::Allocation totals = stat_points_of(c);
  // The level is settled first because the experience need below is looked up with it.
  f.level = std::max<std::int64_t>(1, number_at(c, "level"));
  f.max_hp = derived.max_hp;
  f.max_mp = derived.max_mp;
  // The maximum must be set before this line, as it stands in for a missing bar. The inner max
  // keeps the upper bound from falling below 0, since std::clamp is undefined when its bounds
  // cross.
  f.hp = std::clamp<std::int64_t>(int_field(c, "hp", f.max_hp), 0, std::max<std::int64_t>(0, f.max_hp));
  f.mp = std::clamp<std::int64_t>(int_field(c, "mp", f.max_mp), 0, std::max<std::int64_t>(0, f.max_mp));
  f.atk = derived.atk;
  f.spd = derived.spd;
  f.reborn = number_at(c, "reborn");
  f.exp = std::max<std::int64_t>(0, number_at(c, "exp"));
  f.level_exp = std::max<std::int64_t>(0, stats::exp_to_next(f.level, f.reborn));
  f.points = std::max<std::int64_t>(0, number_at(c, "unspent_points"));
  f.vit = totals.at("vit");
  f.intellect = totals.at("int");
  f.str = totals.at("str");
  f.dex = totals.at("dex");
  f.reputation = number_at(c, "reputation");
  f.deaths = number_at(c, "deaths");
  f.pk = number_at(c, "pk");
  f.war_exp = number_at(c, "war_exp");
  return f;
}

core::Bytes status_table_body(const StatusFigures& f) {
  namespace d = proto::status_table;
  core::ByteWriter body;
  // The full length is laid down as zeros first, since the figures are patched in at offsets;
  // bytes that no figure covers stay 0.
  body.zeros(d::ST_BODY + d::ST_TAIL);
  const std::pair<std::size_t, std::int64_t> fields[] = {
      {d::ST_LEVEL, f.level},
      {d::ST_HP_MAX, f.max_hp},
      {d::ST_HP_CUR, f.hp},
      {d::ST_MP_MAX, f.max_mp},
      {d::ST_MP_CUR, f.mp},
      {d::ST_ATK, f.atk},
      {d::ST_SPD, f.spd},
      {d::ST_CUR_EXP, f.exp},
      {d::ST_LEVEL_EXP, f.level_exp},
      {d::ST_POINTS, f.points},
      {d::ST_STA, f.vit},
      {d::ST_INT, f.intellect},
      {d::ST_STR, f.str},
      {d::ST_AGI, f.dex},
      {d::ST_REBORN, f.reborn},
      {d::ST_REPUTATION, f.reputation},
      {d::ST_DEATHS, f.deaths},
      {d::ST_PK, f.pk},
      {d::ST_WAR_EXP, f.war_exp},
  };
  for (const auto& [at, v] : fields) body.patch_u32(at, word(v));
  // The wide tail: the experience and the level's need as 64-bit words.
  const auto wide = [](std::int64_t v) { return static_cast<std::uint64_t>(std::max<std::int64_t>(0, v)); };
  // Repeats two figures that the 32-bit fields may have cut. An experience of 5,000,000,000 goes
  // out as the low word 705,032,704 followed by the high word 1.
  for (const auto& [at, v] :
       {std::pair{d::ST_BODY, wide(f.exp)}, std::pair{d::ST_BODY + 8, wide(f.level_exp)}}) {
    body.patch_u32(at, static_cast<std::uint32_t>(v & 0xFFFFFFFFu));
    body.patch_u32(at + 4, static_cast<std::uint32_t>(v >> 32));
  }
  return body.take();
}

std::int64_t skill_bill_bar(const CharacterStore& store, const Json& character) {
  const rules::stats::Stats st = fight_stats(store, character);
  try {
    // A reference bar of 0 means there is none and is passed on as absent.
    return skills::bill_mp(st.max_mp, st.mp_ref != 0 ? std::optional<std::int64_t>(st.mp_ref) : std::nullopt);
  } catch (const core::ValueError&) {
    return st.max_mp;
  }
}

core::Bytes skill_table_body(const Json& c, std::int64_t bill_bar, std::int64_t talent_balance) {
  const std::int64_t reborn = number_at(c, "reborn");
  const std::int64_t cap = skills::skill_level_cap(reborn);
  const bool gm_char = rules::gm::is_gm_char(c);
  std::vector<core::Bytes> rows;
  for (const auto& [sid, level] : skills::loadout(c)) {
    try {
      const skills::SkillEntry entry = skills::get(sid);
      // Thrown into the handler below, so an unknown skill costs its own row and not the whole
      // table.
      if (!entry) throw core::NotFoundError("not in the catalog");
      const std::int64_t invested = skill_invested(c, sid);
      const auto [talent, gold] = skills::invest_step(skills::rank_of(*entry), invested, reborn);
      // Held at the cap: with a cap of 10, a skill at level 9 and one at level 10 both show the
      // threshold of level 10.
      const std::int64_t threshold = skills::talent_threshold(std::min(level + 1, cap));
      // The developer carries several classes' skills: each class's line has its own column.
      const std::int64_t column = gm_char ? rules::gm::skill_column(sid) : 0;
      rows.push_back(skills::pack_row(sid, level, talent, gold, bill_bar, invested, threshold, column));
    } catch (const std::exception& e) {
      logger()->warn("skill table: skill {} left out ({})", sid, e.what());
    }
  }
  core::ByteWriter w;
  // The count is taken after the loop, so it matches the rows that follow even when some were left
  // out. This is why the rows are gathered before the header is written.
  w.u32(word(talent_balance)).u32(word(skills::tier_of(c))).u32(word(std::ssize(rows)));
  for (const core::Bytes& r : rows) w.bytes(r);
  return w.take();
}

}  // namespace ks2::server::accounts
