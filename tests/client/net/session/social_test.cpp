// The social messages of the session: presence, gone, party, trade, notices, the location
// push, the Survival state and the gift answer as recorded frames through the scripted
// TLS server, each also cut short; the readers' edge cases as tables; the requests byte
// for byte as one table, and what each does with an argument that does not fit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "client/net/session.h"
#include "client/net/session/readers.h"
#include "core/error.h"
#include "rules/survival/wire.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/request_recorder.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::net::session {
namespace {

using core::Bytes;
using test::cat;
using test::cut;
using test::name_field;
using test::u32s;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The bytes go in as they are, so "Fenwick\xe9" carries one Latin-1 byte and not the two of its
// UTF-8 form. The resize pads with NULs up to the width and cuts a longer text, which then ends
// without a NUL.
Bytes latin1_field(std::string_view s, std::size_t width) {
  Bytes b(s.begin(), s.end());
  b.resize(width, 0);
  return b;
}

// A whole 156-byte presence record.
Bytes presence(std::uint32_t id, std::uint32_t x = 100, std::uint32_t flags = 0,
               std::string_view name = "Wren") {
  // The lengths the tests cut at follow from this order: twelve u32s up to 48 (x at 8, the flags
  // at 28, the party id at 32), the name up to 64, two u32s up to 72, the guild up to 88, the
  // pet's file and rebirths up to 96, the pet name up to 112, the spouse up to 128, the shiny word
  // up to 132 and the shop up to 156. Moving a field here means moving the lengths in
  // TailFieldsFollowTheBodyLength too.
  return cat({u32s({id, 3, x, 200, 41, 12, 1, flags, 6, 2, 1, 0}), name_field(name), u32s({55, 9}),
              latin1_field("Fenwick\xe9", 16), u32s({203, 2}), latin1_field("Pip", 16), name_field("Rook"),
              u32s({1}), latin1_field("Wren's Wares", 24)});
}

// Members and applicants share this layout: six u32s and a 16-byte name, 40 bytes in all, on which
// the cut lengths of the party tests are built.
Bytes party_record(std::uint32_t id, std::string_view name = "", std::uint32_t cls = 2,
                   std::uint32_t gender = 1) {
  return cat({u32s({id, cls, gender, 30, 1, 40 + id}), name_field(name)});
}

// Party 7 led by 10: members 10, 20, 30, then an applicant count.
Bytes party_body(std::uint32_t applicants = 0) {
  // The head is the party id, the leader id and the member count, so without applicants the body
  // is 12 + 3 * 40 + 4 = 136 bytes. The order of the members matters, because follow_target
  // answers by it.
  Bytes b = cat({u32s({7, 10, 3}), party_record(10, "Ann"), party_record(20, "Bo"), party_record(30, "Cy"),
                 u32s({applicants})});
  // Applicant ids count up from 40, so a body with two applicants repeats id 40 of a body with one
  // and adds 41. They share the name, so only the id tells them apart.
  for (std::uint32_t i = 0; i < applicants; ++i) b = cat({b, party_record(40 + i, "Dee")});
  return b;
}

// Only the uid in the first four bytes is set, and the tests tell pets apart by it. The record
// still has its full length, because the trade reader takes whole pet records only.
Bytes pet_record(std::uint32_t uid) {
  Bytes r(rules::pets::PET_RECORD, 0);
  const Bytes id = u32s({uid});
  std::copy(id.begin(), id.end(), r.begin());
  return r;
}

// A trade record: my cells (slot 4, type 900, 2), one empty by slot, one by quantity;
// theirs (type 700, 5), one empty by type, one by quantity.
Bytes trade_record(std::uint32_t open = 1) {
  // The fixed part adds up to 108 bytes: 24 up to the end of the name, five u32s of which the last
  // is my gold, three cells of slot, type and quantity, their gold, and three cells of type and
  // quantity. The pet tails are not part of it; the tests append them where they need them.
  return cat({u32s({open, 88}), name_field("Tam"), u32s({1, 0, 1, 1, 250}),
              u32s({4, 900, 2, TRADE_EMPTY_SLOT, 901, 1, 6, 902, 0}), u32s({75}),
              u32s({700, 5, 0, 3, 701, 0})});
}

TEST(SocialPushes, RecordedFramesAndTheirCutsReachTheirFields) {
  test::SessionHarness h;
  // Each side's pets follow the fixed record as two u32s, the second being the count, and then
  // that many pet records: one for us, two for the partner.
  const Bytes trade =
      cat({trade_record(), u32s({0, 1}), pet_record(31), u32s({0, 2}), pet_record(41), pet_record(42)});
  const Bytes notice = cat({u32s({TRADE_ASKED, 88, 0}), name_field("Tam")});
  // A cut frame comes before the whole one of its kind, so for the versioned and queued pushes a
  // reader that took it would leave a version one too high or an extra entry. Some bodies are
  // longer than their layout (the 99, the 77 and the 5 at their ends) and must read as if the
  // surplus were not there.
  h.server.add(test::hello_script()
                   .send_frame(OP_WORLD, SUB_PLAYER_HERE, cut(presence(9), 63))
                   .send_frame(OP_WORLD, SUB_PLAYER_HERE, presence(5))
                   .send_frame(OP_WORLD, SUB_PLAYER_HERE, presence(6))
                   .send_frame(OP_WORLD, SUB_PLAYER_GONE, cut(u32s({6}), 3))
                   .send_frame(OP_WORLD, SUB_PLAYER_GONE, u32s({6}))
                   .send_frame(OP_WORLD, SUB_PARTY_STATE, cut(party_body(), 15))
                   .send_frame(OP_WORLD, SUB_PARTY_STATE, party_body(1))
                   .send_frame(OP_WORLD, SUB_PARTY_NOTICE, cut(u32s({NOTICE_JOINED, 0}), 7))
                   .send_frame(OP_WORLD, SUB_PARTY_NOTICE, u32s({NOTICE_JOINED, 0, 99}))
                   .send_frame(OP_WORLD, SUB_TRADE_STATE, cut(trade, TRADE_STATE_RECORD - 1))
                   .send_frame(OP_WORLD, SUB_TRADE_STATE, trade)
                   .send_frame(OP_WORLD, SUB_TRADE_NOTICE, cut(notice, 11))
                   .send_frame(OP_WORLD, SUB_TRADE_NOTICE, notice)
                   .send_frame(OP_WORLD, SUB_TRADE_NOTICE, cut(notice, 20))
                   .send_frame(OP_WORLD, SUB_SURVIVAL_STATE, cut(u32s({1, 2, 3, 4, 5, 0}), 23))
                   .send_frame(OP_WORLD, SUB_SURVIVAL_STATE, u32s({1, 2, 3, 4, 5, 0, 77}))
                   .send_frame(OP_WORLD, SUB_LOCATION_STATE, cut(u32s({12, 30, 40}), 11))
                   .send_frame(OP_WORLD, SUB_LOCATION_STATE, u32s({12, 30, 40, 5}))
                   .send_frame(OP_QUEST, SUB_GIVE_TO_NPC_RESULT, cut(u32s({1, 7, 900, 1}), 15))
                   .send_frame(OP_QUEST, SUB_GIVE_TO_NPC_RESULT, u32s({1, 7, 900, 1, 5}))
                   .send_frame(OP_WORLD, SUB_PLAYER_HERE, presence(1)));
  ASSERT_TRUE(h.connect());
  Session& s = h.session;
  // Character 1 comes in the last frame, so once it is in the table every earlier frame has been
  // handled and the checks below need no waiting of their own.
  ASSERT_TRUE(h.pump_until([&] { return s.players.contains(1); }));

  // The cut record of 9 never entered and 6 left with the whole gone frame, which leaves 5 and 1.
  EXPECT_EQ(s.players.size(), 2u);
  EXPECT_FALSE(s.players.contains(9));
  EXPECT_EQ(s.players_version, 4u);  // 5, 6, 6 gone, 1
  const RemotePlayer& wren = *s.players.find(5);
  EXPECT_EQ(wren.name, "Wren");
  EXPECT_EQ(wren.guild, "Fenwick\xc3\xa9");  // Latin-1
  EXPECT_EQ(wren.spouse, "Rook");
  EXPECT_EQ(wren.shop, "Wren's Wares");
  EXPECT_TRUE(wren.pet_shiny);

  ASSERT_TRUE(s.party);
  EXPECT_EQ(s.party_version, 1u);
  EXPECT_TRUE(s.in_party());
  EXPECT_EQ(s.party->members.size(), 3u);
  ASSERT_EQ(s.party->applicants.size(), 1u);
  EXPECT_EQ(s.party->applicants[0].name, "Dee");
  EXPECT_THAT(s.poll_party_notices(), ElementsAre(PartyNotice{NOTICE_JOINED, 0}));

  EXPECT_EQ(s.trade_version, 1u);
  ASSERT_TRUE(s.trade);
  EXPECT_TRUE(s.in_trade());
  EXPECT_EQ(s.trade->partner_name, "Tam");
  ASSERT_EQ(s.trade->my_pets.size(), 1u);
  EXPECT_EQ(s.trade->my_pets[0].uid, 31u);
  ASSERT_EQ(s.trade->their_pets.size(), 2u);
  EXPECT_EQ(s.trade->their_pets[1].uid, 42u);
  // The notice cut at 20 bytes still has its 12-byte head and is queued, but only 8 of the 16 name
  // bytes are there, so its name stays empty. The one cut at 11 lacks part of the head and is
  // dropped.
  EXPECT_THAT(s.poll_trade_notices(),
              ElementsAre(TradeNotice{TRADE_ASKED, 88, 0, "Tam"}, TradeNotice{TRADE_ASKED, 88, 0, ""}));

  EXPECT_EQ(s.survival, (rules::survival::State{1, 2, 3, 4, 5, 0}));
  // A survival push is both held as the current state and queued for polling; the 23-byte one adds
  // to neither.
  EXPECT_EQ(s.poll_survival().size(), 1u);
  EXPECT_EQ(s.location, (Location{12, 30, 40}));
  // One location push sets the current location and also leaves a relocation to be taken, both
  // from its first three words.
  EXPECT_EQ(s.take_relocation(), (Location{12, 30, 40}));
  EXPECT_THAT(s.poll_give_results(), ElementsAre(GiveResult{1, 7, 900, 1}));
}

// The tail is read in steps, and a step whose bytes are not all there leaves its fields at zero or
// empty. At 71 bytes skill_total, whole at 68, is 55, while the title lacks its last byte and is
// 0. At 95 bytes the pet's file is whole at 92 and still 0, because it is taken together with the
// rebirths that end at 96.
TEST(Presence, TailFieldsFollowTheBodyLength) {
  const Bytes whole = presence(5);
  struct Case {
    std::size_t len;
    std::uint32_t skill_total, title;
    std::string guild;
    std::uint32_t pet_file, pet_reborn;
    std::string pet_name, spouse;
    bool shiny;
    std::string shop;
  };
  const std::vector<Case> cases{
      {64, 0, 0, "", 0, 0, "", "", false, ""},
      {71, 55, 0, "", 0, 0, "", "", false, ""},
      {95, 55, 9, "Fenwick\xc3\xa9", 0, 0, "", "", false, ""},
      {96, 55, 9, "Fenwick\xc3\xa9", 203, 2, "", "", false, ""},
      {155, 55, 9, "Fenwick\xc3\xa9", 203, 2, "Pip", "Rook", true, ""},
      {200, 55, 9, "Fenwick\xc3\xa9", 203, 2, "Pip", "Rook", true, "Wren's Wares"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.len);
    Bytes body = whole;
    // Lengths below 156 cut the record, while 200 grows it with 0xEE bytes, which must neither
    // show up in the shop name nor get the record refused.
    body.resize(c.len, 0xEE);
    const auto p = parse_presence(body);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->id, 5u);
    EXPECT_EQ(p->x, 100);
    EXPECT_EQ(p->skill_total, c.skill_total);
    EXPECT_EQ(p->title, c.title);
    EXPECT_EQ(p->guild, c.guild);
    EXPECT_EQ(p->pet_file, c.pet_file);
    EXPECT_EQ(p->pet_reborn, c.pet_reborn);
    EXPECT_EQ(p->pet_name, c.pet_name);
    EXPECT_EQ(p->spouse, c.spouse);
    EXPECT_EQ(p->pet_shiny, c.shiny);
    EXPECT_EQ(p->shop, c.shop);
  }
  // Below 64 bytes, where the name ends, there is no record at all rather than one with an empty
  // name.
  EXPECT_FALSE(parse_presence(cut(whole, 63)));
}

