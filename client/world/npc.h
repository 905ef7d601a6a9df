// The world's NPCs and the sheet rules every world sprite shares.
//
// NPC records: every NPC of every zone is authored in one table file ("npcs.json" in
// the data folder, or the server's copy that the content sync points the reader at).
// all_npcs() reads it (again whenever the file's stamp moves), npcs_for_map() picks one
// zone's NPCs by map, live event and season, and place_guild_gods() stands the gods a
// guild has won on their headquarters spots.
//
// Sheet rules: how a sheet's frame table falls into label groups (the runs of frames of
// one animation for one facing), how long each frame holds, how the stand of a fighting
// sheet is timed in the world, which four groups are the stand, and how a bank's four
// groups are put in facing order (north-east, south-west, north-west, south-east),
// read off the sheet's own directory.
//
// Everything here runs on the main thread, except the table reader, which is safe from
// any thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/assets/loader.h"
#include "client/assets/vexa/vexa.h"
#include "core/json.h"
#include "core/seam.h"

namespace ks2::client::world::npc {

namespace fs = std::filesystem;

// ---- Constants ---------------------------------------------------------------------

// Facings, in the order a sheet stores a bank's four groups: a diagonal, then its opposite.
inline constexpr int DIR_NE = 0;
inline constexpr int DIR_SW = 1;
inline constexpr int DIR_NW = 2;
inline constexpr int DIR_SE = 3;
inline constexpr std::array<int, 4> OPPOSITE{1, 0, 3, 2};

// Seconds per movement tick; movement and the NPCs' animation count these ticks.
inline constexpr double TICK_SECONDS = 0.03;
// Hold of the only frame of a one-frame group, in ticks.
inline constexpr int TICKS_PER_FRAME = 2;
// Shortest stand cycle of a placed fighting sheet, in ticks (0.6 s).
inline constexpr int IDLE_MIN_TICKS = 20;
// Longest average hold per frame of a placed fighting stand, in ticks (100 ms).
inline constexpr double IDLE_FRAME_MAX_TICKS = 10.0 / 3.0;
// The command numbers the walk's facing order counts: all of them.
inline const std::optional<std::set<std::int64_t>> WALK_COMMANDS = std::nullopt;

inline constexpr std::string_view NPCS_FILE = "npcs.json";
inline constexpr std::int64_t DEFAULT_FILE = 121;

// ---- NPC records -------------------------------------------------------------------

// A sheet number as sheet names write it: decimal, zero-padded to at least three digits.
std::string sheet_number(std::int64_t file);
// The world sheet of a sheet number: "npc/Npc" + sheet_number(file) + "a.mda".
std::string world_sheet(std::int64_t file);

// One authored NPC, made only by the table reader and never changed after.
struct NPCDef {
  std::int64_t npc_id = 0;
  std::string name;  // in the language of the run
  std::int64_t file = DEFAULT_FILE;
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t facing = DIR_SE;                // not range-checked
  core::Json dialogue = core::Json::object();  // in the language of the run
  std::string map_stem;
  std::string season;  // empty: all year
  std::string event;   // empty: always
  std::string name_en;

