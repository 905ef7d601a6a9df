// The battle bar along the bottom of the interface layer: the panel and its underlay,
// the window onto the live world HUD strip, the character's fills and numbers and
// portrait, the pet's row, the lit command buttons, bottles and AUTO pillar, and the
// log line. The bar keeps no state: it works out what is lit from the scene each frame.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "client/net/session.h"
#include "client/world/battle/scene.h"
#include "client/world/battle/selection.h"
#include "core/arith.h"

namespace ks2::client::world::battle {

namespace {

// The fill rule: the left int(W x f) columns of the fill at (x, y); nothing when that is 0.
void draw_fill(SDL_Surface* surface, SDL_Surface* fill, int x, int y, double f) {
  if (!fill) return;
  const int w = fill_width(fill->w, f);
  if (w <= 0) return;
  gfx::blit_rect(fill, SDL_Rect{0, 0, w, fill->h}, surface, x, y);
}

// A missing picture draws nothing, so callers can pass art pointers without testing them.
void blit(SDL_Surface* src, SDL_Surface* dst, int x, int y) {
  if (src) gfx::blit_blend(src, dst, x, y);
}

// GCC 12, inlining this into _draw_bar, warns that an empty optional's value may be read:
// `cmd &&` comes first, so it never is (GCC 13 no longer warns).
#ifndef __clang__
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// An unset command matches no code at all, not even a code of 0.
bool is(const std::optional<int>& cmd, std::uint32_t code) {
  return cmd && static_cast<std::uint32_t>(*cmd) == code;
}
#ifndef __clang__
#pragma GCC diagnostic pop
#endif

// Runs `draw` with the surface's clip narrowed to `area`, the old clip put back after.
template <typename F>
void clipped(SDL_Surface* surface, SDL_Rect area, F&& draw) {
  SDL_Rect saved;
  SDL_GetClipRect(surface, &saved);
  SDL_Rect inside;
  // With a clip already set, the two areas are intersected, so the drawing cannot spill out of the
  // caller's clip: columns 0 to 99 and an area of 80 to 119 leave 80 to 99. Areas that do not meet
  // become a zero-sized clip.
  if (saved.w > 0 && saved.h > 0) {
    if (!SDL_IntersectRect(&saved, &area, &inside)) inside = SDL_Rect{area.x, area.y, 0, 0};
  } else {
    // An empty saved clip is read as no limit, and the area is used whole.
    inside = area;
  }
  SDL_SetClipRect(surface, &inside);
  draw();
  SDL_SetClipRect(surface, &saved);
}

}  // namespace

// The two-space piece goes in only between a label and an actor. Both together give three pieces,
// one alone gives one, and neither gives an empty list, which log_line_rect takes to mean that
// there is no line.
std::vector<TextPiece> log_line_parts(std::string_view label, std::string_view actor) {
  std::vector<TextPiece> out;
  if (!label.empty()) out.push_back({std::string(label), LOG_LABEL_INK});
  if (!actor.empty()) {
    if (!out.empty()) out.push_back({"  ", LOG_LABEL_INK});
    out.push_back({std::string(actor), LOG_ACTOR_INK});
  }
  return out;
}

std::vector<TextPiece> BattleScene::_log_line_parts() const {
  return log_line_parts(log_label_, log_actor_);
}

std::optional<Rect> BattleScene::log_line_rect() const {
  const auto parts = _log_line_parts();
  if (parts.empty() || !art_.font) return std::nullopt;
  const std::int64_t width =
      selection::runs_width(parts, [&](std::string_view text) { return art_.font->size(text).width; });
  // Text wider than the box is held to the box's width. _draw_log_line starts at the left edge and
  // clips to this rectangle, so a long line loses its right end.
  const int w = static_cast<int>(std::min<std::int64_t>(width, LOG_BOX_W));
  const int h = art_.font->get_linesize();
  const int cx = LOG_BOX_CENTER.x;
  const int cy = BAR_Y + LOG_BOX_CENTER.y;
  // Centred on the box with rounding down: a width of 101 starts 50 pixels left of the centre.
  return Rect{cx - core::floor_div(w, 2), cy - core::floor_div(h, 2), w, h};
}

void BattleScene::_draw_log_line(SDL_Surface* surface) {
  // A rectangle is returned only when there is both text and a font, so the font can be used below
  // without another test.
  const auto rect = log_line_rect();
  if (!rect) return;
  clipped(surface, SDL_Rect{rect->x, rect->y, rect->w, rect->h}, [&] {
    int pen = rect->x;
    const int mid = rect->y + core::floor_div(rect->h, 2);
    for (const auto& piece : _log_line_parts()) {
      gfx::Surface run = _shadow_text(art_.font.get(), piece.text, piece.colour);
      blit(run.get(), surface, pen, mid - core::floor_div(run->h, 2));
      // Advances by the same font measure that log_line_rect summed, not by the width of the
      // rendered run, so the pieces fill exactly the measured width.
      pen += art_.font->size(piece.text).width;
    }
  });
}

void BattleScene::_draw_pet_bars(SDL_Surface* surface) {
  if (!pet_) return;
  struct Groove {
    SDL_Surface* fill;
    Point pos;
    std::int64_t cur;
    std::int64_t max;
  };
  const std::array<Groove, 2> grooves{{{art_.hp_fill.get(), HP_FILL_POS, pet_->hp, pet_->max_hp},
                                       {art_.mp_fill.get(), MP_FILL_POS, pet_->m.mp, pet_->m.max_mp}}};
  for (const Groove& g : grooves) {
    // A groove with no maximum has no meaningful fraction, so both its fill and its number are
    // left out.
    if (g.max <= 0) continue;
    const int y = BAR_Y + g.pos.y + PET_ROW_DY;
    draw_fill(surface, g.fill, g.pos.x, y, clamped_fraction(g.cur, g.max));
    // The number is floored at 0, so a count below zero does not show as negative.
    _blit_vitals(surface, _vitals_readout(std::max<std::int64_t>(0, g.cur), g.max, g.fill ? g.fill->w : 0),
                 g.pos.x, y, g.fill);
  }
  // A dead pet shows no charge; _bar_parts repeats this condition for its gauge key.
  if (!pet_->dead && orders_.pet_charge() > 0.0) {
    draw_fill(surface, art_.charge_fill.get(), CHARGE_POS.x, BAR_Y + CHARGE_POS.y + PET_ROW_DY,
              orders_.pet_charge());
  }
}

// Current and maximum mana come from the same source and are not mixed. The session's vitals come
// first, except when spectating; otherwise the player's unit supplies both. With neither, the
// current value is unset, which callers must tell apart from 0.
std::pair<std::optional<std::int64_t>, std::int64_t> BattleScene::_bar_mp() const {
  std::optional<std::int64_t> mp;
  std::int64_t max_mp = 0;
  if (!spectating_ && session_ && session_->vitals) {
    mp = session_->vitals->mp;
    max_mp = session_->vitals->max_mp;
  }
  if (player_ && !mp) {
    mp = player_->m.mp;
    max_mp = player_->m.max_mp;
  }
  return {mp, max_mp};
}

// Works out which buttons and bottles the orders and open windows light. _draw_bar and _bar_parts
// both take their answer from here, so what is painted and what is reported as changed follow the
// same rules. Hovering is not included; each caller adds it.
BattleScene::BarLights BattleScene::_bar_lights() const {
  BarLights out;
  // The callback may be unset, which counts as AUTO being off.
  const bool autod = out.autod = auto_on && auto_on();
  const std::optional<int> aim = orders_.aiming() ? std::optional<int>(orders_.aiming_cmd()) : std::nullopt;
  // Blanked while an aim is open, so an order armed earlier does not stay lit beside the command
  // now being aimed.
  const std::optional<int> armed = orders_.aiming() ? std::nullopt : orders_.armed_cmd();
  auto& quick = out.quick;
  auto& lit = out.lit;
  auto& pet_lit = out.pet_lit;
  const auto pot_of = [this](const std::string& row) -> std::optional<std::string> {
    const auto it = orders_.quick_pot().find(row);
    return it == orders_.quick_pot().end() ? std::nullopt : it->second;
  };
  // Under AUTO the bottles, and below them both rows of buttons, are left unlit; only the pillar
  // and hovering show.
  if (!autod) {
    if (is(armed, CMD_ITEM)) quick["player"] = pot_of("player");
    if (pet_ && is(orders_.pet_armed_cmd(), CMD_ITEM)) quick["pet"] = pot_of("pet");
  }
  if (!autod) {
    const auto either = [&](std::uint32_t code) { return is(aim, code) || is(armed, code); };
    if (either(CMD_ATTACK)) lit.insert("atk");
    if (either(CMD_CAPTURE)) lit.insert("ctu");
    if (either(CMD_SKILL) || windows_.picker()) lit.insert("skill");
    // An armed item lights the bag only when it did not come from a bottle. With the "hp" bottle
    // armed, that bottle lights and the bag stays dark unless its window is open for this row.
    if ((either(CMD_ITEM) && !quick["player"]) || (windows_.bag_window() && windows_.bag_row() == "player"))
      lit.insert("bag");
    if (is(armed, CMD_DEFEND)) lit.insert("def");
    if (is(armed, CMD_DODGE)) lit.insert("dodge");
    if (is(armed, CMD_FLEE)) lit.insert("esc");
    // Reads the armed command directly, not the blanked copy, so a pending change stays lit during
    // an aim. It also stands outside the pet check, since a change can be ordered with no pet on
    // the field.
    if (is(orders_.armed_cmd(), CMD_CHANGE) || windows_.pet_window()) pet_lit.insert("change");
    if (pet_) {
      if (is(orders_.pet_armed_cmd(), CMD_CHANGE)) pet_lit.insert("change");
      // The guard's aim is no attack: DEF stands lit for it, not ATK.
      const bool guard_aim = orders_.pet_aiming() && orders_.pet_aiming_defend();
      // A pet aim has no command code to compare, so an attack aim is recognised by elimination:
      // it is open and is neither a guard, a skill nor an item.
      if (is(orders_.pet_armed_cmd(), CMD_ATTACK) ||
          (orders_.pet_aiming() && !guard_aim && orders_.pet_aiming_skill() == 0 &&
           !orders_.pet_aiming_item()))
        pet_lit.insert("atk");
      if (guard_aim) pet_lit.insert("def");
      if ((is(orders_.pet_armed_cmd(), CMD_ITEM) && !quick["pet"]) ||
          (orders_.pet_aiming() && orders_.pet_aiming_item()) ||
          (windows_.bag_window() && windows_.bag_row() == "pet")) {
        pet_lit.insert("bag");
      }
      if (is(orders_.pet_armed_cmd(), CMD_DEFEND)) pet_lit.insert("def");
      if (is(orders_.pet_armed_cmd(), CMD_DODGE)) pet_lit.insert("dodge");
      // A non-zero skill id is what marks the pet's aim as a skill aim. An open picker counts only
      // when it was opened for the pet's row.
      if (is(orders_.pet_armed_cmd(), CMD_SKILL) ||
          (orders_.pet_aiming() && orders_.pet_aiming_skill() != 0) ||
          (windows_.picker() && windows_.picker_row() == "pet")) {
        pet_lit.insert("skill");
      }
      if (is(orders_.pet_armed_cmd(), CMD_RECALL)) pet_lit.insert("recall");
    }
  }
  return out;
}

// Paints from back to front, so the order of the steps is the layering: the fills lie on the panel
// and the numbers on the fills. A change to what is drawn here needs a matching change in
// _bar_parts, which describes the same picture by area and key.
void BattleScene::_draw_bar(SDL_Surface* surface) {
  // 1-3. The panel, with the world HUD's strip through its notches.
  blit(art_.underlay.get(), surface, 0, BAR_Y);
  blit(art_.bar.get(), surface, 0, BAR_Y);
  // The HUD draws itself as usual, and the clip lets through only its strip at the bottom left of
  // the view.
  if (hud_)
    clipped(surface, SDL_Rect{0, HUD_STRIP_Y, HUD_STRIP_W, VIEW_H - HUD_STRIP_Y},
            [&] { hud_->draw(surface); });

  // 4-6. The fills.
  if (player_ && player_->max_hp > 0) {
    draw_fill(surface, art_.hp_fill.get(), HP_FILL_POS.x, BAR_Y + HP_FILL_POS.y,
              clamped_fraction(player_->hp, player_->max_hp));
  }
  const auto [mp, max_mp] = _bar_mp();
  // A maximum of 0 hides the mana fill here and the mana number further down.
  if (mp && max_mp != 0) {
    draw_fill(surface, art_.mp_fill.get(), MP_FILL_POS.x, BAR_Y + MP_FILL_POS.y,
              clamped_fraction(*mp, max_mp));
  }
  if (orders_.charge() > 0.0)
    draw_fill(surface, art_.charge_fill.get(), CHARGE_POS.x, BAR_Y + CHARGE_POS.y, orders_.charge());

  // 7-9. The portrait and the numbers.
  if (art_.portrait) {
    gfx::Surface head = gfx::scale_smooth(art_.portrait.get(), {2 * PORTRAIT_R, 2 * PORTRAIT_R});
    blit(head.get(), surface, PORTRAIT_CENTER.x - PORTRAIT_R, BAR_Y + PORTRAIT_CENTER.y - PORTRAIT_R);
  }
  if (player_) {
    _blit_vitals(surface,
                 _vitals_readout(std::max<std::int64_t>(0, player_->hp), player_->max_hp,
                                 art_.hp_fill ? art_.hp_fill->w : 0),
                 HP_FILL_POS.x, BAR_Y + HP_FILL_POS.y, art_.hp_fill.get());
  }
  if (mp && max_mp != 0) {
    _blit_vitals(surface, _vitals_readout(*mp, max_mp, art_.mp_fill ? art_.mp_fill->w : 0), MP_FILL_POS.x,
                 BAR_Y + MP_FILL_POS.y, art_.mp_fill.get());
  }

  // 10. The pet's row.
  _draw_pet_bars(surface);

  // 11. What the orders light.
  const BarLights lights = _bar_lights();
  const bool autod = lights.autod;
  const auto& lit = lights.lit;
  const auto& pet_lit = lights.pet_lit;
  const auto& quick = lights.quick;
  // The row is compared as well as the key, because both rows use keys such as "atk".
  const auto hovered = [&](std::string_view row, std::string_view name) {
    return orders_.hover_btn() && orders_.hover_btn()->first == row && orders_.hover_btn()->second == name;
  };

  // 12-13. The two rows of buttons.
  for (const Button& b : BUTTONS) {
    // Hovering lights a button only if it is on the live list. One that is not can still be lit by
    // the orders.
    const bool hot = hovered("player", b.key) &&
                     std::find(LIVE_BUTTONS.begin(), LIVE_BUTTONS.end(), b.key) != LIVE_BUTTONS.end();
    if (!hot && !lit.contains(std::string(b.key))) continue;
    auto it = art_.hover_frames.find(std::string(b.key));
    if (it != art_.hover_frames.end()) blit(it->second.get(), surface, b.x, BAR_Y + BUTTON_Y);
  }
  for (const Button& b : PET_BUTTONS) {
    const bool hot = hovered("pet", b.key) && std::find(PET_LIVE_BUTTONS.begin(), PET_LIVE_BUTTONS.end(),
                                                        b.key) != PET_LIVE_BUTTONS.end();
    if (!hot && !pet_lit.contains(std::string(b.key))) continue;
    auto it = art_.pet_hover_frames.find(std::string(b.key));
    if (it != art_.pet_hover_frames.end()) blit(it->second.get(), surface, b.x, BAR_Y + PET_BUTTON_Y);
  }

  // 14. The bottles.
  for (const auto& [row, offset] : {std::pair<std::string, int>{"player", 0}, {"pet", PET_ROW_DY}}) {
    if (row == "pet" && !pet_) continue;
    for (const QuickPot& pot : QUICK_POTS) {
      // The lights are const here, so the entry is read with at(); indexing with brackets could
      // insert and would not compile.
      const auto& armed_pot = quick.at(row);
      const bool armed_here = armed_pot && *armed_pot == pot.bar;
      if (!armed_here && !hovered(row, pot.key)) continue;
      auto it = art_.quick_pot_frames.find(std::string(pot.bar));
      if (it != art_.quick_pot_frames.end())
        blit(it->second.get(), surface, QUICK_POT_X, BAR_Y + pot.y + offset);
    }
  }

  // 15. AUTO.
  if (autod || hovered("auto", "auto")) blit(art_.auto_hover.get(), surface, AUTO_POS.x, BAR_Y + AUTO_POS.y);

  // 16. The icons of armed items are the orders' own layer (they know the bag).

  // 17. The log line.
  _draw_log_line(surface);
}

namespace {

// The area `s` covers drawn at (x, y), grown by `pad` a side; empty without a picture.
SDL_Rect covered(const SDL_Surface* s, int x, int y, int pad = 0) {
  // A picture of 100 by 10 at (50, 20) with a pad of 8 covers 116 by 26 from (42, 12).
  if (!s) return SDL_Rect{};
  return {x - pad, y - pad, s->w + 2 * pad, s->h + 2 * pad};
}

// A key with no frame gives an empty area, matching the draw loops, which paint nothing for it.
SDL_Rect covered(const std::map<std::string, gfx::Surface>& frames, std::string_view key, int x, int y) {
  const auto it = frames.find(std::string(key));
  return it == frames.end() ? SDL_Rect{} : covered(it->second.get(), x, y);
}

// How far a groove's number may reach beyond its fill.
constexpr int VITALS_REACH = 8;

}  // namespace

// Describes the bar as areas, each with a key built from whatever decides its look, so that a
// changed key points to a changed area. Anything new that alters the picture in _draw_bar has to
// enter a key here, or the change will not show in the parts.
bool BattleScene::_bar_parts(std::vector<screens::UiPart>& parts) const {
  using screens::LookKey;
  const auto add = [&parts](SDL_Rect area, const LookKey& key) { parts.push_back({area, key.out}); };
  // The world HUD's strip through the notches.
  if (hud_) {
    const std::optional<std::string> strip = hud_->look();
    // The HUD could not put its look into a key, so the bar as a whole cannot be described. This
    // comes before the first part is added, and the caller's list is left as it was.
    if (!strip) return false;
    add({0, HUD_STRIP_Y, HUD_STRIP_W, VIEW_H - HUD_STRIP_Y}, LookKey() << *strip);
  }
  // The grooves, their numbers and the gauges.
  const auto groove = [&](SDL_Surface* fill, Point pos, int dy, std::optional<std::int64_t> cur,
                          std::int64_t max) {
    LookKey k;
    // Whether a value exists goes into the key separately, so an absent unit and one at 0 get
    // different keys.
    k << cur.has_value() << cur.value_or(0) << max;
    // The area is widened because the number drawn over the fill can stick out past its edges.
    add(covered(fill, pos.x, BAR_Y + pos.y + dy, VITALS_REACH), k);
  };
  groove(art_.hp_fill.get(), HP_FILL_POS, 0, player_ ? std::optional(player_->hp) : std::nullopt,
         player_ ? player_->max_hp : 0);
  const auto [mp, max_mp] = _bar_mp();
  groove(art_.mp_fill.get(), MP_FILL_POS, 0, mp, max_mp);
  const auto gauge = [&](double f, int dy) {
    // The key holds the drawn width in pixels, not the fraction, so a charge that grows by less
    // than a pixel changes nothing: on a gauge 50 wide, 0.501 and 0.519 both give 25.
    const int w = art_.charge_fill && f > 0.0 ? fill_width(art_.charge_fill->w, f) : 0;
    add(covered(art_.charge_fill.get(), CHARGE_POS.x, BAR_Y + CHARGE_POS.y + dy), LookKey() << w);
  };
  gauge(orders_.charge(), 0);
  groove(art_.hp_fill.get(), HP_FILL_POS, PET_ROW_DY, pet_ ? std::optional(pet_->hp) : std::nullopt,
         pet_ ? pet_->max_hp : 0);
  groove(art_.mp_fill.get(), MP_FILL_POS, PET_ROW_DY, pet_ ? std::optional(pet_->m.mp) : std::nullopt,
         pet_ ? pet_->m.max_mp : 0);
  gauge(pet_ && !pet_->dead ? orders_.pet_charge() : 0.0, PET_ROW_DY);
  // Keyed by the picture's address: a replaced portrait changes the key, while repainting the same
  // surface in place would not.
  add({PORTRAIT_CENTER.x - PORTRAIT_R, BAR_Y + PORTRAIT_CENTER.y - PORTRAIT_R, 2 * PORTRAIT_R,
       2 * PORTRAIT_R},
      LookKey() << static_cast<const void*>(art_.portrait.get()));

  // What the orders light: each button, bottle and the AUTO pillar lit or not.
  const BarLights lights = _bar_lights();
  const auto hovered = [&](std::string_view row, std::string_view name) {
    return orders_.hover_btn() && orders_.hover_btn()->first == row && orders_.hover_btn()->second == name;
  };
  for (const Button& b : BUTTONS) {
    const bool hot = hovered("player", b.key) &&
                     std::find(LIVE_BUTTONS.begin(), LIVE_BUTTONS.end(), b.key) != LIVE_BUTTONS.end();
    // Hovered and lit share one flag because both paint the same frame; moving the pointer onto a
    // button already lit changes nothing.
    add(covered(art_.hover_frames, b.key, b.x, BAR_Y + BUTTON_Y),
        LookKey() << (hot || lights.lit.contains(std::string(b.key))));
  }
  for (const Button& b : PET_BUTTONS) {
    const bool hot = hovered("pet", b.key) && std::find(PET_LIVE_BUTTONS.begin(), PET_LIVE_BUTTONS.end(),
                                                        b.key) != PET_LIVE_BUTTONS.end();
    add(covered(art_.pet_hover_frames, b.key, b.x, BAR_Y + PET_BUTTON_Y),
        LookKey() << (hot || lights.pet_lit.contains(std::string(b.key))));
  }
  for (const auto& [row, offset] : {std::pair<std::string, int>{"player", 0}, {"pet", PET_ROW_DY}}) {
    const auto& armed_pot = lights.quick.at(row);
    for (const QuickPot& pot : QUICK_POTS) {
      // The same test as the drawing loop. The pet's bottles are still listed without a pet, as
      // not shown, so losing the pet turns a lit bottle's key rather than dropping its part.
      const bool shown =
          (row != "pet" || pet_) && ((armed_pot && *armed_pot == pot.bar) || hovered(row, pot.key));
      add(covered(art_.quick_pot_frames, pot.bar, QUICK_POT_X, BAR_Y + pot.y + offset), LookKey() << shown);
    }
  }
  add(covered(art_.auto_hover.get(), AUTO_POS.x, BAR_Y + AUTO_POS.y),
      LookKey() << (lights.autod || hovered("auto", "auto")));

  // The log line.
  LookKey line;
  // Both texts are in the key, since a new text of equal width would leave the rectangle as it
  // was.
  line << log_label_ << log_actor_;
  const std::optional<Rect> at = log_line_rect();
  // An empty line still adds its part, with an empty area, so the line's disappearance shows up as
  // a change.
  add(at ? SDL_Rect{at->x, at->y, at->w, at->h} : SDL_Rect{}, line);
  return true;
}

}  // namespace ks2::client::world::battle