TEST(Presence, NamesFlagsAndPositions) {
  Bytes body = presence(5, 0xFFFFFFFF);
  const Bytes full_name(16, 'A');  // no NUL: all sixteen bytes
  // The name starts at byte 48, right after the twelve u32s, and filling all its bytes leaves the
  // reader nothing but the field width to stop at.
  std::copy(full_name.begin(), full_name.end(), body.begin() + 48);
  const auto p = parse_presence(body);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->name, std::string(16, 'A'));
  EXPECT_EQ(p->x, 4294967295);  // a u32 position stays positive in 64 bits
  body[48] = 0x81;              // half a GBK character: replaced, never refused
  body[49] = 0x20;
  EXPECT_THAT(parse_presence(body)->name, ::testing::StartsWith("\xef\xbf\xbd"));

  struct Flags {
    std::uint32_t flags;
    bool leader, member, gm, battle;
    int team;
  };
  // The rows pin the bits: 32 puts the player into a war team, and 16 beside it (48) makes that
  // team 1 instead of 2. Bit 2 alone is a plain member. The row 1 | 4 | 8 has no bit 2 and still
  // expects in_party, so the leader bit counts as membership too.
  for (const Flags& c : std::vector<Flags>{{48, false, false, false, false, 1},
                                           {32, false, false, false, false, 2},
                                           {2, false, true, false, false, 0},
                                           {1 | 4 | 8, true, true, true, true, 0},
                                           {0, false, false, false, false, 0}}) {
    SCOPED_TRACE(c.flags);
    const auto r = parse_presence(presence(5, 1, c.flags));
    EXPECT_EQ(r->is_leader(), c.leader);
    EXPECT_EQ(r->in_party(), c.member);
    EXPECT_EQ(r->is_gm(), c.gm);
    EXPECT_EQ(r->in_battle(), c.battle);
    EXPECT_EQ(r->war_team(), c.team);
  }
  EXPECT_EQ(parse_presence(presence(5))->party_id, 6u);  // a party id alone is not membership
  EXPECT_FALSE(parse_presence(presence(5))->in_party());
}

