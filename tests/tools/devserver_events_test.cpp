// The world's events on the development server, through their rules over the stored
// character: the Daily Blessings claimed at the redeem clerk, the God's Chest and the boxes
// opened from the bag, and a stake at the gambler held until its claim. Each request is
// served, refused with nothing changed, and what it changed is still there after the
// server stops and starts again on the same state folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>

#include "client/net/session/bodies.h"
#include "client/net/session/consts.h"
#include "core/audit.h"
#include "core/bytes.h"
#include "core/files.h"
#include "rules/charnames.h"
#include "rules/common/data_dir.h"
#include "rules/common/servertime.h"
#include "rules/dailyblessing/dailyblessing.h"
#include "rules/deific/board.h"
#include "rules/events/lottery.h"
#include "rules/events/table.h"
#include "rules/events/wire.h"
#include "rules/items/chests.h"
#include "rules/items/containers.h"
#include "rules/items/grants.h"
#include "rules/items/trainers.h"
#include "rules/mentor/pact.h"
#include "rules/mines/war.h"
#include "rules/rumors/rumors.h"
#include "rules/rumors/wire.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/prizes/chests.h"
#include "server/accounts/prizes/gambles.h"
#include "server/accounts/store/world_stores.h"
#include "server/auth/accounts.h"
#include "server/auth/passwords.h"
#include "server/serve/handlers/events.h"
#include "tests/support/immutable_file.h"
#include "tests/support/session_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wire_bytes.h"
#include "tests/tools/devserver_rig.h"
#include "tests/tools/devserver_state.h"
#include "tests/tools/walk_world.h"
#include "tools/devkit/devworld.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/devworld_talk.h"
#include "tools/devserver/play.h"

namespace ks2::test {
namespace {

namespace ns = client::net::session;
namespace sa = server::accounts;
namespace ev = rules::events;
namespace daily = rules::dailyblessing;
using core::Json;
using wire::u32s;

constexpr std::uint32_t ZAREDIR = 1001;
constexpr std::uint32_t TOMLIN = 1002;
constexpr std::uint32_t CLERK = 9011, GAMBLER = 9006, MESSENGER = 445, GOSSIP = 154, GUARD = 9002;
constexpr std::int64_t SCROLL = 22001;
constexpr std::int64_t CHEST = daily::CHEST, KEY = daily::KEY;
constexpr std::int64_t POTION = 7001, RING = 7004;

// A conversation with the development server, without a socket, on a state folder that
// outlives its restarts. The Daily Blessings' store is the state folder's: each rig starts
// it empty (and no old one waits in the world's data folder), and a restart forgets what
// the process held of it.
struct EventsRig : RestartRig {
  EventsRig() : RestartRig(world()), before(rules::data_dir::get()) {
    rules::data_dir::set(world() / "data");
    fs::remove(world() / "data" / "daily_blessings.json");
    daily::testing::reset();
    ev::testing::reset();
    start();
  }
  ~EventsRig() {
    stop();
    fs::remove(world() / "data" / "daily_blessings.json");
    daily::testing::reset();
    rules::data_dir::set(before);
    ev::testing::reset();
  }
  void restart() {
    stop();
    daily::testing::reset();
    start();
  }
  // In the world as the development character, standing at (x, y) of the start map.
  void enter_at(std::uint32_t x, std::uint32_t y, std::uint32_t who = ZAREDIR) { enter_as(who, 1, x, y); }
  std::int64_t slot_of(std::int64_t type) {
    const Json bag = record()["inventory"];
    for (const auto& [slot, e] : bag.items()) {
      if (sa::number_at(e, "type") == type) return std::stoll(slot);
    }
    return -1;
  }
  void give(std::int64_t type, std::int64_t qty) {
    const std::string id = identity();
    core->call([&] { sa::add_item(core->characters(), id, ZAREDIR, type, qty); });
  }
  std::int64_t gold() {
    const std::string id = identity();
    return core->call([&] { return sa::gold_for(core->characters(), id, ZAREDIR); });
  }
  void set_gold(std::int64_t gold) {
    const std::string id = identity();
    core->call([&] { core->characters().edit(id, ZAREDIR, [&](Json& c) { return c["gold"] = gold; }); });
  }

