// The development server's events beyond the fair, each on a table of the test's own: a
// raid's rounds fall to wins fought by orders (told to every character in play) and the
// round is kept across a restart; a level band refuses a level it does not hold; a
// Hurricane stands on its level's map and is fought in the Hurricane order, the clear kept
// by the store; a spread count is one roll shared by a group's places, seen alike by two
// players and kept; a hidden place shows nothing; the contribution stops at the wins the
// block allows; a prize is paid once, and the Assistant's hint follows who found Zuvevad
// Uvura.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/headless/player.h"
#include "core/json.h"
#include "rules/announcements.h"
#include "rules/events/labels.h"
#include "rules/events/zadud.h"
#include "server/accounts/character/rumors.h"
#include "server/accounts/character/titles.h"
#include "server/world/spawns.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_state.h"
#include "tools/devserver/characters.h"
#include "tools/devserver/core.h"
#include "tools/devserver/event_spawns.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

using server::world::ClaimAnswer;
using server::world::EventSpawns;
using server::world::RaidState;
using server::world::SPAWN_GONE;
using server::world::SPAWN_HIDDEN;
using server::world::SPAWN_NO_BAND;
using server::world::SPAWN_OUT_OF_ORDER;
using server::world::SpawnClaim;
using server::world::StandingSpawn;

namespace headless = client::headless;
namespace fs = std::filesystem;
namespace ns = client::net::session;
using core::Json;

constexpr int SCARECROW_FIGHT = 9201;  // the development world's authored fight
constexpr std::uint32_t ELDER = 9001;  // whose road page tells the Assistant's hint

// Ever open: a standing event whose respawn period is a year.
Json standing(std::int64_t id, Json keys) {
  // The keys come in by value, so the caller's Json stays as it was, and these three are written
  // over whatever it held under the same names. 525600 is 365 * 24 * 60, long enough that a spawn
  // taken in a test does not come back by the clock before the test ends.
  keys["id"] = id;
  keys["standing"] = true;
  keys["respawn_minutes"] = 525600;
  return keys;
}

// Within reach of a new character's start spot, south of the start map's NPCs.
const Json NEAR_START{{"x0", 1380}, {"y0", 1280}, {"x1", 1720}, {"y1", 1350}};

// The event table of one test, served by every server it starts.
class Table {
 public:
  // The events given are wrapped under "events" and written to a file whose path goes into the
  // environment. Build the table before the first server or board that should read it, and keep it
  // alive until the last one is done.
  explicit Table(const Json& events)
      : env_("KS2_EVENTS_PATH",
             dir_.write("events.json", core::dump_json(Json{{"events", events}})).string()) {}
  const fs::path& path() const { return dir_.path(); }

 private:
  // Keep this declared before env_: members are built in order of declaration, and env_'s
  // initializer already writes the file into dir_. On the way out env_ goes first, while the
  // folder still exists.
  test::TempDir dir_;
  test::ScopedEnv env_;
};

// One name serves twice: "Dee" passes "raidDee" and "Dee". The tests give fresh as true on a
// name's first entry and false when the same character comes back after a restart.
std::unique_ptr<headless::Player> player(const DevServer& server, const std::string& name, bool fresh) {
  return test::own_player(server, "raid" + name, name, fresh);
}

// The spawns of `event` on the start map the player was last told of, once `done` holds of them.
std::vector<ns::SpawnRecord> told(headless::Player& p, std::uint32_t event,
                                  const std::function<bool(const std::vector<ns::SpawnRecord>&)>& done) {
  std::vector<ns::SpawnRecord> out;
  p.wait_for("the spawns of event " + std::to_string(event), [&] {
    const auto it = p.session().event_spawn_sets.find({event, SPAWN_MAP});
    // A set never received counts as not done. A caller waiting for an empty list therefore waits
    // for a set that was really sent empty, and does not pass merely because nothing has arrived
    // yet.
    if (it == p.session().event_spawn_sets.end() || !done(it->second.spawns)) return false;
    // Copied inside the predicate, so the caller gets the very set that satisfied done and not a
    // later one.
    out = it->second.spawns;
    return true;
  });
  return out;
}

// Searches all chat lines the session holds, not just the new ones, so a line heard once stays
// heard and a second telling of the same text cannot be told from the first. With whole false the
// text need only begin with the line, for texts whose end is rolled.
bool heard(headless::Player& p, const std::string& line, bool whole = true) {
  for (const auto& l : p.session().chat_lines) {
    if (whole ? l.text == line : l.text.starts_with(line)) return true;
  }
  return false;
}

