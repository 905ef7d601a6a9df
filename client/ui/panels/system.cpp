/*
 * Runs two windows, one that edits the settings and one that leaves the world. Settings flow from
 * the application's JSON through _read_flags into flags and volume, on to the audio layer, and
 * back out through _snapshot on a save. _committed is the state that closing re-applies, so a save
 * must move it before the window closes. In both windows motion sets hot, a left press on a button
 * sets pressed, and the release acts only if _hit still gives the same button.
 */
#include "client/ui/panels/system.h"

#include <algorithm>
#include <cmath>

#include "client/assets/audio.h"
#include "client/gfx/surface.h"
#include "client/net/session.h"
#include "client/platform/settings.h"
#include "client/shell/reach.h"
#include "client/ui/manager.h"
#include "client/ui/panels/common.h"
#include "client/ui/panels/world_asks.h"
#include "client/ui/toast.h"
#include "core/log.h"

namespace ks2::client::ui::panels {

namespace {

// Null when there is no audio object or it has no layer; each caller checks before use.
audio::Audio* audio_layer(App& app) {
  return reach::audio(app) ? reach::audio(app)->layer() : nullptr;
}

}  // namespace

// ---- the Settings window ----

bool SettingsWindow::is_default(std::string_view key) {
  // The list names the exceptions, so a key found nowhere in it, even an unknown one, counts as
  // ticked.
  return std::find(NOT_DEFAULT.begin(), NOT_DEFAULT.end(), key) == NOT_DEFAULT.end();
}

void SettingsWindow::_read_flags(const core::Json& values) {
  const core::Json* saved = nullptr;
  if (values.is_object()) {
    if (auto it = values.find("flags"); it != values.end() && it->is_object()) saved = &*it;
  }
  // A fresh map is filled from CHECKS, so each checkbox key is present afterwards and saved keys
  // without a checkbox are dropped. The flags.at calls elsewhere rely on this, as at throws on a
  // missing key.
  std::map<std::string, bool, std::less<>> out;
  for (const Check& c : CHECKS) {
    const std::string key(c.key);
    bool on = is_default(c.key);
    if (saved) {
      if (auto it = saved->find(key); it != saved->end()) on = core::truthy(*it);
    }
    out[key] = on;
  }
  flags = std::move(out);
}

void SettingsWindow::setup() {
  _read_flags(reach::settings(app));
  // The audio layer's live state overrides the saved values here, so the window starts out
  // matching what is heard.
  if (audio::Audio* a = audio_layer(app)) {
    flags["music"] = a->music_enabled;
    flags["effects"] = a->effects_enabled;
    volume = a->volume;
  }
  hot.reset();
  pressed.reset();
  // Taken after the audio values are read in, so that the baseline includes them.
  _committed = _snapshot();
  tick = sheet_frame(CHECK_SHEET, CHECK_FRAME);
  vol_fill = sheet_frame(SHEET, VOL_FILL_FRAME);
  for (const TextButton& b : BUTTONS)
    btn_art[std::string(b.name)] = {sheet_frame(SHEET, b.normal), sheet_frame(SHEET, b.hover),
                                    sheet_frame(SHEET, b.pressed)};
}

core::Json SettingsWindow::_snapshot() const {
  core::Json f = core::Json::object();
  for (const Check& c : CHECKS) f[std::string(c.key)] = flags.at(std::string(c.key));
  return core::Json{{"flags", f}, {"volume", volume}};
}

void SettingsWindow::_apply(const core::Json& values) {
  _read_flags(values);
  if (values.is_object()) {
    // A volume that is not a finite number (null, text, an object) keeps the current
    // step; a number is cut to its whole part and held within 0..VOL_STEPS.
    if (auto it = values.find("volume"); it != values.end() && it->is_number()) {
      const double v = it->get<double>();
      if (std::isfinite(v))
        volume = static_cast<int>(std::clamp(std::trunc(v), 0.0, static_cast<double>(VOL_STEPS)));
    }
  }
  _push_audio();
}

void SettingsWindow::_push_audio() const {
  audio::Audio* a = audio_layer(app);
  if (!a) return;
  a->set_music_enabled(flags.at("music"));
  a->set_effects_enabled(flags.at("effects"));
  a->set_volume(volume);
}

void SettingsWindow::on_open() {
  _apply(reach::settings(app));
  // The baseline is the state as adopted, with defaults filled in and the volume clamped, not the
  // raw settings.
  _committed = _snapshot();
}

void SettingsWindow::on_close() {
  pressed.reset();
  hot.reset();  // the window opens again unlit, wherever the pointer then is
  // After a save this re-applies the values just saved; after any other close it undoes the edits
  // and the audio preview.
  _apply(_committed);
}

void SettingsWindow::_persist() {
  const core::Json snap = _snapshot();
  // Writing by key needs an object, so settings of any other kind are replaced by an empty one
  // first.
  if (!reach::settings(app).is_object()) reach::settings(app) = core::Json::object();
  reach::settings(app)["flags"] = snap["flags"];
  reach::settings(app)["volume"] = snap["volume"];
  settings::update(snap);
  // The baseline moves before anything is sent, so a failed send to the server does not undo the
  // local save.
  _committed = snap;
  net::Session* s = reach::real_session(app);
  if (!s) return;
  // A throw from the first call also skips the second; it is logged and goes no further.
  try {
    s->set_allow_challenge(flags.at("challenge"));
    s->friend_settings(flags.at("add_friend"), flags.at("refuse_msg"));
  } catch (const std::exception& e) {
    core::log::get("ks2.ui")->warn("social settings not sent: {}", e.what());
  }
}

// Each id has a four-character prefix or is exactly four characters long, which is why callers cut
// the name out with substr(4): "chk:music" gives "music".
std::optional<std::string> SettingsWindow::_hit(Point pos) const {
  for (const Check& c : CHECKS)
    if (Rect{c.x, c.y, BOX.x, BOX.y}.contains(pos)) return "chk:" + std::string(c.key);
  if (VOL_MINUS.contains(pos)) return "vol-";
  if (VOL_PLUS.contains(pos)) return "vol+";
  for (const TextButton& b : BUTTONS) {
    const auto it = btn_art.find(b.name);
    // The click box takes its size from the normal art, so a button without that art cannot be
    // hit.
    if (it == btn_art.end() || !it->second[0]) continue;
    if (Rect{b.x, b.y, it->second[0]->w, it->second[0]->h}.contains(pos)) return "btn:" + std::string(b.name);
  }
  return std::nullopt;
}

bool SettingsWindow::content_event(const Event& event, Point pos) {
  if (event.type == EventType::MOUSEMOTION) {
    hot = _hit(pos);
    return false;
  }
  if (event.type == EventType::MOUSEBUTTONUP && event.button == SDL_BUTTON_LEFT) {
    const std::optional<std::string> was = std::move(pressed);
    // Moving from an optional leaves it engaged with an emptied string, so the reset is needed to
    // end the press.
    pressed.reset();
    // Only "btn:" ids are ever stored in pressed, so "btn:save" becomes "save". A release off the
    // button does nothing but is still taken.
    if (was && _hit(pos) == was) _activate(was->substr(4));
    return was.has_value();
  }
  if (event.type != EventType::MOUSEBUTTONDOWN || event.button != SDL_BUTTON_LEFT) return false;
  const std::optional<std::string> hit = _hit(pos);
  if (!hit) return false;
  // Buttons wait for the release; checkboxes and the volume act at the press.
  if (hit->starts_with("btn:")) {
    pressed = hit;
    return true;
  }
  audio::Audio* a = audio_layer(app);
  if (hit->starts_with("chk:")) {
    const std::string key = hit->substr(4);
    const bool on = !flags[key];
    flags[key] = on;
    // Ticking either of these two modes unticks the other. Unticking one leaves the other alone,
    // so both can be off.
    if (on && key == "window_mode") flags["full_mode"] = false;
    if (on && key == "full_mode") flags["window_mode"] = false;
    if (a && key == "music") a->set_music_enabled(on);
    if (a && key == "effects") a->set_effects_enabled(on);
    return true;
  }
  // The hit can only be "vol-" or "vol+" by now. The step stops at the ends: minus at 0 stays 0,
  // plus at 10 stays 10.
  volume = *hit == "vol-" ? std::max(0, volume - 1) : std::min(VOL_STEPS, volume + 1);
  if (a) a->set_volume(volume);
  return true;
}

void SettingsWindow::_activate(const std::string& name) {
  if (name == "quit") {
    if (manager) manager->open(ExitWindow::TRAITS.key);
  } else if (name == "save") {
    _persist();
    // Must follow _persist: closing restores _committed, so closing first would throw the edits
    // away before they were saved.
    if (manager) manager->close(TRAITS.key);
  } else if (name == "help" || name == "discuss") {
    const std::string_view line = name == "help" ? HELP_LINE : DISCUSS_LINE;
    core::log::get("ks2.ui")->info("{}: {}", name, line);
    if (Toast* toast = notice_box(*this)) toast->show(line);
  }
}

void SettingsWindow::draw_content(SDL_Surface* surface) {
  if (tick) {
    for (const Check& c : CHECKS) {
      if (!flags.at(std::string(c.key))) continue;
      // Centred on the box's centre: a mark of odd size sits half a pixel right and down.
      const Rect at = rect_at(c.x + BOX.x / 2 - tick->w / 2, c.y + BOX.y / 2 - tick->h / 2, 0, 0);
      gfx::blit_blend(tick, surface, at.x, at.y);
    }
  }
  if (vol_fill && volume > 0) {
    const Rect at = rect_at(VOL_FILL_AT.x, VOL_FILL_AT.y, 0, 0);
    // Shows the bars up to the current step, without the last 2 pixels of the pitch: step 1 is 9
    // wide, step 10 is 108. Step 0 would give -2, which the test above keeps out.
    SDL_Rect from{0, 0, VOL_BAR_PITCH * volume - 2, vol_fill->h};
    SDL_Rect to{at.x, at.y, 0, 0};
    SDL_SetSurfaceBlendMode(vol_fill, SDL_BLENDMODE_BLEND);
    SDL_BlitSurface(vol_fill, &from, surface, &to);
  }
  for (const TextButton& b : BUTTONS) {
    const auto& [normal, lit, down] = btn_art.at(std::string(b.name));
    const std::string key = "btn:" + std::string(b.name);
    SDL_Surface* f = normal;
    // The pressed art shows only while the pointer is on the held button; off it the button looks
    // normal, as a release there would do nothing.
    if (pressed == key && hot == key && down)
      f = down;
    else if (hot == key && lit)
      f = lit;
    if (!f) continue;
    // Centres art of another height on the normal art. floor rounds up the screen for taller art
    // too: 20 against 23 gives -1.5, so -2, where integer division would give -1.
    const int dy = normal ? static_cast<int>(std::floor((normal->h - f->h) / 2.0)) : 0;
    const Rect at = rect_at(b.x, b.y + dy, 0, 0);
    gfx::blit_blend(f, surface, at.x, at.y);
  }
  if (hot && hot->starts_with("chk:")) {
    for (const Check& c : CHECKS)
      if (hot->substr(4) == c.key) {
        _brighten(surface, rect_at(c.x, c.y, BOX.x, BOX.y));
        break;
      }
  }
}

void ExitWindow::setup() {
  hot.reset();
  pressed.reset();
  for (const Button& b : BUTTONS)
    art[std::string(b.name)] = {sheet_frame(SHEET, b.hover_frame), sheet_frame(SHEET, b.pressed_frame)};
}

std::optional<std::string> ExitWindow::_hit(Point pos) const {
  for (const Button& b : BUTTONS) {
    const auto it = art.find(b.name);
    // The hover overlay sets the click box, so a button whose overlay is absent cannot be hit.
    if (it == art.end() || !it->second.first) continue;
    const SDL_Surface* over = it->second.first;
    if (Rect{b.anchor.x, b.anchor.y, over->w, over->h}.contains(pos)) return std::string(b.name);
  }
  return std::nullopt;
}

bool ExitWindow::content_event(const Event& event, Point pos) {
  if (event.type == EventType::MOUSEMOTION) {
    hot = _hit(pos);
    return false;
  }
  if (event.button != SDL_BUTTON_LEFT) return false;
  if (event.type == EventType::MOUSEBUTTONDOWN) {
    pressed = _hit(pos);
    // A press on the panel away from the buttons is not taken here.
    return pressed.has_value();
  }
  if (event.type == EventType::MOUSEBUTTONUP) {
    const std::optional<std::string> released = std::move(pressed);
    pressed.reset();
    if (released && _hit(pos) == released) _activate(*released);
    return released.has_value();
  }
  return false;
}

void ExitWindow::_activate(const std::string& name) {
  const bool leaving = name == "quit" || name == "reselect" || name == "logoff";
  if (manager) {
    // Leaving the world takes every window off the screen through its close path (an
    // uncommitted settings preview is restored, every close hook runs); Resume closes
    // only the menu.
    if (leaving)
      manager->close_all();
    else
      manager->close(TRAITS.key);
  }
  if (name == "quit") {
    reach::quit(app, "Exit Game, Quit");
  } else if (name == "reselect")
    reach::reselect_character(app);
  else if (name == "logoff")
    reach::log_off(app);
}

void ExitWindow::draw_content(SDL_Surface* surface) {
  for (const Button& b : BUTTONS) {
    const auto it = art.find(b.name);
    if (it == art.end()) continue;
    SDL_Surface* over = nullptr;
    // While a button is held no other one lights: hold "quit", move onto "logoff", and neither
    // overlay is drawn until the release.
    if (pressed == b.name && hot == b.name)
      over = it->second.second;
    else if (hot == b.name && !pressed)
      over = it->second.first;
    if (!over) continue;
    const Rect at = rect_at(b.anchor.x, b.anchor.y, 0, 0);
    gfx::blit_blend(over, surface, at.x, at.y);
  }
}

}  // namespace ks2::client::ui::panels
