// The fight family's bodies: the fight end with its pet part, gold and talent, and what
// a fight end too short to read does (nothing queued, no hold, a log line).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "client/net/qkclient.h"
#include "client/net/session.h"
#include "client/net/session/readers.h"
#include "core/bytes.h"
#include "core/error.h"
#include "proto/qkframe.h"
#include "tests/support/fight_golden.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/qk_server.h"
#include "tests/support/request_recorder.h"
#include "tests/support/session_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_env.h"

namespace ks2::client::net::session {
namespace {

using core::Bytes;
using test::u32s;
using ::testing::IsEmpty;

Bytes end_body(std::size_t size) {
  Bytes b = test::cat({u32s({1, 500, 1, 31, 0xFFFFFFFF, 40, 4}), u32s({9, 70, 0, 12, 80, 0xFFFFFFFF, 300}),
                       u32s({250, 6}), Bytes(8, 0xAB)});
  b.resize(size);
  return b;
}

TEST(FightEnd, ReadsAsFarAsTheBodyGoes) {
  const FightEnd base = parse_fight_end(end_body(28));
  EXPECT_EQ(base.mode, 1u);
  EXPECT_EQ(base.exp, 500u);
  EXPECT_EQ(base.hp, -1);
  EXPECT_EQ(base.unspent, 4u);
  EXPECT_FALSE(base.pet);
  EXPECT_EQ(base.gold, 0u);
  EXPECT_EQ(base.talent, 0u);
  EXPECT_FALSE(parse_fight_end(end_body(55)).pet);

  const FightEnd pet = parse_fight_end(end_body(56));
  ASSERT_TRUE(pet.pet);
  EXPECT_EQ(*pet.pet, (PetOutcome{9, 70, 0, 12, 80, -1, 300}));
  EXPECT_EQ(pet.gold, 0u);
  EXPECT_EQ(parse_fight_end(end_body(60)).gold, 250u);
  EXPECT_EQ(parse_fight_end(end_body(60)).talent, 0u);
  EXPECT_EQ(parse_fight_end(end_body(64)).talent, 6u);
  EXPECT_EQ(parse_fight_end(end_body(70)), parse_fight_end(end_body(64)));

  Bytes no_pet = end_body(64);
  std::fill(no_pet.begin() + 28, no_pet.begin() + 56, 0);
  ASSERT_TRUE(parse_fight_end(no_pet).pet);  // a zero tail is a pet part with uid 0
  EXPECT_EQ(parse_fight_end(no_pet).pet->uid, 0u);
  EXPECT_THROW(parse_fight_end(end_body(27)), core::DecodeError);
}

// The server's settled bodies read back field by field (tests/support/fight_golden.h).
TEST(FightEnd, ReadsTheServersSettledBodies) {
  struct Case {
    const char* name;
    const char* hex;
    FightEnd want;
  };
  const Case cases[] = {
      {"a won fight", test::fight_golden::FIGHT_END_VICTORY,
       FightEnd{1, 300, 0, 10, 200, 40, 3, PetOutcome{9, 375, 0, 5, 120, 10, 19}, 0, 0}},
      {"a lost one", test::fight_golden::FIGHT_END_DEFEAT,
       FightEnd{2, 0, 0, 10, 1, 40, 3, PetOutcome{9, 0, 0, 5, 1, 10, 19}, 0, 0}},
      {"a duel", test::fight_golden::FIGHT_END_DUEL,
       FightEnd{1, 0, 0, 10, 400, 60, 3, PetOutcome{9, 0, 0, 5, 250, 30, 20}, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_fight_end(test::bytes_of(c.hex)), c.want) << c.name;
}

// A fight end that cannot be read must not start holding the system lines: the hold
// would only end when a battle scene closes, and none follows a frame that was dropped.
TEST(FightEnd, ShortBodyIsDroppedAndLoggedWithoutAHold) {
  test::LogCapture log;
  test::OfflineSession o;
  o.s.hold_spoils = true;
  o.feed(OP_ACTION, SUB_FIGHT_END, end_body(27));
  EXPECT_THAT(o.s.poll_fight_events(), IsEmpty());
  EXPECT_FALSE(o.s.held_spoils);
  EXPECT_TRUE(log.contains("dropped frame 0x0c/0x24", "ks2.session"));
  o.feed(OP_ACTION, SUB_FIGHT_END, end_body(64));  // the session keeps going
  const auto events = o.s.poll_fight_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].end.talent, 6u);
  EXPECT_TRUE(o.s.held_spoils);
}

// A server may send any number of fight messages between two polls: past the caps the
// newest rounds and notices are dropped (said once a poll), never a fight's start, its end
// or a watch mark, so a flood behind an end cannot leave a fight without it.
TEST(FightQueue, AFloodBetweenTwoPollsKeepsEveryStartEndAndWatchMark) {
  test::LogCapture log;
  test::OfflineSession o;
  o.feed(OP_ACTION, SUB_FIGHT_START, u32s({1, 0}));
  o.feed(OP_ACTION, SUB_FIGHT_END, end_body(64));
  for (int i = 0; i < 25000; ++i)
    o.feed(OP_ACTION, SUB_FIGHT_ROUND, u32s({static_cast<std::uint32_t>(i), 0}));
  o.feed(OP_ACTION, SUB_FIGHT_END, end_body(64));
  o.feed(OP_ACTION, SUB_FIGHT_WATCH, u32s({1}));
  o.feed(OP_ACTION, SUB_FIGHT_START, u32s({2, 0}));
  o.feed(OP_ACTION, SUB_FIGHT_FACE, u32s({1, 63}));  // no room left for it
  const auto events = o.s.poll_fight_events();
  ASSERT_LE(FIGHT_EVENTS_MAX * sizeof(FightEntry), FIGHT_EVENTS_BYTES);  // the count is the cap met
  ASSERT_EQ(events.size(), FIGHT_EVENTS_MAX - FIGHT_EVENTS_RESERVE + 3);
  EXPECT_EQ(events.front().kind, FightKind::Start);
  EXPECT_EQ(events[1].kind, FightKind::End);
  EXPECT_EQ(events[2].round.round, 0u);  // the oldest rounds kept, in order
  EXPECT_EQ(events[events.size() - 4].round.round, FIGHT_EVENTS_MAX - FIGHT_EVENTS_RESERVE - 3);
  EXPECT_EQ(events[events.size() - 3].kind, FightKind::End);
  EXPECT_EQ(events[events.size() - 2].kind, FightKind::Watch);
  EXPECT_EQ(events.back().kind, FightKind::Start);
  EXPECT_EQ(events.back().members.head, 2u);
  std::size_t told = 0;
  for (const auto& line : log.lines())
    told += line.text.find("more fight messages than wait") != std::string::npos;
  EXPECT_EQ(told, 1u);
  // After the poll the queue takes rounds again, and a new flood is said again.
  o.feed(OP_ACTION, SUB_FIGHT_ROUND, u32s({7, 0}));
  ASSERT_EQ(o.s.poll_fight_events().size(), 1u);
}

// ---- fighters

Bytes fighter(std::uint32_t slot, std::uint32_t id, std::string_view name, std::uint32_t type,
              std::uint32_t hp = 0xFFFFFFFF) {
  core::ByteWriter w;
  w.u32(slot).u32(id).fixed_str(name, 32).u32(hp).u32(500).u32(12).u32(type).u32(0xFFFFFFFF);
  w.u32(30).u32(60).u32(7).u32(1).u32(2);
  return w.take();
}

TEST(FightMembers, RecordsAndTheirCounts) {
  EXPECT_EQ(parse_fight_members(Bytes(7, 1)), FightMembers{});
  EXPECT_TRUE(parse_fight_members(u32s({4, 3})).members.empty());
  const Bytes two = test::cat(
      {u32s({4, 3}), fighter(0, 11, "Al", 0), fighter(12, 90, std::string(32, 'M'), 1), Bytes(40, 0)});
  const FightMembers start = parse_fight_members(two);
  EXPECT_EQ(start.head, 4u);
  ASSERT_EQ(start.members.size(), 2u);
  const FightMember& al = start.members[0];
  EXPECT_EQ(al, (FightMember{0, 11, "Al", -1, 500, 12, 0, 4294967295u, 30, 60, 7, 1, 2}));
  EXPECT_EQ(start.members[1].name, std::string(32, 'M'));  // no NUL: read whole
  Bytes one = two;
  one[4] = 1;
  EXPECT_EQ(parse_fight_members(one).members.size(), 1u);
}

TEST(FightMembers, MonsterAndPetNamesThroughTheNameTables) {
  const Readers saved = readers();
  readers().named = [](std::string_view table, std::string_view name) {
    return std::string(table) + ":" + std::string(name);
  };
  const auto members =
      parse_fight_members(test::cat({test::u32s({0, 4}), fighter(0, 1, "Al", 0), fighter(10, 2, "Slime", 1),
                                     fighter(1, 3, "Rex", 2), fighter(2, 4, "X", 5)}))
          .members;
  readers() = saved;
  ASSERT_EQ(members.size(), 4u);
  EXPECT_EQ(members[0].name, "Al");
  EXPECT_EQ(members[1].name, "monsters:Slime");
  EXPECT_EQ(members[2].name, "pets:Rex");
  EXPECT_EQ(members[3].name, "X");
}

// ---- rounds

Bytes event(std::uint32_t src, std::uint32_t tgt) {
  core::ByteWriter w;
  w.u32(src).u32(tgt).u32(6).u32(0xFFFFFFFF).u32(0x10).u32(0xFFFFFF9C).u32(42).u16(65535).u16(3);
  return w.take();
}

TEST(FightRounds, EventsAndTrailer) {
  EXPECT_EQ(parse_fight_round(Bytes(7, 9)), RoundFrame{});
  const RoundFrame empty = parse_fight_round(u32s({5, 0}));
  EXPECT_EQ(empty.round, 5u);
  EXPECT_TRUE(empty.events.empty());
  EXPECT_EQ(empty.phase, ROUND_DONE);

  const Bytes two = test::cat({u32s({5, 2}), event(1, 2), event(2, 1)});
  const RoundFrame done = parse_fight_round(two);
  ASSERT_EQ(done.events.size(), 2u);
  EXPECT_EQ(done.events[0], (FightEvent{1, 2, 6, -1, 0x10, -100, 42, 65535, 3}));
  EXPECT_EQ(done.phase, ROUND_DONE);
  const RoundFrame paused = parse_fight_round(test::cat({two, u32s({1, 77, 3})}));
  EXPECT_EQ(paused.phase, ROUND_WAIT);
  EXPECT_EQ(paused.unit, 77u);
  EXPECT_EQ(paused.seq, 3u);
  const RoundFrame short_tail = parse_fight_round(test::cat({u32s({5, 1}), event(1, 2), Bytes(11, 1)}));
  EXPECT_EQ(short_tail.events.size(), 1u);
  EXPECT_EQ(short_tail.phase, ROUND_DONE);
}

// A count that promises more events than the body holds leaves a cut event behind the
// whole ones; its bytes are never read as the trailer.
TEST(FightRounds, OverstatedCountReadsNoTrailer) {
  const Bytes cut_event = test::cat({u32s({5, 3}), event(1, 2), event(2, 1), test::cut(event(1, 1), 20)});
  const RoundFrame r = parse_fight_round(cut_event);
  EXPECT_EQ(r.events.size(), 2u);
  EXPECT_EQ(r.phase, ROUND_DONE);
  EXPECT_EQ(r.unit, 0u);
  EXPECT_EQ(r.seq, 0u);
}

TEST(FightRounds, QueuedWithTheirStartAndEnd) {
  test::OfflineSession o;
  o.feed(OP_ACTION, SUB_FIGHT_START, test::cat({u32s({4, 1}), fighter(0, 11, "Al", 0)}));
  o.feed(OP_ACTION, SUB_FIGHT_ROUND, test::cat({u32s({1, 1}), event(11, 90), u32s({1, 90, 0})}));
  o.feed(OP_ACTION, SUB_FIGHT_ROUND, test::cat({u32s({1, 1}), event(90, 11)}));
  o.feed(OP_ACTION, SUB_FIGHT_END, end_body(64));
  const auto entries = o.s.poll_fight_events();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].kind, FightKind::Start);
  EXPECT_EQ(entries[0].members.members.at(0).name, "Al");
  EXPECT_EQ(entries[1].round.phase, ROUND_WAIT);
  EXPECT_EQ(entries[2].round.events.at(0).src, 90u);
  EXPECT_EQ(entries[3].kind, FightKind::End);
}

