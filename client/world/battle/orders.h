// The orders the player gives for the next round: the one armed on our character's row
// ("player") and on our pet's ("pet"), and the aim each row may have open (a target being
// picked on the field for an order not armed yet); whether the rows have decided, whether
// the round went out, and the row a click answers; the command countdown, AUTO's grace and
// each row's action gauge. The command input arms and aims them (arming.cpp, orders.cpp,
// input.cpp, commands.cpp, pets.cpp, bag.cpp); the action frame, the bar, the pointer and
// the markers read them.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "client/shell/events.h"
#include "client/world/battle/clocks.h"
#include "client/world/battle/codes.h"
#include "core/seam.h"

namespace ks2::client::world::battle {

// A row's order: command (nothing: unanswered), target unit id, skill id, bag slot.
struct Order {
  std::optional<int> cmd;
  std::int64_t target = 0;
  std::int64_t skill = 0;
  std::int64_t item = 0;
};

class Orders {
 public:
  // The order armed on the row named ("pet", or our character's for any other name).
  const Order& of(std::string_view row) const { return row == "pet" ? pet_ : player_; }
  // The fields of our character's armed order: its command (nothing: unanswered), target
  // unit id, skill id and bag slot; and the same of our pet's.
  const std::optional<int>& armed_cmd() const { return player_.cmd; }
  std::int64_t armed_target() const { return player_.target; }
  std::int64_t armed_skill() const { return player_.skill; }
  std::int64_t armed_item() const { return player_.item; }
  const std::optional<int>& pet_armed_cmd() const { return pet_.cmd; }
  std::int64_t pet_armed_target() const { return pet_.target; }
  std::int64_t pet_armed_skill() const { return pet_.skill; }
  std::int64_t pet_armed_item() const { return pet_.item; }

  // Arms `order` on `row`: the skill stays only with a skill's command, the bag slot only
  // with an item's.
  void arm(std::string_view row, Order order);
  // Puts `order` on `row` as it stands (a refusal or a change that keeps part of the row).
  void set(std::string_view row, const Order& order) { mut(row) = order; }
  // An unanswered row takes `cmd` (its target, skill and slot as they are).
  void answer_unanswered(std::string_view row, int cmd);

  // ---- The round --------------------------------------------------------------------------
  // Whether our rows have decided this round, whether the round's orders went out with no
  // round played back yet, and the row a bare click answers ("player" or "pet").
  bool committed() const { return committed_; }
  bool round_pending() const { return round_pending_; }
  const std::string& active_row() const { return active_row_; }
  void set_committed(bool on) { committed_ = on; }
  void set_round_pending(bool on) { round_pending_ = on; }
  void set_active_row(std::string_view row) { active_row_ = row; }

  // ---- The countdown and the gauges ------------------------------------------------------
  // The command countdown's seconds left, and the seconds AUTO's orders wait before the
  // gauges fill (a fight opened with AUTO on).
  double countdown() const { return countdown_; }
  void set_countdown(double seconds) { countdown_ = seconds; }
  double auto_grace() const { return auto_grace_; }
  void set_auto_grace(double seconds) { auto_grace_ = seconds; }
  // Each row's action gauge (0..1), and whether it is held full while the round plays.
  double charge() const { return charge_; }
  bool charge_held() const { return charge_held_; }
  double pet_charge() const { return pet_charge_; }
  bool pet_charge_held() const { return pet_charge_held_; }
  void set_charge(double fill) { charge_ = fill; }
  void set_charge_held(bool held) { charge_held_ = held; }
  void set_pet_charge(double fill) { pet_charge_ = fill; }
  void set_pet_charge_held(bool held) { pet_charge_held_ = held; }
  // Both gauges empty and let go.
  void empty_gauges() {
    charge_ = pet_charge_ = 0.0;
    charge_held_ = pet_charge_held_ = false;
  }

  // ---- The pointer -------------------------------------------------------------------------
  // Where the pointer is on the interface layer, and the bar's button under it (its row
  // and name; nothing: none).
  client::Point mouse() const { return mouse_; }
  void set_mouse(client::Point at) { mouse_ = at; }
  const std::optional<std::pair<std::string, std::string>>& hover_btn() const { return hover_btn_; }
  void set_hover_btn(std::optional<std::pair<std::string, std::string>> button) {
    hover_btn_ = std::move(button);
  }