// Returns a copy of the record as it is at this moment; call it again after a change. The lookup
// is dereferenced directly, so the id must belong to a character in the store.
Json stored(ServerCore& core, std::uint32_t char_id) {
  return core.call([&] { return core.characters().find_character_by_id(Json(char_id))->record; });
}

// Fights the spawn to a win by orders.
void win_at(headless::Player& p, std::uint32_t event, std::uint32_t spawn) {
  // The click must come before the wait, which takes the Start it brings; fight_started then gives
  // the result. ASSERT here leaves only this helper: after a failure the calling test still runs
  // on.
  ASSERT_TRUE(p.session().event_fight(event, spawn));
  const auto start = p.wait_fight(client::net::session::FightKind::Start);
  ASSERT_TRUE(p.fight_started(start).won());
}

// Waits for the log line of a refused click.
void refused(headless::Player& p, const test::LogCapture& log, std::uint32_t event, std::uint32_t spawn,
             std::string_view why) {
  // Must match the server's log text to the letter, for example "spawn 3 of event 9 is refused: "
  // and then the reason. The LogCapture has to exist before the click, or the line is missed.
  const std::string line = "spawn " + std::to_string(spawn) + " of event " + std::to_string(event) +
                           " is refused: " + std::string(why);
  // Read before the click so that the update answering it shows as a change. Waiting for both the
  // log line and the new version means the client has been told its spawns again by the time this
  // returns.
  const auto version = p.session().spawns_version;
  ASSERT_TRUE(p.session().event_fight(event, spawn));
  p.wait_for(line, [&] { return log.contains(line) && p.session().spawns_version != version; });
}

// Puts a stopped server's character at a spot of its map for the next start.
void place(const fs::path& state, std::uint32_t id, const StandingSpawn& at) {
  // This core is local and is let go when the function returns, so the next server can open the
  // same state folder. The desk below wants the owner's identity, which is looked up from the
  // character id.
  ServerCore core(test::test_core(state));
  const std::string identity =
      core.call([&] { return core.characters().find_character_by_id(Json(id))->identity; });
  ASSERT_TRUE(CharacterDesk(core, identity).save_spot(id, at.map, at.x, at.y));
}

// ---- Raids

constexpr std::uint32_t RAID = 8;
// Damage 1 against 2 HP makes the first round two wins long: the first leaves 1 HP, the mark in
// warn_at, and the second fells it. The second round has 3 HP, so a reading of 3 cannot be
// mistaken for a reset to the first round. With contribution_wins at 1, each player reaches the
// cap on the first win.
const Json RAID_EVENT = standing(
    RAID,
    Json{{"name", "Saint Patron"},
         {"map", 1},
         {"raid", Json{{"name", "Hollow King"},
                       {"spot", Json{{"x", 1500}, {"y", 1300}}},
                       {"damage", 1},
                       {"warn_at", Json::array({1})},
                       {"rounds", Json::array({Json{{"hp", 2}, {"level", 1}, {"fight", SCARECROW_FIGHT}},
                                               Json{{"hp", 3}, {"level", 1}, {"fight", SCARECROW_FIGHT}}})}}},
         {"rewards", Json{{"gold", 20}, {"contribution", 1}, {"contribution_wins", 1}}}});

