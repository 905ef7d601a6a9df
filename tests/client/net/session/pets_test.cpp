// The pet requests byte for byte, the Battle pet lookup, and the pet answers' lists.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/net/session.h"
#include "client/net/session/readers.h"
#include "core/bytes.h"
#include "rules/defiler/defiler.h"
#include "rules/pets/names.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/request_recorder.h"
#include "tests/support/session_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_env.h"

namespace ks2::client::net::session {
namespace {

using core::Bytes;
using test::u32s;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Packs the values as consecutive two-byte words, to sit beside u32s where a body mixes both
// widths, as the pet points body does. The braced list refuses a constant above 65535 at compile
// time, so an expected body can't be cut silently.
Bytes u16s(std::initializer_list<std::uint16_t> values) {
  core::ByteWriter w;
  for (std::uint16_t v : values) w.u16(v);
  return w.take();
}

// Nine of the ten calls below send a frame. The refused one leaves no gap, so the indices into got
// follow the successful calls in order.
TEST(PetRequests, ByteForByte) {
  test::LogCapture log;
  test::RequestRecorder rec(9);
  ASSERT_TRUE(rec.ready());
  Session& s = rec.session();
  EXPECT_TRUE(s.request_pets());
  // Each attribute goes to a fixed slot, whatever the order of the pairs: vit is first and dex
  // last. 65535 is the largest value a slot holds, and luck has no slot, so it is dropped without
  // refusing the request.
  EXPECT_TRUE(s.spend_pet_points(9, {{"vit", 3}, {"dex", 65535}, {"luck", 4}}));
  // A negative amount becomes 0, and the request still goes out with four zero slots.
  EXPECT_TRUE(s.spend_pet_points(9, {{"int", -4}}));
  EXPECT_FALSE(s.spend_pet_points(9, {{"vit", 3}, {"dex", 70000}}));  // refused whole, never cut
  EXPECT_TRUE(log.contains("pet points not sent", "ks2.session"));
  EXPECT_TRUE(s.pet_command(4, PET_CMD_FOLLOW));
  EXPECT_TRUE(s.rename_pet(4, "Fluffy"));
  // Too long for the 16-byte name field. It is cut to 15 characters so that a closing zero
  // remains, and the ö, which the field's text can't carry, goes out as a question mark.
  EXPECT_TRUE(s.rename_pet(5, "Sch\u00f6nes Tierchen mit Namen"));
  EXPECT_TRUE(s.request_pet_reborn());
  EXPECT_TRUE(s.request_pet_defile(1, 6, 0));
  EXPECT_TRUE(s.pet_stone_choice(2));
  const std::vector<QKFrame> got = rec.frames();
  ASSERT_EQ(got.size(), 9u);
  EXPECT_EQ(got[0].key(), std::make_pair(OP_STATUS_TABLE, SUB_PET_LIST_REQUEST));
  EXPECT_TRUE(got[0].body.empty());
  EXPECT_EQ(got[1].key(), std::make_pair(OP_STATUS_TABLE, SUB_PET_POINTS));
  EXPECT_EQ(got[1].body, test::cat({u32s({9}), u16s({3, 0, 0, 65535})}));
  EXPECT_EQ(got[2].body, test::cat({u32s({9}), u16s({0, 0, 0, 0})}));
  EXPECT_EQ(got[3].key(), std::make_pair(OP_STATUS_TABLE, SUB_PET_COMMAND));
  EXPECT_EQ(got[3].body, u32s({4, PET_CMD_FOLLOW}));
  EXPECT_EQ(got[4].key(), std::make_pair(OP_STATUS_TABLE, SUB_PET_RENAME));
  // Four bytes of uid, then the 16-byte name field: six letters and ten zeros.
  EXPECT_EQ(got[4].body, test::cat({u32s({4}), test::text_bytes("Fluffy"), Bytes(10, 0)}));
  EXPECT_EQ(got[5].body, test::cat({u32s({5}), test::text_bytes("Sch?nes Tierche"), Bytes(1, 0)}));
  EXPECT_EQ(got[6].key(), std::make_pair(OP_STATUS_TABLE, SUB_PET_REBORN));
  EXPECT_EQ(got[6].body, u32s({0}));
  EXPECT_EQ(got[7].key(), std::make_pair(OP_STATUS_TABLE, SUB_DEFILE));
  // The three arguments follow a leading zero word. Parsing the same bytes with the rules' own
  // reader then shows that both ends agree on the layout.
  EXPECT_EQ(got[7].body, u32s({0, 1, 6, 0}));
  EXPECT_EQ(rules::defiler::parse_request(got[7].body), (rules::defiler::Request{0, 1, 6, 0}));
  EXPECT_EQ(got[8].key(), std::make_pair(OP_STATUS_TABLE, SUB_STONE_CHOICE));
  EXPECT_EQ(got[8].body, u32s({2, 0}));
}

// Ties the session's sizes, offsets and flags to the pet rules' reader, so that a layout change on
// one side alone fails here.
TEST(PetRecord, TheSessionsNamesReadTheRecordAsThePetRulesDo) {
  Bytes r(PET_RECORD, 0);
  r[PET_EXP_TAIL] = 7;  // the low byte of the experience
  core::ByteWriter w;
  w.u32(5);
  // The uid fills the first four bytes of the record; everything else but the experience byte
  // stays zero.
  std::copy(w.data().begin(), w.data().end(), r.begin());
  const auto pet = rules::pets::read_record(r);
  ASSERT_TRUE(pet);
  EXPECT_EQ(pet->uid, 5u);
  EXPECT_EQ(pet->exp, 7u);
  EXPECT_EQ(rules::pets::name_field("Spot").size(), PET_NAME_FIELD);
  EXPECT_EQ(PET_FLAG_ACTIVE | PET_FLAG_RETIRED | PET_FLAG_FOLLOW | PET_FLAG_LOCKED, 15u);
}

TEST(PetRequests, NothingWhileDown) {
  test::OfflineSession o;
  EXPECT_FALSE(o.s.request_pets());
  EXPECT_FALSE(o.s.spend_pet_points(1, {{"vit", 1}}));
  EXPECT_FALSE(o.s.pet_command(1, PET_CMD_BATTLE));
  EXPECT_FALSE(o.s.rename_pet(1, "A"));
  EXPECT_FALSE(o.s.request_pet_reborn(1));
  EXPECT_FALSE(o.s.request_pet_defile(0, 0, 0));
  EXPECT_FALSE(o.s.pet_stone_choice(1));
  EXPECT_FALSE(o.s.grant_pet(3));
}

// The battle pet is found by looking up active_pet_uid in the list. Pet 3 carries the active flag
// and is still not returned.
TEST(PetLookups, BattlePetComesFromTheHeaderNotTheFlags) {
  test::OfflineSession o;
  o.s.pets = {Pet{.uid = 3, .flags = rules::pets::FLAG_ACTIVE}, Pet{.uid = 4}};
  EXPECT_FALSE(o.s.battle_pet());  // no Battle pet named, whatever the flags say
  o.s.active_pet_uid = 4;
  EXPECT_EQ(o.s.battle_pet()->uid, 4u);
  // A uid that no listed pet has gives an empty result, not some other pet.
  o.s.active_pet_uid = 9;
  EXPECT_FALSE(o.s.battle_pet());
}

// An answer of 11 bytes is dropped whole. The 16-byte one is read as 4, 7, 1 and its last word
// ignored. Polling empties the queue, so the second poll finds nothing.
TEST(PetAnswers, RebirthAnswersKeepTheirFirstTwelveBytes) {
  test::OfflineSession o;
  o.feed(OP_STATUS_TABLE, SUB_PET_REBORN_ACK, Bytes(11, 1));
  o.feed(OP_STATUS_TABLE, SUB_PET_REBORN_ACK, u32s({4, 7, 1, 99}));
  EXPECT_THAT(o.s.poll_pet_reborn_acks(), ElementsAre(PetRebornAck{4, 7, 1}));
  EXPECT_THAT(o.s.poll_pet_reborn_acks(), IsEmpty());
}

Bytes pet_record(std::uint32_t uid, std::uint32_t flags) {
  Bytes r(rules::pets::PET_RECORD, 0);
  core::ByteWriter w;
  w.u32(uid);
  std::copy(w.data().begin(), w.data().end(), r.begin());
  core::ByteWriter f;
  f.u32(flags);
  // Offset 92 matches full_record: 8 bytes before the name, 16 of name, then seventeen four-byte
  // words.
  std::copy(f.data().begin(), f.data().end(), r.begin() + 92);  // the flags word
  return r;
}

// The header is two words, the battle pet's uid and a row count, so 7 bytes give an empty list.
// The count is only a promise: here it says 2, but 100 bytes can't fill a second row, and one pet
// is returned.
TEST(PetTable, WholeRecordsOnly) {
  EXPECT_EQ(parse_pet_list(Bytes(7, 1)).second.size(), 0u);
  auto [active, none] = parse_pet_list(u32s({7, 0}));
  EXPECT_EQ(active, 7u);
  EXPECT_TRUE(none.empty());
  const Bytes one_and_a_bit = test::cat({u32s({3, 2}), pet_record(3, 5), Bytes(100, 9)});
  const auto [battle, pets] = parse_pet_list(one_and_a_bit);
  EXPECT_EQ(battle, 3u);
  ASSERT_EQ(pets.size(), 1u);
  EXPECT_EQ(pets[0].uid, 3u);
  EXPECT_TRUE(pets[0].following());
  EXPECT_TRUE(pets[0].active());
}

TEST(PetTable, EveryTableAsksForTheBattlePetsSkills) {
  test::OfflineSession o;
  // The battle pet comes from the header's 3, while the follow pet is found by its row's flag, the
  // 4 on pet 4.
  o.feed(OP_STATUS_TABLE, SUB_PET_LIST, test::cat({u32s({3, 2}), pet_record(3, 1), pet_record(4, 4)}));
  EXPECT_EQ(o.s.active_pet_uid, 3u);
  EXPECT_EQ(o.s.battle_pet()->uid, 3u);
  EXPECT_EQ(o.s.follow_pet()->uid, 4u);
  // A body shorter than the header is not ignored: it clears both the list and the battle pet.
  o.feed(OP_STATUS_TABLE, SUB_PET_LIST, Bytes(5, 0));
  EXPECT_EQ(o.s.active_pet_uid, 0u);
  EXPECT_TRUE(o.s.pets.empty());
}

// A whole 212-byte pet row as the server writes it.
Bytes full_record(std::uint32_t uid, std::string_view name, std::int32_t hp, std::uint32_t flags) {
  core::ByteWriter w;
  w.u32(uid).u32(7).fixed_str(name, rules::pets::NAME_FIELD);
  w.u32(12).u32(31).i32(hp).i32(300).i32(20).i32(40).u32(55).u32(66);
  w.u32(0xFFFFFFFF).u32(900).u32(4000).u32(80).u32(3);  // exp and level_exp clamped, lifespan, loyalty,
                                                        // points
  w.u32(10).u32(11).u32(12).u32(13).u32(flags).u32(1150).u32(2);
  w.u64(5'000'000'000ULL).u64(900);
  w.u32(1).u8(15).i8(12).u8(0).i8(5).u8(4).u8(1).u16(0);  // one stone: fire 12, hit 5, grade 4, perfect
  // Eight empty eight-byte entries after the filled one keep the words behind them at their fixed
  // offsets.
  for (int i = 0; i < 8; ++i) w.u32(0).u32(0);
  w.u32(1).u32(3).u32(900).u8(255).u8(0).u8(255).u8(0);
  return w.take();
}

TEST(PetTable, NamesThroughThePetNameTable) {
  // The readers are shared by the whole process, so the fake must be taken out again. That happens
  // before the first ASSERT, which could leave the test early.
  const Readers saved = readers();
  readers().named = [](std::string_view table, std::string_view name) {
    return std::string(table) + ":" + std::string(name);
  };
  const auto [battle, pets] = parse_pet_list(test::cat({u32s({0, 1}), full_record(3, "Imp", 1, 0)}));
  readers() = saved;
  ASSERT_EQ(pets.size(), 1u);
  EXPECT_EQ(pets[0].name, "pets:Imp");
}

TEST(PetTable, RecordedFramesThroughTheServerAndTheSameFrameCutShort) {
  // Declared before the harness, so these outlive it and the environment is restored only after
  // the session and server are gone.
  test::IsolatedUser user;
  test::ScopedEnv tls{"KS2_TLS", std::nullopt};
  test::SessionHarness h;
  const Bytes whole =
      test::cat({u32s({3, 2}), full_record(3, "Blaze", 250, rules::pets::FLAG_ACTIVE),
                 full_record(4, "Spot", -5, rules::pets::FLAG_FOLLOW | rules::pets::FLAG_LOCKED)});
  std::vector<QKFrame> asked;
  // Each expect holds back the next table until the client has asked for skills, so the
  // pets.size() waits see the tables one at a time. Cutting 60 of the 432 bytes leaves the header,
  // one whole row and 152 bytes of the second.
  h.server.add(test::hello_script()
                   .send_frame(OP_STATUS_TABLE, SUB_PET_LIST, whole)
                   .expect([&](const QKFrame& f) { asked.push_back(f); })
                   .send_frame(OP_STATUS_TABLE, SUB_PET_LIST, Bytes(whole.begin(), whole.end() - 60))
                   .expect([&](const QKFrame& f) { asked.push_back(f); })
                   .send_frame(OP_STATUS_TABLE, SUB_PET_LIST, Bytes(whole.begin(), whole.begin() + 6)));
  ASSERT_TRUE(h.connect());
  Session& s = h.session;
  ASSERT_TRUE(h.pump_until([&] { return s.pets.size() == 2; }));
  // A reference into s.pets: its checks must come before the next pump, which takes in a new
  // table.
  const Pet& blaze = s.pets[0];
  EXPECT_EQ(blaze.uid, 3u);
  EXPECT_EQ(blaze.name, "Blaze");
  EXPECT_EQ(blaze.level, 12u);
  EXPECT_EQ(blaze.file, 31u);
  EXPECT_EQ(blaze.hp, 250);
  EXPECT_EQ(blaze.exp, 5'000'000'000u);
  EXPECT_EQ(blaze.lifespan, 4000u);
  EXPECT_EQ(blaze.attr("dex"), 13u);
  // The row holds growth in thousandths, so 1150 reads as 1.15.
  EXPECT_DOUBLE_EQ(blaze.growth, 1.15);
  EXPECT_EQ(blaze.reborn, 2u);
  ASSERT_EQ(blaze.stones.size(), 1u);
  EXPECT_EQ(blaze.stones[0].dump(),
            R"({"grade":4,"lines":[["fire",12],["hit",5]],"perfect":true,"direct":false})");
  EXPECT_EQ(blaze.dragon_eyes, 1u);
  EXPECT_EQ(blaze.dragon_bones, 3u);
  EXPECT_EQ(blaze.intimacy, 900u);
  EXPECT_TRUE(blaze.defiled.empty());
  EXPECT_EQ(s.pets[1].hp, -5);
  EXPECT_TRUE(s.pets[1].locked());
  EXPECT_EQ(s.battle_pet()->name, "Blaze");
  EXPECT_EQ(s.follow_pet()->name, "Spot");
  // Cut short: only the whole row left; the Battle pet's skills are asked for again.
  ASSERT_TRUE(h.pump_until([&] { return s.pets.size() == 1; }));
  EXPECT_EQ(s.pets[0].uid, 3u);
  // Under the header: an empty table, no Battle pet.
  ASSERT_TRUE(h.pump_until([&] { return s.pets.empty() && s.active_pet_uid == 0; }));
  // The script must have ended before asked is read, since its callbacks fill that vector.
  ASSERT_TRUE(h.server.wait_scripts(1));
  EXPECT_THAT(h.server.failures(), IsEmpty());
  ASSERT_EQ(asked.size(), 2u);
  for (const QKFrame& f : asked) {
    EXPECT_EQ(f.key(), std::make_pair(OP_STATUS_TABLE, SUB_PET_SKILL_REQUEST));
    EXPECT_EQ(f.body, u32s({3}));
  }
}

}  // namespace
}  // namespace ks2::client::net::session
