// The battle engine's fights of the server's registry (server/world/fights.h) over the
// development server's real stores, its fighter among the players in play: a wild pack met
// on a walk,
// a fight won with attack orders and its pay read back after the stores are read again, a
// lost one, the battle pet fighting beside the character and its growth stored, the orders
// the engine refuses (nothing changed), and a connection that drops
// mid-fight (the fight settled, the store consistent); then the whole road over TLS, from
// the client's session's position ticks to the gold it is told after the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>

#include "client/net/qkclient.h"
#include "client/net/session.h"
#include "client/net/session/bodies.h"
#include "client/net/session/consts.h"
#include "core/bytes.h"
#include "core/json.h"
#include "proto/requests/battle.h"
#include "rules/common/data_dir.h"
#include "rules/encounters/tables.h"
#include "rules/pets/pets.h"
#include "rules/skills/skills.h"
#include "server/accounts/character/effects.h"
#include "server/accounts/character/lifecycle.h"
#include "server/combat/battle.h"
#include "server/combat/constants.h"
#include "server/combat/encounters.h"
#include "server/world/wild.h"
#include "tests/support/session_harness.h"
#include "tests/support/skills_catalog.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_env.h"
#include "tests/tools/devserver_state.h"
#include "tools/devkit/devworld.h"
#include "tools/devserver/core.h"
#include "tools/devserver/guard.h"
#include "tools/devserver/pets.h"
#include "tools/devserver/roster.h"
#include "tools/devserver/server.h"

namespace ks2::test {
namespace {

namespace ns = client::net::session;
namespace combat = server::combat;
using namespace std::chrono_literals;
using core::Json;
using devserver::Clock;
using devserver::Reply;

constexpr std::int64_t FIELD = 1;
constexpr std::int64_t DUMMY = 1;  // falls to one blow
constexpr std::int64_t OGRE = 2;   // fells any character first
constexpr std::int64_t WALL = 3;   // neither falls nor strikes
const std::string ID(64, 'a');

// The tables: the field zone rolls one monster of `species` every 100 pixels.
void write_tables(const TempDir& data, std::int64_t species) {
  const Json monsters{{"monsters", Json::array({Json{{"id", DUMMY},
                                                     {"name", "Dummy"},
                                                     {"file", 101},
                                                     {"level", 1},
                                                     {"hp", 1},
                                                     {"atk", 1},
                                                     {"spd", 1},
                                                     {"exp", 10}},
                                                Json{{"id", OGRE},
                                                     {"name", "Ogre"},
                                                     {"file", 102},
                                                     {"level", 1},
                                                     {"hp", 1000000},
                                                     {"atk", 1000000},
                                                     {"spd", 100000},
                                                     {"exp", 10}},
                                                Json{{"id", WALL},
                                                     {"name", "Wall"},
                                                     {"file", 103},
                                                     {"level", 1},
                                                     {"hp", 2000000000},
                                                     {"atk", 0},
                                                     {"spd", 1},
                                                     {"exp", 10},
                                                     {"def", 1000000}}})}};
  const Json zones{{"zones", Json::array({Json{{"map", FIELD},
                                               {"monsters", Json::array({species})},
                                               {"distance", Json::array({100, 100})},
                                               {"level_range", Json::array({1, 1})},
                                               {"exp_floor", 1},
                                               {"exp_ceiling", 20}}})}};
  data.write("monsters.json", core::dump_json(monsters));
  data.write("encounters.json", core::dump_json(zones));
  rules::encounters::testing::reset();
}

// One fight of the registry as its fighter's connection sees it: its orders and
// acknowledgements answered, and the frames left for it taken with every call.
class Fought {
 public:
  Fought(devserver::ServerCore& core, const devserver::FightSeat& seat, combat::Party party,
         Clock::time_point now, Clock::duration wait)
      : core_(core), who_(seat.char_id) {
    started_ = core_.call([&] {
      core_.players().enter({.character = who_});
      return core_.fights().start({seat.identity_hex, who_}, std::move(party), {}, now, wait);
    });
  }
  ~Fought() {
    core_.call([&] {
      core_.fights().drop(who_);
      core_.players().leave(who_);
    });
  }
  Fought(const Fought&) = delete;
  Fought& operator=(const Fought&) = delete;

