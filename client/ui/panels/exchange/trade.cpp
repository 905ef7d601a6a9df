/*
 * Runs the player's side of a two-sided trade: clicks stage bag stacks, pets and gold locally, the
 * check box sends them as an offer followed by a lock, and Confirm sends the confirmation. The
 * session owns the trade state; update watches its version number and, while my side is locked,
 * overwrites the local staging with what the session holds. Input handlers change only the staging
 * or send actions, so a lock shows up here once the session's state says so. Drawing, hover cards
 * and plate clicks share the same plate layout functions, so a plate index means the same thing in
 * all three.
 */
#include "client/ui/panels/exchange/trade.h"

#include <algorithm>
#include <tuple>

#include "client/gfx/surface.h"
#include "client/net/session.h"
#include "client/shell/reach.h"
#include "client/shell/services.h"
#include "client/ui/panels/common.h"
#include "client/ui/panels/world_asks.h"
#include "client/ui/toast.h"
#include "core/log.h"

namespace ks2::client::ui::panels {

namespace ns = net::session;
using rules::pets::Pet;

namespace {

// The result can be null when there is no real session, and each user in this window tests it
// before use.
net::Session* session_of(App& app) {
  return reach::real_session(app);
}

constexpr Colour GLOW{26, 26, 18};

class PlainPetCard final : public HoverCard {
 public:
  explicit PlainPetCard(Pet pet) : pet_(std::move(pet)) {}
  void draw_at(SDL_Surface* surface, App&, Point pointer) const override {
    const std::string level = "Lv " + std::to_string(pet_.level);
    const int w = std::max(text::text_width(pet_.name, text::SIZE_BODY, true), text::text_width(level)) + 12;
    const int h = 38;
    // The card is centred on the pointer and sits 16 pixels above it, then is pushed back onto the
    // surface. With a surface 800 wide, a card 80 wide and the pointer at x 790, x goes from 750
    // to 720. The inner max keeps the upper bound from falling below 0, since std::clamp is
    // undefined when its bounds cross.
    const int x = std::clamp(pointer.x - w / 2, 0, std::max(0, surface->w - w));
    const int y = std::clamp(pointer.y - h - 16, 0, std::max(0, surface->h - h));
    SDL_Rect box{x, y, w, h};
    SDL_FillRect(surface, &box, SDL_MapRGBA(surface->format, 8, 10, 24, 255));
    Window::select_box(surface, {x, y, w, h});
    text::blit(surface, x + 6, y + 4, pet_.name, text::WHITE, text::SIZE_BODY, false, true);
    text::blit(surface, x + 6, y + 20, level, text::GREEN);
  }

 private:
  Pet pet_;
};

// The tooltip's pet card, drawn through a set of cards.
class PetHover final : public HoverCard {
 public:
  // Sharing ownership of the cards lets this hover card outlive the window that made it; the pet
  // is held by value for the same reason.
  PetHover(std::shared_ptr<tooltip::Cards> cards, Pet pet) : cards_(std::move(cards)), pet_(std::move(pet)) {}
  void draw_at(SDL_Surface* surface, App&, Point pointer) const override {
    cards_->draw_at(surface, tooltip::PetTip{pet_}, {pointer.x, pointer.y});
  }

