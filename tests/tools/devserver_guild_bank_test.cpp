// The Guild Bank on the development server: worked at the guild banker on the stored
// guild and the stored character's bag and purse, kept across a restart; out of the
// banker's reach, out of a guild, at a rank without the right and for more than is held it
// is refused with the bank's own code, both stores unchanged. (One member at a time is the
// request layer's, tested with its bank row.)
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "client/net/session/consts.h"
#include "rules/bank.h"
#include "rules/common/data_dir.h"
#include "rules/guilds/membership.h"
#include "rules/guilds/store.h"
#include "rules/guilds/wire.h"
#include "rules/npcgate.h"
#include "server/accounts/money/guild_desk.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wire_bytes.h"
#include "tests/tools/devserver_guild_desk.h"
#include "tests/tools/devserver_state.h"
#include "tools/devserver/guild.h"
#include "tools/devserver/play.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {
namespace {

namespace ns = client::net::session;
namespace rb = rules::bank;
namespace guilds = rules::guilds;
using core::Json;

constexpr std::uint32_t HERO = 1001, TOMLIN = 1002;
constexpr std::int64_t BANKER = 486, ADA = 216;
// A spot of the start map in reach of the banker and the teller, and one on Harrowgate's.
constexpr std::uint32_t NEAR_X = 1300, NEAR_Y = 1000;
constexpr std::uint32_t FAR_MAP = 2, FAR_X = 300, FAR_Y = 300;
constexpr std::uint32_t NO_ANSWER = 99;

// The development server's stores with its guilds seated (the development character heads
// Amberwatch) and one conversation at a time.
struct DevServerGuildBank : ::testing::Test {
  void SetUp() override {
    before = rules::data_dir::get();
    rules::data_dir::set(test::world() / "data");
    rules::npcgate::testing::reset();
    start();
    ASSERT_TRUE(seat_dev_guilds(*core, dev_characters(*core).front()));
  }
  void TearDown() override {
    stop();
    rules::npcgate::testing::reset();
    rules::data_dir::set(before);
  }
  void start() {
    core = std::make_unique<ServerCore>(test::test_core(state.path()));
    open_dev_account(*core);
    shared = std::make_unique<Shared>(Shared{w, *core, std::chrono::milliseconds(300)});
  }
  void stop() {
    play.reset();
    shared.reset();
    core.reset();
  }
  StoredCharacter stored(std::uint32_t id) {
    const auto found = core->call([&] { return core->characters().find_character_by_id(Json(id)); });
    return found ? StoredCharacter{found->identity, id} : StoredCharacter{};
  }
  // Tomlin, grown to the level a guild asks, applies to Amberwatch and its head takes him
  // in, a Soldier.
  void tomlin_joins() {
    const StoredCharacter tomlin = stored(TOMLIN);
    core->call([&] {
      (*core->characters().record(tomlin.identity, tomlin.id))["level"] = guilds::JOIN_LEVEL;
      core->characters().save(tomlin.identity);
    });
    const auto g = core->call([&] { return guilds::by_name(core->guilds(), DEV_GUILD_NAME); });
    ASSERT_TRUE(g);
    test::guild_desk(*core, stored(TOMLIN), {guilds::ACTION_APPLY, static_cast<std::uint32_t>(g->id), ""});
    test::guild_desk(*core, stored(HERO), {guilds::ACTION_ACCEPT, TOMLIN, ""});
    ASSERT_EQ(tomlins_guild(), g->id);
  }
  // The stored guild whose members hold Tomlin; nothing out of a guild.
  std::optional<std::int64_t> tomlins_guild() {
    return core->call([&] { return server::accounts::guild_of_member(core->guilds(), TOMLIN); });
  }
  // A conversation of character `id`, entered at a spot of `map`, talking to `npc`.
  void enter(std::uint32_t id, std::uint32_t map, std::uint32_t x, std::uint32_t y, std::int64_t npc) {
    play.reset();
    ASSERT_TRUE(place_dev_character(*core, id, map, x, y));
    play = std::make_unique<Play>(*shared);
    test::enter_dev_character(id, [this](std::uint16_t op, std::uint16_t sub, core::Bytes body) {
      play->handle(test::frame(op, sub, std::move(body)), Clock::now());
    });
    play->handle(test::frame(ns::OP_QUEST, ns::SUB_TALK, test::wire::u32s({static_cast<std::uint32_t>(npc)})),
                 Clock::now());
  }
  // A Guild Bank request and its answer's code (NO_ANSWER without a Guild Bank push).
  std::uint32_t ask(std::uint32_t action, std::int64_t a = 0, std::int64_t b = 0,
                    std::string_view new_pin = {}) {
    last = play->handle(
        test::frame(ns::OP_STATUS, ns::SUB_BANK_REQUEST, rb::request_body(action, a, b, {}, new_pin, true)),
        Clock::now());
    for (const Reply& r : last) {
      if (r.opcode != ns::OP_STATUS || r.subop != ns::SUB_BANK_STATE) continue;
      const auto st = rb::parse_state(r.body);
      return st && st->guild() ? st->code : NO_ANSWER;
    }
    return NO_ANSWER;
  }
  // What both stores hold: the guilds' document and the character's record.
  Json stores(std::uint32_t id) {
    const StoredCharacter who = stored(id);
    return core->call([&] {
      return Json{{"guilds", core->guilds().read([](const Json& doc) { return doc; })},
                  {"character", *core->characters().record(who.identity, who.id)}};
    });
  }
  // Amberwatch's stored bank.
  Json amberwatch_bank() {
    return core->call([&] {
      return core->guilds().read([](const Json& doc) {
        for (const Json* g : guilds::doc::sorted(doc)) {
          if (g->value("name", "") == DEV_GUILD_NAME)
            return g->contains("bank") ? (*g)["bank"] : Json::object();
        }
        return Json();
      });
    });
  }