TEST(FightRequests, ByteForByte) {
  test::RequestRecorder rec(7);
  ASSERT_TRUE(rec.ready());
  Session& s = rec.session();
  EXPECT_TRUE(s.request_fight(501));
  EXPECT_TRUE(s.send_fight_action({.cmd = 1, .target_id = 7}));
  EXPECT_TRUE(s.send_fight_action(
      {.cmd = 6, .target_id = 7, .pet_cmd = 1, .pet_target_id = 8, .skill_id = 12, .flags = FIGHT_PER_UNIT}));
  EXPECT_TRUE(s.send_fight_ack(5));
  EXPECT_TRUE(s.send_fight_ack(5, 0));
  EXPECT_TRUE(s.request_heal());
  EXPECT_TRUE(s.request_heal(true));
  const std::vector<QKFrame> got = rec.frames();
  ASSERT_EQ(got.size(), 7u);
  EXPECT_EQ(got[0].key(), std::make_pair(OP_ACTION, SUB_FIGHT_REQUEST));
  EXPECT_EQ(got[0].body, u32s({501}));
  EXPECT_EQ(got[1].key(), std::make_pair(OP_ACTION, SUB_FIGHT_ACTION));
  EXPECT_EQ(got[1].body, u32s({1, 7, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(got[2].body, u32s({6, 7, 1, 8, 12, 0, 0, 0, 1}));
  EXPECT_EQ(got[3].key(), std::make_pair(OP_ACTION, SUB_FIGHT_ACK));
  EXPECT_EQ(got[3].body, u32s({5}));
  EXPECT_EQ(got[4].body, u32s({5, 0}));
  EXPECT_EQ(got[5].key(), std::make_pair(OP_VITALS, SUB_VITALS_HEAL));
  EXPECT_TRUE(got[5].body.empty());
  EXPECT_EQ(got[6].body, u32s({1}));
}

TEST(FightRequests, NothingWhileDown) {
  test::OfflineSession o;
  EXPECT_FALSE(o.s.request_fight(1));
  EXPECT_FALSE(o.s.send_fight_action({.cmd = 1}));
  EXPECT_FALSE(o.s.send_fight_ack(1));
  EXPECT_FALSE(o.s.request_heal());
}

TEST(DuelRequests, ByteForByte) {
  test::RequestRecorder rec(4);
  ASSERT_TRUE(rec.ready());
  Session& s = rec.session();
  EXPECT_TRUE(s.challenge(42));
  EXPECT_TRUE(s.watch(0));
  EXPECT_TRUE(s.set_allow_challenge(true));
  EXPECT_TRUE(s.set_allow_challenge(false));
  const std::vector<QKFrame> got = rec.frames();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].key(), std::make_pair(OP_WORLD, SUB_PVP_CHALLENGE));
  EXPECT_EQ(got[0].body, u32s({42}));
  EXPECT_EQ(got[1].key(), std::make_pair(OP_WORLD, SUB_PVP_WATCH));
  EXPECT_EQ(got[1].body, u32s({0}));
  EXPECT_EQ(got[2].key(), std::make_pair(OP_WORLD, SUB_PVP_SETTING));
  EXPECT_EQ(got[2].body, u32s({1}));
  EXPECT_EQ(got[3].body, u32s({0}));

  test::OfflineSession o;
  EXPECT_FALSE(o.s.challenge(1));
  EXPECT_FALSE(o.s.watch(1));
  EXPECT_FALSE(o.s.set_allow_challenge(true));
}

// A watch mark of true is asked for when a watch of a player, or an NPC's fight, went out
// since the last fight start and not longer ago than the bound; the mark or a start takes
// the ask up.
TEST(DuelRequests, AWatchMarkIsAskedOnlyAfterAWatchOrAnNpcFight) {
  const struct {
    const char* name;
    std::function<bool(Session&)> ask;         // nothing: no request
    std::vector<std::uint16_t> then;           // the fight frames that come (SUB_FIGHT_WATCH: a mark of true)
    std::vector<bool> asked;                   // of each mark of true, in order
    std::function<void(Session&)> ended = {};  // what ends the ask before the frames come
    double later = 0;                          // seconds on the session's clock before the frames
  } cases[] = {
      {"nothing asked", nullptr, {SUB_FIGHT_WATCH}, {false}},
      {"a watch of a player",
       [](Session& s) { return s.watch(5); },
       {SUB_FIGHT_WATCH, SUB_FIGHT_WATCH},
       {true, false}},
      {"a leave", [](Session& s) { return s.watch(0); }, {SUB_FIGHT_WATCH}, {false}},
      {"an NPC's fight", [](Session& s) { return s.request_fight(2); }, {SUB_FIGHT_WATCH}, {true}},
      {"a start first", [](Session& s) { return s.watch(5); }, {SUB_FIGHT_START, SUB_FIGHT_WATCH}, {false}},
      {"a challenge", [](Session& s) { return s.challenge(5); }, {SUB_FIGHT_WATCH}, {false}},
      // An NPC's fight the server refuses sends nothing: the ask ends on what comes after.
      {"an NPC's fight, then a duel notice",
       [](Session& s) { return s.request_fight(2); },
       {SUB_FIGHT_WATCH},
       {false},
       [](Session& s) {
         s.update({test::frame(OP_WORLD, SUB_PVP_NOTICE, u32s({3, 0}))});
       }},
      {"a watch refused by a duel notice",
       [](Session& s) { return s.watch(5); },
       {SUB_FIGHT_WATCH},
       {false},
       [](Session& s) {
         s.update({test::frame(OP_WORLD, SUB_PVP_NOTICE, u32s({3, 0}))});
       }},
      {"a watch, then a leave",
       [](Session& s) { return s.watch(5); },
       {SUB_FIGHT_WATCH},
       {false},
       [](Session& s) { ASSERT_TRUE(s.watch(0)); }},
      {"an NPC's fight, then a leave",
       [](Session& s) { return s.request_fight(2); },
       {SUB_FIGHT_WATCH},
       {false},
       [](Session& s) { ASSERT_TRUE(s.watch(0)); }},
      {"an NPC's fight, then another character chosen",
       [](Session& s) { return s.request_fight(2); },
       {SUB_FIGHT_WATCH},
       {false},
       [](Session& s) { s.select(Character{.id = 9, .name = "Ivy"}); }},
      // A refusal without a word: past the bound the ask is forgotten, within it kept.
      {"an NPC's fight, nothing back past the bound",
       [](Session& s) { return s.request_fight(2); },
       {SUB_FIGHT_WATCH},
       {false},
       {},
       WATCH_ASK_SECONDS + 0.5},
      {"an NPC's fight, nothing back long after",
       [](Session& s) { return s.request_fight(2); },
       {SUB_FIGHT_WATCH},
       {false},
       {},
       3600},
      {"an NPC's fight, answered at the bound",
       [](Session& s) { return s.request_fight(2); },
       {SUB_FIGHT_WATCH},
       {true},
       {},
       WATCH_ASK_SECONDS},
      {"an NPC's fight, answered soon",
       [](Session& s) { return s.request_fight(2); },
       {SUB_FIGHT_WATCH},
       {true},
       {},
       1},
      {"an NPC's fight started, then a mark",
       [](Session& s) { return s.request_fight(2); },
       {SUB_FIGHT_START, SUB_FIGHT_WATCH},
       {false}},
      {"a watch of a player, nothing back past the bound",
       [](Session& s) { return s.watch(5); },
       {SUB_FIGHT_WATCH},
       {false},
       {},
       WATCH_ASK_SECONDS + 0.5},
  };
  test::RequestRecorder rec(19);
  ASSERT_TRUE(rec.ready());
  Session& s = rec.session();
  double now = 100;
  s.clock = [&] { return now; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.ask) {
      ASSERT_TRUE(c.ask(s));
    }
    if (c.ended) c.ended(s);
    now += c.later;
    s.poll_pvp_notices();
    for (const std::uint16_t sub : c.then) {
      const Bytes body = sub == SUB_FIGHT_WATCH ? u32s({1}) : u32s({0, 0});
      s.update({test::frame(OP_ACTION, sub, body)});
    }
    std::vector<bool> asked;
    for (const FightEntry& e : s.poll_fight_events())
      if (e.kind == FightKind::Watch) asked.push_back(e.asked);
    EXPECT_EQ(asked, c.asked);
    s.update({test::frame(OP_ACTION, SUB_FIGHT_START, u32s({0, 0}))});  // nothing left asked
    s.poll_fight_events();
  }
  EXPECT_EQ(rec.frames().size(), 19u);
  // A mark of false (the answer to a leave) takes no ask up.
  ASSERT_TRUE(s.watch(6));
  s.update({test::frame(OP_ACTION, SUB_FIGHT_WATCH, u32s({0}))});
  s.update({test::frame(OP_ACTION, SUB_FIGHT_WATCH, u32s({1}))});
  const auto entries = s.poll_fight_events();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_FALSE(entries[0].asked);
  EXPECT_TRUE(entries[1].asked);
}

