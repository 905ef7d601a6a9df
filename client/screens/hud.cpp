/*
 * Draws the in-game overlay (the orb with its grooves, the toolbar strip, the information cluster
 * and the party column) and turns mouse events over it into action strings for a callback. Game
 * state comes through a feed callback as a HudFeed snapshot that the methods ask for when they
 * need it; by default session_feed fills it from the application's session. The constructor loads
 * the art and builds the groove layers, and a piece that fails to load stays null and is skipped
 * or replaced when drawing. Events set the hover and pressed names that the drawing then reads, so
 * both sides use the same anchors. steady_look, parts and next_change report what the picture
 * depends on and when time alone will alter it.
 */
#include "client/screens/hud.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "client/assets/vexa/vexa.h"
#include "client/i18n/ui.h"
#include "client/net/session.h"
#include "client/platform/paths.h"
#include "client/shell/app.h"
#include "client/ui/panels/common.h"
#include "client/ui/text.h"
#include "core/log.h"
#include "rules/items/families.h"

namespace ks2::client::screens::hud {

namespace {

// Only an event with a position counts, so callers read e.pos after this test without checking it
// again.
bool is_press(const Event& e, int button) {
  return e.type == EventType::MOUSEBUTTONDOWN && e.button == button && e.pos.has_value();
}
bool is_release(const Event& e, int button) {
  return e.type == EventType::MOUSEBUTTONUP && e.button == button && e.pos.has_value();
}

// A null source draws nothing, so callers can pass art that failed to load.
void blit_at(SDL_Surface* src, SDL_Surface* dst, int x, int y) {
  if (src) gfx::blit_blend(src, dst, x, y);
}

// Blits the area (0, 0, w, h) of `src` at (x, y), blending by its alpha.
void blit_part(SDL_Surface* src, SDL_Surface* dst, int x, int y, int w, int h) {
  if (!src || w <= 0 || h <= 0) return;
  SDL_Rect from{0, 0, w, h};
  // SDL reads only x and y of the target rectangle and writes the clipped result back into it, so
  // it has to be a local variable.
  SDL_Rect to{x, y, 0, 0};
  SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
  SDL_BlitSurface(src, &from, dst, &to);
}

// A copy of `src` with `add` added to red, green and blue (capped at 255).
gfx::Surface lightened(SDL_Surface* src, gfx::Rgba add) {
  gfx::Surface copy = gfx::copy_surface(src);
  for (int y = 0; y < copy->h; ++y)
    for (int x = 0; x < copy->w; ++x) {
      gfx::Rgba p = gfx::pixel(copy.get(), x, y);
      // The sum is an int, so the cap applies before narrowing: 230 + 60 gives 290 and is stored
      // as 255 instead of wrapping to 34. Alpha stays as it was.
      p.r = static_cast<std::uint8_t>(std::min(255, p.r + add.r));
      p.g = static_cast<std::uint8_t>(std::min(255, p.g + add.g));
      p.b = static_cast<std::uint8_t>(std::min(255, p.b + add.b));
      gfx::set_pixel(copy.get(), x, y, p);
    }
  return copy;
}

void draw_text(SDL_Surface* dst, ui::MixedFont& font, std::string_view s, int x, int y) {
  if (s.empty()) return;
  if (ui::SurfacePtr t = font.render(s, false, TEXT_COLOR)) blit_at(t.get(), dst, x, y);
}

}  // namespace

// ---- the feed ----

HudFeed session_feed(App& app) {
  // Without a session, or when real() gives none, the feed goes back with its defaults, so the HUD
  // can be drawn before any game state exists.
  HudFeed f;
  if (!app.session) return f;
  net::Session* s = app.session->real();
  if (!s) return f;
  f.vitals = s->vitals;
  f.reserve = s->reserve;
  f.effects = s->effects;
  f.now = s->clock();
  f.letters = s->postbox.size();
  // The party is copied only while the session says it is in one; otherwise the field keeps its
  // default.
  if (s->in_party()) f.party = s->party;
  f.friend_mail = !s->friend_mail.empty();
  if (const auto pet = s->battle_pet()) {
    // The experience pair is 64 bits unsigned on the wire; the grooves only need its share.
    const auto wide = [](std::uint64_t v) {
      // Without the cap, a figure above the signed maximum would turn negative and its groove
      // would be drawn empty.
      return static_cast<std::int64_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::int64_t>::max()));
    };
    f.battle_pet = PetBars{pet->hp, pet->max_hp, wide(pet->exp), wide(pet->level_exp), pet->mp, pet->max_mp};
  }
  f.guild_applicants = s->guild_applicants_waiting();
  return f;
}

std::filesystem::path data_dir() {
  return paths::client_data_dir();
}

// Minutes are not carried into hours: 65 gives "1:05" and 3675 gives "61:15".
std::string timer_label(std::int64_t left) {
  const std::int64_t sec = left % 60;
  return std::to_string(left / 60) + ":" + (sec < 10 ? "0" : "") + std::to_string(sec);
}

std::int64_t seconds_left(double end, double now) {
  const double left = end - now;
  // Written as a negated range test so that NaN, which fails every comparison, also gives 0. The
  // bound keeps the cast below within range.
  if (!(left > -1e15 && left < 1e15)) return 0;
  // Cut toward zero: 0.9 seconds left counts as 0, so a timer disappears as it enters its last
  // second.
  return static_cast<std::int64_t>(std::trunc(left));
}

double frac(double cur, double cap) {
  // A cap of zero means there is no figure yet; the groove is then empty and the division is
  // avoided.
  if (cap == 0.0) return 0.0;
  return std::clamp(cur / cap, 0.0, 1.0);
}

// Shades a row by its height t, 0 at y0 and 1 at y0 + span. The tint darkens from 1.05 to 0.50 of
// itself, and a highlight centred at t = 0.22 mixes in up to half white, fading out 0.18 to either
// side. A channel of 200 at t = 0.22 becomes 185.8, then 220. span must not be 0.
gfx::Rgba reserve_row_colour(std::array<double, 3> tint, int y, int y0, int span) {
  const double t = std::clamp(static_cast<double>(y - y0) / span, 0.0, 1.0);
  const double lift = std::max(0.0, 1.0 - std::abs(t - 0.22) / 0.18) * 0.5;
  std::array<std::uint8_t, 3> out{};
  for (int i = 0; i < 3; ++i) {
    double c = tint[static_cast<std::size_t>(i)] * (1.05 - 0.55 * t);
    c = c + (255.0 - c) * lift;
    // The clamp is needed at the top row, where a channel of 255 times 1.05 is about 268 and would
    // not fit a byte.
    out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::clamp(c, 0.0, 255.0));
  }
  return {out[0], out[1], out[2], 255};
}

// ---- construction ----

