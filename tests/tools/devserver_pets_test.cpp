// The development server's pets on the character store: the table and the battle pet's
// skills at entry, point buys within the free pool, renames by the nickname rule, Battle,
// Follow and release (refused for a locked pet), the skill tables by uid and the lock
// behind the stored Vault PIN, whose wrong tries count towards the bank's lock; every
// request naming a pet the character does not own refused with the record unchanged; and
// a renamed pet's name and points kept when the server's stores are opened again. Every answer read back with
// the client's own readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "client/net/session/consts.h"
#include "client/net/skill_tables.h"
#include "core/bytes.h"
#include "rules/common/data_dir.h"
#include "rules/pets/names.h"
#include "rules/pets/record.h"
#include "server/accounts/bank_pin.h"
#include "server/accounts/lifecycle.h"
#include "server/accounts/pets.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_state.h"
#include "tools/devserver/pets.h"
#include "tools/devserver/store_pets.h"

namespace ks2::devserver {
namespace {

namespace ns = client::net::session;
namespace rb = rules::bank;
using core::Json;

const std::string ID(64, 'b');

class DevPetsTest : public ::testing::Test {
 protected:
  DevPetsTest() {
    dir.write(
        "pets.json",
        R"({"pets": [{"id": 1, "name": "Meadow Hare", "file": 203, "rates": {"str": 1, "vit": 2, "dex": 3, "int": 1}},
                                       {"id": 2, "name": "Ember Fox", "file": 205, "rates": {"str": 3, "vit": 1, "dex": 2, "int": 2}}]})");
    rules::data_dir::set(dir.path());
    rules::pets::reset_cache();
    open();
    who = {ID, make("Ash")};
    pets = std::make_unique<StoredPets>(*core, who);
  }
  ~DevPetsTest() override {
    pets.reset();
    core.reset();
    rules::data_dir::reset();
    rules::pets::reset_cache();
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
  std::vector<rules::pets::Pet> table(const Reply& r) {
    EXPECT_EQ(r.subop, ns::SUB_PET_LIST);
    return rules::pets::read_list_body(r.body).second;
  }
  std::uint32_t battle(const Reply& r) { return rules::pets::read_list_body(r.body).first; }
  std::vector<Reply> buy(std::uint32_t uid, std::uint16_t vit, std::uint16_t dex) {
    return pets->points(core::ByteWriter().u32(uid).u16(vit).u16(0).u16(0).u16(dex).take());
  }
  std::vector<Reply> cmd(std::uint32_t uid, std::uint32_t c) {
    return pets->command(core::ByteWriter().u32(uid).u32(c).take());
  }
  static rb::Request req(std::uint32_t action, std::uint32_t uid, std::string pin = {}) {
    return rb::parse_request(rb::request_body(action, uid, 0, pin));
  }

  test::TempDir dir, state;
  std::unique_ptr<ServerCore> core;
  StoredCharacter who;
  std::unique_ptr<StoredPets> pets;
};

TEST_F(DevPetsTest, EntryPointsAndCommands) {
  const auto entry = pets->entry();
  ASSERT_EQ(entry.size(), 2u);
  auto list = table(entry[0]);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].file, 203u);
  EXPECT_EQ(list[1].file, 205u);
  EXPECT_EQ(list[0].hp, list[0].max_hp);
  EXPECT_EQ(battle(entry[0]), DEV_HARE_UID);
  const auto skills = client::net::session::parse_pet_skill_table(entry[1].body);
  ASSERT_TRUE(skills);
  EXPECT_EQ(skills->uid, DEV_HARE_UID);
  EXPECT_EQ(skills->rows.size(), 2u);
  // Points: within the pool they land; beyond it or of nothing, refused whole.
  const std::uint32_t vit0 = list[0].vit;
  list = table(buy(DEV_HARE_UID, 2, 1).at(0));
  EXPECT_EQ(list[0].vit, vit0 + 2);
  EXPECT_EQ(list[0].points, 3u);
  for (const auto& refused : {buy(DEV_HARE_UID, 4, 0), buy(DEV_HARE_UID, 0, 0)}) {
    EXPECT_EQ(table(refused.at(0))[0].points, 3u);
  }
  EXPECT_TRUE(pets->points(core::Bytes(11, 0)).empty());
  // Commands, each kept on the record.
  EXPECT_EQ(battle(cmd(DEV_FOX_UID, ns::PET_CMD_BATTLE).at(0)), DEV_FOX_UID);
  EXPECT_EQ(stored(who.id)["active_pet"], DEV_FOX_UID);
  EXPECT_EQ(battle(cmd(DEV_FOX_UID, ns::PET_CMD_STAND_DOWN).at(0)), 0u);
  EXPECT_TRUE(table(cmd(DEV_HARE_UID, ns::PET_CMD_FOLLOW).at(0))[0].following());
  EXPECT_FALSE(table(cmd(DEV_HARE_UID, ns::PET_CMD_UNFOLLOW).at(0))[0].following());
  // Skills by uid; 0 with no battle pet gets nothing.
  EXPECT_EQ(pets->skills(core::ByteWriter().u32(DEV_FOX_UID).take()).size(), 1u);
  EXPECT_TRUE(pets->skills(core::ByteWriter().u32(0).take()).empty());
}

