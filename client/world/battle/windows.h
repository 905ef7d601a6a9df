// The windows the command input opens over the field: the skill list (for our character's
// row or our pet's), the pet-change picker and the fight's bag (for either row). One of each
// at most; the input routes its events to them first (input.cpp), the bar lights their
// buttons and the overlays draw them.
//
// Main thread only.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "client/shell/events.h"
#include "client/world/skillpicker.h"

namespace ks2::client::world::battle {

// A window open over the field (the skill list, the pet-change picker, the fight's bag).
class BattlePanel {
 public:
  virtual ~BattlePanel() = default;
  virtual bool handle_event(const Event& event) = 0;
  virtual void update(double dt) {}
  virtual void draw(SDL_Surface* surface) = 0;
  // The window's hover card, drawn apart from the window over everything drawn after it.
  virtual void draw_tip(SDL_Surface* surface) {}
  // Whether the window asks to be closed (its own close button), whether a point lies on
  // it, and the hooks of its opening and closing.
  virtual bool want_close() const { return false; }
  virtual bool covers(client::Point pos) const { return false; }
  virtual void on_open() {}
  virtual void on_close() {}
};
using SkillPicker = world::SkillPicker;
using PetStatusWindow = BattlePanel;
using BattleBagWindow = BattlePanel;

class Windows {
 public:
  // The skill list open (null: none) and the row it arms ("player" or "pet").
  SkillPicker* picker() const { return picker_.get(); }
  const std::string& picker_row() const { return picker_row_; }
  void open_picker(std::unique_ptr<SkillPicker> list, std::string_view row) {
    picker_row_ = row;
    picker_ = std::move(list);
  }
  void close_picker() { picker_.reset(); }
  // The pet-change picker open (null: none).
  PetStatusWindow* pet_window() const { return pet_window_.get(); }
  void open_pet_window(std::unique_ptr<PetStatusWindow> window) { pet_window_ = std::move(window); }
  // The change picker, no longer open (null when none was).
  std::unique_ptr<PetStatusWindow> take_pet_window() { return std::exchange(pet_window_, nullptr); }
  // The fight's bag open (null: none) and the row it arms.
  BattleBagWindow* bag_window() const { return bag_window_.get(); }
  const std::string& bag_row() const { return bag_row_; }
  // Opens `window` for `row`; nothing opens (and the row stays) when `window` is null.
  void open_bag(std::unique_ptr<BattleBagWindow> window, std::string_view row) {
    bag_window_ = std::move(window);
    if (bag_window_) bag_row_ = row;
  }
  // The bag, no longer open (null when none was).
  std::unique_ptr<BattleBagWindow> take_bag_window() { return std::exchange(bag_window_, nullptr); }
  // Whether any of them is open.
  bool any() const { return picker_ || pet_window_ || bag_window_; }

 private:
  std::unique_ptr<SkillPicker> picker_;
  std::string picker_row_ = "player";
  std::unique_ptr<PetStatusWindow> pet_window_;
  std::unique_ptr<BattleBagWindow> bag_window_;
  std::string bag_row_ = "player";
};

}  // namespace ks2::client::world::battle
