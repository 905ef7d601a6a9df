/*
 * Shows the session's skill table, spends talent and gold on upgrades, and lets the player tie
 * skills to the mouse or to a key. The session owns the rows: the first window reads them afresh
 * on each call and keeps just the selected id, so a click sends a request and the outcome arrives
 * later as an acknowledgement polled in update(). One shared message carries refusals to the
 * description box and also ends a held upgrade. A click in the hotkey column opens the second
 * window, which edits a copy of the key label and stores it on confirm.
 */
#include "client/ui/panels/skill.h"

#include <algorithm>

#include "client/net/session.h"
#include "client/shell/reach.h"
#include "client/ui/manager.h"
#include "client/ui/panels/world_asks.h"
#include "client/ui/skillkeys.h"
#include "client/ui/text.h"
#include "core/arith.h"
#include "core/log.h"
#include "rules/skills/skills.h"

namespace ks2::client::ui::panels {

namespace ns = net::session;
namespace keys = world::skillkeys;

namespace {

std::shared_ptr<spdlog::logger> log() {
  static auto l = core::log::get("ks2.skillwindow");
  return l;
}

// Static, so the reference handed out by skills() stays valid when there is no session.
const std::vector<ns::SkillRow>& no_rows() {
  static const std::vector<ns::SkillRow> none;
  return none;
}

// The catalog's name of a skill the table does not hold: its name and rank numeral.
std::string catalog_title(std::int64_t skill_id) {
  // A throwaway row lets title() format the text just as it does for table rows. An unknown id, or
  // an entry without usable fields, keeps "Skill" at rank 1.
  ns::SkillRow row;
  row.name = "Skill";
  row.rank = 1;
  if (const auto entry = rules::skills::get(skill_id); entry && entry->is_object()) {
    if (const auto it = entry->find("name"); it != entry->end() && it->is_string())
      row.name = it->get<std::string>();
    // Clamped while still 64-bit, so narrowing cannot wrap: a rank of 0 becomes 1 and 9 becomes 4.
    if (const auto it = entry->find("rank"); it != entry->end() && it->is_number_integer())
      row.rank = static_cast<std::uint32_t>(std::clamp<std::int64_t>(it->get<std::int64_t>(), 1, 4));
  }
  return row.title();
}

}  // namespace

// ---- the Skill window ----

void SkillWindow::setup() {
  selected.reset();
  hot_upgrade = false;
  message.reset();
}

net::Session* SkillWindow::_session() const {
  return reach::real_session(app);
}

const std::vector<ns::SkillRow>& SkillWindow::skills() const {
  const net::Session* s = _session();
  return s ? s->skills : no_rows();
}

// Looks the row up by id, not position, so the selection follows its skill when the table is
// reordered. An id that has left the table gives nothing. The result is a copy, independent of
// later changes to the table.
std::optional<ns::SkillRow> SkillWindow::selected_row() const {
  if (!selected) return std::nullopt;
  const auto& rows = skills();
  const auto it = std::ranges::find(rows, *selected, &ns::SkillRow::id);
  if (it == rows.end()) return std::nullopt;
  return *it;
}

// Without a session or its vitals the cap is the one for rebirth 0.
std::int64_t SkillWindow::_cap() const {
  const net::Session* s = _session();
  const std::int64_t reborn = s && s->vitals ? std::int64_t{s->vitals->reborn} : 0;
  return rules::skills::skill_level_cap(reborn);
}

void SkillWindow::on_open() {
  message.reset();
  if (net::Session* s = _session()) s->request_skills();
}

std::optional<int> SkillWindow::_row_at(Point pos) const {
  // Limits the hit test to rows that are drawn: with 10 rows and scroll 7 at most 3 can match, and
  // a click on the third returns index 9. A scroll past the end makes this negative and the loop
  // does not run.
  const int n = std::min(_rows_visible(), static_cast<int>(skills().size()) - scroll);
  for (int i = 0; i < n; ++i)
    if (Rect{LIST.x, ROW_TOP + ROW_H * i, LIST.w, ROW_H}.contains(pos)) return scroll + i;
  return std::nullopt;
}

HoldRepeat& SkillWindow::_hold() {
  if (!_holding) _holding.emplace(HOLD_EVERY);
  return *_holding;
}

// Used by both the first press and each repeat. Nothing selected, or a row whose next talent and
// next gold are both 0 (the ceiling), leaves a message and sends nothing. A send that throws is
// logged and leaves the message empty.
void SkillWindow::_upgrade() {
  const auto row = selected_row();
  net::Session* s = _session();
  if (!row) {
    message = Message{std::string(PICK_FIRST), text::DIM};
    return;
  }
  if (!s) return;
  if (row->next_talent == 0 && row->next_gold == 0) {
    message = Message{std::string(rules::skills::upgrade_refusal(ns::UP_AT_CAP)), text::DIM};
    return;
  }
  message.reset();
  try {
    s->upgrade_skill(row->id);
  } catch (const std::exception& e) {
    log()->warn("the upgrade of skill {} was not sent: {}", row->id, e.what());
  }
}

// The message is the stop signal. A refusal set by _upgrade() itself, or by update() from an
// acknowledgement, makes this return false; a message already showing also prevents another
// request.
bool SkillWindow::_held_upgrade() {
  if (message) return false;
  _upgrade();
  return !message;
}

void SkillWindow::update(double dt) {
  net::Session* s = _session();
  if (!s) return;
  // The hold runs before the acknowledgements are read, so a refusal that arrives in this frame
  // holds back the next repeat, not one made in this tick.
  _hold().tick(dt);
  for (const ns::SkillAck& ack : s->poll_skill_acks()) {
    if (ack.reason == ns::UP_OK) {
      message.reset();
      _report_level(ack);
    } else {
      message = Message{std::string(rules::skills::upgrade_refusal(ack.reason)), text::RED};
    }
  }
}

void SkillWindow::_report_level(const ns::SkillAck& answer) {
  const std::int64_t level = answer.level;
  // Reports just the upgrade that lands exactly on the level's threshold. If level 3 began at 500
  // invested, an answer of 500 is announced and a later 520, still level 3, is not. Level 1 and
  // below are never announced.
  if (level < 2 || std::int64_t{answer.invested} != rules::skills::talent_threshold(level)) return;
  WorldAsks* world = world_asks(*this);
  if (!world) return;
  std::string name;
  for (const auto& row : skills()) {
    if (row.id == answer.skill) {
      name = row.title();
      break;
    }
  }
  if (name.empty()) name = catalog_title(answer.skill);
  const auto& prices = rules::skills::TALENT_PRICE;
  // A level past the end of the price table reports a talent of 0 instead of reading out of
  // bounds.
  const std::int64_t talent =
      level < static_cast<std::int64_t>(prices.size()) ? prices[static_cast<std::size_t>(level)] : 0;
  world->msg_skill_level(name, level, talent);
}

void SkillWindow::_bind(const ns::SkillRow& row) {
  net::Session* s = _session();
  if (!s) return;
  // Toggles: with skill 5 bound, choosing 5 again stores 0, meaning none, while choosing 7
  // replaces it.
  s->bound_skill = s->bound_skill == row.id ? 0 : row.id;
}

void SkillWindow::_ask_hotkey(const ns::SkillRow& row) {
  if (!manager) return;
  manager->open("skillhotkey");
  // The cast gives null for a missing window or one of another type, and then no skill is handed
  // over.
  if (auto* box = dynamic_cast<SkillHotkeyWindow*>(manager->get("skillhotkey"))) box->open_for(row.id);
}

// The bound skill shows the mouse label, followed by its own key if it has one; other skills show
// just their own key, which may be empty.
std::string SkillWindow::hotkey_text(const ns::SkillRow& row, std::uint32_t bound) {
  const std::string own = keys::key_of(app, row.id);
  if (row.id == bound) return own.empty() ? std::string(HOTKEY) : std::string(HOTKEY) + " / " + own;
  return keys::text_of(own);
}

bool SkillWindow::content_event(const Event& event, Point pos) {
  if (event.type == EventType::MOUSEMOTION) {
    hot_upgrade = UPGRADE_BTN.contains(pos);
    // Sliding off the button ends the hold, so repeats need the pointer to stay on it.
    if (!hot_upgrade) _hold().stop();
    return false;
  }
  // Ends the hold wherever the button is released, and returns false so the event is not consumed.
  if (event.type == EventType::MOUSEBUTTONUP && event.button == 1) {
    _hold().stop();
    return false;
  }
  if (event.type != EventType::MOUSEBUTTONDOWN) return false;
  if (event.button == 3) {
    const auto idx = _row_at(pos);
    if (!idx) return false;
    const ns::SkillRow& row = skills()[static_cast<std::size_t>(*idx)];
    selected = row.id;
    _bind(row);
    return true;
  }
  if (event.button != 1) return false;
  if (const auto idx = _row_at(pos)) {
    const ns::SkillRow& row = skills()[static_cast<std::size_t>(*idx)];
    selected = row.id;
    message.reset();
    // The clickable column starts HOTKEY_PAD to the left of its text. The row is selected either
    // way.
    if (pos.x >= COL_HOTKEY - HOTKEY_PAD) _ask_hotkey(row);
    return true;
  }
  if (UPGRADE_BTN.contains(pos)) {
    // The press upgrades at once; the hold then supplies the repeats through _held_upgrade().
    _upgrade();
    _hold().start("upgrade", [this] { return _held_upgrade(); });
    return true;
  }
  return false;
}

void SkillWindow::draw_content(SDL_Surface* surface) {
  const net::Session* s = _session();
  const auto& rows = skills();
  const std::uint32_t bound = s ? s->bound_skill : 0;
  const int n = static_cast<int>(rows.size());
  // A shorter table pulls the list back into view.
  scroll = std::clamp(scroll, 0, std::max(0, n - _rows_visible()));
  const auto row = selected_row();
  value(surface, TALENT, std::to_string(s ? s->talent : 0));
  value(surface, UPGRADE, std::to_string(row ? row->next_talent : 0));
  if (hot_upgrade) _brighten(surface, rect_at(UPGRADE_BTN.x, UPGRADE_BTN.y, UPGRADE_BTN.w, UPGRADE_BTN.h));
  for (int i = 0; i < std::min(_rows_visible(), n - scroll); ++i) {
    const ns::SkillRow& r = rows[static_cast<std::size_t>(scroll + i)];
    const int y = ROW_TOP + ROW_H * i;
    if (selected == r.id) highlight(surface, rect_at(LIST.x, y, LIST.w, ROW_H));
    label(surface, COL_NAME, y + 2, r.title(), text::skill_colour(std::int64_t{r.id}));
    label(surface, COL_LEVEL, y + 2, std::to_string(r.level), text::WHITE);
    label(surface, COL_LEVEL + INVESTED_DX, y + 2, _fmt(std::int64_t{r.invested}), text::DIM);
    if (const std::string hk = hotkey_text(r, bound); !hk.empty())
      label(surface, COL_HOTKEY, y + 2, hk, text::GREEN);
  }
  _draw_desc(surface, row, bound);
}

std::vector<SkillWindow::Message> SkillWindow::desc_lines(const std::optional<ns::SkillRow>& row,
                                                          std::uint32_t bound) {
  std::vector<Message> lines;
  if (!row) {
    lines.emplace_back(skills().empty() ? "No skills yet." : "Select a skill.", text::DIM);
  } else {
    lines.emplace_back(row->title(), text::GOLD);
    lines.emplace_back(
        "Level " + std::to_string(row->level) + " of " + std::to_string(_cap()) + "    hits " + row->reach(),
        text::WHITE);
    // Same test as in _upgrade(), so the costs are shown exactly when a request could be sent.
    if (row->next_talent != 0 || row->next_gold != 0) {
      lines.emplace_back(_fmt(std::int64_t{row->invested}) + " / " + _fmt(std::int64_t{row->threshold}) +
                             " talent to level " + std::to_string(std::int64_t{row->level} + 1),
                         text::WHITE);
      lines.emplace_back("Upgrade adds " + std::to_string(row->next_talent) + " talent for " +
                             _fmt(std::int64_t{row->next_gold}) + " gold",
                         text::WHITE);
    } else {
      lines.emplace_back(_fmt(std::int64_t{row->invested}) + " talent. At this rebirth's ceiling.",
                         text::DIM);
    }
    if (row->id == bound) {
      lines.emplace_back("Bound to " + std::string(HOTKEY), text::GREEN);
    } else {
      lines.emplace_back("Right-click a skill to bind it to " + std::string(HOTKEY), text::DIM);
    }
    // A message takes the place of the hotkey line, so with a row selected the line count is the
    // same with or without one.
    if (!message) {
      const std::string own = keys::key_of(app, row->id);
      if (!own.empty()) {
        lines.emplace_back("Hotkey " + keys::text_of(own), text::GREEN);
      } else {
        lines.emplace_back("Click Hot Keys to set an Alt key", text::DIM);
      }
    }
  }
  if (message) lines.push_back(*message);
  return lines;
}

void SkillWindow::_draw_desc(SDL_Surface* surface, const std::optional<ns::SkillRow>& row,
                             std::uint32_t bound) {
  const auto font = text::font(text::SIZE_BODY);
  const int h = font ? font->get_height() : DESC_LINE;
  const auto lines = desc_lines(row, bound);
  for (int n = 0; n < static_cast<int>(lines.size()); ++n) {
    const auto& [line, ink] = lines[static_cast<std::size_t>(n)];
    const Rect r = rect_at(DESC.x + DESC_PAD, DESC.y + DESC_PAD + DESC_LINE * n, DESC.w - 2 * DESC_PAD, h);
    text::blit_in(surface, r.sdl(), line, ink, text::SIZE_BODY, "left", 0);
  }
}

// ---- the hotkey prompt ----

void SkillHotkeyWindow::setup() {
  GuildNameWindow::setup();
  skill_id = 0;
  label_key.clear();
  refused.clear();
}

void SkillHotkeyWindow::open_for(std::int64_t id) {
  // A negative id becomes 0, which stands for no skill. The field starts with the skill's current
  // key, so confirming untouched passes that same label back.
  skill_id = std::max<std::int64_t>(id, 0);
  label_key = skill_id > 0 ? keys::key_of(app, skill_id) : std::string();
  refused.clear();
  hot.reset();
  pressed.reset();
}

void SkillHotkeyWindow::_confirm() {
  // An empty label is passed on too, after Backspace or Delete has cleared the field. With no
  // skill the window just closes.
  if (skill_id != 0) keys::set_key(app, skill_id, label_key);
  want_close = true;
}

// The order of tests decides what can be chosen: Escape, Backspace and Delete are taken before
// labelling, as is Enter unless Alt is held. Every key returns true, so typing here is always
// consumed.
bool SkillHotkeyWindow::content_key(const Event& event) {
  if (event.key == SDLK_ESCAPE) {
    want_close = true;
    return true;
  }
  if ((event.key == SDLK_RETURN || event.key == SDLK_KP_ENTER) && (event.mod & KMOD_ALT) == 0) {
    _confirm();
    return true;
  }
  if (event.key == SDLK_BACKSPACE || event.key == SDLK_DELETE) {
    label_key.clear();
    refused.clear();
    return true;
  }
  // A refused key changes just the prompt line; the label chosen earlier stays and is what Enter
  // would store.
  if (std::string why = keys::refusal(event); !why.empty()) {
    refused = std::move(why);
    return true;
  }
  if (std::string l = keys::label_of(event); !l.empty()) {
    label_key = std::move(l);
    refused.clear();
  }
  return true;
}

void SkillHotkeyWindow::draw_content(SDL_Surface* surface) {
  const std::string line = refused.empty() ? std::string(PROMPT.prompt) : refused;
  const Colour ink = refused.empty() ? text::GOLD : text::RED;
  const int w = text::text_width(line, text::SIZE_BODY);
  // Centres the line: a 200-wide window and an 80-wide text start it at 60.
  label(surface, core::floor_div(rect.w - w, 2), 14, line, ink);
  value(surface, FIELD, keys::text_of(label_key));
  for (const auto& [name, box] : {std::pair{"confirm", CONFIRM}, std::pair{"cancel", CANCEL}}) {
    // A pressed button outranks hovering: while one is pressed, the other does not light up under
    // the pointer.
    if (pressed == name || (!pressed && hot == name)) _brighten(surface, rect_at(box.x, box.y, box.w, box.h));
  }
}

}  // namespace ks2::client::ui::panels
