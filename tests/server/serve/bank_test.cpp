// The Vault through the router on a real character store: a new character's Vault opens
// without a PIN at a teller; its moves are served only while the visit the store holds
// stands (on the map it opened on, before its time runs out); the PIN opens it; away from
// one of the bank's tellers the opening is refused; a pet locked behind the Vault's PIN and unlocked only by
// it, its wrong tries counted toward the bank's lock. The Guild Bank on the stored guild: at the guild
// banker, by a member, one member at a time, membership tested again on every move.
#include "rules/bank.h"

#include <gtest/gtest.h>

#include "proto/messages.h"
#include "rules/guilds/store.h"
#include "rules/pets/pets.h"
#include "server/accounts/money/bank_pin.h"
#include "server/accounts/money/vault.h"
#include "server/serve/handlers/families.h"
#include "tests/rules/guilds/fixture.h"
#include "tests/server/accounts/pet_record.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using accounts::test_fixture::RED;
using core::Json;
namespace ns = proto;
namespace rb = rules::bank;

constexpr std::int64_t TELLER = 216;
constexpr std::int64_t NOT_A_TELLER = 600;  // its dialogue offers the bank

struct BankRequests : ServeRig {
  void SetUp() override {
    ServeRig::SetUp();
    put_items("items.json", Json::array({entry(RED, "Red Potion")}));
    put_json("npcs.json", Json::parse(R"({"npcs": [
      {"id": 216, "map": "Map001", "x": 1700, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"bank": true}]}}}},
      {"id": 342, "map": "Map001", "x": 1450, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"gems": "imbue"}]}}}},
      {"id": 600, "map": "Map001", "x": 1600, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"bank": true}]}}}}]})"));
    rules::npcgate::testing::reset();
    router.add(bank_rows());
    session.talk = TELLER;
    live()["gold"] = 100;
    bag() = Json{{"0", {{"type", RED}, {"qty", 5}}}};
  }
  std::optional<rb::State> vault(std::uint32_t action, std::int64_t a = 0, std::int64_t b = 0,
                                 std::string_view pin = {}, std::string_view new_pin = {},
                                 Routed* why = nullptr, std::vector<Answer>* all = nullptr) {
    const auto out =
        ask(router, ns::OP_STATUS, ns::SUB_BANK_REQUEST, rb::request_body(action, a, b, pin, new_pin), why);
    if (all) *all = out;
    const Answer* s = find(out, ns::OP_STATUS, ns::SUB_BANK_STATE);
    return s ? rb::parse_state(s->body) : std::nullopt;
  }
  double now() { return rig.loop.clock().now(); }
  Router router;
};

TEST_F(BankRequests, ANewCharactersVaultOpensWithoutAPin) {
  const auto s = vault(rb::ACTION_UNLOCK, TELLER);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->code, rb::CODE_OK);
  EXPECT_FALSE(s->has_pin());
  EXPECT_TRUE(s->flags & rb::FLAG_OPEN);
  std::vector<Answer> out;
  EXPECT_EQ(vault(rb::ACTION_DEPOSIT, 30, 0, {}, {}, nullptr, &out)->code, rb::CODE_OK);
  EXPECT_EQ(live()["gold"], 70);
  EXPECT_NE(find(out, ns::OP_VITALS, ns::SUB_VITALS_GOLD), nullptr);
  EXPECT_EQ(vault(rb::ACTION_PUT, 0, 2, {}, {}, nullptr, &out)->code, rb::CODE_OK);
  EXPECT_EQ(bag()["0"]["qty"], 3);
  EXPECT_NE(find(out, ns::OP_STATUS, ns::SUB_INVENTORY), nullptr);
  const auto closed = vault(rb::ACTION_CLOSE);
  EXPECT_FALSE(closed->flags & rb::FLAG_OPEN);
  EXPECT_EQ(closed->gold, 30u);
  EXPECT_EQ(vault(rb::ACTION_WITHDRAW, 30)->code, rb::CODE_CLOSED);
  EXPECT_EQ(live()["gold"], 70);
}

