// The development server's conversation with an entered character, against the client's
// own session over TLS on 127.0.0.1: the roster's new character, friends and the mailbox,
// the quest table, a watched bout, the guard's staged fight and his practice pack (the
// battle engine's) to their ends with the server's log of the exchange, the guild clerk,
// status points and titles, the pet stones and the NPC flows of a world entry. Play, the
// server's conversation, is also fed frames directly: the animation speed table it
// serves, spots no walk reaches and talks out of reach.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/net/session.h"
#include "client/net/session/consts.h"
#include "client/net/session/readers.h"
#include "client/world/battle/animspeed.h"
#include "core/files.h"
#include "rules/charnames.h"
#include "rules/friends/lists.h"
#include "rules/guilds/wire.h"
#include "rules/npcsync.h"
#include "rules/postbox.h"
#include "server/accounts/store/record.h"
#include "server/combat/staged.h"
#include "tests/tools/devserver_rig.h"
#include "tests/tools/walk_world.h"
#include "tools/devkit/devworld_talk.h"

namespace ks2::test {
namespace {

namespace ns = client::net::session;
namespace st = server::combat::staged;
using ns::State;

std::vector<std::string> kinds(const std::vector<ns::FightEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.emplace_back(ns::fight_kind_name(e.kind));
  return out;
}

TEST(DevServer, TheRosterTakesANewCharacterAndRefusesABadName) {
  Env env;
  Client c(env.start());
  ASSERT_TRUE(c.connect());
  ASSERT_TRUE(c.enter_roster());

  c.session.create_character("x", 1, 0);
  ASSERT_TRUE(c.pump_until([&] { return c.session.create_refusal.has_value(); }));
  EXPECT_EQ(*c.session.create_refusal, rules::charnames::SHAPE_LINE);
  c.session.create_character("Tomlin", 1, 0);
  ASSERT_TRUE(c.pump_until([&] { return *c.session.create_refusal == rules::charnames::TAKEN_LINE; }));

  c.session.create_character("Brannoc", 1, 1);
  c.session.request_char_list();
  ASSERT_TRUE(
      c.pump_until([&] { return c.session.state == State::CHAR_LIST && c.session.characters.size() == 4; }));
  EXPECT_EQ(c.session.characters[3].name, "Brannoc");
  EXPECT_EQ(c.session.characters[3].cls, 1);
  EXPECT_EQ(c.session.characters[3].gender, 1);
  EXPECT_EQ(c.select(c.session.characters[3].id), (ns::Location{1, 900, 950}));
}

TEST(DevServer, FriendListsAndTheMailboxAnswerTheirRequests) {
  Env env;
  Client c(env.start());
  ASSERT_TRUE(c.connect());
  ASSERT_TRUE(c.enter_roster());
  ASSERT_TRUE(c.select(ZAREDIR));
  ASSERT_TRUE(
      c.pump_until([&] { return !c.session.friend_buddies.empty() && c.session.postbox.size() == 2; }));
  EXPECT_EQ(c.session.friend_buddies[0].name, "Sable");
  EXPECT_TRUE(c.session.friend_buddies[0].online);
  ASSERT_EQ(c.session.friend_guests.size(), 1u);
  ASSERT_EQ(c.session.friend_blocked.size(), 1u);
  // A message to Sable is sent; her status and the pair's history answer.
  const std::uint32_t sable = c.session.friend_buddies[0].id;
  ASSERT_TRUE(c.session.friend_send(sable, "on my way"));
  ASSERT_TRUE(c.pump_until([&] { return !c.session.friend_notices.empty(); }));
  EXPECT_EQ(rules::friends::line(c.session.poll_friend_notices()[0].code, "Sable"),
            "Your message has been sent to Sable.");
  ASSERT_TRUE(c.session.friend_info_request(sable));
  ASSERT_TRUE(c.pump_until([&] { return c.session.friend_info.has_value(); }));
  EXPECT_EQ(c.session.friend_info->name, "Sable");
  ASSERT_TRUE(c.session.friend_history_request(sable));
  ASSERT_TRUE(c.pump_until([&] { return c.session.friend_history.has_value(); }));
  EXPECT_EQ(c.session.friend_history->rows.back().text, "on my way");
  // The gift letter: refused while it holds attachments; the Mails come into the bag and
  // one is spent on a letter.
  const std::uint32_t gift = c.session.postbox[0].id;
  ASSERT_EQ(c.session.postbox[0].attachments.size(), 2u);
  ASSERT_TRUE(c.session.post_request(rules::postbox::DELETE, gift));
  ASSERT_TRUE(c.pump_until([&] { return !c.session.post_results.empty(); }));
  EXPECT_EQ(c.session.post_results.take_front()->line, rules::postbox::NOT_EMPTY_LINE);
  ASSERT_TRUE(c.session.post_request(rules::postbox::TAKE, gift, 1));
  std::optional<std::int64_t> mail;
  ASSERT_TRUE(c.pump_until([&] {
    for (const auto& [slot, stack] : c.session.inventory)
      if (stack.first == rules::postbox::MAIL_ITEM) mail = slot;
    return mail.has_value();
  }));
  ASSERT_TRUE(c.session.send_letter(*mail, 0, "Sable", std::nullopt, 0, "Thanks", "See you soon."));
  ASSERT_TRUE(c.pump_until([&] { return !c.session.post_results.empty(); }));
  EXPECT_TRUE(c.session.post_results.take_front()->ok);
}

TEST(DevServer, ALetterAndAFriendMessageWaitAtEntryAndTheQuestTableAnswers) {
  Env env;
  Client c(env.start());
  ASSERT_TRUE(c.connect());
  ASSERT_TRUE(c.enter_roster());
  ASSERT_TRUE(c.select(ZAREDIR));
  ASSERT_TRUE(
      c.pump_until([&] { return c.session.postbox_version > 0 && c.session.friend_mail_version > 0; }));
  ASSERT_EQ(c.session.postbox.size(), 2u);
  EXPECT_EQ(c.session.postbox[0].from_name, "Sable");
  EXPECT_TRUE(c.session.postbox_fresh);
  ASSERT_EQ(c.session.friend_mail.size(), 1u);
  EXPECT_EQ(c.session.friend_mail[0].name, "Sable");
  EXPECT_EQ(c.session.friend_mail[0].text, "Meet me at the gate!");
  ASSERT_TRUE(c.session.request_quests());
  ASSERT_TRUE(c.pump_until([&] { return c.session.quest_state.has_value(); }));
  EXPECT_EQ(c.session.quest_state->at(1), (ns::QuestEntry{ns::QuestState::Active, 0u, std::nullopt}));
}

TEST(DevServer, TheGuardLetsTheCharacterWatchABoutPacedByItsAcknowledgements) {
  Env env;
  Client c(env.start());
  ASSERT_TRUE(c.connect());
  ASSERT_TRUE(c.enter_roster());
  ASSERT_TRUE(c.select(ZAREDIR));
  c.send_u32s(ns::OP_QUEST, ns::SUB_TALK, {GUARD});
  c.session.request_fight(devserver::WATCH_FIGHT);
  std::vector<ns::FightEntry> got = c.fight_until(ns::FightKind::Watchers);
  ASSERT_THAT(kinds(got), testing::ElementsAre("watch", "start", "watchers"));
  EXPECT_TRUE(got[0].watch);
  ASSERT_EQ(got[2].watchers.size(), 1u);
  EXPECT_EQ(got[2].watchers[0].char_id, ZAREDIR);
  // Recruit Ada fights on her own; no round comes past the one after the last the watcher
  // acknowledged (the acknowledgements' wait is far longer than the test), and the end pays
  // the watcher nothing.
  std::uint32_t acked = 0;
  std::optional<ns::FightEntry> end;
  for (int i = 0; i < 60 && !end; ++i) {
    std::vector<ns::FightEntry> next;
    ASSERT_TRUE(c.pump_until([&] {
      for (auto& e : c.session.poll_fight_events()) next.push_back(std::move(e));
      return std::ranges::any_of(next, [](const ns::FightEntry& e) {
        return e.kind == ns::FightKind::Round || e.kind == ns::FightKind::End;
      });
    })) << "the bout stalled after round "
        << acked;
    for (const ns::FightEntry& e : next) {
      if (e.kind == ns::FightKind::End) end = e;
      if (e.kind != ns::FightKind::Round) continue;
      EXPECT_LE(e.round.round, acked + 1) << "a round before the one ahead of it was acknowledged";
      acked = std::max(acked, e.round.round);
      c.session.send_fight_ack(acked);
    }
  }
  ASSERT_TRUE(end) << "no end after round " << acked;
  EXPECT_GE(acked, 1u);
  EXPECT_EQ(end->end.exp, 0u);
  EXPECT_EQ(end->end.gold, 0u);
  EXPECT_TRUE(env.log.contains("Recruit Ada's bout is over", "ks2.devserver"));
}

TEST(DevServer, AnEnteredCharacterTalksToTheGuardAndFightsHisStagedFightAndThePracticePackToTheirEnds) {
  Env env;
  Client c(env.start());
  ASSERT_TRUE(c.connect());
  ASSERT_TRUE(c.enter_roster());
  ASSERT_EQ(c.select(ZAREDIR), (ns::Location{1, 900, 950}));
  // What the world asks for on entry.
  c.session.request_status();
  ASSERT_TRUE(c.pump_until([&] { return c.session.vitals.has_value(); }));
  EXPECT_EQ(c.session.vitals->level, 12u);
  // The character comes in hurt (its stored bar is below the maximum), so that a potion
  // shows.
  EXPECT_GT(c.session.vitals->hp, 0u);
  EXPECT_LT(c.session.vitals->hp, c.session.vitals->max_hp);
  c.session.request_pets();
  c.session.request_skills();
  c.session.request_inventory();
  // Answered in order: once the bag is in, so are the others.
  ASSERT_TRUE(c.pump_until([&] { return env.log.contains("-> 0x07/0x01 bag", "ks2.devserver"); }));
  // The server logs a message as it sends it: the client reads it a moment later.
  ASSERT_TRUE(c.pump_until([&] { return !c.session.skills.empty() && c.session.ingots.gold > 0; }));
  // The stored character's skills, the talent it was handed and its purse of ingots.
  EXPECT_EQ(c.session.skills[0].title(), "Spark I");
  EXPECT_EQ(c.session.talent, server::accounts::STARTING_TALENT);
  EXPECT_EQ(c.session.ingots.gold, devserver::DEV_GOLD_INGOTS);
  // The development items: potions, the sword and the ring to wear, the journal, a
  // scroll of towns and lottery tickets; then the items whose use asks first: a winged
  // scroll, a Windseeker, two shape draughts, their flask and a socketed blade; a sack;
  // and the crafting items on the bag's second page, a blank Magical Stone the last.
  ASSERT_TRUE(c.pump_until([&] { return c.session.inventory.size() == 28u; }));
  EXPECT_EQ(c.session.inventory.at(12), (ns::Stack{devserver::GRIPESACK, 1}));
  EXPECT_EQ(c.session.inventory.at(7), (ns::Stack{10000, 1}));
  EXPECT_EQ(c.session.inventory.at(8), (ns::Stack{49156, 1}));
  EXPECT_EQ(c.session.inventory.at(1).first, 7003u);
  EXPECT_EQ(c.session.inventory.at(6), (ns::Stack{55, 2}));
  EXPECT_TRUE(c.session.equipment.empty());

  // The elder offers no fight: the request starts nothing.
  c.send_u32s(ns::OP_QUEST, ns::SUB_TALK, {ELDER});
  c.session.request_fight(devserver::STAGING_FIGHT);
  // The guard does: the fight that shows every blow, the world's script.
  c.send_u32s(ns::OP_QUEST, ns::SUB_TALK, {GUARD});
  c.session.request_fight(devserver::STAGING_FIGHT);
  // The start, and the face the character shows as the fight opens.
  std::vector<ns::FightEntry> got = c.fight_until(ns::FightKind::Face);
  ASSERT_THAT(kinds(got), testing::ElementsAre("start", "face"));
  EXPECT_EQ(got[1].unit, std::pair(ZAREDIR, st::FACE));
  const auto& members = got[0].members.members;
  ASSERT_EQ(members.size(), 5u);
  EXPECT_EQ(got[0].members.head, devserver::PRACTICE_BACKGROUND);
  EXPECT_EQ(members[0].id, ZAREDIR);
  EXPECT_EQ(members[0].slot, 0u);
  EXPECT_EQ(members[0].type, ns::FIGHTER_CHARACTER);
  EXPECT_EQ(members[1].type, ns::FIGHTER_PET);
  EXPECT_EQ(members[1].slot, 1u);
  EXPECT_EQ(members[2].id, st::DUMMY_ID);
  EXPECT_EQ(members[2].slot, 10u);
  EXPECT_EQ(members[2].hp, st::STAGING_DUMMY_HP);
  EXPECT_EQ(members[4].file, st::WISP_SHEET);

  // A skill the character does not know is thrown back; an attack plays round 1.
  c.session.send_fight_action({.cmd = 6, .target_id = st::DUMMY_ID, .skill_id = 77});
  got = c.fight_until(ns::FightKind::Refused);
  ASSERT_THAT(kinds(got), testing::ElementsAre("refused"));
  EXPECT_EQ(got[0].refused.reason, ns::REFUSE_UNKNOWN_SKILL);
  EXPECT_EQ(got[0].refused.skill, 77u);
  // Asked unit by unit, the round waits on the character; the same order again is its go.
  const ns::FightAction attack{.cmd = 1, .target_id = st::DUMMY_ID, .flags = ns::FIGHT_PER_UNIT};
  c.session.send_fight_action(attack);
  got = c.fight_until(ns::FightKind::Round);
  ASSERT_THAT(kinds(got), testing::ElementsAre("round"));
  EXPECT_EQ(got[0].round.round, 1u);
  EXPECT_TRUE(got[0].round.events.empty());
  EXPECT_EQ(got[0].round.phase, ns::ROUND_WAIT);
  EXPECT_EQ(got[0].round.unit, ZAREDIR);
  EXPECT_EQ(got[0].round.seq, 0u);
  c.session.send_fight_action(attack);
  got = c.fight_until(ns::FightKind::Round);
  ASSERT_THAT(kinds(got), testing::ElementsAre("round"));
  EXPECT_EQ(got[0].round.round, 1u);
  EXPECT_EQ(got[0].round.phase, ns::ROUND_DONE);
  EXPECT_EQ(got[0].round.seq, 1u);
  // The character's blow, then the script's: the hare strikes the goblin, which counters;
  // then the staged events of every kind and the first round's three looks.
  ASSERT_GT(got[0].round.events.size(), 6u);
  EXPECT_EQ(got[0].round.events[1].src, st::HARE_ID);
  EXPECT_EQ(got[0].round.events[1].tgt, st::GOBLIN_ID);
  EXPECT_EQ(got[0].round.events[2].src, st::GOBLIN_ID);
  EXPECT_EQ(got[0].round.events[2].flags, 1u << 20);  // a counter-attack
  EXPECT_EQ(got[0].round.events[0].src, ZAREDIR);
  EXPECT_EQ(got[0].round.events[0].tgt, st::DUMMY_ID);
  EXPECT_EQ(got[0].round.events[0].tgt_hp, st::STAGING_DUMMY_HP - got[0].round.events[0].damage);

  // Acknowledged; then no order comes: the wait runs out into an attack.
  // Round 2 opens with the character marked away; the fresh hare joins before it and
  // fells the goblin.
  c.session.send_fight_ack(1);
  got = c.fight_until(ns::FightKind::Round);
  ASSERT_THAT(kinds(got), testing::ElementsAre("away", "join", "round"));
  EXPECT_EQ(got[0].unit, std::pair(ZAREDIR, 1u));
  ASSERT_EQ(got[1].members.members.size(), 1u);
  EXPECT_EQ(got[1].members.members[0].id, st::FRESH_HARE_ID);
  EXPECT_EQ(got[2].round.round, 2u);
  EXPECT_EQ(got[2].round.events.back().flags & 8u, 8u);  // the goblin fell
  // Attacks acknowledged round by round fell the dummy.
  std::optional<ns::FightEnd> end;
  for (std::uint32_t round = 2; round < 200 && !end; ++round) {
    c.session.send_fight_ack(round);
    c.session.send_fight_action({.cmd = 1, .target_id = st::DUMMY_ID});
    got = {};
    ASSERT_TRUE(c.pump_until([&] {
      for (auto& e : c.session.poll_fight_events()) got.push_back(std::move(e));
      return !got.empty() &&
             (got.back().kind == ns::FightKind::Round || got.back().kind == ns::FightKind::End);
    }));
    if (got.back().kind == ns::FightKind::End) end = got.back().end;
    if (got.back().kind == ns::FightKind::Round && (got.back().round.events.at(0).flags & 8u)) {
      c.session.send_fight_ack(got.back().round.round);
      got = c.fight_until(ns::FightKind::End);
      end = got.back().end;
    }
  }
  ASSERT_TRUE(end.has_value());
  // The engine's settlement pays the win: experience by its curve, no gold (no wild
  // fight), and the level that experience reaches, which the roster keeps; the status
  // table asked for on the way back lights a firework show near the spawn, once.
  EXPECT_EQ(end->mode, 1u);
  EXPECT_GT(end->exp, 0u);
  EXPECT_EQ(end->gold, 0u);
  ASSERT_TRUE(end->pet.has_value());
  const std::uint32_t reached = end->level;
  EXPECT_EQ(reached, 12u + end->levels);
  c.session.request_status();
  std::vector<ns::Firework> lit;
  ASSERT_TRUE(c.pump_until([&] {
    for (const auto& f : c.session.poll_fireworks()) lit.push_back(f);
    return !lit.empty();
  }));
  EXPECT_EQ(lit[0],
            (ns::Firework{ZAREDIR, devserver::FIREWORK_BANK, devserver::FIREWORK_X, devserver::FIREWORK_Y}));
  EXPECT_EQ(devserver::dev_character(env.server->core(), ZAREDIR)->level, static_cast<int>(reached));
  ASSERT_TRUE(c.pump_until([&] { return c.session.vitals && c.session.vitals->level == reached; }));
  const std::vector<std::string> before = exchange(env.log);
  c.session.request_status();
  ASSERT_TRUE(c.pump_until([&] { return exchange(env.log).size() >= before.size() + 2; }));
  const std::vector<std::string> after = exchange(env.log);
  EXPECT_EQ(after.back().rfind("-> 0x05/0x01 status table", 0), 0u) << after.back();

  // "Fight the dummy." is the battle engine's: the world's practice pack, the orders held
  // to the engine's own checks and paused unit by unit as asked, the end its settlement's.
  const auto stored = [&] { return *devserver::dev_character(env.server->core(), ZAREDIR); };
  const devserver::Hero before_pack = stored();
  c.send_u32s(ns::OP_QUEST, ns::SUB_TALK, {GUARD});
  c.session.request_fight(PRACTICE);
  got = c.fight_until(ns::FightKind::Start);
  ASSERT_THAT(kinds(got), testing::ElementsAre("start"));
  EXPECT_EQ(got[0].members.head, devserver::PRACTICE_BACKGROUND);
  std::vector<std::string> pack;
  std::uint32_t target = 0;
  for (const ns::FightMember& m : got[0].members.members) {
    if (m.slot < 10) continue;
    pack.push_back(m.name);
    if (target == 0) target = m.id;
  }
  EXPECT_THAT(pack, testing::UnorderedElementsAre("Training Dummy", "Goblin", "Goblin"));
  c.session.send_fight_action({.cmd = 6, .target_id = target, .skill_id = 77});
  got = c.fight_until(ns::FightKind::Refused);
  ASSERT_THAT(kinds(got), testing::ElementsAre("refused"));
  EXPECT_EQ(got[0].refused.reason, ns::REFUSE_UNKNOWN_SKILL);
  EXPECT_EQ(got[0].refused.skill, 77u);
  const ns::FightAction strike{.cmd = 1, .target_id = target, .flags = ns::FIGHT_PER_UNIT};
  c.session.send_fight_action(strike);
  got = c.fight_until(ns::FightKind::Round);
  EXPECT_EQ(got.back().round.round, 1u);
  EXPECT_EQ(got.back().round.phase, ns::ROUND_WAIT);
  EXPECT_EQ(got.back().round.unit, ZAREDIR);
  c.session.send_fight_action(strike);
  // The round plays on with the character's go; the rest plays itself out on the waits. The
  // client asks for its status now and then meanwhile, so that a fight whose rolls outlast
  // the server's idle close (3 s here) does not meet it.
  got.clear();
  auto asked = std::chrono::steady_clock::now();
  c.pump_until(
      [&] {
        for (auto& e : c.session.poll_fight_events()) got.push_back(std::move(e));
        if (std::chrono::steady_clock::now() - asked >= std::chrono::seconds(1)) {
          asked = std::chrono::steady_clock::now();
          c.session.request_status();
        }
        return !got.empty() && got.back().kind == ns::FightKind::End;
      },
      std::chrono::seconds(60));
  ASSERT_FALSE(got.empty());
  ASSERT_EQ(got.back().kind, ns::FightKind::End);
  const ns::FightEnd won = got.back().end;
  EXPECT_EQ(won.mode, 1u);
  const devserver::Hero after_pack = stored();
  EXPECT_EQ(static_cast<std::uint32_t>(after_pack.level), won.level);
  EXPECT_EQ(won.levels == 0, after_pack.level == before_pack.level) << "no level but the experience's";

  // The server's log shows the exchange in order, one line a message.
  const std::vector<std::string> lines = exchange(env.log);
  const std::vector<std::string> expected = {"<- 0x00/0x02 hello",
                                             "-> 0x00/0x03 hello echo",
                                             "<- 0x10/0x03 log-in by password",
                                             "-> 0x10/0x04 log-in answer (",
                                             "<- 0x02/0x00 identity",
                                             "-> 0x02/0x01 identity answer",
                                             "<- 0x03/0x07 character list",
                                             "-> 0x03/0x07 character list",
                                             "<- 0x03/0x08 select character",
                                             "-> 0x03/0x41 location",
                                             "<- 0x04/0x46 talk",
                                             "<- 0x0c/0x20 fight request",
                                             "<- 0x04/0x46 talk",
                                             "<- 0x0c/0x20 fight request",
                                             "-> 0x0c/0x21 fight start",
                                             "-> 0x0c/0x29 fight face (8 bytes): unit 1001, face 23",
                                             "<- 0x0c/0x22 fight order",
                                             "-> 0x0c/0x25 order refused",
                                             "<- 0x0c/0x22 fight order",
                                             "-> 0x0c/0x23 fight round",
                                             "<- 0x0c/0x22 fight order",
                                             "-> 0x0c/0x23 fight round",
                                             "<- 0x0c/0x26 round played",
                                             "-> 0x0c/0x28 fight away (8 bytes): unit 1001 away",
                                             "-> 0x0c/0x27 fight join",
                                             "-> 0x0c/0x23 fight round",
                                             "-> 0x0c/0x24 fight end"};
  std::size_t at = 0;
  for (const std::string& line : lines) {
    if (at < expected.size() && line.rfind(expected[at], 0) == 0) ++at;
  }
  EXPECT_EQ(at, expected.size()) << "missing from the log in order: "
                                 << (at < expected.size() ? expected[at] : "");
  for (const std::string& line : lines) EXPECT_EQ(line.find("not-the-password"), std::string::npos) << line;
  for (const std::string& line : lines)
    EXPECT_EQ(line.find(devserver::DEV_PASSWORD), std::string::npos) << line;
}

TEST(DevServer, TheGuildClerksListAndARenameAreAnswered) {
  Env env;
  Client c(env.start());
  ASSERT_TRUE(c.connect());
  ASSERT_TRUE(c.enter_roster());
  ASSERT_TRUE(c.select(ZAREDIR));
  ASSERT_TRUE(c.session.talk(9003));
  c.session.guild_request(rules::guilds::ACTION_LIST, 0);
  ASSERT_TRUE(c.pump_until([&] { return c.session.guild_list_version > 0; }));
  const auto& listed = c.session.guild_list;
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].name, "Road Wardens");