TEST(Presence, PetNamesAreTranslatedByTheirText) {
  // readers() hands out one shared object, so it is copied before the hook is set and put back at
  // the end; otherwise later tests in the same process would read "Pip" as "Pipo". An ASSERT in
  // between would return early and skip the restoring line, which is why the check is an EXPECT.
  const Readers saved = readers();
  // The hook gets the table's name and the raw text, and must answer a text it does not know
  // unchanged, since its result becomes the field's value.
  readers().named = [](std::string_view table, std::string_view name) {
    return table == "pets" && name == "Pip" ? std::string("Pipo") : std::string(name);
  };
  EXPECT_EQ(parse_presence(presence(5))->pet_name, "Pipo");
  readers() = saved;
}

TEST(Presence, AReplacedRecordKeepsItsPlaceAndTheTableStaysCapped) {
  test::OfflineSession o;
  Session& s = o.s;
  for (std::uint32_t id : {9u, 2u, 5u}) o.feed(OP_WORLD, SUB_PLAYER_HERE, presence(id));
  o.feed(OP_WORLD, SUB_PLAYER_HERE, presence(2, 300));           // a newer record keeps its place
  o.feed(OP_WORLD, SUB_PLAYER_HERE, cut(presence(2, 301), 64));  // a short one resets the tail
  o.feed(OP_WORLD, SUB_PLAYER_GONE, u32s({9}));
  o.feed(OP_WORLD, SUB_PLAYER_HERE, presence(9));  // back again: at the end
  std::vector<std::uint32_t> order;
  for (const auto& [id, rec] : s.players) order.push_back(id);
  EXPECT_EQ(order, (std::vector<std::uint32_t>{2, 5, 9}));
  EXPECT_EQ(s.players.find(2)->x, 301);
  EXPECT_EQ(s.players.find(2)->shop, "");
  // Three arrivals, two replacements, one departure and one return make seven: replacing a record
  // counts as a change just as adding one does.
  EXPECT_EQ(s.players_version, 7u);
  // A gone message for an id that is not in the table changes nothing, so the version must stand
  // still.
  o.feed(OP_WORLD, SUB_PLAYER_GONE, u32s({77}));
  EXPECT_EQ(s.players_version, 7u);

  std::vector<QKFrame> burst;
  // The burst brings PLAYERS_MAX + 3 new ids in one update on top of the three held, six more than
  // the table may keep.
  for (std::uint32_t id = 100; id < 100 + PLAYERS_MAX + 3; ++id)
    burst.push_back(test::frame(OP_WORLD, SUB_PLAYER_HERE, presence(id)));
  s.update(burst);
  EXPECT_EQ(s.players.size(), PLAYERS_MAX);
  // The session keeps a running byte total beside the table. After replacing, removing and capping
  // it must still equal the sum of entry_bytes over what is left, or it has drifted from the
  // table.
  std::size_t held = 0;
  for (const auto& [id, p] : s.players) held += entry_bytes(p);
  EXPECT_EQ(held, s._players_bytes);
  s.forget_players();
  EXPECT_THAT(s.players, IsEmpty());
  EXPECT_EQ(s._players_bytes, 0u);
  // Emptying a table that is already empty is no change, so the second call must not raise the
  // version.
  const auto v = s.players_version;
  s.forget_players();
  EXPECT_EQ(s.players_version, v);
}