  // The world sheet: "npc/Npc" + file zero-padded to three digits + "a.mda".
  std::string rel() const;
};
using NPCRef = std::shared_ptr<const NPCDef>;
using NPCList = std::vector<NPCRef>;

// The live events as the world screen hands them over: event key -> running now.
using LiveEvents = std::map<std::string, bool, std::less<>>;

// The table file: the content sync's copy once it set one, else npcs.json in the data folder.
fs::path npcs_path();
// Points the reader at another file; a path other than the current one drops the table.
void set_npcs_path(const fs::path& path);

// Every NPC of the table in file order; the same list until the table is read again.
// A missing file gives an empty list; a file that does not read gives an empty list,
// logged once per change of the file; a file that exists but cannot be read right now
// keeps the list read before.
std::shared_ptr<const NPCList> all_npcs();
// Forgets the table: the next all_npcs() reads the file even if unchanged.
void invalidate();
// The table's records from the file's bytes (open to the fuzz target). Throws for a table
// that does not read as a whole (see table_trouble); an entry that does not read is left
// out alone, logged with the count of such entries.
NPCList _parse(std::string_view bytes);
// Why the file's bytes cannot be read as a table at all (not UTF-8, not JSON, the top not
// an object, its npcs not a list); nothing for bytes that read (bad entries aside). The
// content sync asks it before it holds or uses a server's copy.
std::optional<std::string> table_trouble(std::string_view bytes);

// The zone's NPCs in table order: those of the map (exact text), then, when `events` is
// given, those without an event or whose event is live, then, when `season_flags` is
// given, those without a season or whose season's bit is set. An NPC of a season the
// calendar does not know is left out (logged once per season).
NPCList npcs_for_map(std::string_view map_stem, std::optional<std::int64_t> season_flags = std::nullopt,
                     const LiveEvents* events = nullptr);

// The guild's god NPCs on their headquarters spots, in the order the gods were won (god
// indices into the guild rules' GODS); god NPCs the guild does not hold are left out,
// every other record passes unchanged, all in the order of `defs`.
NPCList place_guild_gods(const NPCList& defs, const std::vector<std::int64_t>& gods);

// ---- The animation table's seam ------------------------------------------------------

// What the sheet rules read of the animation table (per-sheet speeds and bank picks).
struct AnimTable {
  // (sheet number, bank such as "world_idle") -> speed multiplier, never 0.
  std::function<double(std::int64_t file, std::string_view bank)> speed;
  // (sheet number, pose such as "world_walk", facing) -> a label group index, if picked.
  std::function<std::optional<std::int64_t>(std::int64_t file, std::string_view pose, int facing)> bank;
};
// Installs the animation table; without one every speed is 1.0 and nothing is picked.
void set_anim_table(AnimTable table);
double anim_speed(std::int64_t file, std::string_view bank);
std::optional<std::int64_t> anim_bank(std::int64_t file, std::string_view pose, int facing);

// ---- Label groups and holds ------------------------------------------------------------

using Sheet = assets::vexa::MDAFile;

// A label's (name part lower-cased, number 0..9999 or -1): the head split as the design's
// pattern _HEAD_RE, "(.*?)(\d{1,4})$", splits it (the last one to four digits), without a
// pattern.
struct LabelKey {
  std::string name;
  int number = -1;
  friend bool operator==(const LabelKey&, const LabelKey&) = default;
};
LabelKey _label_key(std::string_view label);

// A run of frames: the index of its first frame in the frame table, and its length.
struct Group {
  int start = 0;
  int count = 0;
  friend bool operator==(const Group&, const Group&) = default;
};
using Facings = std::array<Group, 4>;

// The sheet's label groups in storage order; with `sprites_only`, entries that are not
// pictures are left out and always end a run (starts still index the whole table).
std::vector<Group> label_groups(const Sheet& mda, bool sprites_only = false);
// Whether the entry's block starts with the picture magic (nothing decoded).
bool is_sprite_frame(const Sheet& mda, std::size_t index);

// Whether the install's npc folder holds the battle sheet ("npc" + 3 digits + "b.mda",
// any case) of that sheet number. The folder is listed once; a listing that fails is
// logged and tried again once the folder changes.
bool has_battle_sheet(assets::loader::AssetStore& assets, std::int64_t file);

// Ticks each frame of the `count` frames from `start` holds. Throws core::NotFoundError
// for a span past the frame table.
std::vector<int> _frame_holds(const Sheet& mda, int start, int count);
// The holds scaled by one factor so the cycle reaches min_ticks (never shortened).
std::vector<int> stretch_holds(const std::vector<int>& holds, int min_ticks);
// A fighting sheet's stand floored at IDLE_MIN_TICKS, then capped at IDLE_FRAME_MAX_TICKS
// a frame on average.
std::vector<double> placed_idle_holds(const std::vector<int>& holds, std::int64_t file);
// placed_idle_holds divided by the sheet's "world_idle" speed.
std::vector<double> world_idle_holds(const std::vector<int>& holds, std::int64_t file);
// How much faster placed_idle_holds plays the stand than the floor alone (at least 1.0).
double idle_speedup(const std::vector<int>& holds, std::int64_t file);
// The frame a loop shows `into` ticks into its cycle, its frames held `holds` ticks each:
// the first of the first `n` whose hold has not run out, `last` when every one has.
std::size_t held_frame(const std::vector<double>& holds, std::size_t n, double into, std::size_t last);

// A group's frames (surface and anchor), each fetched through the asset store the first
// time it is read, with the interface hue. A fetch that fails reaches the reader and
// leaves the slot empty, so a later read tries again.
class LazyFrames {
 public:
  using Pair = std::pair<SDL_Surface*, std::pair<int, int>>;

  LazyFrames(assets::loader::AssetStore& assets, std::string rel, int first, int count);

  std::size_t size() const { return got_.size(); }
  // Frame `first + k`; negative k counts from the end. Throws core::NotFoundError out of range.
  const Pair& at(std::int64_t k);
  const Pair& operator[](std::int64_t k) { return at(k); }
  // The pairs of [start, stop), resolved as a slice of size() items.
  KS2_TEST_SEAM std::vector<Pair> slice(std::int64_t start, std::int64_t stop);
  // Whether slot k has been fetched (and the store still holds what was fetched).
  bool fetched(std::size_t k) const { return held() && got_[k].has_value(); }
  // Slot k as fetched, or nothing when it has not been (or the store let it go since).
  const Pair* peek(std::size_t k) const { return k < got_.size() && fetched(k) ? &*got_[k] : nullptr; }
  // Whether the frames fetched so far are still the store's: once it has let any frame go,
  // every slot is asked for again.
  bool held() const { return assets_->dropped() == dropped_; }

 private:
  assets::loader::AssetStore* assets_;
  std::string rel_;
  int first_;
  std::vector<std::optional<Pair>> got_;
  std::uint64_t dropped_ = 0;  // the store's count of frames let go when got_ was last good
};

// ---- Facing order ----------------------------------------------------------------------

// The four groups of the stand: all groups for a sheet of four or fewer, else a window of
// four (or a stand filed as two pairs apart, in facing order).
std::vector<Group> idle_groups(const Sheet& mda);
// A stand filed as two facing pairs apart, in facing order; nothing otherwise.
std::optional<Facings> _paired_stand(const Sheet& mda, const std::vector<Group>& groups);
// The first four groups (a window) in facing order, read off the directory's commands.
Facings facing_order(const Sheet& mda, const std::vector<Group>& groups,
                     const std::optional<std::set<std::int64_t>>& commands = std::nullopt,
                     const std::optional<std::vector<int>>& fallback = std::nullopt);
// For each facing, the window index facing_order puts there.
std::array<int, 4> facing_permutation(const Sheet& mda, const std::vector<Group>& groups);
// The animation table's walk picks laid over a walk in facing order.
std::optional<std::vector<Group>> walk_picks(std::optional<std::int64_t> file, const Sheet& mda,
                                             const std::optional<std::vector<Group>>& walk);

// The parsed world sheet at `rel` through the store. Throws core::DecodeError when the
// store's decoder gives no sprite sheet, or the store's own error.
const Sheet& sheet(assets::loader::AssetStore& assets, std::string_view rel);

namespace testing {
// Forgets the table, the path, the folder listings, the logged seasons and the animation table.
void reset();
}  // namespace testing

}  // namespace ks2::client::world::npc
