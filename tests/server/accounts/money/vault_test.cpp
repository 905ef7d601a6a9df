/*
 * Exercises the bank: putting, taking, sorting and striking items, moving gold, and the visits
 * that keep a vault open. The same calls serve a character's own vault, kept on the character's
 * record, and a guild's vault, kept in a separate guild store, when a GuildVault is passed. Most
 * tests set the live record directly, make one call, then compare the bag, the vault and the
 * number of saves. Because a guild move spans two stores, the fixture can make guild writes fail
 * on demand, and it reads the memory and the file of the guild store separately to show which side
 * was written.
 */
#include "server/accounts/money/vault.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <utility>
#include <vector>

#include "rules/bank.h"
#include "rules/items/catalog.h"
#include "tests/rules/guilds/fixture.h"
#include "tests/server/accounts/bag_fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;
namespace bank = rules::bank;
namespace gf = rules::guilds::test_fixture;

constexpr std::int64_t QUEST = 23001;
// The guild that lists CHAR as a member. THEIRS lists only character 9, so every move of CHAR on
// that vault has to be refused.
constexpr std::int64_t OURS = 7;
constexpr std::int64_t THEIRS = 8;
// Larger than any 32-bit number, and its low 32 bits are all zero, so a count narrowed on the way
// would turn into 0 instead of a large number.
constexpr std::int64_t HUGE_COUNT = std::int64_t{1} << 40;
constexpr std::int64_t WIRE_MAX = rules::items::WIRE_MAX;  // the most a row is shown with

Json plain(std::int64_t type, std::int64_t qty) {
  return Json{{"type", type}, {"qty", qty}};
}
// The gems field makes this a piece: it moves whole with its fields and does not merge, so asking
// for 1 of it moves all 5.
const Json GEMMED{{"type", RED}, {"qty", 5}, {"gems", {34001}}};

struct Vault : BagRig {
  gf::Guilds guilds{gf::guild_json(OURS, "Ours", {{CHAR, "Ab", 1}}),
                    gf::guild_json(THEIRS, "Theirs", {{9, "Zed", 1}})};
  // Read by the write hook at every step, so a test can switch failure on and off between two
  // calls on the same store.
  bool fail_guild_writes = false;

  void SetUp() override {
    BagRig::SetUp();
    // Throws once the temporary file exists, which fails the write while the guild file keeps its
    // earlier content.
    guilds.open(0.0, {.sync = false, .on_step = [this](core::WriteStep step) {
                        if (fail_guild_writes && step == core::WriteStep::TempCreated)
                          throw core::IoError("disk full", ENOSPC);
                      }});
    // Membership needs both halves: this field on the character's record and the character's entry
    // in the guild's member list, which the guilds above already hold.
    live()["guild"] = OURS;
  }
  Json& vault() { return _bank(live())["items"]; }
  GuildVault ours() { return {*guilds, OURS}; }
  GuildVault theirs() { return {*guilds, THEIRS}; }
  // The guild's bank as the store holds it in memory, which can be ahead of the file after a
  // failed write. A guild without a bank gives an empty object, so before and after can still be
  // compared.
  Json guild_bank(std::int64_t id) {
    return guilds->read([&](const Json& d) {
      const Json* g = rules::guilds::doc::find(d, id);
      return g && g->contains("bank") ? (*g)["bank"] : Json::object();
    });
  }
  // The same bank as read from the guild file; a difference from guild_bank means a change has not
  // been written yet.
  Json guild_file_bank(std::int64_t id) {
    const Json f = guilds.file();
    const Json& g = f["guilds"][std::to_string(id)];
    return g.contains("bank") ? g["bank"] : Json::object();
  }
  // The character as the store's file holds it.
  Json on_disk() {
    // Flushes first, so that changes still waiting in the character store are in the file before
    // it is read.
    rig->flush();
    const Json doc = core::parse_json(core::read_file(rig.path()));
    for (const Json& c : doc["accounts"][id])
      if (c["id"] == CHAR) return c;
    // A null value, reached when the account has no character with the id CHAR.
    return Json();
  }
};