 private:
  std::shared_ptr<tooltip::Cards> cards_;
  Pet pet_;
};

}  // namespace

// One look for the whole process, created on first use. It is handed out by mutable reference, so
// a member set on it takes effect in each trade window from the next card or uncached picture.
PetLook& PetLook::installed() {
  static PetLook look;
  return look;
}

std::shared_ptr<const HoverCard> plain_pet_card(App&, const Pet& pet) {
  return std::make_shared<PlainPetCard>(pet);
}

std::shared_ptr<const HoverCard> pet_card(App& app, const Pet& pet, std::shared_ptr<tooltip::Cards> cards) {
  if (const auto& card = PetLook::installed().card) {
    // An installed card maker may return null for a pet; the choice then goes on to the tooltip's
    // card and last to the plain one.
    if (auto made = card(app, pet)) return made;
  }
  if (cards) return std::make_shared<PetHover>(std::move(cards), pet);
  return plain_pet_card(app, pet);
}

// ---- model ----

void TradeWindow::setup() {
  BagPanel::setup();
  staged.clear();
  staged_pets.clear();
  mode = Mode::item;
  gold.clear();
  focus_field.reset();
  hot.reset();
  hot_mine.reset();
  hot_theirs.reset();
  pet_icon_ = sheet_frame(*traits().sheet, PET_ICON_FRAME);
  pet_cards_ = item_cards(app);
  check_ = sheet_frame(CHECK_SHEET, CHECK_FRAME);
  // Without a session update uses version 0, so -1 differs even from that and makes the first
  // update do its full check.
  _version = -1;
  setup_actions();
}

// The pointer leads into the session's own storage, so it is fetched afresh in each method and not
// kept in a member. It is null without a session and before the first push.
const ns::TradeState* TradeWindow::state() const {
  const net::Session* s = session_of(app);
  return s && s->trade ? &*s->trade : nullptr;
}

std::set<std::int64_t> TradeWindow::staged_slots() const {
  std::set<std::int64_t> out;
  for (const auto& row : staged.rows)
    if (row) out.insert(row->first);
  return out;
}

// A lock left in a trade that is no longer open does not count, so the answer is false once the
// trade has closed.
bool TradeWindow::locked() const {
  const auto* st = state();
  return st && st->open && st->my_locked;
}

// Returns a copy of the table. Callers keep it in one local variable, because iterators taken from
// two separate calls would belong to different vectors.
std::vector<Pet> TradeWindow::pets() const {
  const net::Session* s = session_of(app);
  return s ? s->pets : std::vector<Pet>{};
}

void TradeWindow::_sound(std::string_view name) const {
  if (reach::audio(app)) reach::audio(app)->play_effect(name);
}

void TradeWindow::on_open() {
  staged.clear();
  staged_pets.clear();
  mode = Mode::item;
  gold.clear();
  focus_field.reset();
  _version = -1;
  // The page count depends on the mode, so it is read after the mode has gone back to the item
  // tab.
  page_state.count = pages();
  try {
    // Asks for a fresh bag listing. A failure here is only logged, and the window opens with the
    // contents already known.
    if (net::Session* s = session_of(app)) s->request_inventory();
  } catch (const std::exception& e) {
    core::log::get("ks2.ui")->warn("the trade window could not ask for the bag: {}", e.what());
  }
}

void TradeWindow::on_close() {
  tooltip.reset();
  net::Session* s = session_of(app);
  // The cancel goes out only while the session still reports a trade, so a window that closes
  // because the trade ended sends nothing.
  if (s && s->in_trade()) s->trade_action(ns::TRADE_CANCEL);
}

void TradeWindow::update(double) {
  const net::Session* s = session_of(app);
  const auto version = static_cast<std::int64_t>(s ? s->trade_version : 0);
  // The rest runs once per change of the trade version, not once per frame.
  if (version == _version) return;
  _version = version;
  const auto* st = state();
  if (!st || !st->open) {
    // No open trade at a new version, or no session at all on the first pass, asks for the window
    // to be closed.
    want_close = true;
    return;
  }
  // While my side is unlocked the local staging is the only record of what the player is
  // preparing, so a push about the partner must not overwrite it. After an unlock the rows
  // mirrored last stay in place and can be edited further.
  if (!st->my_locked) return;
  staged.clear();
  const auto& held = contents();
  for (std::size_t i = 0; i < st->my_items.size() && i < bag::OFFER_ROWS; ++i) {
    const auto& item = st->my_items[i];
    staged.rows[i] = std::pair{item.slot, std::to_string(item.qty)};
    // The held record comes from the pushed item, so it describes the stack as it was offered.
    staged.held[i] = bag::Held{item.type, item.qty};
  }
  staged.note(held);
  staged_pets.clear();
  for (const Pet& p : st->my_pets) staged_pets.push_back(p.uid);
  // Zero gold becomes an empty field and not "0"; 1500 becomes "1500".
  gold = st->my_gold == 0 ? std::string() : std::to_string(st->my_gold);
  focus_field.reset();
}

void TradeWindow::_counted(bool changed) {
  if (!changed) return;
  focus_field.reset();
  _sound("Button02");
}

void TradeWindow::_stage(std::uint32_t slot) {
  // A toggle that changes nothing, like a locked side, leaves the focus and stays silent.
  if (locked() || !staged.toggle(slot, contents())) return;
  focus_field.reset();
  _sound("Button02");
}

std::pair<std::int64_t, std::vector<std::pair<std::int64_t, std::int64_t>>> TradeWindow::_offer() {
  auto checked = staged.recheck(contents());
  // Dropped rows cost one notice however many there are; the rows that passed still go into the
  // returned offer.
  if (!checked.dropped.empty()) {
    core::log::get("ks2.ui")->info("trade: {} staged row(s) dropped, their stacks changed",
                                   checked.dropped.size());
    if (Toast* toast = notice_box(*this)) toast->show(bag::STACK_CHANGED);
  }
  return {bag::digits_value(gold), std::move(checked.gifts)};
}

void TradeWindow::_stage_pet(std::uint32_t uid) {
  if (locked()) return;
  // Removal is tested before the limit and the pet's own lock, so a staged pet can be taken off
  // even when three are staged or it has since become locked.
  if (const auto it = std::find(staged_pets.begin(), staged_pets.end(), uid); it != staged_pets.end()) {
    staged_pets.erase(it);
    _sound("Button02");
    return;
  }
  if (staged_pets.size() >= MAX_PETS) return;
  const auto table = pets();
  const auto pet = std::find_if(table.begin(), table.end(), [uid](const Pet& p) { return p.uid == uid; });
  // A uid that has left the table, or a pet that is itself locked, is refused without a sound.
  if (pet == table.end() || pet->locked()) return;
  staged_pets.push_back(uid);
  _sound("Button02");
}

void TradeWindow::_toggle_lock() {
  net::Session* s = session_of(app);
  bool sent = false;
  if (locked()) {
    sent = s && s->trade_action(ns::TRADE_UNLOCK);
  } else {
    const auto [amount, gifts] = _offer();
    const auto table = pets();
    std::vector<std::int64_t> uids;
    for (const std::uint32_t uid : staged_pets) {
      // Staged pets that have left the table are skipped. With 5 and 9 staged and only 9 in the
      // table, only 9 is sent.
      if (std::any_of(table.begin(), table.end(), [uid](const Pet& p) { return p.uid == uid; }))
        uids.push_back(uid);
    }
    // The order matters: the lock must follow the offer it applies to, and the && keeps the lock
    // from being sent when the offer was not. Nothing is marked as locked here; locked() changes
    // when the session's state does.
    sent = s && s->trade_offer(amount, gifts, uids) && s->trade_action(ns::TRADE_LOCK);
  }
  focus_field.reset();
  if (sent) _sound("Button02");
}

void TradeWindow::_confirm() {
  net::Session* s = session_of(app);
  if (s == nullptr) return;
  // A stack that changed since the lock is not confirmed: the side is unlocked instead
  // (the server then clears both locks), and the player checks the offer again.
  if (locked()) {
    const auto* st = state();
    const auto& held = contents();
    const bool changed =
        std::any_of(st->my_items.begin(), st->my_items.end(), [&](const ns::MyTradeItem& item) {
          const auto it = held.find(item.slot);
          // A stack counts as changed when its slot is empty, holds another type or holds fewer
          // than offered. With 10 offered, 12 in the bag still passes and 9 does not.
          return it == held.end() || it->second.first != item.type || it->second.second < item.qty;
        });
    if (changed) {
      if (Toast* toast = notice_box(*this)) toast->show(bag::STACK_CHANGED);
      core::log::get("ks2.ui")->info(
          "trade: a locked stack changed in the bag; the side is unlocked, not confirmed");
      if (s->trade_action(ns::TRADE_UNLOCK)) _sound("Button02");
      return;
    }
  }
  // An unlocked side reaches this point as well, since refusing a confirmation is left to the
  // server.
  if (s->trade_action(ns::TRADE_CONFIRM)) _sound("Button01");
}

// ---- plates and tips ----

std::vector<Pet> TradeWindow::_my_offered() const {
  // A locked side shows the pets from the push. Otherwise the staged uids are looked up in the pet
  // table in staging order, and those no longer there are left out.
  const auto* st = state();
  if (locked() && st) return st->my_pets;
  std::vector<Pet> out;
  const auto table = pets();
  for (const std::uint32_t uid : staged_pets) {
    const auto it = std::find_if(table.begin(), table.end(), [uid](const Pet& p) { return p.uid == uid; });
    if (it != table.end()) out.push_back(*it);
  }
  return out;
}

std::array<TradeWindow::Plate, 3> TradeWindow::_my_plates() const {
  const auto& held = contents();
  std::array<Plate, 3> stacks{};
  for (std::size_t i = 0; i < stacks.size(); ++i) {
    const auto& row = staged.rows[i];
    // A row gets a plate only while its bag slot still holds something. _draw_plates relies on
    // this when it looks the slot up with at(), which throws for a missing key.
    if (row && held.contains(row->first)) stacks[i] = SlotCell{row->first, row->second};
  }
  std::vector<Plate> pet_cells;
  for (Pet& p : _my_offered()) pet_cells.emplace_back(PetCell{std::move(p)});
  std::array<Plate, 3> out{};
  // On the item tab a stack stays on the plate of its own row, so plate and count box match the
  // row index, and pets fill the gaps from the left. With rows 0 and 2 staged and pets A and B,
  // the plates are stack 0, A, stack 2, and B has no plate.
  if (mode != Mode::pet) {
    std::size_t next = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (!std::holds_alternative<std::monostate>(stacks[i])) {
        out[i] = stacks[i];
      } else if (next < pet_cells.size()) {
        out[i] = pet_cells[next++];
      }
    }
    return out;
  }
  // On the pet tab pets come first and stacks take what is left, so the same example gives A, B,
  // stack 0. Here a plate index is no longer a row index.
  std::vector<Plate> all = pet_cells;
  for (const Plate& p : stacks)
    if (!std::holds_alternative<std::monostate>(p)) all.push_back(p);
  for (std::size_t i = 0; i < out.size() && i < all.size(); ++i) out[i] = all[i];
  return out;
}

