// Arming the two command rows, the countdown's stop condition and expiry, the action
// gauges, and the action frame: the eight fields built from both rows as they stand, the
// round's send, the send again when a row changes while the order is out, and the answer
// to a pause of the server before one of our units.
#include <algorithm>

#include "client/net/session.h"
#include "client/world/battle/auto_battle.h"
#include "client/world/battle/scene.h"
#include "core/log.h"

namespace ks2::client::world::battle {

namespace {

auto logger() {
  return core::log::get("ks2.battle");
}

constexpr int code(std::uint32_t c) {
  return static_cast<int>(c);
}

std::string label_of(int cmd) {
  if (cmd < 0) return {};
  return std::string(lookup(CMD_LABELS, static_cast<std::uint32_t>(cmd)).value_or(""));
}

// A wire field: an id or code held to the u32 range (out of range: 0, no unit).
std::uint32_t wire(std::int64_t v) {
  return v < 0 || v > 0xFFFFFFFFLL ? 0u : static_cast<std::uint32_t>(v);
}

}  // namespace

// ---- Arming -----------------------------------------------------------------------------------

void BattleScene::_arm_row(const std::string& row, int cmd, std::int64_t target, std::int64_t skill,
                           std::int64_t item) {
  const Order was = orders_.of(row);
  const bool is_item = cmd == code(CMD_ITEM);
  if (is_item && was.cmd != code(CMD_ITEM)) {
    orders_.keep_prior(row, Order{was.cmd, was.target, was.skill, 0});
  } else if (!is_item) {
    orders_.forget_prior(row);
  }
  if (!is_item || item != was.item) orders_.set_quick_pot(row, std::nullopt);
  orders_.arm(row, Order{cmd, target, skill, item});
  orders_.keep_stack(row, _armed_item_type(row));
}

void BattleScene::_arm(int cmd, std::int64_t target, std::int64_t skill, std::int64_t item) {
  _arm_row("player", cmd, target, skill, item);
  orders_.forget_aim();
  orders_.set_active_row(_pet_pending() ? "pet" : "player");
  _refresh_committed();
  log_label_ = label_of(cmd);
  log_actor_ = player_ ? player_->name : std::string();
  _resend_order();
}

void BattleScene::_arm_pet(int cmd, std::int64_t target, std::int64_t skill, std::int64_t item) {
  _arm_row("pet", cmd, target, skill, item);
  orders_.forget_pet_aim();
  orders_.set_active_row("player");
  _refresh_committed();
  log_label_ = label_of(cmd);
  log_actor_ = pet_ ? pet_->name : std::string();
  _resend_order();
}

void BattleScene::_refresh_committed() {
  if (_pet_only()) {
    orders_.set_committed(!_pet_pending());
    return;
  }
  orders_.set_committed(orders_.armed_cmd().has_value() &&
                        (orders_.armed_cmd() == code(CMD_FLEE) || !_pet_pending()));
}

void BattleScene::_expire_countdown() {
  // A start that named no character of ours on our side leaves nothing to order: no round
  // would ever be sent, so the scene leaves once its countdown is out rather than wait for
  // good.
  if (!player_ && !spectating_) {
    logger()->warn("the fight's countdown ended with no character of ours on the field; leaving the fight");
    _begin_exit();
    return;
  }
  windows_.close_picker();
  _close_bag();
  if (windows_.pet_window()) {
    windows_.take_pet_window();
    log_label_.clear();
    log_actor_.clear();
  }
  orders_.stop_aiming();
  if (_pet_pending()) _arm_pet(code(CMD_ATTACK), 0);
  if (!orders_.armed_cmd()) _arm(code(CMD_ATTACK), 0);
}

// ---- Gauges -------------------------------------------------------------------------------------

void BattleScene::_tick_charge(double dt, bool commit) {
  if (orders_.round_pending()) return;
  commit = commit && !playback_.round_open();
  const auto cap_of = [&](double fill) {
    return commit ? 1.0 : std::max(0.0, 1.0 - COMMAND_WINDOW_T / fill);
  };
  if (_pet_only()) {
    if (!orders_.pet_armed_cmd() || orders_.pet_charge_held()) return;
    const double fill = _charge_time(pet_);
    const double cap = cap_of(fill);
    if (orders_.pet_charge() < cap) orders_.set_pet_charge(std::min(cap, orders_.pet_charge() + dt / fill));
    if (commit && orders_.pet_charge() >= 1.0 && !_deciding()) _send_round();
    return;
  }
  if (pet_ && !pet_->dead && !pet_->gone && orders_.pet_armed_cmd() && !orders_.pet_charge_held()) {
    orders_.set_pet_charge(std::min(1.0, orders_.pet_charge() + dt / _charge_time(pet_)));
  }
  if (!orders_.armed_cmd() || orders_.charge_held()) return;
  const double fill = _charge_time();
  const double cap = cap_of(fill);
  if (orders_.charge() < cap) orders_.set_charge(std::min(cap, orders_.charge() + dt / fill));
  if (commit && orders_.charge() >= 1.0 && !_deciding()) _send_round();
}

void BattleScene::_release_gauge(bool for_pet) {
  if (for_pet) {
    orders_.set_pet_charge(0.0);
    orders_.set_pet_charge_held(false);
  } else {
    orders_.set_charge(0.0);
    orders_.set_charge_held(false);
  }
}

// ---- The action frame -------------------------------------------------------------------------

std::int64_t BattleScene::_resolve_target(std::int64_t target, bool ally) const {
  if (target != 0) {
    if (Unit* picked = _unit_by_id(target); picked && picked->is_ally() == ally) {
      if (!picked->dead) return target;
      if (ally) {
        const auto pickable = pickable_allies();
        if (std::find(pickable.begin(), pickable.end(), picked) != pickable.end()) return target;
      }
    }
  }
  if (ally) {
    const auto side = living_allies();
    return side.empty() ? 0 : side.front()->id;
  }
  const auto side = living_enemies();
  for (Unit* u : side) {
    if (!u->stoned()) return u->id;
  }
  return side.empty() ? 0 : side.front()->id;
}

bool BattleScene::_nudge_target(std::int64_t target, const Unit* own) const {
  if (target == 0) return false;
  const Unit* u = _unit_by_id(target);
  return u && u != own && u->is_ally() && !u->dead;
}

std::array<std::uint32_t, 8> BattleScene::_order_fields() {
  // An item order holds the stack it was armed on: a slot now empty or holding another
  // type sends the row's basic attack, never whatever the slot holds now.
  const auto stack_moved = [&](std::string_view row) {
    const bool pet_row = row == "pet";
    const std::int64_t slot = pet_row ? orders_.pet_armed_item() : orders_.armed_item();
    const auto now = _armed_item_type(row);
    const auto kept = orders_.armed_stack(std::string(row));
    const bool moved = !now || (kept && (kept->first != slot || kept->second != *now));
    if (moved) {
      logger()->info("the {} row's item in bag slot {} is gone or changed; the row attacks instead", row,
                     slot);
    }
    return moved;
  };

  std::int64_t cmd = orders_.armed_cmd().value_or(0);
  std::int64_t target = orders_.armed_target();
  std::int64_t item = orders_.armed_cmd() == code(CMD_ITEM) ? orders_.armed_item() : 0;
  if (orders_.armed_cmd() == code(CMD_ITEM) && stack_moved("player")) {
    cmd = CMD_ATTACK;
    item = 0;
    target = _resolve_target(orders_.armed_target());
  } else if (_aimed_armed() && !(orders_.armed_cmd() == code(CMD_ATTACK) && _nudge_target(target, player_))) {
    target = _resolve_target(target, _armed_wants_ally());
  }

  // A pet that has left the field (recalled, changed out, fled) gets no order.
  std::int64_t pet_cmd = 0, pet_target = 0, pet_skill = 0, pet_item = 0;
  if (_pet_out()) {
    pet_cmd = orders_.pet_armed_cmd().value_or(code(CMD_ATTACK));
    if (pet_cmd == CMD_ITEM && stack_moved("pet")) pet_cmd = CMD_ATTACK;
    if (pet_cmd == CMD_ATTACK) {
      pet_target = _nudge_target(orders_.pet_armed_target(), pet_)
                       ? orders_.pet_armed_target()
                       : _resolve_target(orders_.pet_armed_target());
    } else if (pet_cmd == CMD_SKILL || pet_cmd == CMD_CHANGE) {
      pet_skill = orders_.pet_armed_skill();
      pet_target = orders_.pet_armed_target();
    } else if (pet_cmd == CMD_ITEM) {
      pet_target = _resolve_target(orders_.pet_armed_target(), true);
      pet_item = orders_.pet_armed_item();
    } else if (pet_cmd == CMD_DEFEND) {
      pet_target = orders_.pet_armed_target();
    }
  }
  return {wire(cmd),
          wire(target),
          wire(pet_cmd),
          wire(pet_target),
          wire(cmd == CMD_SKILL ? orders_.armed_skill() : 0),
          wire(pet_skill),
          wire(item),
          wire(pet_item)};
}

namespace {

net::session::FightAction action_of(const std::array<std::uint32_t, 8>& f) {
  return {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], net::session::FIGHT_PER_UNIT};
}

// Sends one action frame; `what` names it in the log when it cannot go.
void send_action(net::session::Session* session, const std::array<std::uint32_t, 8>& f,
                 const std::string& what) {
  if (!session) {
    logger()->debug("{}: no session to send it to", what);
  } else if (!session->send_fight_action(action_of(f))) {
    logger()->warn("{} could not be sent: the connection is down", what);
  }
}

}  // namespace