HUD::HUD(App& app_, ui::Character character_, OnAction on_action_, Feed feed)
    : app(app_), character(std::move(character_)), on_action(std::move(on_action_)), feed_(std::move(feed)) {
  // The default feed captures this object's address, so it is valid only while the HUD stays where
  // it was built.
  if (!feed_) feed_ = [this] { return session_feed(app); };
  auto* a = store();
  orb = _try(a, SHEET, 0);
  info = _try(a, SHEET, 1);
  toolbar = _try(a, SHEET, 2);
  weather = _try(a, WEATHER_SHEET, 0);
  if (orb && a) {
    try {
      // The decoded pixels are kept beyond this block, because _reserve_layer tests them again
      // when it first builds a layer.
      _frame0 = a->archive(SHEET).decode(0, _H, false);
      // Filled apart and moved in whole, so a throw part way leaves no partial set of grooves;
      // _draw_orb then skips those it cannot find.
      std::map<std::string_view, BarLayers> built;
      for (const BarSpec& spec : BAR_SPEC) {
        SDL_Surface* fill = _load_fill(spec.name, spec.fill_frame);
        built.emplace(spec.name,
                      _build_bar(*_frame0, fill, spec.ax, spec.ay, {spec.x0, spec.y0, spec.x1, spec.y1}));
      }
      bar_layers = std::move(built);
    } catch (const std::exception& e) {
      core::log::get("ks2.hud")->debug("groove layers not built: {}", e.what());
      bar_layers.clear();
    }
  }
  // Has to come after the orb is loaded, as set_reborn returns at once while orb is null.
  set_reborn(character.reborn);
  f_text = ui::fonts::sysfont("microsoftsansserif", 10);
  ring = _try(a, SHEET, PARTY_RING_FRAME);
  // A row is added even when both its frames are missing, so an index into _tabs stays the channel
  // number and _draw_chat_tab can draw its substitute plate.
  for (const TabChannel& row : TAB_CHANNELS)
    _tabs.emplace_back(_try(a, TAB_SHEET, row.normal), _try(a, TAB_SHEET, row.pressed));
  for (const auto& [part, table] :
       {std::pair<std::string_view, std::span<const ButtonRow>>{"toolbar", TOOLBAR_BUTTONS},
        std::pair<std::string_view, std::span<const ButtonRow>>{"info", INFO_BUTTONS}}) {
    for (const ButtonRow& row : table) {
      SDL_Surface* h = _try(a, TAB_SHEET, row.hover_frame);
      // The hover frame's size is the button's hit box, so a button without one is left out and
      // the stored hover pointers are never null.
      if (!h) continue;
      SDL_Surface* p = _try(a, TAB_SHEET, row.pressed_frame);
      const Point hover_at{row.hover_anchor.x, row.hover_anchor.y};
      const Point pressed_at{row.pressed_anchor.x, row.pressed_anchor.y};
      // A missing pressed frame is replaced by the hover frame, which is then drawn at the pressed
      // anchor.
      _buttons.emplace_back(row.name, Button{part, h, hover_at, p ? p : h, pressed_at});
    }
  }
}

assets::loader::AssetStore* HUD::store() const {
  return app.assets ? app.assets->store() : nullptr;
}

// Finds nothing for a button dropped in the constructor, so callers test for null before using it.
const HUD::Button* HUD::button(std::string_view name) const {
  for (const auto& [n, b] : _buttons)
    if (n == name) return &b;
  return nullptr;
}

// Gives the origin that a part's anchors count from: the top of the toolbar strip, the fixed
// corner of the information cluster, or for other parts a screen SCREEN_H high that stands on the
// bottom edge. The last is {0, 0} when sh equals SCREEN_H.
Point HUD::_part_offset(std::string_view part, int sh) {
  if (part == "toolbar") return {0, sh - TOOLBAR_H};
  if (part == "info") return INFO_POS;
  return {0, sh - SCREEN_H};
}

// Turns a missing store, a missing index and a failed load alike into null, which is what makes
// each piece of art optional.
SDL_Surface* HUD::_try(assets::loader::AssetStore* assets, std::string_view rel, std::optional<int> idx) {
  if (!assets || !idx) return nullptr;
  try {
    return _hold(assets->frame(rel, *idx, _H));
  } catch (const std::exception&) {
    return nullptr;
  }
}

// The members keep bare pointers to frames, so what keep_alive returns is stored in held_, once
// per frame however often that frame is asked for.
SDL_Surface* HUD::_hold(SDL_Surface* frame) {
  if (frame && !held_.contains(frame)) held_.emplace(frame, gfx::keep_alive(frame));
  return frame;
}

void HUD::set_reborn(int reborn) {
  if (_portrait_reborn == reborn || !orb) return;
  // Recorded before the load, so a portrait that fails is not tried again until the value changes.
  _portrait_reborn = reborn;
  try {
    auto* a = store();
    const auto& sheet = a->archive(HEAD_SHEET);
    const auto* mda = dynamic_cast<const assets::vexa::MDAFile*>(&sheet);
    const int count = mda ? static_cast<int>(mda->size()) : 0;
    // A sheet of 16 or more heads has a second set of 8 for reborn characters: role 3 with reborn
    // 1 takes head 11. A smaller sheet keeps head 3, and the next line caps the index at the last
    // head.
    int index = character.role() + (reborn >= 1 && count >= 16 ? 8 : 0);
    index = std::min(index, count - 1);
    portrait = _hold(a->frame(HEAD_SHEET, index, _H));
  } catch (const std::exception&) {
    portrait = nullptr;
  }
}

// The order is back to front: the toolbar goes down first, and the tab, the button overlays and
// the flashes are painted over it.
void HUD::draw(SDL_Surface* surface, std::string_view zone_name, Point coord) {
  const int sh = surface->h;
  // Placed by the bitmap's own height, so its lower edge meets the bottom of the surface.
  if (toolbar) blit_at(toolbar, surface, 0, sh - toolbar->h);
  _draw_orb(surface);
  _draw_party_column(surface);
  _draw_topright(surface, zone_name, coord);
  _draw_chat_tab(surface, sh);
  _draw_button_overlay(surface, sh);
  _draw_flash(surface, sh);
}

namespace {

// The buttons that flash while their row waits, in drawing order.
constexpr std::array<std::pair<std::string_view, bool (HUD::*)() const>, 3> FLASH_ROWS{{
    {"banner", &HUD::applicants_waiting},
    {"chat", &HUD::mail_waiting},
    {"shield", &HUD::guild_applicants_waiting},
}};

}  // namespace

