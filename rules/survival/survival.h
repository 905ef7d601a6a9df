// The Survival Test: thirty rounds of scripted fights in a row, fought by a party for a
// bank of gold that grows with every round won, in three tiers begun at three Survival
// NPCs. The rules here are plain functions over the table data/survival.json, a run
// record and a stored character: the tiers, the fight of each round, the gold ladder and
// a run's bank, where a run may start or carry on, the daily count a start spends, the
// claim's Reputation cost and what a member is paid. Nothing here stores or sends.
//
// The table file (generated, never written by the program), a JSON object:
//   "tiers": [{"key", "name", "npc", "first", "last", "arrival"}...] in round order,
//   "first_fight": the scripted fight of round 1 (0 when missing),
//   "bank": the ladder, entry i the bank after round i for a run begun at round 1,
//   "bonus": {"through", "factor"}: the Junior bonus,
//   "scrolls": the item ids that count as a Survival Scroll.
// A missing key, or one that is null or empty, takes its default. It is read again when
// the file's stamp moves. A file that is not a JSON object, or holds a value of the
// wrong kind, is unreadable: logged once per change ("survival.json unreadable") and
// read as the empty table, so no lookup ever throws for the file's sake. A missing file
// is the empty table, nothing logged: no NPC is a Survival NPC and every bank is 0.
//
// Safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/seam.h"

namespace ks2::rules::survival {

inline constexpr std::string_view DATA_FILE = "survival.json";
inline constexpr std::int64_t LAST_ROUND = 30;
inline constexpr std::int64_t MIN_LEVEL = 50;
// The claim's Reputation bands: (last round of the band, cost), ascending from round 1.
inline constexpr std::array<std::pair<std::int64_t, std::int64_t>, 4> REPUTATION_COST{
    {{4, 2}, {10, 4}, {20, 8}, {30, 15}}};
// The survival day turns at midnight server time.
inline constexpr int RESET_HOUR = 0;

// Per daily-count kind, the starts a character may make in one survival day ("junior"
// 10, "low" 5, "ultimate" 5), and the fresh runs one PC may begin (10). KS2_SURVIVAL_DAILY
// ("pc:3, junior:2") changes them; it is read at the first call, and a value that does
// not read as kind:count pieces fails the call with core::ValueError (a server reads it as
// it loads its rules, so that a bad setting stops the start).
const std::map<std::string, std::int64_t>& DAILY_RUNS();
std::int64_t PC_DAILY_RUNS();

struct Tier {
  std::string key;
  std::string name;
  std::int64_t npc = 0;
  std::int64_t first = 0;
  std::int64_t last = 0;
  core::Json arrival;  // where a carried-on run is put; not read by these rules
  friend bool operator==(const Tier&, const Tier&) = default;
};

// The largest bank a ladder entry may hold; a ladder past it is unreadable.
inline constexpr std::int64_t BANK_MAX = 1'000'000'000'000'000;

struct Table {
  std::vector<Tier> tiers;
  std::int64_t first_fight = 0;
  std::vector<std::int64_t> bank;
  std::int64_t bonus_through = 0;
  double bonus_factor = 1.0;
  std::vector<std::int64_t> scrolls;
};

// A run as the game server holds it: the round it began at, the last round won (0: none
// yet) and the `full` mark (banks the whole ladder although begun after round 1).
struct Run {
  std::int64_t start = 0;
  std::int64_t won = 0;
  bool full = false;
};

// The table file's path: survival.json in the data folder.
std::filesystem::path data_path();
// The table as the file stands; never null.
std::shared_ptr<const Table> data();
// The table of a file's bytes (open to the fuzz target and the tests). Throws core::Error
// (or a JSON error) for anything that makes the file unreadable.
Table parse_table(std::string_view bytes);

// The tiers in round order (the server asks tier_of_round and tier_of_npc).
KS2_TEST_SEAM std::vector<Tier> tiers();
std::optional<Tier> tier_of_round(std::int64_t n);
std::optional<Tier> tier_of_npc(std::int64_t npc_id);
// The scripted fight of round n: KS2_SURVIVAL_FIGHT when set (every round fights it; a
// value that is not an integer throws core::ValueError), else first_fight + n - 1.
std::int64_t fight_for(std::int64_t n);
// The ladder's bank after round n: 0 before round 1; past the ladder, its last entry.
KS2_TEST_SEAM std::int64_t ladder(std::int64_t n);
// What a run begun at `start` has banked having won `won`, the Junior bonus included.
std::int64_t bank_for(std::int64_t start, std::int64_t won, bool full = false);
// The bank of a run having won `won` (nothing: its own `won`); 0 for no run.
std::int64_t run_bank(const std::optional<Run>& run, std::optional<std::int64_t> won = std::nullopt);
// Whether a stored character has passed the Junior test.
bool junior_done(const core::Json& character);
// The round a run fights next; 0 for no run.
std::int64_t next_round(const std::optional<Run>& run);
// A start asked for at an NPC: (allowed, the run's start round, the round to fight).
std::tuple<bool, std::int64_t, std::int64_t> may_start_here(const std::optional<Run>& run,
                                                            std::int64_t npc_id);
// The daily count a start spends: "junior", "low", "ultimate" or nothing.
std::optional<std::string_view> entry_kind(std::int64_t n, bool fresh);
// The Reputation each member pays for a claim after round n.
std::int64_t reputation_cost(std::int64_t n);
// The cost bands that rounds first..last cross, as (from, to, cost), such as a tier's cost
// line; no window of this client draws one, so nothing calls it.
KS2_BY_DESIGN std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> reputation_bands(
    std::int64_t first, std::int64_t last);
// The Survival Scroll item ids.
std::vector<std::int64_t> scroll_items();
// (gold, experience) one member is paid for a claim of `bank`; `exp_rumor` nothing: `rumor`.
std::pair<std::int64_t, std::int64_t> payout(std::int64_t bank, bool scroll, bool rumor,
                                             std::optional<bool> exp_rumor = std::nullopt);

namespace testing {
// Forgets the table held and the daily counts read from the environment.
void reset();
}  // namespace testing

}  // namespace ks2::rules::survival
