/*
 * Turns mouse and key events into a skill choice and paints the list that shows it. The handler
 * stores its answers in public fields, which the owner reads after each event; nothing here casts
 * a skill or saves a default. Hit-testing and drawing both go through _row_rect and the same
 * MAX_SHOWN limit, so a click lands on the row that is seen. Hover drives the tooltip, while
 * selected drives the highlight and the header and outlives the pointer leaving the rows.
 */
#include "client/world/skillpicker.h"

#include <algorithm>
#include <array>
#include <utility>

#include "client/gfx/shapes.h"
#include "client/i18n/ui.h"
#include "client/ui/fonts.h"
#include "client/ui/text.h"
#include "core/log.h"
#include "rules/skills/skills.h"

namespace ks2::client::world {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 3> SHORT{{
    {"Physical Reflect", "P.Reflect"},
    {"Magic Reflect", "M.Reflect"},
    {"Purge Chaos", "P.Chaos"},
}};

gfx::Rgba rgba(ui::Colour c) {
  return {c.r, c.g, c.b, 255};
}
SDL_Rect sdl(const PickerRect& r) {
  return {r.x, r.y, r.w, r.h};
}

// Stored ranks and levels may be 0, while the rules are asked about 1 and up.
std::int64_t at_least_one(std::uint32_t v) {
  return v == 0 ? 1 : static_cast<std::int64_t>(v);
}

// A rules line for the tooltip; a skill the rules cannot describe gives none (logged).
std::string rules_line(std::string (*line)(rules::skills::Int, rules::skills::Int),
                       const SkillPicker::Row& row) {
  try {
    return line(row.id, at_least_one(row.level));
  } catch (const std::exception& e) {
    // The tooltip is rebuilt on each draw while a row is hovered, so an ordinary warning would
    // repeat every frame. The key holds only the skill id, so both rules lines of a skill share
    // it.
    ui::warn_once("skillpicker.tip." + std::to_string(row.id),
                  "skill " + std::to_string(row.id) + " has no tooltip line (" + e.what() + ")");
    return {};
  }
}

}  // namespace

SkillPicker::SkillPicker(std::vector<Row> rows_, std::int64_t current_mp_, std::string caster_,
                         std::int64_t bound_, std::string hotkey_)
    : rows(std::move(rows_)),
      current_mp(current_mp_),
      caster(std::move(caster_)),
      bound(bound_),
      hotkey(std::move(hotkey_)),
      font(ui::fonts::sysfont("arial", 11)),
      tip_font(ui::fonts::sysfont("arial", 10)) {
  // An empty list leaves selected at -1. Otherwise the first row is the fallback, and the first
  // row whose id equals bound replaces it. That row may lie past MAX_SHOWN: the header then
  // describes it although no highlight is drawn.
  if (!rows.empty()) selected = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (static_cast<std::int64_t>(rows[i].id) == bound) {
      selected = static_cast<int>(i);
      break;
    }
  }
}

// Row 0 covers y 127 to 144 and row 1 starts at 145; the last drawable row, 18, ends at 469, just
// above the name band that begins at 470.
PickerRect SkillPicker::_row_rect(int i) const {
  return {PANEL.x + 2, PANEL.y + ROW_TOP + i * ROW_H, PANEL.w - 4, ROW_H};
}

int SkillPicker::_row_at(Point pos) const {
  const int shown = std::min(static_cast<int>(rows.size()), MAX_SHOWN);
  for (int i = 0; i < shown; ++i) {
    if (_row_rect(i).holds(pos)) return i;
  }
  return -1;
}

bool SkillPicker::handle_event(const Event& event) {
  if (event.type == EventType::MOUSEMOTION) {
    if (event.pos) {
      hover = _row_at(*event.pos);
      // Off the rows hover becomes -1 and the tooltip goes, but the last selection stays so that
      // the header keeps describing a skill.
      if (hover >= 0) selected = hover;
    }
    // Motion is never consumed, so whatever else follows the pointer still gets it.
    return false;
  }
  if (event.type == EventType::KEYDOWN) {
    if (event.key == SDLK_ESCAPE) {
      closed = true;
      return true;
    }
    // Keys other than Escape are passed on, which lets skill hotkeys work while the list is open.
    return false;
  }
  if (event.type != EventType::MOUSEBUTTONDOWN || !event.pos) return false;
  if (!covers(*event.pos)) {
    closed = true;
    return true;
  }
  const int i = _row_at(*event.pos);
  // Clicks on the header, the name band or empty space are swallowed so that they do not reach
  // what lies under the panel.
  if (i < 0) return true;
  if (event.button == SDL_BUTTON_RIGHT) {
    selected = i;
    // The row is copied and the list stays open, unlike a left click, which also sets closed.
    rebind = rows[static_cast<std::size_t>(i)];
  } else if (event.button == SDL_BUTTON_LEFT) {
    selected = i;
    chosen = rows[static_cast<std::size_t>(i)];
    closed = true;
  }
  return true;
}

std::string SkillPicker::title(const Row& row) {
  static constexpr std::array<std::string_view, 4> NUMERALS{"I", "II", "III", "IV"};
  std::string name = row.name;
  for (const auto& [full, brief] : SHORT) {
    if (name == full) name = std::string(brief);
  }
  const std::uint32_t rank = std::clamp<std::uint32_t>(row.rank, 1, 4);
  return name + " " + std::string(NUMERALS[rank - 1]);
}

std::int64_t SkillPicker::targets_of(const Row& row) {
  if (row.targets > 0) return row.targets;
  return rules::skills::targets_for(at_least_one(row.rank), at_least_one(row.level));
}

std::string SkillPicker::reach_line(const Row& row) {
  return "Level: " + std::to_string(at_least_one(row.level)) +
         "   Targets: " + std::to_string(targets_of(row));
}