TEST(Party, TheLeaderIsToldOfEachNewApplicantOnce) {
  struct Case {
    std::string what;
    std::uint32_t me;
    // Each number is one push with that many applicants. For {1, 2} the first push lists id 40 and
    // the second lists 40 and 41, so only 41 is new the second time and the leader ends with two
    // lines; {1, 1} brings nobody new and leaves one.
    std::vector<std::uint32_t> applicants_in_turn;
    std::size_t lines;
  };
  const Case cases[] = {
      {"the leader, one applicant", 10, {1}, 1},
      {"the leader, the same applicant pushed again", 10, {1, 1}, 1},
      {"the leader, a second applicant joins the list", 10, {1, 2}, 2},
      {"a member other than the leader", 20, {1, 2}, 0},
      {"before the character entered", 0, {1}, 0},
  };
  for (const Case& c : cases) {
    test::OfflineSession o;
    Session& s = o.s;
    // The own id has to be set before the pushes, because the line is written while a push is
    // taken in. The leader in every push is 10, so neither 20 nor the 0 of a session without a
    // character gets one.
    s.my_char_id = c.me;
    for (std::uint32_t n : c.applicants_in_turn) o.feed(OP_WORLD, SUB_PARTY_STATE, party_body(n));
    std::vector<std::string> told;
    for (const ChatLine& line : s.chat_lines)
      if (line.channel == CHAT_SYSTEM) told.push_back(line.text);
    EXPECT_EQ(told.size(), c.lines) << c.what;
    for (const std::string& t : told)
      EXPECT_EQ(t, "Dee asks to join your party: Alt+T opens the list to answer.");
  }
}

