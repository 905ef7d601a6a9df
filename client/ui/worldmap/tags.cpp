/*
 * Works out the exit pills in two passes and draws them. _exit_tags finds which exits have a named
 * destination, shortens the name and ties each to a door point in panel pixels. _place_tags then
 * gives every pill a box, trying the candidates from _spots and keeping the cheapest by overlap,
 * distance and whether it hides its door. Placement is greedy: a box once chosen stays, and later
 * pills work around it.
 */
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>

#include "client/gfx/shapes.h"
#include "client/ui/text.h"
#include "client/ui/worldmap/window.h"
#include "core/arith.h"
#include "rules/maps/zones.h"

namespace ks2::client::ui::worldmap {

namespace zones = rules::zones;

namespace {

gfx::Rgba rgba(Colour c) {
  return {c.r, c.g, c.b, 255};
}

std::string lower(std::string_view s) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())))
      .toLower()
      .toUTF8String(out);
  return out;
}

// One axis of move_inside.
int place_axis(int pos, int size, int lo, int extent) {
  // Returning here for an oversized box also keeps the clamp below valid, since its upper bound
  // would otherwise fall under lo. A size of 15 in an extent of 10 starts at lo + 5 - 7, two
  // pixels before lo.
  if (size >= extent) return lo + core::floor_div(extent, 2) - core::floor_div(size, 2);
  return std::clamp(pos, lo, lo + extent - size);
}

int overlap_area(const Rect& a, const Rect& b) {
  const int w = std::min(a.right(), b.right()) - std::max(a.x, b.x);
  const int h = std::min(a.bottom(), b.bottom()) - std::max(a.y, b.y);
  // Both sides have to be positive: two boxes apart on both axes give two negative numbers, whose
  // product would look like an overlap.
  return w > 0 && h > 0 ? w * h : 0;
}

std::pair<int, int> distances(const Rect& box, Point p) {
  return {std::max({box.x - p.x, 0, p.x - box.right()}), std::max({box.y - p.y, 0, p.y - box.bottom()})};
}

}  // namespace

Rect move_inside(Rect box, const Rect& area) {
  box.x = place_axis(box.x, box.w, area.x, area.w);
  box.y = place_axis(box.y, box.h, area.y, area.h);
  return box;
}

// Vertical distance weighs three times as much, so a box 10 pixels to the side and 4 below costs
// 10 + 3 * 4 = 22. Pills thus prefer to slide sideways over leaving the door's row.
int _drift(const Rect& box, Point p) {
  const auto [h, v] = distances(box, p);
  return h + VERT_COST * v;
}

int _gap(const Rect& box, Point p) {
  const auto [h, v] = distances(box, p);
  return h + v;
}

// Compares whole words without regard to case or spaces. For zone "North Wood", the label "North
// Wood Gate" matches "north" and then "northwood", leaving "Gate".
std::string _short_label(std::optional<std::string_view> zone_name, std::string_view label) {
  std::vector<std::string> words;
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(label.data(), static_cast<int32_t>(label.size())));
  // Words at runs of white space (Unicode's).
  icu::UnicodeString word;
  auto flush = [&] {
    if (word.isEmpty()) return;
    std::string w;
    words.push_back(word.toUTF8String(w));
    word.remove();
  };
  for (int32_t i = 0; i < u.length();) {
    const UChar32 c = u.char32At(i);
    if (u_isUWhiteSpace(c))
      flush();
    else
      word.append(c);
    // Steps over both halves of a surrogate pair, so a character outside the basic plane is read
    // once.
    i += U16_LENGTH(c);
  }
  flush();
  icu::UnicodeString key = icu::UnicodeString::fromUTF8(std::string(zone_name.value_or(""))).toLower();
  key.findAndReplace(" ", "");
  icu::UnicodeString prefix;
  std::size_t cut = 0;
  // The loop stops before the last word, so a label never becomes empty. The joined words must
  // reach 4 characters at the first step already, so a shorter first word leaves the label whole.
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    icu::UnicodeString candidate = prefix;
    candidate.append(icu::UnicodeString::fromUTF8(words[i]).toLower());
    if (candidate.countChar32() < 4 || !key.startsWith(candidate)) break;
    prefix = candidate;
    cut = i + 1;
  }
  if (cut == 0) return std::string(label);
  std::string out;
  for (std::size_t i = cut; i < words.size(); ++i) out += (i > cut ? " " : "") + words[i];
  return out;
}

std::vector<Rect> _spots(int x, int y, int w) {
  std::vector<Rect> out;
  // The door's own row gives 2 sides of 8 slides, 16 boxes; each further row gives 32, as it is
  // tried above and below.
  out.reserve(16 + 32 * (TAG_ROWS - 1));
  for (int row = 0; row < TAG_ROWS; ++row) {
    for (int dir : row == 0 ? std::vector<int>{0} : std::vector<int>{-1, 1}) {
      const int top = static_cast<int>(std::trunc(y + dir * row * TAG_STEP - TAG_H / 2.0));
      for (int side : {1, -1})
        for (int step = 0; step < SLIDES; ++step) {
          // On the right the box's left edge starts TAG_GAP past the door; on the left its right
          // edge ends TAG_GAP before it. Each step slides it 12 pixels farther out.
          const int left = side > 0 ? x + TAG_GAP + step * SLIDE : x - TAG_GAP - w - step * SLIDE;
          out.push_back({left, top, w, TAG_H});
        }
    }
  }
  return out;
}

