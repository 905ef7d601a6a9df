// The redeem clerk's tries, the lottery's window and the Daily Blessings' store on the
// development server, through their rules over the stored character: the luck roll and
// the points pool spend the stored Redeem Points (kept across a restart), a Revude Ticket
// opened while the lottery is closed is refused with nothing spent, and the blessings'
// climbs live in the state folder, an old store of the world's data folder carried over
// once.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "client/net/session/bodies.h"
#include "client/net/session/consts.h"
#include "client/net/session/pushes.h"
#include "core/bytes.h"
#include "core/files.h"
#include "rules/charnames.h"
#include "rules/common/data_dir.h"
#include "rules/dailyblessing/dailyblessing.h"
#include "rules/events/calendar.h"
#include "rules/events/lottery.h"
#include "rules/events/table.h"
#include "rules/items/grants.h"
#include "rules/mentor/pact.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/prizes/gambles.h"
#include "server/accounts/store/world_stores.h"
#include "server/auth/accounts.h"
#include "server/auth/passwords.h"
#include "tests/support/session_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wire_bytes.h"
#include "tests/tools/devserver_state.h"
#include "tools/devkit/devworld.h"
#include "tools/devkit/devworld_talk.h"
#include "tools/devserver/accounts.h"
#include "tools/devserver/play.h"

namespace ks2::test {
namespace {

namespace ns = client::net::session;
namespace sa = server::accounts;
namespace ev = rules::events;
namespace daily = rules::dailyblessing;
namespace dw = devkit::world;
using core::Json;
using wire::u32s;
using namespace std::chrono_literals;

constexpr std::uint32_t ZAREDIR = 1001, CLERK = 9011;
constexpr std::uint32_t CLERK_X = 1650, CLERK_Y = 860;

// A world of this program's own: the tests here rewrite its event table.
const fs::path& own_world() {
  static TempDir dir;
  static const bool written = (dw::write_world(dir.path()), true);
  (void)written;
  return dir.path();
}
fs::path data_file(std::string_view name) {
  return own_world() / "data" / std::string(name);
}

// The stores of a state folder that serves this program's world.
devserver::CoreOptions options(const fs::path& state) {
  devserver::CoreOptions o = test_core(state);
  o.world = own_world();
  return o;
}

// The server's stores on a state folder and one conversation over them, without a socket.
struct Served {
  Served(const fs::path& state, const devserver::DevWorld& world)
      : core(options(state)), shared{world, core, 300ms} {
    devserver::open_dev_account(core);
  }
  devserver::ServerCore core;
  devserver::Shared shared;
  devserver::Play play{shared};
};

// The development server on a state folder that outlives its restarts, the rules reading
// this program's world; the character enters at the redeem clerk and talks to her.
struct Rig {
  Rig() : before(rules::data_dir::get()) {
    rules::data_dir::set(own_world() / "data");
    fs::remove(data_file(server::accounts::BLESSINGS_FILE));
    ev::testing::reset();
    daily::testing::reset();
    start();
  }
  ~Rig() {
    stop();
    rules::data_dir::set(before);
    ev::testing::reset();
  }
  void start() { on.emplace(state.path(), w); }
  // The stores written and let go; the blessings' store is forgotten as a new process would.
  void stop() {
    on.reset();
    daily::testing::reset();
  }
  std::vector<devserver::Reply> send(std::uint16_t op, std::uint16_t sub, core::Bytes body = {}) {
    return on->play.handle(frame(op, sub, std::move(body)), devserver::Clock::now());
  }
  // In the world at the clerk, talking to her; what the entry was answered.
  std::vector<devserver::Reply> enter() {
    std::vector<devserver::Reply> entry;
    EXPECT_TRUE(devserver::place_dev_character(on->core, ZAREDIR, 1, CLERK_X, CLERK_Y));
    enter_dev_character(ZAREDIR, [&](std::uint16_t op, std::uint16_t sub, core::Bytes body) {
      for (auto& r : send(op, sub, body)) entry.push_back(std::move(r));
    });
    EXPECT_EQ(on->play.stage(), devserver::Play::Stage::World);
    send(ns::OP_QUEST, ns::SUB_TALK, u32s({CLERK}));
    return entry;
  }
  std::string identity() {
    return on->core.call([&] {
      return server::auth::roster_key(*server::auth::get(on->core.accounts(), devserver::DEV_ACCOUNT));
    });
  }
  Json record() {
    const std::string id = identity();
    return on->core.call([&] { return *on->core.characters().record(id, ZAREDIR); });
  }
  void set(const std::string& field, std::int64_t value) {
    const std::string id = identity();
    on->core.call(
        [&] { on->core.characters().edit(id, ZAREDIR, [&](Json& c) { return c[field] = value; }); });
  }
  std::int64_t number(std::string_view field) { return sa::number_at(record(), field); }

