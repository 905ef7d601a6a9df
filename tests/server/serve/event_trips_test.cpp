// An on-demand event's trip through the event request (0x03/0x72) and the spawn click
// (0x03/0x73) against the real store and the world's board: begun only at the NPC that
// offers it and once at a time, its chests its owner's alone, and gone when the owner
// leaves the map or the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "proto/messages.h"
#include "rules/events/placement.h"
#include "rules/events/table.h"
#include "rules/events/wire.h"
#include "rules/maps/zones.h"
#include "rules/prison/sentence.h"
#include "rules/rumors/rumors.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/character/lifecycle.h"
#include "server/serve/handlers/events.h"
#include "server/serve/handlers/families.h"
#include "server/world/spawns.h"
#include "tests/server/serve/serve_fixture.h"
#include "tests/support/map_writer.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using accounts::test_fixture::CHAR;
using accounts::test_fixture::identity;
using core::Json;
namespace ns = proto;
namespace ev = rules::events;

// These repeat the JSON that SetUp writes: 610 and 611 are its two guides, and the "mine" event
// has id 7, map 9, 3 spawns and 900 gold. A change on one side needs the same change on the other.
// The "pit" event, id 8 on map 30, has no constant here.
constexpr std::int64_t GUIDE = 610, FAR_GUIDE = 611, EVENT = 7, MINE = 9, CHESTS = 3, TOTAL = 900;
const world::Spot HOME{1, 1650, 1250};
const world::Spot ARRIVAL{MINE, 40, 40};

// Searches the raw bytes of each chat line's body instead of parsing it, so a part of the line is
// enough. An empty text would match whatever chat line came, which is why callers pass a refusal
// only when the case has one.
bool says(const std::vector<Answer>& out, std::string_view text) {
  return std::ranges::any_of(out, [&](const Answer& a) {
    return a.op == ns::OP_CHAT && a.sub == ns::SUB_CHAT_LINE &&
           std::string_view(reinterpret_cast<const char*>(a.body.data()), a.body.size()).find(text) !=
               std::string_view::npos;
  });
}

// Puts the event and spawn rows on one router and a real spawn board behind the context, so a test
// can send a request and then look at the board itself. The board is optional because its file
// path needs the temporary directory first, and because TearDown must be able to destroy it at a
// chosen moment.
struct EventTrips : ServeRig {
  ks2::test::ScopedEnv events_env{"KS2_EVENTS_PATH", std::nullopt};
  ks2::test::TempDir maps_dir;
  std::optional<ks2::test::ScopedEnv> maps_env;
  std::optional<world::EventSpawns> board;
  Router router;