TEST_F(DevPetsTest, RenamesAndTheLock) {
  const auto rename = [&](std::uint32_t uid, std::string_view name) {
    return pets->rename(rules::pets::rename_body(uid, name));
  };
  auto out = rename(DEV_FOX_UID, "Blaze");
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(table(out[0])[1].name, "Blaze");
  EXPECT_EQ(out[1].subop, ns::SUB_CHAT_NOTICE);
  out = rename(DEV_FOX_UID, "Ab");
  EXPECT_EQ(table(out[0])[1].name, "Blaze");
  // The lock: no PIN set, then the stored PIN; a locked pet is not released, and while the
  // Vault has a PIN the release command (which carries none) is refused too.
  EXPECT_EQ(pets->lock(req(rb::ACTION_PET_LOCK, DEV_FOX_UID)), rb::CODE_PET_NO_PIN);
  set_pin(who.id, "2468");
  EXPECT_EQ(pets->lock(req(rb::ACTION_PET_LOCK, DEV_FOX_UID)), rb::CODE_PET_LOCKED);
  EXPECT_TRUE(table(pets->list())[1].locked());
  EXPECT_EQ(table(cmd(DEV_FOX_UID, ns::PET_CMD_RELEASE).at(0)).size(), 2u);
  EXPECT_EQ(pets->lock(req(rb::ACTION_PET_UNLOCK, DEV_FOX_UID, "1111")), rb::CODE_WRONG_PIN);
  EXPECT_TRUE(table(pets->list())[1].locked());
  EXPECT_EQ(pets->lock(req(rb::ACTION_PET_UNLOCK, DEV_FOX_UID, "2468")), rb::CODE_PET_UNLOCKED);
  EXPECT_EQ(table(cmd(DEV_FOX_UID, ns::PET_CMD_RELEASE).at(0)).size(), 2u) << "the Vault's PIN guards it";
  // A character whose Vault has no PIN releases an unlocked pet, and it stays gone.
  StoredPets open_pets(*core, {ID, make("Birch")});
  EXPECT_EQ(
      table(open_pets.command(core::ByteWriter().u32(DEV_FOX_UID).u32(ns::PET_CMD_RELEASE).take()).at(0))
          .size(),
      1u);
}