  std::vector<Reply> opening() const { return replies(started_.opening); }
  // The body read as the fight rows read it (a body that does not read is answered nothing).
  std::vector<Reply> order(const core::Bytes& body, Clock::time_point now) {
    return taken([&] {
      const auto q = proto::requests::read_fight_order(body);
      return q ? core_.fights().order(started_.id, who_, *q, now).value_or(std::vector<server::world::Push>{})
               : std::vector<server::world::Push>{};
    });
  }
  std::vector<Reply> ack(const core::Bytes& body, Clock::time_point now) {
    return taken([&] {
      const auto q = proto::requests::read_fight_ack(body);
      return q ? core_.fights().ack(started_.id, who_, *q, now).value_or(std::vector<server::world::Push>{})
               : std::vector<server::world::Push>{};
    });
  }
  std::vector<Reply> tick(Clock::time_point now) {
    return taken([&] {
      core_.fights().tick(now);
      return std::vector<server::world::Push>{};
    });
  }
  bool over() const {
    return core_.call([&] { return !core_.fights().running(started_.id); });
  }
  std::int64_t round() const {
    return core_.call([&] { return core_.fights().round(started_.id).value_or(-1); });
  }
  void drop() {
    core_.call([&] { core_.fights().drop(who_); });
  }

 private:
  static std::vector<Reply> replies(const std::vector<server::world::Push>& pushes) {
    std::vector<Reply> out;
    for (const auto& p : pushes) out.push_back({p.op, p.sub, p.body});
    return out;
  }
  template <class F>
  std::vector<Reply> taken(F&& f) {
    return core_.call([&] {
      std::vector<server::world::Push> out = f();
      for (auto& p : core_.players().take(who_)) out.push_back(std::move(p));
      return replies(out);
    });
  }

  devserver::ServerCore& core_;
  std::int64_t who_;
  server::world::Fights::Started started_;
};

struct EngineFightTest : ::testing::Test {
  SkillCatalog skills;
  TempDir data, state;
  std::unique_ptr<devserver::ServerCore> core;
  devserver::FightSeat seat{ID, 0};
  Clock::time_point now = Clock::now();

