// The friends of the players in play on a real character store and friend store: a card
// is found before a stored character of its name and is met anywhere, the tabs mark online
// only the players in play, and a character coming into play or leaving it refreshes the
// tabs of the players in play that show it, with the buddy's line to those that list it.
#include "server/world/friends.h"

#include <gtest/gtest.h>

#include "proto/messages.h"
#include "rules/chat/chat.h"
#include "rules/friends/bonds.h"
#include "rules/friends/lists.h"
#include "rules/friends/messages.h"
#include "rules/friends/wire.h"
#include "server/accounts/lifecycle.h"
#include "tests/server/accounts/fixture.h"

namespace ks2::server::world {
namespace {

namespace fr = rules::friends;
namespace wf = friends;
using accounts::test_fixture::identity;
using accounts::test_fixture::Rig;

struct WorldFriends : ::testing::Test {
  Rig rig;
  fr::FriendStore store{{.path = rig.dir.path() / "friends.json", .save_delay = 0.0}};
  Players players;
  wf::Reach r{*rig.store, store, players};
  std::int64_t ash = 0, bo = 0;
  static constexpr std::int64_t CARD = 1900001;
  void SetUp() override {
    ash = accounts::create_character(*rig, identity('a'), "Ash", 0, 0)["id"].get<std::int64_t>();
    bo = accounts::create_character(*rig, identity('b'), "Bo", 0, 0)["id"].get<std::int64_t>();
    // A card under a stored character's name: the card is the one a look-up finds.
    accounts::create_character(*rig, identity('c'), "Sable", 0, 0);
    wf::keep_card(store, {CARD, "Sable", 12, 0, 1, 1, 3, "Amber Wardens"});
  }
};

TEST_F(WorldFriends, ACardIsFoundFirstAndMetAnywhere) {
  EXPECT_EQ(wf::find(r, 0, "sable")->id, CARD);
  EXPECT_EQ(wf::find(r, CARD)->guild, "Amber Wardens");
  EXPECT_EQ(wf::find(r, bo)->name, "Bo");
  EXPECT_FALSE(wf::find(r, 0, "Nobody"));
  players.enter({.character = ash, .name = "Ash", .spot = {1, 0, 0}});
  const auto codes = [](const std::vector<Push>& out) { return fr::parse_notice(out.at(0).body).code; };
  EXPECT_EQ(codes(wf::add(r, ash, "Ash", CARD)), fr::ADDED);
  EXPECT_EQ(codes(wf::add(r, ash, "Ash", bo)), fr::NOT_HERE);  // a stored stranger out of play
}

TEST_F(WorldFriends, TheTabsMarkOnlineThePlayersInPlay) {
  fr::add(store, ash, bo);
  fr::add(store, ash, CARD);
  fr::add(store, ash, 555);  // nobody: on no tab
  players.enter({.character = bo, .name = "Bo"});
  const fr::Lists l = wf::lists(r, ash);
  EXPECT_EQ(l.buddies, (std::vector<fr::Entry>{{static_cast<std::uint32_t>(bo), "Bo", true},
                                               {static_cast<std::uint32_t>(CARD), "Sable", false}}));
}

TEST_F(WorldFriends, ComingAndGoingIsToldToThoseWhoseTabsShowIt) {
  fr::add(store, bo, ash);  // Bo lists Ash as a buddy; Ash sees Bo as a guest
  players.enter({.character = bo, .name = "Bo"});
  for (const bool came : {true, false}) {
    SCOPED_TRACE(came);
    wf::tell_related(r, ash, "Ash", came);
    const auto told = players.take(bo);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].sub, proto::SUB_FRIEND_LIST);
    const auto line = rules::chat::parse_line(told[1].body);
    EXPECT_EQ(line->channel, rules::chat::SYSTEM);
    EXPECT_EQ(line->text, came ? fr::online_line(fr::level_of(store, bo, ash), "Ash")
                               : fr::offline_line(fr::level_of(store, bo, ash), "Ash"));
  }
  // Ash's own tabs show Bo only as a guest: Bo's coming refreshes them without a line.
  players.enter({.character = ash, .name = "Ash"});
  wf::tell_related(r, bo, "Bo", true);
  const auto told = players.take(ash);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].sub, proto::SUB_FRIEND_LIST);
}

}  // namespace
}  // namespace ks2::server::world