// Each case puts from one bag slot and checks both containers. A stack holds at most 99; what does
// not fit opens the lowest free slot, or stays in the bag when there is none.
TEST_F(Vault, PutWorkedFigures) {
  struct Case {
    const char* name;
    Json bag_before, vault_before;
    std::int64_t slot, qty;
    Json bag_after, vault_after;
  };
  Json full = Json::object();
  for (std::int64_t s = 0; s < 72; ++s) full[std::to_string(s)] = plain(SWORD, 1);
  Json full_after = full;
  // The only stack with room in a full vault: 9 of the 20 put bring it from 90 to 99, and 11 stay
  // in the bag.
  full["30"] = plain(RED, 90);
  full_after["30"] = plain(RED, 99);
  // In the first case 29 of the 60 fill slot 3 to 99 and 31 go to slot 0. In the second, slot 9
  // takes 4 and slot 10 the remaining 2; sorted as text, "10" would come before "9" and be filled
  // first. Counts of 0 or below are raised to 1, and counts above the stack are cut to what it
  // holds.
  const std::vector<Case> cases{
      {"70 in slot 3 plus 60: 99 there and 31 in slot 0", Json{{"4", plain(RED, 60)}},
       Json{{"3", plain(RED, 70)}}, 4, 60, Json::object(),
       Json{{"3", plain(RED, 99)}, {"0", plain(RED, 31)}}},
      {"slot 9 is topped up before slot 10", Json{{"4", plain(RED, 10)}},
       Json{{"10", plain(RED, 95)}, {"9", plain(RED, 95)}}, 4, 6, Json{{"4", plain(RED, 4)}},
       Json{{"10", plain(RED, 97)}, {"9", plain(RED, 99)}}},
      {"a full vault still tops up a stack; the rest stays", Json{{"4", plain(RED, 20)}}, full, 4, 20,
       Json{{"4", plain(RED, 11)}}, full_after},
      {"a stack under a key that is no number is topped up", Json{{"4", plain(RED, 10)}},
       Json{{"x", plain(RED, 90)}}, 4, 5, Json{{"4", plain(RED, 5)}}, Json{{"x", plain(RED, 95)}}},
      {"a piece moves whole with its fields", Json{{"4", GEMMED}}, Json::object(), 4, 1, Json::object(),
       Json{{"0", GEMMED}}},
      {"a count of 0 moves one", Json{{"4", plain(RED, 5)}}, Json::object(), 4, 0, Json{{"4", plain(RED, 4)}},
       Json{{"0", plain(RED, 1)}}},
      {"a count of -1 moves one", Json{{"4", plain(RED, 5)}}, Json::object(), 4, -1,
       Json{{"4", plain(RED, 4)}}, Json{{"0", plain(RED, 1)}}},
      {"a count of 2^40 moves the stack, never more", Json{{"4", plain(RED, 5)}}, Json::object(), 4,
       HUGE_COUNT, Json::object(), Json{{"0", plain(RED, 5)}}},
      // A damaged count moves as the bag shows it, and the row goes with that count.
      {"a piece stored at 2.5 moves as the 2 shown", Json{{"4", Json{{"type", SWORD}, {"qty", 2.5}}}},
       Json::object(), 4, 1, Json::object(), Json{{"0", plain(SWORD, 2)}}},
      {"a piece stored at 2^40 moves as the most shown", Json{{"4", plain(SWORD, HUGE_COUNT)}},
       Json::object(), 4, 1, Json::object(), Json{{"0", plain(SWORD, WIRE_MAX)}}},
      {"a stack stored at 2^40 keeps what it shows less the put", Json{{"4", plain(RED, HUGE_COUNT)}},
       Json::object(), 4, 5, Json{{"4", plain(RED, WIRE_MAX - 5)}}, Json{{"0", plain(RED, 5)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag() = c.bag_before;
    vault() = c.vault_before;
    const auto before = saves();
    const BankMoved got = bank_put(*rig, id, CHAR, c.slot, c.qty);
    EXPECT_EQ(got.code, bank::CODE_OK);
    // The answer names the bag slot the items left, not the vault slots they went to.
    EXPECT_EQ(got.slots, std::vector<std::int64_t>{c.slot});
    EXPECT_EQ(bag(), c.bag_after) << bag().dump();
    EXPECT_EQ(vault(), c.vault_after) << vault().dump();
    // However many vault slots a put touches, it costs one save.
    EXPECT_EQ(saves() - before, 1u);
  }
}

// The put's log line counts the entries the vault holds after it, own vault or guild's.
TEST_F(Vault, APutLogsTheEntriesTheVaultNowHolds) {
  for (const bool guild : {false, true}) {
    SCOPED_TRACE(guild ? "the guild's vault" : "the own vault");
    // A fresh capture for each round, so the lines of the own vault cannot satisfy the checks for
    // the guild's.
    ks2::test::LogCapture log;
    // Two different types, so the second put cannot join the first stack and the vault ends with
    // two entries.
    bag() = Json{{"4", plain(RED, 5)}, {"5", plain(BLUE, 5)}};
    vault() = Json::object();
    // An empty optional selects the character's own vault.
    const std::optional<GuildVault> where = guild ? std::optional<GuildVault>(ours()) : std::nullopt;
    ASSERT_EQ(bank_put(*rig, id, CHAR, 4, 5, where).code, bank::CODE_OK);
    ASSERT_EQ(bank_put(*rig, id, CHAR, 5, 5, where).code, bank::CODE_OK);
    EXPECT_TRUE(log.contains("5 x 20001 into the ", "ks2.accounts"));
    EXPECT_TRUE(log.contains(" (2/72)", "ks2.accounts")) << "the second put leaves two entries";
  }
}

// The reverse of the put figures: items land on a matching bag stack first, then in the lowest
// free slot.
TEST_F(Vault, TakeWorkedFigures) {
  struct Case {
    const char* name;
    Json bag_before, vault_before;
    std::int64_t slot, qty;
    Json bag_after, vault_after;
    std::vector<std::int64_t> changed;
  };
  // Taking 5 of 20 onto a stack of 10 leaves 15 on each side. A count of 2^40 is cut to the 20
  // stored, and -1 is raised to 1. A damaged count is read as it is shown before anything is
  // subtracted, so 5 taken from a stack stored at 2^40 leave WIRE_MAX - 5.
  const std::vector<Case> cases{
      {"part of a stack onto the bag's stack",
       Json{{"2", plain(RED, 10)}},
       Json{{"5", plain(RED, 20)}},
       5,
       5,
       Json{{"2", plain(RED, 15)}},
       Json{{"5", plain(RED, 15)}},
       {2}},
      {"2^40 takes the whole stack",
       Json::object(),
       Json{{"5", plain(RED, 20)}},
       5,
       HUGE_COUNT,
       Json{{"0", plain(RED, 20)}},
       Json::object(),
       {0}},
      {"-1 takes one",
       Json::object(),
       Json{{"5", plain(RED, 20)}},
       5,
       -1,
       Json{{"0", plain(RED, 1)}},
       Json{{"5", plain(RED, 19)}},
       {0}},
      {"a piece comes back whole",
       Json{{"0", plain(SWORD, 1)}},
       Json{{"5", GEMMED}},
       5,
       1,
       Json{{"0", plain(SWORD, 1)}, {"1", GEMMED}},
       Json::object(),
       {1}},
      {"a piece stored at 2.5 comes back as the 2 shown",
       Json::object(),
       Json{{"5", Json{{"type", SWORD}, {"qty", 2.5}}}},
       5,
       1,
       Json{{"0", plain(SWORD, 2)}},
       Json::object(),
       {0}},
      {"a stack stored at 2^40 keeps what it shows less the take",
       Json::object(),
       Json{{"5", plain(RED, HUGE_COUNT)}},
       5,
       5,
       Json{{"0", plain(RED, 5)}},
       Json{{"5", plain(RED, WIRE_MAX - 5)}},
       {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag() = c.bag_before;
    vault() = c.vault_before;
    const BankMoved got = bank_take(*rig, id, CHAR, c.slot, c.qty);
    EXPECT_EQ(got.code, bank::CODE_OK);
    // These are the bag slots that received something; the vault slot is the one the caller named.
    EXPECT_EQ(got.slots, c.changed);
    EXPECT_EQ(bag(), c.bag_after) << bag().dump();
    EXPECT_EQ(vault(), c.vault_after) << vault().dump();
  }
}

// Every refusal leaves the bag, the purse, both vaults and both stores as they were.
TEST_F(Vault, TrustRefusals) {
  // Fills all 96 bag slots and all 72 vault slots with single swords, so that a stack of another
  // type finds neither a free slot nor a stack to join.
  Json full_bag = Json::object();
  for (std::int64_t s = 0; s < 96; ++s) full_bag[std::to_string(s)] = plain(SWORD, 1);
  Json full_vault = Json::object();
  for (std::int64_t s = 0; s < 72; ++s) full_vault[std::to_string(s)] = plain(SWORD, 1);
  struct Case {
    const char* name;
    Json bag, vault;
    std::int64_t purse, saving;
    std::function<std::uint32_t(Vault&)> run;
    std::uint32_t code;
  };
  const Json some{{"4", plain(RED, 5)}};
  const Json stored{{"5", plain(RED, 30)}};
  // Some cases break two rules at once to fix which one is reported: a quest item for a full vault
  // is not accepted rather than told the vault is full, and withdrawing 6 from a saving of 5
  // reports the saving before the full purse. The limits are tested one past the edge: 11 into a
  // purse with room for 10, and 10 onto a saving 5 below the largest 64-bit value.
  const std::vector<Case> cases{
      {"put from an empty slot", some, stored, 0, 0,
       [](Vault& t) { return bank_put(*t.rig, t.id, CHAR, 5, 1).code; }, bank::CODE_NOTHING},
      {"put from a slot past the bag", some, stored, 0, 0,
       [](Vault& t) { return bank_put(*t.rig, t.id, CHAR, 400, 1).code; }, bank::CODE_NOTHING},
      {"put of a quest item into a full vault", Json{{"4", plain(QUEST, 1)}}, full_vault, 0, 0,
       [](Vault& t) { return bank_put(*t.rig, t.id, CHAR, 4, 1).code; }, bank::CODE_NOT_ACCEPTED},
      {"put into a full vault", Json{{"4", plain(BLUE, 1)}}, full_vault, 0, 0,
       [](Vault& t) { return bank_put(*t.rig, t.id, CHAR, 4, 1).code; }, bank::CODE_VAULT_FULL},
      {"put of a stored stack of no count", Json{{"4", plain(RED, 0)}}, stored, 0, 0,
       [](Vault& t) { return bank_put(*t.rig, t.id, CHAR, 4, 1).code; }, bank::CODE_VAULT_FULL},
      {"put into another guild's vault", some, stored, 0, 0,
       [](Vault& t) { return bank_put(*t.rig, t.id, CHAR, 4, 1, t.theirs()).code; }, bank::CODE_NOTHING},
      {"take from an empty slot", some, stored, 0, 0,
       [](Vault& t) { return bank_take(*t.rig, t.id, CHAR, 6, 1).code; }, bank::CODE_NOTHING},
      {"take of a stored stack of no count", some, Json{{"5", plain(RED, 0)}}, 0, 0,
       [](Vault& t) { return bank_take(*t.rig, t.id, CHAR, 5, 1).code; }, bank::CODE_NOTHING},
      {"take into a full bag", full_bag, stored, 0, 0,
       [](Vault& t) { return bank_take(*t.rig, t.id, CHAR, 5, 30).code; }, bank::CODE_BAG_FULL},
      {"take from another guild's vault", some, stored, 0, 0,
       [](Vault& t) { return bank_take(*t.rig, t.id, CHAR, 0, 1, t.theirs()).code; }, bank::CODE_NOTHING},
      {"gold of 0", some, stored, 100, 100, [](Vault& t) { return bank_gold(*t.rig, t.id, CHAR, 0, true); },
       bank::CODE_NOTHING},
      {"gold of -1", some, stored, 100, 100,
       [](Vault& t) { return bank_gold(*t.rig, t.id, CHAR, -1, false); }, bank::CODE_NOTHING},
      {"deposit above the purse", some, stored, 100, 0,
       [](Vault& t) { return bank_gold(*t.rig, t.id, CHAR, 101, true); }, bank::CODE_NO_GOLD},
      {"withdraw above the saving, the purse full too", some, stored, bank::PURSE_MAX, 5,
       [](Vault& t) { return bank_gold(*t.rig, t.id, CHAR, 6, false); }, bank::CODE_NO_SAVINGS},
      {"withdraw one past the purse's ceiling", some, stored, bank::PURSE_MAX - 10, 100,
       [](Vault& t) { return bank_gold(*t.rig, t.id, CHAR, 11, false); }, bank::CODE_PURSE_FULL},
      {"withdraw from a purse at the ceiling", some, stored, bank::PURSE_MAX, 100,
       [](Vault& t) { return bank_gold(*t.rig, t.id, CHAR, 1, false); }, bank::CODE_PURSE_FULL},
      {"a saving that would overflow", some, stored, 10, std::numeric_limits<std::int64_t>::max() - 5,
       [](Vault& t) { return bank_gold(*t.rig, t.id, CHAR, 10, true); }, bank::CODE_NOTHING},
      {"gold of another guild's vault", some, stored, 100, 0,
       [](Vault& t) { return bank_gold(*t.rig, t.id, CHAR, 10, true, t.theirs()); }, bank::CODE_NOTHING},
      {"sort of another guild's vault", some, stored, 0, 0,
       [](Vault& t) { return bank_sort(*t.rig, t.id, CHAR, t.theirs()); }, bank::CODE_NOTHING},
      {"no character", some, stored, 0, 0, [](Vault& t) { return bank_put(*t.rig, t.id, 99, 4, 1).code; },
       bank::CODE_NOTHING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag() = c.bag;
    vault() = c.vault;
    live()["gold"] = c.purse;
    // The saving sits inside the bank object; the gold set on the line before is the purse.
    _bank(live())["gold"] = c.saving;
    // Taken after the case is set up, and of the whole record, so a change to any other field
    // would show as well.
    const Json before = live();
    const Json ours_before = guild_bank(OURS);
    const Json theirs_before = guild_bank(THEIRS);
    const auto saves_before = saves();
    EXPECT_EQ(c.run(*this), c.code);
    EXPECT_EQ(live(), before);
    EXPECT_EQ(guild_bank(OURS), ours_before);
    EXPECT_EQ(guild_bank(THEIRS), theirs_before);
    EXPECT_EQ(saves(), saves_before);
  }
}

// The ceiling itself can be reached: PURSE_MAX - 10 plus 10 is accepted, and one more is refused.
TEST_F(Vault, PurseCeilingWithdrawals) {
  live()["gold"] = bank::PURSE_MAX - 10;
  _bank(live())["gold"] = 100;
  EXPECT_EQ(bank_gold(*rig, id, CHAR, 10, false), bank::CODE_OK);
  EXPECT_EQ(live()["gold"], bank::PURSE_MAX);
  EXPECT_EQ(_bank(live())["gold"], 90);
  EXPECT_EQ(bank_gold(*rig, id, CHAR, 1, false), bank::CODE_PURSE_FULL);
  // A record without a gold field counts as an empty purse, so even a deposit of 1 is refused.
  live().erase("gold");
  EXPECT_EQ(bank_gold(*rig, id, CHAR, 1, true), bank::CODE_NO_GOLD);
  live()["gold"] = 50;
  EXPECT_EQ(bank_gold(*rig, id, CHAR, 50, true), bank::CODE_OK);
  EXPECT_EQ(live()["gold"], 0);
  // 90 were left after the withdrawal, and the deposit of 50 brings the saving to 140.
  EXPECT_EQ(_bank(live())["gold"], 140);
}

// bank_remove takes items out of a vault without giving them to anyone and returns what it struck,
// or nothing for an empty slot or an unknown character.
TEST_F(Vault, TheAdministrativeStrike) {
  struct Case {
    const char* name;
    Json vault;
    std::int64_t slot, qty;
    std::optional<Json> struck;
    Json after;
  };
  // Unlike a put or a take, a count of 0 here means the whole entry. Asking for 50 of 7 strikes 7.
  // A gemmed piece goes whole even for a count of 2, and the answer gives only its type and its
  // count of 5, without the gems.
  const Case cases[] = {
      {"part of a stack",
       {{"3", plain(RED, 7)}},
       3,
       2,
       Json{{"type", RED}, {"qty", 2}},
       {{"3", plain(RED, 5)}}},
      {"more than the stack holds",
       {{"3", plain(RED, 7)}},
       3,
       50,
       Json{{"type", RED}, {"qty", 7}},
       Json::object()},
      {"no count: the whole entry",
       {{"3", plain(RED, 7)}},
       3,
       0,
       Json{{"type", RED}, {"qty", 7}},
       Json::object()},
      {"an entry with state goes whole",
       {{"4", GEMMED}},
       4,
       2,
       Json{{"type", RED}, {"qty", 5}},
       Json::object()},
      {"an empty slot", {{"3", plain(RED, 7)}}, 8, 1, std::nullopt, {{"3", plain(RED, 7)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vault() = c.vault;
    const Json bag_before = live()["inventory"];
    const auto saved = saves();
    EXPECT_EQ(bank_remove(*rig, id, CHAR, c.slot, c.qty), c.struck);
    EXPECT_EQ(vault(), c.after);
    EXPECT_EQ(live()["inventory"], bag_before) << "nothing goes to the bag";
    // A strike that finds nothing must not cause a save.
    EXPECT_EQ(saves() - saved, c.struck ? 1u : 0u);
  }
  EXPECT_FALSE(bank_remove(*rig, id, 77, 3, 1));
}

TEST_F(Vault, Sort) {
  // The gaps between the slots are deliberate: after sorting, the three entries have to sit in 0,
  // 1 and 2. The order among them is not checked here.
  vault() = Json{{"5", plain(BLUE, 3)}, {"9", plain(SWORD, 1)}, {"40", plain(RED, 7)}};
  EXPECT_EQ(bank_sort(*rig, id, CHAR), bank::CODE_OK);
  ASSERT_EQ(vault().size(), 3u);
  for (const char* k : {"0", "1", "2"}) EXPECT_TRUE(vault().contains(k));
  vault() = Json::object();
  // Sorting an empty vault succeeds but has nothing to write, so the count of saves stays as it
  // is.
  const auto before = saves();
  EXPECT_EQ(bank_sort(*rig, id, CHAR), bank::CODE_OK);
  EXPECT_EQ(saves(), before);
}

// Runs each kind of guild move and reads both files after it. The stack goes from 30 to 20 to 24
// in the bag, against 10 and then 6 in the guild's vault. The purse goes from 500 to 300 to 350,
// against 200 and then 150.
TEST_F(Vault, GuildMovesWriteBothStoresGivingSideFirst) {
  bag() = Json{{"4", plain(RED, 30)}};
  live()["gold"] = 500;
  ASSERT_EQ(bank_put(*rig, id, CHAR, 4, 10, ours()).code, bank::CODE_OK);
  EXPECT_EQ(on_disk()["inventory"], (Json{{"4", plain(RED, 20)}}));
  EXPECT_EQ(guild_file_bank(OURS)["items"], (Json{{"0", plain(RED, 10)}}));
  // The guild's bank keeps a log beside its items, and the newest entry is the last one.
  EXPECT_EQ(guild_file_bank(OURS)["log"].back()["act"], "put");
  EXPECT_EQ(guild_file_bank(OURS)["log"].back()["qty"], 10);

  ASSERT_EQ(bank_take(*rig, id, CHAR, 0, 4, ours()).code, bank::CODE_OK);
  EXPECT_EQ(on_disk()["inventory"], (Json{{"4", plain(RED, 24)}}));
  EXPECT_EQ(guild_file_bank(OURS)["items"], (Json{{"0", plain(RED, 6)}}));

  ASSERT_EQ(bank_gold(*rig, id, CHAR, 200, true, ours()), bank::CODE_OK);
  EXPECT_EQ(on_disk()["gold"], 300);
  EXPECT_EQ(guild_file_bank(OURS)["gold"], 200);
  EXPECT_EQ(guild_file_bank(OURS)["log"].back()["act"], "deposit");
  EXPECT_EQ(guild_file_bank(OURS)["log"].back()["gold"], 200);
  ASSERT_EQ(bank_gold(*rig, id, CHAR, 50, false, ours()), bank::CODE_OK);
  EXPECT_EQ(on_disk()["gold"], 350);
  EXPECT_EQ(guild_file_bank(OURS)["gold"], 150);
  EXPECT_EQ(bank_sort(*rig, id, CHAR, ours()), bank::CODE_OK);
}

// The guild's Vault carries pieces at the counts the bag and the Vault show: one stored at
// 2.5 goes in as 2 and its log says 2; one stored without a count comes back out as one.
TEST_F(Vault, GuildMovesCarryPiecesAtTheirShownCounts) {
  const auto gemmed = [](const Json& qty) { return Json{{"type", RED}, {"qty", qty}, {"gems", {34001}}}; };
  // The sword has no qty field at all, which is the missing count that has to come back as 1.
  bag() = Json{{"4", gemmed(2.5)}, {"5", Json{{"type", SWORD}}}};
  ASSERT_EQ(bank_put(*rig, id, CHAR, 4, 1, ours()).code, bank::CODE_OK);
  EXPECT_EQ(guild_file_bank(OURS)["items"], (Json{{"0", gemmed(2)}}));
  EXPECT_EQ(guild_file_bank(OURS)["log"].back()["qty"], 2);
  ASSERT_EQ(bank_put(*rig, id, CHAR, 5, 1, ours()).code, bank::CODE_OK);
  EXPECT_TRUE(bag().empty()) << bag().dump();
  // The sword went into vault slot 1, after the gemmed piece in slot 0. Taking it out first puts
  // it in bag slot 0, and the gemmed piece follows into slot 1.
  ASSERT_EQ(bank_take(*rig, id, CHAR, 1, 1, ours()).code, bank::CODE_OK);
  ASSERT_EQ(bank_take(*rig, id, CHAR, 0, 1, ours()).code, bank::CODE_OK);
  EXPECT_EQ(on_disk()["inventory"], (Json{{"0", plain(SWORD, 1)}, {"1", gemmed(2)}}));
  EXPECT_TRUE(guild_file_bank(OURS)["items"].empty());
}

// The receiving write fails: the giving side is on disk, the receiving side waits in memory,
// pending, and lands with its store's next write; nothing is doubled on disk at any time.
TEST_F(Vault, GuildPutWhoseSecondWriteFails) {
  bag() = Json{{"4", plain(RED, 30)}};
  fail_guild_writes = true;
  // In a put the character gives, so that side is already written when the guild's write fails.
  // The call still reports success, because the guild store keeps its change and writes it later.
  ASSERT_EQ(bank_put(*rig, id, CHAR, 4, 10, ours()).code, bank::CODE_OK);
  EXPECT_TRUE(guilds->pending());
  EXPECT_EQ(on_disk()["inventory"], (Json{{"4", plain(RED, 20)}}));
  EXPECT_FALSE(guild_file_bank(OURS).contains("items"));
  // Memory already has the 10 that the file lacks.
  EXPECT_EQ(guild_bank(OURS)["items"], (Json{{"0", plain(RED, 10)}}));
  fail_guild_writes = false;
  guilds->flush();
  EXPECT_FALSE(guilds->pending());
  EXPECT_EQ(guild_file_bank(OURS)["items"], (Json{{"0", plain(RED, 10)}}));
}

// A guild store that puts back a change it could not write (a server's, which writes what
// a loop pass answered for at the pass's end): a put or a deposit whose guild write fails
// gives the stack or the gold back and is refused, and nothing of it lands later.
TEST_F(Vault, AGuildMoveWhoseReceivingStorePutsTheChangeBackGivesItBack) {
  // Collects the writes the guild store hands over for the end of a pass; the test runs them
  // itself, which stands for the pass ending.
  std::vector<std::function<void()>> pass;
  // Replaces the fixture's store with one on the same file that defers its writes through
  // at_pass_end. The failure hook has to be given again, since it belongs to the settings of each
  // store.
  guilds.store = std::make_unique<rules::guilds::GuildStore>(
      rules::guilds::Settings{.path = guilds.path(),
                              .save_delay = 0,
                              .write = {.sync = false,
                                        .on_step =
                                            [this](core::WriteStep step) {
                                              if (fail_guild_writes && step == core::WriteStep::TempCreated)
                                                throw core::IoError("disk full", ENOSPC);
                                            }},
                              .commit = {.at_pass_end = [&](std::function<void()> write) {
                                pass.push_back(std::move(write));
                                return true;
                              }}});
  bag() = Json{{"4", plain(RED, 30)}};
  live()["gold"] = 500;
  const struct Case {
    const char* what;
    std::function<std::uint32_t()> move;
  } cases[] = {
      {"a put", [&] { return bank_put(*rig, id, CHAR, 4, 10, ours()).code; }},
      {"a deposit", [&] { return bank_gold(*rig, id, CHAR, 100, true, ours()); }},
  };
  // Nothing is reset between the two cases: the deposit starts from the stack and the purse that
  // the refused put has given back.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fail_guild_writes = true;
    EXPECT_EQ(c.move(), bank::CODE_NOTHING);
    // The list is emptied before its writes run, so one that queues another write cannot change
    // the vector being walked. Failure is still switched on at this point.
    for (auto& write : std::exchange(pass, {})) write();
    fail_guild_writes = false;
    EXPECT_EQ(on_disk()["inventory"], (Json{{"4", plain(RED, 30)}}));
    EXPECT_EQ(on_disk()["gold"], 500);
    EXPECT_FALSE(guilds->pending());
    // With writes working again, a flush would bring out any part of the refused move that the
    // store had kept.
    guilds->flush();
    EXPECT_FALSE(guild_file_bank(OURS).contains("items"));
    EXPECT_EQ(guild_file_bank(OURS).value("gold", std::int64_t{0}), 0);
  }
}

// The giving write fails: the move is undone and refused; neither side changed.
TEST_F(Vault, GuildTakeWhoseFirstWriteFails) {
  ASSERT_EQ(bank_put(*rig, id, CHAR, 4, 10, ours()).code, bank::CODE_NOTHING);  // nothing there yet
  bag() = Json{{"4", plain(RED, 30)}};
  ASSERT_EQ(bank_put(*rig, id, CHAR, 4, 10, ours()).code, bank::CODE_OK);
  // In a take the guild gives, so its write comes first and a failure there can still be undone
  // before the character's side is written.
  fail_guild_writes = true;
  const Json bag_before = bag();
  EXPECT_EQ(bank_take(*rig, id, CHAR, 0, 10, ours()).code, bank::CODE_NOTHING);
  EXPECT_EQ(bag(), bag_before);
  EXPECT_EQ(guild_bank(OURS)["items"], (Json{{"0", plain(RED, 10)}}));
  // Only items were put into this vault, so there is no gold to withdraw, and that is the reason
  // reported even while writes fail.
  EXPECT_EQ(bank_gold(*rig, id, CHAR, 1, false, ours()), bank::CODE_NO_SAVINGS);
  fail_guild_writes = false;
  // The later write still shows 10, so the refused take has left nothing behind in the store.
  guilds->flush();
  EXPECT_EQ(guild_file_bank(OURS)["items"], (Json{{"0", plain(RED, 10)}}));
}

// Without a guild vault the question is about the character's own, which the character holds. For
// a guild's, the record and the guild's member list have to agree.
TEST_F(Vault, HolderIsTheMembersGuildOnly) {
  EXPECT_TRUE(_vault_holder(live(), std::nullopt));
  EXPECT_TRUE(_vault_holder(live(), ours()));
  EXPECT_FALSE(_vault_holder(live(), theirs()));
  live()["guild"] = THEIRS;  // the record names a guild whose members do not hold it
  EXPECT_FALSE(_vault_holder(live(), theirs()));
}

// The own Vault's visit on the record: it stands on its map until its time runs out; one
// run out or left is ended once, and none stands after.
TEST_F(Vault, AVisitStandsOnItsMapUntilItsTimeRunsOut) {
  // The end is inclusive: a visit asked about at exactly t + VISIT_SECONDS is still open, and one
  // second later it has expired.
  const double t = 5000.0, end = t + rules::bank::VISIT_SECONDS;
  EXPECT_EQ(vault_visit(*rig, id, CHAR, 1, t), Visit::NONE);
  const struct {
    const char* what;
    std::int64_t map;
    double at;
    Visit seen;
  } cases[] = {{"on its map at its last second", 1, end, Visit::OPEN},
               {"on another map", 2, t + 1, Visit::MOVED},
               {"after its time", 1, end + 1, Visit::EXPIRED}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(open_vault_visit(*rig, id, CHAR, 1, t));
    EXPECT_TRUE(vault_visit_held(live()));
    EXPECT_EQ(vault_visit(*rig, id, CHAR, c.map, c.at), c.seen);
    EXPECT_EQ(vault_visit_held(live()), c.seen == Visit::OPEN);
    if (c.seen != Visit::OPEN) {
      // Asking again with the original map and time gives NONE, so the moved or expired answer has
      // really ended the visit and is given only once.
      EXPECT_EQ(vault_visit(*rig, id, CHAR, 1, t), Visit::NONE);
    }
    // Also called for visits that have already ended, so closing has to accept a record with no
    // visit. It leaves the record ready for the next round to open one.
    close_vault_visit(*rig, id, CHAR);
    EXPECT_FALSE(vault_visit_held(live()));
  }
  EXPECT_FALSE(open_vault_visit(*rig, id, 99, 1, t));
}

// A guild's bank has one visit at a time, tied to a character and a map. It blocks other members
// until it is closed, its holder moves or its time runs out.
TEST_F(Vault, AGuildBanksVisitIsOneMembersAtATime) {
  const double t = 1000.0;
  EXPECT_EQ(bank_guild_of(*guilds, live()), OURS);
  ASSERT_TRUE(open_guild_visit(*guilds, OURS, CHAR, 1, t));
  EXPECT_TRUE(guild_visit_taken(*guilds, OURS, 9, t));
  EXPECT_FALSE(open_guild_visit(*guilds, OURS, 9, 1, t));
  // A character who does not hold the visit is told NONE, and asking does not disturb the holder's
  // visit.
  EXPECT_EQ(guild_visit(*guilds, OURS, 9, 1, t), Visit::NONE);
  // Another member's close leaves the holder's visit standing.
  close_guild_visit(*guilds, OURS, 9);
  EXPECT_EQ(guild_visit(*guilds, OURS, CHAR, 1, t + rules::bank::GUILD_VISIT_SECONDS), Visit::OPEN);
  // Once it ran out the bank is free, and the late holder is told so once.
  const double later = t + rules::bank::GUILD_VISIT_SECONDS + 1;
  // Asking whether the bank is taken does not clear the expired visit, so its holder still gets
  // EXPIRED on the next line.
  EXPECT_FALSE(guild_visit_taken(*guilds, OURS, 9, later));
  EXPECT_EQ(guild_visit(*guilds, OURS, CHAR, 1, later), Visit::EXPIRED);
  EXPECT_EQ(guild_visit(*guilds, OURS, CHAR, 1, later), Visit::NONE);
  ASSERT_TRUE(open_guild_visit(*guilds, OURS, 9, 2, later));
  // Opened on map 2 and asked about on map 1, so the new holder counts as having moved.
  EXPECT_EQ(guild_visit(*guilds, OURS, 9, 1, later), Visit::MOVED);
  // No guild has the id 99, so there is no bank to open a visit on.
  EXPECT_FALSE(open_guild_visit(*guilds, 99, CHAR, 1, t));
  // Out of the guild's members, no guild.
  live()["guild"] = THEIRS;
  EXPECT_EQ(bank_guild_of(*guilds, live()), std::nullopt);
}

}  // namespace
}  // namespace ks2::server::accounts
