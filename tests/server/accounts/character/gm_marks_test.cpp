#include "server/accounts/character/gm_marks.h"

#include <gtest/gtest.h>

#include "rules/chat/chat.h"
#include "rules/gm.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/store/services.h"
#include "tests/server/accounts/fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;

// A character marked as the developer's counts only on a developer account: a stranger's
// (an account no longer listed, or a folder's leftover) loses the mark, logged and saved,
// and the developer's own keeps it.
TEST(GmMarks, AStrangersMarkIsClearedAndTheDevelopersKept) {
  Rig rig;
  rig.gm_identities = {identity('g')};
  ASSERT_TRUE(ensure_gm_character(*rig, identity('g')));
  create_character(*rig, identity('s'), "Stranger", 0, 0);
  create_character(*rig, identity('s'), "Plain", 0, 0);
  rig->accounts()[identity('s')][0]["gm"] = true;
  rig->accounts()[identity('s')][0]["level"] = 160;
  rig->save(identity('s'));
  test::LogCapture log;
  EXPECT_EQ(clear_stranger_gm_marks(*rig), 1u);
  EXPECT_TRUE(log.contains("held the developer's mark on no developer account: cleared", "ks2.accounts"));
  EXPECT_FALSE(rules::gm::is_gm_char(rig->characters_for(identity('s'))[0]));
  EXPECT_EQ(rig->characters_for(identity('s'))[0]["level"], 160) << "only the mark goes";
  EXPECT_TRUE(rules::gm::is_gm_char(rig->characters_for(identity('g'))[0]));
  // Saved: a store opened again finds no mark, and a second pass clears nothing.
  rig.advance(3.0);
  rig.open();
  EXPECT_FALSE(rules::gm::is_gm_char(rig->characters_for(identity('s'))[0]));
  EXPECT_EQ(clear_stranger_gm_marks(*rig), 0u);
}

// Any truthy mark is the mark: each is cleared on a stranger's character, with its line, and
// the developer's bars it brought go back to the character's own; a falsy one is left.
TEST(GmMarks, EveryTruthyMarkOfAStrangerGoesAndTheBarsItBroughtWithIt) {
  struct Case {
    Json mark;
    bool cleared;
  };
  const Case cases[] = {
      {true, true},   {1, true},  {"yes", true}, {Json::array({1}), true}, {2.5, true},
      {false, false}, {0, false}, {"", false},   {nullptr, false},         {Json::array(), false}};
  for (const Case& c : cases) {
    Rig rig;
    create_character(*rig, identity('s'), "Stranger", 0, 0);
    Json& stored = rig->accounts()[identity('s')][0];
    const Maxima own = rig->services().char_stats(stored);
    stored["gm"] = c.mark;
    stored["hp"] = rules::gm::STATS.max_hp;
    stored["mp"] = rules::gm::STATS.max_mp;
    rig->save(identity('s'));
    test::LogCapture log;
    EXPECT_EQ(clear_stranger_gm_marks(*rig), c.cleared ? 1u : 0u) << c.mark.dump();
    EXPECT_EQ(log.contains("held the developer's mark on no developer account: cleared", "ks2.accounts"),
              c.cleared)
        << c.mark.dump();
    const Json after = rig->characters_for(identity('s'))[0];
    EXPECT_FALSE(rules::gm::is_gm_char(after)) << c.mark.dump();
    if (!c.cleared) continue;
    EXPECT_FALSE(after.contains("gm")) << c.mark.dump();
    EXPECT_EQ(after["hp"], own.max_hp) << c.mark.dump();
    EXPECT_EQ(after["mp"], own.max_mp) << c.mark.dump();
  }
}

// Rights come from the operator alone: on an account that is no developer account, neither a
// mark nor a name the moderators' list holds makes a moderator (the name is logged at the
// start); on the developer account both do.
TEST(GmMarks, OnlyADeveloperAccountsCharacterIsAModerator) {
  Rig rig;
  test::ScopedEnv gms{"KS2_GMS_PATH", (rig.dir / "gms.json").string()};
  core::write_atomic(rig.dir / "gms.json", R"({"accounts": ["dev"], "names": ["Vesper", "Modra"]})");
  rules::chat::testing::reload_settings();
  rig.gm_identities = {identity('g')};
  create_character(*rig, identity('g'), "Modra", 0, 0);
  create_character(*rig, identity('s'), "Vesper", 0, 0);
  const Json marked = Json{{"name", "Vesper"}, {"gm", "yes"}};
  const Json named = Json{{"name", "Vesper"}};
  EXPECT_FALSE(is_moderator(*rig, identity('s'), marked));
  EXPECT_FALSE(is_moderator(*rig, identity('s'), named));
  EXPECT_FALSE(is_moderator(*rig, identity('s'), Json{{"name", "Plain"}, {"gm", 1}}));
  EXPECT_TRUE(is_moderator(*rig, identity('g'), Json{{"name", "Modra"}}));
  EXPECT_TRUE(is_moderator(*rig, identity('g'), Json{{"name", "Other"}, {"gm", true}}));
  test::LogCapture log;
  EXPECT_EQ(clear_stranger_gm_marks(*rig), 0u);
  EXPECT_TRUE(log.contains("(Vesper)", "ks2.accounts"));
  EXPECT_TRUE(log.contains("is named in the moderators' list on no developer account", "ks2.accounts"));
  EXPECT_FALSE(log.contains("(Modra)", "ks2.accounts"));
  rules::chat::testing::reload_settings();
}

}  // namespace
}  // namespace ks2::server::accounts
