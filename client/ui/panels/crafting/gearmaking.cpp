/*
 * Runs the window where a holy piece from the bag is reworked with Carnelians. Dropped items are
 * staged as pins, which name a bag slot and what was in it; the items stay in the bag, and
 * _drop_stale compares the pins with it before drawing and before a roll. _confirm sends the
 * staged slots and starts the rolling clock, answered records the outcome, and update ends the
 * wait once the dots have run and an answer has come or the time is up. While that clock is set,
 * nothing can be staged or taken back.
 */
#include "client/ui/panels/crafting/gearmaking.h"

#include <algorithm>

#include "client/net/session.h"
#include "client/shell/reach.h"
#include "client/shell/services.h"
#include "client/ui/manager.h"
#include "client/ui/panels/bag/bag.h"
#include "client/ui/panels/common.h"
#include "client/ui/panels/world_asks.h"
#include "client/ui/toast.h"
#include "core/log.h"
#include "core/peer_log.h"
#include "core/text.h"
#include "rules/gems/wire.h"
#include "rules/holy/lines.h"
#include "rules/holy/rules.h"
#include "rules/items/bonus.h"
#include "rules/stats/stats.h"

namespace ks2::client::ui::panels {

namespace holy = rules::holy;

namespace {

const net::Session* session_of(const App& app) {
  return reach::real_session(app);
}

std::shared_ptr<spdlog::logger> log() {
  static auto l = core::log::get("ks2.ui");
  return l;
}

// bag() returns a reference, so it needs an object that outlives the call when there is no
// session.
const bag::Bag EMPTY_BAG;

Rect grown(Rect r, int by) {
  return {r.x - by, r.y - by, r.w + 2 * by, r.h + 2 * by};
}

// The search resumes after the inserted text, so a replacement that contains the searched word is
// not replaced again. The searched word must not be empty: it would match at every position and
// the loop would not end.
std::string replaced(std::string s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

// A key without a label is put in lower case and given a capital, so "DARK" would read "Dark".
// Only a plain a to z first letter is raised.
std::string element_word(const std::string& key) {
  if (const auto label = rules::stats::element_label(key)) return std::string(*label);
  std::string out = core::text::lower(key);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

}  // namespace

// Being a Carnelian is not enough: its number must also have a pool to roll from. An item the
// rules cannot read counts as one that does not roll.
bool GearMakingWindow::rolls(std::int64_t item_type) {
  try {
    return holy::is_carnelian(item_type) && holy::pool_for(holy::carnelian_number(item_type)).has_value();
  } catch (const std::exception& e) {
    log()->warn("gear making cannot read the Carnelian {}: {}", item_type, e.what());
    return false;
  }
}

// Gives the name and the figure for one cell. Neglect and Max lines put the element and value in
// the figure; other lines shorten the name, "Fire Resistance" to "Fire Res", and sign the value,
// so 12 on a percent key reads "+12%" and -3 on a plain one "-3". A line that cannot be read gives
// two empty texts.
std::pair<std::string, std::string> GearMakingWindow::cell_rows(const core::Json& line) {
  const auto f = holy::read_line(line);
  if (!f) return {};
  if (f->kind == holy::KIND_NEGLECT || f->kind == holy::KIND_MAX) {
    return {f->kind == holy::KIND_NEGLECT ? "Neglect" : "Max",
            element_word(f->key) + " " + std::to_string(f->value)};
  }
  std::string name =
      replaced(replaced(std::string(rules::items::bonus_name(f->key)), "Resistance", "Res"), "Damage", "Dmg");
  std::string figure = (f->value >= 0 ? "+" : "") + std::to_string(f->value);
  if (rules::items::is_percent_key(f->key)) figure += "%";
  return {std::move(name), std::move(figure)};
}

void GearMakingWindow::setup() {
  npc_id = 0;
  npc_name.clear();
  piece.reset();
  mats = {};
  rolling.reset();
  answer.reset();
  hot.reset();
  icons_.clear();
}

// A new visit drops what was staged and any roll still waiting, so an answer that arrives later
// finds no rolling clock and is not kept.
void GearMakingWindow::open_for(std::int64_t npc, std::string name) {
  npc_id = npc;
  npc_name = std::move(name);
  piece.reset();
  mats = {};
  rolling.reset();
  answer.reset();
}

void GearMakingWindow::on_open() {
  if (manager == nullptr) return;
  manager->open("inventory");
  if (Window* bag_window = manager->get("inventory")) {
    const Rect b = bag_window->rect;
    const bool overlaps =
        b.x < rect.right() && rect.x < b.right() && b.y < rect.bottom() && rect.y < b.bottom();
    if (overlaps) bag_window->rect.x = std::min(rect.right() + 8, SCREEN_W - b.w);
  }
  const auto& order = manager->order();
  // Opening the bag may have put it in front, so the window is raised again to stay on top of it.
  if (!order.empty() && order.back() != key()) manager->raise(key());
}

const bag::Bag& GearMakingWindow::bag() const {
  const net::Session* s = session_of(app);
  return s ? s->inventory : EMPTY_BAG;
}

const net::session::HolyBySlot* GearMakingWindow::_lines() const {
  const net::Session* s = session_of(app);
  return s ? &s->bag_holy : nullptr;
}

std::optional<std::uint32_t> GearMakingWindow::piece_slot() const {
  return piece ? std::optional<std::uint32_t>(piece->slot) : std::nullopt;
}

std::optional<std::uint32_t> GearMakingWindow::mat_slot(std::size_t i) const {
  return i < mats.size() && mats[i] ? std::optional<std::uint32_t>(mats[i]->slot) : std::nullopt;
}

void GearMakingWindow::_toast(std::string_view line) const {
  static const core::log::PeerLog notices("ks2.ui", "gear making notices");
  notices.info("gear making: {}", line);
  if (Toast* toast = notice_box(*this)) toast->show(line);
}

void GearMakingWindow::_sound(std::string_view name) const {
  if (reach::audio(app)) reach::audio(app)->play_effect(name);
}

// Without a named place the item's type decides where it goes; with one, the type must fit that
// place. A new piece replaces the staged one, while a Carnelian needs a free place. False means
// nothing was staged.
bool GearMakingWindow::stage(std::uint32_t slot, std::optional<std::string_view> where) {
  if (rolling) return false;
  const auto& held = bag();
  const auto it = held.find(slot);
  if (it == held.end()) return false;
  const auto [type, qty] = it->second;
  bool is_holy = false, is_carnelian = false;
  try {
    is_holy = holy::is_holy(type);
    is_carnelian = holy::is_carnelian(type);
  } catch (const std::exception& e) {
    log()->warn("gear making cannot tell what item {} is: {}", type, e.what());
  }
  if (is_holy && (!where || *where == "piece")) {
    piece = bag::pin(slot, held, _lines());
    _sound("Button02");
    return true;
  }
  if (rolls(type) && (!where || *where == "mat")) {
    const auto times =
        std::count_if(mats.begin(), mats.end(), [slot](const auto& m) { return m && m->slot == slot; });
    // One stack may fill several places, but no more than it has items: a stack of 2 is refused at
    // the third drop.
    if (times >= static_cast<std::ptrdiff_t>(qty)) return false;
    const auto free = std::find_if(mats.begin(), mats.end(), [](const auto& m) { return !m.has_value(); });
    if (free == mats.end()) return false;
    *free = bag::Pin{slot, type, nullptr};
    _sound("Button02");
    return true;
  }
  // NO_ROLL is for a Carnelian without a pool. Anything else that gets here does not fit,
  // including a good item dropped on the wrong place.
  _toast(is_carnelian && !rolls(type) ? NO_ROLL : WRONG_DROP);
  return false;
}

bool GearMakingWindow::accept_drop(const Carry& payload, Point pos) {
  // A negative slot is turned away before the cast, which would otherwise make it a large
  // valid-looking number.
  if (payload.source != "bag" || payload.slot < 0) return false;
  const auto slot = static_cast<std::uint32_t>(payload.slot);
  // The places take drops a few pixels beyond their edges. A drop elsewhere in the window is
  // sorted by the item's type in the last call.
  if (grown(PIECE, 5).contains(pos)) return stage(slot, "piece");
  for (const Rect& m : MATS) {
    if (grown(m, 3).contains(pos)) return stage(slot, "mat");
  }
  return stage(slot);
}

void GearMakingWindow::_drop_stale() {
  const auto& held = bag();
  if (piece) {
    // During a roll the piece's lines are expected to change, so it is enough that its slot is
    // still filled. At other times the pin must match the lines as well, or the piece is let go.
    const bool stands = rolling ? held.contains(piece->slot) : bag::holds(*piece, held, _lines());
    if (!stands) {
      log()->info("gear making: the staged piece left bag slot {}; it was let go", piece->slot);
      piece.reset();
    }
  }
  for (auto& m : mats) {
    if (m && !bag::holds(*m, held, nullptr, false)) m.reset();
  }
  // A stack staged more often than it now holds keeps only as many places as items.
  for (std::size_t i = 0; i < mats.size(); ++i) {
    if (!mats[i]) continue;
    const auto it = held.find(mats[i]->slot);
    // Places are counted up to and including this one. With three places on a stack that now holds
    // 2, the counts are 1, 2 and 3, so only the third is emptied.
    const auto before = std::count_if(mats.begin(), mats.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                      [&](const auto& m) { return m && m->slot == mats[i]->slot; });
    if (it == held.end() || before > static_cast<std::ptrdiff_t>(it->second.second)) mats[i].reset();
  }
}

void GearMakingWindow::_confirm() {
  if (rolling) return;
  // Stale pins go first, so the checks below judge what the bag holds now and not what was once
  // staged.
  _drop_stale();
  if (!piece) {
    _toast(NO_PIECE);
    return;
  }
  std::vector<std::int64_t> slots;
  for (const auto& m : mats) {
    // A slot appears once for each place it fills, so a single stack can supply several of the
    // Carnelians.
    if (m) slots.push_back(m->slot);
  }
  if (slots.size() != holy::ROLL_CARNELIANS) {
    _toast(holy::REFUSE_FEW_CARNELIANS);
    return;
  }
  auto* s = reach::real_session(app);
  // If the request does not go out, nothing changes and the player can confirm again. The clock
  // starts only after it has, since a set clock locks the window.
  if (s == nullptr || !s->holy_roll(npc_id, piece->slot, slots, holy::ROLL)) return;
  _sound("Button01");
  rolling = 0.0;
  answer.reset();
}

void GearMakingWindow::answered(const ServiceAnswer& res) {
  answer = res;
  if (res.code.value_or(-1) == rules::gems::GEM_OK) {
    // The staged Carnelians are let go only on success. After a refusal they stay staged, as far
    // as the bag still holds them, for another try.
    mats = {};
    if (piece) {
      // The roll reworked the piece in its slot: record it as it now stands.
      auto again = bag::pin(piece->slot, bag(), _lines());
      // Without a fresh pin, _drop_stale would compare the piece with its old lines once the roll
      // is over and let it go. Another type in the slot means it is not the same piece, so the old
      // pin is kept.
      if (again && again->type == piece->type) piece = again;
    }
  }
  // An answer that comes when no roll is waiting, for instance after the wait was given up, must
  // not end the next roll early.
  if (!rolling) answer.reset();
}

void GearMakingWindow::update(double dt) {
  if (!rolling) return;
  *rolling += dt;
  // Even a quick answer waits for the full run of dots: with 3 dots of 0.5 s, one that arrives
  // after 0.2 s ends the roll at 1.5 s. Without an answer the last dot stays until WAIT_GIVE_UP.
  if (*rolling < DOTS * DOT_STEP) return;
  if (answer || *rolling >= WAIT_GIVE_UP) {
    if (!answer) log()->info("gear making: no answer to the roll after {} s; given up", WAIT_GIVE_UP);
    rolling.reset();
    answer.reset();
  }
}

int GearMakingWindow::dots() const {
  if (!rolling) return 0;
  // The first dot shows at once. At 0.5 s a step and 3 dots, 0.0 s gives 1, 0.6 s gives 2, and
  // from 1.0 s on it stays at 3.
  return std::min(DOTS, 1 + static_cast<int>(*rolling / DOT_STEP));
}

// The names double as keys for the hover and the press. Callers read the place's index from the
// fourth character alone, "mat2" giving 2, so the scheme holds for indices 0 to 9.
std::optional<std::string> GearMakingWindow::_at(Point pos) const {
  if (grown(PIECE, 5).contains(pos)) return "piece";
  for (std::size_t i = 0; i < MATS.size(); ++i) {
    if (MATS[i].contains(pos)) return "mat" + std::to_string(i);
  }
  if (CONFIRM.contains(pos)) return "confirm";
  return std::nullopt;
}

bool GearMakingWindow::content_event(const Event& event, Point pos) {
  if (event.type == EventType::MOUSEMOTION) {
    hot = _at(pos);
    std::optional<std::uint32_t> slot;
    if (hot == "piece") {
      slot = piece_slot();
    } else if (hot && hot->starts_with("mat")) {
      slot = mat_slot(static_cast<std::size_t>((*hot)[3] - '0'));
    }
    const auto& held = bag();
    // The tip is built from what the slot holds now, not from the pin. No slot and an emptied slot
    // both end at held.end() and clear the tooltip.
    const auto it = slot ? held.find(*slot) : held.end();
    if (it == held.end()) {
      tooltip = nullptr;
    } else {
      tooltip::ItemTip tip;
      tip.item_type = it->second.first;
      if (const auto* lines = _lines()) {
        if (const auto l = lines->find(*slot); l != lines->end()) tip.holy = l->second;
      }
      tooltip = item_hover(item_cards(app), std::move(tip));
    }
    return false;
  }
  if (event.type != EventType::MOUSEBUTTONDOWN ||
      (event.button != SDL_BUTTON_LEFT && event.button != SDL_BUTTON_RIGHT)) {
    return false;
  }
  const auto where = _at(pos);
  if (event.button == SDL_BUTTON_LEFT && where == "confirm") {
    _confirm();
    return true;
  }
  // During a roll a press on a place is used up but takes nothing back, as the request already
  // names those slots.
  if (rolling) return where.has_value();
  // Either mouse button takes a staged item back. The item never left the bag, so dropping the pin
  // is all it takes.
  if (where == "piece" && piece) {
    piece.reset();
    _sound("Button02");
    return true;
  }
  if (where && where->starts_with("mat")) {
    auto& m = mats[static_cast<std::size_t>((*where)[3] - '0')];
    if (m) {
      m.reset();
      _sound("Button02");
      return true;
    }
  }
  return where.has_value();
}

// An icon is loaded the first time its type is drawn and then kept. The map owns the surface, so
// the returned pointer must not be freed and is void once setup clears the map.
SDL_Surface* GearMakingWindow::_icon(std::int64_t item_type) {
  if (const auto it = icons_.find(item_type); it != icons_.end()) return it->second.get();
  return icons_.emplace(item_type, load_icon(app, item_type)).first->second.get();
}

void GearMakingWindow::_draw_item(SDL_Surface* surface, Rect box, std::int64_t item_type) {
  const Rect r = rect_at(box.x, box.y, box.w, box.h);
  SDL_Surface* art = _icon(item_type);
  gfx::blit_blend(art, surface, r.x + r.w / 2 - art->w / 2, r.y + r.h / 2 - art->h / 2);
  draw_gem_level(surface, r, item_type);
}

// Only the "rolled" part of the piece's record is returned. No piece, no session, no record or an
// unexpected shape all give an empty list, which leaves the cells blank.
std::vector<core::Json> GearMakingWindow::piece_lines() const {
  if (!piece) return {};
  const auto* lines = _lines();
  if (lines == nullptr) return {};
  const auto it = lines->find(piece->slot);
  if (it == lines->end() || it->second.is_null() || it->second.empty()) return {};
  const core::Json doc = holy::lines_of(it->second);
  const core::Json& rolled = core::member(doc, "rolled");
  if (!rolled.is_array()) return {};
  return {rolled.begin(), rolled.end()};
}

void GearMakingWindow::draw_content(SDL_Surface* surface) {
  // Dropping stale pins first means the places and cells below are drawn from pins that match the
  // bag of this frame.
  _drop_stale();
  const auto& held = bag();
  const net::Session* s = session_of(app);
  const bool trade = s && s->forging.type_code != 0;
  const std::int64_t exp = s ? static_cast<std::int64_t>(s->forging.exp) : 0;
  // The level is shown as 0 while the character has no trade, whatever the session holds for it.
  const std::int64_t level = trade ? static_cast<std::int64_t>(s->forging.level) : 0;
  // The purse is unsigned, so it is cut to the signed maximum before the cast; a larger sum would
  // otherwise turn negative.
  const std::int64_t gold = s ? static_cast<std::int64_t>(std::min<std::uint64_t>(s->gold, INT64_MAX)) : 0;
  const auto field_box = [this](std::size_t i) {
    const Rect b = FIELDS[i].second;
    return rect_at(b.x, b.y, b.w, b.h).sdl();
  };
  text::RAW.blit_in(surface, field_box(1), std::to_string(level), text::YELLOW, text::SIZE_SMALL);
  text::RAW.blit_in(surface, field_box(2), _fmt(exp), text::YELLOW, text::SIZE_SMALL);
  text::RAW.blit_in(surface, field_box(3), _fmt(gold), gold_colour(gold), text::SIZE_SMALL);
  if (piece) {
    if (const auto it = held.find(piece->slot); it != held.end())
      _draw_item(surface, PIECE, it->second.first);
  }
  for (std::size_t i = 0; i < mats.size(); ++i) {
    if (!mats[i]) continue;
    if (const auto it = held.find(mats[i]->slot); it != held.end())
      _draw_item(surface, MATS[i], it->second.first);
  }
  if (hot == "piece") {
    _brighten(surface, rect_at(PIECE.x, PIECE.y, PIECE.w, PIECE.h), SLOT_GLOW);
  } else if (hot && hot->starts_with("mat")) {
    const Rect m = MATS[static_cast<std::size_t>((*hot)[3] - '0')];
    _brighten(surface, rect_at(m.x, m.y, m.w, m.h), SLOT_GLOW);
  }
  if (hot == "confirm") _brighten(surface, rect_at(CONFIRM.x, CONFIRM.y, CONFIRM.w, CONFIRM.h), CONFIRM_GLOW);
  const int n = dots();
  // While the dots run, the piece's lines are not read, so new lines that reach the bag early are
  // not seen before the roll ends.
  const std::vector<core::Json> lines = n > 0 ? std::vector<core::Json>{} : piece_lines();
  const int h = text::font(text::SIZE_SMALL)->get_height();
  // Each cell shows one line of the piece. Cells past the last line stay empty, and lines past the
  // last cell are not drawn.
  for (std::size_t i = 0; i < CELLS.size(); ++i) {
    const Rect r = rect_at(CELLS[i].x, CELLS[i].y, CELLS[i].w, CELLS[i].h);
    if (n > 0) {
      text::RAW.blit_in(surface, r.sdl(), std::string(static_cast<std::size_t>(n), '.'), ORANGE,
                        text::SIZE_BODY, "center");
    } else if (i < lines.size()) {
      const auto [name, figure] = cell_rows(lines[i]);
      text::RAW.blit_in(surface, SDL_Rect{r.x, r.y + 1, r.w, h}, name, ORANGE, text::SIZE_SMALL, "center", 2);
      // The name sits one pixel below the cell's top and the figure one pixel above its bottom: in
      // a cell 30 high with 12-pixel text they start at 1 and 17.
      text::RAW.blit_in(surface, SDL_Rect{r.x, r.y + r.h - h - 1, r.w, h}, figure, text::WHITE,
                        text::SIZE_SMALL, "center", 2);
    }
  }
}

}  // namespace ks2::client::ui::panels
