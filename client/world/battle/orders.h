// The orders the player gives for the next round: the one armed on our character's row
// ("player") and on our pet's ("pet"), and the aim each row may have open (a target being
// picked on the field for an order not armed yet). The command input arms and aims them
// (arming.cpp, orders.cpp, input.cpp, commands.cpp, pets.cpp, bag.cpp); the action frame,
// the bar, the pointer and the markers read them.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "client/world/battle/codes.h"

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
  // The order armed on our character's row, on our pet's, and on the row named ("pet", or
  // our character's for any other name).
  const Order& player() const { return player_; }
  const Order& pet() const { return pet_; }
  const Order& of(std::string_view row) const { return row == "pet" ? pet_ : player_; }

  // Arms `order` on `row`: the skill stays only with a skill's command, the bag slot only
  // with an item's.
  void arm(std::string_view row, Order order);
  // Puts `order` on `row` as it stands (a refusal or a change that keeps part of the row).
  void set(std::string_view row, const Order& order) { mut(row) = order; }
  // An unanswered row takes `cmd` (its target, skill and slot as they are).
  void answer_unanswered(std::string_view row, int cmd);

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
  bool any_aim() const { return aiming_ || pet_aiming_; }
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