TEST(DevEventRaid, ARaidsRoundsFallToWinsByOrdersAndTheRoundIsKeptAcrossARestart) {
  Table table(Json{{"saint_patron", RAID_EVENT}});
  // Brings the fallen raid back after a second, so the test can wait for the next round in real
  // time. It is set before the server starts.
  const test::ScopedEnv quick("KS2_RAID_RESPAWN_SECONDS", "1");
  test::TempDir state;
  // The expected lines are built from the same announcement rules the server uses, so rewording a
  // template does not break the test, while a wrong name or number does. The HP told is 2 - 1 = 1.
  const std::string hp_line = rules::announcements::line("raid_hp", {{"name", "Hollow King"}, {"hp", "1"}});
  const std::string fallen = rules::announcements::line("raid_fallen", {{"name", "Hollow King"}});
  const std::string back = rules::announcements::line("raid_back", {{"name", "Hollow King"}});
  {
    DevServer server(test::players_server(state.path()));
    // Asks the board anew on each call, so it can be used inside a wait as well as in a single
    // check.
    const auto raid = [&] {
      return server.core().call([&] { return server.core().event_spawns().raid_state("saint_patron"); });
    };
    auto ash = player(server, "Ashe", true);
    auto bo = player(server, "Boro", true);
    const auto one = [](const std::vector<ns::SpawnRecord>& s) { return s.size() == 1; };
    const std::vector<ns::SpawnRecord> king = told(*ash, RAID, one);
    EXPECT_EQ(king[0].name, "Hollow King");
    EXPECT_EQ(king[0].x, 1500u);
    EXPECT_EQ(told(*bo, RAID, one), king) << "one spawn for everyone";
    EXPECT_EQ(raid().round, 1);
    EXPECT_EQ(raid().hp, 2);

    // A won fight takes the damage off the round; the spawn is not taken by it.
    win_at(*ash, RAID, king[0].id);
    // Waited for on Boro although Ashe fought, which shows that the line reaches those who took no
    // part.
    bo->wait_for("the HP line", [&] { return raid().hp == 1 && heard(*bo, hp_line); });
    const std::string capped =
        rules::announcements::line("event_contribution_cap", {{"event", "Saint Patron"}, {"wins", "1"}});
    ash->wait_for("the win cap", [&] { return heard(*ash, capped); });
    // The whole record is compared, id included: at 1 HP left the same spawn must still stand.
    EXPECT_EQ(told(*ash, RAID, one), king);
    // The last HP: the spawn falls, stands again on the next round.
    win_at(*bo, RAID, king[0].id);
    ash->wait_for("the fall", [&] { return heard(*ash, fallen); });
    bo->wait_for("its own win cap", [&] { return heard(*bo, capped); });
    const std::uint32_t first = king[0].id;
    // Size alone would not do: until the next update arrives the client may still hold the fallen
    // spawn, which is also a list of one. The new id tells the rounds apart.
    const auto again = told(*ash, RAID, [&](const auto& s) { return s.size() == 1 && s[0].id != first; });
    ash->wait_for("the return", [&] { return heard(*ash, back) && raid().round == 2; });
    EXPECT_EQ(raid().hp, 3);
    EXPECT_FALSE(raid().down_until);
    EXPECT_EQ(again[0].name, "Hollow King") << "a fresh spawn of the next round";
    for (const auto* p : {ash.get(), bo.get()}) {
      // Each player won once at 20 gold a win. It is a lower bound because the gold held before
      // the fight is not subtracted.
      EXPECT_GE(stored(server.core(), p->character().id).value("gold", 0), 20) << "the raid's gold";
    }
    ash->quit();
    bo->quit();
  }
  // The first server ended with the block above, so this one knows the raid only from the state
  // folder. Losing the round would show as round 1 with 2 HP.
  DevServer again(test::players_server(state.path()));
  const RaidState kept =
      again.core().call([&] { return again.core().event_spawns().raid_state("saint_patron"); });
  EXPECT_EQ(kept.round, 2);
  EXPECT_EQ(kept.hp, 3);
}

// A win counts against the round it was started in: one started before the fall takes
// nothing off the next round.
TEST(DevEventRaid, AWinOfARoundAlreadyFallenTakesNothingOffTheNext) {
  Table table(Json{{"saint_patron", RAID_EVENT}});
  test::TempDir state;
  DevServer server(test::players_server(state.path()));
  // A board of the test's own with its own file, apart from the server's. Every time is passed in
  // by hand, so the fall and the return need no waiting.
  EventSpawns board(state.path() / "board.json");
  const double now = 1'800'000'000.0;
  server.core().call([&] {
    (void)board.pushes(SPAWN_MAP, now);
    const StandingSpawn king = board.standing("saint_patron", SPAWN_MAP, now).at(0);
    const auto claim = [&](std::int64_t who) {
      // std::get throws when the claim was answered with a refusal, so a claim that should succeed
      // cannot fail unnoticed.
      return std::get<SpawnClaim>(board.claim(RAID, king.id, who, 1, SPAWN_MAP, king.x, king.y, now));
    };
    // All three are claimed while round 1 stands, which a raid allows since a claim does not take
    // its spawn. Two are spent on felling the round and the third is kept back to arrive too late.
    const SpawnClaim a = claim(1), b = claim(2), late = claim(3);
    EXPECT_EQ(a.round, 1);
    (void)board.beaten(a, now);
    (void)board.beaten(b, now);
    EXPECT_TRUE(board.standing("saint_patron", SPAWN_MAP, now).empty()) << "fallen";
    const ClaimAnswer down = board.claim(RAID, king.id, 4, 1, SPAWN_MAP, king.x, king.y, now);
    EXPECT_EQ(std::get<std::string>(down), SPAWN_GONE);
    // The return happens in refresh, once the time passed in is late enough. This test sets no
    // respawn time, and 31 seconds are expected to suffice.
    board.refresh(now + 31);
    EXPECT_EQ(board.raid_state("saint_patron").round, 2);
    (void)board.beaten(late, now + 32);
    // The late claim still carries round 1 while the raid is on round 2, so its damage is dropped:
    // 3 HP stay 3, not 2.
    EXPECT_EQ(board.raid_state("saint_patron").hp, 3) << "the late win took nothing";
    // One line came with the first win at 1 HP, one with the second and one with the refresh. The
    // late win must add none.
    EXPECT_EQ(board.take_lines().size(), 3u) << "the HP line, the fall, the return";
  });
}