TEST(Party, TheStateReadsWholeRecordsOnly) {
  const auto p = parse_party_state(party_body());  // 136 bytes
  ASSERT_TRUE(p);
  EXPECT_EQ(p->leader_id, 10u);
  // follow_target answers the member listed just before the given one: in the order 10, 20, 30 the
  // third follows 20 and the second follows 10. The first member, and an id that is not in the
  // list, get 0.
  EXPECT_EQ(p->follow_target(30), 20u);
  EXPECT_EQ(p->follow_target(20), 10u);
  EXPECT_EQ(p->follow_target(10), 0u);
  EXPECT_EQ(p->follow_target(99), 0u);
  EXPECT_THAT(p->applicants, IsEmpty());
  EXPECT_EQ(p->member(20)->name, "Bo");

  // 132 bytes end right behind the third record, so the applicant count is missing; that reads as
  // no applicants and not as a bad body.
  const auto no_count = parse_party_state(cut(party_body(), 132));
  EXPECT_EQ(no_count->members.size(), 3u);
  EXPECT_THAT(no_count->applicants, IsEmpty());
  // 12 + 80 + 20 bytes hold two whole records and half of a third. The half must become neither a
  // member nor, read from its start, an applicant count.
  const auto two = parse_party_state(cut(party_body(), 12 + 2 * PARTY_RECORD + 20));
  EXPECT_EQ(two->members.size(), 2u);
  EXPECT_THAT(two->applicants, IsEmpty());

  const auto with_applicant = parse_party_state(party_body(1));
  ASSERT_EQ(with_applicant->applicants.size(), 1u);
  // Applicants are kept apart from the members, so 40 is not found as a member and has nobody to
  // follow.
  EXPECT_FALSE(with_applicant->member(40));
  EXPECT_EQ(with_applicant->follow_target(40), 0u);

  // A count far beyond the body, members and applicants alike: only whole records.
  const auto huge = parse_party_state(cat({u32s({7, 10, 0xFFFFFFFF}), party_record(10)}));
  EXPECT_EQ(huge->members.size(), 1u);

  // Party id 0 means no party whatever comes after it: the leader 10 and the three claimed members
  // are ignored, and the state equals a default one. The body must still reach 16 bytes, so the
  // same three words without the fourth are refused.
  const auto none = parse_party_state(u32s({0, 10, 3, 0}));
  EXPECT_EQ(none, (PartyState{}));
  EXPECT_FALSE(parse_party_state(u32s({0, 10, 3})));

  // race() joins a letter for the gender with the class name. A class without a name, such as 9,
  // gives "?", and the default gender gives "M".
  PartyMember m;
  m.cls = 9;
  EXPECT_EQ(m.race(), "M ?");
  m.cls = 3;
  m.gender = 1;
  EXPECT_EQ(m.race(), "F Rode");
  EXPECT_EQ(m.role(), 7);
}

TEST(Party, ThePredicatesSeeTheIdZeroStateAsNoParty) {
  test::OfflineSession o;
  Session& s = o.s;
  EXPECT_FALSE(s.in_party());
  o.feed(OP_WORLD, SUB_PARTY_STATE, party_body());
  EXPECT_TRUE(s.in_party());
  EXPECT_EQ(s.party_leader_id(), 10u);
  EXPECT_TRUE(s.is_party_leader(10));
  EXPECT_FALSE(s.is_party_leader(20));
  EXPECT_EQ(s.follow_target_id(30), 20u);
  o.feed(OP_WORLD, SUB_PARTY_STATE, u32s({0, 0, 0, 0}));
  EXPECT_EQ(s.party_version, 2u);
  ASSERT_TRUE(s.party);  // held, but empty
  EXPECT_FALSE(s.in_party());
  // The held state has leader id 0 and the id asked for is 0 as well, so a bare comparison would
  // say yes; is_party_leader must first see that there is no party.
  EXPECT_FALSE(s.is_party_leader(0));
  EXPECT_EQ(s.party_leader_id(), 0u);
  EXPECT_EQ(s.follow_target_id(30), 0u);
}

