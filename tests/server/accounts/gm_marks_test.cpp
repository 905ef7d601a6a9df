#include "server/accounts/gm_marks.h"

#include <gtest/gtest.h>

#include "rules/gm.h"
#include "server/accounts/lifecycle.h"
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

}  // namespace
}  // namespace ks2::server::accounts
