// The character's and the pet's command rows as the player presses them: the bar's
// buttons, the quick bottles, the skill list, Alt+1 and a skill's own hotkey. A press
// opens an aim (the next click picks the target), opens a picker, or arms an order.
// Nothing here checks MP: a skill the caster cannot pay for is aimed and sent like any
// other, and the server's answer decides what the cast does.
#include <string>

#include "client/net/session.h"
#include "client/ui/skillkeys.h"
#include "client/world/battle/auto_battle.h"
#include "client/world/battle/scene.h"
#include "client/world/potions.h"

namespace ks2::client::world::battle {

namespace {

// The protocol's codes are unsigned while the aiming and arming calls here are handed plain ints,
// so each press converts its code through this.
constexpr int code(std::uint32_t c) {
  return static_cast<int>(c);
}

constexpr std::string_view NO_SKILLS = "No skills yet \u2014 the server has not sent the table.";
constexpr std::string_view NO_BOUND =
    "No skill bound \u2014 right-click one in the Skill window to put it on Alt+1.";

}  // namespace

// Puts a single amber run of text in the banner. The log line is emptied first, so no earlier
// command label stands beside a message that says nothing was chosen.
void BattleScene::_hint(std::string_view text) {
  log_label_.clear();
  log_actor_.clear();
  banner_runs_ = {{std::string(text), {255, 200, 96}}};
  banner_on_ = true;
}

// The session's vitals win over the player unit's own count, and with neither the answer is 0.
std::int64_t BattleScene::_current_mp() const {
  if (session_ && session_->vitals) return session_->vitals->mp;
  return player_ ? player_->m.mp : 0;
}

// Any bar name other than "hp" is read as mana. The session's maximum serves the player's unit
// only, and not while it is still 0: vitals of 0 beside a unit maximum of 120 give 120.
std::int64_t BattleScene::_bar_max(const Unit& unit, std::string_view bar) const {
  if (bar == "hp") return unit.max_hp;
  if (&unit == player_ && session_ && session_->vitals && session_->vitals->max_mp != 0)
    return session_->vitals->max_mp;
  return unit.m.max_mp;
}

void BattleScene::_open_picker() {
  // A copy, because the picker takes the rows over by move and the session must keep its own list.
  std::vector<net::session::SkillRow> rows =
      session_ ? session_->skills : std::vector<net::session::SkillRow>{};
  if (rows.empty()) {
    _hint(NO_SKILLS);
    return;
  }
  windows_.open_picker(
      std::make_unique<SkillPicker>(std::move(rows), _current_mp(), player_ ? player_->name : std::string(),
                                    session_ ? session_->bound_skill : 0),
      "player");
  log_label_ = "Skill";
  log_actor_.clear();
}

void BattleScene::_press_skill() {
  const auto row = session_ ? session_->bound_row() : std::nullopt;
  if (!row) {
    _hint(NO_BOUND);
    return;
  }
  aim_skill(*row);
}

// The result tells whether the key was used up. False leaves the event free for other handling: no
// session, no skill on that key, or a skill the session has no row for.
bool BattleScene::_press_hotkey(const Event& event) {
  if (!app_ || !session_) return false;
  const std::int64_t id = skillkeys::skill_for(*app_, event);
  // Checked before the cast to 32 bits, which would otherwise wrap: 0x100000001 would look up
  // skill 1.
  if (id <= 0 || id > 0xFFFFFFFFLL) return false;
  const auto row = session_->skill_row(static_cast<std::uint32_t>(id));
  if (!row) return false;
  // A dead character's hotkey still counts as used, but it neither stops AUTO nor opens an aim.
  if (!player_ || player_->dead) return true;
  if (auto_) auto_->clear();
  _ui_sound("ButtonClick");
  windows_.close_picker();
  aim_skill(*row);
  return true;
}

void BattleScene::aim_skill(const net::session::SkillRow& row) {
  _open_aim(code(CMD_SKILL), row.id, row.wants_ally());
  log_label_ = "Skill";
  log_actor_.clear();
}

// A press on this row takes the fight back from AUTO before the name is even looked at. Bottles
// are matched first and return at once, so the chain below sees only the command buttons.
void BattleScene::_press_player(std::string_view name) {
  if (auto_) auto_->clear();
  if (const auto bar = quick_pot_bar(name)) {
    _quick_pot("player", *bar);
    return;
  }
  const auto aim = [&](int cmd, const char* label, bool ally = false) {
    _ui_sound("ButtonClick");
    _open_aim(cmd, 0, ally);
    log_label_ = label;
    log_actor_.clear();
  };
  if (name == "atk") {
    aim(code(CMD_ATTACK), "Attack");
  } else if (name == "ctu") {
    aim(code(CMD_CAPTURE), "Capture");
  } else if (name == "def") {
    aim(code(CMD_DEFEND), "Defend", true);
  } else if (name == "skill") {
    _ui_sound("ButtonClick");
    _open_picker();
  } else if (name == "dodge" || name == "esc") {
    _ui_sound("ButtonClick");
    // Neither command needs a target, so the order is armed at once with target 0 and no aim is
    // opened.
    _arm(code(name == "dodge" ? CMD_DODGE : CMD_FLEE), 0);
  } else if (name == "bag") {
    _ui_sound("ButtonClick");
    _open_bag("player");
  }
}

void BattleScene::_press_pet(std::string_view name) {
  // Handled ahead of the pet check, so a pet can be chosen while none is on the field.
  if (name == "change") {
    if (auto_) auto_->clear();
    _ui_sound("ButtonClick");
    _open_change_picker();
    return;
  }
  if (!pet_) return;
  // Reached only with a pet present: a press on this row without one, "change" aside, leaves AUTO
  // running.
  if (auto_) auto_->clear();
  if (const auto bar = quick_pot_bar(name)) {
    _quick_pot("pet", *bar);
    return;
  }
  if (name == "atk" || name == "def" || name == "dodge" || name == "skill" || name == "recall" ||
      name == "bag") {
    _ui_sound("ButtonClick");
  }
  if (name == "atk") {
    _open_pet_aim();
  } else if (name == "def") {
    _open_pet_aim(0, true);
    // Marks the aim just opened as a guard. _bar_lights reads that mark to light DEF instead of
    // ATK.
    orders_.aim_defend();
    // The log line names the guard being chosen, as it names the character's.
    log_label_ = "Defend";
    log_actor_ = pet_->name;
  } else if (name == "dodge") {
    _arm_pet(code(CMD_DODGE), 0);
  } else if (name == "skill") {
    _open_pet_picker();
  } else if (name == "recall" && !pet_->dead) {
    _arm_pet(code(CMD_RECALL), 0);
  } else if (name == "bag" && !pet_->dead) {
    _open_bag("pet");
  }
}

void BattleScene::_quick_pot(const std::string& row, std::string_view bar) {
  Unit* unit = row == "player" ? player_ : pet_;
  if (!unit || unit->dead) return;
  _ui_sound("ButtonClick");
  // The bar's maximum goes into the choice of bottle, so the pick depends on whose bar is filled
  // as well as on what the bag holds.
  const std::optional<std::uint32_t> slot =
      session_ ? potions::strongest(session_->inventory, bar, _bar_max(*unit, bar)) : std::nullopt;
  if (!slot) {
    notice_.show(std::string(quick_pot_none(bar)));
    return;
  }
  _close_bag();
  if (row == "player") {
    _arm(code(CMD_ITEM), unit->id, 0, *slot);
  } else {
    _arm_pet(code(CMD_ITEM), unit->id, 0, *slot);
  }
  // Remembers which bar the armed item came from. While the armed command is CMD_ITEM, _bar_lights
  // uses this to light the bottle and leave the bag button dark.
  orders_.set_quick_pot(row, std::string(bar));
}

}  // namespace ks2::client::world::battle