std::vector<TradeWindow::Plate> TradeWindow::_their_plates() const {
  const auto* st = state();
  if (!st || !st->open) return {};
  std::vector<Plate> pet_cells, item_cells;
  for (const Pet& p : st->their_pets) pet_cells.emplace_back(PetCell{p});
  for (const auto& item : st->their_items) item_cells.emplace_back(ItemCell{item.type, item.qty});
  // The kind that belongs to the open tab comes first, then the other kind, cut to three plates.
  // Two items and two pets on the item tab give item, item, pet.
  std::vector<Plate> out = mode == Mode::pet ? pet_cells : item_cells;
  const auto& rest = mode == Mode::pet ? item_cells : pet_cells;
  out.insert(out.end(), rest.begin(), rest.end());
  if (out.size() > 3) out.resize(3);
  return out;
}

std::shared_ptr<const HoverCard> TradeWindow::_card_of(const Plate& cell) const {
  if (const auto* p = std::get_if<PetCell>(&cell)) return pet_card(app, p->pet, pet_cards_);
  if (const auto* item = std::get_if<ItemCell>(&cell)) {
    tooltip::ItemTip tip;
    // A partner's item is known here only by type and quantity, so its tip is built from the type;
    // my own stacks go through card_for with their bag slot.
    tip.item_type = item->type;
    return item_hover(item_cards(app), tip);
  }
  if (const auto* mine = std::get_if<SlotCell>(&cell)) return card_for(mine->slot);
  return nullptr;
}