TEST(SocialSettings, TheTwoSettingsMessagesByteForByte) {
  test::RequestRecorder rec(3);
  ASSERT_TRUE(rec.ready());
  Session& s = rec.session();
  EXPECT_TRUE(s.set_allow_challenge(true));
  EXPECT_TRUE(s.friend_settings(true, false));
  EXPECT_TRUE(s.friend_settings(false, true));
  const std::vector<QKFrame> got = rec.frames();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1].key(), std::make_pair(OP_WORLD, SUB_FRIEND_SETTING));
  EXPECT_EQ(got[1].body, u32s({1, 0}));
  EXPECT_EQ(got[2].body, u32s({0, 1}));
  test::OfflineSession o;
  EXPECT_FALSE(o.s.friend_settings(true, true));
}

TEST(DuelNotices, NamesOnlyFromWholeFields) {
  test::OfflineSession o;
  o.feed(OP_WORLD, SUB_PVP_NOTICE, u32s({3, 10}));
  o.feed(OP_WORLD, SUB_PVP_NOTICE, test::cut(test::cat({u32s({4, 11}), test::name_field("Zed")}), 23));
  o.feed(OP_WORLD, SUB_PVP_NOTICE, test::cat({u32s({5, 12}), test::name_field("Zed")}));
  o.feed(OP_WORLD, SUB_PVP_NOTICE, Bytes(7, 0));
  o.feed(OP_ACTION, SUB_FIGHT_WATCH, u32s({7}));
  o.feed(OP_ACTION, SUB_FIGHT_WATCH, u32s({0}));
  const auto notices = o.s.poll_pvp_notices();
  ASSERT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices[0].name, "");
  EXPECT_EQ(notices[1].name, "");
  EXPECT_EQ(notices[2].name, "Zed");
  EXPECT_EQ(notices[2].code, 5u);
  EXPECT_TRUE(o.s.poll_pvp_notices().empty());
  const auto entries = o.s.poll_fight_events();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_TRUE(entries[0].watch);
  EXPECT_FALSE(entries[1].watch);
}

