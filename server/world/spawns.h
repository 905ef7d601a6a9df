// The timed events' spawns, one world for every player in play: the sets standing now,
// one per event of the world's table that has spawns (its places, `towns`, its own map, a
// standing event's levels, a raid's one spawn or a prize event's pool of maps), rolled by the
// placement rules when an opening begins (as the calendar has it; a standing event's respawn
// period counts as one), refilled as the event's keys say, and kept in a state file so that a
// spawn beaten in an opening stays gone across a restart; a set of an opening that has passed
// is rolled afresh.
//
// How many stand and where: a place rolls its own count, or, for a spread event, each group
// of places shares one count roll, each spawn landing on one place of the group; a place
// whose `hidden_during` event is open shows nothing and takes no click. A standing event with
// levels (the Hurricanes) puts one spawn on each level's map; a raid puts its one spawn at its
// spot; a prize event puts one spawn on each map its roll draws.
//
// A click on a spawn claims it for one character (`click_spawn`): the event must be open, the
// spawn must stand (unclaimed: one claimer, the first) on the character's map within reach of
// the spot the server holds for it (the NPC reach), the character must meet the event's level
// and, where the event has level bands, a band for the highest level among its side's
// fighters, and a Hurricane only in its order (the next one after the highest cleared, or a
// replay); anything else is refused with nothing changed. A claim takes the spawn out of every
// push, for every player; the fight its place, form, band, level or raid round names is the
// authored fight of the encounter rules, its pack rolled at that highest level. A won fight
// (`spawn_fight_ended`) pays each fighter who stood to its end the event's scaled rewards of
// its own (a banded event the band of its own level; a Hurricane only those in its order)
// through the character store's event payout (its contribution only on its first
// `contribution_wins` wins of the opening, the win that reaches the cap told to it) and the
// spawn is gone for everyone; a fight lost,
// fled or cancelled puts it back. A Hurricane engaged is told to every character in play; its
// clear raises the character's Hurricane mark and hands over the title the event names for
// it, which the world is told too.
//
// A raid's spawn is never taken: any number of characters fight it at once, each won fight
// takes the raid's `damage` off the round it was started in (a fight of a round already
// fallen takes nothing off the next), the `warn_at` figures crossed and the fall are told to
// every character in play, and the fallen spawn stands again after its respawn time on the
// next round. The round and its HP are kept with the set.
//
// A prize spawn's click starts no fight: it pays its kind's prize (Zuvevad Uvura's gear, a
// Gold Box, else a Gold Chest) to the first character whose claim the board takes, and is
// gone; who found Zuvevad Uvura in this opening is kept, for the Assistant's hint. A box's
// rare piece is told to everyone in play; the finder's believed rumour of the elite armor
// or of the EXP god narrows a box to its Holy tiers or a chest to its experience rows.
//
// An on-demand event (the Gold Mine) is a trip for one character at a time: its chests are
// that character's own (`begin_trip`), placed on the event's map, pushed to and opened by it
// alone (anyone else's click is refused as for a spawn that is not there), and they share
// the event's whole gold, split over them by the prize rules when the trip begins. A chest
// opened pays its gold into the stored purse; the trip ends when its last chest is opened,
// or when its owner leaves the map or the game (`tell_spawns` looks), and is never kept: a
// restart ends every trip. The owner's believed gold mine rumour doubles the trip's gold
// and is spent, told to everyone in play.
//
// What stands is told through the players in play (`tell_spawns`): a player whose map
// changed, or who was not told the board's last change, is pushed the spawns of its map (its
// record keeps the map and version told); the board's lines go to everyone.
//
// The board lives on the stores' loop thread (every call but `version` and `due` from there).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json.h"
#include "core/seam.h"
#include "rules/common/rng.h"
#include "server/accounts/store/store.h"
#include "server/combat/encounters.h"
#include "server/world/fights.h"
#include "server/world/players.h"