  void SetUp() override {
    skills.write(Json::array());
    rules::data_dir::set(data.path());
    write_tables(data, DUMMY);
    open();
    seat.char_id = core->call([&] {
      return server::accounts::create_character(core->characters(), ID, "Ash", 0, 0)["id"]
          .get<std::int64_t>();
    });
  }
  void TearDown() override {
    core.reset();
    rules::data_dir::reset();
    rules::encounters::testing::reset();
    rules::pets::reset_cache();
  }
  void open() {
    core = std::make_unique<devserver::ServerCore>(devserver::CoreOptions{state.path(), 0.05, 1000, 1});
  }
  // The stores read again from what is on disk.
  void reopen() {
    core->flush();
    core.reset();
    open();
  }
  // The development pets on the character's page, the hare in Battle.
  void seed_pets() {
    data.write(
        "pets.json",
        R"({"pets": [{"id": 1, "name": "Meadow Hare", "file": 203, "rates": {"str": 1, "vit": 2, "dex": 3, "int": 1}},
                                          {"id": 2, "name": "Ember Fox", "file": 205, "rates": {"str": 3, "vit": 1, "dex": 2, "int": 2}}]})");
    rules::pets::reset_cache();
    ASSERT_TRUE(core->call([&] { return devserver::seed_pets(core->characters(), {ID, seat.char_id}); }));
  }
  Json stored() {
    return core->call([&] { return *core->characters().find_character(ID, seat.char_id); });
  }
  // The pack the walk meets: a step of 100 pixels on the field.
  combat::Party meet() {
    return core->call([&] {
      server::world::WildWalk walk;
      auto party = server::world::wild_step(core->characters(), core->random(), walk, {ID, seat.char_id},
                                            {FIELD, 500, 500}, {FIELD, 600, 500});
      EXPECT_TRUE(party);
      return party.value_or(combat::Party{});
    });
  }
  static std::uint32_t u32(const Reply& r, std::size_t at) { return core::load_u32(r.body.data() + at); }
  static core::Bytes words(std::initializer_list<std::uint32_t> ws) {
    core::ByteWriter w;
    for (auto v : ws) w.u32(v);
    return w.take();
  }
  // Plays the fight out with attack orders (`per_unit`: as the client's countdown sends
  // them, unit by unit; `pet_cmd` on the pet's row), acknowledging every round frame and
  // pause: the end body.
  std::optional<Reply> play_out(Fought& fight, bool per_unit = false, std::uint32_t pet_cmd = 0) {
    bool owes_order = true;
    int since_over = 0;  // the end is told once the settlement's save answered, a little after
    for (int step = 0; step < 2000; ++step) {
      std::vector<Reply> out;
      if (owes_order && since_over == 0) {
        out = fight.order(words({combat::CMD_ATTACK, 0, pet_cmd, 0, 0, 0, 0, 0, per_unit ? 1u : 0u}), now);
        owes_order = false;
      } else {
        std::this_thread::sleep_for(2ms);
        out = fight.tick(now);
      }
      for (std::size_t i = 0; i < out.size(); ++i) {
        const Reply& r = out[i];
        if (r.subop == ns::SUB_FIGHT_END) return r;
        if (r.subop != ns::SUB_FIGHT_ROUND) continue;
        const std::size_t n = r.body.size();
        if (u32(r, n - 12) == combat::Battle::TURN_WAIT) {
          std::ranges::move(fight.ack(words({u32(r, 0), u32(r, n - 4)}), now), std::back_inserter(out));
        } else {
          std::ranges::move(fight.ack(words({u32(r, 0)}), now), std::back_inserter(out));
          owes_order = true;
        }
      }
      if (fight.over() && ++since_over > 500) return std::nullopt;
    }
    return std::nullopt;
  }
  // A fight against the pack the walk meets, played out and gone: its end body.
  std::optional<Reply> fight_out(bool per_unit = false, std::vector<Reply>* start = nullptr) {
    Fought fight(*core, seat, meet(), now, 30s);
    std::vector<Reply> opening = fight.opening();
    if (start) *start = opening;
    std::optional<Reply> end = play_out(fight, per_unit);
    EXPECT_TRUE(fight.over());
    return end;
  }
};

struct EngineFightWin : EngineFightTest, ::testing::WithParamInterface<bool> {};

TEST_P(EngineFightWin, AWildFightWonWithAttacksIsPaidInTheStore) {
  const std::int64_t gold = stored().value("gold", std::int64_t{0});
  const std::int64_t exp = stored().value("exp", std::int64_t{0});
  std::vector<Reply> start;
  const std::optional<Reply> end = fight_out(GetParam(), &start);
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(start[0].subop, ns::SUB_FIGHT_START);
  EXPECT_EQ(u32(start[0], 4), 2u) << "the character and the dummy";
  ASSERT_TRUE(end);
  EXPECT_EQ(u32(*end, 0), combat::END_VICTORY);
  reopen();
  EXPECT_GT(stored().value("gold", std::int64_t{0}), gold);
  EXPECT_EQ(stored().value("gold", std::int64_t{0}) - gold, u32(*end, 56)) << "the body names the gold paid";
  EXPECT_GT(u32(*end, 4), 0u) << "the body names the experience paid";
  EXPECT_TRUE(stored().value("exp", std::int64_t{0}) != exp || stored().value("level", std::int64_t{1}) > 1)
      << "experience was granted";
}

INSTANTIATE_TEST_SUITE_P(WholeRoundsAndUnitByUnit, EngineFightWin, ::testing::Bool());

