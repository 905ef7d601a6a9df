// The banner line's narration of the playback: the standard line of an event between two
// units (who used what on whom, with a pierce, resist or weakness tail), the name of a
// cast with its rank, and the status line (a status taken, resisted or shaken off, a turn
// lost, mana drained, a hit reflected, a command ignored). Every writer replaces the
// whole line.
#include <string>

#include "client/net/session.h"
#include "client/net/skill_tables.h"
#include "client/world/battle/scene.h"

namespace ks2::client::world::battle {

namespace {

constexpr Rgb NAME_INK{255, 255, 255};
constexpr Rgb MIDDLE_INK{226, 218, 236};
constexpr Rgb TARGET_INK{255, 72, 64};
constexpr Rgb SHARP_INK{255, 190, 90};
constexpr Rgb RESIST_INK{150, 190, 235};

// The record of skill `id` in `tables`, else in the catalog.
std::optional<net::session::SkillRow> skill_row(const net::session::StatusState* tables, std::uint32_t id) {
  return tables ? tables->any_skill_row(id) : net::session::catalog_skill_row(id);
}

}  // namespace

void BattleScene::_set_banner(const Unit& src, const Unit& tgt, std::string_view verb, std::uint32_t flags) {
  banner_runs_ = {
      {src.name, NAME_INK}, {" used " + std::string(verb) + " on ", MIDDLE_INK}, {tgt.name, TARGET_INK}};
  if (has_flag(flags, FLAG_PIERCE)) {
    banner_runs_.push_back({" \u2014 pierced!", SHARP_INK});
  } else if (has_flag(flags, FLAG_RESISTED)) {
    banner_runs_.push_back({" \u2014 resisted.", RESIST_INK});
  } else if (has_flag(flags, FLAG_WEAK)) {
    banner_runs_.push_back({" \u2014 weak to it!", SHARP_INK});
  }
  banner_on_ = true;
}

std::string BattleScene::_skill_verb(const net::session::FightEvent& e) const {
  const auto row = skill_row(skill_tables_ ? skill_tables_ : session_, e.skill);
  if (!row || row->name.empty()) return "a skill";
  const auto numeral = lookup(RANK_NUMERALS, static_cast<int>(row->rank));
  return numeral ? row->name + " " + std::string(*numeral) : row->name;
}

void BattleScene::_status_banner(const net::session::FightEvent& e, const Unit& tgt) {
  const std::string name(status_name(e.status).value_or(""));
  const bool named = !name.empty();
  const std::string rounds = std::to_string(e.status_rounds);
  const std::uint32_t f = e.flags;
  std::string tail;
  if (has_flag(f, FLAG_DISOBEY)) {
    tail = " ignores the command!";
  } else if (has_flag(f, FLAG_NO_MP)) {
    const auto row = skill_row(skill_tables_ ? skill_tables_ : session_, e.skill);
    const std::string skill = row && !row->name.empty() ? " for " + row->name : std::string();
    tail = " has not enough MP" + skill + " and waits.";
  } else if (has_flag(f, FLAG_MANA)) {
    tail = e.damage != 0 ? " loses " + std::to_string(e.damage) + " MP." : " loses mana.";
  } else if (has_flag(f, FLAG_SUPPRESSED)) {
    tail = " loses the turn.";
  } else if (has_flag(f, FLAG_REFLECTED)) {
    tail = " reflects the hit!";
  } else if (has_flag(f, FLAG_STATUS_OFF)) {
    tail = named ? " recovers from " + name + "." : " recovers.";
  } else if (has_flag(f, FLAG_RESISTED) && has_flag(f, FLAG_STATUS_ON)) {
    if (!named) {
      tail = " is affected, resisting.";
    } else if (e.status_rounds != 0) {
      tail = " suffers " + name + " (" + rounds + "), resisting.";
    } else {
      tail = " suffers " + name + ", resisting.";
    }
  } else if (has_flag(f, FLAG_RESISTED)) {
    tail = named ? " resists " + name + "." : " resists it.";
  } else if (has_flag(f, FLAG_WEAK) && named) {
    tail = e.status_rounds != 0 ? " is weak to " + name + " (" + rounds + ")." : " is weak to " + name + ".";
  } else if (named) {
    tail = e.status_rounds != 0 ? " suffers " + name + " (" + rounds + ")." : " suffers " + name + ".";
  } else {
    tail = " is affected.";
  }
  banner_runs_ = {{tgt.name, NAME_INK}, {tail, MIDDLE_INK}};
  banner_on_ = true;
}

}  // namespace ks2::client::world::battle