  // ---- The items' memory --------------------------------------------------------------------
  // The bottle ("hp" or "mp") whose quick press armed each row's item; nothing: none (no
  // item, or one picked in the bag).
  const std::map<std::string, std::optional<std::string>>& quick_pot() const { return quick_pot_; }
  void set_quick_pot(const std::string& row, std::optional<std::string> bar) {
    quick_pot_[row] = std::move(bar);
  }
  // The order each row had before an item was armed on it: the items' settling puts it back.
  KS2_TEST_SEAM const std::map<std::string, Order>& item_prior() const { return _item_prior; }
  void keep_prior(const std::string& row, const Order& order) { _item_prior[row] = order; }
  void forget_prior(const std::string& row) { _item_prior.erase(row); }
  // The prior order of `row`, forgotten; nothing when it has none.
  std::optional<Order> take_prior(const std::string& row);
  // The armed item of each row as it was armed: its bag slot and item type; nothing: none.
  std::optional<std::pair<std::int64_t, std::int64_t>> armed_stack(const std::string& row) const;
  // `row`'s armed stack is the item `type` in bag slot `slot`, or (nothing) none.
  void keep_stack(const std::string& row, std::optional<std::int64_t> type);

  // ---- The aims ---------------------------------------------------------------------------
  // Whether our character's row aims, with which command, skill (a skill's command only),
  // on which side (true: an ally) and for which bag slot (an item's aim; nothing: none).
  bool aiming() const { return aiming_; }
  int aiming_cmd() const { return aiming_cmd_; }
  std::int64_t aiming_skill() const { return aiming_skill_; }
  bool aiming_ally() const { return aiming_ally_; }
  std::optional<std::int64_t> aiming_item() const { return aiming_item_; }
  // The same of our pet's row, and whether its aim picks the ally it guards.
  bool pet_aiming() const { return pet_aiming_; }
  std::int64_t pet_aiming_skill() const { return pet_aiming_skill_; }
  bool pet_aiming_ally() const { return pet_aiming_ally_; }
  std::optional<std::int64_t> pet_aiming_item() const { return pet_aiming_item_; }
  bool pet_aiming_defend() const { return pet_aiming_defend_; }
  // Whether either row aims.
  KS2_TEST_SEAM bool any_aim() const { return aiming_ || pet_aiming_; }
  // Our character's row opens an aim (and our pet's closes): one aim at a time.
  void open_aim(int cmd = static_cast<int>(CMD_ATTACK), std::int64_t skill = 0, bool ally = false);
  // Our pet's row opens an aim (and our character's closes).
  void open_pet_aim(std::int64_t skill = 0, bool ally = false);
  // The open aim of `row` is for the item in bag slot `slot`.
  void aim_item(std::string_view row, std::int64_t slot);
  // Our pet's open aim picks the ally it guards.
  void aim_defend() { pet_aiming_defend_ = true; }
  // Both rows stop aiming (what they aimed with stays).
  void stop_aiming() { aiming_ = pet_aiming_ = false; }
  // Our pet's row stops aiming (a pet changed in starts with a row of its own).
  void stop_pet_aiming() { pet_aiming_ = false; }
  // Our character's row has armed: both stop aiming, and its aim is forgotten.
  void forget_aim();
  // Our pet's row has armed: it stops aiming, and its aim is forgotten.
  void forget_pet_aim();

 private:
  Order& mut(std::string_view row) { return row == "pet" ? pet_ : player_; }

  Order player_;
  Order pet_;
  bool committed_ = false;
  bool round_pending_ = false;
  std::string active_row_ = "player";
  double countdown_ = COUNTDOWN_START;
  double auto_grace_ = 0.0;
  double charge_ = 0.0;
  bool charge_held_ = false;
  double pet_charge_ = 0.0;
  bool pet_charge_held_ = false;
  std::map<std::string, std::optional<std::string>> quick_pot_{{"player", std::nullopt},
                                                               {"pet", std::nullopt}};
  std::map<std::string, Order> _item_prior;
  client::Point mouse_{0, 0};
  std::optional<std::pair<std::string, std::string>> hover_btn_;
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> armed_stack_;
  bool aiming_ = false;
  int aiming_cmd_ = static_cast<int>(CMD_ATTACK);
  std::int64_t aiming_skill_ = 0;
  bool aiming_ally_ = false;
  std::optional<std::int64_t> aiming_item_;
  bool pet_aiming_ = false;
  std::int64_t pet_aiming_skill_ = 0;
  bool pet_aiming_ally_ = false;
  std::optional<std::int64_t> pet_aiming_item_;
  bool pet_aiming_defend_ = false;
};

}  // namespace ks2::client::world::battle