// The server's fight records (tests/support/fight_golden.h) as this client reads them.
TEST(FightRecords, TheServersBodiesReadBack) {
  namespace golden = test::fight_golden;
  const FightMember unit{13, 0x1234, "Ash", 50, 80, 7, 0, 12, 5, 9, 1, 2, 1};
  EXPECT_EQ(parse_fight_members(test::cat({test::u32s({0, 1}), test::bytes_of(golden::UNIT_RECORD)})).members,
            std::vector<FightMember>{unit});

  const FightMember hero{0, 1, "Hero", 450, 500, 7, 0, 10, 90, 100, 30, 0, 0};
  const FightMember pup{1, 0x8F000009u, "Pup", 200, 300, 21, 2, 5, 40, 50, 20, 0, 0};
  const FightMember wolf{10, 0x8E000001u, "Wolf", 100, 100, 3, 1, 1, 0, 0, 5, 0, 1};
  const FightMembers start = parse_fight_members(test::bytes_of(golden::START_BODY));
  EXPECT_EQ(start.head, 4u);
  EXPECT_EQ(start.members, (std::vector<FightMember>{hero, pup, wolf}));

  FightMember joined = pup;
  joined.slot = 11;
  const FightMembers join = parse_fight_members(test::bytes_of(golden::JOIN_BODY));
  EXPECT_EQ(join.head, 3u);
  EXPECT_EQ(join.members, std::vector<FightMember>{joined});

  EXPECT_EQ(parse_fight_refuse(test::bytes_of(golden::REFUSE_BODY)), (FightRefusal{4, 1, 9, 0}));
  EXPECT_EQ(parse_watchers(test::bytes_of(golden::WATCHERS_BODY)),
            (std::vector<Watcher>{{7, 5, 1, "Sable"}, {8, 6, 0, "\u7ef4\u65af"}}));
}