  // Each data file is written before its table is reset, so that the rows read this rig's NPCs and
  // events and not a table loaded earlier. The map files likewise come before the zone reset.
  void SetUp() override {
    ServeRig::SetUp();
    put_json("npcs.json", Json::parse(R"({"npcs": [
      {"id": 610, "map": "Map001", "x": 1650, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"event_enter": "mine"}, {"event_enter": "pit"}]}}}},
      {"id": 611, "map": "Map001", "x": 6000, "y": 6000, "dialogue": {"nodes": {"a": {"choices": [
        {"event_enter": "mine"}]}}}}]})"));
    rules::npcgate::testing::reset();
    put_json("events.json", Json::parse(R"({"events": {"mine": {"id": 7, "on_demand": true, "prize": true,
      "map": 9, "arrive": {"x": 40, "y": 40}, "min_level": 5,
      "spawn": {"name": "Vein", "file": 3, "count": 3}, "gold_total": 900},
      "pit": {"id": 8, "on_demand": true, "prize": true, "map": 30, "arrive": {"x": 40, "y": 40},
      "spawn": {"name": "Vein", "file": 3, "count": 3}, "gold_total": 900}}})"));
    ev::testing::reset();
    // Both maps that the events lead to get a file, a plain grid of 60 rows with 50 cells each.
    for (const char* file : {"Map009.map", "Map030.map"})
      maps_dir.write(
          file, ks2::test::MapWriter().grid_text(std::vector<std::string>(60, std::string(50, '.'))).bytes());
    maps_env.emplace("KS2_MAP_DIR", maps_dir.path().string());
    rules::zones::testing::reset();
    ev::testing::reset_npc_blocked();
    board.emplace(maps_dir.path() / "event_spawns.json");
    // The context holds only the board's address, so the board must outlive it.
    ctx->spawns = &*board;
    router.add(event_rows());
    router.add(spawn_rows());
    at(HOME);
  }
  void TearDown() override {
    // The context goes before the board it points to. The resets after that keep this rig's maps
    // and events out of the next test.
    ctx.reset();
    board.reset();
    rules::zones::testing::reset();
    ev::testing::reset();
    ServeRig::TearDown();
  }
  // The character in play at `where`.
  void at(const world::Spot& where) {
    // Entering is skipped for a character already in play, while the move below runs either way. A
    // test can therefore call this again after the character has left the game.
    if (!players.in_play(CHAR)) players.enter({.character = CHAR, .name = "Ab", .spot = where});
    players.move(CHAR, where, rig->now());
  }
  // The body holds the event and the action but no NPC. The guide comes from session.talk, so a
  // test sets that before calling.
  std::vector<Answer> enter_trip(std::uint32_t event = EVENT) {
    return ask(router, ev::OP_WORLD, ev::SUB_EVENT_REQUEST, u32s({event, ev::ACTION_ENTER}));
  }
  // Null when the owner has no trip. The board owns what is pointed to, so the tests ask again
  // after each request and do not keep the pointer.
  const world::Trip* trip(std::int64_t owner = CHAR) const { return board->trip(owner); }
  // The event's spawns push on the mine for `viewer`.
  core::Bytes pushed_for(std::int64_t viewer) {
    // Pushes for other events on the same map are passed over by the first word of the body. Empty
    // bytes mean that no such push exists, which differs from a push with an empty list of spawns.
    for (const world::Push& p : board->pushes_for(MINE, viewer))
      if (p.op == ns::OP_WORLD && p.sub == ns::SUB_EVENT_SPAWNS && word_at(p.body, 0) == EVENT) return p.body;
    return {};
  }
};

TEST_F(EventTrips, ATripIsBegunOnlyAtTheNpcThatOffersItAndOnceAtATime) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> talk;
    Json record;               // what the stored record holds besides
    std::string_view refusal;  // empty: begun
  };
  // The order matters: the last case needs the trip that the case before it began, and the earlier
  // ones must find none. Level 4 is one below the event's minimum of 5, and the far guide offers
  // the mine too, so only the distance can refuse it.
  const std::vector<Case> cases{
      {"talking to nobody", std::nullopt, {}, NO_TRIP_HERE},
      {"at a guide out of reach", FAR_GUIDE, {}, NO_TRIP_HERE},
      {"a prisoner at the guide", GUIDE, {{"jail", {{"left", 60}, {"cell", 0}}}}, rules::prison::NO_TELEPORT},
      {"below the trip's level", GUIDE, {{"level", 4}}, TRIP_TOO_LOW},
      {"at the guide", GUIDE, {}, {}},
      {"at the guide while the trip runs", GUIDE, {}, TRIP_UNDER_WAY},
  };
  // A copy of the record, put back at the start of each case so that the jail term or the lowered
  // level does not reach the next one.
  const Json kept = live();
  std::vector<std::int64_t> chests;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // This moves the character home without tell_spawns, so the board does not yet look for absent
    // owners and the trip begun in one case still runs in the next.
    at(HOME);
    session.talk = k.talk;
    live() = kept;
    for (const auto& [key, value] : k.record.items()) live()[key] = value;
    const auto out = enter_trip();
    // The event state is expected with a refusal as well as with a start, so it is checked before
    // the two part.
    ASSERT_NE(find(out, ev::OP_WORLD, ev::SUB_EVENT_STATE), nullptr);
    const Answer* moved = find(out, ns::OP_WORLD, ns::SUB_LOCATION_STATE);
    if (!k.refusal.empty()) {
      EXPECT_TRUE(says(out, k.refusal));
      EXPECT_EQ(moved, nullptr);
      EXPECT_EQ(players.find(CHAR)->spot, HOME);
      // Only the last case comes here with a trip. Its chest ids must equal those gathered when it
      // began, since a trip begun anew in its place could also have three chests.
      if (trip()) {
        std::vector<std::int64_t> now;
        for (const auto& c : trip()->chests) now.push_back(c.id);
        EXPECT_EQ(now, chests) << "the running trip stays as it was";
      }
      continue;
    }
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->body, u32s({MINE, 40, 40}));
    EXPECT_EQ(players.find(CHAR)->spot, ARRIVAL);
    ASSERT_NE(trip(), nullptr);
    EXPECT_EQ(trip()->chests.size(), static_cast<std::size_t>(CHESTS));
    EXPECT_EQ(trip()->total, TOTAL);
    // Only the sum is fixed, not the split: 300, 300 and 300 would pass, and so would 100, 200 and
    // 600.
    std::int64_t sum = 0;
    for (const std::int64_t g : trip()->golds) sum += g;
    EXPECT_EQ(sum, TOTAL);
    for (const auto& c : trip()->chests) {
      chests.push_back(c.id);
      EXPECT_EQ(c.map, MINE);
      EXPECT_EQ(c.kind, world::MINE_CHEST);
      EXPECT_EQ(c.name, "Vein");
    }
    // The chests are sent in the answer to the request itself, without waiting for a later
    // tell_spawns.
    EXPECT_NE(find(out, ns::OP_WORLD, ns::SUB_EVENT_SPAWNS), nullptr);
  }
}

