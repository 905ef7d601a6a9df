/*
 * Stages one piece and its materials from bag clicks, then sends a roll, clean, rainbow, upgrade
 * or reforge for it. The service chosen in open_for decides which items count as pieces, which
 * materials fit, and whether the plates hold staged stacks or show a price. The piece is pinned
 * with its type and lines, and each draw and Confirm checks that pin and the plates against the
 * bag. Between a sent request and its answer, awaiting relaxes the check on the piece, because its
 * slot may change under it. answered() ends that state and, on success, pins the piece again or
 * lets it go.
 */
#include "client/ui/panels/crafting/holy.h"

#include <algorithm>

#include "client/gfx/surface.h"
#include "client/net/session.h"
#include "client/shell/reach.h"
#include "client/shell/services.h"
#include "client/ui/panels/common.h"
#include "client/ui/panels/shop/buy.h"
#include "client/ui/panels/world_asks.h"
#include "client/ui/toast.h"
#include "core/log.h"
#include "rules/forging/rules.h"
#include "rules/forging/trade.h"
#include "rules/forging/wire.h"
#include "rules/gems/wire.h"
#include "rules/holy/rules.h"
#include "rules/items/catalog.h"

namespace ks2::client::ui::panels {

namespace forging = rules::forging;
namespace holy = rules::holy;

namespace {

net::Session* session_of(App& app) {
  return reach::real_session(app);
}

std::shared_ptr<spdlog::logger> log() {
  static auto l = core::log::get("ks2.ui");
  return l;
}

Rect lifted(Rect box) {
  return bag::low(box);
}

}  // namespace

// An empty word marks an unknown mode; open_for relies on this to fall back to ROLL, so a new mode
// needs its word here.
std::string_view HolyWindow::word_of(std::int64_t mode) {
  switch (mode) {
    case ROLL:
      return "Roll";
    case CLEAN:
      return "Clean";
    case RAINBOW:
      return "Rainbow";
    case UPGRADE:
      return "Upgrade";
    case REFORGE:
      return "Reforge";
    default:
      return "";
  }
}

std::string_view HolyWindow::material_of(std::int64_t mode) {
  if (mode == CLEAN) return "Big Diamond";
  if (mode == RAINBOW) return "Stone of Rainbow";
  return "Carnelians";
}

// A Carnelian rolls when its number falls in a pool. One that cannot be read is logged and
// refused, so takes() can call this on whatever the player clicks.
bool HolyWindow::rolls(std::int64_t item_type) {
  try {
    return holy::pool_for(holy::carnelian_number(item_type)).has_value();
  } catch (const std::exception& e) {
    log()->warn("the holy window cannot read the Carnelian {}: {}", item_type, e.what());
    return false;
  }
}

void HolyWindow::setup() {
  GiveWindow::setup();
  piece.reset();
  hot_piece = false;
  awaiting = false;
  service = ROLL;
}

// Paints this window's layout onto the Give frame once it is loaded. The order matters: copy the
// plate art, repaint the boxes, lay the art back at the piece box, then write the caption.
SDL_Surface* HolyWindow::_load() {
  SDL_Surface* frame = GiveWindow::_load();
  if (frame == nullptr) return nullptr;
  const int lx = bag::LAYOUT.lower_x, ly = bag::LAYOUT.lower_y;
  std::array<Rect, REPAINT.size()> boxes{};
  for (std::size_t i = 0; i < REPAINT.size(); ++i) boxes[i] = lifted(REPAINT[i]);
  // The plate's art is taken before the repaint, which does not reach it.
  const Rect src = lifted(PLATE_SRC);
  gfx::Surface plate;
  // A source box that does not fit the frame leaves plate empty, and the copy further down is then
  // skipped.
  if (src.x >= 0 && src.y >= 0 && src.right() <= frame->w && src.bottom() <= frame->h) {
    plate = gfx::make_surface({src.w, src.h}, true);
    gfx::blit_rect(frame, src.sdl(), plate.get(), 0, 0);
  }
  bag::repaint(frame, {lx + FILL_AT.x, ly + FILL_AT.y}, boxes);
  // The art starts two pixels left of and above the piece box, so moving PIECE_BOX moves its plate
  // along.
  if (plate) gfx::blit_blend(plate.get(), frame, lx + PIECE_BOX.x - 2, ly + PIECE_BOX.y - 2);
  text::blit(frame, lx + HOLY_GEAR_AT.x, ly + HOLY_GEAR_AT.y, "Holy gear", text::GOLD, text::SIZE_SMALL);
  return frame;
}

// Clears the pin and awaiting, so neither a piece nor a pending request from an earlier opening
// carries over to the new service.
void HolyWindow::open_for(std::int64_t npc, std::string name, std::int64_t mode) {
  GiveWindow::open_for(npc, name);
  piece.reset();
  awaiting = false;
  service = word_of(mode).empty() ? ROLL : mode;
  const std::string word(word_of(service));
  npc_name = name.empty() ? word : name + ": " + word;
}

// Points into the session's own record, or is null without a session. Callers fetch it anew for
// each check instead of keeping it.
const net::session::HolyBySlot* HolyWindow::_lines() const {
  const net::Session* s = session_of(app);
  return s ? &s->bag_holy : nullptr;
}

std::string HolyWindow::_trade() const {
  const net::Session* s = session_of(app);
  return s ? std::string(forging::type_of_code(s->forging.type_code)) : std::string();
}

// Decides whether a bag item goes to the piece box. Reforge asks about the player's trade as well
// as the item; the other services take a Holy piece.
bool HolyWindow::_stages(std::int64_t item_type) const {
  try {
    if (service == REFORGE) return forging::reforges(_trade(), item_type);
    return holy::is_holy(item_type);
  } catch (const std::exception& e) {
    log()->warn("the holy window cannot tell what item {} is: {}", item_type, e.what());
    return false;
  }
}

// Covers materials only. The last line also catches the priced services, but _stage turns those
// away before it asks.
bool HolyWindow::takes(std::int64_t item_type) const {
  if (service == RAINBOW) return holy::is_rainbow_stone(item_type);
  if (service == CLEAN) return holy::is_big_diamond(item_type);
  return rolls(item_type);
}

std::optional<std::uint32_t> HolyWindow::piece_slot() const {
  return piece ? std::optional<std::uint32_t>(piece->slot) : std::nullopt;
}

// Gives no price for an unpriced service, an absent piece, a piece with no upgrade pool, or a rule
// that throws. An upgrade is priced by the tier it leads to: a tier 2 piece costs what tier 3
// asks.
std::optional<forging::Cost> HolyWindow::cost() const {
  if (!priced() || !piece) return std::nullopt;
  const auto& held = contents();
  const auto it = held.find(piece->slot);
  if (it == held.end()) return std::nullopt;
  try {
    if (service == REFORGE) return forging::reforge_cost();
    const std::int64_t type = it->second.first;
    if (forging::upgrade_pool(type).empty()) return std::nullopt;
    return forging::upgrade_cost(forging::holy_tier_of(type) + 1);
  } catch (const std::exception& e) {
    log()->warn("the holy window cannot price item {}: {}", it->second.first, e.what());
    return std::nullopt;
  }
}

int HolyWindow::_times_staged(std::uint32_t slot) const {
  return bag::times_staged(gifts, slot);
}

void HolyWindow::_stage(std::uint32_t slot) {
  const auto& held = contents();
  const auto it = held.find(slot);
  if (it == held.end()) return;
  const auto [type, qty] = it->second;
  // Pieces are tested before materials. Clicking the staged piece lets it go, and clicking another
  // one replaces it without a separate unstage.
  if (_stages(type)) {
    if (piece && piece->slot == slot) {
      piece.reset();
    } else {
      piece = bag::pin(slot, held, _lines());
      // A newly pinned piece gets the full check in _drop_stale, not the looser one meant for a
      // piece with a request out.
      awaiting = false;
    }
    _sound("Button02");
    return;
  }
  if (priced() || !takes(type)) return;
  // With room for three, a stack of five Carnelians fills one plate per click; the fourth click
  // finds no room and falls through to the loop below, which takes all three off.
  const int room = single() ? 1 : 3;
  if (_times_staged(slot) < static_cast<int>(qty) && gifts.count() < room) {
    if (const auto free = gifts.first_free()) {
      // The row's text is the Carnelian number that draw_content prints by the plate.
      // Single-material services leave it empty, and nothing is printed.
      gifts.put(*free, slot, single() ? std::string() : std::to_string(holy::carnelian_number(type)), held);
      _sound("Button02");
      return;
    }
  }
  if (_times_staged(slot) == 0) return;
  for (int i = 0; i < bag::OFFER_ROWS; ++i) {
    const auto& row = gifts.rows[static_cast<std::size_t>(i)];
    if (row && row->first == slot) gifts.empty(i);
  }
  _sound("Button02");
}

void HolyWindow::_unstage(int index) {
  if (index < 0 || index >= bag::OFFER_ROWS || !gifts.rows[static_cast<std::size_t>(index)]) return;
  gifts.empty(index);
  _sound("Button02");
}

bool HolyWindow::_piece_at(Point pos) const {
  return lifted(PIECE_BOX).contains(pos);
}

// Returns true when anything was let go. _confirm stops on that so the player can look again,
// while draw_content ignores it and simply draws what is left.
bool HolyWindow::_drop_stale() {
  const auto& held = contents();
  bool dropped = false;
  if (piece) {
    // While a request is out the server may rework the piece in place; only its leaving
    // the slot counts then.
    const bool stands = awaiting ? held.contains(piece->slot) : bag::holds(*piece, held, _lines());
    if (!stands) {
      log()->info("holy: the staged piece left bag slot {}; it was let go", piece->slot);
      piece.reset();
      dropped = true;
    }
  }
  if (bag::drop_changed(gifts, held) > 0) {
    log()->info("holy: a staged stack changed in the bag and was taken off");
    dropped = true;
  }
  return dropped;
}

void HolyWindow::_confirm() {
  if (_drop_stale()) {
    // The player sees what went and decides again.
    if (Toast* toast = notice_box(*this)) toast->show(bag::STACK_CHANGED);
    return;
  }
  if (!piece) return;
  const auto& held = contents();
  // Not a repeat of _drop_stale: while awaiting is set, that check only asks whether the slot is
  // filled. This one compares type and lines too, so a second Confirm does not go out for a piece
  // that has already been reworked.
  if (!bag::holds(*piece, held, _lines())) return;
  net::Session* s = session_of(app);
  if (s == nullptr) return;
  bool sent = false;
  // Priced services send the piece alone, an upgrade with an empty material list; the others need
  // at least one staged material.
  if (priced()) {
    sent = service == REFORGE ? s->forge_request(forging::REFORGE, npc_id, piece->slot)
                              : s->holy_roll(npc_id, piece->slot, {}, holy::UPGRADE);
  } else {
    const auto slots = bag::staged_slots(gifts);
    if (slots.empty()) return;
    sent = s->holy_roll(npc_id, piece->slot, slots, service);
  }
  if (!sent) return;
  // Set only after a successful send, since a request that never left gets no answer to clear it.
  awaiting = true;
  _sound("Button01");
}

// A refusal keeps the piece and materials staged for another try, but the full check on the piece
// is back from the next frame.
void HolyWindow::answered(const ServiceAnswer& answer) {
  awaiting = false;
  // An answer without a code is read as -1 and handled like a refusal.
  if (answer.code.value_or(-1) != rules::gems::GEM_OK) return;
  gifts.clear();
  if (service == REFORGE) {
    piece.reset();
    return;
  }
  if (piece) {
    // The server reworked the piece in its slot: what the slot holds now is the piece.
    auto again = bag::pin(piece->slot, contents(), _lines());
    // The old pin still records the lines from before the roll, and keeping it would make the next
    // draw drop the piece. The new pin stays only if the service would still stage what the slot
    // holds.
    piece = again && _stages(again->type) ? again : std::nullopt;
  }
}

bool HolyWindow::content_event(const Event& event, Point pos) {
  const auto& held = contents();
  // Motion picks the tooltip in a fixed order: bag cell, material plate, then piece box. A slot
  // the bag no longer holds gives no tooltip.
  if (event.type == EventType::MOUSEMOTION) {
    hot = bag::grid_at(pos);
    hot_gift = _gift_at(pos);
    hot_piece = _piece_at(pos);
    hot_action = action_at(pos);
    std::optional<std::uint32_t> slot;
    if (const auto s = bag::slot_of(hot, page_state.page);
        s && held.contains(static_cast<std::uint32_t>(*s))) {
      slot = static_cast<std::uint32_t>(*s);
    } else if (hot_gift && gifts.rows[static_cast<std::size_t>(*hot_gift)] &&
               held.contains(gifts.rows[static_cast<std::size_t>(*hot_gift)]->first)) {
      slot = gifts.rows[static_cast<std::size_t>(*hot_gift)]->first;
    } else if (hot_piece && piece && held.contains(piece->slot)) {
      slot = piece->slot;
    }
    tooltip = slot ? card_for(*slot) : nullptr;
    return false;
  }
  // Asked before the filter for left presses, so action_click gets to see the other mouse events
  // too.
  if (action_click(event, pos) == std::optional<std::string>("confirm")) {
    _confirm();
    return true;
  }
  if (event.type != EventType::MOUSEBUTTONDOWN || event.button != SDL_BUTTON_LEFT) return false;
  if (action_at(pos)) return true;
  if (const auto cell = bag::grid_at(pos)) {
    const auto slot = static_cast<std::uint32_t>(*bag::slot_of(cell, page_state.page));
    if (held.contains(slot)) _stage(slot);
    return true;
  }
  if (const auto g = _gift_at(pos)) {
    _unstage(*g);
    return true;
  }
  if (_piece_at(pos)) {
    if (piece) {
      piece.reset();
      _sound("Button02");
    }
    return true;
  }
  return false;
}

void HolyWindow::draw_content(SDL_Surface* surface) {
  _drop_stale();
  const auto& held = contents();
  // Empty when no piece is staged, and an empty optional equals no slot number, so the grid then
  // marks only the staged materials.
  const auto piece_at = piece_slot();
  _draw_grid(
      surface, held,
      [this, piece_at](std::uint32_t slot) { return slot == piece_at || gifts.staged(slot).has_value(); },
      hot);
  for (int i = 0; i < bag::OFFER_ROWS; ++i) {
    const auto& row = gifts.rows[static_cast<std::size_t>(i)];
    const Rect box = lifted(GIFT_SLOTS[static_cast<std::size_t>(i)]);
    const Rect plate = rect_at(box.x, box.y, box.w, box.h);
    if (!row) continue;
    if (const auto it = held.find(row->first); it != held.end())
      _draw_slot(surface, plate, it->second.first, 1);
    if (!row->second.empty())
      field(surface, GIFT_QTY[static_cast<std::size_t>(i)], row->second, false, text::YELLOW);
    if (hot_gift == i) _brighten(surface, plate, GLOW);
  }
  label(surface, bag::LAYOUT.lower_x + MATERIAL_AT.x, bag::LAYOUT.lower_y + MATERIAL_AT.y,
        priced() ? "Price" : material_of(service), text::GOLD, text::SIZE_SMALL);
  if (priced()) _draw_price(surface, held);
  const Rect pbox = lifted(PIECE_BOX);
  const Rect plate = rect_at(pbox.x, pbox.y, pbox.w, pbox.h);
  const auto it = piece ? held.find(piece->slot) : held.end();
  if (it == held.end()) {
    value(surface, lifted(TO), service == REFORGE ? "Pick a +10 of your trade" : "Pick a Holy piece");
  } else {
    _draw_slot(surface, plate, it->second.first, 1);
    text::RAW.blit_in(surface, rect_at(lifted(TO).x, lifted(TO).y, TO.w, TO.h).sdl(),
                      rules::items::get(it->second.first)->name, text::WHITE);
  }
  if (hot_piece && piece) _brighten(surface, plate, GLOW);
  draw_actions(surface);
}

// Borrows the first two material plates to show what the service costs, which works because priced
// services stage no materials there.
void HolyWindow::_draw_price(SDL_Surface* surface, const bag::Bag& held) {
  const auto price = cost();
  const int gx = rect.x + bag::LAYOUT.lower_x + GOLD_AT.x, gy = rect.y + bag::LAYOUT.lower_y + GOLD_AT.y;
  if (!price) {
    if (piece && held.contains(piece->slot))
      text::blit(surface, gx, gy, "Top tier", text::RED, text::SIZE_SMALL);
    return;
  }
  struct Row {
    std::int64_t shown;
    std::int64_t wanted;
    bool diamonds;
  };
  // A price that names no stone has 0 here, and the common holy stone stands in for it.
  const std::int64_t stone = price->stone != 0 ? price->stone : forging::holy_stone();
  std::vector<Row> rows;
  if (price->stones > 0) rows.push_back({stone, price->stones, false});
  if (price->diamonds > 0) rows.push_back({holy::BIG_DIAMONDS[0], price->diamonds, true});
  for (std::size_t i = 0; i < rows.size() && i < 2; ++i) {
    const Row& r = rows[i];
    // Diamonds are drawn as the first kind but counted across all big ones: with 2 wanted, one
    // each of two kinds makes have 2, and the figure is yellow. Stones must match the shown type
    // exactly.
    const std::int64_t have = bag::held_count(
        held, [&r](std::int64_t type) { return r.diamonds ? holy::is_big_diamond(type) : type == r.shown; });
    const Rect box = lifted(GIFT_SLOTS[i]);
    _draw_slot(surface, rect_at(box.x, box.y, box.w, box.h), static_cast<std::uint32_t>(r.shown), 1);
    field(surface, GIFT_QTY[i], std::to_string(r.wanted), false, have >= r.wanted ? text::YELLOW : text::RED);
  }
  const net::Session* s = session_of(app);
  const std::uint64_t purse = s ? s->gold : 0;
  // The sign is tested first because a negative price cast to unsigned becomes huge, and the purse
  // would seem too small. Without a session the purse is 0, so a positive price shows red.
  const bool enough = price->gold <= 0 || purse >= static_cast<std::uint64_t>(price->gold);
  text::blit(surface, gx, gy, _fmt(price->gold) + " gold", enough ? text::WHITE : text::RED,
             text::SIZE_SMALL);
}

}  // namespace ks2::client::ui::panels