void BattleScene::_send_round() {
  if ((!player_ || player_->dead) && !_pet_only()) {
    orders_.set_committed(true);
    orders_.set_round_pending(true);
    playback_.advance(ScenePhase::Run);
    return;
  }
  orders_.answer_unanswered("player", code(CMD_ATTACK));
  const auto f = _order_fields();
  send_action(session_, f, "the order for the next round");
  if (AutoBattle* memory = _auto()) {
    const std::optional<int> pet_cmd = _pet_out() ? std::optional<int>(static_cast<int>(f[2])) : std::nullopt;
    const std::int64_t item = f[0] == CMD_ITEM ? _armed_item_type("player").value_or(0) : 0;
    const std::int64_t pet_item = f[2] == CMD_ITEM ? _armed_item_type("pet").value_or(0) : 0;
    memory->remember(static_cast<int>(f[0]), pet_cmd, f[4], f[5], item,
                     _ally_memo(static_cast<int>(f[0]), f[1]), pet_item,
                     _ally_memo(static_cast<int>(f[2]), f[3]));
  }
  orders_.set_committed(true);
  orders_.set_round_pending(true);
  playback_.advance(ScenePhase::Run);
  orders_.set_active_row(_pet_only() ? "pet" : "player");
  if (party_fight_) {
    orders_.empty_gauges();
  } else {
    if (player_ && !player_->dead) {
      orders_.set_charge(1.0);
      orders_.set_charge_held(true);
    }
    if (_pet_out()) {
      orders_.set_pet_charge(1.0);
      orders_.set_pet_charge_held(true);
    }
  }
}