std::shared_ptr<const HoverCard> TradeWindow::_plate_tip() const {
  if (hot_mine) return _card_of(_my_plates()[static_cast<std::size_t>(*hot_mine)]);
  if (hot_theirs) {
    const auto theirs = _their_plates();
    // Their list holds only filled plates and may be shorter than three, so the hovered index is
    // checked. Mine is a fixed array of three and needs no check.
    if (static_cast<std::size_t>(*hot_theirs) < theirs.size())
      return _card_of(theirs[static_cast<std::size_t>(*hot_theirs)]);
  }
  return nullptr;
}

void TradeWindow::_hover(Point pos) {
  hot = bag::grid_at(pos);
  hot_mine = bag::box_at(MY_SLOTS, pos);
  hot_theirs = bag::box_at(THEIR_SLOTS, pos);
  hot_action = action_at(pos);
  if (mode == Mode::pet) {
    tooltip = _hovered_tip();
    return;
  }
  const auto slot = bag::slot_of(hot, page_state.page);
  // An empty bag cell has no card of its own and falls through to the plate tip, which is null
  // when the pointer is on no plate.
  if (slot && contents().contains(static_cast<std::uint32_t>(*slot))) {
    tooltip = card_for(static_cast<std::uint32_t>(*slot));
  } else {
    tooltip = _plate_tip();
  }
}