// A negative figure the client cut to 32 bits reads as a large one: gold it does not hold
// and a slot it does not have are refused, and a quantity past the stack moves the stack
// and no more. Nothing is made or lost.
TEST_F(BankRequests, AFigureCutTo32BitsMovesNoMoreThanIsThere) {
  using Row = std::pair<std::int64_t, std::int64_t>;
  using Rows = std::map<std::int64_t, Row>;
  const struct {
    const char* what;
    std::uint32_t action;
    std::int64_t a, b;
    std::uint32_t code;
    std::int64_t purse, bag_qty;
    Rows vault;
  } cases[] = {
      {"deposit", rb::ACTION_DEPOSIT, -1, 0, rb::CODE_NO_GOLD, 100, 3, Rows{{0, Row{RED, 2}}}},
      {"withdraw", rb::ACTION_WITHDRAW, -1, 0, rb::CODE_NO_SAVINGS, 100, 3, Rows{{0, Row{RED, 2}}}},
      {"put a quantity", rb::ACTION_PUT, 0, -1, rb::CODE_OK, 100, 0, Rows{{0, Row{RED, 5}}}},
      {"take a quantity", rb::ACTION_TAKE, 0, -1, rb::CODE_OK, 100, 5, Rows{}},
      {"put from a slot", rb::ACTION_PUT, -1, 1, rb::CODE_NOTHING, 100, 3, Rows{{0, Row{RED, 2}}}},
      {"take from a slot", rb::ACTION_TAKE, -1, 1, rb::CODE_NOTHING, 100, 3, Rows{{0, Row{RED, 2}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    live()["gold"] = 100;
    live()["bank"] = Json{{"items", {{"0", {{"type", RED}, {"qty", 2}}}}}, {"gold", 0}};
    bag() = Json{{"0", {{"type", RED}, {"qty", 3}}}};
    ASSERT_EQ(vault(rb::ACTION_UNLOCK, TELLER)->code, rb::CODE_OK);
    const auto s = vault(c.action, c.a, c.b);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->code, c.code);
    EXPECT_EQ(live()["gold"], c.purse);
    EXPECT_EQ(s->gold, 0u);
    const Json& held = bag();
    EXPECT_EQ(held.contains("0") ? held["0"].value("qty", 0) : 0, c.bag_qty);
    EXPECT_EQ(s->rows, c.vault);
  }
}

// A Vault stack stored without its count, or with a fraction, is shown at what a take gives
// of it, and the Vault opens.
TEST_F(BankRequests, AVaultStackIsShownAtTheCountItHolds) {
  live()["bank"] =
      Json{{"items", {{"0", {{"type", RED}}}, {"1", {{"type", RED}, {"qty", 2.5}}}}}, {"gold", 0}};
  const auto s = vault(rb::ACTION_UNLOCK, TELLER);
  ASSERT_TRUE(s);
  using Row = std::pair<std::int64_t, std::int64_t>;
  EXPECT_EQ(s->rows, (std::map<std::int64_t, Row>{{0, Row{RED, 1}}, {1, Row{RED, 2}}}));
}

TEST_F(BankRequests, AMoveAfterTheVisitRanOutOrFromAnotherMapIsRefused) {
  const struct {
    const char* what;
    double later;
    std::int64_t map;
  } cases[] = {{"its time ran out", rb::VISIT_SECONDS + 1.0, 1}, {"another map", 1.0, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    spot.enc_map = 1;
    ASSERT_EQ(vault(rb::ACTION_UNLOCK, TELLER)->code, rb::CODE_OK);
    rig.loop.advance(c.later);
    spot.enc_map = c.map;
    const auto s = vault(rb::ACTION_DEPOSIT, 10);
    EXPECT_EQ(s->code, rb::CODE_CLOSED);
    EXPECT_FALSE(s->flags & rb::FLAG_OPEN);
    EXPECT_EQ(live()["gold"], 100);
    // Back where it opened, the visit stays over.
    spot.enc_map = 1;
    EXPECT_EQ(vault(rb::ACTION_DEPOSIT, 10)->code, rb::CODE_CLOSED);
  }
  // Within its time and on its map the move goes through.
  ASSERT_EQ(vault(rb::ACTION_UNLOCK, TELLER)->code, rb::CODE_OK);
  rig.loop.advance(rb::VISIT_SECONDS - 1.0);
  EXPECT_EQ(vault(rb::ACTION_DEPOSIT, 10)->code, rb::CODE_OK);
}

TEST_F(BankRequests, ThePinOpensTheVaultAndATellerIsAskedFor) {
  EXPECT_EQ(vault(rb::ACTION_SET_PIN, TELLER, 0, {}, "1357")->code, rb::CODE_PIN_SET);
  EXPECT_EQ(vault(rb::ACTION_UNLOCK, TELLER)->code, rb::CODE_NEED_PIN);
  EXPECT_EQ(vault(rb::ACTION_UNLOCK, TELLER, 0, "9999")->code, rb::CODE_WRONG_PIN);
  EXPECT_EQ(vault(rb::ACTION_DEPOSIT, 10)->code, rb::CODE_CLOSED);
  EXPECT_EQ(vault(rb::ACTION_UNLOCK, TELLER, 0, "1357")->code, rb::CODE_OK);
  vault(rb::ACTION_CLOSE);
  // Only one of the bank's tellers opens it: the one the request names, talked to.
  const struct {
    const char* what;
    std::int64_t talk, named;
  } elsewhere[] = {{"at the gem master", GEM_MASTER, TELLER},
                   {"naming another NPC than the teller talked to", TELLER, GEM_MASTER},
                   {"at an NPC that offers the bank but is no teller", NOT_A_TELLER, NOT_A_TELLER}};
  for (const auto& c : elsewhere) {
    SCOPED_TRACE(c.what);
    session.talk = c.talk;
    EXPECT_EQ(vault(rb::ACTION_UNLOCK, c.named, 0, "1357")->code, rb::CODE_NOT_TELLER);
    EXPECT_EQ(vault(rb::ACTION_DEPOSIT, 10)->code, rb::CODE_CLOSED);
  }
  // Nor is the Vault opened in a fight.
  session.talk = TELLER;
  session.fight = 9;
  EXPECT_EQ(vault(rb::ACTION_UNLOCK, TELLER, 0, "1357")->code, rb::CODE_IN_BATTLE);
}

TEST_F(BankRequests, AShortRequestIsDroppedAndOneOutOfTheWorldStopped) {
  Routed why{};
  EXPECT_TRUE(ask(router, ns::OP_STATUS, ns::SUB_BANK_REQUEST, core::Bytes(8, 0), &why).empty());
  EXPECT_EQ(why, Routed::SHORT);
  session.stage = Stage::Roster;
  vault(rb::ACTION_UNLOCK, TELLER, 0, {}, {}, &why);
  EXPECT_EQ(why, Routed::STAGE);
  vault(rb::ACTION_PET_LOCK, 1, 0, {}, {}, &why);
  EXPECT_EQ(why, Routed::STAGE);
}

constexpr std::uint32_t HARE = 1, FOX = 2, STRANGER = 77;

// Two stored pets, the hare in Battle.
struct PetLockRequests : BankRequests {
  void SetUp() override {
    BankRequests::SetUp();
    put_json("pets.json", Json::parse(R"({"pets": [
      {"id": 1, "name": "Imp", "file": 203, "tier": "tier1", "growth": [1.1, 1.3], "lifespan": [1000, 2000]}]})"));
    rules::pets::reset_cache();
    live()["pets"] =
        Json::array({accounts::test_fixture::plain_pet(HARE), accounts::test_fixture::plain_pet(FOX)});
    live()["active_pet"] = HARE;
    live()["next_pet_uid"] = 3;
  }
  void TearDown() override {
    BankRequests::TearDown();
    rules::pets::reset_cache();
  }
  void set_pin(const std::string& pin) {
    accounts::set_bank_pin(*rig.store, id, accounts::test_fixture::CHAR, rb::make_pin(pin));
  }
  // The lock's code and whether the stored fox is locked after it; the table came with it.
  std::uint32_t lock(std::uint32_t action, std::uint32_t uid, std::string_view pin = {}) {
    std::vector<Answer> out;
    const auto s = vault(action, uid, 0, pin, {}, nullptr, &out);
    EXPECT_NE(find(out, ns::OP_STATUS_TABLE, ns::SUB_PET_LIST), nullptr);
    return s ? s->code : 999;
  }
  bool fox_locked() { return live()["pets"][1].value("locked", false); }
};

TEST_F(PetLockRequests, APetIsLockedBehindTheVaultsPinAndUnlockedByIt) {
  // Away from a teller too: the lock asks no NPC.
  session.talk = GEM_MASTER;
  EXPECT_EQ(lock(rb::ACTION_PET_LOCK, FOX), rb::CODE_PET_NO_PIN);
  EXPECT_FALSE(fox_locked());
  set_pin("2468");
  EXPECT_EQ(lock(rb::ACTION_PET_LOCK, FOX), rb::CODE_PET_LOCKED);
  EXPECT_TRUE(fox_locked());
  EXPECT_EQ(lock(rb::ACTION_PET_UNLOCK, FOX, "2468"), rb::CODE_PET_UNLOCKED);
  EXPECT_FALSE(fox_locked());
  // A pet the character does not own: refused, the record as it was.
  const Json before = live();
  for (const std::uint32_t action : {rb::ACTION_PET_LOCK, rb::ACTION_PET_UNLOCK}) {
    EXPECT_EQ(lock(action, STRANGER, "2468"), rb::CODE_NO_PET) << action;
    EXPECT_EQ(live(), before) << action;
  }
}

// A wrong PIN leaves the pet locked and counts toward the bank's lock like the Vault's own:
// once locked, the right PIN unlocks no pet and the Vault stays shut.
TEST_F(PetLockRequests, AWrongPinLeavesThePetLockedAndCountsTowardTheBanksLock) {
  set_pin("2468");
  ASSERT_EQ(lock(rb::ACTION_PET_LOCK, FOX), rb::CODE_PET_LOCKED);
  for (std::int64_t i = 0; i < rb::MAX_FAILURES; ++i) {
    EXPECT_EQ(lock(rb::ACTION_PET_UNLOCK, FOX, "1111"), rb::CODE_WRONG_PIN);
    EXPECT_TRUE(fox_locked());
  }
  EXPECT_TRUE(accounts::pin_locked(live()));
  EXPECT_EQ(lock(rb::ACTION_PET_UNLOCK, FOX, "2468"), rb::CODE_LOCKED);
  EXPECT_TRUE(fox_locked());
  EXPECT_EQ(vault(rb::ACTION_UNLOCK, TELLER, 0, "2468")->code, rb::CODE_LOCKED);
}

namespace gf = rules::guilds::test_fixture;

constexpr std::int64_t BANKER = 486, GUILD = 7;

// A guild of two members, "Ab" (its head) and "Cd", and the guild banker beside the teller.
struct GuildBankRequests : BankRequests {
  void SetUp() override {
    BankRequests::SetUp();
    put_json("npcs.json", Json::parse(R"({"npcs": [
      {"id": 216, "map": "Map001", "x": 1700, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"bank": true}]}}}},
      {"id": 486, "map": "Map001", "x": 1500, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"bank": true}]}}}}]})"));
    rules::npcgate::testing::reset();
    other = accounts::int_field(accounts::create_character(*rig, other_id, "Cd", 0, 0), "id");
    guilds.emplace(
        gf::guild_json(GUILD, "Ours", {{accounts::test_fixture::CHAR, "Ab", 1}, {other, "Cd", 2}}));
    live()["guild"] = GUILD;
    (*rig->record(other_id, other))["guild"] = GUILD;
    (*rig->record(other_id, other))["gold"] = 100;
    ctx->stores.guilds = &**guilds;
    session.talk = BANKER;
  }
  std::optional<rb::State> guild(std::uint32_t action, std::int64_t a = 0, std::int64_t b = 0,
                                 std::string_view pin = {}, std::string_view new_pin = {}) {
    const auto out =
        ask(router, ns::OP_STATUS, ns::SUB_BANK_REQUEST, rb::request_body(action, a, b, pin, new_pin, true));
    const Answer* s = find(out, ns::OP_STATUS, ns::SUB_BANK_STATE);
    if (!s) return std::nullopt;
    auto st = rb::parse_state(s->body);
    EXPECT_TRUE(st && (st->flags & rb::FLAG_GUILD));
    return st;
  }
  // The character the session speaks for.
  void as_other() {
    session.identity = other_id;
    session.character = other;
  }
  void as_head() {
    session.identity = id;
    session.character = accounts::test_fixture::CHAR;
  }
  Json stored_bank() {
    return (*guilds)->read([](const Json& d) {
      const Json* g = rules::guilds::doc::find(d, GUILD);
      return g && g->contains("bank") ? (*g)["bank"] : Json::object();
    });
  }
  std::string other_id = accounts::test_fixture::identity('b');
  std::int64_t other = 0;
  std::optional<gf::Guilds> guilds;
};