void BattleScene::_resend_order() {
  if (!(orders_.round_pending() && orders_.committed())) return;
  if (!player_ || (player_->dead && !_pet_only())) return;
  orders_.answer_unanswered("player", code(CMD_ATTACK));
  if (orders_.armed_cmd() == code(CMD_FLEE)) return;
  send_action(session_, _order_fields(), "the changed order");
}

// ---- The pause on one of our units -----------------------------------------------------------------

void BattleScene::_lapse_pick() {
  windows_.close_picker();
  _close_bag();
  if (windows_.pet_window()) {
    windows_.take_pet_window();
    log_label_.clear();
    log_actor_.clear();
  }
  orders_.stop_aiming();
}

void BattleScene::_answer_turn() {
  const std::optional<std::int64_t> seq = playback_.answer_turn();
  // A pause answered without an action frame is acknowledged with its segment, so that
  // the server plays the filed order instead of waiting on us.
  const auto acknowledge = [&] {
    if (seq) playback_.send_ack(seq);
  };
  if (!player_ || (player_->dead && !_pet_only())) {
    acknowledge();
    return;
  }
  orders_.answer_unanswered("player", code(CMD_ATTACK));
  if (orders_.armed_cmd() == code(CMD_FLEE)) {
    acknowledge();
    return;
  }
  send_action(session_, _order_fields(),
              "the go for our unit in round " + std::to_string(playback_.round_no()));
}

}  // namespace ks2::client::world::battle
