// The world screen's link over a real Session's fields: the spawn pushes in key order
// through the installed figure reader, the event state read once per push, the party's
// sheets, the ticker's queue taken from the front, the chat baseline, and the fireworks,
// the server's move and the quest snapshot handed over once; the other players' table as
// the players layer reads it, and the party as the world and the talk see it.
#include "client/screens/world/link.h"

#include <gtest/gtest.h>

#include "client/net/qkclient.h"
#include "client/net/session.h"
#include "client/net/session/consts.h"
#include "client/net/session/readers.h"
#include "client/shell/app.h"
#include "client/world/players.h"
#include "tests/support/borrowed_session.h"
#include "tests/support/session_harness.h"
#include "tests/support/shell_fakes.h"

namespace ks2::client::screens::world {
namespace {

namespace ns = net::session;

// The app's session service over a session connected elsewhere (the scripted server's).
using Borrowed = test::BorrowedSession;

// The app's session service over a Session of its own that is never connected.
class MirrorOnly final : public Borrowed {
 public:
  explicit MirrorOnly(net::QKClient& client) : Borrowed(own_), own_(client) {}

 private:
  net::Session own_;
};

class WorldLinkTest : public ::testing::Test {
 protected:
  WorldLinkTest() {
    saved_ = ns::readers();
    app_ = rig_.make_app();
    auto made = std::make_unique<MirrorOnly>(*app_->client);
    s_ = &made->session;
    app_->session = std::move(made);
    link_ = session_link(*app_);
  }
  ~WorldLinkTest() override {
    link_.reset();
    app_.reset();
    ns::readers() = saved_;
  }

  ns::Readers saved_;
  test::ShellRig rig_;
  std::unique_ptr<App> app_;
  net::Session* s_ = nullptr;
  std::unique_ptr<WorldLink> link_;
};

// On line the follow pet is the session's pet flagged to follow.
TEST_F(WorldLinkTest, TheFollowPetIsTheSessionsFollowingRow) {
  EXPECT_FALSE(link_->follow_pet());
  ns::Pet fighter;
  fighter.uid = 4;
  ns::Pet walker;
  walker.uid = 5;
  walker.species = 12;
  walker.file = 203;
  walker.name = "Pip";
  walker.growth = 1.25;
  walker.reborn = 2;
  walker.flags = rules::pets::FLAG_FOLLOW;
  s_->pets = {fighter};
  s_->active_pet_uid = 4;
  EXPECT_FALSE(link_->follow_pet());
  s_->pets.push_back(walker);
  EXPECT_EQ(link_->follow_pet(), (FollowRow{5, 12, 203, "Pip", 1.25, 2}));
}

TEST_F(WorldLinkTest, SpawnSetsComeInKeyOrder) {
  const auto push = [](std::uint32_t event, std::uint32_t map, std::size_t figures) {
    return ns::EventSpawns{event, map, std::vector<ns::SpawnRecord>(figures, {5, 301, 10, 20, "Imp"})};
  };
  s_->event_spawn_sets[{7, 1}] = push(7, 1, 2);
  s_->event_spawn_sets[{3, 1}] = push(3, 1, 1);
  s_->event_spawns = push(7, 1, 2);
  auto sets = link_->spawn_sets();
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].event, 3);
  ASSERT_EQ(sets[0].spawns.size(), 1u);
  EXPECT_EQ(sets[0].spawns[0].name, "Imp");
  EXPECT_EQ(sets[0].spawns[0].file, 301);
  EXPECT_EQ(sets[1].spawns.size(), 2u);

  // Only the last push, when the kept sets are empty.
  s_->event_spawn_sets.clear();
  s_->event_spawns = push(9, 4, 0);
  sets = link_->spawn_sets();
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].event, 9);
  EXPECT_EQ(sets[0].map, 4);
}

TEST_F(WorldLinkTest, TheEventStateIsReadOncePerPush) {
  EXPECT_TRUE(link_->live_events().empty());  // nothing pushed yet
  s_->events = {{"fair", ns::EventRecord{.id = 1, .live = true}}, {"raid", ns::EventRecord{.id = 2}}};
  s_->events_version = 1;
  const auto live = link_->live_events();
  EXPECT_EQ(live.at("fair"), true);
  EXPECT_EQ(live.at("raid"), false);
  s_->events.erase("raid");  // the same version: the last reading stands
  EXPECT_EQ(link_->live_events().size(), 2u);
  ++s_->events_version;
  EXPECT_EQ(link_->live_events().size(), 1u);
}

