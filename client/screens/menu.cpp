/*
 * Runs the main menu: pointer and key events become named commands, which switch screens, show a
 * notice, start a language change or quit. on_enter must come before update and draw, because it
 * fills the animation and effect maps that drawing looks up by name without checking for a missing
 * entry. A running language launcher blocks all input, and an open language box takes it ahead of
 * the commands. The box's answer is acted on right after the event that gave it, while the
 * launcher's is polled for in update.
 */
#include "client/screens/menu.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "client/assets/vexa/vexa.h"
#include "client/assets/vfs.h"
#include "client/i18n/language.h"
#include "client/i18n/ui.h"
#include "client/platform/paths.h"
#include "client/platform/settings.h"
#include "client/shell/app.h"
#include "core/log.h"
#include "rules/lang/lang.h"

namespace ks2::client::screens::menu {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.screens.menu");
}

void text_at(SDL_Surface* dst, ui::MixedFont& font, std::string_view text, gfx::Rgba c, int x, int y) {
  auto img = font.render(text, true, front::ink(c));
  gfx::blit_blend(img.get(), dst, x, y);
}

void text_centred(SDL_Surface* dst, ui::MixedFont& font, std::string_view text, gfx::Rgba c, Point centre) {
  auto img = font.render(text, true, front::ink(c));
  front::blit_centred(img.get(), dst, centre);
}

}  // namespace

// ---- The language box ----------------------------------------------------------------------

LanguagePick::LanguagePick(std::string_view ticked) {
  // Both lists are filled in step, so one index serves for the code and for the name.
  for (const auto& lang : rules::lang::LANGUAGES) {
    codes.emplace_back(lang.code);
    names.emplace_back(lang.name);
  }
  at = 0;
  for (std::size_t i = 0; i < codes.size(); ++i)
    if (codes[i] == ticked) at = static_cast<int>(i);
  answer.reset();
  font = ui::fonts::front("arial", 15);
  // With three languages the height is 96 + 90 = 186. The rows then end 134 below the top and the
  // buttons start at 146, so the two never overlap however many languages there are.
  const int height = 96 + ROW * static_cast<int>(codes.size());
  rect = front::centred(W, height, {400, 300});
  const int y = rect.bottom() - 40;
  // OK ends 112 from the right edge and Cancel begins 100 from it, leaving 12 between the two
  // buttons.
  ok = {rect.right() - 196, y, 84, 28};
  cancel = {rect.right() - 100, y, 84, 28};
}

// Each row is 4 shorter than the step, so a click in the thin gap between two rows moves nothing.
Rect LanguagePick::row_rect(int i) const {
  return {rect.x + 24, rect.y + 44 + ROW * i, W - 48, ROW - 4};
}

// Only records the answer; closing the box is left to its owner. Clicking a row moves the tick and
// does not confirm it, which takes OK or Enter.
void LanguagePick::handle_event(const Event& event) {
  const int n = static_cast<int>(codes.size());
  if (event.type == EventType::MOUSEBUTTONDOWN && event.button == SDL_BUTTON_LEFT && event.pos) {
    for (int i = 0; i < n; ++i)
      if (row_rect(i).contains(*event.pos)) at = i;
    if (ok.contains(*event.pos)) {
      answer = codes[static_cast<std::size_t>(at)];
    } else if (cancel.contains(*event.pos)) {
      answer = "";
    }
  } else if (event.type == EventType::KEYDOWN) {
    if (event.key == SDLK_ESCAPE) {
      answer = "";
    } else if (event.key == SDLK_RETURN || event.key == SDLK_KP_ENTER) {
      answer = codes[static_cast<std::size_t>(at)];
    } else if (event.key == SDLK_UP) {
      // In C++ -1 % n is negative, hence the added n: with three rows, Up from row 0 gives (-1 +
      // 3) % 3 = 2, the last row.
      at = ((at - 1) % n + n) % n;
    } else if (event.key == SDLK_DOWN) {
      at = (at + 1) % n;
    }
  }
}