  // At the clerk, a name the rules refuse is answered with their line; a good one is kept,
  // its price taken from the stored purse, and the connection closes for the new log-in.
  auto& stores = env.server->core();
  const auto stored = [&]() -> core::Json& {
    return *stores.characters().record_by_id(core::Json(ZAREDIR))->second;
  };
  stores.call([&] {
    stored()["gold"] = rules::charnames::RENAME_GOLD + 7;
    stored()["quests"][std::to_string(rules::charnames::RENAME_QUEST)] = core::Json{{"state", "done"}};
  });
  c.session.rename_character("Tomlin");
  std::vector<ns::RenameAnswer> answers;
  ASSERT_TRUE(c.pump_until([&] {
    for (auto& a : c.session.poll_rename_answers()) answers.push_back(std::move(a));
    return !answers.empty();
  }));
  EXPECT_FALSE(answers[0].accepted);
  EXPECT_EQ(answers[0].text, rules::charnames::TAKEN_LINE);
  c.session.rename_character("Zarevel");
  answers.clear();
  ASSERT_TRUE(c.pump_until([&] {
    for (auto& a : c.session.poll_rename_answers()) answers.push_back(std::move(a));
    return !answers.empty();
  }));
  EXPECT_TRUE(answers[0].accepted);
  EXPECT_TRUE(c.pump_until([&] { return !c.client.connected(); }));
  EXPECT_EQ(devserver::dev_character(stores, ZAREDIR)->name, "Zarevel");
  EXPECT_EQ(stores.call([&] { return stored()["gold"]; }), 7);
}

