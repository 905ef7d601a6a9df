/*
 * Holds the Equipment window's base: it resets the state, gives the other parts their views of the
 * session, and does the hit tests and notices they share. The bag and worn pieces are references
 * into the live session, or empty maps without one, so nothing here copies game state. Item icons
 * go through a bounded cache that frees its surfaces in bulk, which limits how long a returned
 * pointer may be kept. setup() must run before drawing, since it fetches the shared Sort art and
 * fills in the clock and modifier hooks.
 */
#include "client/ui/panels/equipment/window.h"

#include <limits>
#include <mutex>
#include <set>

#include "client/net/session.h"
#include "client/shell/reach.h"
#include "client/shell/services.h"
#include "client/ui/manager.h"
#include "client/ui/panels/common.h"
#include "client/ui/panels/world_asks.h"
#include "client/ui/toast.h"
#include "core/error.h"
#include "core/log.h"
#include "core/peer_log.h"
#include "rules/items/catalog.h"

namespace ks2::client::ui::panels {

namespace {

// bag() and worn() return references, so the empty answers must be objects that outlive the call.
const std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> EMPTY_BAG;
const std::map<std::string, std::uint32_t> EMPTY_WORN;

}  // namespace

// ---- the item prompt host's defaults ----

bool ItemPromptHost::missing(std::string_view name) {
  // One set serves every host in the process, so a prompt name is logged once in the whole run,
  // not once per screen.
  static std::set<std::string, std::less<>> told;
  if (told.insert(std::string(name)).second) {
    core::log::get("ks2.ui")->warn("the {} prompt is not available yet; the item was not used", name);
  }
  return false;
}

bool ItemPromptHost::open_composer(std::int64_t) {
  return missing("letter composer");
}
bool ItemPromptHost::use_scroll(std::int64_t, std::int64_t, bool) {
  return missing("teleport scroll");
}
bool ItemPromptHost::confirm_windseeker(std::int64_t, std::int64_t) {
  return missing("Windseeker");
}
bool ItemPromptHost::confirm_crystal(std::int64_t, std::int64_t) {
  return missing("teleport crystal");
}
bool ItemPromptHost::ask_packet(std::int64_t) {
  return missing("red packet");
}
bool ItemPromptHost::open_sack(std::int64_t, std::int64_t) {
  return missing("sack");
}
bool ItemPromptHost::open_store(std::int64_t, std::int64_t) {
  return missing("convenience store");
}
bool ItemPromptHost::confirm_medal(std::int64_t, std::int64_t) {
  return missing("medal");
}
bool ItemPromptHost::confirm_hero_medal(std::int64_t) {
  return missing("hero medal");
}
bool ItemPromptHost::confirm_shape(std::int64_t, std::int64_t) {
  return missing("shape potion");
}
bool ItemPromptHost::use_ticket(std::int64_t) {
  return missing("ticket");
}
bool ItemPromptHost::confirm_use(std::int64_t, std::int64_t) {
  return missing("use confirm");
}
// Empty is a different answer from false here: there is no chat line at all, so nothing is logged.
std::optional<bool> ItemPromptHost::link_to_chat(std::string_view, std::int64_t, std::string_view) {
  return std::nullopt;
}

// ---- state and opening ----

void EquipmentWindow::setup() {
  page = 0;
  selected.reset();
  hot.reset();
  selected_equip.reset();
  hot_equip.reset();
  hot_tab.reset();
  hot_sort = false;
  _last_click = {};
  // The map and its byte count must be reset together, or _icon would empty the cache at the wrong
  // time.
  icons_.clear();
  icon_bytes_ = 0;
  _press.reset();
  _drag_item.reset();
  // Set only when empty, so a clock or modifier source put in beforehand survives setup().
  if (!ticks) ticks = [] { return static_cast<std::uint64_t>(SDL_GetTicks64()); };
  if (!mods) mods = [] { return static_cast<std::uint16_t>(SDL_GetModState()); };
  _sort_cache = shared_sort_art();
  setup_actions();
}

net::Session* EquipmentWindow::session() const {
  return reach::real_session(app);
}

// Null when the active screen does not implement the prompts, so callers must check.
ItemPromptHost* EquipmentWindow::prompt_host() const {
  return dynamic_cast<ItemPromptHost*>(reach::active(app));
}

void EquipmentWindow::play(std::string_view sound) const {
  if (reach::audio(app)) reach::audio(app)->play_effect(sound);
}

// Passes on the request's own answer. Only ValueError is turned into a notice; any other exception
// goes on to the caller.
bool EquipmentWindow::guarded(const std::function<bool()>& request) {
  try {
    return request();
  } catch (const core::ValueError& e) {
    core::log::get("ks2.ui")->warn("an item request was not sent: {}", e.what());
    _notice(BAD_REQUEST);
    return false;
  }
}

// A failed request must not stop the window from opening, so it is only logged, and the window
// shows what the session already holds.
void EquipmentWindow::on_open() {
  try {
    if (net::Session* s = session()) s->request_inventory();
  } catch (const std::exception& e) {
    core::log::get("ks2.ui")->debug("the bag request failed: {}", e.what());
  }
}

const std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>>& EquipmentWindow::bag() const {
  const net::Session* s = session();
  // Both branches must be lvalues of this same map type; a conversion would make a temporary and
  // leave the caller with a dangling reference.
  return s ? s->inventory : EMPTY_BAG;
}

const std::map<std::string, std::uint32_t>& EquipmentWindow::worn() const {
  const net::Session* s = session();
  return s ? s->equipment : EMPTY_WORN;
}

// ---- icons ----

SDL_Surface* EquipmentWindow::_icon(std::int64_t item_type) {
  // Failed lookups are cached too, as 1 by 1 surfaces, so a bad type does not repeat the lookup on
  // each draw.
  if (auto it = icons_.find(item_type); it != icons_.end()) return it->second.get();
  gfx::Surface made;
  try {
    const std::int64_t frame = rules::items::icon(item_type);
    auto* store = reach::assets(app) ? reach::assets(app)->store() : nullptr;
    // A type from the server may be anything: a frame outside the sheet's index range is
    // no icon rather than a wrapped index.
    if (store && frame >= 0 && frame <= std::numeric_limits<int>::max()) {
      if (SDL_Surface* art = store->frame(ITEM_ICONS, static_cast<int>(frame), _H))
        made = gfx::copy_surface(art);
    }
  } catch (const std::exception&) {
    made.reset();
  }
  if (!made) made = gfx::make_surface({1, 1}, true);
  const std::size_t size = static_cast<std::size_t>(made->pitch) * static_cast<std::size_t>(made->h);
  // Emptying the cache frees surfaces handed out earlier, which is why a returned pointer holds
  // only until the next call. The new icon is stored afterwards even if it alone exceeds the byte
  // limit. Icons of 34 rows at a pitch of 136 take 4624 bytes each, so 256 of them reach the count
  // limit long before the 16 MiB.
  if (icons_.size() >= ICONS_MAX || icon_bytes_ + size > ICONS_BYTES) {
    icons_.clear();
    icon_bytes_ = 0;
  }
  // Taken before the move, which leaves `made` empty; the surface itself stays where it is.
  SDL_Surface* raw = made.get();
  icons_.emplace(item_type, std::move(made));
  icon_bytes_ += size;
  return raw;
}

// ---- geometry ----

Rect EquipmentWindow::_slot_rect(int index) {
  return {BAG_ORIGIN.x + BAG_PITCH.x * (index % COLS), BAG_ORIGIN.y + BAG_PITCH.y * (index / COLS), SLOT.x,
          SLOT.y};
}

Rect EquipmentWindow::_tab_rect(int i) {
  return {TAB.x, TAB.y + TAB_PITCH * i, TAB.w, TAB.h};
}

// The answer is the place on the shown page, 0 to 23, for empty slots as well; the page is not
// added in.
std::optional<int> EquipmentWindow::_bag_at(Point pos) {
  for (int i = 0; i < COLS * ROWS; ++i) {
    if (_slot_rect(i).contains(pos)) return i;
  }
  return std::nullopt;
}

std::optional<std::string> EquipmentWindow::_equip_at(Point pos) {
  for (const auto& [name, box] : EQUIP) {
    if (box.contains(pos)) return std::string(name);
  }
  return std::nullopt;
}

// Tests the geometry only; it does not tell whether the page's bag is open.
std::optional<int> EquipmentWindow::_tab_at(Point pos) {
  for (int i = 0; i < PAGES; ++i) {
    if (_tab_rect(i).contains(pos)) return i;
  }
  return std::nullopt;
}

bool EquipmentWindow::keeps_right_click(Point pos) const {
  return _equip_at(pos).has_value() || _bag_at(pos).has_value();
}

// ---- notices and the vendor shop ----

void EquipmentWindow::_notice(std::string_view line) {
  static const core::log::PeerLog notices("ks2.ui", "equipment notices");
  // Logged before the manager is checked, so a notice with no toast to show it still reaches the
  // log.
  notices.info("equipment: {}", line);
  if (manager == nullptr || manager->world == nullptr) return;
  if (Toast* toast = manager->world->toast()) toast->show(line);
}

// The set is empty when there is no vendor panel or it is not a VendorShop; the cast gives null
// for both.
std::set<std::int64_t> EquipmentWindow::_listed_slots() const {
  if (manager == nullptr) return {};
  if (const auto* shop = dynamic_cast<const VendorShop*>(manager->get("vendor"))) return shop->listed_slots();
  return {};
}

}  // namespace ks2::client::ui::panels