// Gives a key for everything except what parts() covers. The feed is compared with the last one
// seen and a change raises a counter, so the key stays short however much the feed holds.
std::string HUD::steady_look() {
  HudFeed f = feed_();
  // The timers' seconds are their part's; only which timers run is the rest's.
  for (auto& [id, end] : f.effects) end = 0.0;
  // The clock differs at nearly every call; left in, it would raise the counter each time.
  f.now = 0.0;
  if (!_looked || !(*_looked == f)) {
    _looked = std::move(f);
    ++_look_gen;
  }
  // Only whether something waits belongs here; the lit or dark half of the blink is in the keys of
  // parts().
  const bool flashing = applicants_waiting() || mail_waiting() || guild_applicants_waiting();
  std::string key = std::to_string(_look_gen);
  key += '|' + hover.value_or("-") + '|' + pressed.value_or("-");
  key += _bf_hover ? 'h' : '-';
  key += _bf_pressed ? 'p' : '-';
  key += flashing ? 'F' : '-';
  key += '|' + std::to_string(_portrait_reborn.value_or(-1));
  key += "|c" + std::to_string(channel);  // the tab's channel, set by a pick or a whisper target
  return key;
}

// Returns one entry per flash row and then one for the timers, always in the same order, so keys
// can be compared position by position. The areas are for a frame SCREEN_H high, and a button that
// did not load gives an empty area.
std::vector<UiPart> HUD::parts() {
  std::vector<UiPart> out;
  const bool lit = lit_phase();
  for (const auto& [name, waiting] : FLASH_ROWS) {
    const std::optional<Rect> r = _flash_area(name, SCREEN_H);
    const SDL_Rect area = r ? SDL_Rect{r->x, r->y, r->w, r->h} : SDL_Rect{};
    // Uses the same two tests as _draw_flash, so the key turns to "L" exactly when the glow is
    // due.
    out.push_back({area, _flash_shown(name, waiting) && lit ? "L" : "-"});
  }
  const Rect t = _timers_area();
  out.push_back({SDL_Rect{t.x, t.y, t.w, t.h}, _timers_key(feed_())});
  return out;
}

std::string HUD::look() {
  std::string key = steady_look();
  for (const UiPart& p : parts()) key += '|' + p.key;
  return key;
}

// Returns the seconds until the picture changes by itself, the sooner of the next blink and the
// next timer tick, or nothing when neither is running.
std::optional<double> HUD::next_change() const {
  std::optional<double> due;
  const auto sooner = [&due](double s) { due = std::min(due.value_or(s), s); };
  if (applicants_waiting() || mail_waiting() || guild_applicants_waiting()) {
    // The end of the current half of the blink. Were the rate 2 and _flash_t 1.3, floor(2.6) + 1
    // is 3, and 3 / 2 = 1.5 leaves 0.2 seconds.
    const double next = (std::floor(_flash_t * PARTY_FLASH_HZ) + 1.0) / PARTY_FLASH_HZ;
    sooner(std::isfinite(next) ? std::max(0.0, next - _flash_t) : 0.0);
  }
  const HudFeed f = feed_();
  for (const auto& [id, end] : f.effects) {
    // A timer shows whole seconds left: it changes as the time left passes a whole second.
    const double left = end - f.now;
    // With 12.3 seconds left the label changes in 0.3. With exactly 12.0 the result is 0, because
    // the cut value drops to 11 the moment time moves on.
    if (left > 0.0 && left < 1e15) sooner(left - std::floor(left));
  }
  return due;
}

// ---- input ----

std::optional<std::string> HUD::_hit(Point pos) const {
  // Names the target under a point; the first match wins, in the order buttons, orb buttons,
  // channel tab, envelope. Positions are taken in a frame SCREEN_H high, not from a surface.
  for (const auto& [name, b] : _buttons) {
    const Point o = _part_offset(b.part, SCREEN_H);
    if (Rect{o.x + b.hover_anchor.x, o.y + b.hover_anchor.y, b.hover->w, b.hover->h}.contains(pos))
      return std::string(name);
  }
  for (const OrbButton& ob : ORB_BUTTONS) {
    const double dx = pos.x - (ORB_POS.x + ob.cx), dy = pos.y - (ORB_POS.y + ob.cy);
    // Compares squared distances, which avoids a root; a point exactly on the rim counts as
    // inside.
    if (dx * dx + dy * dy <= ob.r * ob.r) return std::string(ob.name);
  }
  if (!_tabs.empty() && Rect{TAB_POS.x, TAB_POS.y, TAB_PLATE.x, TAB_PLATE.y}.contains(pos)) return "channel";
  if (auto r = envelope_rect(); r && r->contains(pos)) return "inbox";
  return std::nullopt;
}

// Wider than _hit: plain chrome and the party rows count as covered although a click there
// activates nothing.
bool HUD::covers(Point pos) const {
  for (const Rect& r : CHROME_RECTS)
    if (r.contains(pos)) return true;
  if (_hit(pos)) return true;
  for (const Rect& r : _party_rects())
    if (r.contains(pos)) return true;
  return false;
}

// Returns true when the HUD consumes the event. A left click fires on release and only over the
// target it began on, while a right press on a groove acts at once.
bool HUD::handle_event(const Event& event) {
  if (event.type == EventType::MOUSEMOTION && event.pos) {
    hover = _hit(*event.pos);
    return hover.has_value();
  }
  if (is_press(event, SDL_BUTTON_LEFT)) {
    pressed = _hit(*event.pos);
    return pressed.has_value();
  }
  if (is_release(event, SDL_BUTTON_LEFT)) {
    // A left release ends every gesture: one begun on the fight's friends button before
    // the fight ended must not fire in the next fight.
    _bf_pressed = false;
    // Moving out of an optional leaves it engaged, so the reset is needed. It comes before
    // _activate so that a callback sees no press under way.
    std::optional<std::string> name = std::move(pressed);
    pressed.reset();
    if (name && _hit(*event.pos) == name) _activate(*name);
    // The release is consumed even when the pointer has left the target, as the press was consumed
    // too.
    return name.has_value();
  }
  if (is_press(event, SDL_BUTTON_RIGHT)) {
    const auto groove = bar_at(*event.pos);
    // The action carries the groove's name, such as "drink:php".
    if (groove && on_action) on_action("drink:" + std::string(*groove));
    return groove.has_value();
  }
  return false;
}

void HUD::_activate(const std::string& name) {
  if (name == "channel" && !_tabs.empty()) {
    if (on_action) on_action("channel_menu");
    return;
  }
  // Names beginning with "quick" go out unchanged; the other window buttons are translated through
  // BUTTON_WINDOWS.
  if (name.starts_with("quick") && on_action) {
    on_action(name);
    return;
  }
  for (const auto& [button, key] : BUTTON_WINDOWS)
    if (button == name && on_action) on_action(std::string(key));
  // A button listed here opens nothing itself: its line is logged and handed to on_idle when that
  // is set.
  for (const auto& [button, line] : IDLE_BUTTONS) {
    if (button != name) continue;
    core::log::get("ks2.hud")->info("HUD button {}: {}", name, line);
    if (on_idle) on_idle(std::string(line));
  }
}