  std::filesystem::path before;
  test::TempDir state;
  DevWorld w{test::world()};
  std::unique_ptr<ServerCore> core;
  std::unique_ptr<Shared> shared;
  std::unique_ptr<Play> play;
  std::vector<Reply> last;
};

TEST_F(DevServerGuildBank, MovesAtTheBankerAreKeptAcrossARestart) {
  // The character's starting kit is its own at its first entry.
  enter(HERO, SPAWN_MAP, NEAR_X, NEAR_Y, BANKER);
  StoreBag hero(*core, stored(HERO));
  const std::int64_t purse = hero.gold();
  std::optional<std::pair<std::int64_t, std::pair<std::int64_t, std::int64_t>>> stack;
  for (const auto& [slot, held] : hero.bag()) {
    if (!stack && rb::accepts(held.first) && held.second > 0) stack = {slot, held};
  }
  ASSERT_TRUE(stack && purse >= 100);
  ASSERT_EQ(ask(rb::ACTION_DEPOSIT, 100), rb::CODE_CLOSED);
  ASSERT_EQ(ask(rb::ACTION_UNLOCK, BANKER), rb::CODE_OK);
  EXPECT_EQ(ask(rb::ACTION_DEPOSIT, 100), rb::CODE_OK);
  EXPECT_EQ(ask(rb::ACTION_PUT, stack->first, 1), rb::CODE_OK);
  EXPECT_EQ(ask(rb::ACTION_WITHDRAW, 40), rb::CODE_OK);
  EXPECT_EQ(ask(rb::ACTION_CLOSE), rb::CODE_OK);

  stop();
  start();
  const Json bank = amberwatch_bank();
  EXPECT_EQ(rb::saved_gold(Json{{"bank", bank}}), 60);
  const Json items = rb::vault_of(Json{{"bank", bank}});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items.begin()->value("type", 0), stack->second.first);
  ASSERT_TRUE(bank.contains("log"));
  EXPECT_EQ(bank["log"].size(), 3u);
  StoreBag again(*core, stored(HERO));
  EXPECT_EQ(again.gold(), purse - 60);
  const Bag bag = again.bag();
  const auto left = bag.find(stack->first);
  if (stack->second.second > 1) {
    ASSERT_NE(left, bag.end());
    EXPECT_EQ(left->second.second, stack->second.second - 1);
  } else {
    EXPECT_EQ(left, bag.end());
  }
  // The stored bank is what the banker shows after the restart.
  enter(HERO, SPAWN_MAP, NEAR_X, NEAR_Y, BANKER);
  ASSERT_EQ(ask(rb::ACTION_UNLOCK, BANKER), rb::CODE_OK);
  const auto st = rb::parse_state(last.at(0).body);
  EXPECT_EQ(st->gold, 60u);
  EXPECT_TRUE(st->open());
  EXPECT_EQ(st->rows.size(), 1u);
  // The head reads the log on System lines.
  ask(rb::ACTION_LOG, BANKER);
  EXPECT_EQ(last.size(), 3u);
  EXPECT_TRUE(std::ranges::all_of(last, [](const Reply& r) { return r.opcode == ns::OP_CHAT; }));
}

