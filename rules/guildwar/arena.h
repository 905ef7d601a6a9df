// The Guild War battleground (map 250, one copy per match): where each team appears, the
// NPCs of a war, the statues and their reach, the capture and re-entry times, the GM test
// codes and champion titles, every refusal a war step can meet, and whether a position
// lies inside the walls (the arena) or in a prep area.
//
// The arena is the walkable region joined to Blue's arena spawn on map 250's walk grid; a
// position on a wall counts by its nearest walkable point. The grid is read once per
// process, on the first question (a copy without the map file counts everything as the
// arena, and does not look for the file again).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/seam.h"
#include "rules/maps/walkmap.h"

namespace ks2::rules::guildwar {

struct Spot {
  double x = 0, y = 0;
};
struct Home {
  std::int64_t map = 0;
  double x = 0, y = 0;
};

inline constexpr std::int64_t WAR_MAP = 250;
// By team: [0] Blue, [1] Red.
inline constexpr std::array<Spot, 2> PREP_SPAWN{Spot{700, 2500}, Spot{3900, 2600}};
inline constexpr std::array<Spot, 2> ARENA_SPAWN{Spot{1736, 700}, Spot{3192, 1540}};
inline constexpr Spot ARENA_REF = ARENA_SPAWN[0];
inline constexpr Home HOME{3, 2080, 1420};
inline constexpr std::int64_t BACKDROP = 35;
inline constexpr std::int64_t DIPLOMAT_NPC = 446;
inline constexpr std::int64_t BATTLEGROUND_NPC = 195;
inline constexpr std::array<std::int64_t, 2> HERALD_NPC{447, 448};
// Each team's own statue: [0] Blue's, [1] Red's.
inline constexpr std::array<std::int64_t, 2> STATUE_NPC{450, 449};
inline constexpr double STATUE_REACH = 140;
inline constexpr double CAPTURE_SECONDS = 10;
inline constexpr double REENTRY_SECONDS = 120;

inline constexpr std::int64_t GM_CROWN_WAR = 240;
inline constexpr std::int64_t GM_CROWN_MINE = 241;
inline constexpr std::int64_t GM_UNCROWN = 242;
inline constexpr std::int64_t CHAMPION_TITLE = 910;
inline constexpr std::int64_t ALMIGHTY_TITLE = 911;
inline constexpr std::int64_t ALMIGHTY_REBORN = 3;
inline constexpr std::int64_t ALMIGHTY_LEVEL = 160;

// A team's entry of a by-team table (BLUE 1, RED 2); nothing for any other number.
template <class T>
std::optional<T> for_team(const std::array<T, 2>& table, std::int64_t team) {
  if (team != 1 && team != 2) return std::nullopt;
  return table[static_cast<std::size_t>(team - 1)];
}
// The team a statue NPC belongs to (the inverse of STATUE_NPC; the design's `STATUE_TEAM`,
// asked one NPC at a time); nothing for any other NPC.
std::optional<std::int64_t> statue_team(std::int64_t npc_id);

inline constexpr std::string_view REFUSE_NOT_OPEN =
    "The battleground is not open. Guild War rounds open at 6:00 PM and 9:00 PM on Saturday and Sunday.";
inline constexpr std::string_view REFUSE_NOT_PLAYING = "Your guild is not fighting in this round.";
inline constexpr std::string_view REFUSE_FOLLOWER = "Your party leader decides where the party goes.";
inline constexpr std::string_view REFUSE_PARTY = "{name} cannot enter this battleground.";
inline constexpr std::string_view REFUSE_NOT_IN_WAR = "You are not in the battleground.";
inline constexpr std::string_view REFUSE_GATES = "The gates open when the war begins.";
inline constexpr std::string_view REFUSE_FOLLOWER_STATUE = "Only the party leader can capture.";
inline constexpr std::string_view REFUSE_OWN_STATUE = "This is your own statue.";
inline constexpr std::string_view REFUSE_NOT_CARRYING = "Capture the enemy statue first.";
inline constexpr std::string_view REFUSE_CARRYING = "You already hold a point: bring it to your statue.";
inline constexpr std::string_view REFUSE_CAPTURE_BUSY =
    "{name} is capturing a point. Wait until it is scored or lost.";
inline constexpr std::string_view REFUSE_REENTRY =
    "You fell in the war. You can enter the battleground again in {left}.";
inline constexpr std::string_view REFUSE_REENTRY_PARTY =
    "{name} fell in the war and can enter the battleground again in {left}.";
inline constexpr std::string_view REFUSE_FIGHT = "Not during a fight.";
inline constexpr std::string_view REFUSE_NOT_ARENA = "Only inside the arena.";
inline constexpr std::string_view REFUSE_NOT_GM = "Only a GM can use the test battleground.";
inline constexpr std::string_view NO_TELEPORT = "Teleport items cannot be used in the battleground.";

// The arena of one battleground grid: the region joined to ARENA_REF, labelled when made
// (read-only afterwards, so any thread may ask).
class Arena {
 public:
  explicit Arena(std::shared_ptr<const walkmap::WalkMap> grid);
  bool contains(double x, double y) const;
  KS2_TEST_SEAM const walkmap::WalkMap& grid() const { return *grid_; }

 private:
  std::shared_ptr<const walkmap::WalkMap> grid_;
  std::int32_t label_ = -1;
};

// The arena of map 250 ("Map250" through the zone registry's map path), read on the first
// call: nothing when the map file does not exist (remembered for good). A file that holds
// no grid is tried again at the next call; one that cannot be read throws its read error.
// design name: _walkmap (the walk grid stands in the arena, `Arena::grid`; the cache,
// design name _walk, is `Loaded` in arena.cpp).
std::shared_ptr<const Arena> arena();
// Forgets the grid read (tests that write a map folder).
KS2_TEST_SEAM void reset_arena();
// Whether the position lies inside the walls: false for no position, true for every
// position when map 250 has no file; throws core::ValueError for a coordinate that is not a
// finite number.
bool in_arena(std::optional<std::pair<double, double>> pos);

// A wait in words for the re-entry refusals: "1 minute 45 seconds", "2 minutes",
// "1 second" (the seconds rounded up past a thousandth, at least 1; no hours).
std::string left_text(double seconds);

}  // namespace ks2::rules::guildwar
