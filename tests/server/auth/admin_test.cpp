// The administration gate over the environment and the developer accounts; an account
// deleted whole, and its name registered again.
#include "server/auth/admin.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/text.h"
#include "rules/account/wire.h"
#include "rules/chat/chat.h"
#include "rules/common/table_file.h"
#include "rules/deific/board.h"
#include "rules/friends/messages.h"
#include "rules/friends/store.h"
#include "rules/guilds/store.h"
#include "rules/postbox.h"
#include "server/auth/bans.h"
#include "tests/server/accounts/bag_fixture.h"
#include "tests/server/auth/fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::auth {
namespace {

std::string identity_of(std::string_view name) {
  const rules::account::Identity id = rules::account::derive_identity(name);
  return core::text::hex(std::string_view(reinterpret_cast<const char*>(id.data()), id.size()));
}

TEST(AdminGate, SettingsAndDeveloperIdentities) {
  test::TempDir dir;
  test::ScopedEnv gms("KS2_GMS_PATH", (dir / "gms.json").string());
  rules::chat::testing::reload_settings();
  // The developer list is looked at no more than once a second: the test moves that clock.
  double now = 1000.0;
  rules::table_file::testing::set_clock([&] { return now; });
  dir.write("gms.json", R"({"accounts": ["dev"]})");
  const LoginIdentity dev(identity_of("dev")), other(identity_of("ann")), none("");
  struct Case {
    std::optional<const char*> admin, auth;
    bool dev, other, none;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, true, false, false}, {" OPEN ", std::nullopt, true, true, true},
      {"opened", std::nullopt, true, false, false},     {"1", std::nullopt, true, false, false},
      {std::nullopt, "off", true, true, true},          {std::nullopt, " NO ", true, true, true},
  };
  for (const Case& c : cases) {
    test::ScopedEnv admin("KS2_ADMIN", c.admin);
    test::ScopedEnv auth("KS2_AUTH", c.auth);
    EXPECT_EQ(admin_allowed(dev), c.dev) << c.admin.value_or("-") << " " << c.auth.value_or("-");
    EXPECT_EQ(admin_allowed(other), c.other) << c.admin.value_or("-") << " " << c.auth.value_or("-");
    EXPECT_EQ(admin_allowed(none), c.none) << c.admin.value_or("-") << " " << c.auth.value_or("-");
  }
  dir.write("gms.json", "{broken");
  std::filesystem::last_write_time(dir / "gms.json",
                                   std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
  now += 1.0;
  test::ScopedEnv admin("KS2_ADMIN", std::nullopt);
  test::ScopedEnv auth("KS2_AUTH", std::nullopt);
  EXPECT_FALSE(admin_allowed(dev)) << "an unreadable list opens the gate to nobody";
  rules::table_file::testing::set_clock(nullptr);
  rules::chat::testing::reload_settings();
}

// The account "dev2" with two characters beside the rig's own "Ab" (id 2), and the stores
// that keep a character's name, each in the test's folder.
struct WholeDeletion : accounts::test_fixture::BagRig {
  test_fixture::Rig auth;
  rules::friends::FriendStore friends{
      {.path = dir / "friends.json", .save_delay = 0, .write = {.sync = false}}};
  rules::guilds::GuildStore guilds{{.path = dir / "guilds.json", .save_delay = 0, .write = {.sync = false}}};
  rules::postbox::Postbox letters{dir / "postbox.json", 0.0, core::AtomicWriteOptions{.sync = false}};
  rules::deific::Board deific{dir / "deific_board.json"};
  accounts::NameCopies copies{.friends = &friends, .guilds = &guilds, .postbox = &letters, .deific = &deific};
  std::string key;
  std::int64_t orrin = 0, mara = 0;

