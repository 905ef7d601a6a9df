/*
 * Finds the art files of an effect bank in the ani folder and works out where the layers of a
 * control script stand. script_name and sheet_name build lower-case candidate names and look them
 * up in one shared index, which _ani_index fills on first need. The geometry functions use no
 * shared state: cell_groups gathers layers into slots and nearby slots into cells, and instances
 * builds on it to cut the script into one copy per cell.
 */
#include "client/world/battle/skill_effect_files.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "client/world/battle/skill_fx_tuning.h"

namespace ks2::client::world::battle::skill_fx {

namespace {

// The design's `_index`: lower-case file name -> the name as the folder writes it.
std::optional<std::map<std::string, std::string>>& index_slot() {
  // Empty means that no listing has succeeded yet, which is not the same as the index of an empty
  // folder.
  static std::optional<std::map<std::string, std::string>> index;
  return index;
}

std::optional<std::string> found(const std::map<std::string, std::string>& index, const std::string& lower) {
  if (auto it = index.find(lower); it != index.end()) return std::string(ANI_DIR) + "/" + it->second;
  return std::nullopt;
}

}  // namespace

const std::map<std::string, std::string>& _ani_index(const assets::vfs::ArtPath& install) {
  auto& index = index_slot();
  if (index) return *index;
  // Static, so the reference returned after a failure outlives the call.
  static std::map<std::string, std::string> none;
  try {
    // Built aside and moved in only when the listing is complete, so a failure halfway leaves the
    // slot empty and the next call lists the folder again.
    std::map<std::string, std::string> built;
    for (const auto& entry : (install / ANI_DIR).iterdir()) {
      const std::string name = entry.name();
      built[assets::vfs::lower(name)] = name;
    }
    index = std::move(built);
    return *index;
  } catch (const std::exception& e) {
    warn_once("ani index", "the effect art folder " + (install / ANI_DIR).str() + " cannot be listed (" +
                               e.what() + "); skill casts show no art");
    none.clear();
    return none;
  }
}

std::optional<std::string> script_name(std::int64_t bank, bool rightward,
                                       const assets::vfs::ArtPath& install) {
  const auto& index = _ani_index(install);
  const std::string stem = "skl" + std::to_string(bank);
  // Rightward, bank 12 tries skl12r.ani and then skl12l.ani; leftward swaps the two.
  for (const char side : rightward ? std::string_view("rl") : std::string_view("lr")) {
    if (auto name = found(index, stem + side + ".ani")) return name;
  }
  return std::nullopt;
}

std::optional<std::string> sheet_name(std::int64_t bank, const assets::vfs::ArtPath& install) {
  const auto& index = _ani_index(install);
  if (auto name = found(index, "skl" + std::to_string(bank) + ".mda")) return name;
  // Bank 7 is looked up as skl7.mda and then skl007.mda; from 100 on both spellings are the same.
  char padded[32];
  std::snprintf(padded, sizeof padded, "skl%03lld.mda", static_cast<long long>(bank));
  return found(index, padded);
}

FxPoint centre(const AniFile& ani, double depth_scale) {
  // The bounds start inside out, so the first layer sets all four.
  double lo_x = std::numeric_limits<double>::infinity(), hi_x = -lo_x, lo_y = lo_x, hi_y = -lo_x;
  bool any = false;
  for (const auto& frame : ani.frames) {
    for (const Layer& l : frame.layers) {
      const double y = l.y - l.depth * depth_scale;
      lo_x = std::min(lo_x, static_cast<double>(l.x));
      hi_x = std::max(hi_x, static_cast<double>(l.x));
      lo_y = std::min(lo_y, y);
      hi_y = std::max(hi_y, y);
      any = true;
    }
  }
  if (!any) {
    if (ani.frames.empty()) return {};
    return {static_cast<double>(ani.frames.back().x), static_cast<double>(ani.frames.back().y)};
  }
  return {(lo_x + hi_x) / 2.0, (lo_y + hi_y) / 2.0};
}

CellGroups cell_groups(const AniFile& ani) {
  CellGroups out;
  std::map<std::int32_t, int> first_frame;
  for (std::size_t i = 0; i < ani.frames.size(); ++i) {
    for (const Layer& l : ani.frames[i].layers) {
      // emplace succeeds only for the first layer of an order, so later frames leave the slot's
      // place alone and first_frame holds its earliest frame.
      if (out.slots.emplace(l.order, FxPoint{static_cast<double>(l.x), static_cast<double>(l.y) - l.depth})
              .second) {
        first_frame[l.order] = static_cast<int>(i);
      }
    }
  }
  // Slots come in ascending id, so each cell's list is ascending too, which the binary search in
  // instances needs. Distance is taken to the cell's first slot, not its latest: slots 1, 2 and 3
  // at x 0, 30 and 60 with equal y give one cell of 1 and 2 and another of 3, because 60 is more
  // than GROUP_RADIUS from 0.
  for (const auto& [slot, pos] : out.slots) {
    bool joined = false;
    for (auto& cell : out.cells) {
      const FxPoint& head = out.slots.at(cell.front());
      if (std::abs(pos.x - head.x) <= GROUP_RADIUS && std::abs(pos.y - head.y) <= GROUP_RADIUS) {
        cell.push_back(slot);
        joined = true;
        break;
      }
    }
    if (!joined) out.cells.push_back({slot});
  }
  const auto start = [&](const std::vector<std::int32_t>& cell) {
    int s = std::numeric_limits<int>::max();
    for (auto slot : cell) s = std::min(s, first_frame.at(slot));
    return s;
  };
  // Stable, so cells that start on the same frame stay in order of their lowest slot id.
  std::stable_sort(out.cells.begin(), out.cells.end(),
                   [&](const auto& a, const auto& b) { return start(a) < start(b); });
  return out;
}

std::vector<CellCopy> instances(const AniFile& ani) {
  const CellGroups groups = cell_groups(ani);
  std::vector<std::pair<int, CellCopy>> copies;
  for (const auto& cell : groups.cells) {
    // The anchor is the mean of the slots' first places and stays fixed for the whole script, so
    // movement shows in dx and dy. With slots first at x 0 and 30 the anchor is 15, and a layer
    // later at x 40 gets dx 25.
    double ax = 0.0, ay = 0.0;
    for (auto slot : cell) {
      ax += groups.slots.at(slot).x;
      ay += groups.slots.at(slot).y;
    }
    ax /= static_cast<double>(cell.size());
    ay /= static_cast<double>(cell.size());
    CellCopy copy;
    int first = ani.frame_count;
    for (std::size_t i = 0; i < ani.frames.size(); ++i) {
      std::vector<Placed> here;
      for (const Layer& l : ani.frames[i].layers) {
        if (std::binary_search(cell.begin(), cell.end(), l.order)) {
          here.push_back({l, l.x - ax, static_cast<double>(l.y) - l.depth - ay});
        }
      }
      if (here.empty()) continue;
      std::stable_sort(here.begin(), here.end(),
                       [](const Placed& a, const Placed& b) { return a.layer.order < b.layer.order; });
      first = std::min(first, static_cast<int>(i));
      copy.emplace(static_cast<int>(i), std::move(here));
    }
    if (!copy.empty()) copies.emplace_back(first, std::move(copy));
  }
  // The same order as the cells of cell_groups, so a copy's position in the result is its cell's
  // number.
  std::stable_sort(copies.begin(), copies.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<CellCopy> out;
  for (auto& [first, copy] : copies) out.push_back(std::move(copy));
  return out;
}

namespace testing {
void reset_index() {
  index_slot().reset();
}
}  // namespace testing

}  // namespace ks2::client::world::battle::skill_fx
