// The pet's side of command input: which pets a change may bring out, the change picker,
// the pet's skill list and its bound skill on Alt+2. The pet's aim and its order are set
// in orders.cpp and arming.cpp.
#include "client/world/battle/pet_row.h"

#include <algorithm>

#include "client/net/session.h"
#include "client/world/battle/selection.h"
#include "core/log.h"

namespace ks2::client::world::battle {

namespace {

// Carries a pet change or a pet skill from its window to an order or an aim. The change picker's
// choice comes back through _pick_change, which checks it against _changeable_pets before arming
// it; a bound skill goes through aim_pet_skill, which opens an aim and arms nothing yet. These
// paths share log_label_ and log_actor_, which name the command and who gives it.
auto logger() {
  return core::log::get("ks2.battle");
}

constexpr int code(std::uint32_t c) {
  return static_cast<int>(c);
}

constexpr std::string_view NO_PET_SKILLS =
    "No pet skills yet \u2014 the server has not sent the pet's table.";
constexpr std::string_view NO_PET_BOUND =
    "No pet skill bound \u2014 right-click one in the Pet Skill window to put it on Alt+2.";

}  // namespace

ChangePickerMake& change_picker_maker() {
  // Built on the first call, so a maker can be installed at any point, even during static
  // start-up.
  static ChangePickerMake make;
  return make;
}

std::vector<net::session::Pet> BattleScene::_changeable_pets() const {
  std::vector<net::session::Pet> out;
  if (!session_) return out;
  // The low 16 bits of the unit id are the pet's uid: id 0x20015 gives 0x15, or 21.
  const std::uint32_t out_uid = _pet_out() ? (pet_->id & 0xFFFFu) : 0u;
  for (const auto& p : session_->pets) {
    if (p.retired() || p.uid == out_uid || _downed_pets.contains(p.uid)) continue;
    out.push_back(p);
  }
  return out;
}

void BattleScene::_open_change_picker() {
  const ChangePickerMake& make = change_picker_maker();
  if (!make) {
    if (!change_missing_logged_) {
      change_missing_logged_ = true;
      logger()->warn(
          "CHANGE was pressed but this build has no pet status window to pick from; nothing opens");
    }
    return;
  }
  const std::uint32_t out_uid = _pet_out() ? (pet_->id & 0xFFFFu) : 0u;
  // Lists every pet, even those that can't be changed in, so that the row number matches the
  // session's table.
  std::vector<std::uint32_t> rows;
  if (session_) {
    rows.reserve(session_->pets.size());
    for (const auto& p : session_->pets) rows.push_back(p.uid);
  }
  // The pick callback holds `this`, so the window must not outlive the scene.
  auto window = make(
      *this, [this](const net::session::Pet& p) { _pick_change(p); },
      selection::change_picker_row(rows, out_uid));
  if (!window) return;
  window->on_open();
  windows_.open_pet_window(std::move(window));
  log_label_ = "Change";
  log_actor_ = _pet_out() ? pet_->name : (player_ ? player_->name : std::string());
}

void BattleScene::_close_change_picker(bool chose) {
  if (!windows_.pet_window()) return;
  windows_.pet_window()->on_close();
  // The window is destroyed here, after on_close. Don't call this from inside one of the window's
  // own calls; _pick_change keeps it alive instead.
  windows_.take_pet_window();
  if (!chose) {
    log_label_.clear();
    log_actor_.clear();
  }
}

void BattleScene::_pick_change(const net::session::Pet& chosen) {
  // Asked again at the moment of the pick, as the list holds pets that can't come out. A refusal
  // leaves the picker open.
  const auto able = _changeable_pets();
  const bool ok = std::any_of(able.begin(), able.end(), [&](const auto& p) { return p.uid == chosen.uid; });
  if (!ok) {
    _catch_banner(refuse_text(4));
    return;
  }
  _ui_sound("Button01");
  // Read before arming: with a pet out the change is the pet row's order, otherwise our
  // character's.
  const bool swap = _pet_out();
  // The window is dropped only after its own call returns: keep it alive until then.
  std::unique_ptr<PetStatusWindow> closing = windows_.take_pet_window();
  if (closing) closing->on_close();
  if (swap) {
    _arm_pet(code(CMD_CHANGE), chosen.uid);
  } else {
    _arm(code(CMD_CHANGE), chosen.uid);
  }
  log_label_ = "Change";
  retired_windows_.push_back(std::move(closing));
}

void BattleScene::_open_pet_picker() {
  std::vector<net::session::SkillRow> rows =
      session_ ? session_->pet_skill_rows() : std::vector<net::session::SkillRow>{};
  if (rows.empty()) {
    // With no rows yet, the table is asked for and nothing opens on this press.
    if (session_) session_->request_pet_skills(session_->active_pet_uid);
    _hint(NO_PET_SKILLS);
    return;
  }
  windows_.open_picker(
      std::make_unique<SkillPicker>(std::move(rows), pet_ ? pet_->m.mp : 0, pet_ ? pet_->name : std::string(),
                                    session_ ? session_->pet_bound_skill : 0, "Alt+2"),
      "pet");
  log_label_ = "Skill";
  log_actor_ = pet_ ? pet_->name : std::string();
}

void BattleScene::_press_pet_skill() {
  const auto row = session_ ? session_->pet_bound_row() : std::nullopt;
  if (!row) {
    _hint(NO_PET_BOUND);
    return;
  }
  aim_pet_skill(*row);
}

void BattleScene::aim_pet_skill(const net::session::SkillRow& row) {
  // The skill's row decides the side to pick from, and opening this aim closes our character's.
  _open_pet_aim(row.id, row.wants_ally());
  log_label_ = "Skill";
  log_actor_ = pet_ ? pet_->name : std::string();
}

}  // namespace ks2::client::world::battle