TEST_F(GuildBankRequests, AMemberWorksTheGuildVaultAtTheBanker) {
  const auto opened = guild(rb::ACTION_UNLOCK, BANKER);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->code, rb::CODE_OK);
  EXPECT_TRUE(opened->flags & rb::FLAG_OPEN);
  EXPECT_EQ(guild(rb::ACTION_DEPOSIT, 30)->gold, 30u);
  EXPECT_EQ(live()["gold"], 70);
  EXPECT_EQ(guild(rb::ACTION_PUT, 0, 2)->code, rb::CODE_OK);
  EXPECT_EQ(bag()["0"]["qty"], 3);
  EXPECT_EQ(stored_bank()["items"]["0"]["qty"], 2);
  EXPECT_EQ(stored_bank()["log"].size(), 2u);
  // The own Vault is untouched, and its visit is not the Guild Bank's.
  EXPECT_EQ(rb::saved_gold(live()), 0);
  EXPECT_EQ(vault(rb::ACTION_DEPOSIT, 10)->code, rb::CODE_CLOSED);
  EXPECT_FALSE(guild(rb::ACTION_CLOSE)->flags & rb::FLAG_OPEN);
  EXPECT_EQ(guild(rb::ACTION_WITHDRAW, 30)->code, rb::CODE_CLOSED);
  // Only at the guild banker the character talks to.
  session.talk = TELLER;
  EXPECT_EQ(guild(rb::ACTION_UNLOCK, TELLER)->code, rb::CODE_NOT_GUILD_BANKER);
  EXPECT_EQ(guild(rb::ACTION_UNLOCK, BANKER)->code, rb::CODE_NOT_GUILD_BANKER);
  EXPECT_FALSE(guild(rb::ACTION_DEPOSIT, 10)->flags & rb::FLAG_OPEN);
  EXPECT_EQ(stored_bank()["gold"], 30);
}

