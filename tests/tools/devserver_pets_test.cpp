// The development server's pets: the table and the battle pet's skills at entry, point
// buys within the free pool, renames by the nickname rule, Battle, Follow and release
// (refused for a locked pet), the skill tables by uid, and the lock behind the Vault's PIN;
// every answer read back with the client's own readers.
#include "tools/devserver/pets.h"

#include <gtest/gtest.h>

#include "client/net/session_consts.h"
#include "client/net/skill_tables.h"
#include "core/bytes.h"
#include "rules/common/data_dir.h"
#include "rules/pets/names.h"
#include "rules/pets/record.h"
#include "tests/support/temp_dir.h"

namespace ks2::devserver {
namespace {

namespace ns = client::net::session;
namespace rb = rules::bank;

class DevPetsTest : public ::testing::Test {
 protected:
  DevPetsTest() {
    dir.write("pets.json", R"({"pets": [{"id": 1, "name": "Meadow Hare", "file": 203, "rates": {"str": 1, "vit": 2, "dex": 3, "int": 1}},
                                       {"id": 2, "name": "Ember Fox", "file": 205, "rates": {"str": 3, "vit": 1, "dex": 2, "int": 2}}]})");
    rules::data_dir::set(dir.path());
    rules::pets::reset_cache();
  }
  ~DevPetsTest() override {
    rules::data_dir::reset();
    rules::pets::reset_cache();
  }
  std::vector<rules::pets::Pet> table(const Reply& r) {
    EXPECT_EQ(r.subop, ns::SUB_PET_LIST);
    return rules::pets::read_list_body(r.body).second;
  }
  std::uint32_t battle(const Reply& r) { return rules::pets::read_list_body(r.body).first; }
  test::TempDir dir;
  DevPets pets;
};

TEST_F(DevPetsTest, EntryPointsAndCommands) {
  const auto entry = pets.entry();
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
  // Points: within the pool they land; beyond it, for another pet or of nothing, refused.
  const auto buy = [&](std::uint32_t uid, std::uint16_t vit, std::uint16_t dex) {
    return pets.points(core::ByteWriter().u32(uid).u16(vit).u16(0).u16(0).u16(dex).take());
  };
  const std::uint32_t vit0 = list[0].vit;
  list = table(buy(DEV_HARE_UID, 2, 1).at(0));
  EXPECT_EQ(list[0].vit, vit0 + 2);
  EXPECT_EQ(list[0].points, 3u);
  for (const auto& refused : {buy(DEV_HARE_UID, 4, 0), buy(99, 1, 0), buy(DEV_HARE_UID, 0, 0)}) {
    EXPECT_EQ(table(refused.at(0))[0].points, 3u);
  }
  EXPECT_TRUE(pets.points(core::Bytes(11, 0)).empty());
  // Commands.
  const auto cmd = [&](std::uint32_t uid, std::uint32_t c) {
    return pets.command(core::ByteWriter().u32(uid).u32(c).take()).at(0);
  };
  EXPECT_EQ(battle(cmd(DEV_FOX_UID, ns::PET_CMD_BATTLE)), DEV_FOX_UID);
  EXPECT_EQ(battle(cmd(DEV_FOX_UID, ns::PET_CMD_STAND_DOWN)), 0u);
  EXPECT_TRUE(table(cmd(DEV_HARE_UID, ns::PET_CMD_FOLLOW))[0].following());
  EXPECT_FALSE(table(cmd(DEV_HARE_UID, ns::PET_CMD_UNFOLLOW))[0].following());
  // Skills by uid; 0 with no battle pet, or a pet not owned, gets nothing.
  EXPECT_EQ(pets.skills(core::ByteWriter().u32(DEV_FOX_UID).take()).size(), 1u);
  EXPECT_TRUE(pets.skills(core::ByteWriter().u32(0).take()).empty());
  EXPECT_TRUE(pets.skills(core::ByteWriter().u32(42).take()).empty());
}

TEST_F(DevPetsTest, RenamesAndTheLock) {
  const auto rename = [&](std::uint32_t uid, std::string_view name) {
    return pets.rename(rules::pets::rename_body(uid, name));
  };
  auto out = rename(DEV_FOX_UID, "Blaze");
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(table(out[0])[1].name, "Blaze");
  EXPECT_EQ(out[1].subop, ns::SUB_CHAT_NOTICE);
  out = rename(DEV_FOX_UID, "Ab");
  EXPECT_EQ(table(out[0])[1].name, "Blaze");
  // The lock: no PIN set, a wrong PIN, the right one; a locked pet is not released.
  const auto req = [](std::uint32_t action, std::uint32_t uid, std::string pin = {}) {
    return rb::parse_request(rb::request_body(action, uid, 0, pin));
  };
  const std::optional<std::string> pin{"2468"};
  EXPECT_EQ(pets.lock(req(rb::ACTION_PET_LOCK, DEV_FOX_UID), std::nullopt), rb::CODE_PET_NO_PIN);
  EXPECT_EQ(pets.lock(req(rb::ACTION_PET_LOCK, 77), pin), rb::CODE_NO_PET);
  EXPECT_EQ(pets.lock(req(rb::ACTION_PET_LOCK, DEV_FOX_UID), pin), rb::CODE_PET_LOCKED);
  EXPECT_TRUE(table(pets.list())[1].locked());
  EXPECT_EQ(table(pets.command(core::ByteWriter().u32(DEV_FOX_UID).u32(ns::PET_CMD_RELEASE).take()).at(0)).size(), 2u);
  EXPECT_EQ(pets.lock(req(rb::ACTION_PET_UNLOCK, DEV_FOX_UID, "1111"), pin), rb::CODE_WRONG_PIN);
  EXPECT_EQ(pets.lock(req(rb::ACTION_PET_UNLOCK, DEV_FOX_UID, "2468"), pin), rb::CODE_PET_UNLOCKED);
  EXPECT_EQ(table(pets.command(core::ByteWriter().u32(DEV_FOX_UID).u32(ns::PET_CMD_RELEASE).take()).at(0)).size(), 1u);
}

}  // namespace
}  // namespace ks2::devserver