// The server's segmented round (tests/support/fight_golden.h) as this client reads it.
TEST(FightRecords, TheServersRoundFramesReadBack) {
  namespace golden = test::fight_golden;
  constexpr std::uint32_t hero = 1, mate = 2, pup = 0x8F000009u, wolf = 0x8E000001u, bat = 0x8E010002u;
  const RoundFrame f0{1, {{wolf, wolf, 7, 0, 256, 1000, 20, 4, 2}}, 1, hero, 0};
  const RoundFrame f1{
      1, {{hero, hero, 4, 0, 0, 1000, 0, 0, 0}, {mate, hero, 2, 0, 0, 1000, 0, 0, 0}}, 1, pup, 1};
  const RoundFrame f2{1,
                      {{pup, hero, 2, 0, 0, 1000, 0, 0, 0},
                       {wolf, wolf, 7, 0, 4096, 1000, 0, 0, 0},
                       {bat, bat, 7, 0, 4096, 1000, 0, 0, 0}},
                      0,
                      0,
                      2};
  EXPECT_EQ(parse_fight_round(test::bytes_of(golden::ROUND_FRAME_0)), f0);
  EXPECT_EQ(parse_fight_round(test::bytes_of(golden::ROUND_FRAME_1)), f1);
  EXPECT_EQ(parse_fight_round(test::bytes_of(golden::ROUND_FRAME_2)), f2);
}