void LanguagePick::draw(SDL_Surface* surface) {
  // A half-transparent black sheet over the whole surface, so the menu stays visible but dimmed
  // behind the box.
  gfx::Surface shade = gfx::make_surface({surface->w, surface->h}, true);
  gfx::fill(shade.get(), {0, 0, 0, 140});
  gfx::blit_blend(shade.get(), surface);

  front::fill_rect(surface, rect, {24, 30, 46, 255});
  front::outline(surface, rect, GOLD);
  // The title and the language names are drawn as they stand, without i18n::ui, so they read the
  // same whatever language is in use.
  text_at(surface, *font, TITLE, GOLD, rect.x + 16, rect.y + 14);

  for (std::size_t i = 0; i < names.size(); ++i) {
    const Rect row = row_rect(static_cast<int>(i));
    const Point ring{row.x + 10, row.centre_y()};
    front::circle(surface, ring, 7, {220, 220, 220, 255}, 1);
    if (static_cast<int>(i) == at) front::circle(surface, ring, 4, GOLD, 0);
    text_at(surface, *font, names[i], {235, 235, 235, 255}, row.x + 26, row.centre_y() - 9);
  }
  const std::pair<const Rect*, std::string_view> buttons[] = {{&ok, "OK"}, {&cancel, "Cancel"}};
  for (const auto& [r, label] : buttons) {
    front::fill_rect(surface, *r, {48, 58, 84, 255});
    front::outline(surface, *r, GOLD);
    text_centred(surface, *font, i18n::ui(label), {235, 235, 235, 255}, {r->x + r->w / 2, r->centre_y()});
  }
}

// An unknown name comes back as it was given. The view then points at the caller's own text and
// lives no longer than that does.
std::string_view plain_label(std::string_view name) {
  for (const auto& [key, label] : PLAIN_LABELS)
    if (key == name) return label;
  return name;
}

// ---- The menu --------------------------------------------------------------------------------

void MenuScreen::on_enter() {
  hover.reset();
  _pressed.reset();
  anim.clear();
  // Every command needs an entry here, since _draw_command and draw dereference the result of find
  // directly.
  for (const auto& item : ITEMS) anim.emplace(std::string(item.name), Levels{});
  bg = _load_bg(BG_MENU);
  lang_box.reset();
  lang_launcher.reset();
  box.reset();
  // Drops an errand left by an earlier New Account or Help, so it cannot steer a screen entered
  // later for another reason.
  front::set_errand(front::Errand::None);
  stars.clear();
  starglows.clear();
  glowbars.clear();
  for (std::size_t i = 0; i < ITEMS.size(); ++i) {
    const std::string name(ITEMS[i].name);
    const int cy = ROW_Y0 + ROW_STEP * static_cast<int>(i);
    // Each row starts 0.37 further into the cycle than the one above, so the emblems do not move
    // in unison. A row's star, glow and bar share the value and keep step with each other.
    const double ph = 0.37 * static_cast<double>(i);
    stars.emplace(name, effects::star(*app, {STAR_X, cy}, 0.72, 14.0, ph));
    starglows.emplace(name, effects::star_glow(*app, {STAR_X, cy}, 0.72, 14.0, ph));
    glowbars.emplace(name, effects::glow_bar(*app, {RIGHT_X - 70, cy}, 0.6, 14.0, ph));
  }
  circle.emplace(effects::magic_circle(*app, CIRCLE_CENTER, 0.92, 7.0));
}

gfx::Surface MenuScreen::_load_bg(std::string_view rel) {
  return front::load_bg(*app, rel);
}

// The result may be null when the art is missing; the callers here test for that and fall back or
// skip the drawing.
SDL_Surface* MenuScreen::_ui(int index) {
  return front::ui_frame(*app, UI_SHEET, index, assets::vexa::UI_HUE_ROTATION);
}

std::vector<MenuScreen::Row> MenuScreen::_rows() {
  std::vector<Row> rows;
  for (std::size_t i = 0; i < ITEMS.size(); ++i)
    rows.push_back({ITEMS[i].name, ITEMS[i].frame, ITEMS[i].action, ROW_Y0 + ROW_STEP * static_cast<int>(i)});
  return rows;
}

// Measured on the resting frame, not the enlarged one that is drawn, so the clickable area does
// not shift as a command swells. Without art, a 120 by 32 box ending at the same right edge keeps
// the command clickable.
Rect MenuScreen::_btn_rect(int frame, int cy) {
  SDL_Surface* spr = _ui(frame);
  if (!spr) return {RIGHT_X - 120, cy - 16, 120, 32};
  return front::right_middle(spr->w, spr->h, {RIGHT_X, cy});
}

// Rows are tried from the top down, so the upper one wins if two boxes overlap.
std::optional<std::string> MenuScreen::_hit(Point pos) {
  for (const Row& row : _rows())
    if (_btn_rect(row.frame, row.cy).contains(pos)) return std::string(row.name);
  return std::nullopt;
}

