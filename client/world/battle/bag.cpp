// The fight's bag: BAG opens the hosted window for a row, a pick of a restorative opens
// an ally aim for it, the armed items' icons sit on the bar, and after every closed round
// a row that spent its turn on an item gets back the order it held before (one potion is
// one turn), unless AUTO keeps the item as the row's standing order.
#include "client/world/battle/bag.h"

#include "client/assets/loader.h"
#include "client/assets/vexa/vexa.h"
#include "client/net/session.h"
#include "client/world/battle/auto_battle.h"
#include "core/log.h"
#include "rules/items/catalog.h"
#include "rules/items/restore.h"

namespace ks2::client::world::battle {

namespace {

auto logger() {
  return core::log::get("ks2.battle");
}

// Brings a command constant to the int that orders and AUTO's memory are compared with, so no
// comparison mixes signed and unsigned.
constexpr int code(std::uint32_t c) {
  return static_cast<int>(c);
}

}  // namespace

// The function-local static is one shared slot: install_bag_window assigns through this reference
// and _open_bag reads it. Until then the function is empty and tests false.
BagWindowMake& bag_window_maker() {
  static BagWindowMake make;
  return make;
}

void BattleScene::_open_bag(const std::string& row) {
  const BagWindowMake& make = bag_window_maker();
  if (!make) {
    if (!bag_missing_logged_) {
      bag_missing_logged_ = true;
      logger()->warn("BAG was pressed but this build has no fight bag window; nothing opens");
    }
    return;
  }
  std::string actor;
  // A "pet" row without a pet falls through to the player's name.
  if (row == "pet" && pet_) {
    actor = pet_->name;
  } else if (player_) {
    actor = player_->name;
  }
  windows_.open_bag(make(
                        *this, [this](std::int64_t slot) { _pick_item(slot); }, actor),
                    row);
  // The maker may return null, as the installed one does when the scene has no app, so aiming and
  // the log line change only once a window is really held.
  if (!windows_.bag_window()) return;
  orders_.stop_aiming();
  log_label_ = std::string(SELECT_ITEM_TEXT);
  log_actor_.clear();
}

void BattleScene::_close_bag(bool chose) {
  if (!windows_.bag_window()) return;
  windows_.bag_window()->on_close();
  // The bag may be closing from inside its own call (a pick, its own update): it is
  // dropped only after that call returns.
  retired_windows_.push_back(windows_.take_bag_window());
  // After a pick the label is left alone, because _pick_item writes its own right after this call.
  if (!chose) {
    log_label_.clear();
    log_actor_.clear();
  }
}

void BattleScene::_pick_item(std::int64_t slot) {
  std::optional<rules::items::RestoreBlock> block;
  // The range is checked before narrowing: slot 4294967296 would otherwise wrap to 0 and use up
  // another stack's entry.
  if (session_ && slot >= 0 && slot <= 0xFFFFFFFFLL) {
    const auto it = session_->inventory.find(static_cast<std::uint32_t>(slot));
    if (it != session_->inventory.end() && it->second.second > 0) {
      try {
        block = rules::items::restore(static_cast<rules::items::ItemType>(it->second.first));
      } catch (const std::exception& e) {
        logger()->warn("item {} has an unreadable restore block ({}); it cannot be used in a fight",
                       it->second.first, e.what());
      }
    }
  }
  // A bad slot, an empty stack, an item without a restore block and an unreadable one all end
  // here, with the bag still open.
  if (!block) {
    _catch_banner(refuse_text(5));
    return;
  }
  _ui_sound("Button01");
  // Copied out before _close_bag gives the window away.
  const std::string row = windows_.bag_row();
  orders_.set_quick_pot(row, std::nullopt);
  _close_bag(true);
  // A pick for a pet that is dead or gone becomes the player's item order.
  if (row == "pet" && pet_ && !pet_->dead) {
    _open_pet_aim(0, true);
    orders_.aim_item("pet", slot);
  } else {
    _open_aim(code(CMD_ITEM), 0, true);
    orders_.aim_item("player", slot);
  }
  log_label_ = "Item";
  log_actor_.clear();
}

SDL_Surface* BattleScene::_item_icon(std::int64_t item_type) {
  if (auto it = art_._item_icons.find(item_type); it != art_._item_icons.end()) return it->second.get();
  gfx::Surface made;
  try {
    const std::optional<int> index = rules::items::icon_frame(item_type);
    SDL_Surface* frame =
        assets_ && index ? assets_->frame(ITEM_ICON_SHEET, *index, assets::vexa::UI_HUE_ROTATION) : nullptr;
    if (frame) made = gfx::copy_surface(frame);
  } catch (const std::exception& e) {
    logger()->warn("the icon of item {} cannot be drawn ({}); the bar shows none", item_type, e.what());
  }
  // A failed icon is cached as a 1x1 surface, so the lookup and its warning are not repeated on
  // every draw. The cache keeps ownership of what is returned.
  if (!made) made = gfx::make_surface({1, 1}, true);
  return art_._item_icons.emplace(item_type, std::move(made)).first->second.get();
}

void BattleScene::_draw_item_icons(SDL_Surface* surface) {
  for (const auto& [row, at] :
       {std::pair{"player", ITEM_ICON_POS_PLAYER}, std::pair{"pet", ITEM_ICON_POS_PET}}) {
    const auto type = _armed_item_type(row);
    if (!type) continue;
    SDL_Surface* icon = _item_icon(*type);
    SDL_Rect dst{at.x, BAR_Y + at.y, icon->w, icon->h};
    SDL_BlitSurface(icon, nullptr, surface, &dst);
  }
}

void BattleScene::_settle_items() {
  struct Row {
    std::string name;
  };
  const Row rows[] = {{"player"}, {"pet"}};
  AutoBattle* memory = _auto();
  for (const Row& row : rows) {
    // A row that did not use an item keeps its order; only its leftover prior order and quick pot
    // are dropped.
    if (orders_.of(row.name).cmd != code(CMD_ITEM)) {
      orders_.forget_prior(row.name);
      orders_.set_quick_pot(row.name, std::nullopt);
      continue;
    }
    Order back;
    const AutoBattle::Cmd held = memory ? (row.name == "pet" ? memory->pet_cmd : memory->cmd) : std::nullopt;
    if (memory && memory->on && held == code(CMD_ITEM)) {
      orders_.forget_prior(row.name);
      back = _auto_order(row.name, false);
    } else {
      if (auto prior = orders_.take_prior(row.name)) back = *prior;
      back.item = 0;
      // These commands must not repeat by themselves each round, so a prior FLEE, or no prior at
      // all, comes back as a plain attack, while other commands return with their item cleared.
      const bool one_off = !back.cmd || *back.cmd == code(CMD_ITEM) || *back.cmd == code(CMD_CHANGE) ||
                           *back.cmd == code(CMD_RECALL) || *back.cmd == code(CMD_FLEE);
      if (one_off) back = Order{code(CMD_ATTACK), 0, 0, 0};
    }
    // Only the AUTO branch can still hold an item here, so only there does the quick pot survive.
    if (back.cmd != code(CMD_ITEM)) orders_.set_quick_pot(row.name, std::nullopt);
    orders_.arm(row.name, back);
    // The type is asked for after arm, once the new order is in place.
    orders_.keep_stack(row.name, _armed_item_type(row.name));
  }
}

}  // namespace ks2::client::world::battle
