// The orders the player has armed for the next round: one for our character's row
// ("player") and one for our pet's ("pet"). The command input arms them (arming.cpp,
// input.cpp, pets.cpp, bag.cpp); the action frame, the bar and the markers read them.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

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

 private:
  Order& mut(std::string_view row) { return row == "pet" ? pet_ : player_; }

  Order player_;
  Order pet_;
};

}  // namespace ks2::client::world::battle