  fs::path before;
};

core::Bytes redeem_body(std::string_view pool) {
  core::ByteWriter w;
  w.bytes(rules::charnames::encode(std::string(pool), 16, false)).u32(0);
  return w.take();
}

std::optional<ns::RedeemAck> redeem_ack(const std::vector<devserver::Reply>& out) {
  for (const auto& r : out) {
    if (r.opcode == ns::OP_QUEST && r.subop == ns::SUB_REDEEM_ACK) return ns::parse_redeem_ack(r.body);
  }
  return std::nullopt;
}

std::optional<ev::Lottery> lottery(const std::vector<devserver::Reply>& out) {
  for (const auto& r : out) {
    if (r.opcode == ns::OP_STATUS && r.subop == ns::SUB_LOTTERY_RESULT) return ev::parse_lottery(r.body);
  }
  return std::nullopt;
}

// The rumour list's code and rows, and the own rumours, of the last pushes in `out`.
struct Rumours {
  std::optional<std::uint32_t> code;
  std::vector<rules::rumors::Hearable> heard;
  std::vector<rules::rumors::Mine> mine;
};
Rumours rumours(const std::vector<devserver::Reply>& out) {
  Rumours r;
  for (const auto& f : out) {
    if (f.opcode != rules::rumors::OP_NPC_DIALOG) continue;
    if (f.subop == rules::rumors::SUB_RUMORS) std::tie(r.code, r.heard) = rules::rumors::parse(f.body);
    if (f.subop == rules::rumors::SUB_RUMORS_MINE) r.mine = rules::rumors::parse_mine(f.body);
  }
  return r;
}

bool refused_with(const std::vector<devserver::Reply>& out, std::string_view line) {
  for (const auto& r : out) {
    if (r.opcode != ns::OP_STATUS || r.subop != ns::SUB_EQUIP_REFUSE) continue;
    const std::string text(reinterpret_cast<const char*>(r.body.data()) + 4, r.body.size() - 4);
    if (text.substr(0, text.find('\0')) == line) return true;
  }
  return false;
}

TEST(DevServerEvents, TheEntryTellsTheCalendarsEventsAndTheWeeklyBoards) {
  EventsRig rig;
  // A Deific week's points stored before the start are the character's at its entry.
  rules::deific::Board(rig.state.path() / rules::deific::FILE_NAME)
      .add_points(rig.identity(), ZAREDIR, "ZarEdir", 30);
  rig.enter_at(900, 950);
  std::optional<ns::Board> deific, duels;
  for (const auto& r : rig.entry) {
    if (r.opcode == ns::OP_WORLD && r.subop == ns::SUB_DEIFIC_BOARD) deific = ns::parse_board(r.body);
    if (r.opcode == ns::OP_WORLD && r.subop == ns::SUB_PVP_BOARD) duels = ns::parse_board(r.body);
  }
  ASSERT_TRUE(deific);
  EXPECT_EQ(deific->points, 30u);
  EXPECT_EQ(deific->place, 1u);
  ASSERT_EQ(deific->top.size(), 1u);
  EXPECT_EQ(deific->top[0].name, "ZarEdir");
  ASSERT_TRUE(duels);
  EXPECT_EQ(duels->place, 0u);
  EXPECT_TRUE(duels->top.empty());

  std::vector<ev::StateRow> rows;
  for (const auto& r : rig.entry) {
    if (r.opcode == ns::OP_WORLD && r.subop == ns::SUB_EVENT_STATE) rows = ev::parse_state(r.body);
  }
  // The fair, the Revude lottery, the Gold Mine's guide (to the Gold Mine and the Ashes Pit)
  // and the Snowmen are open all day; the pit opens on Saturday evenings, for an hour; the
  // Mine War opens four times a day, for an hour; the Weekend Triple EXP all Saturday and
  // Sunday.
  ASSERT_EQ(rows.size(), 8u);
  const auto row = [&](std::string_view key) -> const ev::StateRow& {
    const auto it = std::ranges::find_if(rows, [&](const ev::StateRow& r) { return r.key == key; });
    if (it == rows.end()) throw std::runtime_error("no row " + std::string(key));
    return *it;
  };
  EXPECT_EQ(rows[0].key, DEV_EVENT_KEY);
  EXPECT_EQ(rows[0].id, DEV_EVENT_ID);
  EXPECT_TRUE(rows[0].live);
  EXPECT_GT(rows[0].seconds, 0u);
  EXPECT_LE(rows[0].seconds, 25u * 3600);
  EXPECT_EQ(rows[0].map, 1u);
  EXPECT_FALSE(rows[0].label.empty());
  const ev::StateRow& pit = row("crab_pit");
  EXPECT_LE(pit.seconds, pit.live ? 3600u : 7u * 86400 + 3600);
  EXPECT_FALSE(pit.label.empty());
  EXPECT_TRUE(row("revude").live);
  EXPECT_TRUE(row("gold_mine").live);
  EXPECT_TRUE(row("ashes_pit").live);
  EXPECT_TRUE(row(devkit::world::detail::DEV_SNOWMAN_KEY).live);
  const ev::StateRow& weekend = row(rules::items::WEEKEND_EXP_EVENT);
  const bool weekend_day = rules::servertime::now(static_cast<double>(std::time(nullptr))).weekday >= 5;
  EXPECT_EQ(weekend.live, weekend_day);
  EXPECT_LE(weekend.seconds, weekend.live ? 2u * 86400 : 5u * 86400);
  const ev::StateRow& mines = row(rules::mines::WAR_EVENT);
  EXPECT_LE(mines.seconds, mines.live ? 3600u : 86400u);
  EXPECT_FALSE(mines.label.empty());

  // An event request: entering the open fair moves the character to its arrival spot;
  // an event without a calendar, a game master's opening asked by a player and an event
  // the table lacks move nothing. Each is answered with the state.
  struct Ask {
    const char* what;
    std::uint32_t event, action;
    bool moves;
  };
  const Ask asks[] = {
      {"the fair entered", DEV_EVENT_ID, ev::ACTION_ENTER, true},
      {"a Hurricane, which keeps no calendar", 1, ev::ACTION_ENTER, false},
      {"the fair opened by a player", DEV_EVENT_ID, ev::ACTION_OPEN, false},
      {"an event the table lacks", 99, ev::ACTION_ENTER, false},
  };
  for (const Ask& k : asks) {
    const auto out = rig.send(ns::OP_WORLD, ns::SUB_EVENT_REQUEST, u32s({k.event, k.action}));
    ASSERT_FALSE(out.empty()) << k.what;
    EXPECT_EQ(out.back().subop, ns::SUB_EVENT_STATE) << k.what;
    EXPECT_EQ(out.size(), k.moves ? 2u : 1u) << k.what;
    if (k.moves) {
      EXPECT_EQ(out.front().body, u32s({1, 960, 1000})) << k.what;
    }
  }
}

TEST(DevServerEvents, TheDailyBlessingsClimbFromTheStoredClaims) {
  EventsRig rig;
  rig.enter_at(1650, 860);
  rig.send(ns::OP_QUEST, ns::SUB_TALK, u32s({CLERK}));
  const std::int64_t chests = rig.count(CHEST);
  // Day 1: one chest; the same day again, refused; no keys wait.
  struct Case {
    const char* what;
    std::string_view pool;
    std::uint32_t reason;
    std::int64_t chests, keys;
  };
  const Case day_one[] = {
      {"the first claim", devkit::world::BLESSING_POOL, ns::REDEEM_OK, chests + 1, 0},
      {"a second claim the same day", devkit::world::BLESSING_POOL, ns::REDEEM_NO_LUCK, chests + 1, 0},
      {"keys before a Day 7", devkit::world::BLESSING_KEYS_POOL, ns::REDEEM_POOL_EMPTY, chests + 1, 0},
  };
  for (const Case& k : day_one) {
    const auto ack = redeem_ack(rig.send(ns::OP_QUEST, ns::SUB_REDEEM, redeem_body(k.pool)));
    ASSERT_TRUE(ack) << k.what;
    EXPECT_EQ(ack->reason, k.reason) << k.what;
    EXPECT_EQ(rig.count(CHEST), k.chests) << k.what;
    EXPECT_EQ(rig.count(KEY), k.keys) << k.what;
  }
  // After the restart the day stays claimed, and the chest is in the bag.
  rig.restart();
  rig.enter_at(1650, 860);
  rig.send(ns::OP_QUEST, ns::SUB_TALK, u32s({CLERK}));
  EXPECT_EQ(rig.count(CHEST), chests + 1);
  EXPECT_EQ(
      redeem_ack(rig.send(ns::OP_QUEST, ns::SUB_REDEEM, redeem_body(devkit::world::BLESSING_POOL)))->reason,
      ns::REDEEM_NO_LUCK);

  // A Day 6 claimed yesterday: today is Day 7, seven chests and the keys of the climb.
  const double now = static_cast<double>(std::time(nullptr));
  daily::note_claim(rig.identity(), 6, daily::today(now - 86400), now - 86400);
  const auto ack =
      redeem_ack(rig.send(ns::OP_QUEST, ns::SUB_REDEEM, redeem_body(devkit::world::BLESSING_POOL)));
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->reason, ns::REDEEM_OK);
  EXPECT_EQ(ack->prize, static_cast<std::uint32_t>(CHEST));
  EXPECT_EQ(ack->stacks, (std::vector<ns::Stack>{{static_cast<std::uint32_t>(CHEST), 7u}}));
  EXPECT_EQ(rig.count(CHEST), chests + 8);
  const auto keys =
      redeem_ack(rig.send(ns::OP_QUEST, ns::SUB_REDEEM, redeem_body(devkit::world::BLESSING_KEYS_POOL)));
  ASSERT_TRUE(keys);
  EXPECT_EQ(keys->reason, ns::REDEEM_OK);
  EXPECT_EQ(rig.count(KEY), daily::KEYS_A_CLIMB);

