// AUTO on the battle bar: the press, a row's order rebuilt from AUTO's memory in this
// fight, the memory form of a row's ally (which survives from one fight to the next,
// where unit ids and bag slots differ) and the bag slot that holds an item type.
#include <charconv>

#include "client/assets/audio.h"
#include "client/net/session.h"
#include "client/shell/reach.h"
#include "client/world/battle/auto_battle.h"
#include "client/world/battle/scene.h"
#include "client/world/battle/selection.h"
#include "core/log.h"

namespace ks2::client::world::battle {

namespace {

auto logger() {
  return core::log::get("ks2.battle");
}

constexpr int code(std::uint32_t c) {
  return static_cast<int>(c);
}

// A run of decimal digits as a number; nothing for anything else or past 64 bits.
std::optional<std::int64_t> decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // Needed because from_chars would accept a minus sign: "-5" gives nothing here. Overflow is
  // caught below by its error code.
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace

void BattleScene::_ui_sound(const std::string& name) {
  // An outlet takes the sound in place of the application's audio; with neither, nothing plays.
  if (outlet_) {
    outlet_->play_wave(name, std::string());
    return;
  }
  if (app_ && reach::audio(*app_)) reach::audio(*app_)->play_effect(name);
}

void BattleScene::_press_auto() {
  _ui_sound("ButtonClick");
  AutoBattle* memory = _auto();
  if (!memory) {
    logger()->warn("AUTO was pressed but this build has no automatic battle; the rows stay as they are");
    return;
  }
  // A second press only switches off; the rows and the remembered orders stay.
  if (memory->on) {
    memory->clear();
    return;
  }
  // Only a row without a command is filled in. The command can be dereferenced because every
  // return of _auto_order sets one.
  if (!orders_.armed_cmd()) {
    const Order o = _auto_order("player", true);
    _arm(*o.cmd, o.target, o.skill, o.item);
  }
  if (_pet_pending()) {
    const Order o = _auto_order("pet", true);
    _arm_pet(*o.cmd, o.target, o.skill, o.item);
  }
  // Read back from the orders after the filling above, so AUTO holds those answers too.
  memory->arm(orders_.armed_cmd(), orders_.pet_armed_cmd(), orders_.armed_skill(), orders_.pet_armed_skill(),
              _armed_item_type("player").value_or(0), _ally_memo(orders_.armed_cmd(), orders_.armed_target()),
              _armed_item_type("pet").value_or(0),
              _ally_memo(orders_.pet_armed_cmd(), orders_.pet_armed_target()));
}

// Picks the last orders when `last` is true, otherwise the rows held when AUTO was switched on.
// Whatever cannot be rebuilt becomes the basic attack.
Order BattleScene::_auto_order(std::string_view row, bool last) {
  const Order attack{code(CMD_ATTACK), 0, 0, 0};
  const AutoBattle* m = _auto();
  if (!m) return attack;
  const bool pet_row = row == "pet";
  const AutoBattle::Cmd cmd = pet_row ? (last ? m->last_pet_cmd : m->pet_cmd) : (last ? m->last_cmd : m->cmd);
  const std::int64_t skill =
      pet_row ? (last ? m->last_pet_skill : m->pet_skill) : (last ? m->last_skill : m->skill);
  const std::int64_t item =
      pet_row ? (last ? m->last_pet_item : m->pet_item) : (last ? m->last_item : m->item);
  const std::string& memo =
      pet_row ? (last ? m->last_pet_item_on : m->pet_item_on) : (last ? m->last_item_on : m->item_on);
  if (!cmd || *cmd == 0) return attack;
  if (*cmd == code(CMD_ITEM)) {
    // Type 0 means no item. If the last of a type was used up, no slot is found and the row
    // attacks.
    const auto slot = _slot_of_type(item != 0 ? std::optional<std::int64_t>(item) : std::nullopt);
    if (!slot) return attack;
    // A pet that is gone or dead hands the item to the player.
    if (memo == "pet" && pet_ && !pet_->dead) return {code(CMD_ITEM), pet_->id, 0, *slot};
    return {code(CMD_ITEM), player_ ? static_cast<std::int64_t>(player_->id) : 0, 0, *slot};
  }
  if (*cmd == code(CMD_DEFEND)) return {code(CMD_DEFEND), _ward_from_key(memo, row), 0, 0};
  return {*cmd, 0, *cmd == code(CMD_SKILL) ? skill : 0, 0};
}

// A defend gets a key naming one unit; other commands get just "pet" or "player". _auto_order
// reads the memo back by the same command, so the two must change together.
std::string BattleScene::_ally_memo(std::optional<int> cmd, std::int64_t target) const {
  return cmd == code(CMD_DEFEND) ? _ward_key(target) : _ally_kind(target);
}

std::string BattleScene::_ward_key(std::int64_t target) const {
  const Unit* u = target != 0 ? _unit_by_id(target) : nullptr;
  if (!u) return {};
  // Only the low 16 bits of a pet's id go in, with its name: id 0x00030007 named Fox gives
  // "pet:7:Fox". A character keeps its whole id.
  if (u->is_pet()) return "pet:" + std::to_string(u->id & 0xFFFFu) + ":" + u->name;
  return "char:" + std::to_string(u->id);
}

std::int64_t BattleScene::_ward_from_key(std::string_view key, std::string_view row) const {
  // "char:42" splits into "char" and "42". A key without a colon is all kind, matches neither
  // branch unless it is a bare kind name, and falls through to the partner.
  const std::size_t cut = key.find(':');
  const std::string_view kind = key.substr(0, cut);
  const std::string_view rest = cut == std::string_view::npos ? std::string_view() : key.substr(cut + 1);
  const Unit* found = nullptr;
  if (kind == "char") {
    if (auto id = decimal(rest)) found = _unit_by_id(*id);
  } else if (kind == "pet") {
    found = selection::ward_from_key(key, allies());
  }
  const Unit* own = row == "pet" ? pet_ : player_;
  // The remembered unit counts only if it is a living ally other than the row's own unit.
  // Otherwise the player's row guards the pet and the pet's row the player, or 0 if that partner
  // is absent or dead.
  if (found && !found->dead && found->is_ally() && found != own) return found->id;
  const Unit* partner = row == "pet" ? player_ : pet_;
  if (partner && !partner->dead) return partner->id;
  return 0;
}

std::string BattleScene::_ally_kind(std::int64_t target) const {
  // Any target but the present pet, 0 included, counts as the player.
  return pet_ && target == static_cast<std::int64_t>(pet_->id) ? "pet" : "player";
}

std::optional<std::int64_t> BattleScene::_slot_of_type(std::optional<std::int64_t> item_type) const {
  if (!item_type || !session_) return std::nullopt;
  // The first stack in the inventory's order wins; one with a count of 0 is passed over.
  for (const auto& [slot, stack] : session_->inventory) {
    if (static_cast<std::int64_t>(stack.first) == *item_type && stack.second > 0) return slot;
  }
  return std::nullopt;
}

}  // namespace ks2::client::world::battle