TEST_F(DevServerGuildBank, RefusalsLeaveBothStoresAsTheyWere) {
  struct Row {
    const char* what;
    std::uint32_t who;
    bool joined;  // Tomlin is taken into Amberwatch first
    std::uint32_t map, x, y;
    std::int64_t npc;
    bool opened;  // the visit is opened at the banker first
    std::uint32_t action;
    std::int64_t a;
    std::uint32_t want;
  };
  constexpr std::int64_t A_LOT = 0xFFFFFF00LL;
  const Row rows[] = {
      {"out of the banker's reach", HERO, false, FAR_MAP, FAR_X, FAR_Y, BANKER, false, rb::ACTION_UNLOCK,
       BANKER, rb::CODE_NOT_GUILD_BANKER},
      {"at the teller", HERO, false, SPAWN_MAP, NEAR_X, NEAR_Y, ADA, false, rb::ACTION_UNLOCK, ADA,
       rb::CODE_NOT_GUILD_BANKER},
      {"not in a guild", TOMLIN, false, SPAWN_MAP, NEAR_X, NEAR_Y, BANKER, false, rb::ACTION_UNLOCK, BANKER,
       rb::CODE_NOT_MEMBER},
      {"a Soldier sets the PIN", TOMLIN, true, SPAWN_MAP, NEAR_X, NEAR_Y, BANKER, false, rb::ACTION_SET_PIN,
       BANKER, rb::CODE_NOT_HEAD},
      {"a Soldier reads the log", TOMLIN, true, SPAWN_MAP, NEAR_X, NEAR_Y, BANKER, false, rb::ACTION_LOG,
       BANKER, rb::CODE_NOT_HEAD},
      {"no visit open", HERO, false, SPAWN_MAP, NEAR_X, NEAR_Y, BANKER, false, rb::ACTION_DEPOSIT, 10,
       rb::CODE_CLOSED},
      {"more gold than carried", HERO, false, SPAWN_MAP, NEAR_X, NEAR_Y, BANKER, true, rb::ACTION_DEPOSIT,
       A_LOT, rb::CODE_NO_GOLD},
      {"more gold than saved", HERO, false, SPAWN_MAP, NEAR_X, NEAR_Y, BANKER, true, rb::ACTION_WITHDRAW, 10,
       rb::CODE_NO_SAVINGS},
      {"an empty Guild Vault slot", HERO, false, SPAWN_MAP, NEAR_X, NEAR_Y, BANKER, true, rb::ACTION_TAKE, 0,
       rb::CODE_NOTHING},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.joined && !tomlins_guild()) tomlin_joins();
    enter(r.who, r.map, r.x, r.y, r.npc);
    if (r.opened) {
      ASSERT_EQ(ask(rb::ACTION_UNLOCK, BANKER), rb::CODE_OK);
    }
    const Json was = stores(r.who);
    EXPECT_EQ(ask(r.action, r.a, 0, "1234"), r.want);
    EXPECT_EQ(stores(r.who), was);
  }
}

}  // namespace
}  // namespace ks2::devserver
