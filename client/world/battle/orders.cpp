// The command phase's questions: which order a row holds and whether a click may move it,
// which side its target lies on, what item a row drinks, which row a bare click answers,
// the pointer the game cursor wears, where a readout is born over a unit, and the aims.
// Nothing here changes a row: orders are set by _arm and _arm_pet (arming.cpp). Also the
// two rows' armed orders (orders.h).
#include "client/world/battle/orders.h"

#include <algorithm>

#include "client/net/session.h"
#include "client/world/battle/auto_battle.h"
#include "client/world/battle/scene.h"
#include "client/world/battle/selection.h"

namespace ks2::client::world::battle {

namespace {

// Answers what the armed orders and open aims mean for a click, an item or the pointer. Orders
// keeps one Order for each of the two rows and at most one open aim; the BattleScene questions
// join that state with the session's skill rows and inventory. _click_row rests on the aimed and
// wants-ally questions, and _pointer_kind asks _click_row in turn, so a change to the former shows
// in both clicks and cursor.
constexpr int code(std::uint32_t c) {
  return static_cast<int>(c);
}

// The pointer of a command; nothing for one that has none.
std::optional<std::string> cmd_pointer(std::optional<int> cmd) {
  // A negative command is turned away before the cast, which would make -1 into 4294967295 and
  // look that up.
  if (!cmd || *cmd < 0) return std::nullopt;
  if (auto p = lookup(CMD_POINTERS, static_cast<std::uint32_t>(*cmd))) return std::string(*p);
  return std::nullopt;
}

}  // namespace

// An order with no command loses both fields too, since an empty optional differs from every code.
// The target is kept whatever the command. set() skips this clearing.
void Orders::arm(std::string_view row, Order order) {
  if (order.cmd != code(CMD_SKILL)) order.skill = 0;
  if (order.cmd != code(CMD_ITEM)) order.item = 0;
  mut(row) = order;
}

void Orders::answer_unanswered(std::string_view row, int cmd) {
  Order& o = mut(row);
  // Tests for presence, not value: a row holding command 0 counts as answered.
  if (!o.cmd) o.cmd = cmd;
}

// Drops any item slot of an earlier aim, so aim_item must be called after this, not before.
void Orders::open_aim(int cmd, std::int64_t skill, bool ally) {
  aiming_ = true;
  pet_aiming_ = false;
  aiming_cmd_ = cmd;
  aiming_skill_ = cmd == code(CMD_SKILL) ? skill : 0;
  aiming_item_.reset();
  aiming_ally_ = ally;
}

void Orders::open_pet_aim(std::int64_t skill, bool ally) {
  pet_aiming_ = true;
  pet_aiming_skill_ = skill;
  pet_aiming_item_.reset();
  // The guard mark starts cleared with each aim; aim_defend has to follow this call.
  pet_aiming_defend_ = false;
  pet_aiming_ally_ = ally;
  aiming_ = false;
}

void Orders::aim_item(std::string_view row, std::int64_t slot) {
  (row == "pet" ? pet_aiming_item_ : aiming_item_) = slot;
}

void Orders::forget_aim() {
  // Closes our pet's aim as well, though the pet's aimed skill and slot stay as they were.
  stop_aiming();
  aiming_cmd_ = code(CMD_ATTACK);
  aiming_skill_ = 0;
  aiming_item_.reset();
  aiming_ally_ = false;
}

void Orders::forget_pet_aim() {
  // Leaves aiming_ alone: an aim open on our character's row goes on.
  pet_aiming_ = false;
  pet_aiming_skill_ = 0;
  pet_aiming_item_.reset();
  pet_aiming_ally_ = false;
}

AutoBattle* BattleScene::_auto() const {
  // Null when auto_ is null or points to something other than an AutoBattle, so callers must test
  // the result.
  return dynamic_cast<AutoBattle*>(auto_);
}

bool BattleScene::_aimed_armed() const {
  if (orders_.armed_cmd() == code(CMD_SKILL)) {
    // Without a session or a known skill row the skill counts as not aimed, and a bare click won't
    // move it.
    if (!session_) return false;
    const auto row = session_->skill_row(static_cast<std::uint32_t>(orders_.armed_skill()));
    return row && row->aimed();
  }
  return orders_.armed_cmd() == code(CMD_ATTACK) || orders_.armed_cmd() == code(CMD_CAPTURE) ||
         orders_.armed_cmd() == code(CMD_ITEM);
}

bool BattleScene::_armed_wants_ally() const {
  // An item is both aimed and meant for an ally. That pair is what keeps a bare click on an enemy
  // from moving it in _click_row.
  if (orders_.armed_cmd() == code(CMD_ITEM) || orders_.armed_cmd() == code(CMD_DEFEND)) return true;
  if (orders_.armed_cmd() == code(CMD_SKILL) && session_) {
    const auto row = session_->skill_row(static_cast<std::uint32_t>(orders_.armed_skill()));
    return row && row->wants_ally();
  }
  return false;
}

bool BattleScene::_pet_aimed_armed() const {
  if (orders_.pet_armed_cmd() == code(CMD_SKILL)) {
    if (!session_) return false;
    const auto row = session_->any_skill_row(static_cast<std::uint32_t>(orders_.pet_armed_skill()));
    return row && row->aimed();
  }
  return orders_.pet_armed_cmd() == code(CMD_ATTACK) || orders_.pet_armed_cmd() == code(CMD_ITEM);
}

bool BattleScene::_pet_armed_wants_ally() const {
  if (orders_.pet_armed_cmd() == code(CMD_ITEM) || orders_.pet_armed_cmd() == code(CMD_DEFEND)) return true;
  if (orders_.pet_armed_cmd() == code(CMD_SKILL) && session_) {
    const auto row = session_->any_skill_row(static_cast<std::uint32_t>(orders_.pet_armed_skill()));
    return row && row->wants_ally();
  }
  return false;
}

std::optional<std::int64_t> BattleScene::_armed_item_type(std::string_view row) const {
  const bool pet_row = row == "pet";
  const std::optional<int> cmd = pet_row ? orders_.pet_armed_cmd() : orders_.armed_cmd();
  const std::int64_t slot = pet_row ? orders_.pet_armed_item() : orders_.armed_item();
  // The range is checked before the cast: slot 4294967296 would wrap to 0 and find whatever lies
  // in bag slot 0. An unanswered row leaves here too.
  if (cmd != code(CMD_ITEM) || !session_ || slot < 0 || slot > 0xFFFFFFFFLL) return std::nullopt;
  const auto it = session_->inventory.find(static_cast<std::uint32_t>(slot));
  if (it == session_->inventory.end() || it->second.second == 0) return std::nullopt;
  return static_cast<std::int64_t>(it->second.first);
}

void BattleScene::_open_aim(int cmd, std::int64_t skill, bool ally) {
  orders_.open_aim(cmd, skill, ally);
  // The active row outlives the aim, so later bare clicks keep going to the row that aimed last.
  orders_.set_active_row("player");
}

void BattleScene::_open_pet_aim(std::int64_t skill, bool ally) {
  orders_.open_pet_aim(skill, ally);
  orders_.set_active_row("pet");
}

std::optional<std::string> BattleScene::_click_row(const Unit* picked) const {
  if (!picked) return std::nullopt;
  // An open aim takes the click before the active row is looked at.
  if (orders_.pet_aiming()) return "pet";
  if (orders_.aiming()) return "player";
  std::string row = orders_.active_row();
  if (row == "pet" && (!pet_ || pet_->dead)) row = "player";
  // Comes after the fallback for a dead or missing pet, so _pet_only has the last word on the row.
  if (row == "player" && _pet_only()) row = "pet";
  if (row == "pet") {
    if (!orders_.pet_armed_cmd()) return "pet";
    // An armed attack may be moved to another target by a bare click; an order for an ally, or one
    // with no target to pick, may not, and the click answers nothing.
    if (_pet_aimed_armed() && !_pet_armed_wants_ally()) return "pet";
    return std::nullopt;
  }
  if (!orders_.armed_cmd()) return "player";
  if (_aimed_armed() && !_armed_wants_ally()) return "player";
  return std::nullopt;
}

// The first match wins: button, open window, open aim, enemy under the pointer, then ally. A
// button without a pointer of its own falls through to the later cases.
std::string BattleScene::_pointer_kind() const {
  if (orders_.hover_btn()) {
    if (auto p = lookup(BUTTON_POINTERS, std::string_view(orders_.hover_btn()->second)))
      return std::string(*p);
  }
  if (windows_.picker()) return "skill";
  if (windows_.pet_window() || windows_.bag_window()) return "default";
  if (orders_.aiming()) return cmd_pointer(orders_.aiming_cmd()).value_or("attack");
  if (orders_.pet_aiming()) return orders_.pet_aiming_item() ? "give" : "attack";
  // When _click_row names no row for this enemy, the ally checks below still run.
  if (Unit* enemy = _enemy_at(orders_.mouse())) {
    const auto row = _click_row(enemy);
    if (row == "player")
      return orders_.armed_cmd() ? cmd_pointer(orders_.armed_cmd()).value_or("attack") : "attack";
    if (row == "pet") return orders_.pet_armed_cmd() == code(CMD_SKILL) ? "skill" : "attack";
  }
  const bool ally_under = _ally_at(orders_.mouse()) != nullptr;
  // Our character's order is asked whatever row is active, and before the pet's, which counts only
  // while the pet's row is active.
  if (_armed_wants_ally() && ally_under) return cmd_pointer(orders_.armed_cmd()).value_or("skill");
  if (orders_.active_row() == "pet" && _pet_armed_wants_ally() && ally_under) {
    return orders_.pet_armed_cmd() == code(CMD_ITEM) ? "give" : "skill";
  }
  return "default";
}

int BattleScene::_number_head(const Unit& unit) const {
  int ay = PLACEHOLDER_H;
  if (unit.sprite) {
    if (auto shown = unit.sprite->current()) ay = shown->ay;
  }
  // The position is cut to a whole number first: at 300.8 with an anchor of 120 the head is 300 -
  // 120 + 6 = 186. With no sprite or no current frame, PLACEHOLDER_H stands for the anchor.
  const int head = static_cast<int>(unit.pos[1]) - ay + 6;
  std::vector<SDL_Surface*> shown_digits;
  for (const auto& d : art_.digits) {
    // Digits that have no surface are left out; the pointers are borrowed from art_ for this call.
    if (d) shown_digits.push_back(d.get());
  }
  return selection::number_head(head, shown_digits);
}

std::optional<Order> Orders::take_prior(const std::string& row) {
  const auto it = _item_prior.find(row);
  if (it == _item_prior.end()) return std::nullopt;
  // Copied before the erase, which destroys the stored order. A second call for the same row finds
  // nothing.
  Order prior = it->second;
  _item_prior.erase(it);
  return prior;
}

std::optional<std::pair<std::int64_t, std::int64_t>> Orders::armed_stack(const std::string& row) const {
  const auto it = armed_stack_.find(row);
  if (it == armed_stack_.end()) return std::nullopt;
  return it->second;
}

void Orders::keep_stack(const std::string& row, std::optional<std::int64_t> type) {
  armed_stack_.erase(row);
  // Reads the slot from the row's armed order, so arm the item first: slot 3 with type 50 is kept
  // as {3, 50}.
  if (type) armed_stack_[row] = {of(row).item, *type};
}

}  // namespace ks2::client::world::battle