// Forgets both kinds of press, so the release that follows activates nothing.
void HUD::cancel_press() {
  pressed.reset();
  _bf_pressed = false;
}

// ---- grooves ----

SDL_Surface* HUD::_load_fill(std::string_view name, int fi) {
  // A groove listed in BAKED_FILLS takes its picture from the data directory; when that file does
  // not load, control falls through to the sheet's frame.
  for (const auto& [groove, file] : BAKED_FILLS) {
    if (groove != name) continue;
    const std::filesystem::path path = data_dir() / file;
    if (SDL_Surface* loaded = IMG_Load(path.c_str())) {
      gfx::Surface owned = gfx::copy_surface(loaded);
      SDL_FreeSurface(loaded);
      SDL_SetSurfaceBlendMode(owned.get(), SDL_BLENDMODE_BLEND);
      owned_.push_back(std::move(owned));
      // The caller gets the address of the surface, not of the vector element, so it stays valid
      // when owned_ grows.
      return owned_.back().get();
    }
  }
  SDL_Surface* frame = _try(store(), SHEET, fi);
  // The clean-up works on an owned copy, because the sheet's frame is held by the store and may be
  // drawn elsewhere.
  if (frame && (name == "pexp" || name == "exp")) {
    owned_.push_back(_despeckle(frame));
    return owned_.back().get();
  }
  return frame;
}

// Evens out each row of a fill: a pixel whose channels differ from the row's median colour by more
// than 150 in total takes the median and keeps its alpha. With a median of (200, 160, 40), white
// differs by 365 and is replaced, while (180, 150, 30) differs by 40 and stays. It relies on most
// of a row having nearly one colour.
gfx::Surface HUD::_despeckle(SDL_Surface* surf) {
  gfx::Surface copy = gfx::copy_surface(surf);
  const int w = copy->w, h = copy->h;
  std::vector<gfx::Rgba> row(static_cast<std::size_t>(w));
  std::array<std::vector<int>, 3> ch;
  for (auto& c : ch) c.resize(static_cast<std::size_t>(w));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const gfx::Rgba p = gfx::pixel(copy.get(), x, y);
      // The row is kept apart because nth_element below reorders the channel lists, which then no
      // longer match x.
      row[static_cast<std::size_t>(x)] = p;
      ch[0][static_cast<std::size_t>(x)] = p.r;
      ch[1][static_cast<std::size_t>(x)] = p.g;
      ch[2][static_cast<std::size_t>(x)] = p.b;
    }
    std::array<int, 3> m{};
    for (int i = 0; i < 3; ++i) {
      auto& v = ch[static_cast<std::size_t>(i)];
      std::nth_element(v.begin(), v.begin() + w / 2, v.end());
      m[static_cast<std::size_t>(i)] = v[static_cast<std::size_t>(w / 2)];
    }
    for (int x = 0; x < w; ++x) {
      const gfx::Rgba p = row[static_cast<std::size_t>(x)];
      if (std::abs(p.r - m[0]) + std::abs(p.g - m[1]) + std::abs(p.b - m[2]) > 150)
        gfx::set_pixel(copy.get(), x, y,
                       {static_cast<std::uint8_t>(m[0]), static_cast<std::uint8_t>(m[1]),
                        static_cast<std::uint8_t>(m[2]), p.a});
    }
  }
  return copy;
}

// Makes two band-sized layers: navy in the holes of the orb art, and the fill cut to those same
// holes. Drawn one over the other, they leave the rim of the art untouched.
HUD::BarLayers HUD::_build_bar(const assets::loader::Frame& frame0, SDL_Surface* fill, int ax, int ay,
                               std::array<int, 4> band) {
  const auto [x0, y0, x1, y1] = band;
  // Both corners belong to the band, hence the + 1: from 10 to 19 is 10 pixels.
  const int w = x1 - x0 + 1, h = y1 - y0 + 1;
  BarLayers out;
  out.band = {x0, y0, w, h};
  out.navy = gfx::make_surface({w, h}, true);
  std::vector<bool> mask(static_cast<std::size_t>(w * h), false);
  for (int yy = 0; yy < h; ++yy)
    for (int xx = 0; xx < w; ++xx) {
      const int X = x0 + xx, Y = y0 + yy;
      const double dx = X - PAW_DISC_CX, dy = Y - PAW_DISC_CY;
      // The disc in the middle of the orb is left out, or holes in it would be painted as part of
      // a groove.
      if (dx * dx + dy * dy < PAW_DISC_R * PAW_DISC_R) continue;
      // A band may reach past the frame; without this test the index below would run out of the
      // pixel array.
      if (X < 0 || Y < 0 || X >= frame0.width || Y >= frame0.height) continue;
      // Rows follow one another with four bytes per pixel: in a frame 100 wide, pixel (3, 2)
      // starts at byte 812.
      const std::size_t at = (static_cast<std::size_t>(Y) * static_cast<std::size_t>(frame0.width) +
                              static_cast<std::size_t>(X)) *
                             4;
      if (!is_hole(frame0.rgba[at], frame0.rgba[at + 1], frame0.rgba[at + 2], frame0.rgba[at + 3])) continue;
      gfx::set_pixel(out.navy.get(), xx, yy, EMPTY_NAVY);
      mask[static_cast<std::size_t>(yy * w + xx)] = true;
    }
  out.fill_rel_x = ax - x0;
  // Without a fill, fill_masked stays null and _draw_orb shows only the empty groove.
  if (!fill) return out;
  out.fill_masked = gfx::make_surface({w, h}, true);
  gfx::blit_copy(fill, out.fill_masked.get(), ax - x0, ay - y0);
  // The copy brought in the whole fill rectangle, so whatever lies outside the holes is made
  // transparent again.
  for (int yy = 0; yy < h; ++yy)
    for (int xx = 0; xx < w; ++xx)
      if (!mask[static_cast<std::size_t>(yy * w + xx)])
        gfx::set_pixel(out.fill_masked.get(), xx, yy, {0, 0, 0, 0});
  // The fill's own width, not the band's, is what _draw_orb multiplies by the ratio.
  out.fill_w = fill->w;
  return out;
}