TEST_F(GuildBankRequests, ASecondMemberWaitsWhileOneHoldsTheBank) {
  ASSERT_EQ(guild(rb::ACTION_UNLOCK, BANKER)->code, rb::CODE_OK);
  as_other();
  EXPECT_EQ(guild(rb::ACTION_UNLOCK, BANKER)->code, rb::CODE_IN_USE);
  EXPECT_EQ(guild(rb::ACTION_DEPOSIT, 10)->code, rb::CODE_CLOSED);
  // Its close gives back nothing it does not hold.
  guild(rb::ACTION_CLOSE);
  as_head();
  EXPECT_EQ(guild(rb::ACTION_DEPOSIT, 10)->code, rb::CODE_OK);
  // A holder's visit that ran out no longer holds it.
  rig.loop.advance(rb::GUILD_VISIT_SECONDS + 1.0);
  as_other();
  EXPECT_EQ(guild(rb::ACTION_UNLOCK, BANKER)->code, rb::CODE_OK);
  EXPECT_EQ(guild(rb::ACTION_DEPOSIT, 10)->code, rb::CODE_OK);
  as_head();
  EXPECT_EQ(guild(rb::ACTION_DEPOSIT, 10)->code, rb::CODE_CLOSED);
  EXPECT_EQ(stored_bank()["gold"], 20);
}

