/*
 * Runs the screen between the log-in and the world: it shows the roster, creates characters and
 * waits for the server's answer to a select. Events and drawing first let _auto_mode() settle the
 * view, then branch on `mode`, "select" or "create". Every entry goes through _enter_world();
 * online it sends a select and sets _pending_enter, which ends in app->enter_world(), in a refusal
 * that starts a timed retry, or in a cancelled wait. update() moves these waits forward each
 * frame, reading the answers from the session's fields.
 */
#include "client/screens/char_select.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "client/assets/loader.h"
#include "client/assets/vexa/vexa.h"
#include "client/i18n/ui.h"
#include "client/net/qkclient.h"
#include "client/net/session.h"
#include "client/shell/app.h"
#include "client/world/zones.h"
#include "core/log.h"
#include "core/peer_log.h"
#include "core/text.h"
#include "rules/charnames.h"

namespace ks2::client::screens::charselect {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.screens.charselect");
}

// The server's refusals and the roster's names, in its words.
const core::log::PeerLog& roster_lines() {
  static const core::log::PeerLog log("ks2.screens.charselect", "roster answers");
  return log;
}

// Holds the override installed by set_zone_lookup(); while it is empty, zone_name_for_map_number()
// asks the world's zone data.
ZoneLookup& zone_lookup() {
  static ZoneLookup lookup;
  return lookup;
}

const std::vector<Character>& no_characters() {
  static const std::vector<Character> none;
  return none;
}