// The keys with a leading p are the character's own and the bare ones the battle pet's. Before any
// vitals arrive, the character's health and mana read as full and its experience as empty; without
// a pet, its three grooves are empty.
std::map<std::string_view, double> HUD::bar_ratios() const {
  const HudFeed f = feed_();
  std::map<std::string_view, double> out;
  const auto& v = f.vitals;
  if (!v) {
    out["php"] = 1.0;
    out["pexp"] = 0.0;
    out["pmp"] = 1.0;
  } else {
    out["php"] = frac(static_cast<double>(v->hp), v->max_hp);
    out["pexp"] = frac(static_cast<double>(v->exp), static_cast<double>(v->level_exp));
    out["pmp"] = frac(static_cast<double>(v->mp), v->max_mp);
  }
  const auto& p = f.battle_pet;
  out["hp"] = p ? frac(static_cast<double>(p->hp), static_cast<double>(p->max_hp)) : 0.0;
  out["exp"] = p ? frac(static_cast<double>(p->exp), static_cast<double>(p->level_exp)) : 0.0;
  out["mp"] = p ? frac(static_cast<double>(p->mp), static_cast<double>(p->max_mp)) : 0.0;
  return out;
}

std::optional<std::string_view> HUD::bar_at(Point pos) const {
  // The paw disc is the pet orb's own: a right press strictly inside it drinks nothing,
  // as no groove pixel lies there, although the pet bands' rectangles reach over it.
  const double dx = pos.x - (ORB_POS.x + PAW_DISC_CX), dy = pos.y - (ORB_POS.y + PAW_DISC_CY);
  const bool on_disc = dx * dx + dy * dy < PAW_DISC_R * PAW_DISC_R;
  // The experience grooves are not listed, so a right press on them finds nothing. Where bands
  // overlap, the earlier name wins.
  for (std::string_view name : {"php", "pmp", "hp", "mp"}) {
    for (const BarSpec& s : BAR_SPEC) {
      if (s.name != name) continue;
      if (!Rect{ORB_POS.x + s.x0, ORB_POS.y + s.y0, s.x1 - s.x0, s.y1 - s.y0}.contains(pos)) continue;
      if (on_disc) continue;
      return s.name;
    }
  }
  return std::nullopt;
}

// ---- strip and overlays ----

void HUD::_draw_chat_tab(SDL_Surface* surface, int sh) {
  if (_tabs.empty()) return;
  // The clamp keeps a channel number outside the table from reading past its end.
  const std::size_t at = static_cast<std::size_t>(std::clamp(channel, 0, static_cast<int>(_tabs.size()) - 1));
  const auto [normal, down] = _tabs[at];
  // The pressed look needs the pointer still on the tab, so dragging off shows that a release will
  // do nothing.
  SDL_Surface* image = (pressed == "channel" && hover == "channel" && down) ? down : normal;
  const Point pos{TAB_POS.x, sh - SCREEN_H + TAB_POS.y};
  // Declared out here because image may point into it until the final blit; inside the block below
  // it would be freed too early.
  gfx::Surface plate;
  if (!image) {
    plate = gfx::make_surface({TAB_PLATE.x, TAB_PLATE.y}, false);
    gfx::fill(plate.get(), {16, 24, 72, 255});
    for (int x = 0; x < plate->w; ++x) {
      gfx::set_pixel(plate.get(), x, 0, {108, 148, 224, 255});
      gfx::set_pixel(plate.get(), x, plate->h - 1, {108, 148, 224, 255});
    }
    for (int y = 0; y < plate->h; ++y) {
      gfx::set_pixel(plate.get(), 0, y, {108, 148, 224, 255});
      gfx::set_pixel(plate.get(), plate->w - 1, y, {108, 148, 224, 255});
    }
    const SDL_Rect box{0, 0, plate->w, plate->h};
    ui::text::blit_in(plate.get(), box, TAB_CHANNELS[at].label, ui::Colour{240, 208, 120},
                      ui::text::SIZE_SMALL, "center");
    image = plate.get();
  }
  gfx::Surface lit;
  if (hover == "channel") {
    // Brightens a copy, as the frame itself is shared and has to keep its colours for the next
    // draw.
    lit = lightened(image, TAB_HOVER_ADD);
    image = lit.get();
  }
  blit_at(image, surface, pos.x, pos.y);
}

void HUD::_draw_button_overlay(SDL_Surface* surface, int sh) {
  // The channel tab draws its own highlight in _draw_chat_tab. hover may also name an orb button
  // or the envelope, so the lookup after this can find nothing.
  if (!hover || *hover == "channel") return;
  const Button* b = button(*hover);
  if (!b) return;
  const Point o = _part_offset(b->part, sh);
  if (pressed == hover)
    blit_at(b->pressed, surface, o.x + b->pressed_anchor.x, o.y + b->pressed_anchor.y);
  else
    blit_at(b->hover, surface, o.x + b->hover_anchor.x, o.y + b->hover_anchor.y);
}

// Repaints the bottom strip alone, in the order draw uses. The clip keeps art that reaches above
// the strip from being blended a second time there.
void HUD::draw_strip(SDL_Surface* surface) {
  const int sw = surface->w, sh = surface->h;
  SDL_Rect old;
  SDL_GetClipRect(surface, &old);
  const SDL_Rect strip{0, sh - TOOLBAR_H, sw, TOOLBAR_H};
  SDL_Rect clip;
  // Cuts the strip to the clip already set, so a caller's limits hold; with no overlap it returns
  // before the clip has been changed.
  if (!SDL_IntersectRect(&old, &strip, &clip)) return;
  SDL_SetClipRect(surface, &clip);
  if (toolbar) blit_at(toolbar, surface, 0, sh - toolbar->h);
  _draw_chat_tab(surface, sh);
  _draw_button_overlay(surface, sh);
  _draw_flash(surface, sh);
  SDL_SetClipRect(surface, &old);
}

// ---- orbs ----