  void SetUp() override {
    BagRig::SetUp();
    key = roster_key(auth.add("dev2"));
    orrin = core::as_whole(core::member(accounts::create_character(*rig, key, "Orrin", 0, 0), "id")).value();
    mara = core::as_whole(core::member(accounts::create_character(*rig, key, "Mara", 1, 1), "id")).value();
    const std::int64_t ab = accounts::test_fixture::CHAR;
    rules::friends::post(friends, ab, orrin, "Orrin", "Hello");
    guilds.edit([&](Json& d, bool& changed) {
      d["guilds"]["1"] = Json{{"id", 1},
                              {"name", "Wardens"},
                              {"founder", {{"id", ab}, {"name", "Ab"}}},
                              {"leader", {{"id", ab}, {"name", "Ab"}}},
                              {"members",
                               {{std::to_string(ab), {{"name", "Ab"}, {"rank", 0}}},
                                {std::to_string(mara), {{"name", "Mara"}, {"rank", 6}}}}}};
      changed = true;
    });
    letters.post(ab, orrin, "Orrin", "Hi", "A letter");
    deific.add_points(key, orrin, "Orrin", 10);
  }
  bool stores_know_them() {
    bool in_guild = false;
    guilds.read(
        [&](const Json& d) { in_guild = d["guilds"]["1"]["members"].contains(std::to_string(mara)); });
    return in_guild || !letters.box(orrin).empty() || !deific.ranking().empty() ||
           !rules::friends::unread(friends, orrin).empty() || !rig->characters_for(key).empty();
  }
};

// Only an account under a ban in force goes, and with it its characters, every store that
// kept their names told; the rig's own character stays.
TEST_F(WholeDeletion, OnlyABannedAccountGoesAndItsCharactersWithIt) {
  struct Case {
    const char* what;
    const char* name;
    std::optional<std::int64_t> ban_seconds;  // nothing: no ban; 0: for good
    std::optional<std::string_view> refusal;
  };
  const Case cases[] = {
      {"no such account", "nobody", std::nullopt, DELETE_NO_ACCOUNT},
      {"not banned", "dev2", std::nullopt, DELETE_NOT_BANNED},
      {"a ban run out", "dev2", -10, DELETE_NOT_BANNED},
      {"banned for good", "DEV2 ", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.ban_seconds) {
      ASSERT_TRUE(ban(*auth, "dev2", *c.ban_seconds, "cheating", "test"));
    }
    const AccountDeleted done = delete_account_whole(*auth, *rig, copies, c.name);
    EXPECT_EQ(done.refusal, c.refusal ? std::optional<std::string>(*c.refusal) : std::nullopt) << c.what;
    EXPECT_EQ(stores_know_them(), c.refusal.has_value()) << c.what;
    EXPECT_EQ(get(*auth, "dev2").has_value(), c.refusal.has_value()) << c.what;
    if (!c.refusal) {
      EXPECT_EQ(done.characters, (std::vector<std::string>{"Orrin", "Mara"})) << c.what;
    }
  }
  EXPECT_TRUE(rig->find_character(id, accounts::test_fixture::CHAR));
}

// A name registered again after its account went files its characters under a key of its
// own: the new roster is empty even while a character of the old key remains, and that key
// stays the old account's after the store is read again from its file.
TEST_F(WholeDeletion, ANameRegisteredAgainNeverReachesTheOldRoster) {
  ASSERT_TRUE(delete_account(*auth, "dev2"));  // the characters are left behind on purpose
  const std::string again = roster_key(auth.add("Dev2", "another1"));
  EXPECT_NE(again, key);
  EXPECT_TRUE(rig->characters_for(again).empty());
  EXPECT_EQ(rig->characters_for(key).size(), 2u);
  auth.open();
  EXPECT_EQ(roster_key(*get(*auth, "dev2")), again);
  EXPECT_FALSE(account_for_identity(*auth, key));
  // A third account of the name, after the second went too, meets neither roster.
  ASSERT_TRUE(delete_account(*auth, "dev2"));
  const std::string third = roster_key(auth.add("dev2"));
  EXPECT_NE(third, key);
  EXPECT_NE(third, again);
  // A name never deleted keeps the key its name derives, as the stored files have it.
  EXPECT_EQ(roster_key(auth.add("fresh")), identity_of("fresh"));
}

}  // namespace
}  // namespace ks2::server::auth