namespace ks2::server::world {

namespace fs = std::filesystem;

inline constexpr std::string_view EVENT_SPAWNS_FILE = "event_spawns.json";
// The id of the first spawn a fresh board places.
inline constexpr std::int64_t FIRST_SPAWN_ID = 501;
// How often the world looks again whether an opening began or closed.
inline constexpr double SPAWNS_LOOK_EVERY = 30.0;
// The HP one won fight takes off a raid's round when its block names no `damage`.
inline constexpr std::int64_t RAID_DAMAGE_DEFAULT = 1;

// Why a click on a spawn starts no fight (the server's log line).
inline constexpr std::string_view SPAWN_NO_EVENT = "no such event";
inline constexpr std::string_view SPAWN_CLOSED = "the event is not open";
inline constexpr std::string_view SPAWN_GONE = "no such spawn stands";
inline constexpr std::string_view SPAWN_ELSEWHERE = "the spawn stands on another map";
inline constexpr std::string_view SPAWN_OUT_OF_REACH = "the spawn is out of reach";
inline constexpr std::string_view SPAWN_LOW_LEVEL = "below the event's level";
inline constexpr std::string_view SPAWN_NO_BAND = "no level band holds the character's level";
inline constexpr std::string_view SPAWN_OUT_OF_ORDER = "the Hurricane before it is not cleared";
inline constexpr std::string_view SPAWN_HIDDEN = "its place is hidden while another event is open";
inline constexpr std::string_view SPAWN_BUSY = "a fight is running";
inline constexpr std::string_view SPAWN_NO_FIGHT = "its fight does not build";
inline constexpr std::string_view TRIP_NOT_ON_DEMAND = "the event is no trip";
inline constexpr std::string_view TRIP_RUNNING = "a trip of the character runs already";
inline constexpr std::string_view TRIP_NO_CHESTS = "no chest could be placed on the event's map";
// The kind of a trip's chest.
inline constexpr std::string_view MINE_CHEST = "mine";

// One spawn standing.
struct StandingSpawn {
  std::int64_t id = 0;
  std::int64_t map = 0;
  std::int64_t x = 0, y = 0;
  std::int64_t file = 0;   // the world sheet it wears
  std::int64_t fight = 0;  // the authored fight a click starts
  std::string name;
  std::int64_t level = 0;  // the standing event's level it stands for (a Hurricane's number); 0: none
  std::string kind;        // a prize spawn's kind; empty: a fight
  friend bool operator==(const StandingSpawn&, const StandingSpawn&) = default;
};

// A spawn claimed for one character's fight (or prize): what its fight is and what a win pays.
struct SpawnClaim {
  std::string key;  // the event's
  core::Json spec;  // the event entry as it stood at the click
  std::int64_t event_id = 0;
  std::int64_t char_id = 0;
  StandingSpawn spawn;
  std::int64_t fight_bg = 0;
  std::int64_t fight_level = 0;  // the level of the fight's pack; 0: the character's
  std::int64_t round = 0;        // the raid round the fight was started in; 0: no raid
  core::Json rewards;  // the block a win pays: the band's, the place's or the event's (with a level's)
};

using ClaimAnswer = std::variant<SpawnClaim, std::string>;  // the claim, or why not

// One character's trip of an on-demand event: its chests still closed, each with its gold.
struct Trip {
  std::string key;  // the event's
  std::int64_t event_id = 0;
  std::int64_t owner = 0;
  std::int64_t map = 0;
  std::int64_t total = 0;             // the gold of every chest the trip began with
  std::vector<StandingSpawn> chests;  // closed
  std::vector<std::int64_t> golds;    // each closed chest's gold, in the chests' order
};

// A raid as the board holds it.
struct RaidState {
  std::int64_t round = 0;            // 0: the event is no raid, or not open
  std::int64_t hp = 0;               // left of the round
  std::optional<double> down_until;  // the fallen spawn stands again then
};

class EventSpawns {
 public:
  // Reads the kept sets; a file that does not read is kept aside (logged) and the board
  // starts empty.
  // With `keep_on_damage` a file that does not read is left where it is and the board
  // refuses (core::DecodeError naming the file and the place) instead of starting afresh.
  explicit EventSpawns(fs::path file, bool keep_on_damage = false);

  // Moves on every change of a set (any thread).
  std::uint64_t version() const { return version_.load(); }
  // The earliest refill or raid return waiting (epoch seconds), 0 for none (any thread).
  double due() const { return due_.load(); }
  // Brings every event's set to `now` (epoch seconds; nothing: the server clock): an
  // opening begun rolls its set, a closing empties it, a refill due rolls, a fallen raid
  // spawn due stands again.
  void refresh(std::optional<double> now = std::nullopt);
  // The spawns push (0x03/0x71) of every event with spawns on `map_no`, after refresh:
  // the spawns standing there unclaimed (none while the event is closed or the place is
  // hidden).
  std::vector<Push> pushes(std::int64_t map_no, std::optional<double> now = std::nullopt);
  // What stands unclaimed (and not hidden) of one event on one map.
  std::vector<StandingSpawn> standing(std::string_view key, std::int64_t map_no,
                                      std::optional<double> now = std::nullopt) const;
  // Every spawn of one event's set, on whatever map, claimed or not.
  std::vector<StandingSpawn> all_spawns(std::string_view key) const;
  // The raid of one event as it stands.
  KS2_TEST_SEAM RaidState raid_state(std::string_view key) const;
  // A character's wins of one event in its opening.
  std::int64_t wins(std::string_view key, std::int64_t char_id) const;
  // The characters who took a prize of one event in its opening.
  std::vector<std::int64_t> finders(std::string_view key) const;

