// The NPC services behind the talk and reach gate, on a conversation with its character on
// the store: each service's request is refused while the character stands out of reach of
// the NPC, and while it talks to an NPC that does not offer the service, with the service's
// own refusal (or no answer where the service has none) and the stored record unchanged;
// talking to the NPC that offers it, the same request is served.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/net/session/consts.h"
#include "core/bytes.h"
#include "rules/bank.h"
#include "rules/charnames.h"
#include "rules/common/data_dir.h"
#include "rules/forging/wire.h"
#include "rules/gems/wire.h"
#include "rules/holy/wire.h"
#include "server/accounts/character/lifecycle.h"
#include "server/serve/handlers/families.h"
#include "server/serve/online_hold.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wire_bytes.h"
#include "tests/tools/devserver_state.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devserver/accounts.h"
#include "tools/devserver/play.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {
namespace {

namespace ns = client::net::session;
namespace rb = rules::bank;
namespace gems = rules::gems;
namespace holy = rules::holy;
namespace forging = rules::forging;
namespace d = devkit::world::detail;
using core::Json;
using test::wire::u16s;
using test::wire::u32s;

constexpr std::uint32_t HERO = 1001;
constexpr std::int64_t DEV_ACCOUNT = 1;  // the development account, HERO's
// A spot of the start map in reach of every service NPC, and one on Harrowgate's map.
constexpr std::uint32_t NEAR_X = 1300, NEAR_Y = 1000;
constexpr std::uint32_t FAR_MAP = 2, FAR_X = 300, FAR_Y = 300;
constexpr std::int64_t CLERK = 9003, BESS = 9020, HAL = 9021, ADA = 216, ROOK = 9006, OFFICER = 9010,
                       WENNA = 9011, SAGE = 9012;

using test::world;

// A development server's stores and one conversation of its development character, entered
// where the store places it.
struct DevServerNpcServices : ::testing::Test {
  void SetUp() override {
    before = rules::data_dir::get();
    rules::data_dir::set(world() / "data");
    core =
        std::make_unique<ServerCore>(CoreOptions{.state = state.path(), .save_delay = 0, .iterations = 1000});
    open_dev_account(*core);
    shared = std::make_unique<Shared>(Shared{w, *core, std::chrono::milliseconds(300)});
  }
  void TearDown() override {
    play.reset();
    shared.reset();
    core.reset();
    rules::data_dir::set(before);
  }
  void enter(std::uint32_t map, std::uint32_t x, std::uint32_t y) {
    play.reset();
    // Each row's scene is a player's of its own: the account's pace of changes, which
    // outlives its connections, starts full.
    core->online().paces().forget(DEV_ACCOUNT);
    ASSERT_TRUE(place_dev_character(*core, HERO, map, x, y));
    play = std::make_unique<Play>(*shared);
    test::enter_dev_character(HERO, [this](std::uint16_t op, std::uint16_t sub, core::Bytes body) {
      send(op, sub, std::move(body));
    });
  }
  std::vector<Reply> send(std::uint16_t op, std::uint16_t sub, core::Bytes body = {}) {
    return play->handle(test::frame(op, sub, std::move(body)), Clock::now());
  }
  void talk(std::int64_t npc) { send(ns::OP_QUEST, ns::SUB_TALK, u32s({static_cast<std::uint32_t>(npc)})); }
  // The character's stored record as it stands.
  Json record() {
    return core->call([&] {
      const auto found = core->characters().find_character_by_id(Json(HERO));
      return found ? found->record : Json();
    });
  }