// The synced files a Spanish client asks for: the world's animation speed table, its
// translation of the NPCs, and an empty overlay for a source it has no translation of.
TEST(DevServerPlay, ServesItsSyncedTablesAndTranslations) {
  PlayRig rig;
  ASSERT_EQ(rig.send(ns::OP_HELLO, ns::SUB_HELLO, {1, 0, 0x31, 0}).size(), 2u);
  rig.send(ns::OP_AUTH, ns::SUB_AUTH_LOGIN, rig.log_in_body("dev", devserver::DEV_PASSWORD, "1.3.20.1"));
  rig.send(ns::OP_LOGIN, ns::SUB_LOGIN, core::Bytes(68, 0));  // the identity blob
  namespace sync = rules::npcsync;
  const struct {
    std::string name;
    std::string want;
  } cases[] = {{"anim_speed.json", core::read_file(world() / "data" / "anim_speed.json")},
               {"lang/es/npcs.json", core::read_file(world() / "data" / "lang" / "es" / "npcs.json")},
               {"lang/es/quests.json", "{}"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parts = rig.send(sync::OP_CONTENT, sync::SUB_HAVE_FILE, sync::have_file_body(c.name, ""));
    ASSERT_FALSE(parts.empty());
    sync::Assembler assembler;
    std::optional<sync::Assembler::Result> got;
    for (const auto& part : parts) {
      EXPECT_EQ(part.subop, sync::SUB_FILE);
      const auto [name, data] = sync::split_file(part.body);
      EXPECT_EQ(name, c.name);
      if (auto r = assembler.feed(data)) got = r;
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(got->value, c.want);
    if (c.name != "anim_speed.json") continue;
    // The copy the client adopts paces the elder's sheet as the world's own table does.
    const auto table = client::world::battle::animspeed::_parse(got->value);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table.begin()->second.speeds.front(), (std::pair<std::string, double>{"world_idle", 2.0}));
  }
}

TEST(DevServer, StatusPointsAndTitlesComeBackAsTheServersFigures) {
  Env env;
  Client c(env.start());
  ASSERT_TRUE(c.connect());
  ASSERT_TRUE(c.enter_roster());
  ASSERT_EQ(c.select(ZAREDIR), (ns::Location{1, 900, 950}));
  c.session.request_status();
  ASSERT_TRUE(c.pump_until([&] { return c.session.vitals.has_value() && c.session.titles_version > 0; }));
  const ns::Vitals before = *c.session.vitals;
  EXPECT_GE(before.points, devserver::DEV_FREE_POINTS);
  // The development titles, and the rank of the character's forging trade and level (the
  // world's forger ranks are 601 to 673).
  std::vector<std::uint32_t> titles = c.session.titles;
  const auto rank = std::ranges::find_if(titles, [](std::uint32_t t) { return t > 600 && t < 680; });
  ASSERT_NE(rank, titles.end()) << "a forger holds its rank";
  titles.erase(rank);
  EXPECT_EQ(titles, (std::vector<std::uint32_t>(devserver::DEV_TITLES.begin(), devserver::DEV_TITLES.end())));
  EXPECT_EQ(c.session.title, devserver::DEV_WORN_TITLE);
  // Two points into stamina, then more than are left into strength (refused whole), then
  // the rest: the stored pool decides.
  ASSERT_TRUE(c.session.spend_stat_points({{"vit", 2}}));
  ASSERT_TRUE(c.pump_until([&] { return c.session.vitals->vit == before.vit + 2; }));
  const std::uint32_t left = before.points - 2;
  EXPECT_EQ(c.session.vitals->points, left);
  ASSERT_TRUE(c.session.spend_stat_points({{"str", static_cast<int>(left) + 1}}));
  ASSERT_TRUE(c.session.spend_stat_points({{"str", static_cast<int>(left)}}));
  ASSERT_TRUE(c.pump_until([&] { return c.session.vitals->points == 0; }));
  EXPECT_EQ(c.session.vitals->str, before.str + left);
  // Wearing a held title, then one not held, then none.
  const std::pair<std::uint32_t, std::uint32_t> wears[] = {{2, 2}, {99, 2}, {0, 0}};
  for (const auto& [asked, worn] : wears) {
    const auto version = c.session.titles_version;
    ASSERT_TRUE(c.session.wear_title(asked));
    ASSERT_TRUE(c.pump_until([&] { return c.session.titles_version > version; }));
    EXPECT_EQ(c.session.title, worn) << asked;
  }
}

// The NPC flows the server decides, and the pushes of a world entry.
TEST(DevServer, AnswersTheNpcFlowsAndPushesTheEntrysEventAndSeason) {
  // The winter maps forced on whatever the date, so that the entry tells a word.
  ScopedEnv winter("KS2_SEASON_FORCE", "winter_maps");
  Env env;
  Client c(env.start());
  ASSERT_TRUE(c.connect());
  ASSERT_TRUE(c.enter_roster());
  ASSERT_TRUE(c.select(ZAREDIR));
  // The entry: the mentor record, the live event with three spawns on the start map, the
  // winter maps' flag.
  ASSERT_TRUE(c.pump_until([&] {
    return c.session.mentor_version > 0 && c.session.spawns_version > 0 && c.session.season_flags != 0;
  }));
  EXPECT_EQ(c.session.mentor.redeem_points, 120u);
  ASSERT_TRUE(c.session.events.contains(std::string(DEV_EVENT_KEY)));
  EXPECT_TRUE(c.session.events.at(std::string(DEV_EVENT_KEY)).live);
  ASSERT_TRUE(c.session.event_spawns);
  EXPECT_EQ(c.session.event_spawns->map, 1u);
  ASSERT_EQ(c.session.event_spawns->spawns.size(), 3u);
  EXPECT_EQ(c.session.event_spawns->spawns[1].name, "Scarecrow");
  EXPECT_EQ(c.session.season_flags, 1u);

  // Enlist at the officer: the pact's rules refuse a Master below its level (the pact
  // itself is the mentor test's).
  ASSERT_TRUE(c.session.talk(9010));
  std::vector<ns::EnlistAck> enlisted;
  ASSERT_TRUE(c.session.request_enlist());
  ASSERT_TRUE(c.pump_until([&] {
    for (auto& a : c.session.poll_enlist_acks()) enlisted.push_back(std::move(a));
    return !enlisted.empty();
  }));
  EXPECT_EQ(enlisted[0].reason, ns::ENLIST_LEVEL);
  EXPECT_TRUE(c.session.mentor.disciples.empty());

  // Redeem at the clerk: the luck pool misses, then its guarantee pays; the points pool
  // spends the stored balance (120, less two rolls of 10). A pool she does not keep is
  // refused with no answer (the NPC services' test).
  ASSERT_TRUE(c.session.talk(9011));
  std::vector<ns::RedeemAck> rolls;
  const auto roll = [&](std::string_view pool, std::optional<std::int64_t> amount) {
    const std::size_t before = rolls.size();
    EXPECT_TRUE(c.session.request_redeem(pool, amount));
    EXPECT_TRUE(c.pump_until([&] {
      for (auto& a : c.session.poll_redeem_acks()) rolls.push_back(std::move(a));
      return rolls.size() > before;
    }));
    return rolls.empty() ? 99u : rolls.back().reason;
  };
  EXPECT_EQ(roll(devkit::world::LUCK_POOL, std::nullopt), ns::REDEEM_NO_LUCK);
  EXPECT_EQ(roll(devkit::world::LUCK_POOL, std::nullopt), ns::REDEEM_OK);
  EXPECT_EQ(roll(devkit::world::POINTS_POOL, 500), ns::REDEEM_POINTS_SHORT);
  EXPECT_EQ(roll(devkit::world::POINTS_POOL, 20), ns::REDEEM_OK);
  EXPECT_EQ(rolls.back().balance, 80u);
  ASSERT_TRUE(c.pump_until([&] { return c.session.mentor.redeem_points == 80u; }));

  // Rebirth at the sage: refused, below the cap.
  ASSERT_TRUE(c.session.talk(9012));
  ASSERT_TRUE(c.session.request_reborn(4));
  std::vector<ns::RebornAck> reborn;
  ASSERT_TRUE(c.pump_until([&] {
    for (auto& a : c.session.poll_reborn_acks()) reborn.push_back(a);
    return !reborn.empty();
  }));
  EXPECT_EQ(reborn[0].reason, ns::CHAR_REBORN_LEVEL);
  EXPECT_FALSE(c.session.reborn_done);

  // A quest the world has no definition of is refused: the snapshot comes back without it.
  constexpr std::uint32_t NO_SUCH_QUEST = 8;
  c.session.send_quest_action(NO_SUCH_QUEST, ns::QUEST_ACCEPT);
  ASSERT_TRUE(c.pump_until([&] { return c.session.quest_state.has_value(); }));
  EXPECT_FALSE(c.session.quest_state->contains(NO_SUCH_QUEST));

  // The main character's deletion is refused.
  c.session.delete_character(ZAREDIR);
  ASSERT_TRUE(c.pump_until([&] { return c.session.deleted.has_value(); }));
  EXPECT_EQ(c.session.deleted, false);
}

core::Bytes tick_body(std::uint32_t id, std::uint16_t x, std::uint16_t y) {
  return core::ByteWriter().u32(id).u32(id).u16(x).u16(y).u32(0).take();
}

TEST(DevServerPlay, ASpotNoWalkReachesIsAnsweredWithTheHeldSpotAndNotSaved) {
  const devserver::DevWorld w(world());
  ASSERT_TRUE(w.grid(1));
  const auto edge = static_cast<std::uint32_t>(w.grid(1)->cols() * w.grid(1)->cell_w());
  struct Case {
    const char* what;
    std::uint32_t from;  // the x the character enters at, on map 1 at y 950
    std::uint16_t sub;
    core::Bytes body;
  };
  const Case cases[] = {
      {"a save too far for the time", 900, ns::SUB_LOCATION_SAVE, u32s({1, 2000, 950})},
      {"a tick too far for the time", 900, 0x01, tick_body(ZAREDIR, 2000, 950)},
      {"a save on another map through no exit", 900, ns::SUB_LOCATION_SAVE, u32s({2, 900, 950})},
      {"a save off the walk grid", edge - 10, ns::SUB_LOCATION_SAVE, u32s({1, edge + 40, 950})},
      {"a tick off the walk grid", edge - 10, 0x01,
       tick_body(ZAREDIR, static_cast<std::uint16_t>(edge + 40), 950)},
      {"a teleport no NPC offers", 900, ns::SUB_TELEPORT_REQUEST, u32s({1, 1200, 950})},
  };
  for (const Case& k : cases) {
    PlayRig rig;
    ASSERT_TRUE(devserver::place_dev_character(rig.core, ZAREDIR, 1, k.from, 950));
    ASSERT_FALSE(rig.enter(ZAREDIR).empty()) << k.what;
    const auto out = rig.send(ns::OP_WORLD, k.sub, k.body);
    ASSERT_EQ(out.size(), 1u) << k.what;
    EXPECT_EQ(out[0].subop, ns::SUB_LOCATION_STATE) << k.what;
    EXPECT_EQ(out[0].body, u32s({1, k.from, 950})) << k.what;
    const auto stored = devserver::dev_character(rig.core, ZAREDIR);
    EXPECT_EQ((std::array{stored->map, stored->x, stored->y}), (std::array{1u, k.from, 950u})) << k.what;
  }
  // A step within the walk is taken and saved.
  PlayRig rig;
  rig.enter(ZAREDIR);
  EXPECT_TRUE(rig.send(ns::OP_WORLD, ns::SUB_LOCATION_SAVE, u32s({1, 960, 1000})).empty());
  EXPECT_EQ(devserver::dev_character(rig.core, ZAREDIR)->x, 960u);
}

TEST(DevServerPlay, ATalkOutOfReachOpensNoConversationSoTheGuardOffersNoFight) {
  // The guard stands at (1060, 1040); the reach is the screen's span around him.
  struct Case {
    const char* what;
    std::uint32_t x, y;
    bool fights;
  };
  const Case cases[] = {
      {"beside him", 1060, 1040, true},
      {"at the corner of the reach", 1960, 1760, true},
      {"a pixel past it", 1961, 1040, false},
      {"below the reach", 1060, 1761, false},
  };
  for (const Case& k : cases) {
    PlayRig rig;
    ASSERT_TRUE(devserver::place_dev_character(rig.core, ZAREDIR, 1, k.x, k.y));
    rig.enter(ZAREDIR);
    rig.send(ns::OP_QUEST, ns::SUB_TALK, u32s({GUARD}));
    const auto out = rig.send(ns::OP_ACTION, ns::SUB_FIGHT_REQUEST, u32s({PRACTICE}));
    EXPECT_EQ(!out.empty(), k.fights) << k.what;
    EXPECT_EQ(rig.play.stage(), devserver::Play::Stage::World) << k.what;
  }
}

}  // namespace
}  // namespace ks2::test
