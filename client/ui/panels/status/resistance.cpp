// The resistance page: the combat rates and element resistances from the stat rules, fed
// with the level, rebirths, allocated points and one summed bonus (worn set, rebirth
// path, guild blessing, shapeshift), recomputed only when the change key moves.
#include <algorithm>

#include "client/ui/panels/status/status.h"
#include "rules/gm.h"

namespace ks2::client::ui::panels {

std::string_view ResistanceWindow::shown_label(std::string_view label) {
  // Only the one label in SHORT is replaced; the rest pass through as the rules name them.
  return label == SHORT.first ? SHORT.second : label;
}

int ResistanceWindow::rows_that_fit(const Rect& box) {
  // A box too short for one row is turned away first, since the division below rounds toward zero
  // and would still answer 1. For a height of 254, (254 - 7 - 15) / 16 + 1 gives 15 rows, the last
  // ending at 246.
  if (box.h < ROW_TOP + ROW_H) return 0;
  return (box.h - ROW_TOP - ROW_H) / ROW_PITCH + 1;
}

void ResistanceWindow::setup() {
  rows = {};
  _rows_key.reset();
}

void ResistanceWindow::on_open() {
  // Dropping the key makes refresh compute the rows on opening even if no input has changed since
  // the last time.
  _rows_key.reset();
  refresh();
}

const net::session::Vitals* ResistanceWindow::_vitals() const {
  const net::Session* s = status_session(app);
  return s && s->vitals ? &*s->vitals : nullptr;
}

std::int64_t ResistanceWindow::_level() const {
  const auto* v = _vitals();
  return std::max<std::int64_t>(1, v ? static_cast<std::int64_t>(v->level) : character.level);
}

std::int64_t ResistanceWindow::_reborn() const {
  const auto* v = _vitals();
  return v ? static_cast<std::int64_t>(v->reborn) : character.reborn;
}

statmod::Allocation ResistanceWindow::_allocated() const {
  const auto* v = _vitals();
  // Without a table no spent points are counted, not even those the status page keeps for itself
  // offline.
  if (!v) return {};
  const std::int64_t level = _level();
  const std::pair<std::string_view, std::int64_t> totals[] = {
      {"str", v->str}, {"vit", v->vit}, {"dex", v->dex}, {"int", v->int_}};
  statmod::Allocation out;
  // The level is part of each total and comes off again: a str of 70 at level 50 counts as 20
  // spent points.
  for (const auto& [key, total] : totals) out[std::string(key)] = std::max<std::int64_t>(0, total - level);
  return out;
}

statmod::BonusMap ResistanceWindow::_guild_blessing() const {
  return guild_blessing_of(status_session(app));
}

ResistanceWindow::Inputs ResistanceWindow::_inputs() const {
  const net::Session* s = status_session(app);
  Inputs k;
  k.level = _level();
  k.reborn = _reborn();
  for (const auto& [key, n] : _allocated()) k.allocated.emplace_back(key, n);
  if (s) {
    for (const auto& [slot, item] : s->equipment) k.worn.emplace_back(slot, item);
    // Gems, Holy lines and the shape enter the key as version counters, not by content. A change
    // to one of them is noticed here only if its counter moves.
    k.sockets_version = s->sockets_version;
    k.holy_version = s->holy_version;
    k.shape_version = s->shape_version;
  }
  for (const auto& [key, v] : _guild_blessing()) k.blessing.emplace_back(key, v);
  // The vectors are compared element by element, so the blessing is sorted to make equal figures
  // compare equal whatever order the map gave them in.
  std::sort(k.blessing.begin(), k.blessing.end());
  return k;
}

void ResistanceWindow::refresh() {
  Inputs key = _inputs();
  // The key is rebuilt on each call, but the rows are kept while it matches, so drawing does not
  // consult the resistance rules every frame.
  if (_rows_key && *_rows_key == key) return;
  _rows_key = std::move(key);
  ++computed;
  const net::Session* s = status_session(app);
  std::vector<statmod::Pick> path;
  for (const auto& [cls, gender] : character.path) path.push_back({cls, gender});
  // All four sources are summed into one map before the rules see it. The rebirth path and the
  // guild blessing count here, while the status page's own bonus holds only the worn set and the
  // shape.
  const statmod::BonusMap bonus = statmod::merge_bonus(worn_bonus(s), statmod::path_resistances(path),
                                                       _guild_blessing(), _shape_bonus(s));
  // The developer's character gets the fixed rows from the gm rules, whatever its level, points or
  // bonus.
  statmod::ResistanceRows r =
      _developer(app, character)
          ? rules::gm::resistance_rows()
          : statmod::resistances(character.cls, _level(), _reborn(), _allocated(), bonus);
  rows = {std::move(r.combat), std::move(r.elements)};
}

void ResistanceWindow::draw_content(SDL_Surface* surface) {
  // Refreshing at draw time lets a change in the session show on the next frame without anyone
  // having to notify the window.
  refresh();
  // The order must match BOXES: combat rates go in the left box, element resistances in the right.
  const Column* columns[] = {&rows.first, &rows.second};
  for (std::size_t b = 0; b < BOXES.size(); ++b) {
    const Rect box = BOXES[b];
    const Rect screen = rect_at(box.x, box.y, box.w, box.h);
    SDL_Rect fill = screen.sdl();
    SDL_FillRect(surface, &fill, SDL_MapRGB(surface->format, BOX_FILL.r, BOX_FILL.g, BOX_FILL.b));
    const Column& column = *columns[b];
    // Rows past the box's bottom would spill over the frame's rules: they are not drawn.
    const int shown = std::min<int>(static_cast<int>(column.size()), rows_that_fit(box));
    for (int i = 0; i < shown; ++i) {
      const auto& [label, val] = column[static_cast<std::size_t>(i)];
      const Rect row = rect_at(box.x + ROW_PAD, box.y + ROW_TOP + i * ROW_PITCH, box.w - 2 * ROW_PAD, ROW_H);
      // The value is measured first and the label gets what remains. A row is 163 - 2 * 6 = 151
      // wide, so a value 40 wide reserves 43 and leaves 108 for the label; an empty value reserves
      // nothing.
      const int reserve = val.empty() ? 0 : text::text_width(val, text::SIZE_SMALL) + 3;
      SDL_Rect label_box{row.x, row.y, std::max(0, row.w - reserve), row.h};
      text::blit_in(surface, label_box, shown_label(label), text::GOLD, text::SIZE_SMALL, "left", 0);
      text::blit_in(surface, row.sdl(), val, text::WHITE, text::SIZE_SMALL, "right", 0);
    }
  }
}

}  // namespace ks2::client::ui::panels