const HUD::ReserveLayer& HUD::_reserve_layer(std::string_view name, SDL_Surface* navy, int fill_rel_x,
                                             int fill_w) {
  // Each layer is built once per name, so the other arguments matter only on the first call.
  if (auto it = _reserve_layers.find(name); it != _reserve_layers.end()) return it->second;
  const int ext = RESERVE_EXTEND;
  // The layer has ext more columns than the band, all on its left: column x here is column x - ext
  // of the band.
  const int bw = navy->w, h = navy->h, w = bw + ext;
  // at() throws for an unknown name; _draw_orb calls this only for a groove it has found in
  // bar_layers.
  const Rect band = bar_layers.at(name).band;
  std::vector<bool> inside(static_cast<std::size_t>(w * h), false), soft(inside);
  auto at = [w](int x, int y) { return static_cast<std::size_t>(y * w + x); };
  for (int y = 0; y < h; ++y)
    for (int x = ext; x < w; ++x) soft[at(x, y)] = gfx::pixel(navy, x - ext, y).a > 0;
  // Without the decoded art, the navy pixels serve as the inside, and no soft edge is left after
  // the subtraction below.
  if (!_frame0) {
    inside = soft;
  } else {
    const auto& f = *_frame0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int X = band.x - ext + x, Y = band.y + y;
        if (X < 0 || Y < 0 || X >= f.width || Y >= f.height) continue;
        const std::size_t p =
            (static_cast<std::size_t>(Y) * static_cast<std::size_t>(f.width) + static_cast<std::size_t>(X)) *
            4;
        inside[at(x, y)] = is_reserve_inside(f.rgba[p], f.rgba[p + 1], f.rgba[p + 2], f.rgba[p + 3]);
      }
  }
  const int rel = fill_rel_x + ext;
  // The shading's top and bottom are measured in the column at the middle of the fill, held within
  // the layer.
  const int mid = std::min(w - 1, rel + fill_w / 2);
  int y0 = -1, y1 = -1;
  if (mid >= 0)
    for (int y = 0; y < h; ++y)
      if (inside[at(mid, y)]) {
        if (y0 < 0) y0 = y;
        y1 = y;
      }
  // No inside pixel in that column: the shading runs over the full height.
  if (y0 < 0) {
    y0 = 0;
    y1 = h - 1;
  }
  // Kept at 1 or more because reserve_row_colour divides by it.
  const int span = std::max(1, y1 - y0);
  // What remains soft are groove pixels outside the solid area; they get a weaker colour as an
  // edge.
  for (std::size_t i = 0; i < soft.size(); ++i) soft[i] = soft[i] && !inside[i];
  // Finds one past the last column that holds a pixel, so that a full reserve ends where the
  // groove does and not in blank columns.
  int length = w;
  for (int x = w - 1; x >= 0; --x) {
    bool any = false;
    for (int y = 0; y < h && !any; ++y) any = inside[at(x, y)] || soft[at(x, y)];
    if (any) {
      length = x + 1;
      break;
    }
  }
  std::array<double, 3> tint{255, 150, 40};
  for (const auto& [n, t] : RESERVE_TINTS)
    if (n == name) tint = t;
  ReserveLayer entry;
  entry.layer = gfx::make_surface({w, h}, true);
  entry.ext = ext;
  entry.length = length;
  for (int y = 0; y < h; ++y) {
    const gfx::Rgba c = reserve_row_colour(tint, y, y0, span);
    // The edge is 45 parts row colour to 55 parts navy: 200 over a navy channel of 20 would give
    // 90 + 11 = 101.
    const gfx::Rgba s{static_cast<std::uint8_t>(0.45 * c.r + 0.55 * EMPTY_NAVY.r),
                      static_cast<std::uint8_t>(0.45 * c.g + 0.55 * EMPTY_NAVY.g),
                      static_cast<std::uint8_t>(0.45 * c.b + 0.55 * EMPTY_NAVY.b), 255};
    for (int x = 0; x < w; ++x) {
      if (inside[at(x, y)])
        gfx::set_pixel(entry.layer.get(), x, y, c);
      else if (soft[at(x, y)])
        gfx::set_pixel(entry.layer.get(), x, y, s);
    }
  }
  return _reserve_layers.emplace(name, std::move(entry)).first->second;
}

// Paints the orb, the portrait over it, then each groove from the bottom up: navy, fill, and the
// reserve on top. Without the orb art nothing is drawn.
void HUD::_draw_orb(SDL_Surface* surface) {
  if (!orb) return;
  const auto [ox, oy] = ORB_POS;
  blit_at(orb, surface, ox, oy);
  if (portrait)
    blit_at(portrait, surface, ox + ORB_PORTRAIT_CENTER.x - portrait->w / 2,
            oy + ORB_PORTRAIT_CENTER.y - portrait->h / 2);
  const auto ratios = bar_ratios();
  const std::optional<net::session::Reserve> reserve = feed_().reserve;
  for (std::string_view name : BAR_ORDER) {
    auto it = bar_layers.find(name);
    if (it == bar_layers.end()) continue;
    BarLayers& l = it->second;
    const Point pos{ox + l.band.x, oy + l.band.y};
    blit_at(l.navy.get(), surface, pos.x, pos.y);
    if (!l.fill_masked) continue;
    const auto r = ratios.find(name);
    const double ratio = std::clamp(r == ratios.end() ? 1.0 : r->second, 0.0, 1.0);
    // Rounded to the nearest pixel, halves to even in the default rounding mode: a fill 5 wide at
    // ratio 0.5 shows 2 columns.
    const int clip_w = static_cast<int>(std::nearbyint(l.fill_w * ratio));
    // The width counts from the band's left edge, so the fill's offset is added; at 0 the blit is
    // skipped.
    if (clip_w > 0) blit_part(l.fill_masked.get(), surface, pos.x, pos.y, l.fill_rel_x + clip_w, l.band.h);
    if (!reserve || (name != "php" && name != "pmp")) continue;
    const double figure = name == "php" ? reserve->hp : reserve->mp;
    const double cap = name == "php" ? reserve->hp_cap : reserve->mp_cap;
    // Negated so that NaN is turned away together with zero and negative figures.
    if (!(figure > 0 && cap > 0)) continue;
    const double share = std::clamp(figure / cap, 0.0, 1.0);
    const ReserveLayer& rl = _reserve_layer(name, l.navy.get(), l.fill_rel_x, l.fill_w);
    const int start = rl.ext + l.fill_rel_x;
    // Grows from the fill's left edge toward the groove's end. With start 6, length 106 and a
    // share of 0.5, the first 56 columns are shown.
    const int end = std::max(1, start + static_cast<int>(std::nearbyint((rl.length - start) * share)));
    // Drawn ext pixels further left, which puts the layer's band columns exactly over the band.
    blit_part(rl.layer.get(), surface, pos.x - rl.ext, pos.y, std::min(end, rl.length), l.band.h);
  }
}

// ---- information cluster ----

std::optional<Rect> HUD::envelope_rect() const {
  // The envelope takes the slot next to the information cluster; _draw_timers begins one slot
  // further left while there are letters.
  if (!mail_present()) return std::nullopt;
  return Rect{INFO_POS.x - TIMER_GAP - TIMER_W, INFO_POS.y + TIMER_Y, TIMER_W, TIMER_W};
}

// Returns the left edge of the row of envelope and timers, or nothing when the row is empty or the
// cluster has no art. It counts by the same tests as _draw_timers, so the two have to change
// together. With a gap of 4 and icons 24 wide, three slots would reach 84 pixels left of the
// cluster.
std::optional<int> HUD::top_row_left() const {
  const HudFeed f = feed_();
  int shown = f.letters > 0 ? 1 : 0;
  for (const auto& [effect_id, end] : f.effects) {
    const auto id = static_cast<std::int64_t>(effect_id);
    if (seconds_left(end, f.now) <= 0) continue;
    if (std::ranges::any_of(rules::items::TIMED_EFFECTS, [id](const auto& e) { return e.id == id; })) ++shown;
  }
  if (shown == 0 || !info) return std::nullopt;
  return INFO_POS.x - shown * (TIMER_GAP + TIMER_W);
}

