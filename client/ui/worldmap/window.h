// The world map: the current zone's whole terrain scaled into a thin gold frame, the
// zone's exits named by pills beside their doors, the NPCs as small squares, the
// character's cross, the route still ahead and the walk-grid cell under the pointer; a
// click on the terrain walks the character there.
//
// The window reads the world through WorldMapHost, which the world screen implements (the
// window framework sits below the world screen, so it sees only this interface, found on
// its manager's `world`). Three kinds of coordinates meet here: map pixels (the terrain's
// own: character, NPCs, waypoints, doors), panel-local pixels (the terrain starts at
// (PAD, PAD)) and screen pixels (panel-local plus the panel's top-left).
//
// The expensive part, one area-averaging reduction of the terrain plus the frame, the exit
// pills and the NPC squares, is composed once per rebuild key (map stem, size, NPC count);
// each frame copies that picture and draws the few moving layers over it.
//
//   build.cpp    state, life cycle, the static picture and the two transforms
//   draw.cpp     the per-frame drawing: route, cross, hovered NPC, cell readout
//   tags.cpp     which exits get a pill, what it says, where it goes and how it looks
//   pointer.cpp  click to walk, hover, cell numbers, the NPC pick and its name box
//
// Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "client/gfx/surface.h"
#include "client/ui/window.h"
#include "client/ui/worldmap/host.h"
#include "core/seam.h"
#include "rules/maps/mapcontrol.h"
#include "rules/maps/walkmap.h"

namespace ks2::client::ui::worldmap {

// ---- module constants ----
inline constexpr int MAX_W = 408, MAX_H = 306;
inline constexpr Point CENTER{400, 288};
inline constexpr int PAD = 3;
inline constexpr Colour FRAME_GOLD{198, 166, 92};
inline constexpr Colour FRAME_DARK{24, 26, 46};
inline constexpr Colour TAG_FILL{150, 40, 32};
inline constexpr Colour TAG_EDGE{232, 190, 110};
inline constexpr Colour TAG_TEXT{248, 244, 230};
inline constexpr int TAG_H = 15;
inline constexpr int TAG_PAD = 6;
inline constexpr int TAG_GAP = 8;
inline constexpr int TAG_STEP = TAG_H + 3;
inline constexpr int TAG_ROWS = 5;
inline constexpr int SLIDE = 12;
inline constexpr int SLIDES = 8;
inline constexpr int OVERLAP_COST = 8;
inline constexpr int ONTOP_COST = 30;
inline constexpr int VERT_COST = 3;
inline constexpr std::string_view PORTAL_SHEET = "obj101";
inline constexpr int PORTAL_NEAR = 320;
inline constexpr Colour MARK_NPC{236, 220, 90};
inline constexpr Colour MARK_NPC_HOT{255, 248, 200};
inline constexpr Colour MARK_PLAYER{200, 236, 255};
inline constexpr int NPC_PICK = 5;
inline constexpr int TIP_PAD = 5;
inline constexpr int CLICK_SLOP = 4;
inline constexpr int COORD_LIFT = 10;
inline constexpr Colour ROUTE_LINE{255, 236, 140};
inline constexpr Colour ROUTE_EDGE{20, 18, 30};
inline constexpr int STOP_BOX = 5;

// A tag: the text of the pill and the door point it names, in panel pixels.
struct Tag {
  std::string text;
  Point door;
  friend bool operator==(const Tag&, const Tag&) = default;
};
// A placed tag: the tag and its pill's box.
struct PlacedTag {
  std::string text;
  Point door;
  Rect box;
  friend bool operator==(const PlacedTag&, const PlacedTag&) = default;
};
// One NPC square: panel-local centre and name.
struct NpcMark {
  int x = 0, y = 0;
  std::string name;
  friend bool operator==(const NpcMark&, const NpcMark&) = default;
};

// `box` moved the least distance that puts it inside `area`, keeping its size; in a
// direction in which it is at least as large as `area` it is centred on it (each half
// rounded down).
Rect move_inside(Rect box, const Rect& area);
// A box's distance from a point: horizontal + VERT_COST x vertical.
int _drift(const Rect& box, Point p);
// The same two distances added without the weight (0 when the point is inside); the
// placement weighs them (_drift), so nothing calls it.
KS2_BY_DESIGN int _gap(const Rect& box, Point p);
// `label` with the current zone's leading words dropped.
std::string _short_label(std::optional<std::string_view> zone_name, std::string_view label);
// The candidate boxes for a pill `w` wide whose door is at (x, y), in the order tried.
std::vector<Rect> _spots(int x, int y, int w);
// The door of a strip whose centre is `spot`: the nearest portal within PORTAL_NEAR
// (claimed: removed from `portals`), else the centre itself.
MapPoint _door_point(MapPoint spot, std::vector<MapPoint>& portals);
// Draws one pill with its diamond and its text.
void _draw_tag(SDL_Surface* panel, std::string_view label, const Rect& box);

class WorldMapWindow final : public Window {
 public:
  static constexpr WindowTraits TRAITS{
      .sheet = std::nullopt, .key = "worldmap", .drag_h = 10000, .closable = false};
  using Window::Window;
  const WindowTraits& traits() const override { return TRAITS; }

  // The rebuild key: map stem, width, height, NPC count.
  using BuildKey = std::tuple<std::string, int, int, std::size_t>;

  void on_open() override;
  void on_close() override;
  // Rebuilds the static picture when the key changed since the last build, or always
  // with `force`.
  void refresh(bool force = false);
  void _build(WorldMapHost& world);
  // A panel-local point to the map point under it; nothing off the terrain.
  std::optional<MapPoint> to_map(Point pos) const;
  // A map point to a panel-local point (truncated toward zero).
  Point _to_panel(double mx, double my) const;
  WorldMapHost* _world() const;

  void draw(SDL_Surface* surface) override;
  void _draw_route(SDL_Surface* surface, Point start, const std::vector<MapPoint>& path) const;
  static void _draw_player(SDL_Surface* surface, int x, int y);
  void _draw_coord(SDL_Surface* surface, int x, int y) const;

  std::vector<Tag> _exit_tags(WorldMapHost& world) const;
  std::vector<PlacedTag> _place_tags(const std::vector<Tag>& tags, int tw, int th) const;

  bool handle_event(const Event& event) override;
  std::pair<std::int64_t, std::int64_t> coord_at(double mx, double my) const;
  std::optional<NpcMark> _npc_at(Point pos) const;
  void _draw_tip(SDL_Surface* surface, int x, int y, std::string_view name) const;

  // ---- state ----
  std::optional<BuildKey> _built_for;
  double scale = 1.0;
  Point origin{0, 0};
  gfx::Surface _terrain;
  gfx::Surface _static;
  std::vector<NpcMark> _npc_marks;
  std::optional<NpcMark> hover_npc;
  std::optional<MapPoint> hover_map;
  std::optional<Point> hover_screen;
  std::pair<int, int> _terrain_size{0, 0};
  std::optional<std::pair<Point, Point>> _press;

 protected:
  void setup() override;
  bool content_event(const Event& event, Point pos) override;
};

}  // namespace ks2::client::ui::worldmap
