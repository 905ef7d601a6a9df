/*
 * Decides whether a battleground position lies in the arena, and words a waiting time. in_arena
 * asks the Arena that arena() loads on first use and shares across the process behind one mutex;
 * Arena then compares region labels on the walk grid. statue_team and left_text use none of that
 * shared state.
 */
#include "rules/guildwar/arena.h"

#include <cmath>
#include <filesystem>
#include <mutex>

#include "core/error.h"
#include "rules/maps/zones.h"

namespace ks2::rules::guildwar {

std::optional<std::int64_t> statue_team(std::int64_t npc_id) {
  for (std::int64_t team : {1, 2})
    if (STATUE_NPC[static_cast<std::size_t>(team - 1)] == npc_id) return team;
  return std::nullopt;
}

Arena::Arena(std::shared_ptr<const walkmap::WalkMap> grid) : grid_(std::move(grid)) {
  const walkmap::Cell ref = grid_->cell_of(ARENA_REF.x, ARENA_REF.y);
  label_ = grid_->component(ref.c, ref.r);  // labels the whole grid now, once
}

bool Arena::contains(double x, double y) const {
  const std::optional<walkmap::Point> near = grid_->nearest_walkable(x, y);
  if (!near) return false;
  const walkmap::Cell c = grid_->cell_of(near->x, near->y);
  return grid_->component(c.c, c.r) == label_;
}

namespace {

// The arena read once (design name: _walk: not tried yet, no file, or the grid).
struct Loaded {
  std::mutex mutex;
  bool no_file = false;
  std::shared_ptr<const Arena> arena;
};

Loaded& loaded() {
  static Loaded l;
  return l;
}

}  // namespace

std::shared_ptr<const Arena> arena() {
  Loaded& l = loaded();
  // Held through the load as well, so threads asking at the same moment wait for one read instead
  // of each starting their own.
  std::lock_guard lock(l.mutex);
  if (l.arena || l.no_file) return l.arena;
  const std::filesystem::path path = zones::map_path(zones::stem_for_number(WAR_MAP));
  std::error_code ec;
  // Only a clear answer that the file is absent is remembered. When the check itself fails, ec is
  // set and the load is still tried.
  if (!std::filesystem::exists(path, ec) && !ec) {
    l.no_file = true;
    return nullptr;
  }
  std::optional<walkmap::WalkMap> grid = walkmap::load_walkmap(path);
  if (!grid) return nullptr;
  l.arena = std::make_shared<const Arena>(std::make_shared<const walkmap::WalkMap>(std::move(*grid)));
  return l.arena;
}

void reset_arena() {
  Loaded& l = loaded();
  std::lock_guard lock(l.mutex);
  l.no_file = false;
  // Callers still holding the old Arena keep it alive through their shared_ptr.
  l.arena.reset();
}

bool in_arena(std::optional<std::pair<double, double>> pos) {
  if (!pos) return false;
  if (!std::isfinite(pos->first) || !std::isfinite(pos->second))
    throw core::ValueError("a battleground position is not a finite number");
  const std::shared_ptr<const Arena> a = arena();
  return !a || a->contains(pos->first, pos->second);
}

std::string left_text(double seconds) {
  // At least 1 (a NaN too); held below what a 64-bit count holds.
  constexpr double MOST = 9.0e15;
  // Adding 0.999 and truncating rounds up, except for a fraction under a thousandth: 104.2 becomes
  // 105.199 and reads "1 minute 45 seconds", while 60.0005 still reads "1 minute".
  const double t = seconds + 0.999;
  const std::int64_t total = !(t >= 1.0) ? 1
                             : t >= MOST ? static_cast<std::int64_t>(MOST)
                                         : static_cast<std::int64_t>(t);
  const std::int64_t minutes = total / 60, secs = total % 60;
  std::string out;
  if (minutes != 0) out = std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
  if (secs != 0) {
    if (!out.empty()) out += ' ';
    out += std::to_string(secs) + (secs == 1 ? " second" : " seconds");
  }
  return out;
}

}  // namespace ks2::rules::guildwar