std::shared_ptr<const HoverCard> TradeWindow::_hovered_tip() const {
  const auto table = pets();
  // The cell number is used directly as a table index, which works because the pet tab has a
  // single page.
  if (hot && static_cast<std::size_t>(*hot) < table.size()) {
    return pet_card(app, table[static_cast<std::size_t>(*hot)], pet_cards_);
  }
  return _plate_tip();
}

// ---- input ----

bool TradeWindow::_tab_click(Point pos) {
  for (const auto& [m, box] : {std::pair{Mode::item, TAB_ITEM}, std::pair{Mode::pet, TAB_PET}}) {
    if (!bag::low(box).contains(pos)) continue;
    if (m != mode) {
      mode = m;
      // Hover indexes and the tip are dropped because the same cell or plate number means
      // something else on the other tab.
      hot.reset();
      hot_mine.reset();
      hot_theirs.reset();
      tooltip.reset();
      focus_field.reset();
      // pages() answers for the new mode, so the count is refreshed after the mode changes and
      // before the page is set.
      page_state.count = pages();
      if (m == Mode::pet) set_page(0);
      _sound("Button02");
    }
    // A press on the tab that is already open is consumed too, but changes nothing.
    return true;
  }
  return false;
}

void TradeWindow::_unstage_plate(int i) {
  if (i < 0 || i >= 3) return;
  // The plate is copied because the array it comes from is a temporary. Its content, not its
  // index, says what to remove: both calls below are toggles, so passing something already staged
  // takes it off, and both do nothing while my side is locked.
  const Plate cell = _my_plates()[static_cast<std::size_t>(i)];
  if (const auto* p = std::get_if<PetCell>(&cell)) _stage_pet(p->pet.uid);
  if (const auto* s = std::get_if<SlotCell>(&cell)) _stage(s->slot);
}

