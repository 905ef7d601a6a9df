// The lookups over the mirrored tables, the status family's merges (vitals, gold, pet
// tables and the battle pet's skill request), the quest family's bounded readers, and
// the chat line and open-shop requests through the scripted server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/net/session.h"
#include "client/net/session/pushes.h"
#include "client/net/session/readers.h"
#include "client/net/skill_tables.h"
#include "core/files.h"
#include "core/error.h"
#include "rules/chat/chat.h"
#include "rules/common/data_dir.h"
#include "rules/forging/rules.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/session_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_env.h"

namespace ks2::client::net::session {
namespace {

using core::Bytes;
using test::cat;
using test::u32s;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A row told apart from others of its id by its level.
SkillRow row(std::uint32_t id, std::uint8_t tag = 0) {
  SkillRow r;
  r.id = id;
  r.level = tag;
  return r;
}

// A lookup by id takes the first match, so of the two rows with id 5 the one with level 1 is
// returned. Pets differ from skills at zero: skill_row(0) finds nothing, while pet(0) does find
// the default pet, whose uid is 0.
TEST(Lookups, SkillAndPetRows) {
  test::OfflineSession o;
  Session& s = o.s;
  s.skills = {row(0), row(5, 1), row(5, 2)};
  EXPECT_FALSE(s.skill_row(0));  // 0 is no skill, even when a row says 0
  EXPECT_EQ(s.skill_row(5), row(5, 1));
  EXPECT_TRUE(s.skill_row(5)->aimed());
  s.pets = {Pet{}, Pet{.uid = 3, .flags = PET_FLAG_FOLLOW}, Pet{.uid = 4, .flags = PET_FLAG_FOLLOW | PET_FLAG_ACTIVE}};
  EXPECT_EQ(s.pet(0)->uid, 0u);
  // Pets 3 and 4 both carry the follow flag. The answer is 3, which stands earlier in the list and
  // is not the active one.
  EXPECT_EQ(s.follow_pet()->uid, 3u);
  EXPECT_FALSE(s.pet(9));
}

TEST(Lookups, AnySkillRowPrefersTheCharacterThenTheFirstPetTable) {
  test::IsolatedUser user;  // the stand-by rows come from the installation's skill file
  core::write_atomic(user.tree() / "data" / "skills.json", R"({"skills": [{"id": 77, "name": "Gaze"}]})",
                     {.sync = false});
  // Must come after the file is written and before the first lookup of 77, so that rows loaded by
  // an earlier test are not used in its place.
  testing::reset_stand_by();
  test::OfflineSession o;
  Session& s = o.s;
  s.skills = {row(5, 1)};
  using test::skill_row;
  // The first word is the pet's uid and the fifth the number of rows behind it. Pet 10 gets skills
  // 5 and 6, with skill 6 at level 3.
  o.feed(OP_STATUS_TABLE, SUB_PET_SKILL_TABLE, cat({u32s({10, 1, 1, 0, 2}), skill_row(5, 1, "", 2), skill_row(6, 1, "", 3)}));
  o.feed(OP_STATUS_TABLE, SUB_PET_SKILL_TABLE, cat({u32s({11, 1, 1, 0, 1}), skill_row(6, 1, "", 4)}));
  // Replaces pet 10's rows where they stand. If the table moved behind pet 11's, the lookup of
  // skill 6 below would give level 4 instead of 5.
  o.feed(OP_STATUS_TABLE, SUB_PET_SKILL_TABLE,
         cat({u32s({10, 2, 1, 0, 1}), skill_row(6, 1, "", 5)}));  // again: keeps its place
  EXPECT_EQ(s.any_skill_row(5), row(5, 1));
  EXPECT_EQ(s.any_skill_row(6)->level, 5u);
  // Neither the character nor a pet has skill 77, so the search falls through to the stand-by rows
  // from the file.
  EXPECT_EQ(s.any_skill_row(77)->name, "Gaze");
  EXPECT_FALSE(s.any_skill_row(0));
  EXPECT_FALSE(s.any_skill_row(78));
  // Drops the rows read from the temporary tree so that they do not reach later tests in the same
  // process.
  testing::reset_stand_by();

  s.pet_bound_skill = 6;
  EXPECT_FALSE(s.pet_bound_row());  // no battle pet
  s.active_pet_uid = 11;
  // Skill 6 is in both pet tables. The bound row comes from the active pet's own table, so pet 11
  // gives level 4, although any_skill_row gave pet 10's level 5.
  EXPECT_EQ(s.pet_bound_row()->level, 4u);
  s.active_pet_uid = 12;  // no table for it yet
  EXPECT_FALSE(s.pet_bound_row());
  EXPECT_THAT(s.pet_skill_rows(), IsEmpty());
}

TEST(Lookups, GuildMeAndPartyMember) {
  test::OfflineSession o;
  Session& s = o.s;
  EXPECT_FALSE(s.guild_me());
  GuildRoster roster;
  roster.members = {GuildMember{.id = 0, .rank = 1}, GuildMember{.id = 8, .rank = 2}};
  s.guild_roster = roster;
  // A new session's character id is 0, and it is compared like any other id, so the member with id
  // 0 matches until my_char_id is set.
  EXPECT_EQ(s.guild_me()->rank, 1u);  // my_char_id still 0
  s.my_char_id = 8;
  EXPECT_EQ(s.guild_me()->rank, 2u);
  s.my_char_id = 9;
  EXPECT_FALSE(s.guild_me());
  PartyState party{1, 2, {{2}, {5}}};
  EXPECT_EQ(party.member(5)->id, 5u);
  EXPECT_FALSE(party.member(6));
}

TEST(Status, VitalsFollowTheStatusTable) {
  test::OfflineSession o;
  Session& s = o.s;
  // An HP push only updates vitals that exist already. Before the first status table there is
  // nothing to merge it into, and it is dropped.
  o.feed(OP_VITALS, SUB_VITALS_HP, u32s({40}));
  EXPECT_FALSE(s.vitals);
  // 172 bytes reach past the 64-bit experience at offset 156. Its low and high words are both 1,
  // which makes 2^32 + 1 = 4294967297.
  Bytes table(172, 0);
  table[28] = 90;
  table[156] = 1;  // the 64-bit experience
  table[160] = 1;
  o.feed(OP_STATUS_TABLE, SUB_STATUS_TABLE, table);
  ASSERT_TRUE(s.vitals);
  EXPECT_EQ(s.vitals->exp, 4294967297ULL);
  EXPECT_EQ(s.vitals->hp, 90);
  // Only the first four bytes count, so HP becomes 40 and the two trailing bytes are ignored. The
  // MP push after it has three bytes, too few for a word, and leaves MP at 0.
  o.feed(OP_VITALS, SUB_VITALS_HP, Bytes{40, 0, 0, 0, 9, 9});
  o.feed(OP_VITALS, SUB_VITALS_MP, Bytes{1, 0, 0});
  EXPECT_EQ(s.vitals->hp, 40);
  EXPECT_EQ(s.vitals->mp, 0);
}

TEST(Status, GoldMovesCountRealChangesAfterTheFirst) {
  test::OfflineSession o;
  // The first 100 sets the balance, the second changes nothing, and 150 is the one move counted.
  // Polling returns the count and sets it back to zero.
  for (std::uint32_t g : {100u, 100u, 150u}) o.feed(OP_VITALS, SUB_VITALS_GOLD, u32s({g}));
  EXPECT_EQ(o.s.gold, 150u);
  EXPECT_EQ(o.s.poll_gold_moves(), 1u);
  EXPECT_EQ(o.s.poll_gold_moves(), 0u);
}

TEST(Status, TitlesAndSkillsThroughTheirReaders) {
  test::OfflineSession o;
  o.feed(OP_STATUS_TABLE, SUB_TITLES, u32s({9, 2, 1, 2}));
  // Seven bytes are one short of the two leading words, so the title, the list and the counter all
  // stay as the first frame left them.
  o.feed(OP_STATUS_TABLE, SUB_TITLES, Bytes(7, 0));
  o.feed(OP_STATUS_TABLE, SUB_SKILL_TABLE, cat({u32s({3, 2, 1}), test::skill_row(5, 1, "", 0)}));
  EXPECT_EQ(o.s.title, 9u);
  EXPECT_THAT(o.s.titles, ElementsAre(1u, 2u));
  EXPECT_EQ(o.s.titles_version, 1u);
  EXPECT_EQ(o.s.talent, 3u);
  EXPECT_EQ(o.s.skill_tier, 2u);
  ASSERT_EQ(o.s.skills.size(), 1u);
  EXPECT_EQ(o.s.skills[0].id, 5u);
  o.feed(OP_STATUS_TABLE, SUB_SKILL_UPGRADE_ACK, u32s({0, 5, 2, 70}));
  EXPECT_THAT(o.s.poll_skill_acks(), ElementsAre(SkillAck{0, 5, 2, 70}));
}

TEST(Quests, HostileCountsEndAtTheBody) {
  // The count claims over four billion names. After "Al" only 10 bytes are left, less than a name
  // field, so the reader stops there instead of trusting the count.
  const Bytes enlist = cat({u32s({0, 0xFFFFFFFF}), test::name_field("Al"), Bytes(10, 0)});
  EXPECT_THAT(parse_enlist_ack(enlist)->names, ElementsAre("Al"));
  EXPECT_THAT(parse_redeem_ack(u32s({0, 1, 2, 3, 0xFFFFFFFF}))->stacks, IsEmpty());
  // Two stacks are claimed but only the pair 4, 5 is there, so one is returned. With no count word
  // at all, as in the next check, the list is empty.
  EXPECT_THAT(parse_redeem_ack(u32s({0, 1, 2, 3, 2, 4, 5}))->stacks, ElementsAre(Stack{4, 5}));
  EXPECT_THAT(parse_redeem_ack(u32s({0, 1, 2, 3}))->stacks, IsEmpty());
  EXPECT_THAT(parse_quest_state(u32s({0xFFFFFFFF})), IsEmpty());
  test::OfflineSession o;
  o.feed(OP_QUEST, SUB_ENLIST_ACK, cat({u32s({4, 1}), test::name_field("Zed")}));
  EXPECT_THAT(o.s.last_enlisted, IsEmpty());  // a refusal keeps the last enlisting
  o.feed(OP_QUEST, SUB_REDEEM_ACK, u32s({3, 1, 2, 3}));
  EXPECT_FALSE(o.s.last_prize);
  // A leading code of 0 queues nothing to poll; only a nonzero code is kept for the caller.
  o.feed(OP_QUEST, SUB_RUMORS, u32s({0, 0}));
  EXPECT_THAT(o.s.rumor_codes, IsEmpty());
  // Five bytes hold one whole word and a stray byte, so this is read as the balance alone.
  o.feed(OP_QUEST, SUB_QUEST_FORGING, Bytes{1, 0, 0, 0, 7});
  EXPECT_EQ(o.s.forging, (Forging{1, 0, 1}));
  // The older push, the balance alone: the level is worked out from it.
  o.feed(OP_QUEST, SUB_QUEST_FORGING, u32s({2250}));
  EXPECT_EQ(o.s.forging, (Forging{2250, 0, 4}));
  // Two words are still not the long form, which needs three. The level is worked out from the
  // balance.
  o.feed(OP_QUEST, SUB_QUEST_FORGING, u32s({60000, 0}));
  EXPECT_EQ(o.s.forging, (Forging{60000, 0, 13}));
}

// The forging push through recorded frames: the long form as sent, the short form at the
// level the rules file's ladder gives its balance.
TEST(Quests, ForgingPushFollowsTheRulesFile) {
  test::TempDir dir;
  rules::data_dir::set(dir.path());
  // Forgets rules loaded earlier, so that the next push reads the ladder from the temporary
  // directory.
  rules::forging::testing::reset();
  core::write_atomic(dir / "forging.json", R"({"levels": [100, 200, 300]})", {.sync = false});
  test::OfflineSession o;
  o.feed(OP_QUEST, SUB_QUEST_FORGING, u32s({250}));
  // 250 has passed the steps at 100 and 200 but not 300, and levels start at 1, so the level is 3.
  EXPECT_EQ(o.s.forging, (Forging{250, 0, 3}));
  o.feed(OP_QUEST, SUB_QUEST_FORGING, u32s({250, 4}));
  EXPECT_EQ(o.s.forging, (Forging{250, 0, 3}));
  o.feed(OP_QUEST, SUB_QUEST_FORGING, u32s({250, 4, 9}));
  EXPECT_EQ(o.s.forging, (Forging{250, 4, 9})) << "the long form is taken as sent";
  o.feed(OP_QUEST, SUB_QUEST_FORGING, u32s({250, 7, 9}));
  EXPECT_EQ(o.s.forging, (Forging{250, 0, 9})) << "a code that is no trade reads as none";
  EXPECT_EQ(o.s.forging_exp, 250u);
  // Both the directory and the loaded rules are put back; otherwise later tests would keep working
  // with this three-step ladder.
  rules::data_dir::reset();
  rules::forging::testing::reset();
}

TEST(VendorBlocks, ItemsPetsAndQuantities) {
  std::vector<VendorListing> thirty;
  for (int i = 0; i < 30; ++i) thirty.push_back({i, 100 + i, 1});
  const Bytes body = vendor_open_body("S", thirty, {{7, 900}});
  core::ByteReader r(body);
  // The body is a name field, then a count with slot and price pairs, a count with pet and price
  // pairs, and a count with one quantity for each listing. Thirty listings are cut to 24 in both
  // the first and the last block.
  r.skip(VENDOR_NAME_BYTES);
  EXPECT_EQ(r.u32(), 24u);
  r.skip(24 * 8);
  EXPECT_EQ(r.u32(), 1u);
  r.skip(8);
  EXPECT_EQ(r.u32(), 24u);
  EXPECT_EQ(r.remaining(), 24u * 4);
  // With no listings, none lacks a quantity, so the quantity count is still written and the body
  // ends in three zero counts.
  EXPECT_EQ(vendor_open_body("", {}, {}), cat({Bytes(VENDOR_NAME_BYTES, 0), u32s({0, 0, 0})}));
  // Values must fit an unsigned 32-bit word. -1 and 2^32 lie just outside the range on either
  // side, and both throw instead of wrapping.
  EXPECT_THROW(vendor_open_body("", {{-1, 5, 1}}, {}), core::ValueError);
  EXPECT_THROW(vendor_open_body("", {{1, 5, 1LL << 32}}, {}), core::ValueError);
  // One uncounted listing leaves the quantity block out: every stack goes whole.
  EXPECT_EQ(vendor_open_body("", {{1, 5, 2}, {2, 6, std::nullopt}}, {}),
            cat({Bytes(VENDOR_NAME_BYTES, 0), u32s({2, 1, 5, 2, 6, 0})}));
}

TEST(SessionRequests, NothingGoesOutWithoutAConnection) {
  test::OfflineSession o;
  EXPECT_FALSE(o.s.say(CHAT_WORLD, "hi"));
  EXPECT_FALSE(o.s.vendor_open("Shop", {{1, 5, 1}}, {}));
  EXPECT_FALSE(o.s.request_pet_skills(3));
  EXPECT_FALSE(o.s.request_shop(3));
  // The shop id is set only when the request really goes out, so a refused request leaves it
  // alone.
  EXPECT_EQ(o.s.shop_id, 0u);
}

TEST(SessionRequests, ChatShopAndPetSkillsThroughTheServer) {
  test::IsolatedUser user;
  test::ScopedEnv tls{"KS2_TLS", std::nullopt};
  test::SessionHarness h;
  std::vector<QKFrame> got;
  auto keep = [&](const QKFrame& f) { got.push_back(f); };
  // The second pet list makes pet 7 active, and the session then asks for that pet's skills by
  // itself. That is the first of the four frames expected; the other three come from the calls
  // below.
  h.server.add(test::hello_script()
                   .send_frame(OP_STATUS_TABLE, SUB_PET_LIST, u32s({0, 0}))
                   .send_frame(OP_STATUS_TABLE, SUB_PET_LIST, cat({u32s({7, 1}), Bytes(PET_RECORD, 0)}))
                   .expect(keep)
                   .expect(keep)
                   .expect(keep)
                   .expect(keep));
  ASSERT_TRUE(h.connect());
  Session& s = h.session;
  // Waiting for the pet list here puts the automatic skill request ahead of the test's own frames,
  // which the checks by index rely on.
  ASSERT_TRUE(
      h.pump_until([&] { return s.can_login() && !s.pets.empty() && s.active_pet_uid == 7; }));
  EXPECT_FALSE(s.say(CHAT_WORLD, " \t\n "));
  // The outer blanks, the tab, the zero-width space and the no-break space are all removed, so the
  // server receives "abc". A line of nothing but blanks is refused and sends no frame.
  EXPECT_TRUE(s.say(CHAT_WORLD, "  a\tb\u200b\u00a0c  "));
  EXPECT_TRUE(s.vendor_open("Shop", {{1, 5, 3}}, {{9, 800}}));
  EXPECT_TRUE(s.request_shop(12));
  EXPECT_EQ(s.shop_id, 12u);
  // The server fills the frame list while its script runs, so the list is read only once the
  // script has finished.
  ASSERT_TRUE(h.server.wait_scripts(1));
  EXPECT_THAT(h.server.failures(), IsEmpty());
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].key(), std::make_pair(OP_STATUS_TABLE, SUB_PET_SKILL_REQUEST));
  EXPECT_EQ(got[0].body, u32s({7}));
  EXPECT_EQ(got[1].key(), std::make_pair(OP_CHAT, SUB_CHAT_SAY));
  EXPECT_EQ(rules::chat::parse_say(got[1].body)->text, "abc");
  EXPECT_EQ(got[2].key(), std::make_pair(OP_WORLD, SUB_VENDOR_OPEN));
  EXPECT_EQ(got[2].body,
            cat({rules::charnames::encode("Shop", VENDOR_NAME_BYTES), u32s({1, 1, 5, 1, 9, 800, 1, 3})}));
  EXPECT_EQ(got[3].key(), std::make_pair(OP_STATUS, SUB_SHOP_STOCK));
  EXPECT_EQ(got[3].body, u32s({12}));
}

}  // namespace
}  // namespace ks2::client::net::session

namespace ks2::client::net::session {
namespace {

TEST(StallItems, RowsStopWhereTheBodyEnds) {
  const core::Bytes body = test::cat({test::u32s({1, 2, 3, 4, 5, 6, 7, 8}), core::Bytes{9, 9, 9}});
  core::ByteReader r(body);
  // Eight words make two rows of four, and the three bytes left over cannot make a third. They
  // stay unread in the reader.
  EXPECT_THAT(read_stall_items(r, 0xFFFFFFFF),
              ::testing::ElementsAre(StallItem{1, 2, 3, 4}, StallItem{5, 6, 7, 8}));
  EXPECT_EQ(r.remaining(), 3u);
  core::ByteReader again(body);
  // The count is a limit too: two rows would fit, but only one is asked for.
  EXPECT_EQ(read_stall_items(again, 1).size(), 1u);
}

}  // namespace
}  // namespace ks2::client::net::session