TEST_F(WorldLinkTest, FeedsAreTakenOnceAndTheChatBaselineRead) {
  s_->ticker_queue.push("one");
  s_->ticker_queue.push("two");
  EXPECT_EQ(link_->take_ticker_line(), std::optional<std::string>("one"));
  EXPECT_EQ(link_->take_ticker_line(), std::optional<std::string>("two"));
  EXPECT_EQ(link_->take_ticker_line(), std::nullopt);

  s_->fireworks.push({1, 900, 30, 40});
  const auto fw = link_->take_fireworks();
  ASSERT_EQ(fw.size(), 1u);
  EXPECT_EQ(fw[0].bank, 900u);
  EXPECT_EQ(fw[0].y, 40.0);
  EXPECT_TRUE(link_->take_fireworks().empty());

  EXPECT_EQ(link_->last_chat_line(), std::nullopt);
  ns::ChatLine a, b;
  a.text = "a";
  b.text = "b";
  ns::append_chat(*s_, {a, b});
  EXPECT_EQ(link_->chat_version(), s_->chat_version);
  ASSERT_TRUE(link_->last_chat_line());
  EXPECT_EQ(link_->last_chat_line()->text, "b");

  s_->quest_state = ns::QuestLog{{4, {}}};
  EXPECT_EQ(link_->take_quest_state()->size(), 1u);
  EXPECT_EQ(link_->take_quest_state(), std::nullopt);

  s_->relocation = ns::Location{76, 120, 140};
  EXPECT_EQ(link_->take_relocation(), (std::array<std::int64_t, 3>{76, 120, 140}));
  EXPECT_EQ(link_->take_relocation(), std::nullopt);

  EXPECT_TRUE(link_->party_sheets().empty());
  ns::PartyMember lead, mate;
  lead.id = 77;
  lead.file = 3;
  mate.id = 12;
  mate.file = 25;
  s_->party = ns::PartyState{1, 77, {lead, mate}, {}};
  EXPECT_EQ(link_->party_sheets(), (std::vector<std::pair<std::uint32_t, std::int64_t>>{{77, 3}, {12, 25}}));
  EXPECT_EQ(link_->battle_pet_file(), std::nullopt);
  ns::Pet pet;
  pet.uid = 5;
  pet.file = 140;
  s_->pets = {pet};
  s_->active_pet_uid = 5;
  EXPECT_EQ(link_->battle_pet_file(), 140);
}

TEST_F(WorldLinkTest, ThePresenceTableKeepsUnchangedRecordsAndOurParty) {
  ns::RemotePlayer ann;
  ann.id = 5;
  ann.name = "Ann";
  ann.x = 4294967295;
  ann.flags = ns::PRESENCE_LEADER;
  ann.party_id = 3;
  ns::RemotePlayer bo = ann;
  bo.id = 6;
  bo.name = "Bo";
  s_->players.put(ann);
  s_->players.put(bo);
  s_->players_version = 1;
  const auto* first = link_->presence();
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->players.size(), 2u);
  EXPECT_EQ(first->players[0].second->name, "Ann");
  EXPECT_EQ(first->players[0].second->x, 4294967295);
  EXPECT_TRUE(first->players[0].second->is_leader);
  EXPECT_EQ(first->party_id, 0);
  const auto ann_ref = first->players[0].second;
  const auto version = first->version;

  bo.x = 50;  // Bo walks; Ann's record is the same again
  s_->players.put(ann);
  s_->players.put(bo);
  s_->players_version = 3;
  const auto* second = link_->presence();
  EXPECT_NE(second->version, version);
  EXPECT_EQ(second->players[0].second, ann_ref);
  EXPECT_EQ(second->players[1].second->x, 50);
  EXPECT_EQ(link_->presence()->version, second->version);  // nothing moved: the same table

  // Joining a party moves the table (the layer marks the mates) and the predicates.
  EXPECT_FALSE(link_->in_party());
  ns::PartyMember lead;
  lead.id = 5;
  lead.name = "Ann";
  s_->party = ns::PartyState{3, 5, {lead}, {}};
  EXPECT_EQ(link_->presence()->party_id, 3);
  EXPECT_TRUE(link_->in_party());
  EXPECT_EQ(link_->party_member_name(5), "Ann");
  EXPECT_EQ(link_->party_member_name(6), std::nullopt);
  EXPECT_TRUE(link_->is_party_leader(5));
  s_->party = ns::PartyState{};  // the empty state the server sends on leaving
  EXPECT_FALSE(link_->in_party());
  EXPECT_EQ(link_->party(), std::nullopt);
  EXPECT_EQ(link_->presence()->party_id, 0);
}