TEST_F(EngineFightTest, ALostFightEndsInDefeat) {
  write_tables(data, OGRE);
  const std::int64_t gold = stored().value("gold", std::int64_t{0});
  const std::optional<Reply> end = fight_out();
  ASSERT_TRUE(end);
  EXPECT_EQ(u32(*end, 0), combat::END_DEFEAT);
  reopen();
  EXPECT_EQ(stored().value("gold", std::int64_t{0}), gold);
  EXPECT_EQ(stored().value("hp", std::int64_t{0}), 1) << "a lost fight leaves the character on one point";
  const Json at = stored().value("location", Json::object());
  EXPECT_EQ(at.value("map", std::int64_t{0}), combat::REVIVE_POINT.map) << "set down at the revive point";
  EXPECT_EQ(at.value("x", std::int64_t{0}), combat::REVIVE_POINT.x);
  EXPECT_EQ(at.value("y", std::int64_t{0}), combat::REVIVE_POINT.y);
}

// Orders the character has no right to: each refused with the engine's refusal, nothing
// filed and nothing in the store changed.
TEST_F(EngineFightTest, OrdersBeyondWhatTheCharacterHoldsAreRefused) {
  struct Case {
    const char* what;
    core::Bytes body;
    std::uint32_t reason;
  };
  const Case cases[] = {
      {"a unit of no side of this fight", words({combat::CMD_ATTACK, 0x12345678}), combat::REFUSE_NO_TARGET},
      {"a command no row has", words({77}), combat::REFUSE_NO_TARGET},
      {"a pet not on the page", words({combat::CMD_CHANGE, 77}), combat::REFUSE_BAD_PET},
      {"a bag slot holding nothing", words({combat::CMD_ITEM, 0, 0, 0, 0, 0, 9}), combat::REFUSE_BAD_ITEM},
      {"a skill it does not have", words({combat::CMD_SKILL, 0, 0, 0, 4242}), combat::REFUSE_UNKNOWN_SKILL},
  };
  Fought fight(*core, seat, meet(), now, 30s);
  fight.opening();
  const Json before = stored();
  for (const Case& c : cases) {
    const std::vector<Reply> out = fight.order(c.body, now);
    ASSERT_EQ(out.size(), 1u) << c.what;
    EXPECT_EQ(out[0].subop, ns::SUB_FIGHT_REFUSE) << c.what;
    EXPECT_EQ(u32(out[0], 0), c.reason) << c.what;
    EXPECT_EQ(fight.round(), 0) << c.what << ": no round ran";
  }
  EXPECT_EQ(stored(), before);
}

// The battle pet of the stored page takes the field beside the character; an order for a
// pet not on the page is the engine's to refuse (nothing changed), the pet's attacks are
// played, and the won fight's settlement writes the pet's growth to the store.
TEST_F(EngineFightTest, TheBattlePetFightsAndItsGrowthIsStored) {
  seed_pets();
  const Json hare = stored()["pets"][0];
  std::optional<Reply> end;
  {
    Fought fight(*core, seat, meet(), now, 30s);
    const std::vector<Reply> start = fight.opening();
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(u32(start[0], 4), 3u) << "the character, its hare and the dummy";
    const Json before = stored();
    const std::vector<Reply> refused =
        fight.order(words({combat::CMD_ATTACK, 0, combat::CMD_CHANGE, 77}), now);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].subop, ns::SUB_FIGHT_REFUSE);
    EXPECT_EQ(u32(refused[0], 0), combat::REFUSE_BAD_PET);
    EXPECT_EQ(fight.round(), 0);
    EXPECT_EQ(stored(), before);
    end = play_out(fight, false, combat::CMD_ATTACK);
  }
  ASSERT_TRUE(end);
  EXPECT_EQ(u32(*end, 0), combat::END_VICTORY);
  EXPECT_EQ(u32(*end, 28), devserver::DEV_HARE_UID) << "the pet tail names the hare";
  EXPECT_GT(u32(*end, 32), 0u) << "and the experience it was paid";
  reopen();
  const Json grown = stored()["pets"][0];
  EXPECT_TRUE(grown["exp"] != hare["exp"] || grown["level"] != hare["level"]) << grown.dump();
  EXPECT_GT(grown["intimacy"].get<std::int64_t>(), hare["intimacy"].get<std::int64_t>());
}

