// The Pet status window's point buy and all of its mouse input: the staging, its preview
// through the pet rules, the +/- buttons with their hold repeat, Change Status, and the
// press routing over the name field, the list, the buttons and the lock.
#include <algorithm>
#include <numeric>

#include "client/net/session.h"
#include "client/shell/reach.h"
#include "client/ui/manager.h"
#include "client/ui/panels/bag/bag.h"
#include "client/ui/panels/equipment/window.h"
#include "client/ui/panels/pet/pet.h"
#include "core/log.h"
#include "rules/pets/stats.h"

namespace ks2::client::ui::panels {

namespace {

// What one u16 of the points request carries.
constexpr std::int64_t POINT_FIELD_MAX = 65535;

std::int64_t staged(const std::map<std::string, std::int64_t>& pending, std::string_view key) {
  const auto it = pending.find(std::string(key));
  return it == pending.end() ? 0 : it->second;
}

}  // namespace

std::int64_t PetStatusWindow::unspent() {
  const std::optional<Pet> pet = selected_pet();
  if (!pet) return 0;
  std::int64_t sum = 0;
  for (const auto& [key, n] : pending) sum += n;
  return std::max<std::int64_t>(0, static_cast<std::int64_t>(pet->points) - sum);
}

std::map<std::string, std::int64_t> PetStatusWindow::_effective(const Pet& pet) const {
  std::map<std::string, std::int64_t> out;
  for (std::string_view key : ATTR_ROWS) out[std::string(key)] = pet.attr(key) + staged(pending, key);
  return out;
}

std::map<std::string, std::int64_t> PetStatusWindow::_derived(const Pet& pet) const {
  const auto own = [&] {
    return std::map<std::string, std::int64_t>{
        {"max_hp", pet.max_hp}, {"max_mp", pet.max_mp}, {"atk", pet.atk}, {"spd", pet.spd}};
  };
  const auto spec = petmod::species(pet.species);
  if (!spec) return own();
  core::Json allocation = core::Json::object();
  for (const auto& [key, total] : _effective(pet)) {
    allocation[key] = std::max<std::int64_t>(0, total - static_cast<std::int64_t>(pet.level));
  }
  try {
    const petmod::PetStats st = petmod::compute_stats(*spec, pet.level, allocation, pet.growth);
    return {{"max_hp", st.max_hp}, {"max_mp", st.max_mp}, {"atk", st.atk}, {"spd", st.spd}};
  } catch (const std::exception& e) {
    // A species entry the rules cannot compute with: the server's own figures stand.
    core::log::get("ks2.pets")->warn("pet preview for species {}: {}", pet.species, e.what());
    return own();
  }
}

std::vector<std::pair<std::string, Rect>> PetStatusWindow::_buttons() const {
  std::vector<std::pair<std::string, Rect>> out;
  for (int i = 0; i < 4; ++i) {
    const auto [y, h] = _attr_row(i);
    const std::string key(ATTR_ROWS[static_cast<std::size_t>(i)]);
    out.emplace_back("+" + key, Rect{PLUS_X, y - 2, BTN.first, BTN.second});
    out.emplace_back("-" + key, Rect{MINUS_X, y - 2, BTN.first, BTN.second});
  }
  return out;
}

Rect PetStatusWindow::_text_rect(std::string_view name) {
  for (const auto& [key, r] : TEXT_BUTTONS)
    if (key == name) return {r.x - PAD, r.y - PAD, r.w + 2 * PAD, r.h + 2 * PAD};
  return {};
}

HoldRepeat& PetStatusWindow::_hold() {
  if (!_holding) _holding.emplace();
  return *_holding;
}

bool PetStatusWindow::_step(std::string_view name) {
  if (name.size() < 2) return false;
  const std::string key(name.substr(1));
  if (name.front() == '+' && unspent() > 0) {
    pending[key] = staged(pending, key) + 1;
    return true;
  }
  if (name.front() == '-' && staged(pending, key) > 0) {
    pending[key] -= 1;
    return true;
  }
  return false;
}

void PetStatusWindow::_commit(std::uint32_t uid) {
  // The pet is looked up again by uid: one that left the table gets nothing, and its
  // staging goes with it.
  if (!_pet(uid)) {
    pending.clear();
    _staged_for.reset();
    return;
  }
  if (_staged_for != uid) return;
  net::session::StatAllocation allocation;
  for (std::string_view key : ATTR_ROWS) {
    const std::int64_t n = staged(pending, key);
    // More than the field carries is sent as its top; the server judges the rest.
    if (n > 0) allocation.emplace_back(std::string(key), std::min(n, POINT_FIELD_MAX));
  }
  if (allocation.empty()) return;
  net::Session* s = _session();
  if (!s) return;
  if (!s->spend_pet_points(uid, allocation)) return;
  pending.clear();
  _play("Button01");
}

void PetStatusWindow::_hover_row(Point pos) {
  const auto& list = pets();
  const int rows = std::min(_rows_visible(), std::max(0, static_cast<int>(list.size()) - scroll));
  for (int i = 0; i < rows; ++i) {
    if (!Rect{LIST.x, LIST.y + ROW_H * i, LIST.w, ROW_H}.contains(pos)) continue;
    if (!_cards) _cards = item_cards(app);
    tooltip = tip_hover(_cards, tooltip::PetTip{list[static_cast<std::size_t>(scroll + i)]});
    return;
  }
  tooltip.reset();
}

bool PetStatusWindow::content_event(const Event& event, Point pos) {
  if (event.type == EventType::MOUSEMOTION) {
    hot.reset();
    for (const auto& [name, r] : _buttons()) {
      if (r.contains(pos)) {
        hot = name;
        break;
      }
    }
    hot_text.reset();
    for (const auto& [key, r] : TEXT_BUTTONS) {
      if (_text_rect(key).contains(pos)) {
        hot_text = std::string(key);
        break;
      }
    }
    hot_lock = LOCK.contains(pos);
    hot_name = _field(0).contains(pos);
    _hover_row(pos);
    return false;
  }
  if (event.type == EventType::MOUSEBUTTONUP && event.button == 1) {
    _hold().stop();
    return false;
  }
  if (event.type != EventType::MOUSEBUTTONDOWN || event.button != 1) return false;
  // a: the name field.
  if (_field(0).contains(pos)) {
    if (const auto pet = selected_pet(); pet && !battle_pick && !editing_uid) _start_rename(*pet);
    return true;
  }
  // b: any other press drops a rename in progress.
  editing_uid.reset();
  // c: a visible list row.
  const auto& list = pets();
  const int rows = std::min(_rows_visible(), std::max(0, static_cast<int>(list.size()) - scroll));
  for (int i = 0; i < rows; ++i) {
    if (!Rect{LIST.x, LIST.y + ROW_H * i, LIST.w, ROW_H}.contains(pos)) continue;
    const std::uint16_t held = event.mod != 0 ? event.mod : static_cast<std::uint16_t>(SDL_GetModState());
    if ((held & KMOD_ALT) != 0) {
      const Pet& pet = list[static_cast<std::size_t>(scroll + i)];
      if (auto* host = dynamic_cast<ItemPromptHost*>(reach::active(app))) {
        if (host->link_to_chat("P", pet.uid, pet.name).value_or(false)) _play("Button02");
      }
      return true;
    }
    selected = scroll + i;
    if (manager && manager->is_open(PetGrowthWindow::TRAITS.key)) {
      if (auto* growth = dynamic_cast<PetGrowthWindow*>(manager->get(PetGrowthWindow::TRAITS.key))) {
        growth->open_for(list[static_cast<std::size_t>(selected)].uid);
      }
    }
    return true;
  }
  // d: the +/- buttons.
  for (const auto& [name, r] : _buttons()) {
    if (!r.contains(pos)) continue;
    if (_step(name)) _hold().start(name, [this, name = name] { return _step(name); });
    return true;
  }
  // e: the text buttons.
  for (const auto& [key, r] : TEXT_BUTTONS) {
    if (!_text_rect(key).contains(pos)) continue;
    _activate(key);
    return true;
  }
  // f: the lock, while a pet is selected.
  if (LOCK.contains(pos)) {
    if (const auto pet = selected_pet()) {
      _toggle_lock(pet->uid);
      return true;
    }
  }
  return false;
}

}  // namespace ks2::client::ui::panels