// ---- Level bands and the contribution

TEST(DevEventRaid, ALevelBandRefusesALevelItDoesNotHoldAndChangesNothing) {
  constexpr std::uint32_t STARS = 9;
  Table table(Json{
      {"star_warriors",
       standing(STARS, Json{{"map", 1},
                            {"spawn", Json{{"name", "Voze Durirer"}}},
                            {"towns", Json::array({Json{{"map", 1}, {"count", 1}, {"region", NEAR_START}}})},
                            {"bands", Json::array({Json{{"level", 5},
                                                        {"fight", SCARECROW_FIGHT},
                                                        {"rewards", Json{{"gold", 40}}}}})}})}});
  test::TempDir state;
  DevServer server(test::players_server(state.path()));
  test::LogCapture log;
  auto cy = player(server, "Cyra", true);
  const auto spawns = told(*cy, STARS, [](const auto& s) { return s.size() == 1; });
  // Taken before the click and compared after it, so a claim made and then undone would show as
  // well as one that was kept.
  const std::uint64_t version = server.core().event_spawns().version();
  refused(*cy, log, STARS, spawns[0].id, SPAWN_NO_BAND);
  EXPECT_EQ(cy->session().event_spawn_sets.at({STARS, SPAWN_MAP}).spawns, spawns);
  EXPECT_EQ(server.core().event_spawns().version(), version) << "nothing claimed";

  // A level the band holds is given the band's fight and pay.
  for (const std::int64_t level : {5, 200}) {
    const ClaimAnswer a = server.core().call([&] {
      // Asked of the board directly, with the spawn's own spot as the position, so distance plays
      // no part and only the level decides.
      return server.core().event_spawns().claim(STARS, spawns[0].id, 1, level, SPAWN_MAP, spawns[0].x,
                                                spawns[0].y);
    });
    ASSERT_TRUE(std::holds_alternative<SpawnClaim>(a)) << level;
    const SpawnClaim& c = std::get<SpawnClaim>(a);
    EXPECT_EQ(c.spawn.fight, SCARECROW_FIGHT);
    EXPECT_EQ(c.rewards, (Json{{"gold", 40}}));
    // Given back at the end of each pass, so level 200 finds the spawn in the same state as level
    // 5 did.
    server.core().call([&] { server.core().event_spawns().released(c); });
  }
}

TEST(DevEventRaid, TheContributionStopsAtTheWinsTheBlockAllowsAndTheCountIsKept) {
  Table table(Json{
      {"drill",
       standing(7, Json{{"map", 1},
                        {"spawn", Json{{"count", 3}, {"fight", SCARECROW_FIGHT}, {"replace", true}}},
                        {"rewards", Json{{"gold", 5}, {"contribution", 4}, {"contribution_wins", 2}}}})},
      // Put out for one character at a time, never by the clock.
      {"gold_mine", standing(14, Json{{"map", 1}, {"on_demand", true}, {"spawn", Json{{"count", 3}}}})}});
  test::TempDir state;
  DevServer server(test::players_server(state.path()));
  const double now = 1'800'000'000.0;
  // Claims whichever drill spawn stands first and beats it at once, then tells whether the pay
  // held a contribution at all; the amount is not looked at. The first board sees four wins at one
  // unmoving time with three spawns, so the event's replace key matters here.
  const auto win = [&](EventSpawns& board, std::int64_t who) {
    const StandingSpawn s = board.standing("drill", SPAWN_MAP, now).at(0);
    const Json paid =
        board.beaten(std::get<SpawnClaim>(board.claim(7, s.id, who, 1, SPAWN_MAP, s.x, s.y, now)), now);
    return paid.contains("contribution");
  };
  server.core().call([&] {
    EventSpawns board(state.path() / "board.json");
    // Both events are on the start map, but only one push is expected, because the on-demand one
    // is not put out by the clock.
    EXPECT_EQ(board.pushes(SPAWN_MAP, now).size(), 1u) << "the drill's alone";
    EXPECT_TRUE(board.all_spawns("gold_mine").empty());
    EXPECT_TRUE(win(board, 1));
    EXPECT_TRUE(win(board, 1));
    // With contribution_wins at 2, wins one and two pay and win three does not. Character 2 starts
    // from a count of its own on the next line.
    EXPECT_FALSE(win(board, 1)) << "the third win pays no contribution";
    EXPECT_TRUE(win(board, 2)) << "counted for each character";
  });
  server.core().call([&] {
    // The first board is gone by now, so the counts come from the file. Character 1 has used up
    // its wins, while character 2 has one behind it and is paid for the second.
    EventSpawns kept(state.path() / "board.json");
    EXPECT_FALSE(win(kept, 1)) << "the wins are kept";
    EXPECT_TRUE(win(kept, 2));
  });
}

