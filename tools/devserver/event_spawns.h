// The timed events' spawns on the development server, placed and fought through the event
// rules: the sets standing now, one per event of the world's table that has spawns (its
// places, `towns`, or its own map), rolled by the placement rules when an opening begins
// (as the calendar has it), refilled as the event's keys say, and kept in the server's
// state folder (event_spawns.json) so that a spawn beaten in an opening stays gone across
// a restart; a set of an opening that has passed is rolled afresh.
//
// A click on a spawn (0x03/0x73) claims it for one character's fight: the event must be
// open, the spawn must stand (unclaimed) on the character's map within reach of the spot
// the server holds for it (the NPC reach), the character must meet the event's level and,
// where the event has level bands, a band; anything else is refused, nothing changed, and
// answered with what stands on the character's map. A claim takes the spawn out of every
// push; the fight its place, form or band names is the authored fight of the encounter
// rules, fought by the battle engine on the connection's field (engine_fight.h). A won
// fight pays the event's scaled rewards through the character store's event payout and
// the spawn is gone for everyone; a fight lost, fled or cancelled puts it back.
//
// The board lives on the ServerCore loop's thread (every call but `version` from there);
// connections learn of a change by its version and push the sets of their map.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/bytes.h"
#include "core/json.h"
#include "tools/devserver/core.h"
#include "tools/devserver/engine_fight.h"
#include "tools/devserver/reply.h"

namespace ks2::devserver {

namespace fs = std::filesystem;

inline constexpr std::string_view EVENT_SPAWNS_FILE = "event_spawns.json";
// The id of the first spawn a fresh board places.
inline constexpr std::int64_t FIRST_SPAWN_ID = 501;
// How often a connection looks again whether an opening began or closed.
inline constexpr std::chrono::seconds SPAWNS_LOOK_EVERY{30};

// Why a click on a spawn starts no fight (the server's log line).
inline constexpr std::string_view SPAWN_NO_EVENT = "no such event";
inline constexpr std::string_view SPAWN_CLOSED = "the event is not open";
inline constexpr std::string_view SPAWN_GONE = "no such spawn stands";
inline constexpr std::string_view SPAWN_ELSEWHERE = "the spawn stands on another map";
inline constexpr std::string_view SPAWN_OUT_OF_REACH = "the spawn is out of reach";
inline constexpr std::string_view SPAWN_LOW_LEVEL = "below the event's level";
inline constexpr std::string_view SPAWN_BUSY = "a fight is running";
inline constexpr std::string_view SPAWN_NO_FIGHT = "its fight does not build";

// One spawn standing.
struct StandingSpawn {
  std::int64_t id = 0;
  std::int64_t map = 0;
  std::int64_t x = 0, y = 0;
  std::int64_t file = 0;   // the world sheet it wears
  std::int64_t fight = 0;  // the authored fight a click starts
  std::string name;
};

// A spawn claimed for one character's fight: what its fight is and what a win pays.
struct SpawnClaim {
  std::string key;  // the event's
  core::Json spec;  // the event entry as it stood at the click
  std::int64_t event_id = 0;
  std::int64_t char_id = 0;
  StandingSpawn spawn;
  std::int64_t fight_bg = 0;
  core::Json rewards;  // the block a win pays: the band's, the place's or the event's
};

using ClaimAnswer = std::variant<SpawnClaim, std::string>;  // the claim, or why not

class EventSpawns {
 public:
  // Reads the kept sets; a file that does not read is kept aside (logged) and the board
  // starts empty.
  explicit EventSpawns(fs::path file);

  // Moves on every change of a set (any thread).
  std::uint64_t version() const { return version_.load(); }
  // Brings every event's set to `now` (epoch seconds; nothing: the server clock): an
  // opening begun rolls its set, a closing empties it, a refill due rolls.
  void refresh(std::optional<double> now = std::nullopt);
  // The spawns push (0x03/0x71) of every event with places on `map_no`, after refresh:
  // the spawns standing there unclaimed (none while the event is closed).
  std::vector<Reply> pushes(std::int64_t map_no, std::optional<double> now = std::nullopt);
  // What stands unclaimed of one event on one map.
  std::vector<StandingSpawn> standing(std::string_view key, std::int64_t map_no) const;

  // Claims spawn `spawn_id` of event `event_id` for character `char_id` of `level` standing
  // on `map_no` at (x, y).
  ClaimAnswer claim(std::int64_t event_id, std::int64_t spawn_id, std::int64_t char_id, std::int64_t level,
                    std::int64_t map_no, std::int64_t x, std::int64_t y,
                    std::optional<double> now = std::nullopt);
  // The claimed spawn's fight was won: it is gone (refilled as the event's keys say) and kept so.
  void beaten(const SpawnClaim& claim, std::optional<double> now = std::nullopt);
  // The fight was not won: the spawn stands again.
  void released(const SpawnClaim& claim);

 private:
  struct Set {
    double opened = 0;  // the opening's start the set belongs to
    std::optional<double> refill_at;
    std::vector<StandingSpawn> spawns;
    std::map<std::int64_t, std::int64_t> claimed;  // spawn id -> character, not kept
  };
  void refresh_one(const std::string& key, const core::Json& spec, double now);
  // Rolls the event's spawns on its places (or on one, `only_map`) into `set`.
  void roll(const core::Json& spec, Set& set, std::optional<std::int64_t> only_map = std::nullopt,
            std::optional<std::int64_t> count = std::nullopt);
  void changed();
  void save() const;

  fs::path file_;
  std::map<std::string, Set> sets_;
  std::int64_t next_id_ = FIRST_SPAWN_ID;
  std::atomic<std::uint64_t> version_{1};
};

// The events whose spawns the board keeps: those with places or a spawn block.
bool has_spawns(const core::Json& spec);

// The answer to a click on a spawn (the body of 0x03/0x73) of the character `seat` standing
// at `here` {map, x, y}: the fight's opening on `field`, or, refused (also while `busy`
// with another fight), the spawns pushes of the character's map. A body that does not read
// answers nothing.
std::vector<Reply> fight_spawn(ServerCore& core, FieldFights& field, const FightSeat& seat,
                               const std::array<std::int64_t, 3>& here, bool busy, core::ByteView body,
                               Clock::time_point now);

// What one connection has told of the spawns: the board's version and the map it told
// them for. `tick` answers the pushes of `map_no` when either moved (or the look is due).
class SpawnSight {
 public:
  std::vector<Reply> tick(ServerCore& core, std::int64_t map_no, Clock::time_point now);
  void forget() { *this = SpawnSight(); }

 private:
  std::uint64_t told_ = 0;
  std::optional<std::int64_t> map_;
  std::optional<Clock::time_point> look_at_;
};

}  // namespace ks2::devserver