MapPoint _door_point(MapPoint spot, std::vector<MapPoint>& portals) {
  if (portals.empty()) return spot;
  std::size_t best = 0;
  double best_d = 0;
  for (std::size_t i = 0; i < portals.size(); ++i) {
    const double dx = portals[i].x - spot.x, dy = portals[i].y - spot.y;
    const double d = dx * dx + dy * dy;
    if (i == 0 || d < best_d) best = i, best_d = d;
  }
  // Squared distances are compared, which needs no root; a portal exactly PORTAL_NEAR away still
  // counts.
  if (best_d > static_cast<double>(PORTAL_NEAR) * PORTAL_NEAR) return spot;
  const MapPoint door = portals[best];
  portals.erase(portals.begin() + static_cast<std::ptrdiff_t>(best));
  return door;
}

std::vector<Tag> WorldMapWindow::_exit_tags(WorldMapHost& world) const {
  std::vector<MapPoint> portals;
  for (const auto& o : world.map_objects())
    if (lower(o.asset).starts_with(PORTAL_SHEET)) portals.push_back({o.x, o.y});
  const std::string stem = world.map_current_stem();
  const rules::walkmap::WalkMap* walk = world.map_walk();
  const std::string here = zones::label_for_map(stem);
  std::vector<Tag> tags;
  // The order matters because _door_point removes the portal it picks: where two exits are near
  // the same portal, the lower event id gets it.
  for (const auto& [event_id, exit] : world.map_exits()) {  // ascending event id
    std::optional<std::string> dest = zones::linked_zone(stem, event_id);
    // The exit record is consulted only when no linked zone is known and the map's art is not
    // borrowed. A label that merely repeats the stem gives no destination, and the exit gets no
    // pill.
    if (!dest && !zones::borrowed_art(stem)) {
      const std::string dest_stem = exit.dest_stem();
      std::string label = zones::label_for_map(dest_stem);
      if (label != dest_stem) dest = std::move(label);
    }
    if (!dest) continue;
    if (!walk) continue;
    const auto spot = walk->event_center(event_id);
    if (!spot) continue;
    std::string text = zones::has_display() ? zones::display_label(zones::map_stem_for_zone(*dest))
                                            : _short_label(here, *dest);
    const MapPoint door = _door_point(*spot, portals);
    tags.push_back({std::move(text), _to_panel(door.x, door.y)});
  }
  return tags;
}

std::vector<PlacedTag> WorldMapWindow::_place_tags(const std::vector<Tag>& tags, int tw, int th) const {
  const Rect area{origin.x + 2, origin.y + 2, tw - 4, th - 4};
  std::vector<Tag> order = tags;
  // Sorting by door, left to right and then top to bottom, fixes who chooses first; the stable
  // sort keeps event order for exits sharing a door point.
  std::stable_sort(order.begin(), order.end(), [](const Tag& a, const Tag& b) {
    return std::pair{a.door.x, a.door.y} < std::pair{b.door.x, b.door.y};
  });
  std::vector<PlacedTag> out;
  for (auto& tag : order) {
    // The text starts 14 pixels in, after the diamond, so these 22 extra pixels leave 8 free on
    // its right.
    const int width = text::text_width(tag.text, text::SIZE_SMALL, true) + 2 * TAG_PAD + 10;
    std::optional<Rect> kept;
    std::int64_t kept_cost = 0;
    for (const Rect& spot : _spots(tag.door.x, tag.door.y, width)) {
      const Rect box = move_inside(spot, area);
      std::int64_t covered = 0;
      for (const auto& p : out) covered += overlap_area(box, p.box);
      // Overlap dominates: covering a 10 by 3 patch of another pill costs 240, far more than
      // hiding the door (30) or a short drift.
      const std::int64_t cost =
          OVERLAP_COST * covered + _drift(box, tag.door) + (box.contains(tag.door) ? ONTOP_COST : 0);
      // On equal cost the earlier candidate stays, so the order of _spots breaks ties. The first
      // candidate is always taken, so kept holds a box after the loop.
      if (!kept || cost < kept_cost) kept = box, kept_cost = cost;
    }
    out.push_back({std::move(tag.text), tag.door, *kept});
  }
  return out;
}

void _draw_tag(SDL_Surface* panel, std::string_view label, const Rect& box) {
  constexpr int RADIUS = TAG_H / 2;
  gfx::fill_rounded(panel, box.sdl(), RADIUS, rgba(TAG_FILL));
  gfx::outline_rounded(panel, box.sdl(), RADIUS, rgba(TAG_EDGE));
  const int cx = box.x + TAG_PAD, cy = box.y + 7;
  const SDL_Point diamond[] = {{cx, cy - 4}, {cx + 4, cy}, {cx, cy + 4}, {cx - 4, cy}};
  gfx::fill_polygon(panel, diamond, rgba(TAG_EDGE));
  text::blit(panel, box.x + TAG_PAD + 8, box.y + 1, label, TAG_TEXT, text::SIZE_SMALL, false, true);
}

}  // namespace ks2::client::ui::worldmap