// ---- The Hurricanes

TEST(DevEventRaid, AHurricaneStandsOnItsLevelsMapAndIsFoughtInItsOrder) {
  constexpr std::uint32_t HURRICANE = 1;
  // The levels are listed as 2, then 1, to show that the board orders them by n. Only level 2 is
  // on the start map, where a new character can see it. The titles are keyed by level, so beating
  // level 2 gives title 6.
  Table table(Json{
      {"hurricane",
       standing(
           HURRICANE,
           Json{{"spawn", Json{{"name", "Hurricane"}}},
                {"titles", Json{{"2", 6}}},  // the development world's Stormbreaker
                {"levels", Json::array({Json{{"n", 2}, {"map", 1}, {"fight", SCARECROW_FIGHT}, {"exp", 25}},
                                        Json{{"n", 1}, {"map", 2}, {"fight", SCARECROW_FIGHT}}})}})}});
  test::TempDir state;
  std::uint32_t id = 0;
  StandingSpawn second;
  {
    DevServer server(test::players_server(state.path()));
    auto dee = player(server, "Dee", true);
    id = dee->character().id;
    // One spawn is expected although the event has two, since a client is told of the spawns on
    // its own map. The name shown is the event's name with the level added.
    const auto spawns = told(*dee, HURRICANE, [](const auto& s) { return s.size() == 1; });
    EXPECT_EQ(spawns[0].name, "Hurricane 2");
    const std::vector<StandingSpawn> all =
        server.core().call([&] { return server.core().event_spawns().all_spawns("hurricane"); });
    ASSERT_EQ(all.size(), 2u) << "one a level";
    EXPECT_EQ(all[0].map, 2);
    EXPECT_EQ(all[0].level, 1);
    EXPECT_EQ(all[1].map, 1);
    EXPECT_EQ(all[1].level, 2);
    // Kept beyond this block because the next server must hold the same spawn at the same spot:
    // the character is placed by it and the click uses its id.
    second = all[1];
    dee->quit();
  }
  place(state.path(), id, second);  // where it stands, the spawn is in reach
  {
    DevServer server(test::players_server(state.path()));
    test::LogCapture log;
    auto dee = player(server, "Dee", false);
    const auto two = static_cast<std::uint32_t>(second.id);
    // Nothing cleared: Hurricane 2 is out of order.
    refused(*dee, log, HURRICANE, two, SPAWN_OUT_OF_ORDER);
    const std::string identity = server.core().call(
        [&] { return server.core().characters().find_character_by_id(Json(id))->identity; });
    // Writes the clear of level 1 straight into the store, which puts level 2 next in order
    // without a fight on map 2. The level 1 spawn itself is not beaten by this.
    server.core().call(
        [&] { server::accounts::clear_hurricane(server.core().characters(), identity, id, 1); });
    const auto progress = [&] {
      const Json c = stored(server.core(), id);
      // Level and experience are packed into one number so that a level gained still counts as
      // progress when the experience starts over. Level 1 with 90 gives 1000090, level 2 with 0
      // gives 2000000. This holds while the experience stays below a million.
      return c.value("exp", std::int64_t{0}) + 1'000'000 * c.value("level", std::int64_t{0});
    };
    const std::int64_t before = progress();
    win_at(*dee, HURRICANE, two);
    dee->wait_for("the clear", [&] { return stored(server.core(), id).value("hurricane", 0) == 2; });
    const std::string engaged = rules::announcements::line(
        "hurricane_engaged",
        {{"name", "Dee"}, {"spawn", "Hurricane 2"}, {"map", rules::events::map_label(1)}});
    const std::string titled = rules::announcements::line(
        "hurricane_title", {{"name", "Dee"}, {"spawn", "Hurricane 2"}, {"title", "Stormbreaker"}});
    dee->wait_for("the world told", [&] { return heard(*dee, engaged) && heard(*dee, titled); });
    const std::vector<std::int64_t> titles = server::accounts::held_titles(stored(server.core(), id));
    EXPECT_NE(std::ranges::find(titles, 6), titles.end()) << "Hurricane 2's title";
    EXPECT_GT(progress(), before) << "the level's experience";
    told(*dee, HURRICANE, [](const auto& s) { return s.empty(); });
    dee->quit();
  }
  DevServer again(test::players_server(state.path()));
  const std::vector<StandingSpawn> left =
      again.core().call([&] { return again.core().event_spawns().all_spawns("hurricane"); });
  // Level 1 was cleared only in the store and so still stands; level 2 was beaten in a fight and
  // is gone.
  ASSERT_EQ(left.size(), 1u) << "the beaten one stays gone until the next period";
  EXPECT_EQ(left[0].level, 1);
  EXPECT_EQ(stored(again.core(), id).value("hurricane", 0), 2) << "the clear is kept";
}