  // Away from the clerk the claim is refused at the gate: no answer, nothing claimed.
  fs::remove(rig.state.path() / server::accounts::BLESSINGS_FILE);
  rig.restart();
  rig.enter_at(900, 950);
  const std::int64_t held = rig.count(CHEST);
  EXPECT_TRUE(rig.send(ns::OP_QUEST, ns::SUB_REDEEM, redeem_body(devkit::world::BLESSING_POOL)).empty());
  EXPECT_TRUE(daily::record(rig.identity()).empty());
  EXPECT_EQ(rig.count(CHEST), held);
}

// A claim at the clerk while the audit file cannot keep its line (made immutable, where the
// system lets the test set the flag, and the tests' stand-in for it) is refused and stands
// nowhere: no chest, the day unclaimed. Once the file keeps lines (the store finds it by
// itself) the claim is served, its line in the file.
TEST(DevServerEvents, ABlessingWhoseLineTheAuditFileCannotKeepIsClaimedNowhere) {
  for (const bool real : {true, false}) {
    SCOPED_TRACE(real ? "made immutable" : "the stand-in");
    TempDir audit;
    const fs::path file = audit.path() / "audit.log";
    core::log::audit_to_file(file, 0, 0);
    const struct Stop {
      ~Stop() { core::log::stop_audit_file(); }
    } stop;
    EventsRig rig;
    rig.enter_at(1650, 860);
    rig.send(ns::OP_QUEST, ns::SUB_TALK, u32s({CLERK}));
    const std::int64_t chests = rig.count(CHEST);
    const auto claim = [&] {
      const auto ack =
          redeem_ack(rig.send(ns::OP_QUEST, ns::SUB_REDEEM, redeem_body(devkit::world::BLESSING_POOL)));
      return ack && ack->reason == ns::REDEEM_OK;
    };
    const auto writable = [&] { return rig.core->call([&] { return rig.core->characters().writable(); }); };
    const auto lines = [&] {
      std::istringstream in(fs::is_regular_file(file) ? core::read_file(file) : std::string());
      std::size_t n = 0;
      for (std::string l; std::getline(in, l);)
        n += l.find("daily blessings: id=") != std::string::npos ? 1 : 0;
      return n;
    };
    {
      std::optional<Immutable> immutable;
      std::optional<core::WriteFault> unwritable;
      if (real) {
        immutable.emplace(file);
        if (!immutable->set) {
          std::cout << "the immutable flag cannot be set here; that case is left to the stand-in\n";
          continue;
        }
      } else {
        unwritable.emplace(audit.path(), EPERM);
      }
      for (int i = 0; i < 2; ++i) EXPECT_FALSE(claim()) << i;
      EXPECT_EQ(rig.count(CHEST), chests) << "no chest";
      EXPECT_TRUE(daily::record(rig.identity()).empty()) << "the day unclaimed";
      EXPECT_FALSE(writable());
    }
    EXPECT_EQ(lines(), 0u);
    for (int i = 0; i < 300 && !writable(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    rig.send(ns::OP_QUEST, ns::SUB_TALK, u32s({CLERK}));
    EXPECT_TRUE(claim()) << "served once the file keeps lines";
    EXPECT_EQ(rig.count(CHEST), chests + 1);
    EXPECT_FALSE(daily::record(rig.identity()).empty());
    EXPECT_EQ(lines(), 1u) << "its line before its answer";
  }
}

TEST(DevServerEvents, ChestsAndBoxesOpenFromTheStoredBag) {
  EventsRig rig;
  rig.enter_at(900, 950);
  rig.give(CHEST, 3);
  const auto use = [&](std::int64_t type, std::int64_t pick) {
    return rig.send(
        ns::OP_STATUS, ns::SUB_INVENTORY_USE,
        u32s({0, static_cast<std::uint32_t>(rig.slot_of(type)), static_cast<std::uint32_t>(pick)}));
  };
  struct Case {
    const char* what;
    std::int64_t keys_before, pick;
    std::optional<std::string_view> refusal;
    std::int64_t chests_after, keys_after;
  };
  const Case cases[] = {
      {"a key asked for, none held", 0, rules::items::CHEST_USE_KEY, sa::REFUSE_NO_MASTER_KEY, 3, 0},
      {"broken open, the key kept", 1, rules::items::CHEST_BREAK, std::nullopt, 2, 1},
      {"opened with the key held", 1, 0, std::nullopt, 1, 0},
  };
  for (const Case& k : cases) {
    if (rig.count(KEY) < k.keys_before) rig.give(KEY, k.keys_before - rig.count(KEY));
    const std::int64_t potions = rig.count(POTION), rings = rig.count(RING);
    const auto out = use(CHEST, k.pick);
    if (k.refusal) {
      EXPECT_TRUE(refused_with(out, *k.refusal)) << k.what;
    } else {
      ASSERT_FALSE(out.empty()) << k.what;
      EXPECT_EQ(out.front().subop, ns::SUB_INVENTORY_DELTA) << k.what;
    }
    EXPECT_EQ(rig.count(CHEST), k.chests_after) << k.what;
    EXPECT_EQ(rig.count(KEY), k.keys_after) << k.what;
    if (k.pick == 0) {
      // With the key one entry of the chest's toll lands: three potions, or the ring.
      EXPECT_TRUE(rig.count(POTION) == potions + 3 || rig.count(RING) == rings + 1) << k.what;
    }
  }
  // The boxes refuse with their own lines and spend nothing.
  rig.give(rules::items::SEALED_BOX, 1);
  EXPECT_TRUE(refused_with(use(rules::items::SEALED_BOX, 0), sa::REFUSE_SEALED_SHUT));
  EXPECT_EQ(rig.count(rules::items::SEALED_BOX), 1);
  // A Gold Box gives one plussed piece of the world's gear.
  const auto pieces = [&] {
    std::int64_t n = 0;
    for (const std::int64_t type : sa::gold_box_pieces()) n += rig.count(type);
    return n;
  };
  ASSERT_FALSE(sa::gold_box_pieces().empty());
  const std::int64_t held = pieces();
  rig.give(devkit::world::detail::DEV_GOLD_BOX, 1);
  EXPECT_EQ(use(devkit::world::detail::DEV_GOLD_BOX, 0).front().subop, ns::SUB_INVENTORY_DELTA);
  EXPECT_EQ(rig.count(devkit::world::detail::DEV_GOLD_BOX), 0);
  EXPECT_EQ(pieces(), held + 1);
  // The bag as the openings left it, after a restart.
  const Json bag = rig.record()["inventory"];
  rig.restart();
  EXPECT_EQ(rig.record()["inventory"], bag);
}

TEST(DevServerEvents, ATicketsRollIsHeldForItsSlotAndPaidOnceAtItsClaim) {
  EventsRig rig;
  rig.enter_at(900, 950);
  const std::int64_t ticket = rules::items::REVUDE_TICKET;
  const auto slot = static_cast<std::uint32_t>(rig.slot_of(ticket));
  const std::int64_t tickets = rig.count(ticket);
  ASSERT_GT(tickets, 0);
  const auto open = [&] {
    return lottery(rig.send(ns::OP_STATUS, ns::SUB_INVENTORY_USE, u32s({0, slot, 0})));
  };
  const auto claim = [&](std::uint32_t at) {
    return rig.send(ns::OP_STATUS, ns::SUB_LOTTERY_CLAIM, u32s({at}));
  };
  const auto first = open();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->slot, slot);
  ASSERT_LE(first->tier, 3u);
  EXPECT_EQ(first->faces.size(), 9u);
  EXPECT_EQ(static_cast<std::uint32_t>(
                ev::grid_tier(std::vector<std::int64_t>(first->faces.begin(), first->faces.end()))),
            first->tier);
  EXPECT_EQ(open(), first) << "a ticket opened again is told the same roll";
  EXPECT_EQ(rig.count(ticket), tickets) << "the ticket goes at the claim";
  // A claim of a slot with no opened ticket pays nothing.
  const std::int64_t gold = rig.gold(), potions = rig.count(POTION), rings = rig.count(RING);
  EXPECT_TRUE(claim(static_cast<std::uint32_t>(rig.slot_of(POTION))).empty());
  EXPECT_EQ(rig.gold(), gold);

  // The roll outlives a restart; the claim takes the ticket and pays the tier's prize, once.
  rig.restart();
  rig.enter_at(900, 950);
  struct Pays {
    std::int64_t gold, potions, rings;
    const char* label;
  };
  const Pays pays[] = {{0, 0, 0, ""},
                       {50, 0, 0, "50 gold"},
                       {0, 3, 0, "three Red Potions"},
                       {1000, 0, 1, "1000 gold and a Copper Ring"}};
  const Pays& want = pays[first->tier];
  EXPECT_EQ(first->label, want.label);
  EXPECT_FALSE(claim(slot).empty());
  EXPECT_EQ(rig.count(ticket), tickets - 1);
  EXPECT_EQ(rig.gold(), gold + want.gold);
  EXPECT_EQ(rig.count(POTION), potions + want.potions);
  EXPECT_EQ(rig.count(RING), rings + want.rings);
  EXPECT_TRUE(claim(slot).empty());
  EXPECT_EQ(rig.count(ticket), tickets - 1);
  EXPECT_EQ(rig.gold(), gold + want.gold);
}

TEST(DevServerEvents, ARumourIsSpreadAtTheMessengerAndHeardAtAListener) {
  namespace rumor = rules::rumors;
  // Two believers, over the world's one, so that a belief leaves the rumour standing.
  const test::ScopedEnv two{"KS2_RUMOR_BELIEVERS", "2"};
  rumor::testing::reset();
  EventsRig rig;
  const auto give = [&] {
    return rig.send(ns::OP_STATUS, ns::SUB_INVENTORY_USE,
                    u32s({0, static_cast<std::uint32_t>(rig.slot_of(SCROLL)), MESSENGER}));
  };
  // Away from the Messenger the scroll is refused and kept.
  rig.enter_at(900, 950);
  rig.give(SCROLL, 2);
  EXPECT_TRUE(refused_with(give(), server::serve::ONLY_THE_MESSENGER));
  EXPECT_EQ(rig.count(SCROLL), 2);
  // At the Messenger: spread once, the scroll spent; a second one while it stands is not.
  rig.restart();
  rig.enter_at(1750, 1420);
  rig.send(ns::OP_QUEST, ns::SUB_TALK, u32s({MESSENGER}));
  struct Give {
    std::uint32_t code;
    std::int64_t scrolls;
  };
  for (const Give& k : {Give{rumor::CODE_SPREAD, 1}, Give{rumor::CODE_ALREADY, 1}}) {
    const Rumours r = rumours(give());
    EXPECT_EQ(r.code, k.code);
    EXPECT_EQ(r.mine, (std::vector<rumor::Mine>{{static_cast<std::uint32_t>(SCROLL), 0,
                                                 static_cast<std::uint32_t>(rumor::BELIEVERS())}}));
    EXPECT_EQ(rig.count(SCROLL), k.scrolls);
  }

  // Tomlin is told it at the entry; a vote counts only at a listener he talks to.
  rig.restart();
  rig.enter_at(1140, 1140, TOMLIN);
  const std::vector<rumor::Hearable> told{{ZAREDIR, static_cast<std::uint32_t>(SCROLL), "ZarEdir"}};
  EXPECT_EQ(rumours(rig.entry).heard, told);
  const auto vote = [&](std::uint32_t npc) {
    return rumours(rig.send(rumor::OP_NPC_DIALOG, rumor::SUB_RUMOR_REQUEST,
                            rumor::request_body(ZAREDIR, SCROLL, true, npc)));
  };
  rig.send(ns::OP_QUEST, ns::SUB_TALK, u32s({GUARD}));
  Rumours r = vote(GUARD);
  EXPECT_EQ(r.code, rumor::CODE_LIST);
  EXPECT_EQ(r.heard, told);
  rig.send(ns::OP_QUEST, ns::SUB_TALK, u32s({GOSSIP}));
  r = vote(GOSSIP);
  EXPECT_EQ(r.code, rumor::CODE_VOTED);
  EXPECT_TRUE(r.heard.empty());
  EXPECT_EQ(vote(GOSSIP).code, rumor::CODE_GONE) << "one vote a listener";

  // ZarEdir's rumour counts the belief after a restart.
  rig.restart();
  rig.enter_at(900, 950);
  EXPECT_EQ(rumours(rig.entry).mine,
            (std::vector<rumor::Mine>{{static_cast<std::uint32_t>(SCROLL), 1,
                                       static_cast<std::uint32_t>(rumor::BELIEVERS() - 1)}}));
  rumor::testing::reset();
}

TEST(DevServerEvents, AStakeIsTakenRolledAndHeldUntilItsClaim) {
  EventsRig rig;
  const auto at_the_gambler = [&](std::int64_t gold) {
    rig.restart();
    rig.set_gold(gold);
    rig.enter_at(730, 1130);
    rig.send(ns::OP_QUEST, ns::SUB_TALK, u32s({GAMBLER}));
  };
  at_the_gambler(400);
  const auto stake = [&](std::uint32_t gold) {
    return rig.send(ns::OP_STATUS, ns::SUB_GAMBLE, u32s({gold, GAMBLER}));
  };
  const auto claim = [&] { return rig.send(ns::OP_STATUS, ns::SUB_LOTTERY_CLAIM, u32s({ev::GAMBLE_SLOT})); };
  const auto held = [&] { return sa::number_at(rig.record(), sa::GAMBLE_PRIZE_FIELD); };

  // Refusals, with the purse as it was.
  struct Refusal {
    const char* what;
    std::uint32_t stake;
    std::string_view label;
  };
  const Refusal refusals[] = {
      {"a stake not offered", 300, sa::STAKE_NOT_OFFERED},
      {"a stake the purse cannot cover", 500, sa::STAKE_NOT_COVERED},
  };
  for (const Refusal& k : refusals) {
    const auto answer = lottery(stake(k.stake));
    ASSERT_TRUE(answer) << k.what;
    EXPECT_EQ(answer->tier, ev::LOTTERY_REFUSED) << k.what;
    EXPECT_EQ(answer->label, k.label) << k.what;
    EXPECT_EQ(rig.gold(), 400) << k.what;
  }
  EXPECT_TRUE(claim().empty());  // nothing held: nothing paid
  EXPECT_EQ(rig.gold(), 400);

  // Stakes of 100 until one wins: each takes its stake, the win's payout waits on the record.
  at_the_gambler(100'000);
  std::int64_t gold = 100'000, payout = 0;
  for (int i = 0; i < 60 && payout == 0; ++i) {
    const auto answer = lottery(stake(100));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->slot, ev::GAMBLE_SLOT);
    ASSERT_EQ(answer->faces.size(), 9u);
    gold -= 100;
    EXPECT_EQ(rig.gold(), gold);
    payout = held();
    EXPECT_EQ(payout > 0, answer->tier > 0 && answer->tier <= 3);
  }
  ASSERT_GT(payout, 0);
  // The held payout outlives a restart, and the claim pays it once.
  rig.restart();
  rig.enter_at(730, 1130);
  EXPECT_EQ(held(), payout);
  EXPECT_FALSE(claim().empty());
  EXPECT_EQ(rig.gold(), gold + payout);
  EXPECT_TRUE(claim().empty());
  EXPECT_EQ(rig.gold(), gold + payout);
  EXPECT_FALSE(rig.record().contains(sa::GAMBLE_PRIZE_FIELD));

  // Away from the gambler the stake is refused at the gate and nothing is taken.
  rig.restart();
  rig.enter_at(900, 950);
  const auto answer = lottery(stake(100));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->label, server::serve::NO_GAMBLER_HERE);
  EXPECT_EQ(rig.gold(), gold + payout);
}

}  // namespace
}  // namespace ks2::test