// The pet row's order is the engine's to play: against a wall that outlasts the round, the
// hare's own attack is on the round frame.
TEST_F(EngineFightTest, ThePetsOrderIsPlayed) {
  write_tables(data, WALL);
  seed_pets();
  Fought fight(*core, seat, meet(), now, 30s);
  fight.opening();
  const std::vector<Reply> out = fight.order(words({combat::CMD_ATTACK, 0, combat::CMD_ATTACK, 0}), now);
  const auto round = std::ranges::find(out, ns::SUB_FIGHT_ROUND, &Reply::subop);
  ASSERT_NE(round, out.end());
  const std::vector<ns::FightEvent> events = ns::parse_fight_round(round->body).events;
  EXPECT_TRUE(std::ranges::any_of(events, [](const ns::FightEvent& e) {
    return e.src == (combat::PET_ID_FLAG | devserver::DEV_HARE_UID) && e.cmd == combat::CMD_ATTACK;
  }));
}

TEST_F(EngineFightTest, AnEscapeEndsTheFightWithNothingPaid) {
  const std::int64_t gold = stored().value("gold", std::int64_t{0});
  {
    Fought fight(*core, seat, meet(), now, 30s);
    fight.opening();
    std::vector<Reply> out = fight.order(words({combat::CMD_FLEE}), now);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].subop, ns::SUB_FIGHT_ROUND);
    EXPECT_EQ(out[0].body.size(), 40u) << "the escaper's own one-event round body";
    const auto end = [&] {
      return std::ranges::find_if(out, [](const Reply& r) { return r.subop == ns::SUB_FIGHT_END; });
    };
    for (int i = 0; i < 1000 && end() == out.end(); ++i) {
      std::this_thread::sleep_for(2ms);
      std::ranges::move(fight.tick(now), std::back_inserter(out));
    }
    ASSERT_NE(end(), out.end());
    EXPECT_EQ(u32(*end(), 0), combat::END_FLED);
    // Then the reserve the escape's save left, the last word of the fight.
    ASSERT_EQ(std::next(end()) + 1, out.end());
    EXPECT_EQ(std::next(end())->subop, ns::SUB_RESERVE);
    EXPECT_TRUE(fight.over());
  }
  reopen();
  EXPECT_EQ(stored().value("gold", std::int64_t{0}), gold);
}

// A connection gone mid-fight: the fighter fights on away and the fight is settled.
TEST_F(EngineFightTest, ADroppedConnectionLeavesASettledFight) {
  const std::int64_t gold = stored().value("gold", std::int64_t{0});
  {
    Fought fight(*core, seat, meet(), now, 30s);
    fight.opening();
    fight.drop();
    for (int i = 0; i < 1000 && !fight.over(); ++i) {
      EXPECT_TRUE(fight.tick(now).empty()) << "nothing is sent to a connection that is gone";
      std::this_thread::sleep_for(2ms);
    }
    EXPECT_TRUE(fight.over()) << "the fight is settled, not left open";
  }
  reopen();
  EXPECT_GT(stored().value("gold", std::int64_t{0}), gold);
}

// A fight that finds no end while its fighter is away is cancelled: nothing paid, the
// stored character as it was.
TEST_F(EngineFightTest, AnAwayFightWithNoEndIsCancelled) {
  write_tables(data, WALL);
  const Json before = stored();
  {
    Fought fight(*core, seat, meet(), now, 30s);
    fight.opening();
    fight.drop();
    EXPECT_TRUE(fight.over());
    EXPECT_EQ(fight.round(), server::world::AWAY_ROUNDS);
  }
  reopen();
  EXPECT_EQ(stored(), before);
}

TEST_F(EngineFightTest, TheNoEncounterTimerKeepsAWeakPackAway) {
  core->call([&] { server::accounts::grant_no_encounter(core->characters(), ID, seat.char_id, 600); });
  core->call([&] {
    server::world::WildWalk walk;
    for (std::int64_t i = 1; i <= 5; ++i) {
      EXPECT_FALSE(server::world::wild_step(core->characters(), core->random(), walk, {ID, seat.char_id},
                                            {FIELD, 100 * (i - 1), 0}, {FIELD, 100 * i, 0}))
          << "step " << i;
    }
  });
}