TEST_F(GuildBankRequests, ANonMemberOrAMemberWhoLeftIsRefused) {
  // Out of every guild.
  live().erase("guild");
  EXPECT_EQ(guild(rb::ACTION_UNLOCK, BANKER)->code, rb::CODE_NOT_MEMBER);
  live()["guild"] = GUILD;
  // In, opens, then leaves the guild mid-visit: every move after is refused.
  ASSERT_EQ(guild(rb::ACTION_UNLOCK, BANKER)->code, rb::CODE_OK);
  (*guilds)->edit([&](Json& doc, bool& changed) {
    rules::guilds::doc::find(doc, GUILD)->at("members").erase(std::to_string(accounts::test_fixture::CHAR));
    changed = true;
  });
  const struct {
    std::uint32_t action;
    std::int64_t a, b;
  } moves[] = {{rb::ACTION_DEPOSIT, 10, 0}, {rb::ACTION_PUT, 0, 1}, {rb::ACTION_SORT, 0, 0}};
  for (const auto& m : moves) {
    SCOPED_TRACE(m.action);
    EXPECT_EQ(guild(m.action, m.a, m.b)->code, rb::CODE_NOT_MEMBER);
  }
  EXPECT_EQ(live()["gold"], 100);
  EXPECT_EQ(bag()["0"]["qty"], 5);
  EXPECT_EQ(stored_bank().value("gold", 0), 0);
}