TEST_F(EventTrips, ATripsChestsAreItsOwnersAloneAndPayTheirGoldIntoThePurse) {
  session.talk = GUIDE;
  enter_trip();
  ASSERT_NE(trip(), nullptr);
  // Copied, because opening the chest takes it out of the trip's list, and its place and id are
  // needed afterwards.
  const world::StandingSpawn chest = trip()->chests.front();
  const std::int64_t share = trip()->golds.front();
  const std::int64_t other =
      accounts::create_character(*rig, identity('b'), "Cd", 0, 0).value("id", std::int64_t{0});
  // The second character stands on the same map, so ownership is the only thing left that can hide
  // the chests from it.
  players.enter({.character = other, .name = "Cd", .spot = ARRIVAL});

  // Nobody else is pushed the chests, nor may open one, standing on it.
  EXPECT_EQ(pushed_for(other), ev::spawns_body(EVENT, MINE, 0, Json::array()));
  EXPECT_NE(pushed_for(CHAR), pushed_for(other));
  // The board is called directly because the router's session belongs to the owner. The click
  // comes from the chest's exact spot, so distance cannot be the reason for SPAWN_GONE.
  const world::SpawnClick theirs =
      world::click_spawn(*board, *rig, random, world::Fighter{identity('b'), other},
                         world::Spot{MINE, chest.x, chest.y}, EVENT, chest.id, false);
  EXPECT_FALSE(theirs.claim);
  EXPECT_EQ(theirs.why, world::SPAWN_GONE);
  EXPECT_EQ(trip()->chests.size(), static_cast<std::size_t>(CHESTS));

  // The owner opens it where it stands: its share paid, told, and the chest gone.
  const std::int64_t before = accounts::gold_for(*rig, id, CHAR);
  at({MINE, chest.x, chest.y});
  const auto out =
      ask(router, ev::OP_WORLD, ev::SUB_EVENT_FIGHT, u32s({EVENT, static_cast<std::uint32_t>(chest.id)}));
  EXPECT_TRUE(says(out, "You found " + std::to_string(share) + " gold."));
  EXPECT_NE(find(out, ns::OP_VITALS, ns::SUB_VITALS_GOLD), nullptr);
  EXPECT_EQ(accounts::gold_for(*rig, id, CHAR), before + share);
  ASSERT_NE(trip(), nullptr);
  EXPECT_EQ(trip()->chests.size(), static_cast<std::size_t>(CHESTS - 1));
  // Opened once only.
  ask(router, ev::OP_WORLD, ev::SUB_EVENT_FIGHT, u32s({EVENT, static_cast<std::uint32_t>(chest.id)}));
  // The second click finds no chest to pay for. With a share of 300 and an empty purse, the gold
  // stays at 300 and does not become 600.
  EXPECT_EQ(accounts::gold_for(*rig, id, CHAR), before + share);
}