// Amberfield's lane for the walks over TLS: the development world written, the world's dummy
// met every `distance` pixels walked there, and a server's options that deal wild fights.
struct DummyLane {
  explicit DummyLane(int distance) : table_env("KS2_ENCOUNTERS_PATH", zones(distance)) {
    devkit::world::write_world(world.path());
    rules::encounters::testing::reset();
  }
  ~DummyLane() { rules::encounters::testing::reset(); }
  DummyLane(const DummyLane&) = delete;
  DummyLane& operator=(const DummyLane&) = delete;
  devserver::Options options() const {
    devserver::Options o{world.path(), state.path(), 0, std::chrono::milliseconds(3000)};
    o.iterations = TEST_ITERATIONS;
    o.visitor_after.reset();
    o.wild_fights = true;
    return o;
  }
  IsolatedUser user;
  TempDir world, state, tables;
  ScopedEnv table_env;

 private:
  std::string zones(int distance) const {
    const Json z{{"zones", Json::array({Json{{"map", 1},
                                             {"monsters", Json::array({1})},
                                             {"distance", Json::array({distance, distance})},
                                             {"level_range", Json::array({1, 1})},
                                             {"exp_floor", 1},
                                             {"exp_ceiling", 99}}})}};
    return tables.write("encounters.json", core::dump_json(z)).string();
  }
};

// Over TLS with the client's own session: ZarEdir walks Amberfield's lane east from the
// spawn, meets a dummy at the first budget spent, answers each round frame with an attack
// and its acknowledgement, its hare fighting beside it, and after the settled end is told
// its new gold and its hare's experience; the store holds the gold after the server stops.
TEST(DevServerEngineFight, AWalkInTheFieldMeetsAPackFoughtToAWin) {
  constexpr std::uint32_t ZAREDIR = 1001;
  const DummyLane lane(60);
  const TempDir& state = lane.state;
  const auto gold_of = [&] {
    devserver::ServerCore core(test_core(state.path()));
    return core.call([&] {
      return core.characters().find_character_by_id(Json(ZAREDIR))->record.value("gold", std::int64_t{0});
    });
  };
  std::int64_t told = -1, paid = 0, before = 0;  // gold
  {
    devserver::DevServer server(lane.options());
    client::net::QKClient link("127.0.0.1", server.port(),
                               devserver::state_cert(lane.state.path()).fingerprint);
    ns::Session session(link);
    const auto pump = [&](const std::function<bool()>& done) {
      return pump_session_until(session, done, 10s);
    };
    ASSERT_TRUE(connect_session(link, session) && pump([&] { return session.can_login(); }));
    session.login(devserver::DEV_ACCOUNT, devserver::DEV_PASSWORD, false);
    ASSERT_TRUE(pump([&] { return session.state == ns::State::CHAR_LIST; }));
    for (const auto& c : session.characters) {
      if (c.id == ZAREDIR) session.select(c);
    }
    ASSERT_TRUE(pump([&] { return session.location.has_value(); }));
    before = server.core().call([&] {
      return server.core()
          .characters()
          .find_character_by_id(Json(ZAREDIR))
          ->record.value("gold", std::int64_t{0});
    });
    // Along the lane, 30 pixels a step at a walking pace, until the fight opens.
    std::vector<ns::FightEntry> got;
    for (int step = 1; step <= 8 && got.empty(); ++step) {
      session.report_position(ZAREDIR, 900 + 30 * step, 950);
      (void)pump_session_until(
          session,
          [&] {
            for (auto& e : session.poll_fight_events()) got.push_back(std::move(e));
            return !got.empty();
          },
          150ms);
    }
    ASSERT_FALSE(got.empty());
    ASSERT_EQ(got.front().kind, ns::FightKind::Start);
    ASSERT_EQ(got.front().members.members.size(), 3u) << "ZarEdir, its hare and the dummy";
    session.send_fight_action({combat::CMD_ATTACK, 0, 0, 0, 0, 0, 0, 0, 0});
    std::optional<ns::FightEnd> end;
    ASSERT_TRUE(pump_session_until(
        session,
        [&] {
          for (auto& e : session.poll_fight_events()) {
            if (e.kind == ns::FightKind::End) end = e.end;
            if (e.kind != ns::FightKind::Round || end) continue;
            session.send_fight_ack(e.round.round, std::nullopt);
            session.send_fight_action({combat::CMD_ATTACK, 0, 0, 0, 0, 0, 0, 0, 0});
          }
          if (end) told = session.gold;
          return end.has_value() && told == before + end->gold;
        },
        30s));
    EXPECT_EQ(end->mode, combat::END_VICTORY);
    EXPECT_GT(end->exp, 0u);
    ASSERT_TRUE(end->pet.has_value());
    EXPECT_EQ(end->pet->uid, devserver::DEV_HARE_UID) << "the hare fought beside it";
    EXPECT_GT(end->pet->exp, 0u);
    // The pet table pushed after the settlement carries the hare's new experience.
    const std::uint64_t hare_exp = server.core().call([&] {
      return server.core()
          .characters()
          .find_character_by_id(Json(ZAREDIR))
          ->record["pets"][0]["exp"]
          .get<std::uint64_t>();
    });
    EXPECT_TRUE(pump([&] { return !session.pets.empty() && session.pets[0].exp == hare_exp; }));
    paid = end->gold;
    EXPECT_GT(paid, 0);
    EXPECT_EQ(told, before + paid) << "the purse is told the settled gold";
  }
  EXPECT_EQ(gold_of(), before + paid) << "the pay is in the store after the server stops";
}