// The design's _pet_event is this function's pet-tab branches: a grid click stages the
// pet under it; right presses and the count fields do nothing there.
bool TradeWindow::content_event(const Event& event, Point pos) {
  const bool left_press = event.type == EventType::MOUSEBUTTONDOWN && event.button == SDL_BUTTON_LEFT;
  if (left_press && _tab_click(pos)) return true;
  if (event.type == EventType::MOUSEMOTION) {
    // Motion updates the hover state but is reported as unhandled.
    _hover(pos);
    return false;
  }
  if (action_click(event, pos) == std::optional<std::string>("confirm")) {
    _confirm();
    return true;
  }
  const bool pet_tab = mode == Mode::pet;
  const auto& held = contents();
  const bool is_locked = locked();
  // Right presses stage whole stacks and bundles on the item tab only.
  if (event.type == EventType::MOUSEBUTTONDOWN && event.button == SDL_BUTTON_RIGHT) {
    if (is_locked || pet_tab) return false;
    if (const auto q = bag::box_at(MY_QTY, pos)) {
      _counted(bag::count_more(staged.rows, *q, held, true));
      return true;
    }
    if (const auto cell = bag::grid_at(pos)) {
      const bool put = bag::stage_whole(
          staged.rows, static_cast<std::uint32_t>(*bag::slot_of(cell, page_state.page)), held, DIGITS);
      // stage_whole receives only the rows, so note is called afterwards to give the staging the
      // bag contents that a later recheck compares against.
      if (put) staged.note(held);
      _counted(put);
      return true;
    }
    return false;
  }
  if (!left_press) return false;
  // A press on an action button ends here, so it neither clears the typing focus nor reaches the
  // boxes below.
  if (action_at(pos)) return true;
  // No lock test here, because this same box is how a locked side is unlocked.
  if (bag::low(MY_CHECK).contains(pos)) {
    _toggle_lock();
    return true;
  }
  if (const auto cell = bag::grid_at(pos)) {
    if (pet_tab) {
      const auto table = pets();
      if (static_cast<std::size_t>(*cell) < table.size())
        _stage_pet(table[static_cast<std::size_t>(*cell)].uid);
      return true;
    }
    const auto slot = static_cast<std::uint32_t>(*bag::slot_of(cell, page_state.page));
    if (held.contains(slot)) {
      // On an unlocked side, a click on a slot already staged raises its count by one instead of
      // removing it; removal goes through the plate. When locked, the other branch is taken and
      // _stage returns at once.
      if (const auto row = staged.staged(slot); row && !is_locked) {
        _counted(bag::count_more(staged.rows, *row, held));
      } else {
        _stage(slot);
      }
    }
    return true;
  }
  if (const auto plate = bag::box_at(MY_SLOTS, pos)) {
    _unstage_plate(*plate);
    return true;
  }
  // The pet tab does not hit-test the count fields.
  if (const auto q = bag::box_at(MY_QTY, pos); q && !pet_tab) {
    // Only a staged row on an unlocked side can take typing; a press on any other count box clears
    // the focus.
    focus_field =
        staged.rows[static_cast<std::size_t>(*q)] && !is_locked ? std::optional<int>(*q) : std::nullopt;
    return true;
  }
  if (bag::low(MY_GOLD).contains(pos)) {
    focus_field = is_locked ? std::nullopt : std::optional<int>(FOCUS_GOLD);
    return true;
  }
  // A press on nothing above ends typing and is passed on as unhandled.
  focus_field.reset();
  return false;
}

bool TradeWindow::content_key(const Event& event) {
  // A locked side mirrors the push, so typing must not alter its counts or gold.
  if (locked()) return false;
  return bag::type_offer_key(staged, gold, focus_field, FOCUS_GOLD, event.key, event.unicode, DIGITS,
                             GOLD_DIGITS);
}

// ---- drawing ----

void TradeWindow::_draw_pet(SDL_Surface* surface, Rect r, bool dim, const Pet* pet) {
  // The paw is the starting choice and stays when nothing better is found. The pet grid passes a
  // null pet to get it on purpose.
  SDL_Surface* picture = pet_icon_;
  if (pet != nullptr && PetLook::installed().sprite) {
    auto it = sprites_.find(pet->uid);
    if (it == sprites_.end()) {
      gfx::Surface made;
      try {
        made = PetLook::installed().sprite(app, *pet, PLATE_SPRITE);
      } catch (const std::exception& e) {
        core::log::get("ks2.ui")->warn("the picture of pet {} cannot be made: {}", pet->uid, e.what());
      }
      // An empty surface is stored after a failure as well, so a pet whose picture cannot be made
      // is tried and logged once, not on each frame. Such a pet shows the paw; the tooltip's
      // sprite is used only when no sprite maker is installed.
      it = sprites_.emplace(pet->uid, std::move(made)).first;
    }
    if (it->second) picture = it->second.get();
  } else if (pet != nullptr && pet_cards_) {
    // The tooltip's own sprite of the pet, kept by its cards; the paw when it has none.
    if (SDL_Surface* sprite = pet_cards_->pet_sprite(*pet, PLATE_SPRITE)) picture = sprite;
  }
  draw_centred(picture, surface, r, dim);
}

