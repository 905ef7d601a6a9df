/*
 * Runs the window that gives bag items to an NPC, or items and gold to another player. Clicks
 * stage bag slots into the offer rows or change their counts, and keys fill in the focused count
 * or gold field; nothing leaves the bag while this goes on. Confirm checks the staged rows against
 * the bag as it is then, sends one request and closes the window only if it was sent. The rows
 * refer to bag slots by number, so drawing and hovering look each slot up again in the current
 * contents.
 */
#include "client/ui/panels/exchange/give.h"

#include "client/net/session.h"
#include "client/shell/reach.h"
#include "client/shell/services.h"
#include "client/ui/panels/common.h"
#include "client/ui/panels/world_asks.h"
#include "client/ui/toast.h"
#include "core/log.h"

namespace ks2::client::ui::panels {

namespace {

// Null without a real session; the callers here all test for it.
net::Session* session_of(App& app) {
  return reach::real_session(app);
}

}  // namespace

void GiveWindow::setup() {
  BagPanel::setup();
  npc_id = 0;
  npc_name.clear();
  player_id = 0;
  gold.clear();
  gifts.clear();
  focus_field.reset();
  hot.reset();
  hot_gift.reset();
  setup_actions();
}

// Clears the player id along with the old offer, so a window used for a player earlier does not
// keep that target.
void GiveWindow::open_for(std::int64_t npc, std::string name) {
  npc_id = npc;
  npc_name = std::move(name);
  player_id = 0;
  gold.clear();
  gifts.clear();
  focus_field.reset();
}

void GiveWindow::open_for_player(std::int64_t char_id, std::string name) {
  // Must come before player_id is set, because open_for resets it to 0.
  open_for(0, std::move(name));
  player_id = char_id;
}

// Empties the offer but leaves the target alone, so the ids and name given to open_for or
// open_for_player remain in force.
void GiveWindow::on_open() {
  gifts.clear();
  gold.clear();
  focus_field.reset();
  try {
    if (net::Session* s = session_of(app)) s->request_inventory();
  } catch (const std::exception& e) {
    core::log::get("ks2.ui")->warn("the give window could not ask for the bag: {}", e.what());
  }
}

void GiveWindow::on_close() {
  // Drops the item card, which would otherwise outlast the hover that made it.
  tooltip.reset();
}

void GiveWindow::_sound(std::string_view name) const {
  if (reach::audio(app)) reach::audio(app)->play_effect(name);
}

void GiveWindow::_stage(std::uint32_t slot) {
  // The focus is a row number, so it is dropped once the rows change; it could otherwise point at
  // a row whose gift has gone. A refused change leaves the focus as it was and makes no sound.
  if (!gifts.toggle(slot, contents())) return;
  focus_field.reset();
  _sound("Button02");
}

void GiveWindow::_counted(bool changed) {
  if (!changed) return;
  focus_field.reset();
  _sound("Button02");
}

// A bag slot under the pointer comes before a gift row. Either way the slot must still be in the
// bag, because a staged stack can leave it while the window is open; then no card is shown.
void GiveWindow::_hover(Point pos) {
  hot = bag::grid_at(pos);
  hot_gift = _gift_at(pos);
  hot_action = action_at(pos);
  const auto& held = contents();
  std::optional<std::uint32_t> slot;
  if (const auto s = bag::slot_of(hot, page_state.page); s && held.contains(static_cast<std::uint32_t>(*s))) {
    slot = static_cast<std::uint32_t>(*s);
  } else if (hot_gift && gifts.rows[static_cast<std::size_t>(*hot_gift)]) {
    const std::uint32_t g = gifts.rows[static_cast<std::size_t>(*hot_gift)]->first;
    if (held.contains(g)) slot = g;
  }
  tooltip = slot ? card_for(*slot) : nullptr;
}

std::set<std::int64_t> GiveWindow::staged_slots() const {
  std::set<std::int64_t> out;
  for (const auto& row : gifts.rows)
    if (row) out.insert(row->first);
  return out;
}

bool GiveWindow::content_event(const Event& event, Point pos) {
  if (event.type == EventType::MOUSEMOTION) {
    _hover(pos);
    // Motion is reported as not used up, even though the hover state has been updated.
    return false;
  }
  // Tested before the button filters below, so action_click sees every event other than motion,
  // releases included.
  if (action_click(event, pos) == std::optional<std::string>("confirm")) {
    _confirm();
    return true;
  }
  if (event.type == EventType::MOUSEBUTTONDOWN && event.button == SDL_BUTTON_RIGHT) return _right_press(pos);
  if (event.type != EventType::MOUSEBUTTONDOWN || event.button != SDL_BUTTON_LEFT) return false;
  return _left_press(pos);
}

bool GiveWindow::_left_press(Point pos) {
  // A press on an action button is used up here and so does not reach the last lines, which would
  // take the focus off the field being typed in.
  if (action_at(pos)) return true;
  const auto& held = contents();
  if (const auto cell = bag::grid_at(pos)) {
    const auto slot = static_cast<std::uint32_t>(*bag::slot_of(cell, page_state.page));
    // An empty slot still uses up the click, and the focus stays.
    if (!held.contains(slot)) return true;
    // A staged slot has its count changed instead of going to _stage again, since _stage toggles.
    if (const auto row = gifts.staged(slot)) {
      _counted(bag::count_more(gifts.rows, *row, held));
    } else {
      _stage(slot);
    }
    return true;
  }
  if (const auto g = _gift_at(pos)) {
    // The slot number is passed by value, so it stays good even if the toggle clears the row that
    // `row` refers to.
    if (const auto& row = gifts.rows[static_cast<std::size_t>(*g)]) _stage(row->first);
    return true;
  }
  if (const auto q = _qty_at(pos)) {
    // Only a row that holds a gift can take the focus; clicking the count of an empty row clears
    // it.
    focus_field = gifts.rows[static_cast<std::size_t>(*q)] ? std::optional<int>(*q) : std::nullopt;
    return true;
  }
  // Gold can be given only to a player. For an NPC a click here falls through, clears the focus
  // and is not used up.
  if (to_player() && bag::low(GOLD).contains(pos)) {
    focus_field = FOCUS_GOLD;
    return true;
  }
  focus_field.reset();
  return false;
}

bool GiveWindow::_right_press(Point pos) {
  const auto& held = contents();
  if (const auto q = _qty_at(pos)) {
    _counted(bag::count_more(gifts.rows, *q, held, true));
    return true;
  }
  if (const auto cell = bag::grid_at(pos)) {
    const bool staged = bag::stage_whole(
        gifts.rows, static_cast<std::uint32_t>(*bag::slot_of(cell, page_state.page)), held, DIGITS);
    // stage_whole is handed the bare rows, not the offer object, so the offer has to be told
    // separately which bag contents the staging was based on.
    if (staged) gifts.note(held);
    _counted(staged);
    return true;
  }
  return false;
}

bool GiveWindow::content_key(const Event& event) {
  // focus_field selects what the key edits: FOCUS_GOLD means the gold text, another value is the
  // number of an offer row.
  return bag::type_offer_key(gifts, gold, focus_field, FOCUS_GOLD, event.key, event.unicode, DIGITS,
                             GOLD_DIGITS);
}

// Rows whose stacks changed are dropped with a notice, and the rest are still returned, so
// _confirm carries on with what is left.
std::vector<std::pair<std::int64_t, std::int64_t>> GiveWindow::_checked_gifts() {
  auto checked = gifts.recheck(contents());
  if (!checked.dropped.empty()) {
    core::log::get("ks2.ui")->info("{}: {} staged row(s) dropped, their stacks changed", key(),
                                   checked.dropped.size());
    if (Toast* toast = notice_box(*this)) toast->show(bag::STACK_CHANGED);
    focus_field.reset();
  }
  // A member of a local is not moved on return by itself; without std::move the list would be
  // copied.
  return std::move(checked.gifts);
}

void GiveWindow::_confirm() {
  net::Session* s = session_of(app);
  if (s == nullptr) return;
  const auto list = _checked_gifts();
  bool sent = false;
  if (to_player()) {
    const std::int64_t amount = bag::digits_value(gold);
    // For a player either gold or one gift is enough, while an NPC needs at least one gift.
    if (list.empty() && amount == 0) return;
    sent = s->give_to_player(player_id, amount, list);
  } else {
    if (list.empty()) return;
    sent = s->give_gifts(npc_id, list);
  }
  // If nothing was sent, the window stays open with the offer in place, so the player can try
  // again.
  if (!sent) return;
  _sound("Button01");
  want_close = true;
}

void GiveWindow::draw_content(SDL_Surface* surface) {
  const auto& held = contents();
  _draw_grid(
      surface, held, [this](std::uint32_t slot) { return gifts.staged(slot).has_value(); }, hot);
  for (int i = 0; i < bag::OFFER_ROWS; ++i) {
    const auto& row = gifts.rows[static_cast<std::size_t>(i)];
    const Rect box = bag::low(GIFT_SLOTS[static_cast<std::size_t>(i)]);
    const Rect r = rect_at(box.x, box.y, box.w, box.h);
    if (row) {
      // A staged row whose stack has left the bag draws no icon or count, though it still lights
      // up under the pointer until the recheck drops it.
      if (const auto it = held.find(row->first); it != held.end()) {
        _draw_slot(surface, r, it->second.first, 1);
        field(surface, GIFT_QTY[static_cast<std::size_t>(i)], row->second, focus_field == i);
      }
      if (hot_gift == i) _brighten(surface, r, {26, 26, 18});
    }
  }
  const net::Session* s = session_of(app);
  const std::int64_t mine = s ? s->gold : 0;
  value(surface, bag::low(MY_GOLD), _fmt(mine), gold_colour(mine));
  text::blit_in(surface, rect_at(bag::low(TO).x, bag::low(TO).y, TO.w, TO.h).sdl(), npc_name, text::WHITE,
                text::SIZE_BODY, "left", 5, true);
  if (to_player())
    field(surface, GOLD, gold, focus_field == FOCUS_GOLD, gold_colour(bag::digits_value(gold)));
  draw_actions(surface);
}

}  // namespace ks2::client::ui::panels