// Over TLS: the walk toward the next pack is the character's, not its connection's. ZarEdir
// walks 120 of the 200 pixels to the next pack along the lane, leaves the world, and once in
// it again meets the pack 90 pixels on rather than a whole budget further.
TEST(DevServerEngineFight, AReconnectGoesOnWithTheWalkTowardAPack) {
  constexpr std::uint32_t ZAREDIR = 1001;
  const DummyLane lane(200);
  devserver::DevServer server(lane.options());
  // One connection's walk from the entry spot, 30 pixels a step at most at a walking pace: the step
  // at which a fight opened (0: none within `steps`).
  const auto walk = [&](int steps) {
    client::net::QKClient link("127.0.0.1", server.port(),
                               devserver::state_cert(lane.state.path()).fingerprint);
    ns::Session session(link);
    const auto pump = [&](const std::function<bool()>& done) {
      return pump_session_until(session, done, 10s);
    };
    EXPECT_TRUE(connect_session(link, session) && pump([&] { return session.can_login(); }));
    session.login(devserver::DEV_ACCOUNT, devserver::DEV_PASSWORD, false);
    EXPECT_TRUE(pump([&] { return session.state == ns::State::CHAR_LIST; }));
    for (const auto& c : session.characters) {
      if (c.id == ZAREDIR) session.select(c);
    }
    EXPECT_TRUE(pump([&] { return session.location.has_value(); }));
    for (int step = 1; step <= steps; ++step) {
      session.report_position(ZAREDIR, 900 + 30 * step, 950);
      bool opened = false;
      // Long enough for a loaded machine's fight start to come before the next step (a slower
      // walk is always within its pace).
      (void)pump_session_until(
          session,
          [&] {
            for (const auto& e : session.poll_fight_events())
              opened = opened || e.kind == ns::FightKind::Start;
            return opened;
          },
          1s);
      if (opened) return step;
    }
    return 0;
  };
  EXPECT_EQ(walk(4), 0) << "120 pixels meet nothing";
  devserver::ServerCore& core = server.core();
  for (int i = 0; i < 2000 && core.call([&] { return core.players().in_play(ZAREDIR); }); ++i)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(walk(4), 3) << "the walk goes on: 120 + 90 pixels spend the budget";
}

}  // namespace
}  // namespace ks2::test
