// The developer accounts: the names gms.json lists are no player's to register or to give a
// character, the server makes the developer account itself, and an account that merely bears
// a listed name (one stored before the names were held) has no developer rights.
#include "server/auth/developers.h"

#include <gtest/gtest.h>

#include "core/text.h"
#include "rules/charnames.h"
#include "rules/chat/chat.h"
#include "rules/gm.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/character/renames.h"
#include "server/accounts/store/services.h"
#include "server/auth/admin.h"
#include "server/auth/passwords.h"
#include "tests/server/accounts/bag_fixture.h"
#include "tests/server/auth/fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::auth {
namespace {

// A moderators' file naming the developer account devgm and the moderator Modra, with an
// account store and a character store beside it.
struct Listed : accounts::test_fixture::BagRig {
  test_fixture::Rig auth;

  void SetUp() override {
    BagRig::SetUp();
    put_json("gms.json", Json::parse(R"({"accounts": ["devgm"], "names": ["Modra"]})"));
    rules::chat::testing::reload_settings();
  }
  void TearDown() override {
    rules::chat::testing::reload_settings();
    BagRig::TearDown();
  }
  // An account stored under `name` as one registered before the names were held: made under
  // another name and moved.
  Json stored_before(const std::string& name) {
    auth.add("zzold");
    (*auth).edit([&](Json& doc, bool& changed) {
      Json r = doc["accounts"]["zzold"];
      r["name"] = name;
      doc["accounts"].erase("zzold");
      doc["accounts"][name] = r;
      changed = true;
    });
    return *get(*auth, name);
  }
};

TEST_F(Listed, NoPlayerTakesAListedNameForAnAccountOrACharacter) {
  struct Case {
    const char* name;
    bool listed;
  };
  const Case cases[] = {{"devgm", true}, {"DevGM", true}, {" DEVGM ", true}, {"Dev_GM", true},
                        {"modra", true}, {"MODRA", true}, {"devgm2", false}, {"Modran", false}};
  for (const Case& c : cases) {
    const Answer reg =
        register_account(*auth, c.name, c.name + std::string("@example.org"), "secret1", false);
    EXPECT_EQ(reg.code, c.listed ? REFUSE_TAKEN : OK) << c.name;
    const auto created = accounts::new_name_refusal(*rig, core::text::strip(c.name));
    EXPECT_EQ(created == std::string(rules::charnames::NOT_ALLOWED_LINE), c.listed) << c.name;
    const auto renamed =
        accounts::rename_refusal(*rig, id, accounts::test_fixture::CHAR, core::text::strip(c.name));
    EXPECT_EQ(renamed == std::string(rules::charnames::NOT_ALLOWED_LINE), c.listed) << c.name;
  }
}

TEST_F(Listed, TheServerMakesTheDeveloperAccountAndOnlyThatHasTheRights) {
  EXPECT_FALSE(open_developer_account(*auth, "devgm", "short").ok);
  EXPECT_FALSE(open_developer_account(*auth, "ann", "gmsecret1").ok) << "not a listed name";
  const DeveloperOpened made = open_developer_account(*auth, "DevGM", "gmsecret1");
  ASSERT_TRUE(made.ok) << made.line;
  const Json record = *get(*auth, "devgm");
  EXPECT_TRUE(record.value("verified", false));
  EXPECT_TRUE(check_password(record, "gmsecret1"));
  const std::string key = roster_key(record);
  EXPECT_TRUE(rules::gm::is_gm_identity(key));
  EXPECT_TRUE(admin_allowed(LoginIdentity(key)));
  // Started again with another password, the account takes it.
  EXPECT_TRUE(open_developer_account(*auth, "devgm", "gmsecret2").ok);
  EXPECT_TRUE(check_password(*get(*auth, "devgm"), "gmsecret2"));
  // The developer character is a moderator on the developer identity the store names, not
  // on a player's (the character store's rig answers its own identities).
  const Json vesper = Json{{"name", "Vesper"}, {"gm", true}};
  rig.gm_identities.insert(key);
  EXPECT_TRUE(accounts::is_moderator(*rig, key, vesper));
  EXPECT_FALSE(accounts::is_moderator(*rig, id, vesper));
}

TEST_F(Listed, AnAccountStoredUnderAListedNameBeforeGetsNoRights) {
  const Json old = stored_before("devgm");
  const std::string key = roster_key(old);
  EXPECT_FALSE(rules::gm::is_gm_identity(key));
  {
    test::ScopedEnv admin("KS2_ADMIN", std::nullopt);
    EXPECT_FALSE(admin_allowed(LoginIdentity(key)));
  }
  // The character store asks the account store's check (the library's own answer).
  EXPECT_FALSE(accounts::default_is_gm_identity(key));
  // The server does not take it over: it stays its owner's, with no rights, as stored.
  const DeveloperOpened refused = open_developer_account(*auth, "devgm", "gmsecret1");
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.line.find("ban and delete"), std::string::npos) << refused.line;
  EXPECT_TRUE(check_password(*get(*auth, "devgm"), "secret1"));
  EXPECT_FALSE(rules::gm::is_gm_identity(key));
}

}  // namespace
}  // namespace ks2::server::auth