  std::filesystem::path before;
  test::TempDir state;
  DevWorld w{world()};
  std::unique_ptr<ServerCore> core;
  std::unique_ptr<Shared> shared;
  std::unique_ptr<Play> play;
};

using Check = std::function<bool(const std::vector<Reply>&)>;

struct Frame {
  std::uint16_t op, sub;
  core::Bytes body;
};

// A redeem request: the pool's 16-byte field, and the points to spend.
core::Bytes redeem(std::string pool, std::optional<std::uint32_t> amount = std::nullopt) {
  pool.resize(16, '\0');
  core::Bytes body = test::wire::text(pool);
  if (amount) body = test::wire::cat({body, u32s({*amount})});
  return body;
}

// Exactly one answer of (op, sub) whose first word is `code`.
Check one(std::uint16_t op, std::uint16_t sub, std::uint32_t code) {
  return [=](const std::vector<Reply>& out) {
    return out.size() == 1 && out[0].opcode == op && out[0].subop == sub && out[0].body.size() >= 4 &&
           core::load_u32(out[0].body.data()) == code;
  };
}
// An answer of (op, sub) among the replies whose first word is `code`.
Check has(std::uint16_t op, std::uint16_t sub, std::optional<std::uint32_t> code = std::nullopt) {
  return [=](const std::vector<Reply>& out) {
    return std::any_of(out.begin(), out.end(), [&](const Reply& r) {
      return r.opcode == op && r.subop == sub &&
             (!code || (r.body.size() >= 4 && core::load_u32(r.body.data()) == *code));
    });
  };
}
// The answer to a rename, last of the replies, which accepts the name or not.
Check renamed(bool accepted) {
  return [=](const std::vector<Reply>& out) {
    return !out.empty() && out.back().subop == ns::SUB_RENAME_ANSWER && !out.back().body.empty() &&
           (out.back().body[0] == 1) == accepted;
  };
}
const Check none = [](const std::vector<Reply>& out) { return out.empty(); };

struct Row {
  std::string name;
  std::int64_t npc, wrong;   // the NPC that offers the service and one that does not
  std::vector<Frame> first;  // sent at the NPC before the request (a stock shown)
  Frame request;
  Check refused, served;
};

TEST_F(DevServerNpcServices, EveryServiceIsRefusedAwayFromItsNpcAndServedThere) {
  const Frame stock{ns::OP_STATUS, ns::SUB_SHOP_STOCK, u32s({1})};
  const Check gem_refused = one(gems::OP_STATUS, gems::SUB_GEM_RESULT, gems::GEM_REFUSED);
  const Check forge_refused = one(forging::OP_QUEST, forging::SUB_FORGE_RESULT, forging::REFUSED);
  const Check sale_refused = one(ns::OP_SHOP, ns::SUB_SELL_RESULT, 1);
  const std::vector<Row> rows = {
      {"stock", BESS, HAL, {}, stock, none, has(ns::OP_STATUS, ns::SUB_SHOP_STOCK)},
      {"purchase",
       BESS,
       HAL,
       {stock},
       {ns::OP_SHOP, ns::SUB_BUY, u16s({1, 0})},
       one(ns::OP_SHOP, ns::SUB_BUY_RESULT, 1),
       has(ns::OP_SHOP, ns::SUB_BUY_RESULT, ns::BUY_OK)},
      {"sale",
       HAL,
       BESS,
       {},
       {ns::OP_SHOP, ns::SUB_SELL, u16s({1, 4})},
       sale_refused,
       has(ns::OP_SHOP, ns::SUB_SELL_RESULT, ns::BUY_OK)},
      {"throw away",
       HAL,
       BESS,
       {},
       {ns::OP_SHOP, ns::SUB_SELL, core::Bytes{1, 0, 3, 0, ns::DISPOSE_ASK}},
       sale_refused,
       [](const std::vector<Reply>& out) {
         // The Buyer judges the item himself: the Journal is no quest item.
         return out.size() == 1 &&
                std::string(out[0].body.begin() + 4, out[0].body.end()) != server::serve::NOT_TAKEN_HERE;
       }},
      {"Vault",
       ADA,
       BESS,
       {},
       {ns::OP_STATUS, ns::SUB_BANK_REQUEST, rb::request_body(rb::ACTION_UNLOCK, ADA)},
       [](const std::vector<Reply>& out) {
         return out.size() == 1 && rb::parse_state(out[0].body)->code == rb::CODE_NOT_TELLER;
       },
       [](const std::vector<Reply>& out) {
         return out.size() == 1 && rb::parse_state(out[0].body)->code == rb::CODE_OK;
       }},
      {"gem",
       d::DEV_GEM_MASTER,
       d::DEV_HOLY_ENCHANTER,
       {},
       {gems::OP_STATUS, gems::SUB_GEM_REQUEST,
        gems::request_body(gems::SERVICE_IMBUE, d::DEV_GEM_MASTER, std::vector<std::int64_t>{35, 29})},
       gem_refused,
       has(gems::OP_STATUS, gems::SUB_GEM_RESULT, gems::GEM_OK)},
      {"holy roll",
       d::DEV_HOLY_ENCHANTER,
       d::DEV_GEM_MASTER,
       {},
       {holy::OP_STATUS, holy::SUB_HOLY_ROLL,
        holy::request_body(d::DEV_HOLY_ENCHANTER, 24, std::vector<std::int64_t>{25, 25, 25, 25})},
       gem_refused,
       has(gems::OP_STATUS, gems::SUB_GEM_RESULT, gems::GEM_OK)},
      {"forge",
       d::DEV_FORGER,
       d::DEV_GEM_MASTER,
       {},
       {forging::OP_QUEST, forging::SUB_FORGE_REQUEST,
        forging::request_body(forging::CRAFT, d::DEV_FORGER, d::DEV_SWORDS + 3 * 8)},
       forge_refused,
       // Served: the forger's own answer (the development purse cannot pay the craft).
       [](const std::vector<Reply>& out) {
         const Reply& r = out.back();
         const auto result =
             r.subop == forging::SUB_FORGE_RESULT ? forging::parse_result(r.body) : std::nullopt;
         return result && result->text != server::serve::NOT_WORKED_HERE;
       }},
      {"stake",
       ROOK,
       BESS,
       {},
       {ns::OP_STATUS, ns::SUB_GAMBLE, u32s({100, ROOK})},
       [](const std::vector<Reply>& out) {
         return out.size() == 1 && out[0].subop == ns::SUB_LOTTERY_RESULT && out[0].body.size() >= 8 &&
                core::load_u32(out[0].body.data() + 4) == ns::LOTTERY_REFUSED;
       },
       has(ns::OP_STATUS, ns::SUB_LOTTERY_RESULT)},
      {"enlist",
       OFFICER,
       WENNA,
       {},
       {ns::OP_QUEST, ns::SUB_ENLIST, {}},
       none,
       has(ns::OP_QUEST, ns::SUB_ENLIST_ACK)},
      {"redeem",
       WENNA,
       OFFICER,
       {},
       {ns::OP_QUEST, ns::SUB_REDEEM, redeem("luck")},
       none,
       has(ns::OP_QUEST, ns::SUB_REDEEM_ACK)},
      {"rebirth",
       SAGE,
       WENNA,
       {},
       {ns::OP_STATUS_TABLE, ns::SUB_CHAR_REBORN, u32s({4})},
       none,
       has(ns::OP_STATUS_TABLE, ns::SUB_CHAR_REBORN_ACK, ns::CHAR_REBORN_LEVEL)},
      {"rename",
       CLERK,
       SAGE,
       {},
       {ns::OP_WORLD, ns::SUB_RENAME, test::wire::name_field("Zarevel")},
       renamed(false),
       renamed(true)},
      {"deletion",
       SAGE,
       WENNA,
       {},
       {ns::OP_WORLD, ns::SUB_CHAR_DELETE, u32s({HERO})},
       one(ns::OP_WORLD, ns::SUB_CHAR_DELETE_ACK, 0),
       one(ns::OP_WORLD, ns::SUB_CHAR_DELETE_ACK, 0)},
  };
  const auto ask = [&](const Frame& f) { return send(f.op, f.sub, f.body); };
  // What a rename needs: its quest done and its price in the purse (once the first entry
  // has handed the starting kit), with room for what the other services cost.
  enter(SPAWN_MAP, NEAR_X, NEAR_Y);
  core->call([&] {
    Json& hero = *core->characters().record_by_id(Json(HERO))->second;
    hero["gold"] = 2 * rules::charnames::RENAME_GOLD;
    hero["quests"][std::to_string(rules::charnames::RENAME_QUEST)] = Json{{"state", "done"}};
  });
  test::LogCapture log;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Out of reach: the talk opens no conversation, the request is refused.
    enter(FAR_MAP, FAR_X, FAR_Y);
    talk(row.npc);
    for (const Frame& f : row.first) ask(f);
    Json was = record();
    EXPECT_TRUE(row.refused(ask(row.request)));
    EXPECT_EQ(record(), was);
    // In reach of both, talking to the NPC that does not offer it: refused.
    enter(SPAWN_MAP, NEAR_X, NEAR_Y);
    talk(row.npc);
    for (const Frame& f : row.first) ask(f);
    talk(row.wrong);
    was = record();
    log.clear();
    EXPECT_TRUE(row.refused(ask(row.request)));
    EXPECT_EQ(record(), was);
    // The crafting rows are the request layer's, and log there.
    EXPECT_TRUE((log.contains("refused: ", "ks2.devserver") || log.contains("refused: ", "ks2.serve")) &&
                log.contains("NPC " + std::to_string(row.wrong) + " ("));
    // Talking to the NPC that offers it: served.
    talk(row.npc);
    log.clear();
    EXPECT_TRUE(row.served(ask(row.request)));
  }
  // The sage heard the deletion: the main character is never the one that goes.
  EXPECT_TRUE(log.contains("delete character 1001: refused (only the spare may go)", "ks2.serve"));
}

