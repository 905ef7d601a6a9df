// The development pets on the character store, told by the server library's entry pushes:
// the table and the battle pet's skills at entry; a pet the character does not own named by
// no one, the record unchanged; and the pets kept when the server's stores are opened again. Every answer
// read back with the client's own readers. (The lock behind the Vault's PIN is the bank row's.)
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "client/net/session/consts.h"
#include "client/net/skill_tables.h"
#include "core/bytes.h"
#include "rules/common/data_dir.h"
#include "rules/pets/record.h"
#include "rules/skills/skills.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/money/bank_pin.h"
#include "server/accounts/pets/pets.h"
#include "server/serve/entry.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_state.h"
#include "tools/devserver/pets.h"

namespace ks2::devserver {
namespace {

namespace ns = client::net::session;
namespace rb = rules::bank;
using core::Json;
using server::serve::Answer;

const std::string ID(64, 'b');

class DevPetsTest : public ::testing::Test {
 protected:
  DevPetsTest() {
    dir.write(
        "pets.json",
        R"({"pets": [{"id": 1, "name": "Meadow Hare", "file": 203, "rates": {"str": 1, "vit": 2, "dex": 3, "int": 1}, "skills": [1, 2]},
                                       {"id": 2, "name": "Ember Fox", "file": 205, "rates": {"str": 3, "vit": 1, "dex": 2, "int": 2}, "skills": [1, 3]}]})");
    dir.write("skills.json", R"({"skills": [{"id": 1, "name": "Spark", "rank": 1},
                                           {"id": 2, "name": "Mend", "kind": "heal", "rank": 1},
                                           {"id": 3, "name": "Ward", "kind": "buff", "rank": 2}]})");
    rules::data_dir::set(dir.path());
    rules::pets::reset_cache();
    rules::skills::testing::reset();
    open();
    who = {ID, make("Ash")};
  }
  ~DevPetsTest() override {
    core.reset();
    rules::data_dir::reset();
    rules::pets::reset_cache();
    rules::skills::testing::reset();
  }
  void open() { core = std::make_unique<ServerCore>(test::test_core(state.path())); }
  // A stored character of the account, given its pets.
  std::int64_t make(const std::string& name) {
    return core->call([&] {
      const std::int64_t id =
          server::accounts::create_character(core->characters(), ID, name, 0, 0)["id"].get<std::int64_t>();
      EXPECT_TRUE(seed_pets(core->characters(), {ID, id}));
      return id;
    });
  }
  void set_pin(std::int64_t id, const std::string& pin) {
    core->call([&] { server::accounts::set_bank_pin(core->characters(), ID, id, rb::make_pin(pin)); });
  }
  Json stored(std::int64_t id) {
    return core->call([&] { return *core->characters().find_character(ID, id); });
  }
  // The pet table push of `id` from its stored page.
  Answer list(std::int64_t id) {
    return core->call([&] { return server::serve::pet_table(core->characters(), ID, id); });
  }
  // The pet table and the battle pet's skill table, as the entry sends them.
  std::vector<Answer> entry() {
    return core->call([&] { return server::serve::pets_entry(core->characters(), ID, who.id); });
  }
  std::vector<rules::pets::Pet> table(const Answer& r) {
    EXPECT_EQ(r.sub, ns::SUB_PET_LIST);
    return rules::pets::read_list_body(r.body).second;
  }
  std::uint32_t battle(const Answer& r) { return rules::pets::read_list_body(r.body).first; }
  // A command as the request layer works it, on the store.
  void cmd(std::uint32_t uid, std::uint32_t c) {
    core->call([&] { server::accounts::command_pet(core->characters(), ID, who.id, uid, c); });
  }

  test::TempDir dir, state;
  std::unique_ptr<ServerCore> core;
  StoredCharacter who;
};

// The entry tells the pet table and the battle pet's skill table: the skills its species
// opens at its level (the hare at 12 casts only its first, Spark, at skill level 3).
TEST_F(DevPetsTest, TheEntryTellsTheTableAndTheBattlePetsSkills) {
  const auto told = entry();
  ASSERT_EQ(told.size(), 2u);
  auto rows = table(told[0]);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].file, 203u);
  EXPECT_EQ(rows[1].file, 205u);
  EXPECT_EQ(rows[0].hp, rows[0].max_hp);
  EXPECT_EQ(battle(told[0]), DEV_HARE_UID);
  const auto skills = client::net::session::parse_pet_skill_table(told[1].body);
  ASSERT_TRUE(skills);
  EXPECT_EQ(skills->uid, DEV_HARE_UID);
  EXPECT_EQ(skills->level, 3u);
  ASSERT_EQ(skills->rows.size(), 1u);
  EXPECT_EQ(skills->rows[0].name, "Spark");
  // With no battle pet the entry tells the table alone.
  cmd(DEV_HARE_UID, ns::PET_CMD_STAND_DOWN);
  EXPECT_EQ(entry().size(), 1u);
}

// Every request naming a uid the character's page does not hold: refused, the record as
// it was.
TEST_F(DevPetsTest, RequestsForAPetNotOwnedChangeNothing) {
  constexpr std::uint32_t STRANGER = 77;
  set_pin(who.id, "2468");
  const Json before = stored(who.id);
  const struct Case {
    const char* what;
    std::function<bool()> refused;
  } cases[] = {
      {"name",
       [&] {
         return !core->call(
             [&] { return server::accounts::named_pet(core->characters(), ID, who.id, STRANGER); });
       }},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.refused()) << c.what;
    EXPECT_EQ(stored(who.id), before) << c.what;
  }
}

TEST_F(DevPetsTest, ThePetsOutliveARestart) {
  cmd(DEV_FOX_UID, ns::PET_CMD_FOLLOW);
  core->flush();
  core.reset();
  open();
  EXPECT_FALSE(core->call([&] { return seed_pets(core->characters(), who); })) << "the pets are given once";
  const auto held = table(list(who.id));
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(held[0].name, "Meadow Hare");
  EXPECT_TRUE(held[1].following());
}

// A character stored before it had pets gets them at its next entry, once; one that
// released them all does not get them back.
TEST_F(DevPetsTest, PetsAreGivenOnce) {
  const std::int64_t older = core->call([&] {
    return server::accounts::create_character(core->characters(), ID, "Cedar", 0, 0)["id"]
        .get<std::int64_t>();
  });
  EXPECT_TRUE(table(list(older)).empty());
  EXPECT_TRUE(core->call([&] { return seed_pets(core->characters(), {ID, older}); }));
  EXPECT_EQ(table(list(older)).size(), 2u);
  for (const std::uint32_t uid : {DEV_HARE_UID, DEV_FOX_UID}) {
    core->call(
        [&] { server::accounts::command_pet(core->characters(), ID, older, uid, ns::PET_CMD_RELEASE); });
  }
  EXPECT_FALSE(core->call([&] { return seed_pets(core->characters(), {ID, older}); }));
  EXPECT_TRUE(table(list(older)).empty());
  EXPECT_FALSE(core->call([&] { return seed_pets(core->characters(), {ID, 999}); })) << "no such character";
}

}  // namespace
}  // namespace ks2::devserver