TEST(Trade, TheStateKeepsTheCellsThatHoldSomething) {
  const auto t = parse_trade_state(trade_record());
  ASSERT_TRUE(t);
  EXPECT_THAT(t->my_items, ElementsAre(MyTradeItem{4, 900, 2}));
  EXPECT_THAT(t->their_items, ElementsAre(TheirTradeItem{700, 5}));
  EXPECT_EQ(t->my_gold, 250u);
  EXPECT_EQ(t->their_gold, 75u);
  // Locking and confirming are separate words of the record, so both sides can be locked while
  // my_confirmed is still false.
  EXPECT_TRUE(t->both_locked());
  EXPECT_FALSE(t->my_confirmed);
  EXPECT_THAT(t->my_pets, IsEmpty());
  // 107 bytes are one short of the fixed part. At 108, as above, the pet tails may be missing
  // altogether and the trade simply has no pets.
  EXPECT_FALSE(parse_trade_state(cut(trade_record(), 107)));

  // A tail that claims more pets than follow: the pets that are whole, nothing for the
  // other side, whose tail would start behind the claimed length.
  const auto claims =
      parse_trade_state(cat({trade_record(), u32s({0, 3}), pet_record(31), u32s({0, 1}), pet_record(41)}));
  EXPECT_EQ(claims->my_pets.size(), 2u);  // the second "record" is the next tail's bytes
  EXPECT_THAT(claims->their_pets, IsEmpty());
  // A count whose length passes 32 bits neither wraps nor reserves.
  const auto huge = parse_trade_state(cat({trade_record(), u32s({0, 0xFFFFFFFF}), pet_record(31)}));
  EXPECT_EQ(huge->my_pets.size(), 1u);
  EXPECT_THAT(huge->their_pets, IsEmpty());

  test::OfflineSession o;
  o.feed(OP_WORLD, SUB_TRADE_STATE, trade_record());
  EXPECT_TRUE(o.s.in_trade());
  // A record with open 0 is read and counted like any other, so the version rises to 2; only
  // in_trade turns false.
  o.feed(OP_WORLD, SUB_TRADE_STATE, trade_record(0));
  EXPECT_FALSE(o.s.in_trade());
  EXPECT_EQ(o.s.trade_version, 2u);
}

// Our cancel ends our side of the trade the last push says is open: `in_trade` is false
// from the moment it goes out, whatever the server does, and the next push is the
// server's word again. The other actions, and a cancel that could not go out, end nothing.
TEST(Trade, OurCancelEndsOurSideOfTheTrade) {
  const struct {
    const char* name;
    std::int64_t action;
    bool connected;
    bool trading_after;
  } cases[] = {
      {"our cancel", TRADE_CANCEL, true, false},
      {"a lock", TRADE_LOCK, true, true},
      {"a confirm", TRADE_CONFIRM, true, true},
      {"a cancel with the link down", TRADE_CANCEL, false, true},
  };
  // Three of the four cases are connected and send one action each, so the recorder is set up for
  // three frames, and the count at the end shows that the cancel without a link sent none.
  test::RequestRecorder rec(3);
  ASSERT_TRUE(rec.ready());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::OfflineSession o;
    // The connected cases share the recorder's session, so each begins with an open trade and ends
    // with a closed one; otherwise our cancel in the first case would carry over into the next.
    Session& s = c.connected ? rec.session() : o.s;
    s.update({test::frame(OP_WORLD, SUB_TRADE_STATE, trade_record())});
    ASSERT_TRUE(s.in_trade());
    EXPECT_EQ(s.trade_action(c.action), c.connected);
    EXPECT_EQ(s.in_trade(), c.trading_after);
    EXPECT_TRUE(s.trade->open) << "the server's last word is kept";
    // The server's next word: still open, then closed.
    s.update({test::frame(OP_WORLD, SUB_TRADE_STATE, trade_record())});
    EXPECT_TRUE(s.in_trade());
    s.update({test::frame(OP_WORLD, SUB_TRADE_STATE, trade_record(0))});
    EXPECT_FALSE(s.in_trade());
  }
  EXPECT_EQ(rec.frames().size(), 3u);
}

// One request: the call, the op and sub it must go out under, and its body in hex. Numbers are
// little-endian, so 300 reads 2c010000.
struct RequestCase {
  std::string what;
  std::function<bool(Session&)> call;
  std::uint16_t op, sub;
  std::string hex;
};