// A redeem pool the clerk does not keep and a request naming an NPC other than the one
// talked to are refused too.
TEST_F(DevServerNpcServices, AnOfferMustBeTheNpcsOwnAndTheNamedNpcTheOneTalkedTo) {
  enter(SPAWN_MAP, NEAR_X, NEAR_Y);
  talk(WENNA);
  EXPECT_TRUE(send(ns::OP_QUEST, ns::SUB_REDEEM, redeem("nowhere")).empty());
  EXPECT_FALSE(send(ns::OP_QUEST, ns::SUB_REDEEM, redeem("points", 10)).empty());
  talk(d::DEV_GEM_MASTER);
  const Json was = record();
  const auto out =
      send(gems::OP_STATUS, gems::SUB_GEM_REQUEST,
           gems::request_body(gems::SERVICE_IMBUE, d::DEV_HOLY_ENCHANTER, std::vector<std::int64_t>{35, 29}));
  EXPECT_TRUE(one(gems::OP_STATUS, gems::SUB_GEM_RESULT, gems::GEM_REFUSED)(out));
  EXPECT_EQ(record(), was);
  // A Guild Bank job at the teller: no guild banker stands here, and the character's own
  // Vault stays shut.
  talk(ADA);
  const auto code = [&](std::uint32_t action, std::uint32_t a, bool guild) {
    const auto answer =
        send(ns::OP_STATUS, ns::SUB_BANK_REQUEST, rb::request_body(action, a, 0, {}, {}, guild));
    return answer.size() == 1 ? rb::parse_state(answer[0].body)->code : 99u;
  };
  EXPECT_EQ(code(rb::ACTION_UNLOCK, ADA, true), rb::CODE_NOT_GUILD_BANKER);
  EXPECT_EQ(code(rb::ACTION_DEPOSIT, 10, false), rb::CODE_CLOSED);
  EXPECT_EQ(record(), was);
}

}  // namespace
}  // namespace ks2::devserver