TEST_F(GuildBankRequests, AVisitThatRanOutOrWasLeftIsRefused) {
  const struct {
    const char* what;
    double later;
    std::int64_t map;
  } cases[] = {{"its time ran out", rb::GUILD_VISIT_SECONDS + 1.0, 1}, {"another map", 1.0, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    spot.enc_map = 1;
    ASSERT_EQ(guild(rb::ACTION_UNLOCK, BANKER)->code, rb::CODE_OK);
    rig.loop.advance(c.later);
    spot.enc_map = c.map;
    const auto s = guild(rb::ACTION_DEPOSIT, 10);
    EXPECT_EQ(s->code, rb::CODE_CLOSED);
    EXPECT_FALSE(s->flags & rb::FLAG_OPEN);
    spot.enc_map = 1;
    EXPECT_EQ(guild(rb::ACTION_DEPOSIT, 10)->code, rb::CODE_CLOSED);
    // The bank is free for the other member again.
    as_other();
    EXPECT_EQ(guild(rb::ACTION_UNLOCK, BANKER)->code, rb::CODE_OK);
    guild(rb::ACTION_CLOSE);
    as_head();
  }
  EXPECT_EQ(live()["gold"], 100);
}

TEST_F(GuildBankRequests, TheHeadsPinGuardsTheBankForEveryMember) {
  as_other();
  EXPECT_EQ(guild(rb::ACTION_SET_PIN, BANKER, 0, {}, "1357")->code, rb::CODE_NOT_HEAD);
  as_head();
  EXPECT_EQ(guild(rb::ACTION_SET_PIN, BANKER, 0, {}, "12")->code, rb::CODE_BAD_PIN);
  EXPECT_EQ(guild(rb::ACTION_SET_PIN, BANKER, 0, {}, "1357")->code, rb::CODE_GUILD_PIN_SET);
  as_other();
  EXPECT_EQ(guild(rb::ACTION_UNLOCK, BANKER)->code, rb::CODE_NEED_PIN);
  EXPECT_EQ(guild(rb::ACTION_UNLOCK, BANKER, 0, "9999")->code, rb::CODE_WRONG_PIN);
  EXPECT_EQ(guild(rb::ACTION_DEPOSIT, 10)->code, rb::CODE_CLOSED);
  EXPECT_EQ(guild(rb::ACTION_UNLOCK, BANKER, 0, "1357")->code, rb::CODE_OK);
  EXPECT_EQ(guild(rb::ACTION_DEPOSIT, 10)->code, rb::CODE_OK);
  guild(rb::ACTION_CLOSE);
  // The log is the head's, on System lines.
  EXPECT_EQ(guild(rb::ACTION_LOG, BANKER)->code, rb::CODE_NOT_HEAD);
  as_head();
  const auto lines = ask(router, ns::OP_STATUS, ns::SUB_BANK_REQUEST,
                         rb::request_body(rb::ACTION_LOG, BANKER, 0, {}, {}, true));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].op, ns::OP_CHAT);
  EXPECT_EQ(guild(rb::ACTION_CLEAR_PIN, BANKER)->code, rb::CODE_GUILD_PIN_CLEARED);
  EXPECT_FALSE(guild(rb::ACTION_UNLOCK, BANKER)->has_pin());
}

}  // namespace
}  // namespace ks2::server::serve