void MenuScreen::handle_event(const Event& event) {
  // While the launcher's own box runs, every event is dropped, Escape included; update clears the
  // pointer once that box has finished.
  if (lang_launcher) return;
  if (lang_box) {
    lang_box->handle_event(event);
    // Settled after the box has returned from its handler, because this call may destroy it.
    _settle_lang_box();
    return;
  }
  const auto click = front::pointer_event(*this, event, _pressed, [this](Point p) { return _hit(p); });
  if (click.activate) _activate(*click.activate);
  if (click.handled) return;
  if (event.type != EventType::KEYDOWN || event.key != SDLK_ESCAPE) return;
  // One Escape only asks: a slip of the key never ends the game.
  if (box && box->visible() && box->text() == ESCAPE_AGAIN_LINE) {
    // The notice itself is the memory of the first Escape. Once it has faded or another line has
    // replaced it, the next Escape only asks again.
    app->quit("Escape on the main menu");
    return;
  }
  logger()->info("Escape on the main menu: a second one quits");
  notice(ESCAPE_AGAIN_LINE);
}

// The toast is made on first need and then reused until on_enter drops it.
void MenuScreen::notice(std::string_view line) {
  if (!box) box = std::make_unique<ui::Toast>(true);
  box->show(line, ui::toast::HOLD, GOLD, "center");
}

// The click sounds before the name is looked at, so a name that matches no branch still clicks but
// does nothing more.
void MenuScreen::_activate(std::string_view name) {
  app->audio->play_effect("ButtonClick");
  if (name == "start") {
    app->enter_info();
  } else if (name == "quit") {
    app->quit("Quit on the main menu");
  } else if (name == "manage") {
    change_language();
  } else if (name == "newacct") {
    // Accounts are registered on the log-in screen, which needs the server: the road there
    // is the server screen's, and the log-in screen opens on the form.
    logger()->info("New Account: the log-in screen opens on the registration form");
    // Set before the switch, so the errand is already in place when the next screen is entered.
    front::set_errand(front::Errand::Register);
    app->enter_server();
  } else if (name == "help") {
    logger()->info("Help: the information pages open on Getting Started");
    front::set_errand(front::Errand::Help);
    app->enter_info();
  } else if (name == "producers") {
    logger()->info("Producers: {}", PRODUCERS_LINE);
    notice(PRODUCERS_LINE);
  }
}

void MenuScreen::update(double dt) {
  if (lang_launcher) _settle_lang_launcher();
  if (box) box->update(dt);
  // Taken from the pointer's present position on each pass, so the hover is right even when no
  // motion event has come, for instance just after the menu opens.
  set_hover(_hit(app->ui_pos(front::pointer())));
  for (auto& [name, st] : anim) {
    // The targets are 0 or 1 and the levels ease towards them. A press uses the higher speed, 26
    // against 14, so it answers faster than the hover.
    const double h = hover == name ? 1.0 : 0.0;
    const double p = _pressed == name ? 1.0 : 0.0;
    st.hover = front::ease(st.hover, h, dt, HOVER_SPEED);
    st.press = front::ease(st.press, p, dt, PRESS_SPEED);
  }
}

// ---- Drawing ---------------------------------------------------------------------------------

gfx::Surface MenuScreen::_scaled(SDL_Surface* surf, double scale) {
  return front::scaled(surf, scale);
}

void MenuScreen::_draw_command(SDL_Surface* surface, std::string_view name, int frame, int cy) {
  SDL_Surface* rest = _ui(frame);
  if (!rest) return;
  const Levels& st = anim.find(name)->second;
  // Full hover alone gives 1.07. With a full press as well it is 1.07 * 0.94 = 1.0058, so a
  // pressed command sinks back to almost its resting size.
  const double scale = (1.0 + (HOVER_POP - 1.0) * st.hover) * (1.0 - PRESS_SINK * st.press);
  gfx::Surface spr = _scaled(rest, scale);
  if (st.hover > front::REST_LEVEL) {
    // No scaled copy was made, and rest is not this function's to change: brightening it in place
    // would alter the frame that later draws use.
    if (!spr) spr = gfx::copy_surface(rest);
    front::brighten(spr.get(), static_cast<int>(front::BRIGHTEN * st.hover));
  }
  SDL_Surface* img = spr ? spr.get() : rest;
  // Anchored at the right middle, so a growing command spreads to the left and its right edge
  // stays in line with the others.
  const Rect at = front::right_middle(img->w, img->h, {RIGHT_X, cy});
  gfx::blit_blend(img, surface, at.x, at.y);
}

