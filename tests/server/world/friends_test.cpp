// The friends of the players in play on a real character store and friend store: a card
// is found before a stored character of its name and is met anywhere, the tabs mark online
// only the players in play, and a character coming into play or leaving it refreshes the
// tabs of the players in play that show it, with the buddy's line to those that list it;
// what others' adds and deletes leave a receiver is bounded by their pace.
#include "server/world/friends.h"

#include <gtest/gtest.h>

#include "proto/messages.h"
#include "proto/qkframe.h"
#include "rules/chat/chat.h"
#include "rules/friends/bonds.h"
#include "rules/friends/lists.h"
#include "rules/friends/messages.h"
#include "rules/friends/wire.h"
#include "server/accounts/character/lifecycle.h"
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
  EXPECT_EQ(codes(wf::add(r, ash, "Ash", CARD, 0.0)), fr::ADDED);
  EXPECT_EQ(codes(wf::add(r, ash, "Ash", bo, 10.0)), fr::NOT_HERE);  // a stored stranger out of play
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

// Players beside one receiver add and delete it as fast as they can send: what their
// changes leave it stays within one notice and one lists frame for each change their pace
// lets through, however fast they ask and whether it reads or not (a newer lists frame
// takes the place of one still waiting).
TEST_F(WorldFriends, WhatOthersChangesLeaveAReceiverIsBounded) {
  constexpr double RUN = 30.0;
  const struct {
    int senders;
    double every;  // seconds between two asks of each sender
    double reads;  // seconds between two reads of the receiver; 0: it reads only at the end
  } cases[] = {{5, 0.01, 0.1}, {5, 0.01, 0.0}, {1, 0.02, 0.05}};
  std::vector<std::int64_t> senders;
  for (char c = 'd'; c < 'i'; ++c)
    senders.push_back(accounts::create_character(*rig, identity(c), std::string("Sender") + c, 0, 0)["id"]
                          .get<std::int64_t>());
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.senders << " senders, every " << c.every << " s, reads " << c.reads);
    Players here;
    const wf::Reach at{*rig.store, store, here};
    here.enter({.character = bo, .name = "Bo", .spot = {1, 100, 100}});
    for (int i = 0; i < c.senders; ++i) {
      here.enter({.character = senders[i], .name = "S", .spot = {1, 100, 100}});
      fr::remove(store, senders[i], bo);
    }
    const auto bytes = [](const std::vector<Push>& frames) {
      std::size_t n = 0;
      for (const Push& p : frames) n += p.body.size() + proto::HEADER_LEN;
      return n;
    };
    std::size_t taken = 0, changes = 0;
    double read_at = 0.0;
    for (double now = 0.0; now < RUN; now += c.every) {
      for (int i = 0; i < c.senders; ++i) {
        const bool listed = fr::relation(store, senders[i], bo) != fr::NONE;
        const auto out = listed ? wf::remove(at, senders[i], bo, now) : wf::add(at, senders[i], "S", bo, now);
        if (out.at(0).sub == proto::SUB_FRIEND_NOTICE) ++changes;
      }
      if (c.reads > 0 && now >= read_at) {
        taken += bytes(here.take(bo));
        read_at = now + c.reads;
      }
    }
    const std::vector<Push> left = here.take(bo);
    // The most one change may leave: its notice, and the tabs with every sender on them.
    for (int i = 0; i < c.senders; ++i) fr::add(store, senders[i], bo);
    const std::size_t most = proto::HEADER_LEN * 2 + wf::lists_push(at, bo).body.size() +
                             fr::notice_body({fr::ADDED_YOU, 0xffffffffu, "S"}).size();
    const std::size_t paced = c.senders * static_cast<std::size_t>(RUN / rules::chat::RATE_SECONDS + 1);
    EXPECT_LE(changes, paced);
    EXPECT_LE(taken + bytes(left), paced * most);
    std::size_t lists_left = 0;
    for (const Push& p : left) lists_left += p.sub == proto::SUB_FRIEND_LIST ? 1 : 0;
    EXPECT_LE(lists_left, 1u) << "a newer lists frame takes the place of one still waiting";
  }
}

}  // namespace
}  // namespace ks2::server::world