// The location save and the deletion as they leave the link, byte for byte, and the
// delete answer's two outcomes as the world screen reads them.
TEST(WorldLinkWire, TheLocationSaveAndTheDeletionGoOutAsTheServerReadsThem) {
  test::SessionHarness h;
  h.server.add(test::hello_script()
                   .expect([](const net::QKFrame& f) {
                     EXPECT_EQ(f.opcode, ns::OP_WORLD);
                     EXPECT_EQ(f.subop, ns::SUB_LOCATION_SAVE);
                     EXPECT_EQ(f.body, test::u32s({321, 10, 0}));  // x and y clamped below at 0
                   })
                   .expect([](const net::QKFrame& f) {
                     EXPECT_EQ(f.subop, ns::SUB_CHAR_DELETE);
                     EXPECT_EQ(f.body, test::u32s({77}));
                   })
                   .send_frame(ns::OP_WORLD, ns::SUB_CHAR_DELETE_ACK, test::u32s({0}))
                   .expect([](const net::QKFrame& f) { EXPECT_EQ(f.body, test::u32s({1003})); })
                   .send_frame(ns::OP_WORLD, ns::SUB_CHAR_DELETE_ACK, test::u32s({1})));
  ASSERT_TRUE(h.connect());
  test::ShellRig rig;
  auto app = rig.make_app();
  app->session = std::make_unique<Borrowed>(h.session);
  auto link = session_link(*app);
  EXPECT_TRUE(link->connected());
  EXPECT_FALSE(link->delete_answer());
  link->save_location(321, 10, -4);
  link->delete_character(77);
  ASSERT_TRUE(h.pump_until([&] { return link->delete_answer().has_value(); }));
  EXPECT_EQ(link->delete_answer(), false);
  link->delete_character(1003);
  EXPECT_FALSE(link->delete_answer());  // a new request forgets the old answer
  ASSERT_TRUE(h.pump_until([&] { return link->delete_answer().has_value(); }));
  EXPECT_EQ(link->delete_answer(), true);
  app->session.reset();
}

// Whom the character walks behind, the party's version and its notices, and the equip
// refusals, as the session holds them.
TEST_F(WorldLinkTest, TheFollowTargetAndThePartysAnswersAreTheSessions) {
  EXPECT_EQ(link_->party_version(), 0u);
  EXPECT_EQ(link_->follow_target_id(7), 0u);
  ns::PartyMember lead, me, next;
  lead.id = 5;
  me.id = 7;
  next.id = 9;
  s_->party = ns::PartyState{3, 5, {lead, me, next}, {}};
  s_->party_version = 4;
  EXPECT_EQ(link_->party_version(), 4u);
  EXPECT_EQ(link_->follow_target_id(7), 5u);
  EXPECT_EQ(link_->follow_target_id(9), 7u);
  EXPECT_EQ(link_->follow_target_id(5), 0u);  // the leader follows nobody
  s_->party_notices.push({ns::NOTICE_JOINED, 0});
  s_->party_notices.push({ns::NOTICE_NEW_LEADER, 9});
  EXPECT_EQ(link_->take_party_notices(),
            (std::vector<ns::PartyNotice>{{ns::NOTICE_JOINED, 0}, {ns::NOTICE_NEW_LEADER, 9}}));
  EXPECT_TRUE(link_->take_party_notices().empty());
  s_->equip_notices.push("no room");
  EXPECT_EQ(link_->take_equip_notices(), std::vector<std::string>{"no room"});
  EXPECT_TRUE(link_->take_equip_notices().empty());
  s_->party = ns::PartyState{};
  EXPECT_EQ(link_->follow_target_id(7), 0u);
}

}  // namespace
}  // namespace ks2::client::screens::world