void HUD::_draw_topright(SDL_Surface* surface, std::string_view zone_name, Point coord) {
  if (!info) return;
  const auto [ix, iy] = INFO_POS;
  blit_at(info, surface, ix, iy);
  if (weather)
    blit_at(weather, surface, ix + INFO_DIAL_CENTER.x - weather->w / 2,
            iy + INFO_DIAL_CENTER.y - weather->h / 2);
  const ui::fonts::Fitted fitted =
      ui::fonts::fit("microsoftsansserif", 10, i18n::ui(zone_name), INFO_ZONE_ROOM);
  if (fitted.font)
    draw_text(surface, *fitted.font, fitted.text, ix + INFO_ZONE_TEXT.x, iy + INFO_ZONE_TEXT.y);
  if (f_text)
    draw_text(surface, *f_text, std::to_string(coord.x) + "," + std::to_string(coord.y),
              ix + INFO_COORD_TEXT.x, iy + INFO_COORD_TEXT.y);
  _draw_envelope(surface);
  _draw_timers(surface, ix, iy);
}

void HUD::_draw_envelope(SDL_Surface* surface) {
  const auto r = envelope_rect();
  if (!r) return;
  SDL_Surface* icon = _timer_icon(ENVELOPE.first, ENVELOPE.second);
  if (!icon) return;
  const int cx = r->x + r->w / 2, cy = r->y + r->h / 2;
  blit_at(icon, surface, cx - icon->w / 2, cy - icon->h / 2);
  if (hover == "inbox") {
    gfx::Surface glow = lightened(icon, {60, 60, 60, 0});
    blit_at(glow.get(), surface, cx - icon->w / 2, cy - icon->h / 2);
  }
}

void HUD::_draw_timers(SDL_Surface* surface, int ix, int iy) {
  const HudFeed f = feed_();
  if (f.effects.empty()) return;
  int x = ix - TIMER_GAP - TIMER_W;
  if (f.letters > 0) x -= TIMER_W + TIMER_GAP;
  for (const auto& [effect_id, end] : f.effects) {
    const auto id = static_cast<std::int64_t>(effect_id);
    const std::int64_t left = seconds_left(end, f.now);
    // An ended or unknown effect is passed over before x moves, so it leaves no gap in the row. A
    // known effect whose icon is missing keeps its slot and its label.
    if (left <= 0) continue;
    const auto* effect = std::find_if(rules::items::TIMED_EFFECTS.begin(), rules::items::TIMED_EFFECTS.end(),
                                      [id](const auto& e) { return e.id == id; });
    if (effect == rules::items::TIMED_EFFECTS.end()) continue;
    if (SDL_Surface* icon = _timer_icon(ui::panels::ITEM_ICONS, static_cast<int>(effect->icon)))
      blit_at(icon, surface, x, iy + TIMER_Y);
    if (f_text) {
      const std::string label = timer_label(left);
      const int lw = f_text->size(label).width;
      // floor keeps the centring even when the label is wider than the icon: 24 - 31 gives -3.5
      // and then -4, where integer division would give -3.
      const int dx = static_cast<int>(std::floor((TIMER_W - lw) / 2.0));
      draw_text(surface, *f_text, label, x + dx, iy + TIMER_Y + TIMER_W + 1);
    }
    x -= TIMER_W + TIMER_GAP;
  }
}

Rect HUD::_timers_area() const {
  // The icons stand in a row leftwards of the information cluster (and of the envelope),
  // each with its label under it; the label's line is measured, with as much again to
  // spare for what a glyph may reach beyond it.
  const int line = f_text ? f_text->get_linesize() : 0;
  // A line height of at least 16 is assumed, which also covers a missing font.
  const int h = TIMER_Y + TIMER_W + 1 + 2 * std::max(line, 16);
  // Reaches from the left edge of the screen to the cluster, so the area does not depend on how
  // many timers run.
  return Rect{0, INFO_POS.y, INFO_POS.x - TIMER_GAP, h};
}

// Uses the whole seconds that the labels show, so the key holds still between two ticks.
std::string HUD::_timers_key(const HudFeed& f) const {
  std::string key;
  for (const auto& [id, end] : f.effects)
    key += std::to_string(id) + ':' + std::to_string(seconds_left(end, f.now)) + ',';
  return key;
}

SDL_Surface* HUD::_timer_icon(std::string_view sheet, int frame) {
  const auto key = std::make_pair(std::string(sheet), frame);
  if (auto it = _timer_icons.find(key); it != _timer_icons.end()) return it->second;
  SDL_Surface* icon = _try(store(), sheet, frame);
  // A failed load is remembered as null too, so it is not tried again in each frame.
  _timer_icons.emplace(key, icon);
  return icon;
}

// ---- party column and glows ----

std::vector<PartyHead> HUD::party_members() const {
  const HudFeed f = feed_();
  // A party with id 0 counts as no party.
  if (!f.party || f.party->id == 0) return {};
  return f.party->members;
}

std::vector<Rect> HUD::_party_rects() const {
  // As many rows as the column draws: a push that lists more than a party holds adds
  // no hit rows below the fifth.
  const std::size_t n = std::min(party_members().size(), PARTY_MAX);
  std::vector<Rect> out;
  for (std::size_t i = 0; i < n; ++i)
    out.push_back({PARTY_COLUMN_LEFT, PARTY_COLUMN_TOP + static_cast<int>(i) * PARTY_PITCH, PARTY_ROW_SIDE,
                   PARTY_ROW_SIDE});
  return out;
}

// Makes a round head for the party column and keeps it by sheet index, so members with the same
// index share one picture.
SDL_Surface* HUD::_head(int role, int reborn) {
  try {
    auto* a = store();
    if (!a) return nullptr;
    const auto* mda = dynamic_cast<const assets::vexa::MDAFile*>(&a->archive(HEAD_SHEET));
    const int count = mda ? static_cast<int>(mda->size()) : 0;
    int index = role + (reborn >= 1 && count >= 16 ? 8 : 0);
    // The role comes from the party's data, so it is held within the sheet: an index of 20 in a
    // sheet of 16 becomes 15.
    index = std::min(std::max(index, 0), count - 1);
    if (auto it = _heads.find(index); it != _heads.end()) return it->second.get();
    gfx::Surface head;
    if (SDL_Surface* face = _try(a, HEAD_SHEET, index)) {
      head = gfx::scale_smooth(face, {PARTY_HEAD_D, PARTY_HEAD_D});
      const int r = PARTY_HEAD_D / 2;
      for (int y = 0; y < PARTY_HEAD_D; ++y)
        for (int x = 0; x < PARTY_HEAD_D; ++x) {
          // Hard-edged disc: a pixel is inside when its centre lies within the radius.
          const double dx = x + 0.5 - r, dy = y + 0.5 - r;
          if (dx * dx + dy * dy > static_cast<double>(r) * r) gfx::set_pixel(head.get(), x, y, {0, 0, 0, 0});
        }
      SDL_SetSurfaceBlendMode(head.get(), SDL_BLENDMODE_BLEND);
    }
    // A face that did not load is stored as an empty surface, so later calls return null without
    // another attempt.
    return _heads.emplace(index, std::move(head)).first->second.get();
  } catch (const std::exception&) {
    return nullptr;
  }
}