// ---- Spread counts and hidden places

TEST(DevEventRaid, ASpreadCountIsOneRollAGroupSeenAlikeByTwoPlayersAndKept) {
  constexpr std::uint32_t ROBBERS = 11;
  // The count range of 4 to 4 fixes the size of a roll while leaving its split between places to
  // chance. The second event opens daily at 0:00 for 1440 minutes, a full day, so it is open
  // whenever the test runs and the place on map 2 is hidden throughout.
  Table table(Json{
      {"robbers",
       standing(ROBBERS,
                Json{{"spawn", Json{{"name", "Robber"},
                                    {"fight", SCARECROW_FIGHT},
                                    {"spread", true},
                                    {"count", Json::array({4, 4})},
                                    {"spacing", 0}}},
                     {"towns", Json::array({Json{{"map", 1}, {"group", "road"}, {"region", NEAR_START}},
                                            Json{{"map", 2}, {"group", "road"}, {"hidden_during", "night"}},
                                            Json{{"map", 38}, {"group", "smithy"}}})}})},
      {"night", Json{{"id", 12},
                     {"anchor", "2026-01-01"},
                     {"every_days", 1},
                     {"times", Json::array({"0:00"})},
                     {"minutes", 1440}}}});
  test::TempDir state;
  std::vector<StandingSpawn> rolled;
  const auto on = [](const std::vector<StandingSpawn>& all, std::initializer_list<std::int64_t> maps) {
    std::size_t n = 0;
    // The comparison adds 1 for a spawn on one of the given maps and 0 otherwise.
    for (const StandingSpawn& s : all) n += std::ranges::find(maps, s.map) != maps.end();
    return n;
  };
  {
    DevServer server(test::players_server(state.path()));
    auto& board = server.core().event_spawns();
    auto ash = player(server, "Eve", true);
    auto bo = player(server, "Fay", true);
    rolled = server.core().call([&] {
      board.refresh();
      return board.all_spawns("robbers");
    });
    // A split such as 3 and 1 passes; a roll for each place would give 8. The places on map 2 are
    // counted too, since all_spawns also lists the hidden ones.
    EXPECT_EQ(on(rolled, {1, 2}), 4u) << "one roll over the road's two places";
    EXPECT_EQ(on(rolled, {38}), 4u) << "a roll of its own for the smithy";
    for (const StandingSpawn& s : rolled) {
      if (s.map != 1) continue;
      EXPECT_GE(s.x, 1380) << "within its place's rectangle";
      EXPECT_LE(s.x, 1720);
      EXPECT_GE(s.y, 1280);
      EXPECT_LE(s.y, 1350);
    }
    // The start map's share differs from run to run, so what the clients are told is measured
    // against the board and not against a fixed number.
    const std::vector<StandingSpawn> here =
        server.core().call([&] { return board.standing("robbers", SPAWN_MAP); });
    const auto same = [&](const std::vector<ns::SpawnRecord>& s) { return s.size() == here.size(); };
    const auto seen = told(*ash, ROBBERS, same);
    EXPECT_EQ(told(*bo, ROBBERS, same), seen) << "seen alike";
    for (std::size_t i = 0; i < here.size(); ++i)
      EXPECT_EQ(seen[i].id, static_cast<std::uint32_t>(here[i].id));

    // The road's place on map 2 is hidden while the night is open: nothing shows, nothing is taken.
    server.core().call([&] {
      EXPECT_TRUE(board.standing("robbers", 2).empty());
      for (const StandingSpawn& s : board.all_spawns("robbers")) {
        if (s.map != 2) continue;
        // The position given is the spawn's own, so the refusal comes from its being hidden and
        // not from distance.
        const ClaimAnswer a = board.claim(ROBBERS, s.id, 1, 1, 2, s.x, s.y);
        EXPECT_EQ(std::get<std::string>(a), SPAWN_HIDDEN);
      }
    });
    ash->quit();
    bo->quit();
  }
  DevServer again(test::players_server(state.path()));
  EXPECT_EQ(again.core().call([&] {
    again.core().event_spawns().refresh();
    // Compared whole with the first roll, so a new roll after the restart would show in the ids or
    // the spots even if the counts agreed.
    return again.core().event_spawns().all_spawns("robbers");
  }),
            rolled)
      << "kept across the restart";
}

