/*
 * Turns clicks on bag cells into a gem request, with the service code deciding which role each
 * plate plays. Staging, Confirm and drawing walk the same role list by index, so plate i, its role
 * and its place in the request stay aligned. The staged rows sit in the inherited gifts, which
 * Confirm and each draw first compare with the bag. A request that goes out leaves the plates
 * filled until answered() empties them.
 */
#include "client/ui/panels/crafting/gems.h"

#include <array>

#include "client/net/session.h"
#include "client/shell/reach.h"
#include "client/shell/services.h"
#include "client/ui/panels/bag/staging.h"
#include "client/ui/panels/common.h"
#include "client/ui/panels/shop/buy.h"
#include "client/ui/panels/world_asks.h"
#include "client/ui/toast.h"
#include "core/log.h"
#include "rules/gems/sockets.h"
#include "rules/gems/table.h"
#include "rules/gems/wire.h"

namespace ks2::client::ui::panels {

namespace gems = rules::gems;

namespace {

constexpr std::array<std::string_view, 2> IMBUE_ROLES{"gear", "gem"};
constexpr std::array<std::string_view, 3> COMBINE_ROLES{"gem", "gem", "stardust"};
constexpr std::array<std::string_view, 1> CONVERT_ROLES{"gem"};

net::Session* session_of(App& app) {
  return reach::real_session(app);
}

}  // namespace

// An empty list doubles as the sign of an unknown service, which open_for tests before it accepts
// a code.
std::span<const std::string_view> GemWindow::roles_of(std::int64_t service) {
  switch (service) {
    case gems::SERVICE_IMBUE:
      return IMBUE_ROLES;
    case gems::SERVICE_COMBINE:
    case gems::SERVICE_COMBINE_ROOKIE:
      return COMBINE_ROLES;
    case gems::SERVICE_CONVERT:
      return CONVERT_ROLES;
    default:
      return {};
  }
}

std::string_view GemWindow::word_of(std::int64_t service) {
  switch (service) {
    case gems::SERVICE_IMBUE:
      return "Imbue";
    case gems::SERVICE_COMBINE:
    case gems::SERVICE_COMBINE_ROOKIE:
      return "Combine";
    case gems::SERVICE_CONVERT:
      return "Convert";
    default:
      return "";
  }
}

// Only "gear" looks at the lines record. A throw from the rules is logged and counts as a refusal,
// so one odd item cannot break a click.
bool GemWindow::accepts(std::string_view role, std::int64_t item_type, const core::Json& lines) {
  try {
    if (role == "gear") return gems::takes_gems(item_type, lines);
    if (role == "gem") return gems::is_gem(item_type);
    if (role == "stardust") return gems::is_stardust(item_type);
  } catch (const std::exception& e) {
    core::log::get("ks2.ui")->warn("the gem window cannot tell what item {} is: {}", item_type, e.what());
  }
  return false;
}

std::string_view GemWindow::missing_line(std::int64_t service) {
  switch (service) {
    case gems::SERVICE_COMBINE:
    case gems::SERVICE_COMBINE_ROOKIE:
      return MISSING_COMBINE;
    case gems::SERVICE_CONVERT:
      return MISSING_CONVERT;
    default:
      return MISSING_IMBUE;
  }
}

std::string_view GemWindow::role_word(std::string_view role) {
  return role == "stardust" ? "dust" : role;
}

void GemWindow::setup() {
  GiveWindow::setup();
  service = gems::SERVICE_IMBUE;
}

// The title is written after the base call so that it carries the service word: name "Smith" with
// the Convert code gives "Smith: Convert", and an empty name gives "Convert". A code without roles
// falls back to Imbue.
void GemWindow::open_for(std::int64_t npc, std::string name, std::int64_t code) {
  GiveWindow::open_for(npc, name);
  service = roles_of(code).empty() ? gems::SERVICE_IMBUE : code;
  const std::string_view word = word_of(service);
  npc_name = name.empty() ? std::string(word) : name + ": " + std::string(word);
}

// The answer's code is not looked at, so a refused request empties the plates just as a successful
// one does.
void GemWindow::answered(const ServiceAnswer&) {
  gifts.clear();
  focus_field.reset();
}

int GemWindow::_times_staged(std::uint32_t slot) const {
  return bag::times_staged(gifts, slot);
}

// Adds one item of the stack, or takes the whole stack back when nothing more can be added. In
// Combine a stack of three gems fills plate 0, then plate 1; the third click finds no free plate
// for a gem, since the last takes stardust, and clears both.
void GemWindow::_stage(std::uint32_t slot) {
  const auto& held = contents();
  const auto it = held.find(slot);
  if (it == held.end()) return;
  const auto& [type, qty] = it->second;
  const auto r = roles();
  if (_times_staged(slot) < static_cast<int>(qty)) {
    const core::Json lines = _holy(slot);
    for (std::size_t i = 0; i < r.size() && i < static_cast<std::size_t>(bag::OFFER_ROWS); ++i) {
      if (gifts.rows[i] || !accepts(r[i], type, lines)) continue;
      gifts.put(static_cast<int>(i), slot, "1", held);
      _sound("Button02");
      return;
    }
  }
  // An item that no role takes ends here without a sound.
  if (_times_staged(slot) == 0) return;
  for (int i = 0; i < bag::OFFER_ROWS; ++i) {
    if (gifts.rows[static_cast<std::size_t>(i)] && gifts.rows[static_cast<std::size_t>(i)]->first == slot)
      gifts.empty(i);
  }
  _sound("Button02");
}

void GemWindow::_unstage(int index) {
  if (index < 0 || index >= bag::OFFER_ROWS || !gifts.rows[static_cast<std::size_t>(index)]) return;
  gifts.empty(index);
  _sound("Button02");
}

bool GemWindow::content_event(const Event& event, Point pos) {
  // Presses on an action button are left to the base class. Presses on a bag cell or a plate are
  // consumed here, even when the cell is empty.
  if (event.type == EventType::MOUSEBUTTONDOWN && event.button == SDL_BUTTON_LEFT && !action_at(pos)) {
    if (const auto cell = bag::grid_at(pos)) {
      const auto slot = static_cast<std::uint32_t>(*bag::slot_of(cell, page_state.page));
      if (contents().contains(slot)) _stage(slot);
      return true;
    }
    if (const auto g = _gift_at(pos)) {
      _unstage(*g);
      return true;
    }
  }
  return GiveWindow::content_event(event, pos);
}

// Builds the slot list in role order, one entry per filled plate, so a slot staged twice is named
// twice: two gems from slot 4 without stardust send {4, 4}.
void GemWindow::_confirm() {
  if (bag::drop_changed(gifts, contents()) > 0) {
    // The player sees the plate empty and decides again.
    if (Toast* toast = notice_box(*this)) toast->show(bag::STACK_CHANGED);
    return;
  }
  std::vector<std::int64_t> slots;
  const auto r = roles();
  for (std::size_t i = 0; i < r.size() && i < static_cast<std::size_t>(bag::OFFER_ROWS); ++i) {
    const auto& row = gifts.rows[i];
    if (!row) {
      if (optional_role(r[i])) continue;
      // A plate the service needs is empty: nothing is sent, and the player is told why.
      if (Toast* toast = notice_box(*this)) toast->show(missing_line(service));
      return;
    }
    slots.push_back(row->first);
  }
  // Each role list above has a required plate, so only a service without roles gets here with no
  // slots.
  if (slots.empty()) return;
  net::Session* s = session_of(app);
  // The sound plays only once the session has taken the request; otherwise the plates simply stay
  // as they are.
  if (s == nullptr || !s->gem_request(service, npc_id, slots)) return;
  _sound("Button01");
}

void GemWindow::draw_content(SDL_Surface* surface) {
  const auto& held = contents();
  // Runs before the grid and plates are drawn, so neither shows a staging that no longer matches
  // the bag.
  if (bag::drop_changed(gifts, held) > 0) {
    core::log::get("ks2.ui")->info("gems: a staged stack changed in the bag and was taken off its plate");
  }
  _draw_grid(
      surface, held, [this](std::uint32_t slot) { return gifts.staged(slot).has_value(); }, hot);
  const auto r = roles();
  for (std::size_t i = 0; i < r.size() && i < static_cast<std::size_t>(bag::OFFER_ROWS); ++i) {
    const Rect box = bag::low(GIFT_SLOTS[i]);
    const Rect plate = rect_at(box.x, box.y, box.w, box.h);
    const auto& row = gifts.rows[i];
    const auto it = row ? held.find(row->first) : held.end();
    if (it != held.end()) {
      // The count is 1 because a plate stands for one item of the stack, whatever the stack holds.
      _draw_slot(surface, plate, it->second.first, 1);
    } else {
      const Rect q = bag::low(GIFT_QTY[i]);
      text::blit(surface, rect.x + q.x, rect.y + q.y, role_word(r[i]), text::WHITE, text::SIZE_SMALL, true);
    }
    if (hot_gift == static_cast<int>(i) && row) _brighten(surface, plate, {26, 26, 18});
  }
  draw_purse(*this, surface, MY_GOLD);
  const Rect to = bag::low(TO);
  text::RAW.blit_in(surface, rect_at(to.x, to.y, to.w, to.h).sdl(), npc_name, text::WHITE);
  draw_actions(surface);
}

}  // namespace ks2::client::ui::panels