  // Claims spawn `spawn_id` of event `event_id` for `character` (its stored record: `id`,
  // `level`, `hurricane` read) standing on `map_no` at (x, y). A prize spawn's claim takes
  // it for good (the caller pays it).
  // `band_level`, when above the character's own, is the highest level among the fighters of
  // its side: the level bands choose the fight and the claim's block by it.
  ClaimAnswer claim_for(std::int64_t event_id, std::int64_t spawn_id, const core::Json& character,
                        std::int64_t map_no, std::int64_t x, std::int64_t y,
                        std::optional<double> now = std::nullopt, std::int64_t band_level = 0);
  // claim_for of a record holding only the id and the level.
  KS2_TEST_SEAM ClaimAnswer claim(std::int64_t event_id, std::int64_t spawn_id, std::int64_t char_id,
                                  std::int64_t level, std::int64_t map_no, std::int64_t x, std::int64_t y,
                                  std::optional<double> now = std::nullopt);
  // The claimed spawn's fight was won: it is gone (refilled as the event's keys say; a
  // raid's round takes the damage) and kept so. Answers the block the win pays: the claim's,
  // without its contribution past the opening's `contribution_wins`.
  KS2_TEST_SEAM core::Json beaten(const SpawnClaim& claim, std::optional<double> now = std::nullopt);
  // `beaten` in its two halves: one winner's win of the opening counted, and `block` (what the
  // win pays it) answered without its contribution past the opening's `contribution_wins`;
  // and the spawn taken (refilled, a raid's round hit) and kept so.
  core::Json won_by(const SpawnClaim& claim, std::int64_t char_id, core::Json block);
  void taken(const SpawnClaim& claim, std::optional<double> now = std::nullopt);
  // The fight was not won: the spawn stands again.
  void released(const SpawnClaim& claim);
  // Begins a trip of the on-demand event `spec` for `owner`: its chests placed on the
  // event's map (its spawn block's count), its whole gold split over them from `random`,
  // each chest's share times `scale`. The trip, or why not (the event is none, a trip of
  // the owner runs, no chest could be placed).
  std::variant<Trip, std::string> begin_trip(const core::Json& spec, std::int64_t owner,
                                             rules::rng::Source& random, std::int64_t scale = 1);
  // The trip of `owner` running, or nothing.
  const Trip* trip(std::int64_t owner) const;
  // Ends the trip of `owner` (`why` for the log); whether one ran.
  bool end_trip(std::int64_t owner, std::string_view why);
  // Ends every trip whose owner is out of play or off the trip's map.
  void end_trips_left(const Players& players);
  // `pushes` with, on the map of an on-demand event, that event's push of the chests of
  // `viewer`'s own trip there (none for anyone else).
  std::vector<Push> pushes_for(std::int64_t map_no, std::int64_t viewer,
                               std::optional<double> now = std::nullopt);

  // The System lines the board has to tell every character in play, oldest first; taken.
  std::vector<std::string> take_lines();

  // When the world looked at the board's openings last (epoch seconds). Loop thread only.
  double looked = 0;
  // The version every player in play was told at last (`tell_spawns`). Loop thread only.
  std::uint64_t told_all = 0;

 private:
  struct Set {
    double opened = 0;  // the opening's start the set belongs to
    std::optional<double> refill_at;
    std::vector<StandingSpawn> spawns;
    std::map<std::int64_t, std::int64_t> claimed;  // spawn id -> character, not kept
    std::map<std::int64_t, std::int64_t> wins;     // character -> wins of the opening
    std::vector<std::int64_t> found;               // characters who took a prize
    RaidState raid;
  };
  void refresh_one(const std::string& key, const core::Json& spec, double now);
  // Rolls the event's spawns on its places (or on one, `only_map`) into `set`.
  void roll(const core::Json& spec, Set& set, std::optional<std::int64_t> only_map = std::nullopt,
            std::optional<std::int64_t> count = std::nullopt);
  void roll_raid(const core::Json& spec, Set& set);
  void raid_hit(const std::string& key, const core::Json& spec, Set& set, const SpawnClaim& claim,
                double now);
  ClaimAnswer claim_chest(const core::Json& spec, std::int64_t event_id, std::int64_t spawn_id,
                          std::int64_t char_id, std::int64_t map_no, std::int64_t x, std::int64_t y);
  void changed();
  void save() const;