std::vector<std::string> SkillPicker::tip_lines(const Row* row) const {
  std::vector<std::string> out;
  if (row) {
    for (auto* line : {&rules::skills::turns_line, &rules::skills::poison_line}) {
      std::string text = rules_line(line, *row);
      if (!text.empty()) out.push_back(std::move(text));
    }
  }
  std::string tip(TIP);
  const std::string mark = "{hotkey}";
  if (const auto at = tip.find(mark); at != std::string::npos) tip.replace(at, mark.size(), hotkey);
  out.push_back(std::move(tip));
  return out;
}

int SkillPicker::_text(SDL_Surface* surface, int x, int y, std::string_view s, ui::Colour colour,
                       ui::Font* f) {
  ui::Font* use = f ? f : font.get();
  if (!use) return 0;
  ui::SurfacePtr img = use->render(i18n::ui(s), true, colour);
  if (!img) return 0;
  gfx::blit_blend(img.get(), surface, x, y);
  return img->w;
}

void SkillPicker::_tooltip(SDL_Surface* surface, const PickerRect& rect, const Row* row) {
  if (!tip_font) return;
  const std::vector<std::string> lines = tip_lines(row);
  std::vector<ui::SurfacePtr> images;
  int w = 0;
  int h = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // With more than one line the first comes from the rules and is tinted; a lone line is the
    // usage hint and keeps the plain colour.
    const ui::Colour ink = (i == 0 && lines.size() > 1) ? TEXT_MP : TEXT;
    ui::SurfacePtr img = tip_font->render(i18n::ui(lines[i]), true, ink);
    if (!img) continue;
    w = std::max(w, img->w);
    h += img->h;
    images.push_back(std::move(img));
  }
  // Lines are rendered before anything is painted, because the box lies under them and its size
  // depends on the widest line and the summed heights. The margins are 4 px at the sides and 2 px
  // above and below.
  PickerRect box{rect.right() + 6, rect.y + 1, w + 8, h + 4};
  // On a 640 px surface a 208 px box would run from 469 to 677, so it moves to the row's left, at
  // 325 - 6 - 208 = 111.
  if (box.right() > surface->w) box.x = rect.x - 6 - box.w;
  gfx::fill_rect(surface, sdl(box), rgba(TIP_FILL));
  gfx::outline_rect(surface, sdl(box), rgba(BORDER));
  int y = box.y + 2;
  for (const auto& img : images) {
    gfx::blit_blend(img.get(), surface, box.x + 4, y);
    y += img->h;
  }
}

void SkillPicker::draw(SDL_Surface* surface) {
  gfx::fill_rect(surface, sdl(PANEL), rgba(FILL));
  gfx::outline_rect(surface, sdl(PANEL), rgba(BORDER));
  const PickerRect head{PANEL.x + PAD, PANEL.y + PAD, PANEL.w - 2 * PAD, HEAD_H};
  gfx::fill_rect(surface, sdl(head), rgba(HEAD_FILL));
  gfx::outline_rect(surface, sdl(head), rgba(BORDER));

  const Row* described = selected >= 0 && selected < static_cast<int>(rows.size())
                             ? &rows[static_cast<std::size_t>(selected)]
                             : nullptr;
  const std::int64_t cost = described ? described->mp_cost : 0;
  _text(surface, head.x + 6, head.y + 5, "MP Required: " + std::to_string(cost),
        cost > current_mp ? DEAR : TEXT_MP);
  _text(surface, head.x + 6, head.y + 24, "Current MP: " + std::to_string(current_mp), TEXT_MP);
  if (described) {
    const std::string reach = reach_line(*described);
    // The split relies on the three spaces that reach_line puts between its parts, so the two must
    // change together. "Level: 5   Targets: 3" is cut at 8, and the second part starts at 11.
    const auto cut = reach.find("   ");
    const std::string level = reach.substr(0, cut);
    const std::string targets = cut == std::string::npos ? std::string() : reach.substr(cut + 3);
    _text(surface, head.x + 6, head.y + 43, level, TEXT);
    if (!targets.empty() && font) {
      // The translated text is measured, since that is what _text renders; measuring the English
      // would misplace the right edge.
      const int tw = font->size(i18n::ui(targets)).width;
      _text(surface, head.right() - 5 - tw, head.y + 43, targets, TEXT);
    }
  }

  const int shown = std::min(static_cast<int>(rows.size()), MAX_SHOWN);
  for (int i = 0; i < shown; ++i) {
    const Row& row = rows[static_cast<std::size_t>(i)];
    const PickerRect r = _row_rect(i);
    if (i == selected) gfx::fill_rect(surface, sdl(r), rgba(SELECT));
    // A cost equal to the current MP counts as affordable, as it does in the header.
    const ui::Colour ink = row.mp_cost <= current_mp ? ui::text::skill_colour(row.id, TEXT) : DEAR;
    _text(surface, r.x + 12, r.y + 3, title(row), ink);
    if (static_cast<std::int64_t>(row.id) == bound) _text(surface, r.right() - 26, r.y + 3, "1", ACCENT);
  }

  if (font && !caster.empty()) {
    // The caster's name is rendered directly instead of through _text, which would pass it to the
    // translation lookup.
    ui::SurfacePtr name = font->render(caster, true, ACCENT);
    if (name)
      gfx::blit_blend(name.get(), surface, PANEL.x + PANEL.w / 2 - name->w / 2, PANEL.bottom() - 4 - name->h);
  }
  // The tooltip is painted last so that no row or name covers it.
  if (hover >= 0 && hover < static_cast<int>(rows.size())) {
    _tooltip(surface, _row_rect(hover), &rows[static_cast<std::size_t>(hover)]);
  }
}

}  // namespace ks2::client::world