// What a hostile server sends behind a fight's end between two polls: enough marks or
// starts to reach the queue's caps.
struct BehindTheEnd {
  const char* name;
  std::uint16_t subop;
  Bytes body;
  std::size_t count = FIGHT_EVENTS_MAX + 10;
};

// A fight start as long as a frame holds: as many fighters as fit.
Bytes longest_start() {
  const Bytes one = fighter(0, 1, "x", 1);
  const std::uint32_t n = static_cast<std::uint32_t>((proto::MAX_BODY - 8) / one.size());
  Bytes b = u32s({3, n});
  for (std::uint32_t i = 0; i < n; ++i) b.insert(b.end(), one.begin(), one.end());
  return b;
}

TEST(FightQueueFlood, MarksOrStartsBehindAnEndKeepTheEnd) {
  const BehindTheEnd floods[] = {
      {"watch marks of false", SUB_FIGHT_WATCH, u32s({0})},
      {"watch marks of true", SUB_FIGHT_WATCH, u32s({1})},
      {"fight starts with no fighter", SUB_FIGHT_START, u32s({2, 0})},
      {"a few fight starts as long as a frame holds", SUB_FIGHT_START, longest_start(), 200},
  };
  for (const BehindTheEnd& f : floods) {
    SCOPED_TRACE(f.name);
    test::LogCapture log;
    test::OfflineSession o;
    o.feed(OP_ACTION, SUB_FIGHT_START, u32s({1, 0}));
    o.feed(OP_ACTION, SUB_FIGHT_END, end_body(64));
    for (std::size_t i = 0; i < f.count; ++i) o.feed(OP_ACTION, f.subop, f.body);
    const auto events = o.s.poll_fight_events();
    EXPECT_LE(events.size(), FIGHT_EVENTS_MAX);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0].kind, FightKind::Start) << "the running fight's start is kept";
    EXPECT_EQ(events[1].kind, FightKind::End) << "the running fight's end is kept";
    // A start past the room is a fight given up, told once for the stretch.
    EXPECT_EQ(o.s.take_fights_given_up(), f.subop == SUB_FIGHT_START ? 1u : 0u);
  }
}