  fs::path file_;
  std::map<std::string, Set> sets_;
  std::map<std::int64_t, Trip> trips_;  // by owner, never kept
  std::int64_t next_id_ = FIRST_SPAWN_ID;
  std::vector<std::string> lines_;
  std::atomic<std::uint64_t> version_{1};
  std::atomic<double> due_{0};
};

// The events whose spawns the board keeps: those with places, a spawn block, a raid, or
// levels when standing; never an on-demand event (the server puts those out for one
// character).
bool has_spawns(const core::Json& spec);
// Whether the place of the event on `map_no` is hidden at `now`: its `hidden_during` event is open.
bool place_hidden(const core::Json& spec, std::int64_t map_no, double now);

// What a click on a spawn came to: the claim (a fight's, with the pack it rolled; or a
// prize's, paid) or why not; the lines told to the clicker and to everyone in play.
struct SpawnClick {
  std::optional<SpawnClaim> claim;
  std::string why;  // the refusal, empty when claimed
  combat::Party party;
  bool prize = false;
  std::vector<std::string> lines;      // to the clicker
  std::vector<std::string> announced;  // to everyone in play
};

// A click of `who` (its stored record read, never the client's) standing at `here` on spawn
// `spawn_id` of event `event_id`; `busy`: a fight holds the character already. A prize is paid
// into the store at once; a fight's claim waits for `spawn_fight_ended`. Loop thread only.
// `side`: the fighters its fight takes along (fights.h's `company`, `who` among them; empty:
// `who` alone), the highest of whose stored levels chooses a banded event's fight and the
// level its pack is rolled at.
SpawnClick click_spawn(EventSpawns& board, accounts::CharacterStore& chars, rules::rng::Source& random,
                       const Fighter& who, const Spot& here, std::int64_t event_id, std::int64_t spawn_id,
                       bool busy, const std::vector<Fighter>& side = {});
// The end of a claimed spawn's fight (`end` its mode, 0 cancelled): a win takes the spawn for
// good and pays each of `fighters` (those who fought it to its end, the clicker first) the
// scaled rewards of its own: the band of its own level where the event has bands, nothing
// for one outside the Hurricane order; anything else puts the spawn back. What changed is
// told through `players` (each winner's lines, everyone's, and the spawns of every map).
// Loop thread only.
void spawn_fight_ended(EventSpawns& board, accounts::CharacterStore& chars, Players* players,
                       const std::vector<Fighter>& fighters, const SpawnClaim& claim, std::uint32_t end);
// Brings the board to now when its look is due (or a refill or raid return came due), and
// on a change pushes every player in play the spawns of its map; the board's lines go to
// everyone. Loop thread only.
void tell_spawns(EventSpawns& board, Players& players);
// One player's look (its connection's tick): as `tell_spawns`, but the others in play are
// walked only when the board moved since they were all told; else `character` alone is
// looked at (its map may have changed).
void tell_spawns(EventSpawns& board, Players& players, std::int64_t character);
// What a trip's start came to: the trip (its owner put at `at`) or why not; the lines told
// to everyone in play.
struct TripStart {
  std::optional<Trip> trip;
  std::string why;  // the refusal, empty when begun
  Spot at;
  std::vector<std::string> announced;
};
// `who` (its stored record read: the event's level, a believed mine rumour) asks
// for a trip of the on-demand event `spec`. Loop thread only.
TripStart start_trip(EventSpawns& board, accounts::CharacterStore& chars, rules::rng::Source& random,
                     const Fighter& who, const core::Json& spec);
// The System line frame of `text`.
Push spawn_line(std::string_view text);
// The Assistant's hint of where Zuvevad Uvura hides (0x03/0xA5) for `character`: found by it
// already in this opening, seen (the part of his map, named beside a decoy map, the two in
// an order `random` draws, after the decoy), or nobody has seen him. Nothing when the event
// table has no such event with spawns. Loop thread only.
std::optional<Push> zadud_hint(EventSpawns& board, std::int64_t character, rules::rng::Source& random);

}  // namespace ks2::server::world