// ---- Prizes and the Assistant's hint

TEST(DevEventRaid, APrizeIsPaidOnceAndTheAssistantsHintFollowsWhoFoundHim) {
  constexpr std::uint32_t TREASURE = 12, ZADUD = 13;
  Table table(Json{
      {"gold_treasure",
       standing(
           TREASURE,
           Json{{"prize", true},
                {"spawn", Json{{"maps", Json::array({1})},
                               {"kinds", Json::array({Json{{"kind", "chest"}, {"name", "Gold Chest"}}})}}},
                {"chest", Json::array({Json{{"gold", 500}}})}})},
      {"duzarar_zadud",
       standing(
           ZADUD,
           Json{{"prize", true},
                {"spawn", Json{{"maps", Json::array({1})},
                               {"maps_per_roll", 1},
                               {"kinds", Json::array({Json{{"kind", "zadud"}, {"name", "Zuvevad Uvura"}}})}}},
                {"gear", Json{{"rare_chance", 0}}}})}});
  test::TempDir state;
  const auto hint_after_talk = [](headless::Player& p) {
    // The version is read before the talk, so the wait ends on the hint this talk brings and not
    // on one left from an earlier talk.
    const auto v = p.session().zadud_version;
    EXPECT_TRUE(p.session().talk(ELDER));
    p.wait_for("the Assistant's hint", [&] { return p.session().zadud_version != v; });
    return p.session().zadud_hint;
  };
  const std::string found_line = rules::events::zadud_hint_line(rules::events::HINT_FOUND);
  // The prizes roll where they will: each finder is put beside its prize, across a restart
  // that keeps them where they stand.
  std::uint32_t gil_id = 0, hal_id = 0;
  StandingSpawn chest_at, him_at;
  {
    DevServer server(test::players_server(state.path()));
    auto gil = player(server, "Gil", true);
    auto hal = player(server, "Hal", true);
    gil_id = gil->character().id;
    hal_id = hal->character().id;
    // Seen, from where the elder stands.
    const std::string seen = hint_after_talk(*hal);
    // Only the fixed part of the hint is checked, as the place named after it depends on where he
    // was rolled.
    EXPECT_NE(seen.find("I saw him sneaking around the"), std::string::npos) << seen;
    server.core().call([&] {
      chest_at = server.core().event_spawns().all_spawns("gold_treasure").at(0);
      him_at = server.core().event_spawns().all_spawns("duzarar_zadud").at(0);
    });
    gil->quit();
    hal->quit();
  }
  // Done between the two servers, since place opens the state folder itself. Each finder then
  // enters next to the prize that is to be taken.
  place(state.path(), gil_id, chest_at);
  place(state.path(), hal_id, him_at);
  {
    DevServer server(test::players_server(state.path()));
    test::LogCapture log;
    auto gil = player(server, "Gil", false);
    auto hal = player(server, "Hal", false);
    const auto one = [](const std::vector<ns::SpawnRecord>& s) { return s.size() == 1; };
    const auto chest = told(*gil, TREASURE, one);
    EXPECT_EQ(chest[0].name, "Gold Chest");
    EXPECT_EQ(chest[0].id, static_cast<std::uint32_t>(chest_at.id)) << "kept across the restart";
    // Both balances are read before the click, so the checks below compare exact differences
    // whatever the characters already held.
    const std::int64_t gold = stored(server.core(), gil_id).value("gold", 0);
    const std::int64_t hal_gold = stored(server.core(), hal_id).value("gold", 0);
    // A prize is taken with the same click as a fight, but no fight starts, so win_at would wait
    // for a Start that does not come.
    ASSERT_TRUE(gil->session().event_fight(TREASURE, chest[0].id));
    gil->wait_for("the chest's line", [&] { return heard(*gil, "You found 500 gold."); });
    EXPECT_EQ(stored(server.core(), gil_id).value("gold", 0), gold + 500);
    // Hal's list must be empty first; his click then goes to a chest he has already been told is
    // gone.
    told(*hal, TREASURE, [](const auto& s) { return s.empty(); });
    refused(*hal, log, TREASURE, chest[0].id, SPAWN_GONE);
    EXPECT_EQ(stored(server.core(), hal_id).value("gold", 0), hal_gold) << "paid once";

    // Found by Hal: Hal is told so, Gil that nobody has seen him since.
    const auto him = told(*hal, ZADUD, one);
    EXPECT_EQ(him[0].name, "Zuvevad Uvura");
    ASSERT_TRUE(hal->session().event_fight(ZADUD, him[0].id));
    // His gear: of the finder's own race line (the development world's swords).
    hal->wait_for("his gear", [&] { return heard(*hal, "You found Sword +", false); });
    told(*hal, ZADUD, [](const auto& s) { return s.empty(); });
    // The board keeps the finders by character id. Gil took the other prize and must not appear
    // here.
    EXPECT_EQ(server.core().call([&] { return server.core().event_spawns().finders("duzarar_zadud"); }),
              std::vector<std::int64_t>{hal_id});
    gil->quit();
    hal->quit();
  }
  // Back beside the elder.
  StandingSpawn start;
  start.map = SPAWN_MAP;
  start.x = SPAWN_X;
  start.y = SPAWN_Y;
  place(state.path(), gil_id, start);
  place(state.path(), hal_id, start);
  DevServer again(test::players_server(state.path()));
  auto hal = player(again, "Hal", false);
  auto gil = player(again, "Gil", false);
  EXPECT_EQ(hint_after_talk(*hal), found_line) << "the find is kept";
  // Gil's find was the chest, a different event, so it must not change what he is told here.
  EXPECT_EQ(hint_after_talk(*gil), rules::events::zadud_hint_line(rules::events::HINT_NONE));
  EXPECT_TRUE(
      again.core().call([&] { return again.core().event_spawns().all_spawns("gold_treasure"); }).empty())
      << "the chest stays taken";
}