// Wrong PINs at a pet's unlock count towards the conversation's bank lock like the Vault's
// own: once it is locked, the right PIN unlocks no pet and the Vault stays shut.
TEST_F(DevPetsTest, WrongUnlockPinsLockTheBank) {
  set_pin(who.id, "2468");
  StoreBag bank(*core, who);
  pets = std::make_unique<StoredPets>(*core, who, &bank);
  ASSERT_EQ(pets->lock(req(rb::ACTION_PET_LOCK, DEV_FOX_UID)), rb::CODE_PET_LOCKED);
  for (std::int64_t i = 0; i < rb::MAX_FAILURES; ++i) {
    EXPECT_EQ(pets->lock(req(rb::ACTION_PET_UNLOCK, DEV_FOX_UID, "1111")), rb::CODE_WRONG_PIN);
  }
  EXPECT_TRUE(bank.bank_locked());
  EXPECT_EQ(pets->lock(req(rb::ACTION_PET_UNLOCK, DEV_FOX_UID, "2468")), rb::CODE_LOCKED);
  EXPECT_TRUE(table(pets->list())[1].locked());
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
      {"points", [&] { return table(buy(STRANGER, 1, 0).at(0)).size() == 2; }},
      {"battle", [&] { return battle(cmd(STRANGER, ns::PET_CMD_BATTLE).at(0)) == DEV_HARE_UID; }},
      {"stand down", [&] { return battle(cmd(STRANGER, ns::PET_CMD_STAND_DOWN).at(0)) == DEV_HARE_UID; }},
      {"follow",
       [&] {
         const auto list = table(cmd(STRANGER, ns::PET_CMD_FOLLOW).at(0));
         return std::ranges::none_of(list, [](const rules::pets::Pet& p) { return p.following(); });
       }},
      {"release", [&] { return table(cmd(STRANGER, ns::PET_CMD_RELEASE).at(0)).size() == 2; }},
      {"rename", [&] { return pets->rename(rules::pets::rename_body(STRANGER, "Blaze")).size() == 2; }},
      {"skills", [&] { return pets->skills(core::ByteWriter().u32(STRANGER).take()).empty(); }},
      {"name", [&] { return !pets->name_of(STRANGER); }},
      {"lock", [&] { return pets->lock(req(rb::ACTION_PET_LOCK, STRANGER)) == rb::CODE_NO_PET; }},
      {"unlock", [&] { return pets->lock(req(rb::ACTION_PET_UNLOCK, STRANGER, "2468")) == rb::CODE_NO_PET; }},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.refused()) << c.what;
    EXPECT_EQ(stored(who.id), before) << c.what;
  }
}

TEST_F(DevPetsTest, ARenamedPetAndItsPointsOutliveARestart) {
  pets->rename(rules::pets::rename_body(DEV_HARE_UID, "Clover"));
  const std::uint32_t vit = table(buy(DEV_HARE_UID, 2, 1).at(0))[0].vit;
  pets.reset();
  core->flush();
  core.reset();
  open();
  pets = std::make_unique<StoredPets>(*core, who);
  EXPECT_FALSE(core->call([&] { return seed_pets(core->characters(), who); })) << "the pets are given once";
  const auto list = table(pets->list());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "Clover");
  EXPECT_EQ(list[0].vit, vit);
  EXPECT_EQ(list[0].points, 3u);
}

// A character stored before it had pets gets them at its next entry, once; one that
// released them all does not get them back.
TEST_F(DevPetsTest, PetsAreGivenOnce) {
  const std::int64_t older = core->call([&] {
    return server::accounts::create_character(core->characters(), ID, "Cedar", 0, 0)["id"]
        .get<std::int64_t>();
  });
  StoredPets older_pets(*core, {ID, older});
  EXPECT_TRUE(table(older_pets.list()).empty());
  EXPECT_TRUE(core->call([&] { return seed_pets(core->characters(), {ID, older}); }));
  EXPECT_EQ(table(older_pets.list()).size(), 2u);
  for (const std::uint32_t uid : {DEV_HARE_UID, DEV_FOX_UID}) {
    older_pets.command(core::ByteWriter().u32(uid).u32(ns::PET_CMD_RELEASE).take());
  }
  EXPECT_FALSE(core->call([&] { return seed_pets(core->characters(), {ID, older}); }));
  EXPECT_TRUE(table(older_pets.list()).empty());
  EXPECT_FALSE(core->call([&] { return seed_pets(core->characters(), {ID, 999}); })) << "no such character";
}

}  // namespace
}  // namespace ks2::devserver