// The line broken at spaces into lines no wider than `width` in `font`; a word wider than
// that stands alone on its line.
std::vector<std::string> wrapped(ui::MixedFont& font, std::string_view line, int width) {
  std::vector<std::string> out;
  std::string current;
  for (const std::string& word : core::text::split(line, " ")) {
    std::string tried = current;
    if (!tried.empty()) tried += ' ';
    tried += word;
    // The whole tried line is measured, spaces included, so the test sees the width that will be
    // drawn. An empty `current` is not flushed, which keeps an overwide first word from producing
    // an empty line before it.
    if (!current.empty() && font.size(tried).width > width) {
      out.push_back(std::move(current));
      current = word;
    } else {
      current = std::move(tried);
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

// Placement of one button's glow bar and star. `name` is the key shared by `anim`, the three btn_
// maps and the result of _hit_button().
struct EffectPlace {
  std::string_view name;
  Point bar;
  double bar_scale;
  Point star;
  double phase;
};
// "create" serves both views, while Back has one entry for each: "back" for the roster and
// "create_back" for the create view. Any name the drawing code lists must be here, because it uses
// the result of find() without testing for end().
constexpr std::array<EffectPlace, 4> EFFECTS{{
    {"create", {137, 572}, 0.7, {14, 572}, 0.0},
    {"back", {679, 488}, 0.46, {730, 488}, 0.3},
    {"enter", {680, 526}, 0.46, {732, 526}, 0.6},
    {"create_back", {689, 526}, 0.46, {740, 526}, 0.15},
}};

// Judges single undecoded bytes: the ASCII line ends and separators, and 0x85, the next-line
// control of Latin-1. The pair CR LF is joined by the caller.
bool is_line_end(unsigned char c) {
  return c == '\r' || c == '\n' || c == 0x0B || c == 0x0C || c == 0x1C || c == 0x1D || c == 0x1E || c == 0x85;
}

bool ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Draws `sprite` with its top-left corner at `pos`; nothing for no sprite (design name:
// _blit_sprite).
void blit_at(SDL_Surface* sprite, SDL_Surface* surface, Point pos) {
  if (sprite) gfx::blit_blend(sprite, surface, pos.x, pos.y);
}

}  // namespace

// Roles count from 0 and sheets from 1, padded to two digits: role 0 gives "mda/viewnpc01.MDA" and
// role 9 gives "mda/viewnpc10.MDA".
std::string BODY_SHEET(int role) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%02d", role + 1);
  return std::string("mda/viewnpc") + digits + ".MDA";
}

// A name match, regardless of case, wins over a position, so a character called "2" is found
// before the second row is considered. Otherwise a text of digits is a position counted from 1:
// "2" gives characters[1], while "0" or a number beyond the roster gives nothing.
std::optional<Character> pick_character(const std::vector<Character>& characters, std::string_view want) {
  const std::string text = core::text::strip(want);
  const std::string folded = core::text::lower(text);
  for (const Character& c : characters) {
    if (core::text::lower(c.name) == folded) return c;
  }
  // At most nine digits keep std::stoul in range, and the digits-only test rules out signs and
  // text on which it would throw.
  if (text.empty() || text.size() > 9 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const std::size_t n = std::stoul(text);
  if (n >= 1 && n <= characters.size()) return characters[n - 1];
  return std::nullopt;
}

// Turns raw bytes into trimmed lines of printable ASCII and drops the lines left empty. For
// example "#GHello#n", CR LF, CR LF, " World " gives two lines, "Hello" and "World".
std::vector<std::string> _clean_role_text(std::string_view raw) {
  std::vector<std::string> out;
  std::size_t start = 0;
  auto keep = [&](std::string_view line) {
    std::string no_codes;
    for (std::size_t i = 0; i < line.size(); ++i) {
      // A '#' with a letter after it is a two-character code and both go. A '#' before anything
      // else, as in "#5", or at the end of the line is kept as text.
      if (line[i] == '#' && i + 1 < line.size() && ascii_letter(line[i + 1])) {
        ++i;
        continue;
      }
      no_codes += line[i];
    }
    std::string printable;
    for (char c : no_codes) {
      const auto u = static_cast<unsigned char>(c);
      // Filtering comes before trimming, so spaces that stood next to a dropped byte at either end
      // of the line are trimmed too. A tab is dropped, not turned into a space: the words around
      // it join.
      if (u >= 32 && u <= 126) printable += c;
    }
    const auto first = printable.find_first_not_of(' ');
    if (first == std::string::npos) return;
    const auto last = printable.find_last_not_of(' ');
    out.push_back(printable.substr(first, last - first + 1));
  };
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const auto c = static_cast<unsigned char>(raw[i]);
    if (!is_line_end(c)) continue;
    keep(raw.substr(start, i - start));
    if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // The last line may have no line end after it.
  if (start < raw.size()) keep(raw.substr(start));
  return out;
}

void set_zone_lookup(ZoneLookup lookup) {
  zone_lookup() = std::move(lookup);
}

// Nothing for zero or a negative number, without any lookup. A failure in the world's zone data is
// logged and also becomes nothing, which makes the caller enter without a zone or a spawn point;
// exceptions from an installed override pass through.
std::optional<std::string> zone_name_for_map_number(std::int64_t number) {
  if (number <= 0) return std::nullopt;
  if (zone_lookup()) return zone_lookup()(number);
  try {
    return ::ks2::client::world::zones::zone_name_for_map_number(number);
  } catch (const std::exception& e) {
    logger()->warn("saved map {} not resolved ({}); entering at the start zone", number, e.what());
    return std::nullopt;
  }
}

// ---- Life cycle ---------------------------------------------------------------------------------

void CharSelectScreen::on_enter() {
  font = ui::fonts::front("arial", 19);
  name_font = ui::fonts::front("arial", 20, true);
  font_sm = ui::fonts::front("arial", 13);
  selected = 0;
  mode = "select";
  _pending_enter.reset();
  new_name.clear();
  new_class = 0;
  new_gender = 0;
  _role_cache.clear();
  wait_box = std::make_unique<ui::Toast>(true);
  _battle_wait.reset();
  _reentry.reset();
  bg_select = _load_bg(BG_SELECT);
  bg_create = _load_bg(BG_CREATE);
  hover.reset();
  // The maps must be emptied first: emplace() leaves an existing key alone, so effects from an
  // earlier visit would otherwise stay in place.
  anim.clear();
  btn_glowbar.clear();
  btn_star.clear();
  btn_starglow.clear();
  for (const EffectPlace& e : EFFECTS) {
    const std::string name(e.name);
    anim.emplace(name, Anim{});
    btn_glowbar.emplace(name, effects::glow_bar(*app, e.bar, e.bar_scale, 14.0, e.phase));
    btn_star.emplace(name, effects::star(*app, e.star, 0.75, 14.0, e.phase));
    btn_starglow.emplace(name, effects::star_glow(*app, e.star, 0.75, 14.0, e.phase));
  }
}

// Null without an app, without a session object, or when that object has no real session behind
// it, so callers test the result before use.
net::session::Session* CharSelectScreen::_sess() const {
  return app && app->session ? app->session->real() : nullptr;
}

// Offline, a session list that holds characters still wins over the built-in roster. Online
// without a session the shared empty vector is returned, so the reference is valid in every case.
const std::vector<Character>& CharSelectScreen::roster() const {
  const net::session::Session* s = _sess();
  if (app && app->offline() && (!s || s->characters.empty())) return offline_roster();
  return s ? s->characters : no_characters();
}

// Built on the first call and kept for the life of the process. It holds one character, so an
// offline roster is never empty and _auto_mode() does not switch to the create view.
const std::vector<Character>& CharSelectScreen::offline_roster() {
  static const std::vector<Character> roster = [] {
    const PlayCharacter dev = dev_character();
    Character c;
    c.id = static_cast<std::uint32_t>(dev.id);
    c.name = dev.name;
    c.cls = dev.cls;
    c.gender = dev.gender;
    c.level = dev.level;
    c.reborn = dev.reborn;
    return std::vector<Character>{c};
  }();
  return roster;
}

bool CharSelectScreen::_list_loaded() const {
  return app->session->state() == SessionState::CHAR_LIST;
}

void CharSelectScreen::update(double dt) {
  if (net::session::Session* s = _sess(); s && s->create_refusal) {
    // The exchange takes the refusal out of the session, so it is handled in one frame only.
    const std::string text = *std::exchange(s->create_refusal, std::nullopt);
    roster_lines().info("character creation refused: {}", text);
    // _submit_create() emptied the name when it sent the request; the values last sent go back
    // into the form for the player to correct.
    if (_last_create) std::tie(new_name, new_class, new_gender) = *_last_create;
    create_error = text;
    mode = "create";
    // The refusal answers the create, so there is no later roster left to wait for.
    _create_sent_at.reset();
  }
  // The order matters. The battle wait goes first, so that a refusal withdraws the pending entry,
  // and any location that followed it, before _update_pending_enter() could enter the world with
  // them in the same frame.
  _update_battle_wait(dt);
  _auto_enter();
  _update_reentry(dt);
  _update_pending_enter(dt);
  hover = _hit_button(app->ui_pos(front::pointer()));
  for (auto& [name, a] : anim) a.hover = front::ease(a.hover, hover == name ? 1.0 : 0.0, dt, 14.0);
}

void CharSelectScreen::_auto_mode() {
  // The roster that answers a create comes after it: until then an empty roster only means
  // the new character is not listed yet.
  if (_create_sent_at) {
    // `char_lists` is compared with the value noted at sending: noted as 3, the wait lasts until
    // the session shows another number, such as 4. Without a session the wait ends at once.
    const net::session::Session* s = _sess();
    if (s && s->char_lists == *_create_sent_at) return;
    _create_sent_at.reset();
  }
  if (mode == "select" && _list_loaded() && roster().empty()) mode = "create";
}

// Also repairs `selected`, since the roster may have shrunk since it was set: 3 with two
// characters left becomes 1, and an empty roster sets it to 0. The entry is returned as a copy,
// which stays valid if the session replaces its list.
std::optional<Character> CharSelectScreen::_selected_entry() {
  const auto& r = roster();
  if (r.empty()) {
    selected = 0;
    return std::nullopt;
  }
  selected = std::clamp(selected, 0, static_cast<int>(r.size()) - 1);
  return r[static_cast<std::size_t>(selected)];
}

void CharSelectScreen::_select_key(const Event& event) {
  const int n = static_cast<int>(roster().size());
  if (event.key == SDLK_n) {
    if (_can_create()) mode = "create";
  } else if (event.key == SDLK_DOWN && n > 0) {
    // The clamp comes first because `selected` may be stale. The step wraps round: with three
    // characters, Down from 2 gives 0.
    selected = (std::clamp(selected, 0, n - 1) + 1) % n;
  } else if (event.key == SDLK_UP && n > 0) {
    // Adding n keeps the remainder from being negative: with three characters, Up from 0 gives (0
    // - 1 + 3) % 3 = 2.
    selected = (std::clamp(selected, 0, n - 1) - 1 + n) % n;
  } else if (event.key == SDLK_RETURN || event.key == SDLK_KP_ENTER) {
    if (auto ch = _selected_entry()) _enter_world(*ch);
  }
}

// The common way in for Return, a click, the Enter button, the automatic entry and the re-entry.
void CharSelectScreen::_enter_world(const Character& ch) {
  // One select at a time: while an answer is outstanding, further requests to enter are ignored.
  if (_pending_enter) return;
  // An entry made now replaces both timed ones, so neither can fire later for another character.
  _reentry.reset();
  _stop_battle_wait();
  if (app->offline()) {
    // No server to ask where the character stands: it enters at the start zone.
    roster_lines().info("entering the world offline as {}", ch.name);
    app->enter_world(PlayCharacter{ch.id, ch.name, ch.cls, ch.gender, ch.level, ch.reborn}, Place{});
    return;
  }
  _send_select(ch);
}

void CharSelectScreen::_send_select(const Character& ch) {
  net::session::Session* s = _sess();
  if (!s) return;
  s->select(ch);
  // Two clocks start together: `left` is the quiet wait before the player is told anything,
  // `give_up` the limit after which a connected client abandons the select. Without a session
  // nothing is sent and no wait begins.
  _pending_enter = Pending{ch, LOCATION_WAIT, LOCATION_GIVE_UP};
}

// Turns a refused select into a wait: the server's text is shown and the select is sent again
// after BATTLE_RETRY, until a location arrives or the wait is cancelled or given up.
void CharSelectScreen::_update_battle_wait(double dt) {
  wait_box->update(dt);
  net::session::Session* s = _sess();
  if (!s) return;
  if (s->select_refusal) {
    const std::string text = *std::exchange(s->select_refusal, std::nullopt);
    // A location that came before the refusal answered the select: the server may have
    // taken the character already, so no second select may follow. The location wins and
    // the refusal is dropped. A location after the refusal answers the refused select's
    // request and is dropped instead.
    if (_pending_enter && s->location && s->location_at < s->select_refusal_at) {
      roster_lines().warn("select of {}: the location came before a refusal (\"{}\"); the refusal is dropped",
                          _pending_enter->ch.name, text);
      return;
    }
    if (s->location) {
      roster_lines().info("select refused (\"{}\"); the location that followed it is dropped", text);
      // A relocation equal to the dropped location goes with it; a different one is kept.
      if (s->relocation == s->location) s->relocation.reset();
      s->location.reset();
    }
    std::optional<Character> ch;
    // The refusal belongs to the select that is out, or else to the wait already running. With
    // neither there is no character to retry, and the refusal is only logged.
    if (_pending_enter) {
      ch = _pending_enter->ch;
    } else if (_battle_wait) {
      ch = _battle_wait->ch;
    }
    _pending_enter.reset();
    if (!ch) {
      roster_lines().info("a select refusal with no select out was dropped: {}", text);
      return;
    }
    roster_lines().info("select of {} refused: {}", ch->name, text);
    // Replacing the wait restarts its clock, so each refusal is followed by a full BATTLE_RETRY
    // before the next select.
    _battle_wait = BattleWait{*ch, BATTLE_RETRY};
    wait_box->show(text, std::nullopt, BATTLE_INK, "center");
    return;
  }
  // The retry clock stands still while a select is out, so retries do not pile up behind a slow
  // answer.
  if (_battle_wait && !_pending_enter) {
    _battle_wait->left -= dt;
    if (_battle_wait->left <= 0) {
      _battle_wait->left = BATTLE_RETRY;
      _send_select(_battle_wait->ch);
    }
  }
}

// Enters without the player's help, either as the character named in `auto_char` or, on a
// developer account, as the developer's. _auto_entered keeps it from happening again, for instance
// right after the player cancelled the wait.
void CharSelectScreen::_auto_enter() {
  if (_pending_enter || _auto_entered || _reentry) return;
  net::session::Session* s = _sess();
  if (!s || !_list_loaded() || s->characters.empty()) return;
  if (app->auto_char && !app->auto_char->empty()) {
    // The wish is taken out of the app, so a name that is not found is tried and reported once.
    // The code then goes on to the developer check below.
    const std::string want = *std::exchange(app->auto_char, std::nullopt);
    if (auto ch = pick_character(s->characters, want)) {
      _auto_entered = true;
      _enter_world(*ch);
      return;
    }
    s->status = "no character '" + want + "' on this account";
    logger()->info("{}", s->status);
  }
  if (!s->is_developer_account()) return;
  const std::string developer(rules::charnames::DEVELOPER_NAME);
  auto it = std::find_if(s->characters.begin(), s->characters.end(),
                         [&](const Character& c) { return c.name == developer; });
  // front() is valid here because an empty roster returned earlier.
  const Character ch = it != s->characters.end() ? *it : s->characters.front();
  _auto_entered = true;
  if (!s->selected_name.empty()) {
    // Back from the world on the same connection: the re-entry waits a moment, in which
    // Escape keeps the roster.
    _reentry = std::make_pair(ch, DEV_REENTRY_GRACE);
    wait_box->show(std::string(REENTRY_LINE), std::nullopt, BATTLE_INK, "center");
    return;
  }
  _enter_world(ch);
}

void CharSelectScreen::_update_reentry(double dt) {
  if (!_reentry) return;
  _reentry->second -= dt;
  if (_reentry->second > 0) return;
  // The character is copied out first: _enter_world() resets _reentry, which would destroy a
  // character passed by reference from inside it.
  const Character ch = std::exchange(_reentry, std::nullopt)->first;
  wait_box->hide();
  _enter_world(ch);
}

// Decides in a fixed order. A location enters the world at once. Without one, the wait is silent
// while `left` lasts, then shows a line while the client is connected and `give_up` lasts, and
// then gives up. When the connection is down and `left` has run out, the entry goes ahead with a
// default location.
void CharSelectScreen::_update_pending_enter(double dt) {
  if (!_pending_enter) return;
  net::session::Session* s = _sess();
  // Works on a copy that is written back only where the wait goes on. The copy also still names
  // the character after the member has been reset.
  Pending p = *_pending_enter;
  const std::optional<net::session::Location> at = s ? s->location : std::nullopt;
  p.left -= dt;
  p.give_up -= dt;
  if (!at && p.left > 0) {
    _pending_enter = p;
    return;
  }
  const bool up = app->client && app->client->connected();
  if (!at && up && p.give_up > 0) {
    p.left = 0.0;
    _pending_enter = p;
    // The server's refusal text from a battle wait is not overwritten, and a line already showing
    // is not started again every frame.
    if (!_battle_wait && !wait_box->showing()) {
      wait_box->show(std::string(WAITING_LINE), std::nullopt, BATTLE_INK, "center");
    }
    return;
  }
  if (!at && up) {
    roster_lines().warn("no location for {} after {} s; the select is given up", p.ch.name, LOCATION_GIVE_UP);
    _cancel_waits(GAVE_UP_LINE);
    return;
  }
  _pending_enter.reset();
  _stop_battle_wait();
  const net::session::Location spot = at.value_or(net::session::Location{});
  const std::optional<std::string> zone = zone_name_for_map_number(spot.map);
  Place place;
  place.zone_name = zone;
  // The coordinates mean something only on their own map, so they are passed on only when the map
  // has been resolved to a zone.
  if (zone) place.spawn = std::make_pair(static_cast<double>(spot.x), static_cast<double>(spot.y));
  app->enter_world(PlayCharacter{p.ch.id, p.ch.name, p.ch.cls, p.ch.gender, p.ch.level, p.ch.reborn}, place);
}

void CharSelectScreen::_stop_battle_wait() {
  _battle_wait.reset();
  wait_box->hide();
}

// Ends all three waits. The line must be shown last, because _stop_battle_wait() hides the box;
// unlike the waiting lines it is given a time limit.
void CharSelectScreen::_cancel_waits(std::string_view line) {
  _stop_battle_wait();
  _pending_enter.reset();
  _reentry.reset();
  wait_box->show(std::string(line), BACK_LINE_SECONDS, BATTLE_INK, "center");
}

// ---- Input ----------------------------------------------------------------------------------------

void CharSelectScreen::handle_event(const Event& event) {
  // The view is settled before the event is judged, so a key or click goes to the view that the
  // roster calls for now.
  _auto_mode();
  if (event.type == EventType::MOUSEBUTTONDOWN) {
    if (event.button == SDL_BUTTON_LEFT && event.pos) _on_click(*event.pos);
    return;
  }
  if (event.type != EventType::KEYDOWN) return;
  // A running wait claims Escape before either view sees it. In the create view a second Escape is
  // therefore needed to leave.
  if (event.key == SDLK_ESCAPE && (_battle_wait || _pending_enter || _reentry)) {
    logger()->info("the wait to enter the world was cancelled");
    _cancel_waits(CANCELLED_LINE);
    return;
  }
  if (mode == "create") {
    _create_key(event);
  } else {
    _select_key(event);
  }
}

void CharSelectScreen::_on_click(Point pos) {
  const auto& r = roster();
  if (mode == "create") {
    if (_create_back_rect().contains(pos)) {
      _leave_create();
      return;
    }
    // The create view's own Create button: the select view's, in the same place, sends what
    // the panel holds as Return does.
    if (_can_create() && _create_rect().contains(pos)) {
      _submit_create();
      return;
    }
    // Compares squared distances, which needs no root. The callers pass a radius 4 pixels larger
    // than the nominal one, so a near miss still counts.
    auto within = [&](Point c, int radius) {
      const int dx = pos.x - c.x, dy = pos.y - c.y;
      return dx * dx + dy * dy <= radius * radius;
    };
    for (const auto& [cls, centre] : CLASS_CIRCLES) {
      if (within(centre, CIRCLE_R + 4)) {
        new_class = cls;
        return;
      }
    }
    for (int g = 0; g < 2; ++g) {
      if (within(GENDER_POS[static_cast<std::size_t>(g)], GENDER_R + 4)) {
        new_gender = g;
        return;
      }
    }
    return;
  }
  const int rows = std::min(static_cast<int>(r.size()), MAX_CHARS);
  for (int i = 0; i < rows; ++i) {
    if (!_row_rect(i).contains(pos)) continue;
    // The first click on a row selects it and the next one enters. No time limit applies between
    // them, so the row selected when the screen opens enters on its first click.
    if (selected == i) {
      _enter_world(r[static_cast<std::size_t>(i)]);
    } else {
      selected = i;
    }
    return;
  }
  if (_can_create() && _create_rect().contains(pos)) {
    mode = "create";
    return;
  }
  if (_enter_rect().contains(pos)) {
    if (auto ch = _selected_entry()) _enter_world(*ch);
    return;
  }
  if (_back_rect().contains(pos)) {
    _stop_battle_wait();
    app->log_off();
  }
}

void CharSelectScreen::_create_key(const Event& event) {
  // Any key clears the last refusal, even one that types nothing; submitting may set it again.
  create_error.reset();
  if (event.key == SDLK_ESCAPE) {
    _leave_create();
  } else if (event.key == SDLK_BACKSPACE) {
    // The named keys are tested before the typed text, so text carried by their events does not
    // end up in the name.
    new_name = core::text::drop_last(new_name);
  } else if (event.key == SDLK_RETURN || event.key == SDLK_KP_ENTER) {
    _submit_create();
  } else if (!event.unicode.empty() && rules::charnames::typable(new_name, event.unicode)) {
    new_name += event.unicode;
  }
}

void CharSelectScreen::_leave_create() {
  create_error.reset();
  if (!roster().empty()) {
    mode = "select";
    return;
  }
  // Nothing to choose from: Back leaves the way the roster's Back does.
  logger()->info("character creation left with an empty roster: back to the log-in");
  _stop_battle_wait();
  app->log_off();
}

// Checks what can be judged locally first and sends only a name that passes. The view then returns
// to the roster without waiting for the answer: a refusal brings the form back through update().
void CharSelectScreen::_submit_create() {
  const std::string name = core::text::strip(new_name);
  // A blank name, a full roster or no server to ask: nothing is sent and the panel says
  // nothing; the log tells why.
  if (name.empty()) {
    logger()->info("no character created: the name is blank");
    return;
  }
  if (!_can_create()) {
    logger()->info("no character created: the roster is full");
    return;
  }
  if (auto why = rules::charnames::refusal(name)) {
    create_error = *why;
    return;
  }
  if (app->offline() || !app->client || !app->client->connected()) {
    logger()->warn("character {} not created: not connected to the server", name);
    return;
  }
  create_error.reset();
  // Kept because the form is emptied below; update() restores it from here after a refusal.
  _last_create = std::make_tuple(name, new_class, new_gender);
  if (net::session::Session* s = _sess()) {
    s->create_character(name, new_class, new_gender);
    // Noted so that _auto_mode() does not take a roster that is still empty as a reason to reopen
    // the create view.
    _create_sent_at = s->char_lists;
  }
  new_name.clear();
  mode = "select";
  app->request_list_refresh(0.6);
}

// ---- Drawing ----------------------------------------------------------------------------------------

void CharSelectScreen::draw(SDL_Surface* surface) {
  // Repeated here because a roster can arrive in a frame without any event.
  _auto_mode();
  if (mode == "create") {
    _draw_create(surface);
  } else {
    _draw_select(surface);
  }
  if (app->session->state() == SessionState::ERROR && !app->session->status().empty()) {
    auto status = font_sm->render(i18n::ui(app->session->status()), true, front::ink(STATUS_INK));
    // Aligned to the right at x = 792: a text 100 pixels wide starts at 692.
    gfx::blit_blend(status.get(), surface, 792 - status->w, 8);
  }
  wait_box->draw(surface);
}

// Draws from back to front: background, body, frame and rows, then the glow bars under the button
// art and the stars over it.
void CharSelectScreen::_draw_select(SDL_Surface* surface) {
  front::draw_bg(surface, bg_select, BG_FILL);
  const auto& r = roster();
  if (const auto ch = _selected_entry()) _draw_body(surface, ch->role());
  blit_at(_ui(F_FRAME), surface, FRAME_POS);
  const SessionState state = app->session->state();
  // Only these three states hide the rows; in any other, an error included, the roster on hand
  // stays visible.
  if (state != SessionState::HANDSHAKING && state != SessionState::LOGGING_IN &&
      state != SessionState::LOADING_LIST) {
    const int rows = std::min(static_cast<int>(r.size()), MAX_CHARS);
    for (int i = 0; i < rows; ++i) _draw_row(surface, i, r[static_cast<std::size_t>(i)], i == selected);
  }
  const double t = static_cast<double>(front::tick_ms()) / 1000.0;
  std::vector<std::string_view> names;
  if (_can_create()) names.push_back("create");
  names.push_back("back");
  names.push_back("enter");
  for (auto name : names) btn_glowbar.find(name)->second.draw(surface, t, anim.find(name)->second.hover);
  if (_can_create()) blit_at(_ui(F_CREATE), surface, CREATE_ART);
  blit_at(_ui(F_BACK), surface, {_back_rect().x, _back_rect().y});
  blit_at(_ui(F_ENTER), surface, {_enter_rect().x, _enter_rect().y});
  for (auto name : names) {
    btn_star.find(name)->second.draw(surface, t);
    btn_starglow.find(name)->second.draw(surface, t, anim.find(name)->second.hover);
  }
}

void CharSelectScreen::_draw_row(SDL_Surface* surface, int i, const Character& ch, bool is_selected) {
  const Rect row = _row_rect(i);
  if (SDL_Surface* plate = _ui(is_selected ? F_ROW_SELECT(i) : F_ROW_NORMAL(i))) {
    // A plate wider than the row is centred over it: 20 pixels wider starts 10 to the left, and
    // the same offset is used upwards. floor() rounds a negative half down, so a plate 5 narrower
    // gives -3, where integer division would give -2.
    const int off = static_cast<int>(std::floor((plate->w - ROW_W) / 2.0));
    gfx::blit_blend(plate, surface, row.x - off, row.y - off);
  }
  if (SDL_Surface* portrait = _portrait(ch.cls, ch.gender)) {
    const int d = 2 * ROW_PORTRAIT_R;
    gfx::Surface disc = _circle_portrait(portrait, d);
    gfx::blit_blend(disc.get(), surface, row.x + ROW_CIRCLE.x - d / 2, row.y + ROW_CIRCLE.y - d / 2);
  }
  if (!ch.name.empty()) {
    auto name = name_font->render(ch.name, true, front::ink(WHITE));
    gfx::blit_blend(name.get(), surface, row.x + 62, row.y + 6);
  }
  // A reborn character shows both numbers: reborn 2 at level 45 reads "2-45", without a rebirth
  // just "45".
  const std::string level =
      ch.reborn != 0 ? std::to_string(ch.reborn) + "-" + std::to_string(ch.level) : std::to_string(ch.level);
  const std::string line = i18n::ui("Level " + level + "  " + i18n::ui(ch.class_name()));
  auto text = font_sm->render(line, true, front::ink(LEVEL_CLR));
  gfx::blit_blend(text.get(), surface, row.x + 62, row.y + 34);
}

void CharSelectScreen::_draw_create(SDL_Surface* surface) {
  front::draw_bg(surface, bg_create, BG_FILL);
  // The role number packs both choices: class 2 with gender 1 gives 5. _portrait() and
  // _role_text() use the same formula, so all three must change together.
  _draw_body(surface, new_class * 2 + new_gender, CREATE_BODY_ANCHOR);
  for (const auto& [cls, c] : CLASS_CIRCLES) {
    if (SDL_Surface* portrait = _portrait(cls, new_gender)) {
      const int d = CIRCLE_R * 2 - 6;
      gfx::Surface disc = _circle_portrait(portrait, d);
      gfx::blit_blend(disc.get(), surface, c.x - d / 2, c.y - d / 2);
    }
    // Drawn after the portrait, so that the ring lies over its edge.
    if (cls == new_class) front::circle(surface, c, CIRCLE_R + 3, GOLD_HI, 3);
  }
  if (new_gender >= 0 && new_gender < 2) {
    front::circle(surface, GENDER_POS[static_cast<std::size_t>(new_gender)], GENDER_R, GOLD_HI, 2);
  }
  auto cls_name = font->render(i18n::ui(net::session::class_name_of(new_class)), true, front::ink(GOLD));
  gfx::blit_blend(cls_name.get(), surface, PREVIEW_RECT.x + 8, PREVIEW_RECT.y + 4);
  auto gender = font_sm->render(i18n::ui(new_gender == 1 ? "Female" : "Male"), true, front::ink(DIM));
  gfx::blit_blend(gender.get(), surface, PREVIEW_RECT.x + 8, PREVIEW_RECT.y + 30);
  // The description: the role text's second line to its seventh, each cut to its first
  // DESCRIPTION_CHARS characters, as written (untranslated).
  const auto& lines = _role_text(new_class, new_gender);
  for (std::size_t i = 1; i < lines.size() && i <= DESCRIPTION_LINES; ++i) {
    const std::string line = core::text::prefix(lines[i], DESCRIPTION_CHARS);
    if (line.empty()) continue;
    auto text = font_sm->render(line, true, front::ink(WHITE));
    gfx::blit_blend(text.get(), surface, PREVIEW_RECT.x + 8,
                    PREVIEW_RECT.y + 52 + DESCRIPTION_STEP * static_cast<int>(i - 1));
  }
  // The caret blinks once a second: hidden from 0 to 499 ms, shown from 500 to 999 ms.
  const std::string shown = new_name + ((front::tick_ms() / 500) % 2 == 1 ? "|" : "");
  if (!shown.empty()) {
    auto nick = font->render(shown, true, front::ink(WHITE));
    gfx::blit_blend(nick.get(), surface, NICK_RECT.x + 4, NICK_RECT.y + 2);
  }
  if (create_error && !create_error->empty()) {
    // Each line of the refusal starts under the name field and wraps before the window's
    // edge, so a long one is read whole.
    const int room = std::max(1, surface->w - NICK_RECT.x - 4);
    // Counts drawn lines across all parts, so a part that wraps pushes the later ones down, and an
    // empty part leaves a blank line.
    int row = 0;
    for (const std::string& part : core::text::split(*create_error, "\n")) {
      if (part.empty()) {
        ++row;
        continue;
      }
      for (const std::string& piece : wrapped(*font_sm, part, room)) {
        auto text = font_sm->render(piece, true, front::ink(ERROR_INK));
        gfx::blit_blend(text.get(), surface, NICK_RECT.x,
                        NICK_RECT.bottom() + 6 + row * (font_sm->get_linesize() + 1));
        ++row;
      }
    }
  }
  {
    const double t = static_cast<double>(front::tick_ms()) / 1000.0;
    std::vector<std::string_view> names{"create_back"};
    if (_can_create()) names.push_back("create");
    for (auto name : names) btn_glowbar.find(name)->second.draw(surface, t, anim.find(name)->second.hover);
    blit_at(_ui(F_BACK), surface, CREATE_BACK_ART);
    if (_can_create()) blit_at(_ui(F_CREATE), surface, CREATE_ART);
    for (auto name : names) {
      btn_star.find(name)->second.draw(surface, t);
      btn_starglow.find(name)->second.draw(surface, t, anim.find(name)->second.hover);
    }
  }
}

// ---- Hit areas and art --------------------------------------------------------------------------------

bool CharSelectScreen::_can_create() const {
  // MAX_CHARS also caps the rows drawn and clicked, so the roster view has a row for every
  // character that can be created here.
  return static_cast<int>(roster().size()) < MAX_CHARS;
}

// Uses the same areas and conditions as _on_click(), so that the button that lights up is the one
// a click would hit. Keep the two in step.
std::optional<std::string> CharSelectScreen::_hit_button(Point pos) const {
  if (mode == "create") {
    if (_create_back_rect().contains(pos)) return "create_back";
    if (_can_create() && _create_rect().contains(pos)) return "create";
    return std::nullopt;
  }
  if (_can_create() && _create_rect().contains(pos)) return "create";
  if (_back_rect().contains(pos)) return "back";
  if (_enter_rect().contains(pos)) return "enter";
  return std::nullopt;
}

void CharSelectScreen::_draw_body(SDL_Surface* surface, int role, Point anchor) {
  SDL_Surface* body = _body(role);
  if (!body || body->h <= 0) return;
  // Fits the height to BODY_MAX_H but enlarges no further than BODY_MAX_SCALE: a body twice as
  // high as BODY_MAX_H is halved. The anchor is the middle of the bottom edge, so bodies of
  // different heights stand on the same spot.
  const double scale = std::min(static_cast<double>(BODY_MAX_H) / body->h, BODY_MAX_SCALE);
  const int w = std::max(1, static_cast<int>(body->w * scale));
  const int h = std::max(1, static_cast<int>(body->h * scale));
  gfx::Surface scaled = gfx::scale_smooth(body, {w, h});
  gfx::blit_blend(scaled.get(), surface, anchor.x - w / 2, anchor.y - h);
}

// Scales the portrait to a d by d square and clears the pixels outside the inscribed disc. Pixels
// are written as Uint32, which relies on the scaled surface having 32 bits per pixel; rows are
// stepped by pitch because SDL may pad them.
gfx::Surface CharSelectScreen::_circle_portrait(SDL_Surface* port, int d) {
  gfx::Surface p = gfx::scale_smooth(port, {d, d});
  const int c = d / 2;
  const int r = d / 2;
  SDL_LockSurface(p.get());
  for (int y = 0; y < d; ++y) {
    auto* row =
        reinterpret_cast<Uint32*>(static_cast<Uint8*>(p->pixels) + static_cast<std::ptrdiff_t>(y) * p->pitch);
    for (int x = 0; x < d; ++x) {
      const int dx = x - c, dy = y - c;
      // With d = 10 the centre and radius are 5: the corner (0, 0) gives 50 > 25 and is cleared,
      // while (5, 0) gives exactly 25 and stays.
      if (dx * dx + dy * dy > r * r) row[x] = 0;  // outside the disc: fully transparent
    }
  }
  SDL_UnlockSurface(p.get());
  return p;
}

gfx::Surface CharSelectScreen::_load_bg(std::string_view rel) {
  return front::load_bg(*app, rel);
}

SDL_Surface* CharSelectScreen::_ui(int index) {
  return front::ui_frame(*app, UI_SHEET, index, assets::vexa::UI_HUE_ROTATION);
}

SDL_Surface* CharSelectScreen::_portrait(int cls, int gender) {
  // A class the sheet has no head for shows the sheet's last one.
  int index = cls * 2 + gender + PORTRAIT_ROW;
  try {
    auto* store = app->assets ? app->assets->store() : nullptr;
    if (!store) return nullptr;
    if (const auto count = store->archive(PORTRAIT_SHEET).frame_count()) {
      // Tested before the subtraction below, where an unsigned zero minus one would wrap to a huge
      // index.
      if (*count == 0) return nullptr;
      // With 10 frames, index 12 becomes 9. When the sheet gives no frame count, the index is used
      // as it is.
      index = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(index), *count - 1));
    }
  } catch (const std::exception&) {
    return nullptr;
  }
  return front::ui_frame(*app, PORTRAIT_SHEET, index, assets::vexa::UI_HUE_ROTATION);
}

SDL_Surface* CharSelectScreen::_body(int role) {
  auto it = _body_cache.find(role);
  if (it == _body_cache.end()) {
    // A missing body is cached as null too, so it is looked up once per role. The cache holds bare
    // pointers; body_held_ keeps the surfaces behind them alive.
    it = _body_cache.emplace(role, _reborn_body(role)).first;
    if (it->second) body_held_.push_back(gfx::keep_alive(it->second));
  }
  return it->second;
}

// Prefers the role's frame on the leader sheet and falls back to the stock frame of its own body
// sheet, which may also give null.
SDL_Surface* CharSelectScreen::_reborn_body(int role) {
  if (SDL_Surface* s =
          front::ui_frame(*app, LEADER_SHEET, LEADER_REBORN_ROW + role, assets::vexa::UI_HUE_ROTATION)) {
    return s;
  }
  return front::ui_frame(*app, BODY_SHEET(role), BODY_STOCK_FRAME, assets::vexa::UI_HUE_ROTATION);
}

// Cached by role until on_enter() clears the cache. A failed read is stored as an empty list, so
// the file is not tried again on every frame. Class 1 with gender 1 reads "role3.txt".
const std::vector<std::string>& CharSelectScreen::_role_text(int cls, int gender) {
  const int role = cls * 2 + gender;
  if (auto it = _role_cache.find(role); it != _role_cache.end()) return it->second;
  std::vector<std::string> lines;
  try {
    auto* store = app->assets ? app->assets->store() : nullptr;
    if (store) {
      const std::string raw =
          (store->install() / "download" / ("role" + std::to_string(role) + ".txt")).read_bytes();
      lines = _clean_role_text(raw);
    }
  } catch (const std::exception& e) {
    logger()->debug("no class description for role {}: {}", role, e.what());
  }
  return _role_cache.emplace(role, std::move(lines)).first->second;
}

}  // namespace ks2::client::screens::charselect