// ---- The development world's own

TEST(DevEventRaid, TheDevelopmentWorldsHarrowgateEventsStandWhereTheWorldPutsThem) {
  // No Table is set up, so the events are those of the development world itself; a change to that
  // world's event data has to be matched here.
  test::TempDir state;
  DevServer server(test::players_server(state.path()));
  auto& board = server.core().event_spawns();
  server.core().call([&] {
    board.refresh();
    const std::vector<StandingSpawn> king = board.all_spawns("saint_patron");
    // Inside a lambda ASSERT returns from the lambda alone. That is enough to keep king[0] from
    // being read on an empty list.
    ASSERT_EQ(king.size(), 1u);
    EXPECT_EQ(king[0].map, 2);
    EXPECT_EQ(king[0].name, "Hollow King");
    EXPECT_EQ(board.raid_state("saint_patron").round, 1);
    EXPECT_EQ(board.raid_state("saint_patron").hp, 3);
    const std::vector<StandingSpawn> stars = board.standing("star_warriors", 2);
    ASSERT_EQ(stars.size(), 2u);
    for (const StandingSpawn& s : stars) {
      EXPECT_GE(s.x, 1000);
      EXPECT_LE(s.x, 1500);
      EXPECT_GE(s.y, 900);
      EXPECT_LE(s.y, 1150);
    }
    const std::vector<StandingSpawn> him = board.all_spawns("duzarar_zadud");
    ASSERT_EQ(him.size(), 1u);
    // He is rolled onto one of two maps, so either is accepted and the number is printed when it
    // is neither.
    EXPECT_TRUE(him[0].map == 2 || him[0].map == 38) << him[0].map;
    EXPECT_EQ(board.standing("harvest_fair", SPAWN_MAP).size(), 3u) << "the start map keeps the fair alone";
    EXPECT_TRUE(board.all_spawns("hurricane").empty()) << "its levels keep no calendar here";
  });
}

}  // namespace
}  // namespace ks2::devserver