TEST_F(EventTrips, ATripEndsWhenItsOwnerLeavesTheMapOrTheGame) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, since neither lambda captures anything.
    void (*leave)(world::Players&, double);
  };
  const std::vector<Case> cases{
      {"back in town", [](world::Players& p, double now) { p.move(CHAR, HOME, now); }},
      {"out of the game", [](world::Players& p, double) { p.leave(CHAR); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    at(HOME);
    session.talk = GUIDE;
    enter_trip();
    ASSERT_NE(trip(), nullptr);
    // Standing in the mine, the trip goes on at the world's look.
    world::tell_spawns(*board, players);
    ASSERT_NE(trip(), nullptr);
    k.leave(players, rig->now());
    // The board learns that the owner has gone when tell_spawns compares its trips with the
    // players. The same call before the departure shows that it does not end a trip whose owner is
    // still there.
    world::tell_spawns(*board, players);
    EXPECT_EQ(trip(), nullptr);
  }
}

// A believed gold mine rumour doubles a trip's gold and is spent; the Ashes Pit's rumour does
// so only on a trip into the Ashes Pit, where it is spent before the gold mine rumour.
TEST_F(EventTrips, ABelievedMineRumourDoublesATripsGoldWhereItIsTold) {
  namespace rm = rules::rumors;
  const std::int64_t pit_map = *rm::ASHES_PIT_MAPS.begin();
  // The JSON fixes the pit event to map 30, so the rumour cases hold only while the rules' first
  // Ashes Pit map is that one.
  ASSERT_EQ(pit_map, 30) << "the pit event of this rig lies on map 30";
  struct Case {
    const char* name;
    std::uint32_t event;
    std::vector<std::int64_t> believed;
    std::int64_t total;
    std::vector<std::int64_t> kept;  // the believed rumours still standing after the trip
  };
  // Doubling happens once: 900 becomes 1800 with one fitting rumour and also with both, and the
  // second rumour is left for another trip.
  const std::vector<Case> cases{
      {"the gold mine rumour", EVENT, {rm::GOLD_MINE_RUMOR}, 2 * TOTAL, {}},
      {"the Ashes Pit rumour outside it", EVENT, {rm::ASHES_PIT_RUMOR}, TOTAL, {rm::ASHES_PIT_RUMOR}},
      {"the Ashes Pit rumour in it", 8, {rm::ASHES_PIT_RUMOR}, 2 * TOTAL, {}},
      {"both in the Ashes Pit",
       8,
       {rm::GOLD_MINE_RUMOR, rm::ASHES_PIT_RUMOR},
       2 * TOTAL,
       {rm::GOLD_MINE_RUMOR}},
  };
  const Json kept = live();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    at(HOME);
    session.talk = GUIDE;
    live() = kept;
    // Each rumour is written as already believed and spread at the present time, so no votes are
    // needed.
    for (const std::int64_t item : k.believed)
      live()["rumors"][std::to_string(item)] =
          Json{{"spread", rig->now()}, {"heard", Json::array()}, {"believers", 5}, {"believed", true}};
    enter_trip(k.event);
    ASSERT_NE(trip(), nullptr);
    EXPECT_EQ(trip()->total, k.total);
    std::vector<std::int64_t> standing;
    for (const auto& [item, rec] : core::member(live(), "rumors").items())
      standing.push_back(std::stoll(item));
    EXPECT_EQ(standing, k.kept);
    // The trip is ended before the next case, which would otherwise be refused as a second trip.
    // The next call of at() brings the character back into play.
    players.leave(CHAR);
    world::tell_spawns(*board, players);
    ASSERT_EQ(trip(), nullptr);
  }
}

}  // namespace
}  // namespace ks2::server::serve
