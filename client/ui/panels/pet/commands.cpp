// What the Pet status window's text buttons and lock icon do: the three pages opened on the
// selected pet, Battle and Follow as toggles, the release behind the confirm box, the lock
// behind the confirm box and the unlock behind the bank PIN box, and the battle's picker.
//
// Every prompt captures the pet's uid; its callback looks the pet up again when it runs,
// so an answer never lands on another pet and a pet gone by then gets nothing.
#include <algorithm>

#include "client/net/session.h"
#include "client/net/session/consts.h"
#include "client/shell/reach.h"
#include "client/shell/screen.h"
#include "client/ui/manager.h"
#include "client/ui/npc_window.h"
#include "client/ui/panels/pet/pet.h"
#include "client/ui/toast.h"
#include "core/log.h"
#include "core/peer_log.h"
#include "rules/bank.h"

namespace ks2::client::ui::panels {

namespace ns = net::session;

void PetStatusWindow::_play(std::string_view effect) const {
  if (reach::audio(app)) reach::audio(app)->play_effect(effect);
}

void PetStatusWindow::_toast(std::string_view line) const {
  static const core::log::PeerLog notices("ks2.pets", "pet notices");
  notices.info("{}", line);
  if (!manager || !manager->world) return;
  if (Toast* box = manager->world->toast()) box->show(std::string(line));
}

void PetStatusWindow::_open_page(std::string_view key, std::uint32_t uid) {
  if (!manager) return;
  manager->open(key);
  Window* w = manager->get(key);
  if (auto* r = dynamic_cast<PetResistanceWindow*>(w)) r->open_for(uid);
  if (auto* g = dynamic_cast<PetGrowthWindow*>(w)) g->open_for(uid);
  if (auto* k = dynamic_cast<PetSkillWindow*>(w)) k->open_for(uid);
}

void PetStatusWindow::_activate(std::string_view name) {
  const std::optional<Pet> pet = selected_pet();
  if (name == "resist") {
    if (pet && !battle_pick) _open_page(PetResistanceWindow::TRAITS.key, pet->uid);
    return;
  }
  if (!pet) return;
  if (battle_pick) {
    if (name == "battle") {
      battle_pick(*pet);
    } else {
      _play("Button01");
    }
    return;
  }
  if (name == "apply") {
    _commit(pet->uid);
  } else if (name == "battle") {
    _toggle_battle(pet->uid);
  } else if (name == "follow") {
    _toggle_follow(pet->uid);
  } else if (name == "dismiss") {
    _ask_dismiss(pet->uid);
  } else if (name == "skill") {
    _open_page(PetSkillWindow::TRAITS.key, pet->uid);
  } else if (name == "growth") {
    _open_page(PetGrowthWindow::TRAITS.key, pet->uid);
  } else if (name == "item") {
    _play("Button01");
  }
}

void PetStatusWindow::_toggle_battle(std::uint32_t uid) {
  net::Session* s = _session();
  const std::optional<Pet> pet = _pet(uid);
  if (!s || !pet) return;
  if (pet->retired() && !pet->active()) return;
  const std::uint32_t cmd = pet->active() ? ns::PET_CMD_STAND_DOWN : ns::PET_CMD_BATTLE;
  if (s->pet_command(uid, cmd)) _play("Button01");
}

void PetStatusWindow::_toggle_follow(std::uint32_t uid) {
  net::Session* s = _session();
  const std::optional<Pet> pet = _pet(uid);
  if (!s || !pet) return;
  const std::uint32_t cmd = pet->following() ? ns::PET_CMD_UNFOLLOW : ns::PET_CMD_FOLLOW;
  if (s->pet_command(uid, cmd)) _play("Button01");
}

void PetStatusWindow::_ask_dismiss(std::uint32_t uid) {
  if (!manager) return;
  auto* box = dynamic_cast<ConfirmWindow*>(manager->get(ConfirmWindow::TRAITS.key));
  if (!box) return;
  box->ask(ASK_DISMISS, [this, uid] { _dismiss(uid); });
  manager->open(ConfirmWindow::TRAITS.key);
}

void PetStatusWindow::_dismiss(std::uint32_t uid) {
  net::Session* s = _session();
  if (!s) return;
  if (!_pet(uid)) {
    core::log::get("ks2.pets")->info("release of pet {}: it is no longer in the table; nothing sent", uid);
    pending.clear();
    _staged_for.reset();
    return;
  }
  if (s->pet_command(uid, ns::PET_CMD_RELEASE)) {
    pending.clear();
    _staged_for.reset();
  }
}

void PetStatusWindow::_toggle_lock(std::uint32_t uid) {
  if (!manager || !_session() || battle_pick) return;
  const std::optional<Pet> pet = _pet(uid);
  if (!pet) return;
  if (pet->locked()) {
    manager->open("bankpin");
    auto* box = dynamic_cast<PinWindow*>(manager->get("bankpin"));
    if (box) {
      box->open_for(std::string(ASK_UNLOCK), [this, uid](std::string pin) {
        // The PIN's length travels in one byte: a longer one is refused, never cut or wrapped.
        if (pin.size() > PIN_BYTES_MAX) {
          _toast("That PIN is too long.");
          return;
        }
        net::Session* s = _session();
        if (!s || !_pet(uid)) return;
        s->bank_request(rules::bank::ACTION_PET_UNLOCK, uid, 0, pin);
      });
    }
  } else {
    auto* box = dynamic_cast<ConfirmWindow*>(manager->get(ConfirmWindow::TRAITS.key));
    if (!box) return;
    box->ask(ASK_LOCK, [this, uid] {
      net::Session* s = _session();
      if (!s || !_pet(uid)) return;
      s->bank_request(rules::bank::ACTION_PET_LOCK, uid);
    });
    manager->open(ConfirmWindow::TRAITS.key);
  }
  _play("Button01");
}

std::unique_ptr<PetStatusWindow> make_pet_picker(App& app, const Character& character,
                                                 std::function<void(const Pet&)> pick, std::size_t row) {
  auto w = make_window<PetStatusWindow>(app, character);
  w->battle_pick = std::move(pick);
  w->on_open();
  w->selected = row < w->pets().size() ? static_cast<int>(row) : 0;
  w->scroll = std::max(0, w->selected - w->_rows_visible() + 1);
  return w;
}

}  // namespace ks2::client::ui::panels