void TradeWindow::_check(SDL_Surface* surface, Rect box, bool on) const {
  if (!on || check_ == nullptr) return;
  const Rect l = bag::low(box);
  const Rect r = rect_at(l.x, l.y, l.w, l.h);
  // The tick is centred in the box and then moved 2 pixels right and 2 up. For the 17 by 17 box
  // its centre lies 10 across and 6 down.
  gfx::blit_blend(check_, surface, r.x + r.w / 2 + 2 - check_->w / 2, r.y + r.h / 2 - 2 - check_->h / 2);
}

void TradeWindow::_pet_name(SDL_Surface* surface, Rect box, const Pet& pet) const {
  const Rect l = bag::low(box);
  // The name takes the place of the count box, widened by 3 pixels on each side; for my plates 28
  // becomes 34, the width of the plate above.
  text::blit_in(surface, rect_at(l.x - 3, l.y, l.w + 6, l.h).sdl(), pet.name, text::WHITE, text::SIZE_SMALL,
                "center", 5, true);
}

void TradeWindow::_draw_tabs(SDL_Surface* surface, const ns::TradeState* st, bool is_locked) {
  for (const auto& [m, box] : {std::pair{Mode::item, TAB_ITEM}, std::pair{Mode::pet, TAB_PET}}) {
    const Rect l = bag::low(box);
    if (m == mode) select_box(surface, rect_at(l.x, l.y, l.w, l.h));
  }
  if (!st || !st->open) return;
  // My pets are counted from the push when locked and from the staging otherwise. Items use the
  // staged rows in both cases, since update copies the locked offer into them.
  const std::size_t pet_count = st->their_pets.size() + (is_locked ? st->my_pets.size() : staged_pets.size());
  const std::size_t item_count = st->their_items.size() + static_cast<std::size_t>(staged.count());
  for (const auto& [m, box, n] :
       {std::tuple{Mode::pet, TAB_PET, pet_count}, std::tuple{Mode::item, TAB_ITEM, item_count}}) {
    // The number appears only on the tab that is not open, to show that something is waiting
    // there. With two pets from the partner and one of mine, the item tab's view shows 3 on the
    // pet tab.
    if (n == 0 || m == mode) continue;
    const Rect l = bag::low(box);
    const Rect r = rect_at(l.x, l.y, l.w, l.h);
    // Shadowed in text::SHADOW, black: the design's `SHADOW` of the tab counts.
    text::blit(surface, r.right() - 10, r.y + 4, std::to_string(n), text::YELLOW, text::SIZE_SMALL, true);
  }
}

void TradeWindow::_draw_plates(SDL_Surface* surface, bool is_locked) {
  const auto& held = contents();
  const auto mine = _my_plates();
  for (std::size_t i = 0; i < mine.size(); ++i) {
    const Plate& cell = mine[i];
    if (std::holds_alternative<std::monostate>(cell)) continue;
    const Rect l = bag::low(MY_SLOTS[i]);
    const Rect r = rect_at(l.x, l.y, l.w, l.h);
    if (const auto* p = std::get_if<PetCell>(&cell)) {
      _draw_pet(surface, r, false, &p->pet);
      _pet_name(surface, MY_QTY[i], p->pet);
    } else if (const auto* s = std::get_if<SlotCell>(&cell)) {
      _draw_slot(surface, r, held.at(s->slot).first, 1);
      field(surface, MY_QTY[i], s->text, focus_field == static_cast<int>(i));
    }
    // My plates light up only while a click on them can remove something; the partner's light up
    // regardless, as hovering there only shows a card.
    if (hot_mine == static_cast<int>(i) && !is_locked) _brighten(surface, r, GLOW);
  }
  const auto theirs = _their_plates();
  for (std::size_t i = 0; i < theirs.size(); ++i) {
    const Rect l = bag::low(THEIR_SLOTS[i]);
    const Rect r = rect_at(l.x, l.y, l.w, l.h);
    if (const auto* p = std::get_if<PetCell>(&theirs[i])) {
      _draw_pet(surface, r, false, &p->pet);
      _pet_name(surface, THEIR_QTY[i], p->pet);
    } else if (const auto* item = std::get_if<ItemCell>(&theirs[i])) {
      _draw_slot(surface, r, item->type, 1);
      field(surface, THEIR_QTY[i], std::to_string(item->qty), false);
    }
    if (hot_theirs == static_cast<int>(i)) _brighten(surface, r, GLOW);
  }
}

