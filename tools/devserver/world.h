// What the development server knows of the development world, read once at start from
// the folder tools/devworld wrote: the NPCs (their zone, their name and what their talk
// pages offer that the server must honour: a practice fight), the zones whose map
// files exist with their walk grids, the files the content sync hands to the client and
// what Marlo, the scripted stall keeper, lists (stall.json).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "rules/maps/walkmap.h"
#include "server/movement/grids.h"

namespace ks2::devserver {

namespace fs = std::filesystem;

struct WorldNpc {
  std::uint32_t id = 0;
  std::string name;
  std::int64_t map = 0;            // the zone's map number
  std::set<std::uint32_t> fights;  // the fight numbers its choices start
  bool hints = false;              // a page tells where Zuvevad Uvura hides ({zadud_hint})
};

// What Marlo's stall lists, in the stall's order: each item's type, the stock her script
// keeps of it and its price, and the pet she sells, when she sells one.
struct StallListing {
  struct Item {
    std::int64_t type = 0;
    std::int64_t qty = 0;
    std::int64_t price = 0;
    friend bool operator==(const Item&, const Item&) = default;
  };
  struct Pet {
    std::int64_t species = 0;
    std::int64_t level = 0;
    std::string name;
    std::int64_t price = 0;
    friend bool operator==(const Pet&, const Pet&) = default;
  };
  std::vector<Item> items;
  std::optional<Pet> pet;
  friend bool operator==(const StallListing&, const StallListing&) = default;
};
inline constexpr std::string_view STALL_FILE = "stall.json";
// The most item rows the stall lists.
inline constexpr std::size_t STALL_MAX_ITEMS = 24;

// The text of stall.json read into a listing. Throws core::DecodeError naming what is
// wrong (not JSON, no item list, a row or the pet with a member missing or out of range).
StallListing parse_stall(std::string_view text);

class DevWorld {
 public:
  // Reads `dir`/data/npcs.json, `dir`/data/stall.json and the map folder `dir`/map. Throws
  // core::Error when the NPC or the stall table is missing or does not read (the world has
  // not been written, or was written by an older devworld).
  explicit DevWorld(const fs::path& dir);

  const WorldNpc* npc(std::uint32_t id) const;
  // Whether the zone of that map number exists in the world.
  bool has_map(std::int64_t map) const { return maps_.has_map(map); }
  // The walk grid of that map, or nothing when the world has no such map or its file holds
  // no grid that reads (logged at start).
  const rules::walkmap::WalkMap* grid(std::int64_t map) const { return maps_.grid(map); }
  // The maps and their grids, as the request layer judges the reported spots on them.
  const server::movement::MapGrids& maps() const { return maps_; }
  // The bytes of a table the content sync serves ("npcs.json" or a synced file name), or
  // nothing when the world has none.
  std::optional<std::string> table(const std::string& name) const;
  // Every table the content sync serves, by name.
  const std::map<std::string, std::string>& tables() const { return tables_; }
  std::size_t npc_count() const { return npcs_.size(); }
  // What Marlo's stall lists.
  const StallListing& stall() const { return stall_; }
  // The world's folder.
  const fs::path& dir() const { return dir_; }

 private:
  std::map<std::uint32_t, WorldNpc> npcs_;
  server::movement::MapGrids maps_;
  std::map<std::string, std::string> tables_;
  StallListing stall_;
  fs::path dir_;
};

}  // namespace ks2::devserver