// True only for the leader of a real party, so other members see no flash for applicants.
bool HUD::applicants_waiting() const {
  const HudFeed f = feed_();
  return f.party && f.party->id != 0 && f.party->leader_id == character.id && !f.party->applicants.empty();
}

void HUD::_draw_party_column(SDL_Surface* surface) {
  const auto members = party_members();
  if (members.empty() || !ring) return;
  for (std::size_t i = 0; i < std::min(members.size(), PARTY_MAX); ++i) {
    const int x = PARTY_COLUMN_LEFT, y = PARTY_COLUMN_TOP + static_cast<int>(i) * PARTY_PITCH;
    blit_at(ring, surface, x, y);
    if (SDL_Surface* head = _head(static_cast<int>(members[i].role()), static_cast<int>(members[i].reborn)))
      blit_at(head, surface, x + PARTY_RING_CENTER.x - head->w / 2, y + PARTY_RING_CENTER.y - head->h / 2);
  }
}

// Even halves of the blink are lit and odd ones dark. next_change works out the same boundaries,
// so the two formulas have to agree.
bool HUD::lit_phase() const {
  return static_cast<std::int64_t>(std::floor(_flash_t * PARTY_FLASH_HZ)) % 2 == 0;
}

// A hovered button already shows its hover frame, which is also the flash picture, so it does not
// blink.
bool HUD::_flash_shown(std::string_view name, bool (HUD::*waiting)() const) const {
  return hover != name && (this->*waiting)();
}

std::optional<Rect> HUD::_flash_area(std::string_view name, int sh) const {
  const Button* b = button(name);
  if (!b || !b->hover) return std::nullopt;
  const Point o = _part_offset(b->part, sh);
  return Rect{o.x + b->hover_anchor.x, o.y + b->hover_anchor.y, b->hover->w, b->hover->h};
}

void HUD::_draw_flash(SDL_Surface* surface, int sh) {
  if (!lit_phase()) return;
  for (const auto& [name, waiting] : FLASH_ROWS) {
    if (!_flash_shown(name, waiting)) continue;
    // An area exists only for a button that was found, so the lookup in the blit cannot give null.
    if (const std::optional<Rect> r = _flash_area(name, sh))
      blit_at(button(name)->hover, surface, r->x, r->y);
  }
}

// ---- the fight's friends button ----

std::optional<Rect> HUD::battle_friends_rect() const {
  const Button* b = button("chat");
  if (!b) return std::nullopt;
  return Rect{BATTLE_FRIENDS_POS.x, BATTLE_FRIENDS_POS.y, b->hover->w, b->hover->h};
}

SDL_Surface* HUD::_battle_friends_icon() {
  if (_bf_icon || _bf_tried) return _bf_icon.get();
  // Set before the work, so one failed attempt is final and later calls return null at once.
  _bf_tried = true;
  const Button* b = button("chat");
  if (!b || !toolbar) return nullptr;
  const int w = b->hover->w, h = b->hover->h;
  gfx::Surface icon = gfx::make_surface({w, h}, true);
  // Cuts the button's resting look out of the toolbar picture, at the place where its hover frame
  // would lie.
  SDL_Rect from{b->hover_anchor.x, b->hover_anchor.y, w, h};
  SDL_Rect to{0, 0, 0, 0};
  // Copies the pixels with their alpha instead of blending them into the empty surface. The blend
  // mode is put back afterwards because draw uses the same toolbar surface.
  SDL_SetSurfaceBlendMode(toolbar, SDL_BLENDMODE_NONE);
  SDL_BlitSurface(toolbar, &from, icon.get(), &to);
  SDL_SetSurfaceBlendMode(toolbar, SDL_BLENDMODE_BLEND);
  // Only pixels where the hover frame is nearly opaque stay, which gives the icon the button's
  // outline without the toolbar around it.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (gfx::pixel(b->hover, x, y).a < 250) gfx::set_pixel(icon.get(), x, y, {0, 0, 0, 0});
  SDL_SetSurfaceBlendMode(icon.get(), SDL_BLENDMODE_BLEND);
  _bf_icon = std::move(icon);
  return _bf_icon.get();
}

// The counterpart of handle_event for this one button. Motion only updates the hover flag and
// returns false, so it stays available to others.
bool HUD::battle_friends_event(const Event& event) {
  // A left release in a fight ends a press begun on the toolbar before the fight, so it
  // cannot fire after it.
  if (is_release(event, SDL_BUTTON_LEFT)) pressed.reset();
  const auto rect = battle_friends_rect();
  if (!rect) return false;
  if (event.type == EventType::MOUSEMOTION && event.pos) {
    _bf_hover = rect->contains(*event.pos);
    return false;
  }
  if (is_press(event, SDL_BUTTON_LEFT)) {
    _bf_pressed = rect->contains(*event.pos);
    return _bf_pressed;
  }
  if (is_release(event, SDL_BUTTON_LEFT)) {
    const bool was = _bf_pressed;
    // Cleared before the action runs, so the callback meets no press under way.
    _bf_pressed = false;
    if (!was) return false;
    // Let go outside the button: the release is consumed, as its press was, but nothing fires.
    if (!rect->contains(*event.pos)) return true;
    if (app.audio) app.audio->play_effect("Button01");
    if (on_action) on_action("friends");
    return true;
  }
  return false;
}

void HUD::draw_battle_friends(SDL_Surface* surface) {
  const auto rect = battle_friends_rect();
  if (!rect) return;
  const Button* b = button("chat");
  // A held press comes first, then hover or the lit half of the mail blink, and last the resting
  // icon.
  if (_bf_pressed) {
    blit_at(b->pressed, surface, rect->x, rect->y);
    return;
  }
  if (_bf_hover || (mail_waiting() && lit_phase())) {
    blit_at(b->hover, surface, rect->x, rect->y);
    return;
  }
  blit_at(_battle_friends_icon(), surface, rect->x, rect->y);
}

}  // namespace ks2::client::screens::hud
