// Drawing the player's own character on the field: its sprite (shadow, cover shade,
// flag-cursor tint, guild-war mark) or a dot, its name, rank and title label, and over a
// sprite its speech box, its party pennant and the plate of its own stall.
#include <algorithm>
#include <cmath>

#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/world/bubbles.h"
#include "client/world/charsprite.h"
#include "client/world/players.h"
#include "client/world/shadow.h"
#include "client/world/shopbar.h"
#include "rules/rank_colors.h"
#include "rules/titles.h"

namespace ks2::client::screens::world {

namespace {

// A filled disc of radius r centred on (cx, cy), one span a row.
void fill_disc(SDL_Surface* s, int cx, int cy, int r, gfx::Rgba c) {
  const Uint32 pixel = SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a);
  for (int dy = -r; dy <= r; ++dy) {
    const int half = static_cast<int>(std::sqrt(static_cast<double>(r * r - dy * dy)));
    const SDL_Rect row{cx - half, cy + dy, 2 * half + 1, 1};
    SDL_FillRect(s, &row, pixel);
  }
}

}  // namespace

void WorldScreen::_draw_player(SDL_Surface* surface, bool dress) {
  if (dress) _dress_player_label();
  const int fx = static_cast<int>(std::trunc(px - cam_x));
  const int fy = static_cast<int>(std::trunc(py - cam_y));
  const bool hovered = modes.flag && modes.self_hovered;
  // A sheet none of whose frames decodes counts as no sprite: the dot still shows the walk.
  const bool figure = sprite && sprite->_current();
  if (figure) {
    const std::optional<gfx::Rgba> tint = hovered ? std::optional(cw::players::HOVER_TINT) : std::nullopt;
    const auto war = link->war();
    const int team = war && map_stem == WAR_MAP_STEM ? static_cast<int>(war->team) : 0;
    sprite->draw(surface, fx, fy, tint, cover.level(sprite, px, py), team);
  } else {
    fill_disc(surface, fx, fy, PLAYER_DOT_RADIUS, PLAYER_DOT);
  }

  if (label) label->draw(surface, fx, fy);
  if (!figure) {
    // The dot wears nothing: no speech box, pennant or plate.
    _own_shop_rect.reset();
    return;
  }
  // Over the label: the speech box, then the leader's pennant, then the stall's plate.
  speech_boxes.draw_own(surface, fx, sprite->head(fy));
  const bool leads = link->is_party_leader(char_.id);
  if (leads && players) players->flag.draw(surface, fx, sprite->top(fy));
  _own_shop_rect.reset();
  if (link->vendor_open()) {
    int foot = sprite->stand_top(fy);
    if (leads && players) foot -= players->flag.height() + cw::players::FLAG_LIFT;
    // Under the notice box, the feed or the ticker's strip the plate is not drawn (draw.cpp).
    const SDL_Rect at = cw::shopbar::plate_rect(fx, foot, link->vendor_name());
    const bool covered = std::any_of(_plate_covers.begin(), _plate_covers.end(), [&at](const SDL_Rect& c) {
      return SDL_HasIntersection(&at, &c) == SDL_TRUE;
    });
    if (!covered) _own_shop_rect = cw::shopbar::draw(surface, fx, foot, link->vendor_name());
  }
}

std::optional<SDL_Rect> WorldScreen::_own_reach() {
  // A stall's plate, a speech box, an away face and a war team's outline reach past the
  // figure: a player showing one is drawn in every area.
  if (!sprite || link->vendor_open() || speech_boxes.over(char_.id)) return std::nullopt;
  if (const auto war = link->war(); war && map_stem == WAR_MAP_STEM && war->team != 0) return std::nullopt;
  const auto f = sprite->_current();
  if (!f) return std::nullopt;  // the dot
  const int fx = static_cast<int>(std::trunc(px - cam_x));
  const int fy = static_cast<int>(std::trunc(py - cam_y));
  const auto [frame, anchor] = *f;
  SDL_Rect box{fx - anchor.first, fy - anchor.second, frame->w, frame->h};
  const SDL_Surface* under = cw::shadow::ellipse(sprite->shadow_canvas());
  box = gfx::rect_union(box, {fx - under->w / 2, fy - 2 - under->h / 2, under->w, under->h});
  if (label) {
    if (const auto& c = label->composed(); c.surface)
      box = gfx::rect_union(box, {fx + c.x, fy + c.y, c.surface->w, c.surface->h});
  }
  if (players && link->is_party_leader(char_.id)) {
    if (const auto r = players->flag.rect(fx, sprite->top(fy))) box = gfx::rect_union(box, *r);
  }
  constexpr int PAD = 4;
  return SDL_Rect{box.x - PAD, box.y - PAD, box.w + 2 * PAD, box.h + 2 * PAD};
}

void WorldScreen::_dress_player_label() {
  if (!label) return;
  label->set_text(char_.name, _rank());
  const std::int64_t title = link->title();
  label->set_title(rules::titles::title_line(title, link->guild_name(), link->spouse_name()),
                   rules::titles::title_color(title));
  if (modes.flag && modes.self_hovered) {
    label->set_colors(cw::players::HOVER_LABEL, cw::players::HOVER_LABEL);
  } else if (_is_developer()) {
    label->set_colors(cw::players::GM_NAME_COLOR, cw::players::GM_RANK_COLOR);
  } else {
    label->set_colors(rules::rank_colors::reborn_color(_reborn()),
                      rules::rank_colors::skill_color(_skill_total()));
  }
}

}  // namespace ks2::client::screens::world
