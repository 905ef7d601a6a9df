/*
 * Holds the article texts and runs the screen that shows them. on_enter picks the first article,
 * builds the hover levels and effects and calls _rewrap, which turns the active article into rows;
 * it has to run before update or draw. Input goes through _hit, which turns a point into a control
 * name, and _activate, which acts on that name. The same names key the hover levels in anim, which
 * update eases and draw reads. The scroll offset counts rows of _wrapped, not pixels, and is
 * clamped wherever input changes it.
 */
#include "client/screens/info.h"

#include <algorithm>
#include <utility>

#include "client/assets/vexa/vexa.h"
#include "client/shell/app.h"
#include "core/text.h"

namespace ks2::client::screens::info {

namespace {

using P = Paragraph;

// The em dash with its spaces.
#define DASH " \xE2\x80\x94 "

// Built once, on the first call, and kept for the life of the program. The views point into string
// literals, so a Paragraph can be copied freely without its text going away. The keys have to
// match those in TABS, since a tab reaches its article by key.
const std::map<std::string_view, std::vector<Paragraph>>& articles() {
  static const std::map<std::string_view, std::vector<Paragraph>> table{
      {"news",
       {P{"h", "News Update Notice"}, P{"r", "Server Maintenance"},
        P{"",
          "Realm maintenance runs every Thursday. Expected downtime is about two hours. Watch this notice "
          "board for the exact window before each reset, and log out safely beforehand."},
        P{"r", "Activity News"},
        P{"",
          "Seasonal events run throughout the year with bonus experience and rare drops. Keep an eye on "
          "the Announcement tab for start times and reward details."},
        P{"", "Thank you for playing on our realm. Have a wonderful adventure!"}}},
      {"terms",
       {P{"h", "Terms of Use"},
        P{"",
          "By entering the realm you agree to play fairly. Cheating, botting, and exploiting bugs are not "
          "permitted and may result in a ban."},
        P{"", "Be respectful to other adventurers. Harassment and scamming spoil the world for everyone."},
        P{"",
          "Accounts are provided as-is for a private, non-commercial server. Characters and items carry "
          "no real-world value."}}},
      {"getting",
       {P{"h", "Getting Started"},
        // No name registers itself on this game's servers: an account is made with the main
        // menu's New Account and the code the server e-mails (server/auth registration), so
        // the first step tells that way in.
        P{"", "1. Choose a server on the next screen and log in with your account name" DASH
              "a new name is made first with the menu's New Account: fill in its form, then type the "
              "code the server e-mails you."},
        P{"",
          "2. Create a hero: pick a class (Human, Centaur, Mage, or Rode) and a gender, then name your "
          "character."},
        P{"",
          "3. Enter the world, talk to the guides in town, and begin your journey. Left-click to move, and "
          "use your skills to fight."}}},
      {"announce",
       {P{"h", "Announcement"}, P{"r", "Welcome to the Realm"},
        P{"", "This world is under active development. New zones, monsters, and systems arrive regularly" DASH
              "your feedback shapes what comes next."},
        // A rebirth starts the character again at level 50, 70 or 90, not at level 1
        // (rules/stats REBORN_START_LEVEL), so the line gives those levels.
        P{"",
          "Reborn is available at level cap: the first reborn starts again at level 50, the second at 70 "
          "and the third at 90, each with a higher cap and permanent stat growth."}}},
      {"strategy",
       {P{"h", "Strategy Guide"},
        // The classes are Human, Centaur, Mage and Rode (rules/items/equip.h CLASS_NAMES), as
        // Getting Started names them, so the guide's fourth class is the Rodes.
        P{"",
          "Each class favours different attributes. Humans are swift, Centaurs are hardy, Mages command "
          "the highest mana, and Rodes hit hardest."},
        P{"",
          "Spend your stat points with your class in mind: STA for survival, STR for damage, AGI for "
          "speed, and INT for mana and magic."},
        P{"", "Keep potions on your action bar and rest between fights to recover HP and MP."}}},
      {"forum",
       {P{"h", "Game Forum"},
        P{"",
          "Community discussion, guides, and bug reports live on our forum and chat. Ask the town guides "
          "in-game if you get stuck."},
        P{"",
          "Share your screenshots and stories" DASH "the best adventures are the ones we tell together."}}},
      {"faq",
       {P{"h", "FAQ"}, P{"r", "Do I need a password?"},
        // Every account here has a password, set with New Account and its e-mailed code and
        // asked at each log-in (server/auth), so the answer is yes and says how.
        P{"",
          "Yes. Make your account with the menu's New Account: pick a name and a password and type the "
          "code the server e-mails you. Then log in with that name and password."},
        P{"r", "Can I have more than one character?"},
        P{"",
          "Yes" DASH "up to five characters per account, chosen on the character screen after you log in."}}},
  };
  return table;
}

#undef DASH

// Kinds other than "h" and "r" fall through to WHITE, which covers body text.
ui::Colour colour_of(std::string_view kind) {
  const gfx::Rgba c = kind == "h" ? GOLD : kind == "r" ? RED : WHITE;
  return {c.r, c.g, c.b, 255};
}

}  // namespace

// The result is a reference, so an unknown key needs an empty list that outlives the call; hence
// the static one. A caller can loop over the result without checking it first.
const std::vector<Paragraph>& CONTENT(std::string_view key) {
  static const std::vector<Paragraph> none;
  const auto& table = articles();
  const auto it = table.find(key);
  return it == table.end() ? none : it->second;
}

bool has_article(std::string_view key) {
  return articles().contains(key);
}

// Puts the screen back to its starting state on each entry. The fonts and the active article must
// be set before the _rewrap at the end, which measures the words of that article with those fonts.
void InfoScreen::on_enter() {
  font = ui::fonts::front("arial", 13);
  font_h = ui::fonts::front("arial", 15, true);
  // Help on the menu opens the pages on the article that starts a new player.
  active = "news";
  // The errand is looked at first and taken only if it is Help, so a different one stays in place.
  if (front::errand() == front::Errand::Help) {
    front::take_errand();
    active = "getting";
  }
  hover.reset();
  _pressed.reset();
  scroll = 0;
  anim.clear();
  // These names must be the ones _hit returns, because update compares them with the hovered name
  // and level looks them up. That makes ten entries: seven tabs, the Next button and two arrows.
  for (const Tab& tab : TABS) anim.emplace_back(std::string(tab.key), Level{});
  for (const char* name : {"next", "up", "down"}) anim.emplace_back(name, Level{});
  bg = _load_bg(BG);
  _wrapped.clear();
  stars.clear();
  starglows.clear();
  glowbars.clear();
  for (std::size_t i = 0; i < TABS.size(); ++i) {
    const Tab& tab = TABS[i];
    // Each tab's effects start 0.4 further on than the last, from 0.0 for the first to 2.4 for the
    // seventh, so the column does not pulse in step.
    const double phase = static_cast<double>(i) * 0.4;
    const std::string key(tab.key);
    stars.emplace(key, effects::star(*app, {TAB_STAR_X, tab.cy}, 0.66, 14.0, phase));
    starglows.emplace(key, effects::star_glow(*app, {TAB_STAR_X, tab.cy}, 0.66, 14.0, phase));
    glowbars.emplace(key, effects::glow_bar(*app, {TAB_RIGHT_X - 60, tab.cy}, 0.55, 14.0, phase));
  }
  next_star.emplace(effects::star(*app, NEXT_STAR, 0.72, 14.0, 1.1));
  next_starglow.emplace(effects::star_glow(*app, NEXT_STAR, 0.72, 14.0, 1.1));
  next_glowbar.emplace(effects::glow_bar(*app, {NEXT_CENTER.x - 6, NEXT_CENTER.y}, 0.58, 14.0, 0.3));
  _rewrap();
}

gfx::Surface InfoScreen::_load_bg(std::string_view rel) {
  return front::load_bg(*app, rel);
}

// Can give null for a frame, so the callers test the result before using it. They draw from the
// pointer and do not free it.
SDL_Surface* InfoScreen::_ui(int index) {
  return front::ui_frame(*app, UI_SHEET, index, assets::vexa::UI_HUE_ROTATION);
}

// Breaks the active article into rows by greedy filling: words join the line while its measured
// width fits TEXT_RECT.w, and the word that does not fit starts the next line. Rows keep the kind
// of their paragraph, which later picks font and colour. The old scroll offset means nothing for
// the new rows, so it goes back to 0.
void InfoScreen::_rewrap() {
  scroll = 0;
  _wrapped.clear();
  const int limit = TEXT_RECT.w;
  for (const Paragraph& p : CONTENT(active)) {
    // Must be the same choice of font as in _draw_text, or the measured widths would not be those
    // drawn.
    ui::MixedFont& measure = p.kind == "h" ? *font_h : *font;
    std::string line;
    for (const std::string& word : core::text::split_ws(p.text)) {
      std::string joined = line;
      joined += ' ';
      joined += word;
      // With an empty line the joined text starts with a space; stripping it keeps that space out
      // of the width and out of the row.
      std::string trial = core::text::strip(joined);
      if (measure.size(trial).width <= limit) {
        line = std::move(trial);
      } else {
        _wrapped.push_back({std::string(p.kind), line});
        // A word is not split. One wider than the panel still gets a row to itself, and the clip
        // in _draw_text cuts off what sticks out.
        line = word;
      }
    }
    // The loop stores a line only when the next word overflows it, so the last line of the
    // paragraph is stored here.
    _wrapped.push_back({std::string(p.kind), line});
    // A blank row parts the paragraphs. It follows the last one too, so it counts towards the
    // scroll range.
    _wrapped.push_back({"", ""});
  }
}

// The largest offset that still fills the panel. With a height of 316 and rows of 17, 18 whole
// rows fit, so 30 rows give 12, and 18 or fewer give 0.
int InfoScreen::_max_scroll() const {
  const int visible = TEXT_RECT.h / LINE_H;
  return std::max(0, static_cast<int>(_wrapped.size()) - visible);
}

// Measured from the unscaled frame, so the area that takes the pointer does not grow with the
// hover pop. Without a frame a 120 by 28 box stands in, with its right edge still at TAB_RIGHT_X,
// and the tab stays clickable though nothing is drawn for it.
Rect InfoScreen::_tab_rect(int frame, int cy) {
  if (SDL_Surface* s = _ui(frame)) return front::right_middle(s->w, s->h, {TAB_RIGHT_X, cy});
  return {TAB_RIGHT_X - 120, cy - 14, 120, 28};
}

Rect InfoScreen::_next_rect() {
  if (SDL_Surface* s = _ui(F_NEXT)) return front::centred(s->w, s->h, NEXT_CENTER);
  // Centred on NEXT_CENTER as the frame would be: 690 + 36 is 726 and 545 + 15 is 560.
  return {690, 545, 72, 30};
}

// A fixed 26 pixel square, whatever the frame's size. The up arrow, centred at 314, 458, covers x
// from 301 and the down arrow x from 337, so the two do not overlap.
Rect InfoScreen::_arrow_rect(Point center) {
  return {center.x - 13, center.y - 13, 26, 26};
}

// The first match wins, so Next and the arrows go before the tabs. Empty means that no control is
// under the point.
std::optional<std::string> InfoScreen::_hit(Point pos) {
  if (_next_rect().contains(pos)) return "next";
  if (_arrow_rect(ARROW_UP_C).contains(pos)) return "up";
  if (_arrow_rect(ARROW_DN_C).contains(pos)) return "down";
  for (const Tab& tab : TABS)
    if (_tab_rect(tab.frame, tab.cy).contains(pos)) return std::string(tab.key);
  return std::nullopt;
}

// The click sounds for any control, even when nothing changes, as with the up arrow at the top of
// the text.
void InfoScreen::_activate(std::string_view name) {
  app->audio->play_effect("ButtonClick");
  if (name == "next") {
    app->enter_server();
  } else if (name == "up") {
    // Three rows a click, stopped at the ends: from row 11 with a maximum of 12, the down arrow
    // gives 12.
    scroll = std::max(0, scroll - 3);
  } else if (name == "down") {
    scroll = std::min(_max_scroll(), scroll + 3);
  } else if (has_article(name) && name != active) {
    // Reached only for a key with an article that is not already open, so a click on the open tab
    // keeps the reader's place. The rows belong to the old article until _rewrap runs.
    active = std::string(name);
    _rewrap();
  }
}

void InfoScreen::handle_event(const Event& event) {
  const auto click = front::pointer_event(*this, event, _pressed, [this](Point p) { return _hit(p); });
  if (click.activate) _activate(*click.activate);
  // An event the pointer code has dealt with must not also reach the wheel and key handling below.
  if (click.handled) return;
  if (event.type == EventType::MOUSEWHEEL) {
    // A positive wheel value moves towards the top: at row 5 a step of 1 gives row 4.
    scroll = std::max(0, std::min(_max_scroll(), scroll - event.wheel.y));
  } else if (event.type == EventType::KEYDOWN) {
    if (event.key == SDLK_ESCAPE) {
      app->enter_menu();
    } else if (event.key == SDLK_RETURN || event.key == SDLK_KP_ENTER) {
      app->enter_server();
    }
  }
}

double InfoScreen::level(std::string_view name) const {
  for (const auto& [n, st] : anim)
    if (n == name) return st.hover;
  return 0.0;
}

void InfoScreen::update(double dt) {
  // The hover is worked out afresh on each update rather than from motion events, so it also
  // follows a change of layout under a still pointer.
  set_hover(_hit(app->ui_pos(front::pointer())));
  // With nothing hovered the optional is empty and equals no name, so all levels ease back to 0.
  for (auto& [name, st] : anim) st.hover = front::ease(st.hover, hover == name ? 1.0 : 0.0, dt, HOVER_SPEED);
}

gfx::Surface InfoScreen::_pop(SDL_Surface* surf, double h, double pop) {
  return front::pop(surf, h, pop);
}

// The place is worked out from the popped sprite's size, so the tab keeps its right edge and grows
// to the left. If _pop gives no surface, the plain frame is drawn.
void InfoScreen::_draw_tab(SDL_Surface* surface, std::string_view key, int frame, int cy) {
  SDL_Surface* image = _ui(frame);
  if (!image) return;
  gfx::Surface spr = _pop(image, level(key), 1.05);
  SDL_Surface* img = spr ? spr.get() : image;
  const Rect at = front::right_middle(img->w, img->h, {TAB_RIGHT_X, cy});
  gfx::blit_blend(img, surface, at.x, at.y);
}

void InfoScreen::_draw_arrows(SDL_Surface* surface, double) {
  const std::tuple<std::string_view, int, Point> arrows[] = {{"up", F_UP, ARROW_UP_C},
                                                             {"down", F_DOWN, ARROW_DN_C}};
  for (const auto& [name, frame, centre] : arrows) {
    SDL_Surface* image = _ui(frame);
    if (!image) continue;
    gfx::Surface spr = _pop(image, level(name), 1.12);
    front::blit_centred(spr ? spr.get() : image, surface, centre);
  }
}

// Draws the rows from the scroll offset down, clipped to the panel. The former clip is put back at
// the end, or the tabs and effects drawn later would be cut to the text area.
void InfoScreen::_draw_text(SDL_Surface* surface) {
  SDL_Rect old;
  SDL_GetClipRect(surface, &old);
  const SDL_Rect clip{TEXT_RECT.x, TEXT_RECT.y, TEXT_RECT.w, TEXT_RECT.h};
  SDL_SetClipRect(surface, &clip);
  // One row more than fits whole: after 18 rows 10 pixels are left, and the 19th shows its upper
  // part there.
  const int visible = TEXT_RECT.h / LINE_H + 1;
  int y = TEXT_RECT.y;
  const int end = std::min(static_cast<int>(_wrapped.size()), scroll + visible);
  for (int i = scroll; i < end; ++i) {
    const Row& row = _wrapped[static_cast<std::size_t>(i)];
    if (!row.text.empty()) {
      ui::MixedFont& f = row.kind == "h" ? *font_h : *font;
      auto img = f.render(row.text, true, colour_of(row.kind));
      gfx::blit_blend(img.get(), surface, TEXT_RECT.x, y);
    }
    // Blank rows advance too, which is what makes the gap between paragraphs.
    y += LINE_H;
  }
  SDL_SetClipRect(surface, &old);
}

// Paints from back to front: the glow bars lie under the tab and Next frames, the stars and their
// glows on top. The map lookups and the optionals are used unchecked, so on_enter must have filled
// them.
void InfoScreen::draw(SDL_Surface* surface) {
  front::draw_bg(surface, bg, {14, 26, 52, 255});
  const double t = front::effects_time();
  if (SDL_Surface* panel = _ui(F_PANEL)) gfx::blit_blend(panel, surface, PANEL_TL.x, PANEL_TL.y);
  _draw_text(surface);
  _draw_arrows(surface, t);
  for (const Tab& tab : TABS) glowbars.find(tab.key)->second.draw(surface, t, level(tab.key) * 0.9);
  next_glowbar->draw(surface, t, level("next"));
  for (const Tab& tab : TABS) _draw_tab(surface, tab.key, tab.frame, tab.cy);
  if (SDL_Surface* image = _ui(F_NEXT)) {
    gfx::Surface spr = _pop(image, level("next"));
    front::blit_centred(spr ? spr.get() : image, surface, NEXT_CENTER);
  }
  for (const Tab& tab : TABS) stars.find(tab.key)->second.draw(surface, t);
  for (const Tab& tab : TABS) starglows.find(tab.key)->second.draw(surface, t, level(tab.key));
  next_star->draw(surface, t);
  next_starglow->draw(surface, t, level("next"));
}

}  // namespace ks2::client::screens::info