  fs::path before;
  TempDir state;
  devserver::DevWorld w{own_world()};
  std::optional<Served> on;
};

core::Bytes redeem_body(std::string_view pool, std::uint32_t amount = 0) {
  core::ByteWriter w;
  w.bytes(rules::charnames::encode(std::string(pool), 16, false)).u32(amount);
  return w.take();
}

template <class T>
std::optional<T> last_of(const std::vector<devserver::Reply>& out, std::uint16_t op, std::uint16_t sub,
                         T (*parse)(core::ByteView)) {
  std::optional<T> found;
  for (const auto& r : out) {
    if (r.opcode == op && r.subop == sub) found = parse(r.body);
  }
  return found;
}
ns::RedeemAck parse_ack(core::ByteView body) {
  return *ns::parse_redeem_ack(body);
}
std::optional<ns::RedeemAck> ack_of(const std::vector<devserver::Reply>& out) {
  return last_of(out, ns::OP_QUEST, ns::SUB_REDEEM_ACK, parse_ack);
}
std::optional<std::uint32_t> mentor_points(const std::vector<devserver::Reply>& out) {
  const auto m = last_of(out, ns::OP_QUEST, ns::SUB_MENTOR_STATE, ns::parse_mentor_state);
  return m ? std::optional(m->redeem_points) : std::nullopt;
}
ev::Lottery parse_answer(core::ByteView body) {
  return *ev::parse_lottery(body);
}
std::optional<ev::Lottery> lottery_of(const std::vector<devserver::Reply>& out) {
  return last_of(out, ns::OP_STATUS, ns::SUB_LOTTERY_RESULT, parse_answer);
}

TEST(DevServerEventsMore, TheClerksPoolsSpendTheStoredPointsAndKeepThemAcrossARestart) {
  Rig rig;
  rig.enter();
  const std::int64_t points = devserver::DEV_REDEEM_POINTS;
  ASSERT_EQ(rig.number("redeem_points"), points);
  const std::int64_t luck = dw::LUCK_COST, left = points - 2 * luck - 20;
  constexpr auto NONE = rules::mentor::PRIZE_NONE;
  constexpr auto OK = ns::REDEEM_OK, SHORT = ns::REDEEM_POINTS_SHORT;
  constexpr std::uint32_t WON = dw::LUCK_GOLD, EXP = 20 * dw::EXP_A_POINT;
  const auto LUCK = dw::LUCK_POOL, POINTS = dw::POINTS_POOL;
  struct Case {
    const char* what;
    std::string_view pool;
    std::uint32_t amount;
    std::optional<std::int64_t> balance;  // set before the try
    std::uint32_t reason, kind, prize;
    std::int64_t left, gold;  // the points after, the gold it paid
  };
  const Case cases[] = {
      {"a luck roll short of the guarantee", LUCK, 0, {}, ns::REDEEM_NO_LUCK, NONE, 0, points - luck, 0},
      {"the guarantee's roll", LUCK, 0, {}, OK, ns::PRIZE_GOLD, WON, points - 2 * luck, WON},
      {"points spent for experience", POINTS, 20, {}, OK, ns::PRIZE_EXP, EXP, left, 0},
      {"no points asked", POINTS, 0, {}, SHORT, NONE, 0, left, 0},
      {"more points than held", POINTS, 500, {}, SHORT, NONE, 0, left, 0},
      {"a luck roll the balance cannot pay", LUCK, 0, luck - 1, SHORT, NONE, 0, luck - 1, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    if (k.balance) rig.set("redeem_points", *k.balance);
    const std::int64_t gold = rig.number("gold");
    const auto out = rig.send(ns::OP_QUEST, ns::SUB_REDEEM, redeem_body(k.pool, k.amount));
    const auto ack = ack_of(out);
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->reason, k.reason);
    EXPECT_EQ(ack->kind, k.kind);
    EXPECT_EQ(ack->prize, k.prize);
    EXPECT_EQ(ack->balance, static_cast<std::uint32_t>(k.left));
    EXPECT_EQ(mentor_points(out), static_cast<std::uint32_t>(k.left))
        << "the mentor record tells the points left";
    EXPECT_EQ(rig.number("redeem_points"), k.left);
    EXPECT_EQ(rig.number("gold"), gold + k.gold);
  }

  // The points are the stored character's: a restart keeps them, and the entry tells them.
  rig.set("redeem_points", 37);
  rig.stop();
  rig.start();
  EXPECT_EQ(mentor_points(rig.enter()), 37u);
  EXPECT_EQ(ack_of(rig.send(ns::OP_QUEST, ns::SUB_REDEEM, redeem_body(dw::POINTS_POOL, 7)))->balance, 30u);
  rig.stop();
  rig.start();
  EXPECT_EQ(rig.number("redeem_points"), 30);
}

// The event table with the Revude lottery open for an hour three days from now: closed
// now. The table comes back as it was at the end.
struct LotteryClosed {
  LotteryClosed() : was(core::read_file(data_file("events.json"))) {
    using namespace std::chrono;
    const unsigned today = weekday(floor<days>(system_clock::now())).iso_encoding() - 1;  // Monday 0
    Json doc = Json::parse(was);
    Json& revude = doc["events"]["revude"];
    for (const char* key : {"anchor", "every_days", "times"}) revude.erase(key);
    revude["minutes"] = 60;
    revude["weekly"] = Json::array({Json{{"day", ev::WEEKDAYS[(today + 3) % 7]}, {"time", "12:00"}}});
    core::write_atomic(data_file("events.json"), doc.dump());
    ev::testing::reset();
  }
  ~LotteryClosed() { reopen(); }
  void reopen() {
    core::write_atomic(data_file("events.json"), was);
    ev::testing::reset();
  }
  std::string was;
};

TEST(DevServerEventsMore, ATicketIsRefusedOutsideTheLotterysOpeningWithNothingSpent) {
  Rig rig;
  rig.enter();
  const std::int64_t ticket = rules::items::REVUDE_TICKET;
  std::uint32_t slot = 0;
  const Json bag = rig.record()["inventory"];
  for (const auto& [key, e] : bag.items()) {
    if (sa::number_at(e, "type") == ticket) slot = static_cast<std::uint32_t>(std::stoul(key));
  }
  const auto open = [&] {
    return lottery_of(rig.send(ns::OP_STATUS, ns::SUB_INVENTORY_USE, u32s({0, slot, 0})));
  };
  {
    LotteryClosed closed;
    const Json was = rig.record();
    const auto answer = open();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->slot, slot);
    EXPECT_EQ(answer->tier, ev::LOTTERY_REFUSED);
    EXPECT_TRUE(answer->faces.empty());
    EXPECT_EQ(answer->label.rfind(sa::LOTTERY_CLOSED, 0), 0u) << answer->label;
    EXPECT_TRUE(rig.send(ns::OP_STATUS, ns::SUB_LOTTERY_CLAIM, u32s({slot})).empty());
    EXPECT_EQ(rig.record(), was) << "nothing rolled, held or spent";

    // Open again, the ticket is rolled; a roll held stays the ticket's once the lottery closes.
    closed.reopen();
    const auto rolled = open();
    ASSERT_TRUE(rolled);
    ASSERT_NE(rolled->tier, ev::LOTTERY_REFUSED);
    LotteryClosed again;
    EXPECT_EQ(open(), rolled);
  }
}

TEST(DevServerEventsMore, TheBlessingsStoreLivesInTheStateFolderAndAnOldOneIsCarriedOverOnce) {
  Rig rig;
  rig.enter();
  const auto claim = [&] {
    return ack_of(rig.send(ns::OP_QUEST, ns::SUB_REDEEM, redeem_body(dw::BLESSING_POOL)))->reason;
  };
  ASSERT_EQ(claim(), ns::REDEEM_OK);
  const fs::path kept = rig.state.path() / server::accounts::BLESSINGS_FILE;
  EXPECT_TRUE(Json::parse(core::read_file(kept)).contains(rig.identity()));
  EXPECT_FALSE(fs::exists(data_file(server::accounts::BLESSINGS_FILE)));

  // A climb the world's data folder held before the state folder had one: carried over
  // (today stays claimed), the old file renamed aside and not read again.
  const std::string identity = rig.identity();
  rig.stop();
  fs::remove(kept);
  daily::testing::reset();
  daily::note_claim(identity, 3, daily::today());
  ASSERT_TRUE(fs::exists(data_file(server::accounts::BLESSINGS_FILE)));
  daily::testing::reset();
  rig.start();
  rig.enter();
  EXPECT_EQ(claim(), ns::REDEEM_NO_LUCK) << "today is claimed in the carried climb";
  EXPECT_EQ(daily::record(identity).value("day", 0), 3);
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_FALSE(fs::exists(data_file(server::accounts::BLESSINGS_FILE)));
  const fs::path aside(data_file(server::accounts::BLESSINGS_FILE).string() +
                       std::string(server::accounts::CARRIED_SUFFIX));
  EXPECT_TRUE(fs::exists(aside));
  // A world's store that turns up beside the state's is never read over it.
  core::write_atomic(data_file(server::accounts::BLESSINGS_FILE), "{}");
  rig.stop();
  rig.start();
  EXPECT_EQ(daily::record(identity).value("day", 0), 3);
  EXPECT_TRUE(fs::exists(data_file(server::accounts::BLESSINGS_FILE)));
  fs::remove(aside);
  fs::remove(data_file(server::accounts::BLESSINGS_FILE));
}

}  // namespace
}  // namespace ks2::test
