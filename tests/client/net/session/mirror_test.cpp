// Table-driven dispatch of every family of the mirror: a recorded frame stores its field,
// moves its counter or fills its poll list; the same frame one byte short of its branch's
// minimum changes nothing, and the session goes on taking frames.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>

#include "client/net/session.h"
#include "rules/chat/chat.h"
#include "tests/support/mirror_frames.h"

namespace ks2::client::net::session {
namespace {

using core::Bytes;
using test::cat;
using test::cut;
using test::name_field;
using test::text_bytes;
using test::u32s;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

Bytes zeros(std::size_t n) {
  return Bytes(n, 0);
}

// Overwrites four bytes at the offset with the value, lowest byte first, and returns the changed
// copy, so calls can be nested. The caller must leave room for four bytes, since the index is not
// checked. Writing 50 at 28 gives the bytes 50, 0, 0, 0.
Bytes with_u32(Bytes body, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) body[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  return body;
}

// A two-byte length followed by the text, with no ending zero. "go" takes four bytes. The length
// is cast to 16 bits, so a text must stay under 65536 bytes.
Bytes u16_text(std::string_view s) {
  core::ByteWriter w;
  w.u16(static_cast<std::uint16_t>(s.size())).bytes(s);
  return w.take();
}

// One recorded frame and what it must do. Dispatch feeds the body whole, and ShortBody feeds it
// cut to one byte under the minimum and then whole, so a new row in the table is covered by both
// if its minimum is above 0.
struct Case {
  std::string name;
  std::uint16_t op;
  std::uint16_t sub;
  Bytes body;
  std::size_t min;  // the shortest body that changes anything (0: any body does)
  // Must be false on a new session and true once the frame is stored. It sees a const session, so
  // it cannot empty a poll list before the detailed check runs.
  std::function<bool(const Session&)> stored;
  // Runs after the frame is stored and may change the session, because polling a list empties it.
  // Rows for which the stored test is enough leave it out.
  std::function<void(Session&)> check = [](Session&) {};
};

// Builds the whole table anew on each call, so the two suites below each own their copy. A body
// may claim more rows than it holds, repeat a key or carry bytes past its end, to pin down what
// the reader does with them.
std::vector<Case> cases() {
  // Two leading words, then the gold as 64 bits (0x2710 is 10000), then two more words, the last
  // being the row count. That makes the 24-byte minimum. One row follows, for slot 4, and then the
  // part with the stones.
  Bytes bank = cat({u32s({0, 3}), Bytes{0x10, 0x27, 0, 0, 0, 0, 0, 0}, u32s({20, 1, 4, 500, 2}),
                    u32s({0, 0, 32, 1, 6, 2, 0, 7, 0, 5, (std::uint32_t)-3})});
  return {
      // ---- 0x07 bag, items and shops
      {"inventory", OP_STATUS, SUB_INVENTORY, u32s({2, 5, 0, 3, 100, 0, 0, 6, 0, 0, 101, 0, 0}), 0,
       [](const Session& s) { return !s.inventory.empty(); },
       [](Session& s) {
         // Two rows of six words are sent. The one for slot 6 has quantity 0 and is left out, so
         // only slot 5 holds a stack: item 100, three pieces.
         EXPECT_EQ(s.inventory, (std::map<std::uint32_t, Stack>{{5, {100, 3}}}));
       }},
      {"shop stock", OP_STATUS, SUB_SHOP_STOCK, u32s({1, 2, 9, 1, 300, 50, 0}), 0,
       [](const Session& s) { return !s.shop_stock.empty(); },
       [](Session& s) {
         // Seven words are sent, and the stored row keeps just 2, 300 and 50 of them.
         EXPECT_THAT(s.shop_stock, ElementsAre(ShopRow{2, 300, 50}));
       }},
      {"equipment", OP_STATUS, SUB_EQUIPMENT, u32s({2, 0, 500, 1, 0xFFFF}), 0,
       [](const Session& s) { return !s.equipment.empty(); },
       [](Session& s) {
         // Slot numbers become names, with 0 as "weapon". Slot 1 carries 0xFFFF, which stands for
         // nothing worn, so it gets no entry.
         EXPECT_EQ(s.equipment, (std::map<std::string, std::uint32_t>{{"weapon", 500}}));
       }},
      {"equip refusal", OP_STATUS, SUB_EQUIP_REFUSE,
       cat({u32s({9}),
            text_bytes("Too h\xe9"
                       "avy"),
            Bytes{0, 'x'}}),
       4, [](const Session& s) { return !s.equip_notices.empty(); },
       [](Session& s) {
         // The text ends at the zero byte, so the x is not read, and the byte 0xE9, which is not
         // valid UTF-8 here, becomes the replacement character. The input literal is split because
         // the a after \xe9 would otherwise be taken as another hex digit.
         EXPECT_THAT(s.poll_equip_notices(), ElementsAre("Too h\uFFFD"
                                                         "avy"));
       }},
      {"effects", OP_STATUS, SUB_EFFECTS, u32s({3, 7, 10, 8, 20, 7, 30}), 4,
       [](const Session& s) { return s.effects_version > 0; },
       [](Session& s) {
         // Times left are stored as end times on the session clock, which stands at 100 here.
         // Effect 7 comes twice and the later row wins: 100 + 30 = 130, not 110.
         EXPECT_EQ(s.effects, (std::map<std::uint32_t, double>{{7, 130.0}, {8, 120.0}}));
       }},
      {"lottery", OP_STATUS, SUB_LOTTERY_RESULT, cat({u32s({4, 2, 3, 1, 2, 3}), Bytes{3, 'W', 'o', 'n'}}), 12,
       [](const Session& s) { return s.lottery_version > 0; },
       [](Session& s) {
         // The third word counts the numbers behind it. The message has a one-byte length in
         // front, unlike the texts that run to a zero or to the end of the body.
         EXPECT_EQ(s.lottery, (Lottery{4, 2, {1, 2, 3}, "Won"}));
       }},
      {"ingots", OP_STATUS, SUB_INGOTS, u32s({3, 4}), 8,
       [](const Session& s) { return s.ingots.silver == 3; },
       [](Session& s) {
         EXPECT_EQ(s.ingots, (Ingots{3, 4}));
       }},
      {"gem result", OP_STATUS, SUB_GEM_RESULT, cat({u32s({0, 1, 2, 3}), text_bytes("ok")}), 16,
       [](const Session& s) { return !s.gem_results.empty(); },
       [](Session& s) {
         EXPECT_THAT(s.poll_gem_results(), ElementsAre(ServiceResult{0, 1, 2, 3, "ok"}));
       }},
      {"sockets", OP_STATUS, SUB_SOCKETS, u32s({0}), 0,
       [](const Session& s) { return s.sockets_version > 0; }},
      {"holy lines", OP_STATUS, SUB_HOLY_LINES, Bytes{}, 0,
       [](const Session& s) { return s.holy_version > 0; }},
      {"bag stones", OP_STATUS, SUB_BAG_STONES, u32s({1, 5, 3, 1, 10, 4, 11, (std::uint32_t)-2}), 0,
       [](const Session& s) { return s.stones_version > 0; },
       [](Session& s) {
         // The second value of a pair is signed: -2 is sent as its unsigned 32-bit form and must
         // come back as -2.
         EXPECT_EQ(s.bag_stones.at(5), (SavedStone{3, 1, {{{10, 4}, {11, -2}}}}));
       }},
      {"shape", OP_STATUS, SUB_SHAPE, u32s({9, 44, 30, 1}), 16,
       [](const Session& s) { return s.shape_version > 0; },
       [](Session& s) {
         // The third word is seconds left, kept as an end time: 100 + 30 = 130. The fourth word
         // becomes a flag.
         EXPECT_EQ(s.shape, (Shape{9, 44, 130.0, true}));
       }},
      {"container", OP_STATUS, SUB_CONTAINER, u32s({5, 77, 3, 1, 10, 2, 20}), 12,
       [](const Session& s) { return !s.containers.empty(); },
       [](Session& s) {
         // Three rows are claimed and two are there. The reader keeps the two whole ones and does
         // not drop the frame.
         EXPECT_THAT(s.poll_containers(), ElementsAre(Container{5, 77, {{1, 10}, {2, 20}}}));
       }},
      {"reserve", OP_STATUS, SUB_RESERVE, u32s({1, 2, 3, 4}), 16,
       [](const Session& s) { return s.reserve.has_value(); },
       [](Session& s) {
         EXPECT_EQ(s.reserve, (Reserve{1, 2, 3, 4}));
       }},
      {"sack", OP_STATUS, SUB_SACK_STATE, u32s({3, 10, 0, 3, 1, 100, 5, 1, 101, 6, 2}), 16,
       [](const Session& s) { return s.sack_version > 0; },
       [](Session& s) {
         // A failed fatal assertion returns from this lambda, so the empty optional is never
         // dereferenced on the next line.
         ASSERT_TRUE(s.sack);
         // Three rows are claimed. The second is for slot 1 again and replaces the first, and the
         // single word left at the end is too short for a row, so one stack remains.
         EXPECT_EQ(s.sack->rows, (std::map<std::uint32_t, Stack>{{1, {101, 6}}}));
       }},
      {"bank", OP_STATUS, SUB_BANK_STATE, bank, 24, [](const Session& s) { return s.bank_version > 0; },
       [](Session& s) {
         ASSERT_TRUE(s.bank);
         // Both flags come from the second word of the body, whose value 3 has two bits set.
         EXPECT_TRUE(s.bank->has_pin);
         EXPECT_TRUE(s.bank->open);
         EXPECT_EQ(s.bank->gold, 10000u);
         EXPECT_EQ(s.bank->rows, (std::map<std::uint32_t, Stack>{{4, {500, 2}}}));
         EXPECT_EQ(s.bank->stones.at(6).grade, 2u);
         // The guild bank has a counter of its own, and this frame must not move it.
         EXPECT_EQ(s.guild_bank_version, 0u);
       }},
      {"buy answer", OP_SHOP, SUB_BUY_RESULT, u32s({0}), 4,
       [](const Session& s) { return !s.shop_notices.empty(); },
       [](Session& s) {
         // The text is optional: a body with nothing but the code gives an empty one.
         EXPECT_THAT(s.poll_shop_notices(), ElementsAre(Notice{0, ""}));
       }},
      {"sell answer", OP_SHOP, SUB_SELL_RESULT, cat({u32s({2}), text_bytes("Sure?")}), 4,
       [](const Session& s) { return !s.sell_notices.empty(); },
       [](Session& s) {
         EXPECT_THAT(s.poll_sell_notices(), ElementsAre(Notice{2, "Sure?"}));
       }},

      // ---- 0x05 status, pets, skills, titles; 0x0d vitals
      {"status table", OP_STATUS_TABLE, SUB_STATUS_TABLE, with_u32(with_u32(zeros(152), 28, 50), 36, 9), 152,
       [](const Session& s) { return s.vitals.has_value(); },
       [](Session& s) {
         // The table is exactly 152 bytes, which ends before the experience at 156. Such a table
         // still yields vitals, with HP from offset 28 and MP from 36.
         EXPECT_EQ(s.vitals->hp, 50);
         EXPECT_EQ(s.vitals->mp, 9);
       }},
      {"gold", OP_VITALS, SUB_VITALS_GOLD, u32s({77}), 4, [](const Session& s) { return s.gold == 77; }},
      {"pet rebirth answer", OP_STATUS_TABLE, SUB_PET_REBORN_ACK, u32s({0, 7, 2}), 12,
       [](const Session& s) { return !s.pet_reborn_acks.empty(); },
       [](Session& s) {
         EXPECT_THAT(s.poll_pet_reborn_acks(), ElementsAre(PetRebornAck{0, 7, 2}));
       }},
      {"crystal roll", OP_STATUS_TABLE, SUB_STONE_ROLL,
       cat({u32s({7, 2, 0, 1, 1, 3, 5, 4, 6}), text_bytes("no")}), 36,
       [](const Session& s) { return !s.pet_rolls.empty(); },
       [](Session& s) {
         EXPECT_THAT(s.poll_pet_rolls(), ElementsAre(StoneRoll{7, 2, 0, 1, 1, {{{3, 5}, {4, 6}}}, "no"}));
       }},
      {"stone answer", OP_STATUS_TABLE, SUB_STONE_ACK, cat({u32s({1, 2, 3}), text_bytes("hi")}), 12,
       [](const Session& s) { return !s.pet_stone_acks.empty(); },
       [](Session& s) {
         EXPECT_THAT(s.poll_pet_stone_acks(), ElementsAre(StoneAck{1, 2, 3, "hi"}));
       }},
      {"character rebirth", OP_STATUS_TABLE, SUB_CHAR_REBORN_ACK, u32s({0, 1, 3}), 12,
       [](const Session& s) { return !s.reborn_acks.empty(); },
       [](Session& s) {
         // The answer sets a lasting flag as well as the poll entry, so the flag is there for code
         // that does not poll.
         EXPECT_TRUE(s.reborn_done);
         EXPECT_THAT(s.poll_reborn_acks(), ElementsAre(RebornAck{0, 1, 3}));
       }},
      {"skill answer", OP_STATUS_TABLE, SUB_SKILL_UPGRADE_ACK, u32s({0, 5, 2}), 12,
       [](const Session& s) { return !s.skill_acks.empty(); },
       [](Session& s) {
         // The fourth value is optional on the wire and reads as 0 when the body ends after three
         // words.
         EXPECT_THAT(s.poll_skill_acks(), ElementsAre(SkillAck{0, 5, 2, 0}));
       }},
      {"titles", OP_STATUS_TABLE, SUB_TITLES, u32s({3, 1}), 8,
       [](const Session& s) { return s.titles_version > 0; }},
      {"pet skill table", OP_STATUS_TABLE, SUB_PET_SKILL_TABLE, u32s({7, 1, 2, 3, 0}), 20,
       [](const Session& s) { return !s.pet_skills.empty(); },
       [](Session& s) { EXPECT_EQ(s.pet_skills.at(0).second.cap, 2u); }},

      // ---- 0x04 quests, forging, mentors, rumors, mute
      {"give answer", OP_QUEST, SUB_GIVE_TO_NPC_RESULT, u32s({1, 2, 3, 4}), 16,
       [](const Session& s) { return !s.give_results.empty(); },
       [](Session& s) {
         EXPECT_THAT(s.poll_give_results(), ElementsAre(GiveResult{1, 2, 3, 4}));
       }},
      {"quest log", OP_QUEST, SUB_QUEST_STATE, u32s({3, 10, 1, 3, 11, 2, 0, 12, 9, 0}), 0,
       [](const Session& s) { return s.quest_state.has_value(); },
       [](Session& s) {
         // Each row is an id, a state and one more word. State 1 is active and keeps the 3; state
         // 2 is done and keeps no value. Quest 12 has state 9, which is not a known one, so the
         // row is skipped without losing the others.
         EXPECT_EQ(s.poll_quest_state(), (QuestLog{{10, {QuestState::Active, 3u, std::nullopt}},
                                                   {11, {QuestState::Done, std::nullopt, std::nullopt}}}));
         // The log is handed out once. A second poll gives no value, which is different from an
         // empty log.
         EXPECT_EQ(s.poll_quest_state(), std::nullopt);
       }},
      {"quit answer", OP_QUEST, SUB_QUEST_QUIT_ANSWER, u32s({10, 1}), 8,
       [](const Session& s) { return !s.quest_quits.empty(); }},
      {"quest payout", OP_QUEST, SUB_QUEST_REWARD, zeros(24), 24,
       [](const Session& s) { return !s.quest_rewards.empty(); }},
      {"quest records", OP_QUEST, SUB_QUEST_RECORDS, u32s({0}), 4,
       [](const Session& s) { return s.records_version > 0; }},
      {"quest picks", OP_QUEST, SUB_QUEST_PICKS, u32s({0}), 4,
       [](const Session& s) { return s.picks_version > 0; }},
      {"treasure", OP_QUEST, SUB_QUEST_TREASURE, u32s({0}), 4,
       [](const Session& s) { return s.treasure_version > 0; }},
      {"forging", OP_QUEST, SUB_QUEST_FORGING, u32s({500, 2, 3}), 4,
       [](const Session& s) { return s.forging_version > 0; },
       [](Session& s) {
         // The long form of three words. The minimum is only 4 because a balance alone is accepted
         // too.
         EXPECT_EQ(s.forging, (Forging{500, 2, 3}));
         EXPECT_EQ(s.forging_exp, 500u);
       }},
      {"rumors", OP_QUEST, SUB_RUMORS, cat({u32s({6, 1, 9, 88}), name_field("Ann")}), 8,
       [](const Session& s) { return !s.rumor_codes.empty(); },
       [](Session& s) {
         // The code 6 and the list in the same frame go separate ways: the list stays readable in
         // its field, while the code waits to be polled once.
         EXPECT_THAT(s.rumors, ElementsAre(Rumor{9, 88, "Ann"}));
         EXPECT_THAT(s.poll_rumor_codes(), ElementsAre(6u));
       }},
      {"own rumors", OP_QUEST, SUB_RUMORS_MINE, u32s({1, 5, 6, 7}), 4,
       [](const Session& s) { return s.my_rumors_version > 0; },
       [](Session& s) {
         EXPECT_THAT(s.my_rumors, ElementsAre(MyRumor{5, 6, 7}));
       }},
      {"mute", OP_QUEST, SUB_MUTE_STATE, u32s({1, 2, 3, 4, 0}), 20,
       [](const Session& s) { return s.mute_version > 0; },
       [](Session& s) {
         // The first and last words become flags, and the three between them are kept as numbers.
         EXPECT_EQ(s.mute, (rules::chat::MuteState{true, 2, 3, 4, false}));
       }},
      {"forge answer", OP_QUEST, SUB_FORGE_RESULT, u32s({0, 1, 2, 3}), 16,
       [](const Session& s) { return !s.forge_results.empty(); }},
      {"mentor", OP_QUEST, SUB_MENTOR_STATE, zeros(28), 28,
       [](const Session& s) { return s.mentor_version > 0; }},
      {"enlist answer", OP_QUEST, SUB_ENLIST_ACK,
       cat({u32s({0, 3}), name_field("Ann"), name_field("Bo"), Bytes(8, 0)}), 8,
       [](const Session& s) { return !s.enlist_acks.empty(); },
       [](Session& s) {
         // Three names are claimed, but after two whole ones only 8 bytes are left, half a name
         // field, so the third is dropped. The names also stay here after the answer itself has
         // been polled.
         EXPECT_THAT(s.last_enlisted, ElementsAre("Ann", "Bo"));
         EXPECT_THAT(s.poll_enlist_acks(), ElementsAre(EnlistAck{0, {"Ann", "Bo"}}));
       }},
      {"redeem answer", OP_QUEST, SUB_REDEEM_ACK, u32s({0, 1, 55, 9, 2, 55, 1, 56, 2}), 16,
       [](const Session& s) { return !s.redeem_acks.empty(); },
       [](Session& s) {
         // The prize kept for later leaves out the result code and the fourth word, which only the
         // polled answer carries. Both hold the same stacks.
         EXPECT_EQ(s.last_prize, (Prize{1, 55, {{55, 1}, {56, 2}}}));
         EXPECT_THAT(s.poll_redeem_acks(), ElementsAre(RedeemAck{0, 1, 55, 9, {{55, 1}, {56, 2}}}));
       }},

      // ---- 0x06 guild and guild war
      {"war", OP_GUILD, SUB_WAR_STATE,
       cat({u32s({1, 2, 30, 4, 5, 6, 1}), name_field("Us"), name_field("Them")}), 60,
       [](const Session& s) { return s.war_version > 0; },
       [](Session& s) {
         // Seven words and two name fields of 16 bytes make up the minimum of 60, so here neither
         // name may be missing.
         EXPECT_EQ(s.war, (WarState{1, 2, 30, 4, 5, 6, true, "Us", "Them"}));
         // The session notes its own clock time when the frame arrives, so the numbers in the
         // frame can be related to it later.
         EXPECT_EQ(s.war_at, 100.0);
       }},
      // The war body's names are Latin-1, not the GBK of the other name fields.
      {"war latin-1 names", OP_GUILD, SUB_WAR_STATE,
       cat({u32s({2, 1, 9, 0, 0, 3, 0}), Bytes{'C', 'a', 'f', 0xE9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
            Bytes(16, 0xC4)}),
       60, [](const Session& s) { return s.war_version > 0; },
       [](Session& s) {
         // The first name ends at its first zero byte. The second fills all 16 bytes with no zero,
         // so the reader must stop at the field's width. Read as GBK, those bytes would pair up
         // into eight characters instead of sixteen.
         EXPECT_EQ(s.war, (WarState{2, 1, 9, 0, 0, 3, false, "Caf\u00e9", [] {
                                      std::string sixteen;
                                      // In UTF-8 this letter takes two bytes, so the string cannot
                                      // be filled by repeating one char.
                                      for (int i = 0; i < 16; ++i) sixteen += "\u00c4";
                                      return sixteen;
                                    }()}));
       }},
      {"guild state", OP_GUILD, SUB_GUILD_STATE, zeros(100), 100,
       [](const Session& s) { return s.guild_version > 0; }},
      {"guild roster", OP_GUILD, SUB_GUILD_ROSTER, zeros(8), 8,
       [](const Session& s) { return s.guild_roster.has_value(); }},
      {"guild answer", OP_GUILD, SUB_GUILD_RESULT, zeros(12), 12,
       [](const Session& s) { return !s.guild_results.empty(); }},
      {"guild list", OP_GUILD, SUB_GUILD_LIST, zeros(4), 4,
       [](const Session& s) { return s.guild_list_version > 0; }},

      // ---- 0x03 events and the social world
      {"survival", OP_WORLD, SUB_SURVIVAL_STATE, zeros(24), 24,
       [](const Session& s) { return !s.survival_states.empty(); }},
      {"events", OP_WORLD, SUB_EVENT_STATE, u32s({0}), 4,
       [](const Session& s) { return s.events_version > 0; }},
      {"season", OP_WORLD, SUB_SEASON, u32s({5}), 4, [](const Session& s) { return s.season_flags == 5; }},
      {"spawns", OP_WORLD, SUB_EVENT_SPAWNS, u32s({1, 2, 0}), 12,
       [](const Session& s) { return s.spawns_version > 0; }},
      {"presence", OP_WORLD, SUB_PLAYER_HERE, zeros(64), 64,
       [](const Session& s) { return s.players_version > 0; }},
      {"party", OP_WORLD, SUB_PARTY_STATE, zeros(16), 16,
       [](const Session& s) { return s.party_version > 0; }},
      {"party notice", OP_WORLD, SUB_PARTY_NOTICE, u32s({3, 4}), 8,
       [](const Session& s) { return !s.party_notices.empty(); },
       [](Session& s) {
         EXPECT_THAT(s.poll_party_notices(), ElementsAre(PartyNotice{3, 4}));
       }},
      {"trade notice", OP_WORLD, SUB_TRADE_NOTICE, cat({u32s({1, 2, 3}), name_field("Kay")}), 12,
       [](const Session& s) { return !s.trade_notices.empty(); },
       [](Session& s) {
         EXPECT_THAT(s.poll_trade_notices(), ElementsAre(TradeNotice{1, 2, 3, "Kay"}));
       }},
      {"trade state", OP_WORLD, SUB_TRADE_STATE, zeros(108), 108,
       [](const Session& s) { return s.trade_version > 0; }},
      {"own shop", OP_WORLD, SUB_VENDOR_MINE, with_u32(zeros(36), 0, 1), 36,
       [](const Session& s) { return s.vendor_mine_version > 0; },
       [](Session& s) { EXPECT_TRUE(s.vendor_mine.open); }},
      {"stall", OP_WORLD, SUB_VENDOR_STALL, zeros(32), 32,
       [](const Session& s) { return s.vendor_stall_version > 0; }},
      {"shop answer", OP_WORLD, SUB_VENDOR_ANSWER, Bytes{5, 0, 0, 0, 7, 0, 0, 0, 'O', 0xE9, 0, 'Z'}, 8,
       [](const Session& s) { return !s.vendor_answers.empty(); },
       [](Session& s) {
         // This text is Latin-1, so 0xE9 becomes a real letter here, unlike in the equip refusal,
         // where the same byte is replaced. It ends at the zero, and the Z is ignored.
         EXPECT_THAT(s.poll_vendor_answers(), ElementsAre(VendorAnswer{5, 7, "O\u00e9"}));
       }},
      {"fireworks", OP_WORLD, SUB_FIREWORKS, u32s({1, 2, 3, 4}), 16,
       [](const Session& s) { return !s.fireworks.empty(); },
       [](Session& s) {
         EXPECT_THAT(s.poll_fireworks(), ElementsAre(Firework{1, 2, 3, 4}));
       }},
      {"deific board", OP_WORLD, SUB_DEIFIC_BOARD,
       cat({u32s({60, 5, 1, 1, 9}), Bytes{2, 'A', 'b'}, u32s({0})}), 20,
       [](const Session& s) { return s.deific_board.has_value(); },
       [](Session& s) {
         // The name in a board row has a one-byte length in front and takes three bytes here, so
         // whatever follows it is not aligned to four.
         EXPECT_THAT(s.deific_board->top, ElementsAre(BoardRow{9, 0, "Ab"}));
       }},
      {"event hint", OP_WORLD, SUB_ZADUD_HINT, cat({u32s({1}), u16_text("go")}), 6,
       [](const Session& s) { return s.zadud_version > 0; },
       [](Session& s) { EXPECT_EQ(s.zadud_hint, "go"); }},
      {"duel board", OP_WORLD, SUB_PVP_BOARD, u32s({60, 5, 1, 0, 0}), 20,
       [](const Session& s) { return s.pvp_board.has_value(); }},
      {"friend lists", OP_WORLD, SUB_FRIEND_LIST, zeros(8), 8,
       [](const Session& s) { return s.friend_server == 0; }},
      {"friend history", OP_WORLD, SUB_FRIEND_HISTORY, zeros(24), 24,
       [](const Session& s) { return s.friend_history_version > 0; }},
      {"duel notice", OP_WORLD, SUB_PVP_NOTICE, u32s({2, 40}), 8,
       [](const Session& s) { return !s.pvp_notices.empty(); },
       [](Session& s) {
         // Both words are there but no text, which then reads as empty.
         EXPECT_THAT(s.poll_pvp_notices(), ElementsAre(PvpNotice{2, 40, ""}));
       }},
      {"scroll marks", OP_WORLD, SUB_SCROLL_MARK, u32s({7, 1, 2}), 12,
       [](const Session& s) { return s.scroll_mark_version > 0; },
       [](Session& s) {
         EXPECT_EQ(s.scroll_mark, (Mark{7, 1, 2}));
         // The frame updates two places: the latest mark, and the map of marks. This body of three
         // words is filed in the map under -1.
         EXPECT_EQ(s.scroll_marks, (std::map<std::int64_t, Mark>{{-1, {7, 1, 2}}}));
       }},
      {"mail answer", OP_WORLD, SUB_POST_RESULT, cat({u32s({1}), u16_text("ok")}), 6,
       [](const Session& s) { return !s.post_results.empty(); },
       [](Session& s) {
         // The first word becomes a flag. The minimum of 6 covers that word and the two-byte
         // length, so an empty text would still be accepted.
         EXPECT_THAT(s.post_results, ElementsAre(PostResult{true, "ok"}));
       }},
      {"mailbox", OP_WORLD, SUB_POST_LIST, u32s({1, 0}), 8,
       [](const Session& s) { return s.postbox_version > 0; },
       [](Session& s) { EXPECT_TRUE(s.postbox_fresh); }},

      // ---- 0x0c fights
      {"fight start", OP_ACTION, SUB_FIGHT_START, u32s({3, 0}), 8,
       [](const Session& s) { return !s.fight_events.empty(); },
       [](Session& s) { EXPECT_EQ(s.poll_fight_events().at(0).members.head, 3u); }},
      {"fight round", OP_ACTION, SUB_FIGHT_ROUND, u32s({1}), 0,
       [](const Session& s) { return !s.fight_events.empty(); }},
      {"fight end", OP_ACTION, SUB_FIGHT_END, u32s({1, 2, 3, 4, 5, 6, 7, 99}), 28,
       [](const Session& s) { return !s.fight_events.empty(); },
       [](Session& s) {
         // Polled once and kept, because a second poll would return an empty list and at(0) would
         // throw.
         const auto e = s.poll_fight_events();
         EXPECT_EQ(e.at(0).kind, FightKind::End);
         // The seventh word is the last of the 28-byte base, so this shows that the base was read
         // right to its end.
         EXPECT_EQ(e.at(0).end.unspent, 7u);
         EXPECT_FALSE(e.at(0).end.pet);  // 4 bytes past the base are no pet part
       }},
      {"fight join", OP_ACTION, SUB_FIGHT_JOIN, u32s({2, 0}), 0,
       [](const Session& s) { return !s.fight_events.empty(); }},
      {"fight away", OP_ACTION, SUB_FIGHT_AWAY, u32s({1, 1, 9}), 8,
       [](const Session& s) { return !s.fight_events.empty(); },
       [](Session& s) { EXPECT_EQ(s.poll_fight_events().at(0).unit, std::make_pair(1u, 1u)); }},
      {"fight face", OP_ACTION, SUB_FIGHT_FACE, u32s({1, 10}), 8,
       [](const Session& s) { return !s.fight_events.empty(); },
       [](Session& s) { EXPECT_EQ(s.poll_fight_events().at(0).kind, FightKind::Face); }},
      {"fight watch", OP_ACTION, SUB_FIGHT_WATCH, u32s({2}), 4,
       [](const Session& s) { return !s.fight_events.empty(); },
       [](Session& s) { EXPECT_TRUE(s.poll_fight_events().at(0).watch); }},
      {"spectators", OP_ACTION, SUB_FIGHT_WATCHERS, cat({u32s({1, 8, 2, 1}), name_field("Eve", 32)}), 0,
       [](const Session& s) { return !s.fight_events.empty(); },
       [](Session& s) {
         // The name field is 32 bytes wide here, twice the usual 16. A reader with the wrong width
         // would misplace each row after the first.
         EXPECT_THAT(s.poll_fight_events().at(0).watchers, ElementsAre(Watcher{8, 2, 1, "Eve"}));
       }},
      {"fight refusal", OP_ACTION, SUB_FIGHT_REFUSE, u32s({1, 2, 3, 4}), 16,
       [](const Session& s) { return !s.fight_events.empty(); },
       [](Session& s) {
         EXPECT_EQ(s.poll_fight_events().at(0).refused, (FightRefusal{1, 2, 3, 4}));
       }},

      // ---- 0x0f chat
      {"chat line", OP_CHAT, SUB_CHAT_LINE, rules::chat::line_body(CHAT_WORLD, 4, "Ann", "hello"), 36,
       [](const Session& s) { return s.chat_version > 0; },
       [](Session& s) {
         // Fatal, because the next two checks index into the list.
         ASSERT_EQ(s.chat_lines.size(), 1u);
         EXPECT_EQ(s.chat_lines[0].text, "hello");
         EXPECT_EQ(s.chat_lines[0].from_name, "Ann");
       }},
      {"chat link", OP_CHAT, SUB_CHAT_LINK,
       rules::chat::link_body(5, rules::chat::LINK_PET, Bytes(rules::pets::PET_RECORD, 0)),
       8 + rules::pets::PET_RECORD, [](const Session& s) { return !s.chat_links.empty(); },
       [](Session& s) { EXPECT_EQ(s.chat_link(5)->kind, LinkKind::Pet); }},
      {"notice", OP_CHAT, SUB_CHAT_NOTICE, text_bytes("  Hear ye \xff "), 0,
       [](const Session& s) { return !s.gm_notices.empty(); },
       [](Session& s) { EXPECT_THAT(s.gm_notices, ElementsAre("Hear ye")); }},
      {"ticker", OP_CHAT, SUB_CHAT_TICKER, text_bytes(" news "), 0,
       [](const Session& s) { return !s.ticker_queue.empty(); },
       [](Session& s) { EXPECT_THAT(s.ticker_queue, ElementsAre(" news ")); }},
      {"server clock", OP_CHAT, SUB_CHAT_TIME, zeros(52), 52,
       [](const Session& s) { return s.time_version > 0; }},
  };
}

// GoogleTest finds this by argument lookup and uses it in failure messages. Without it, it would
// print the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// Keeps only the cases that can be cut too short. With a minimum of 0 any body is accepted, and
// min - 1 would wrap around to the largest size.
std::vector<Case> with_minimum() {
  std::vector<Case> out;
  for (Case& c : cases()) {
    // Moving is fine, since the table was built for this call alone and lives until the loop ends.
    if (c.min > 0) out.push_back(std::move(c));
  }
  return out;
}

// GoogleTest allows only letters, digits and underscores in these names, so "war latin-1 names"
// becomes "war_latin_1_names". Names must also be unique within a suite, so two cases may not
// differ in punctuation alone.
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  // The cast matters because isalnum is undefined for negative values, which a plain char can
  // hold.
  for (const char ch : info.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

// Two empty fixtures, because each suite takes its own list of cases. Every test makes a new
// session, so no state passes from one case to the next.
class Dispatch : public ::testing::TestWithParam<Case> {};
class ShortBody : public ::testing::TestWithParam<Case> {};

TEST_P(Dispatch, RecordedFrameStoresItsField) {
  const Case& c = GetParam();
  test::OfflineSession o;
  // Without this check, a condition that already holds on a new session would pass even if the
  // frame did nothing.
  EXPECT_FALSE(c.stored(o.s));
  o.feed(c.op, c.sub, c.body);
  EXPECT_TRUE(c.stored(o.s));
  c.check(o.s);
}

TEST_P(ShortBody, IsDroppedAndTheSessionGoesOn) {
  const Case& c = GetParam();
  test::OfflineSession o;
  // Taken before the short frame, so that a counter moved in another family would show up too, not
  // just the one this case looks at.
  const auto before = test::counters(o.s);
  // One byte under the minimum is the tightest case: the ingots need 8 bytes and get 7. A length
  // check that is off by one fails here.
  o.feed(c.op, c.sub, cut(c.body, c.min - 1));
  EXPECT_FALSE(c.stored(o.s));
  EXPECT_EQ(test::counters(o.s), before);
  // The field and the counters are not enough, since a dropped frame could still leave an entry in
  // a poll list.
  EXPECT_EQ(test::waiting(o.s), 0u);
  // The same session now gets the whole frame, which shows that the bad one left it able to take
  // more.
  o.feed(c.op, c.sub, c.body);
  EXPECT_TRUE(c.stored(o.s));
}

// The table is built once for each suite when the tests are registered, before any of them runs,
// so building a case must not depend on a fixture.
INSTANTIATE_TEST_SUITE_P(Families, Dispatch, ::testing::ValuesIn(cases()), case_name);
INSTANTIATE_TEST_SUITE_P(Families, ShortBody, ::testing::ValuesIn(with_minimum()), case_name);

TEST(Mirror, NewSessionHoldsTheInitialValues) {
  test::OfflineSession o;
  const Session& s = o.s;
  EXPECT_THAT(test::counters(s), ::testing::Each(0u));
  EXPECT_EQ(test::waiting(s), 0u);
  // Not every field starts at zero: the skill tier, the forging level and the friend server all
  // start at 1.
  EXPECT_EQ(s.skill_tier, 1u);
  EXPECT_EQ(s.forging, (Forging{0, 0, 1}));
  EXPECT_EQ(s.mute, rules::chat::MuteState{});
  // The friend list case relies on this start value: its frame is all zeros, and the change from 1
  // to 0 is how it sees that the frame was stored.
  EXPECT_EQ(s.friend_server, 1u);
  EXPECT_FALSE(s.vitals || s.lottery || s.war || s.guild || s.quest_state || s.held_spoils);
  EXPECT_EQ(s.shape.file, 0u);
  EXPECT_FALSE(s.vendor_mine.open);
}

TEST(Mirror, CountersMoveOnEveryStoreAndPollsHandOutOnce) {
  test::OfflineSession o;
  o.feed(OP_QUEST, SUB_QUEST_RECORDS, u32s({0}));
  // The same body again. The counter marks that a frame was stored, not that its content changed,
  // so it goes to 2.
  o.feed(OP_QUEST, SUB_QUEST_RECORDS, u32s({0}));
  EXPECT_EQ(o.s.records_version, 2u);
  o.feed(OP_SHOP, SUB_BUY_RESULT, u32s({1}));
  EXPECT_EQ(o.s.poll_shop_notices().size(), 1u);
  o.feed(OP_SHOP, SUB_BUY_RESULT, u32s({2}));
  // Only the second answer is returned, because the first poll took the other one away. The poll
  // after it finds nothing.
  EXPECT_THAT(o.s.poll_shop_notices(), ElementsAre(Notice{2, ""}));
  EXPECT_THAT(o.s.poll_shop_notices(), IsEmpty());
}

TEST(Mirror, PollListsAreCapped) {
  test::OfflineSession o;
  std::vector<QKFrame> burst;
  // Ten more than the list may hold, each with its index as the code, so the codes show which
  // entries were dropped.
  for (std::uint32_t i = 0; i < POLL_LIST_MAX + 10; ++i)
    burst.push_back(test::frame(OP_WORLD, SUB_PARTY_NOTICE, u32s({i, 0})));
  // The whole burst goes in with one update and no poll in between, so the cap has to hold within
  // a single batch as well.
  o.s.update(burst);
  const auto notices = o.s.poll_party_notices();
  // Fatal, because front and back on an empty vector are undefined.
  ASSERT_EQ(notices.size(), POLL_LIST_MAX);
  EXPECT_EQ(notices.front().code, 10u);  // the oldest went first
  EXPECT_EQ(notices.back().code, POLL_LIST_MAX + 9);
}

TEST(Mirror, UnknownSubOperationsChangeNothing) {
  test::OfflineSession o;
  // Most pairs join an operation the mirror handles to a sub-operation it stores nothing for. The
  // last one has an operation that is not in the case table at all.
  for (const auto& [op, sub] :
       std::vector<std::pair<std::uint16_t, std::uint16_t>>{{OP_ACTION, SUB_FIGHT_ACK},
                                                            {OP_ACTION, 0x2C},
                                                            {OP_WORLD, SUB_FRIEND_SEND},
                                                            {OP_VITALS, SUB_VITALS_HEAL},
                                                            {OP_STATUS, 0x99},
                                                            {0x01, 0x01}}) {
    // 64 bytes meet the minimum of many branches above, so a frame sent to the wrong branch would
    // most likely be stored and show up in the counters, not be dropped for its length.
    o.feed(op, sub, zeros(64));
  }
  EXPECT_THAT(test::counters(o.s), ::testing::Each(0u));
  EXPECT_EQ(test::waiting(o.s), 0u);
}

}  // namespace
}  // namespace ks2::client::net::session
