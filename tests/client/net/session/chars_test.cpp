/*
 * Checks how the client reads the character list and how a session handles the roster answers:
 * create, select, rename, delete and location. The first tests build list bodies by hand and pass
 * them straight to the parser. The Roster tests feed frames to a session that has no connection,
 * so they reach its state rules without a server. The last test runs the same requests in sequence
 * against a scripted server, where each wait must succeed before the next request goes out.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "client/net/session.h"
#include "tests/support/session_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_env.h"

namespace ks2::client::net::session {
namespace {

using core::Bytes;
using test::QkScript;
using test::ScopedEnv;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using test::frame;
using test::u32s;

// One 28-byte list record.
Bytes record(std::uint32_t id, Bytes name12, std::uint8_t cls, std::uint8_t gender, Bytes level2,
             std::uint8_t reborn, Bytes picks4) {
  // The parts add up to 28 bytes: 4 id, 12 name, 3 zeros, 1 class, 1 gender, 2 level, 1 reborn, 4
  // picks. Name and picks are padded or cut to their width here, but level2 goes in as given, so a
  // caller must pass exactly two bytes or the fields behind it shift.
  core::ByteWriter w;
  name12.resize(12, 0);
  picks4.resize(4, 0);
  w.u32(id).bytes(name12).zeros(3).u8(cls).u8(gender).bytes(level2).u8(reborn).bytes(picks4);
  return w.take();
}

// The count is written as given and not taken from the records, so a test can promise more records
// than the body holds.
Bytes list_of(std::uint32_t count, const std::vector<Bytes>& records) {
  core::ByteWriter w;
  w.u32(count);
  for (const Bytes& r : records) w.bytes(r);
  return w.take();
}

TEST(CharList, RecordsLevelsPathsAndNames) {
  // A pick byte p stands for class (p - 1) / 2 and gender (p - 1) % 2: 1 gives {0, 0} and 6 gives
  // {2, 1}. The 0 and the 9 behind it add nothing to the path.
  const Bytes ann = record(7, {'A', 'n', 'n'}, 1, 1, {0, 0}, 2, {1, 6, 0, 9});
  // The level is little-endian: {2, 1} is 2 + 1 * 256 = 258. With four zero picks the path falls
  // back to the record's own class and gender, {3, 1}, and there is no previous pick.
  const Bytes rode = record(8, {'R', 'o'}, 3, 1, {2, 1}, 0, {0, 0, 0, 0});
  const auto got = parse_char_list(list_of(2, {ann, rode}));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].id, 7u);
  EXPECT_EQ(got[0].name, "Ann");
  EXPECT_EQ(got[0].level, 1);  // 0 reads as 1
  EXPECT_EQ(got[0].reborn, 2);
  EXPECT_THAT(got[0].path, ElementsAre(Pick{0, 0}, Pick{2, 1}));
  EXPECT_EQ(got[0].prev_pick(), (Pick{0, 0}));
  EXPECT_EQ(got[0].class_name(), "Centaur");
  EXPECT_EQ(got[0].role(), 3);
  EXPECT_EQ(got[1].level, 258);
  EXPECT_THAT(got[1].path, ElementsAre(Pick{3, 1}));
  EXPECT_EQ(got[1].prev_pick(), std::nullopt);
  EXPECT_EQ(got[1].class_name(), "Rode");
}

TEST(CharList, ShortAndOddBodies) {
  const Bytes one = record(1, {'X'}, 0, 0, {5, 0}, 0, {1, 0, 0, 0});
  // The count says two, but the second record stops after 14 of its 28 bytes, so the whole one is
  // kept and the cut one is dropped.
  Bytes half = list_of(2, {one});
  half.insert(half.end(), one.begin(), one.begin() + 14);
  EXPECT_EQ(parse_char_list(half).size(), 1u);
  EXPECT_THAT(parse_char_list(Bytes{}), IsEmpty());
  EXPECT_THAT(parse_char_list(Bytes{1, 0, 0}), IsEmpty());
  // The largest count with no record behind it must end at the body's end; the count alone may not
  // decide how much is read.
  EXPECT_THAT(parse_char_list(list_of(0xFFFFFFFF, {})), IsEmpty());
  // A name field without a NUL gives all twelve bytes; a cut GBK character gives U+FFFD.
  Bytes cut_name(11, 'm');
  // 0xD6 opens a two-byte GBK character, and here it is the twelfth and last byte of the name
  // field. Its second byte must not be fetched from the zeros that follow the field.
  cut_name.push_back(0xD6);
  const auto cut = parse_char_list(list_of(1, {record(3, cut_name, 7, 0, {1, 0}, 0, {0, 0, 0, 0})}));
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].name, std::string(11, 'm') + "\xef\xbf\xbd");
  EXPECT_EQ(cut[0].class_name(), "class7");
  const auto whole = parse_char_list(list_of(1, {record(2, Bytes(12, 'n'), 0, 0, {1, 0}, 0, {0, 0, 0, 0})}));
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].name, std::string(12, 'n'));
}

// A class or gender byte that no race holds is read as sent, and the log says so: the
// tables it picks from check it again.
TEST(CharList, AClassOrGenderNoRaceHoldsIsReadAndLogged) {
  // The rows sit on both sides of the limits: class 3 and gender 1 are still held, class 4 and
  // gender 2 are the first that are not.
  const struct {
    std::uint8_t cls, gender;
    bool logged;
  } cases[] = {{3, 1, false}, {0, 0, false}, {4, 0, true}, {7, 1, true}, {255, 0, true}, {0, 2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cls) + "/" + std::to_string(c.gender));
    // A new capture for each row, made before the parse, keeps a line logged by an earlier row
    // from answering for this one.
    test::LogCapture log;
    const auto got =
        parse_char_list(list_of(1, {record(5, {'Q'}, c.cls, c.gender, {1, 0}, 0, {0, 0, 0, 0})}));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].cls, c.cls);
    EXPECT_EQ(got[0].gender, c.gender);
    EXPECT_EQ(log.contains("which no race holds", "ks2.session"), c.logged);
  }
}

TEST(CreateBody, ThirtySixBytes) {
  // Two 4-byte numbers, then 15 bytes of name and zeros (3 + 12 here), class at offset 23, gender
  // at 24 and 11 zeros: 8 + 15 + 2 + 11 = 36. The 40-letter name below must be cut, as the body
  // never grows with it.
  Bytes want = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'B', 'o', 'b'};
  want.insert(want.end(), 12, 0);
  want.push_back(2);
  want.push_back(1);
  want.insert(want.end(), 11, 0);
  EXPECT_EQ(create_body("Bob", 2, 1), want);
  EXPECT_EQ(create_body(std::string(40, 'z'), 0, 0).size(), 36u);
}

// Member order matters: the isolated user is set up before the client and session are built, and
// the session, made from a reference to the client, is destroyed before it.
class Roster : public ::testing::Test {
 protected:
  test::IsolatedUser user;
  QKClient offline{"127.0.0.1", 1};
  Session s{offline};
};

TEST_F(Roster, ListIsTakenOnlyAfterARequest) {
  const Bytes two =
      list_of(2, {record(1, {'a'}, 0, 0, {1, 0}, 0, {}), record(2, {'b'}, 0, 1, {1, 0}, 0, {})});
  // The state is set by hand because nobody logs in here. The same list frame is ignored in
  // CHAR_LIST and taken in LOADING_LIST, so the request is what opens the door to it.
  s.state = State::CHAR_LIST;
  s.update({frame(0x03, 0x07, two)});
  EXPECT_THAT(s.characters, IsEmpty());
  s.request_char_list();
  EXPECT_EQ(s.state, State::LOADING_LIST);
  s.update({frame(0x03, 0x07, two)});
  EXPECT_EQ(s.state, State::CHAR_LIST);
  EXPECT_EQ(s.characters.size(), 2u);
  EXPECT_EQ(s.status, "2 character(s)");
}

TEST_F(Roster, AnswersAndTheirMinimumLengths) {
  s.update({frame(0x03, 0xC3, Bytes{0})});
  EXPECT_EQ(s.select_refusal, "Still in battle, awaiting finish.");
  EXPECT_EQ(s.status, "Still in battle, awaiting finish.");
  s.update({frame(0x03, 0xC2, Bytes{0})});
  EXPECT_EQ(s.create_refusal, "That name is not allowed.");
  // The first byte is the text's length, so 4 takes "Take" and leaves the "n" behind. A length of
  // 0, as in the two bodies above, selects the built-in sentence instead.
  s.update({frame(0x03, 0xC2, Bytes{4, 'T', 'a', 'k', 'e', 'n'})});
  EXPECT_EQ(s.create_refusal, "Take");
  s.update({frame(0x03, 0xC2, Bytes{}), frame(0x03, 0xC3, Bytes{})});  // empty: not taken
  EXPECT_EQ(s.create_refusal, "Take");

  // A rename answer is a success byte, a length byte and the text. The third body has no length
  // byte and is dropped, so the poll returns two answers and empties the list.
  s.update({frame(0x03, 0xCB, Bytes{1, 0}), frame(0x03, 0xCB, Bytes{0, 3, 'a', 'b', 'c'}),
            frame(0x03, 0xCB, Bytes{1})});
  EXPECT_THAT(s.poll_rename_answers(), ElementsAre(RenameAnswer{true, ""}, RenameAnswer{false, "abc"}));
  EXPECT_THAT(s.poll_rename_answers(), IsEmpty());

  s.update({frame(0x03, 0x44, u32s({2}))});
  EXPECT_EQ(s.deleted, false);
  s.update({frame(0x03, 0x44, u32s({1}))});
  EXPECT_EQ(s.deleted, true);
  // Three bytes are too few for the number, so the earlier answer stands. The 11-byte location
  // further down is treated the same way, one byte short of its three numbers.
  s.update({frame(0x03, 0x44, Bytes{2, 0, 0})});
  EXPECT_EQ(s.deleted, true);

  s.update({frame(0x03, 0x41, u32s({0, 10, 20}))});
  EXPECT_EQ(s.location, (Location{0, 10, 20}));
  EXPECT_EQ(s.relocation, std::nullopt);
  s.update({frame(0x03, 0x41, Bytes{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0})});
  EXPECT_EQ(s.location, (Location{0, 10, 20}));
}

TEST_F(Roster, TheSelectsAnswersCarryTheOrderTheyCameIn) {
  const Bytes refusal{4, 'b', 'u', 's', 'y'};
  const Bytes spot = test::u32s({3, 10, 20});
  s.select(Character{});
  s.update({frame(0x03, 0x41, spot), frame(0x03, 0xC3, refusal)});
  // Both frames arrive in one update, so the stamps have to differ per frame, not per update, to
  // tell which answer came first.
  EXPECT_LT(s.location_at, s.select_refusal_at);
  s.select(Character{});
  s.update({frame(0x03, 0xC3, refusal), frame(0x03, 0x41, spot)});
  EXPECT_GT(s.location_at, s.select_refusal_at);
  EXPECT_EQ(s.relocation, (Location{3, 10, 20}));  // not asked for any more: a move
}

TEST_F(Roster, RenameAnswersAreCapped) {
  for (std::size_t i = 0; i < RENAME_ANSWERS_MAX + 3; ++i) s.update({frame(0x03, 0xCB, Bytes{1, 1, 'x'})});
  EXPECT_EQ(s.poll_rename_answers().size(), RENAME_ANSWERS_MAX);
}

TEST_F(Roster, SelectStartsTheMirrorAfreshAndDeleteNeedsAConnection) {
  for (int i = 0; i < 3; ++i) s.chat_lines.push({});
  s.party = PartyState{4, 9, {{9}, {10}}};
  s.gold_moves = 5;
  s._gold_seen = true;
  s.location = Location{1, 1, 1};
  s.relocation = Location{2, 2, 2};
  s.select(Character{.id = 42, .name = "Ivy"});
  EXPECT_EQ(s.location, std::nullopt);
  EXPECT_EQ(s.relocation, std::nullopt);
  EXPECT_TRUE(s._location_asked);
  // The three old lines stay in the history; chat_from moves past them, so the new character's
  // chat starts at index 3.
  EXPECT_EQ(s.chat_from, 3u);
  EXPECT_EQ(s.party, std::nullopt);
  EXPECT_EQ(s.party_version, 1u);
  EXPECT_EQ(s.gold_moves, 0u);
  EXPECT_FALSE(s._gold_seen);
  EXPECT_EQ(s.selected_name, "Ivy");
  EXPECT_EQ(s.status, "selecting Ivy\u2026");
  s.select(Character{.id = 42, .name = ""});
  EXPECT_EQ(s.party_version, 1u);  // no party to drop the second time
  EXPECT_EQ(s.selected_name, "");
  s.update({frame(0x03, 0xC3, Bytes{2, 'n', 'o'})});
  EXPECT_FALSE(s._location_asked);
  EXPECT_EQ(s.select_refusal, "no");

  s.deleted = true;
  // Without a connection no answer can come, yet the old result is cleared first, so a stale true
  // cannot pass for the answer to this call.
  s.delete_character(42);
  EXPECT_EQ(s.deleted, std::nullopt);
}

TEST(RosterLive, CreateRenameDeleteAndSelectThroughTheServer) {
  test::IsolatedUser user;
  // KS2_TLS is unset before the harness is built, so a value in the caller's environment cannot
  // change how the test connects.
  ScopedEnv tls{"KS2_TLS", std::nullopt};
  test::SessionHarness h;
  const Bytes list = list_of(1, {record(31, {'Z', 'o', 'e'}, 2, 1, {40, 0}, 1, {5, 6, 0, 0})});
  Bytes rename16 = {'Z', 'o', 'r', 'a'};
  rename16.resize(16, 0);
  // The script's steps run in order. One select sends two frames, 0x08 with the id and then 0x42
  // with an empty body, and both must be taken before the locations go out.
  h.server.add(test::hello_script()
                   .expect([](const QKFrame& f) {
                     EXPECT_EQ(f.key(), std::make_pair(std::uint16_t{0x03}, std::uint16_t{0x0E}));
                     EXPECT_EQ(f.body, create_body("Zoe", 2, 1));
                   })
                   .send_frame(0x03, 0xC2, Bytes{0})
                   .expect_frame(0x03, 0x0E)
                   .expect_frame(0x03, 0x07)
                   .send_frame(0x03, 0x07, list)
                   .expect([](const QKFrame& f) {
                     EXPECT_EQ(f.key(), std::make_pair(std::uint16_t{0x03}, std::uint16_t{0x08}));
                     EXPECT_EQ(f.body, u32s({31}));
                   })
                   .expect([](const QKFrame& f) {
                     EXPECT_EQ(f.key(), std::make_pair(std::uint16_t{0x03}, std::uint16_t{0x42}));
                     EXPECT_TRUE(f.body.empty());
                   })
                   .send_frame(0x03, 0x41, u32s({5, 100, 200}))
                   .send_frame(0x03, 0x41, u32s({7, 30, 40}))
                   .expect([&](const QKFrame& f) {
                     EXPECT_EQ(f.key(), std::make_pair(std::uint16_t{0x03}, std::uint16_t{0xCA}));
                     EXPECT_EQ(f.body, rename16);
                   })
                   .send_frame(0x03, 0xCB, Bytes{1, 2, 'o', 'k'})
                   .expect([](const QKFrame& f) {
                     EXPECT_EQ(f.key(), std::make_pair(std::uint16_t{0x03}, std::uint16_t{0x43}));
                     EXPECT_EQ(f.body, u32s({31}));
                   })
                   .send_frame(0x03, 0x44, u32s({1})));
  ASSERT_TRUE(h.connect());
  Session& s = h.session;
  ASSERT_TRUE(h.pump_until([&] { return s.can_login(); }));
  s.create_character("Zoe", 2, 1);
  EXPECT_EQ(s.status, "creating Zoe\u2026");
  ASSERT_TRUE(h.pump_until([&] { return s.create_refusal.has_value(); }));
  EXPECT_EQ(s.create_refusal, "That name is not allowed.");
  s.create_character("Zoe", 2, 1);
  s.request_char_list();
  ASSERT_TRUE(h.pump_until([&] { return s.state == State::CHAR_LIST; }));
  ASSERT_EQ(s.characters.size(), 1u);
  EXPECT_EQ(s.characters[0].level, 40);
  EXPECT_THAT(s.characters[0].path, ElementsAre(Pick{2, 0}, Pick{2, 1}));
  s.select(s.characters[0]);
  // The first location answers the select and the second, unasked, is the move. Waiting on
  // location instead could stop at {5, 100, 200}.
  ASSERT_TRUE(h.pump_until([&] { return s.relocation.has_value(); }));
  EXPECT_EQ(s.location, (Location{7, 30, 40}));
  EXPECT_EQ(s.take_relocation(), (Location{7, 30, 40}));
  EXPECT_EQ(s.take_relocation(), std::nullopt);
  s.rename_character("Zora");
  // The wait looks at the list itself, because polling inside the condition would drain the answer
  // before the check below.
  ASSERT_TRUE(h.pump_until([&] { return !s.rename_answers.empty(); }));
  EXPECT_THAT(s.poll_rename_answers(), ElementsAre(RenameAnswer{true, "ok"}));
  s.delete_character(31);
  ASSERT_TRUE(h.pump_until([&] { return s.deleted.has_value(); }));
  EXPECT_EQ(s.deleted, true);
  EXPECT_EQ(s.state, State::CHAR_LIST);
  ASSERT_TRUE(h.server.wait_scripts(1));
  EXPECT_THAT(h.server.failures(), IsEmpty());
}

}  // namespace
}  // namespace ks2::client::net::session