void MenuScreen::draw(SDL_Surface* surface) {
  front::draw_bg(surface, bg, {20, 30, 50, 255});
  const double t = front::effects_time();
  // The sine is brought into 0 to 1, so the circle's level swings between 0.6 and 1.0 and never
  // goes out.
  const double pulse = 0.5 + 0.5 * std::sin(1.6 * t);
  circle->draw(surface, t, 0.6 + 0.4 * pulse);
  if (SDL_Surface* logo = _ui(F_LOGO)) front::blit_centred(logo, surface, LOGO_CENTER);
  const auto rows = _rows();
  // Each layer has a loop of its own, so no row's bar can cover a neighbour's command and the
  // stars lie over all of them. The language box and then the notice come last, on top of
  // everything.
  for (const Row& r : rows) glowbars.find(r.name)->second.draw(surface, t, anim.find(r.name)->second.hover);
  for (const Row& r : rows) _draw_command(surface, r.name, r.frame, r.cy);
  for (const Row& r : rows) stars.find(r.name)->second.draw(surface, t);
  for (const Row& r : rows) starglows.find(r.name)->second.draw(surface, t, anim.find(r.name)->second.hover);
  _draw_without_art(surface, rows);
  if (lang_box) lang_box->draw(surface);
  if (box) box->draw(surface);
}

std::vector<std::string> missing_art_lines(const std::filesystem::path& missing) {
  const char* pack_env = std::getenv("KS2_PACK_DIR");
  // A pack folder variable that is set but empty counts as not set. Outside a player build, or
  // with the variable filled in, a single line naming the one folder is enough.
  if (!paths::player_build() || (pack_env != nullptr && *pack_env != '\0')) {
    return {"No game files were found in " + missing.string() + "."};
  }
  std::vector<std::string> lines{"No game files were found in:"};
  for (const std::filesystem::path& dir : paths::find_install().looked) {
    lines.push_back("  " + (dir / std::string(paths::PACKS_DIR_NAME)).string());
  }
  lines.push_back("Start the game once with " + std::string(paths::INSTALL_DIR_OPTION) +
                  " DIR, DIR being the folder that holds Data;");
  lines.push_back("it is kept as " + std::string(paths::INSTALL_DIR_SETTING) + " in " +
                  (paths::user_dir() / std::string(settings::FILE_NAME)).string() + ".");
  return lines;
}

void MenuScreen::_draw_without_art(SDL_Surface* surface, const std::vector<Row>& rows) {
  // Only when the menu itself has no art: its assets may come from elsewhere than the root.
  if (bg || _ui(F_LOGO)) return;
  const std::optional<std::filesystem::path> missing = assets::vfs::missing_art();
  if (!missing) return;
  if (!plain_font) plain_font = ui::fonts::front("arial", 15);
  int y = MISSING_ART_Y;
  if (missing_lines.empty()) missing_lines = missing_art_lines(*missing);
  for (const std::string& line : missing_lines) {
    auto img = plain_font->render(line, true, front::ink(GOLD));
    if (!img) continue;
    // Centred, but never starting left of 8: on a surface 800 wide a line of 600 starts at 100,
    // while one of 900 would start at -50 and is moved to 8, losing its end rather than its
    // beginning.
    gfx::blit_blend(img.get(), surface, std::max(8, (surface->w - img->w) / 2), y);
    y += img->h;
  }
  // The commands' own art is missing too: their names stand where they are clicked.
  for (const Row& r : rows) {
    if (_ui(r.frame)) continue;
    // With no frame this is the fallback box, the same one _hit tests, so the name stands in the
    // middle of the area that takes the click.
    const Rect at = _btn_rect(r.frame, r.cy);
    text_centred(surface, *plain_font, i18n::ui(std::string(plain_label(r.name))), {235, 235, 235, 255},
                 {at.x + at.w / 2, at.centre_y()});
  }
}

// ---- The language change ----------------------------------------------------------------------

void MenuScreen::change_language() {
  // A null result means that no launcher took the job, and the game's own box opens instead with
  // the current language ticked.
  lang_launcher = i18n::change_language();
  if (!lang_launcher) lang_box = std::make_unique<LanguagePick>(i18n::language());
}

void MenuScreen::_settle_lang_box() {
  if (!lang_box || !lang_box->answer) return;
  // Copied before the reset below, which destroys the box and the answer in it.
  const std::string answer = *lang_box->answer;
  lang_box.reset();
  // An empty answer or the language already in use ends here, with no restart.
  if (answer.empty() || answer == i18n::language()) return;
  if (i18n::restart_in(answer)) {
    // The game quits only after restart_in has accepted the code; a failure leaves the menu
    // running.
    app->quit("restarting in the language " + answer);
  } else if (rules::lang::is_language(answer)) {
    notice(LANGUAGE_NOT_SAVED_LINE);  // the settings file refused it (logged there)
  }
}

// An empty poll means the launcher is still running. Once it has ended, dropping the pointer lets
// the menu take input again, and only exit code 0 leads to a restart; with any other code the menu
// simply carries on.
void MenuScreen::_settle_lang_launcher() {
  const auto code = lang_launcher->poll();
  if (!code) return;
  lang_launcher.reset();
  if (*code == 0) {
    i18n::restart_launcher();
    app->quit("the language launcher restarts the game");
  }
}

}  // namespace ks2::client::screens::menu