// The same over TLS from a scripted server: the fight's start and end, then watch marks
// past the cap, all read before the fight desk's next look at the queue.
TEST(FightQueueFlood, OverTlsWatchMarksBehindAnEndKeepTheEnd) {
  test::LogCapture log;
  core::Bytes flood;
  const auto add = [&](std::uint16_t sub, const Bytes& body) {
    const Bytes f = proto::build(OP_ACTION, sub, body, proto::SERVER_ACK);
    flood.insert(flood.end(), f.begin(), f.end());
  };
  add(SUB_FIGHT_START, u32s({1, 0}));
  add(SUB_FIGHT_END, end_body(64));
  for (std::size_t i = 0; i < FIGHT_EVENTS_MAX + 10; ++i) add(SUB_FIGHT_WATCH, u32s({0}));
  add(SUB_FIGHT_START, u32s({99, 0}));  // the last: the flood is all in
  test::QkServer server;
  server.add(test::hello_script().send_raw(flood));
  QKClient client("127.0.0.1", server.port(), server.cert().fingerprint);
  Session live(client);
  ASSERT_TRUE(test::connect_session(client, live));
  ASSERT_TRUE(test::pump_session_until(live, [&] {
    return !live.fight_events.empty() && live.fight_events.back().kind == FightKind::Start &&
           live.fight_events.back().members.head == 99u;
  }));
  const auto events = live.poll_fight_events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0].kind, FightKind::Start) << "the running fight's start is kept";
  EXPECT_EQ(events[1].kind, FightKind::End) << "the running fight's end is kept";
  EXPECT_THAT(server.failures(), IsEmpty());
}

}  // namespace
}  // namespace ks2::client::net::session
