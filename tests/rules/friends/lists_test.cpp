/*
 * Checks the buddy, guest and block lists, the answers an add can get, and the lines shown for
 * them. A link is stored on the side that made it; the guest list is worked out from other
 * characters' links, less those the owner lists or blocks. Each test drives a store on a scratch
 * file and reads results through the list calls or from the file itself.
 */
#include "rules/friends/lists.h"

#include <gtest/gtest.h>

#include "rules/friends/messages.h"
#include "tests/rules/friends/fixture.h"

namespace ks2::rules::friends {
namespace {

using namespace test_fixture;
using Ids = std::vector<std::int64_t>;

TEST(FriendLists, TabsAndRelationsThroughAddRemoveBlockAndUnblock) {
  Friends f;
  EXPECT_EQ(add(*f, 1, 2, 10.0), ADDED);
  EXPECT_EQ(buddies(*f, 1), Ids{2});
  EXPECT_EQ(guests(*f, 2), Ids{1});
  EXPECT_EQ(relation(*f, 1, 2), BUDDY);
  EXPECT_EQ(relation(*f, 2, 1), GUEST);
  EXPECT_EQ(add(*f, 2, 1, 20.0), ADDED);
  // Once 1 has added 2 back, 2 moves from the guest list to the buddy list, so the guest list is
  // empty.
  EXPECT_EQ(guests(*f, 1), Ids{});
  EXPECT_EQ(relation(*f, 1, 2), MUTUAL);
  // A removes B: B is back on A's Guest tab at the place of its own add.
  EXPECT_TRUE(remove(*f, 1, 2));
  EXPECT_FALSE(remove(*f, 1, 2));
  EXPECT_EQ(guests(*f, 1), Ids{2});
  // A blocks B: Block tab, B's waiting messages to A dropped, A's to B kept.
  post(*f, 1, 2, "Bo", "from b", 30.0);
  // The first id is the receiver and the second the sender, so this message waits in 2's box and
  // survives the block, while the one above is dropped from 1's box.
  post(*f, 2, 1, "Ann", "from a", 30.0);
  EXPECT_TRUE(block(*f, 1, 2, 40.0));
  EXPECT_FALSE(block(*f, 1, 2, 41.0));
  // Blocking oneself is refused with false, just like blocking someone twice.
  EXPECT_FALSE(block(*f, 1, 1, 41.0));
  EXPECT_EQ(blocked(*f, 1), Ids{2});
  EXPECT_EQ(guests(*f, 1), Ids{});
  // The block hides 2 from 1's guest list but leaves 2's own link in place, which is why 2's add
  // further down answers ALREADY.
  EXPECT_EQ(buddies(*f, 2), Ids{1});
  EXPECT_TRUE(unread(*f, 1).empty());
  EXPECT_EQ(unread(*f, 2).size(), 1u);
  EXPECT_TRUE(related(*f, 1, 2));
  EXPECT_TRUE(blocked_either(*f, 2, 1));
  EXPECT_EQ(add(*f, 1, 2), BLOCKED_THEM);
  EXPECT_EQ(add(*f, 2, 1), ALREADY) << "B still lists A";
  EXPECT_EQ(add(*f, 3, 1), ADDED);
  EXPECT_TRUE(block(*f, 1, 3, 50.0));
  EXPECT_EQ(add(*f, 4, 1), ADDED);
  // Character 3 has to drop its own link first; otherwise its add would answer ALREADY and the
  // block would not show.
  EXPECT_TRUE(remove(*f, 3, 1));
  EXPECT_EQ(add(*f, 3, 1), NO_ADDS) << "blocked by A";
  // Unblock: B stands on A's Guest tab, not its Buddy tab.
  EXPECT_TRUE(unblock(*f, 1, 2));
  EXPECT_FALSE(unblock(*f, 1, 2));
  // 2 added at time 20 and stands before 4, whose add came later. 3 is still blocked and has
  // removed its link, so it is missing here.
  EXPECT_EQ(guests(*f, 1), (Ids{2, 4}));
  EXPECT_EQ(buddies(*f, 1), Ids{});
  EXPECT_FALSE(related(*f, 1, 5));
}

// Several reasons to refuse can hold at once, and the cases fix which one is told: the asker's own
// block comes before the other side's refusal, and ALREADY comes before both a full list and a
// block by the other side.
TEST(FriendLists, AddRefusalsInTheirOrder) {
  struct Case {
    const char* name;
    std::int64_t buddies;  // how many the asker lists already
    bool blocks_them, they_block, adds_off, already;
    std::int64_t code;
  };
  const std::vector<Case> cases{
      {"plain", 0, false, false, false, false, ADDED},
      {"the 50th", 49, false, false, false, false, ADDED},
      {"the 51st", 50, false, false, false, false, FULL},
      {"full but already", 50, false, false, false, true, ALREADY},
      {"adds off", 0, false, false, true, false, NO_ADDS},
      {"they block", 0, false, true, false, false, NO_ADDS},
      {"they block after the add", 0, false, true, false, true, ALREADY},
      {"asker blocks", 0, true, true, true, false, BLOCKED_THEM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Friends f;
    // The link to 2 counts towards the number of buddies: for "full but already", 49 fillers and
    // that link make 50.
    const std::int64_t extra = c.already ? 1 : 0;
    for (std::int64_t i = 0; i < c.buddies - extra; ++i) ASSERT_EQ(add(*f, 1, 100 + i, 1.0), ADDED);
    if (c.already) {
      ASSERT_EQ(add(*f, 1, 2, 1.0), ADDED);
    }
    // The blocks and settings come after the adds above, since with them in place the link to 2
    // could not be made.
    if (c.blocks_them) block(*f, 1, 2);
    if (c.they_block) block(*f, 2, 1);
    if (c.adds_off) set_settings(*f, 2, false, false);
    EXPECT_EQ(add(*f, 1, 2), c.code);
  }
  Friends f;
  EXPECT_EQ(add(*f, 7, 7), SELF);
}

TEST(FriendLists, OrderOfEqualTimesSettingsAndLines) {
  Friends f;
  add(*f, 1, 9, 5.0);
  add(*f, 1, 3, 5.0);
  add(*f, 1, 4, 2.0);
  // 4 has the earliest time. 9 and 3 share a time, so 9, added first, stays ahead.
  EXPECT_EQ(buddies(*f, 1), (Ids{4, 9, 3})) << "equal times in document order";
  add(*f, 9, 2, 5.0);
  add(*f, 3, 2, 5.0);
  // Guests come from different characters' links, so here the lower id settles a tie even though 9
  // added first.
  EXPECT_EQ(guests(*f, 2), (Ids{3, 9})) << "equal times: lower id first";
  EXPECT_TRUE(allows_adds(*f, 1));
  EXPECT_FALSE(refuses_messages(*f, 1));
  set_settings(*f, 1, false, true);
  const std::string once = f.bytes();
  // The fixture saves at every change, so an unchanged write time shows that the second call saved
  // nothing.
  const auto stamp = fs::last_write_time(f.path());
  set_settings(*f, 1, false, true);
  EXPECT_EQ(fs::last_write_time(f.path()), stamp) << "an equal row saves nothing";
  EXPECT_EQ(f.bytes(), once);
  EXPECT_FALSE(allows_adds(*f, 1));
  EXPECT_TRUE(refuses_messages(*f, 1));

  const std::pair<std::int64_t, const char*> lines[] = {{ADDED, "You have added Bo."},
                                                        {FULL, "Your friends list is full."},
                                                        {ADDED_YOU, "Bo has added you."},
                                                        {0, ""},
                                                        {18, ""}};
  for (const auto& [code, text] : lines) EXPECT_EQ(line(code, "Bo"), text);
  // With no name given, the line falls back to "That player".
  EXPECT_EQ(line(ADDED), "You have added That player.");
  // A name that looks like the placeholder is put in as it stands and not filled in a second time.
  EXPECT_EQ(line(REMOVED, "{name}"), "{name} has been removed from your friends.");
  EXPECT_EQ(list_name("Playername"), "1 - Playername");
}

TEST(FriendLists, TheBlockLookUpReadsTheHeldDocumentInsideItsHotInterval) {
  // The third argument is a hot interval of 60 seconds, far longer than the test runs, so time
  // passing cannot cause the fresh look at the file.
  Friends f({}, 0.0, 60.0);
  EXPECT_FALSE(blocks(*f, 1, 2));
  f.dir.write("friends.json", R"({"blocks": {"1": {"2": 1}}})");
  EXPECT_FALSE(blocks(*f, 1, 2)) << "no look at the file inside the interval";
  // This read picks up the edited file and replaces the held document, which is why the same block
  // look-up changes its answer on the next line.
  EXPECT_EQ(blocked(*f, 1), Ids{2}) << "other reads look";
  EXPECT_TRUE(blocks(*f, 1, 2)) << "the held document is the new one";
  block(*f, 3, 4);
  EXPECT_TRUE(blocks(*f, 3, 4)) << "changes made here show at once";
}

}  // namespace
}  // namespace ks2::rules::friends