TEST(SocialRequests, BodiesByteForByte) {
  // The first rows show how positions are fitted: fractions are cut and values below zero become
  // 0. The tick has 16-bit coordinates, so 12.9 goes out as 0c00, -5.7 as 0000, and 70000 is held
  // at ffff. The teleport's are 32 bits wide, so 70000.5 goes out in full as 70110100.
  const std::vector<RequestCase> cases{
      {"tick", [](Session& s) { return s.report_position(7, 12.9, -5.7); }, OP_WORLD, 0x01,
       "07000000070000000c00000000000000"},
      {"tick far", [](Session& s) { return s.report_position(7, 70000, 3); }, OP_WORLD, 0x01,
       "0700000007000000ffff030000000000"},
      {"save", [](Session& s) { return s.save_location(12, -3, 40); }, OP_WORLD, SUB_LOCATION_SAVE,
       "0c0000000000000028000000"},
      {"teleport", [](Session& s) { return s.request_teleport(5, 70000.5, 9); }, OP_WORLD,
       SUB_TELEPORT_REQUEST, "050000007011010009000000"},
      {"event", [](Session& s) { return s.event_request(4, 1); }, OP_WORLD, SUB_EVENT_REQUEST,
       "0400000001000000"},
      {"event fight", [](Session& s) { return s.event_fight(4, 300); }, OP_WORLD, SUB_EVENT_FIGHT,
       "040000002c010000"},
      {"survival", [](Session& s) { return s.survival_request(2); }, OP_WORLD, SUB_SURVIVAL_REQUEST,
       "0200000000000000"},
      {"create", [](Session& s) { return s.party_create(); }, OP_WORLD, SUB_PARTY_CREATE, ""},
      {"apply", [](Session& s) { return s.party_apply(10); }, OP_WORLD, SUB_PARTY_APPLY, "0a000000"},
      {"clear", [](Session& s) { return s.party_decide(0, DECIDE_CLEAR); }, OP_WORLD, SUB_PARTY_DECIDE,
       "0000000003000000"},
      {"kick", [](Session& s) { return s.party_kick(20); }, OP_WORLD, SUB_PARTY_KICK, "14000000"},
      {"leave", [](Session& s) { return s.party_leave(); }, OP_WORLD, SUB_PARTY_LEAVE, ""},
      {"transfer", [](Session& s) { return s.party_transfer(20); }, OP_WORLD, 0x67, "14000000"},
      {"ask", [](Session& s) { return s.trade_ask(88); }, OP_WORLD, SUB_TRADE_ASK, "58000000"},
      {"answer", [](Session& s) { return s.trade_answer(88, TRADE_REFUSE); }, OP_WORLD, SUB_TRADE_ANSWER,
       "5800000002000000"},
      {"empty offer", [](Session& s) { return s.trade_offer(0, {}, {}); }, OP_WORLD, SUB_TRADE_OFFER,
       "00000000ffffffff00000000ffffffff00000000ffffffff00000000000000000000000000000000"},
      {"offer",
       [](Session& s) {
         // The body has room for three items and three pets, so {5, 5}, {6, 6} and pet 10 are left
         // off and the call still answers true. Gold of -5 goes out as 0, and a quantity below one
         // goes out as 1, as for {1, 0} and {4, -1}.
         return s.trade_offer(-5, {{1, 0}, {2, 3}, {4, -1}, {5, 5}, {6, 6}}, {7, 8, 9, 10});
       },
       OP_WORLD, SUB_TRADE_OFFER,
       "00000000010000000100000002000000030000000400000001000000070000000800000009000000"},
      {"action", [](Session& s) { return s.trade_action(TRADE_CONFIRM); }, OP_WORLD, SUB_TRADE_ACTION,
       "03000000"},
      {"give gold", [](Session& s) { return s.give_to_player(9, 500, {}); }, OP_WORLD, SUB_GIVE_PLAYER,
       "09000000f4010000ffffffff00000000ffffffff00000000ffffffff00000000"},
      {"give stack",
       [](Session& s) {
         // The gold of -5 becomes 0, but the stack alone is enough to make this a gift, and its
         // quantity 0 is sent as 1.
         return s.give_to_player(9, -5, {{4, 0}});
       },
       OP_WORLD, SUB_GIVE_PLAYER, "09000000000000000400000001000000ffffffff00000000ffffffff00000000"},
      // Character id 0 goes out as given: the server's notice answers it.
      {"give to 0", [](Session& s) { return s.give_to_player(0, 5, {}); }, OP_WORLD, SUB_GIVE_PLAYER,
       "0000000005000000ffffffff00000000ffffffff00000000ffffffff00000000"},
      {"give npc",
       [](Session& s) {
         // An unused cell goes out as ffffffff with quantity 0, not as slot 0. give_to_npc below
         // must produce the same bytes as this list of a single pair.
         return s.give_gifts(7, {{12, 1}});
       },
       OP_QUEST, SUB_GIVE_TO_NPC, "070000000c00000001000000ffffffff00000000ffffffff00000000"},
      {"one to an npc", [](Session& s) { return s.give_to_npc(7, 12); }, OP_QUEST, SUB_GIVE_TO_NPC,
       "070000000c00000001000000ffffffff00000000ffffffff00000000"},
      {"gifts",
       [](Session& s) {
         // Three gifts fit, so the fourth is dropped without making the call fail.
         return s.give_gifts(7, {{1, 0}, {2, 2}, {3, 3}, {4, 4}});
       },
       OP_QUEST, SUB_GIVE_TO_NPC, "07000000010000000100000002000000020000000300000003000000"},
  };
  test::RequestRecorder rec(cases.size());
  ASSERT_TRUE(rec.ready());
  Session& s = rec.session();
  // What is refused sends nothing and answers false; nothing is thrown.
  const std::vector<std::pair<std::string, std::function<bool(Session&)>>> refused{
      {"save map 0", [](Session& s) { return s.save_location(0, 100, 100); }},
      {"teleport map -1", [](Session& s) { return s.request_teleport(-1, 5, 5); }},
      {"save nan", [](Session& s) { return s.save_location(3, std::nan(""), 5); }},
      {"save past 32 bits", [](Session& s) { return s.save_location(3, 5, 5e9); }},
      {"survival npc", [](Session& s) { return s.survival_request(1, 1LL << 32); }},
      {"apply -1", [](Session& s) { return s.party_apply(-1); }},
      {"decide", [](Session& s) { return s.party_decide(1, 1LL << 32); }},
      {"offer slot",
       [](Session& s) {
         // A slot of -1 written as a u32 would be ffffffff, the mark of an unused cell, so the
         // item would silently vanish from the offer.
         return s.trade_offer(0, {{-1, 1}}, {});
       }},
      {"offer gold", [](Session& s) { return s.trade_offer(1LL << 32, {}, {}); }},
      {"give nothing", [](Session& s) { return s.give_to_player(9, -5, {}); }},
      {"give to -1", [](Session& s) { return s.give_to_player(-1, 5, {}); }},
      {"no gifts", [](Session& s) { return s.give_gifts(7, {}); }},
      {"npc -1",
       [](Session& s) {
         return s.give_gifts(-1, {{1, 1}});
       }},
  };
  {
    test::LogCapture log;
    // These calls run on the same link before the accepted ones, so a frame sent by one of them
    // would stand ahead of the first expected frame and upset the comparison below.
    for (const auto& [what, call] : refused) EXPECT_FALSE(call(s)) << what;
    // Each refusal that is no plain "nothing to send" says why.
    int gives = 0;
    // Each matching line adds one. "give nothing" has its gold held at 0 and no items, which is
    // the silent case, so the give to -1 is the one line counted.
    for (const auto& l : log.lines())
      gives += l.text.find("the give to a player not sent") != std::string::npos;
    EXPECT_EQ(gives, 1);  // -1, which the field cannot hold
  }
  for (const RequestCase& c : cases) EXPECT_TRUE(c.call(s)) << c.what;
  const std::vector<QKFrame> got = rec.frames();
  ASSERT_EQ(got.size(), cases.size());
  // Frames are compared by index, so the recorder must hold them in the order of the calls; the
  // ASSERT on the size above keeps the index within both lists.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(got[i].key(), std::make_pair(cases[i].op, cases[i].sub));
    EXPECT_EQ(test::hex_of(got[i].body), cases[i].hex);
  }
}

TEST(SocialRequests, NothingGoesOutWhileTheLinkIsDown) {
  // The arguments here are ones that would be accepted, so each false comes from the missing link
  // and not from a value that does not fit.
  test::OfflineSession o;
  Session& s = o.s;
  EXPECT_FALSE(s.report_position(1, 2, 3));
  EXPECT_FALSE(s.save_location(3, 1, 1));
  EXPECT_FALSE(s.event_fight(1, 1));
  EXPECT_FALSE(s.party_create());
  EXPECT_FALSE(s.trade_ask(1));
  EXPECT_FALSE(s.trade_answer(1, TRADE_ACCEPT));
  EXPECT_FALSE(s.trade_offer(5, {{1, 1}}, {}));
  EXPECT_FALSE(s.trade_action(TRADE_LOCK));
  EXPECT_FALSE(s.give_to_player(9, 500, {}));
  EXPECT_FALSE(s.give_gifts(7, {{12, 1}}));
}

}  // namespace
}  // namespace ks2::client::net::session