void TradeWindow::_draw_sides(SDL_Surface* surface, const ns::TradeState* st, bool is_locked) {
  const auto raw_value = [&](Rect box, std::string_view s, Colour colour, std::string_view align) {
    const Rect l = bag::low(box);
    text::blit_in(surface, rect_at(l.x, l.y, l.w, l.h).sdl(), s, colour, text::SIZE_BODY, align, 5, true);
  };
  raw_value(MY_NAME, character.name, text::WHITE, "left");
  field(surface, MY_GOLD, gold, focus_field == FOCUS_GOLD, gold_colour(bag::digits_value(gold)));
  _check(surface, MY_CHECK, is_locked);
  if (st && st->open) {
    raw_value(THEIR_NAME, st->partner_name, text::WHITE, "left");
    // Zero gold leaves the partner's field blank.
    if (st->their_gold != 0)
      value(surface, bag::low(THEIR_GOLD), _fmt(st->their_gold), gold_colour(st->their_gold));
    _check(surface, THEIR_CHECK, st->their_locked);
    // A confirmation takes precedence over "Waiting...", which appears only when both sides are
    // locked and the partner has not confirmed yet.
    if (st->their_confirmed) {
      value(surface, bag::low(THEIR_WORD), "Confirmed", text::GREEN, "center");
    } else if (st->both_locked()) {
      value(surface, bag::low(THEIR_WORD), "Waiting...", text::WHITE, "center");
    }
    if (st->my_confirmed) {
      if (const auto r = action_rect("confirm"))
        select_box(surface, rect_at(r->x - 3, r->y - 2, r->w + 6, r->h + 4));
    }
  }
  draw_actions(surface);
}

void TradeWindow::_draw_pet_grid(SDL_Surface* surface) {
  const auto table = pets();
  const bool is_locked = locked();
  // Stops at the end of the grid or of the table, whichever comes first; pets beyond the last cell
  // are not drawn.
  for (int i = 0; i < bag::LAYOUT.cols * bag::LAYOUT.rows && static_cast<std::size_t>(i) < table.size();
       ++i) {
    const Rect local = bag::slot_rect(i);
    const Rect r = rect_at(local.x, local.y, local.w, local.h);
    const Pet& pet = table[static_cast<std::size_t>(i)];
    // A pet that is itself locked is drawn dimmed, matching _stage_pet, which refuses to stage it.
    _draw_pet(surface, r, pet.locked(), nullptr);
    if (std::find(staged_pets.begin(), staged_pets.end(), pet.uid) != staged_pets.end()) {
      select_box(surface, r);
    } else if (hot == i && !is_locked) {
      _brighten(surface, r, GLOW);
    }
  }
}

void TradeWindow::draw_content(SDL_Surface* surface) {
  const auto& held = contents();
  const auto* st = state();
  const bool is_locked = locked();
  // State and lock are read once and passed down, so the tabs, plates and sides of one frame agree
  // with each other.
  _draw_tabs(surface, st, is_locked);
  if (mode == Mode::pet) {
    _draw_pet_grid(surface);
  } else {
    _draw_grid(
        surface, held, [this](std::uint32_t slot) { return staged.staged(slot).has_value(); }, hot,
        !is_locked);
  }
  _draw_plates(surface, is_locked);
  _draw_sides(surface, st, is_locked);
}

void TradeWindow::draw(SDL_Surface* surface) {
  BagPanel::draw(surface);
  // Drawn after the base window so that the title lies on top of it.
  label(surface, 22, 22, "Trade", text::GOLD);
}

}  // namespace ks2::client::ui::panels
