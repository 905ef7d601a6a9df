// The development server against the client's own session over TLS on 127.0.0.1: the
// log-in (refused, by password, by token), the roster, the world entry, NPC talk and the
// practice fight read by the session's fight readers, location saves across a restart,
// and clients that send garbage or vanish. Play, the server's conversation, is also fed
// frames directly where no socket is needed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/net/qkclient.h"
#include "client/net/session.h"
#include "client/net/session_consts.h"
#include "client/net/session_readers.h"
#include "client/net/tokens.h"
#include "client/ui/panels/status/status.h"
#include "client/world/battle/animspeed.h"
#include "core/files.h"
#include "rules/charnames.h"
#include "rules/common/data_dir.h"
#include "rules/friends/lists.h"
#include "rules/guilds/wire.h"
#include "rules/postbox.h"
#include "rules/npcsync.h"
#include "rules/petres.h"
#include "server/auth/addresses.h"
#include "server/auth/bans.h"
#include "server/auth/devices.h"
#include "server/auth/passwords.h"
#include "tests/support/session_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_env.h"
#include "tests/tools/devserver_state.h"
#include "tools/devkit/devworld.h"
#include "tools/devserver/play.h"
#include "tools/devserver/roster.h"
#include "tools/devserver/server.h"

namespace ks2::test {
namespace {

namespace fs = std::filesystem;
namespace ns = client::net::session;
using namespace std::chrono_literals;
using devserver::DevServer;
using ns::State;

constexpr std::uint32_t ZAREDIR = 1001;
constexpr std::uint32_t ELDER = 9001;
constexpr std::uint32_t GUARD = 9002;
constexpr std::uint32_t PRACTICE = 1;

// The development world, written once for the whole program.
const fs::path& world() {
  static TempDir dir;
  static const bool written = (devkit::world::write_world(dir.path()), true);
  (void)written;
  return dir.path();
}

devserver::Options options(const fs::path& state) {
  devserver::Options o{world(), state, 0, std::chrono::milliseconds(300), std::chrono::milliseconds(3000)};
  o.iterations = TEST_ITERATIONS;
  return o;
}

// One client of the server: the real transport pinned to the server's certificate and a
// session on it, pumped as the shell pumps it.
struct Client {
  explicit Client(const DevServer& server)
      : client("127.0.0.1", server.port(), qkserve_fingerprint(server)), session(client) {}
  ~Client() { client.close(); }

  static std::string qkserve_fingerprint(const DevServer& server) {
    return devserver::state_cert(server.cert_path().parent_path()).fingerprint;
  }

  bool connect() {
    return connect_session(client, session) && pump_until([&] { return session.can_login(); });
  }
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    return pump_session_until(session, done, timeout);
  }
  // Logs in as the development account and waits for the roster.
  bool enter_roster(bool remember = false) {
    session.login(devserver::DEV_ACCOUNT, devserver::DEV_PASSWORD, remember);
    return pump_until([&] { return session.state == State::CHAR_LIST; });
  }
  // Selects a character and waits for its location.
  std::optional<ns::Location> select(std::uint32_t id) {
    for (const auto& c : session.characters) {
      if (c.id != id) continue;
      session.select(c);
      if (!pump_until([&] { return session.location.has_value(); })) return std::nullopt;
      return session.location;
    }
    return std::nullopt;
  }
  void send_u32s(std::uint16_t op, std::uint16_t sub, std::initializer_list<std::uint32_t> values) {
    session._send(op, sub, u32s(values));
  }
  // The fight entries that arrive until one of `kind` has, in order.
  std::vector<ns::FightEntry> fight_until(const std::string& kind, std::chrono::milliseconds timeout = 10s) {
    std::vector<ns::FightEntry> got;
    pump_until(
        [&] {
          for (auto& e : session.poll_fight_events()) got.push_back(std::move(e));
          return !got.empty() && got.back().kind == kind;
        },
        timeout);
    return got;
  }

  client::net::QKClient client;
  ns::Session session;
};

// A user of the test's own, the server's state folder, the log, and the server.
struct Env {
  IsolatedUser user;
  TempDir state;
  LogCapture log;
  std::optional<DevServer> server;

  // Starts the server (again: a restart on the same state).
  DevServer& start() {
    server.reset();
    server.emplace(options(state.path()));
    return *server;
  }
};

std::vector<std::string> kinds(const std::vector<ns::FightEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.kind);
  return out;
}

// The server's lines about messages, without the connection number.
std::vector<std::string> exchange(const LogCapture& log) {
  std::vector<std::string> out;
  for (const auto& l : log.lines()) {
    if (l.logger != "ks2.devserver") continue;
    const auto at = l.text.find("<- ") != std::string::npos ? l.text.find("<- ") : l.text.find("-> ");
    if (at != std::string::npos) out.push_back(l.text.substr(at));
  }
  return out;
}

TEST(DevServer, AWrongPasswordIsRefusedAndTheRightOneLeadsToTheRoster) {
  Env env;
  Client c(env.start());
  ASSERT_TRUE(c.connect());

  c.session.login(devserver::DEV_ACCOUNT, "not-the-password");
  ASSERT_TRUE(c.pump_until([&] { return c.session.login_error.has_value(); }));
  EXPECT_EQ(*c.session.login_error, devserver::REFUSE_LOGIN_TEXT);
  EXPECT_EQ(c.session.login_error_code, devserver::REFUSE_LOGIN);
  EXPECT_EQ(c.session.state, State::AWAITING_LOGIN);

  ASSERT_TRUE(c.enter_roster());
  ASSERT_EQ(c.session.characters.size(), 3u);
  EXPECT_EQ(c.session.characters[0].id, ZAREDIR);
  EXPECT_EQ(c.session.characters[0].name, "ZarEdir");
  EXPECT_EQ(c.session.characters[0].cls, 2);
  EXPECT_EQ(c.session.characters[0].level, 12);
  EXPECT_EQ(c.session.characters[1].name, "Tomlin");
  EXPECT_EQ(c.session.characters[2].name, "Spare");  // the one a deletion may take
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
  ASSERT_TRUE(c.pump_until([&] { return c.session.state == State::CHAR_LIST && c.session.characters.size() == 4; }));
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
  ASSERT_TRUE(c.pump_until([&] { return !c.session.friend_buddies.empty() && c.session.postbox.size() == 2; }));
  EXPECT_EQ(c.session.friend_buddies[0].name, "Sable");
  EXPECT_TRUE(c.session.friend_buddies[0].online);
  ASSERT_EQ(c.session.friend_guests.size(), 1u);
  ASSERT_EQ(c.session.friend_blocked.size(), 1u);
  // A message to Sable is sent; her status and the pair's history answer.
  const std::uint32_t sable = c.session.friend_buddies[0].id;
  ASSERT_TRUE(c.session.friend_send(sable, "on my way"));
  ASSERT_TRUE(c.pump_until([&] { return !c.session.friend_notices.empty(); }));
  EXPECT_EQ(rules::friends::line(c.session.poll_friend_notices()[0].code, "Sable"), "Your message has been sent to Sable.");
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
  ASSERT_TRUE(c.pump_until([&] { return c.session.postbox_version > 0 && c.session.friend_mail_version > 0; }));
  ASSERT_EQ(c.session.postbox.size(), 2u);
  EXPECT_EQ(c.session.postbox[0].from_name, "Sable");
  EXPECT_TRUE(c.session.postbox_fresh);
  ASSERT_EQ(c.session.friend_mail.size(), 1u);
  EXPECT_EQ(c.session.friend_mail[0].name, "Sable");
  EXPECT_EQ(c.session.friend_mail[0].text, "Meet me at the gate!");
  ASSERT_TRUE(c.session.request_quests());
  ASSERT_TRUE(c.pump_until([&] { return c.session.quest_state.has_value(); }));
  EXPECT_EQ(c.session.quest_state->at(1), (ns::QuestEntry{"active", 0u, std::nullopt}));
}

TEST(DevServer, TheGuardLetsTheCharacterWatchABoutPacedByItsAcknowledgements) {
  Env env;
  Client c(env.start());
  ASSERT_TRUE(c.connect());
  ASSERT_TRUE(c.enter_roster());
  ASSERT_TRUE(c.select(ZAREDIR));
  c.send_u32s(ns::OP_QUEST, ns::SUB_TALK, {GUARD});
  c.session.request_fight(devserver::WATCH_FIGHT);
  std::vector<ns::FightEntry> got = c.fight_until("face");
  ASSERT_THAT(kinds(got), testing::ElementsAre("watch", "start", "watchers", "face"));
  EXPECT_TRUE(got[0].watch);
  ASSERT_EQ(got[2].watchers.size(), 2u);
  EXPECT_EQ(got[2].watchers[0].char_id, ZAREDIR);
  EXPECT_EQ(got[2].watchers[1].name, "Old Bren");
  EXPECT_EQ(got[3].unit, std::pair(devserver::BREN_ID, devserver::BREN_FACE));
  // The first segment waits on the bear; a whole round's acknowledgement does not answer it.
  got = c.fight_until("round");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].round.phase, ns::ROUND_WAIT);
  EXPECT_EQ(got[0].round.unit, devserver::BEAR_ID);
  c.session.send_fight_ack(1);
  c.session.send_fight_ack(1, 0);
  got = c.fight_until("round");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].round.phase, ns::ROUND_DONE);
  EXPECT_EQ(got[0].round.seq, 1u);
  c.session.send_fight_ack(1);
  got = c.fight_until("round");
  ASSERT_THAT(kinds(got), testing::ElementsAre("join", "round"));
  EXPECT_EQ(got[0].members.members.at(0).id, devserver::CUB_ID);
  EXPECT_EQ(got[1].round.round, 2u);
  c.session.send_fight_ack(2);
  got = c.fight_until("round");
  EXPECT_EQ(got.at(0).round.events.at(0).flags & 8u, 8u);  // the bear fell
  c.session.send_fight_ack(3);
  got = c.fight_until("end");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].end.exp, devserver::WATCH_EXP);
  EXPECT_EQ(got[0].end.gold, devserver::WATCH_GOLD);
}

TEST(DevServer, AnEnteredCharacterTalksToTheGuardAndFightsThePracticeDummyToItsEnd) {
  Env env;
  Client c(env.start());
  ASSERT_TRUE(c.connect());
  ASSERT_TRUE(c.enter_roster());
  ASSERT_EQ(c.select(ZAREDIR), (ns::Location{1, 900, 950}));
  // What the world asks for on entry.
  c.session.request_status();
  ASSERT_TRUE(c.pump_until([&] { return c.session.vitals.has_value(); }));
  EXPECT_EQ(c.session.vitals->level, 12u);
  // The character comes in hurt (60 % of its HP), so that a potion shows.
  EXPECT_EQ(c.session.vitals->hp, c.session.vitals->max_hp * 6 / 10);
  c.session.request_pets();
  c.session.request_skills();
  c.session.request_inventory();
  // Answered in order: once the bag is in, so are the others.
  ASSERT_TRUE(c.pump_until([&] { return env.log.contains("-> 0x07/0x01 bag", "ks2.devserver"); }));
  // The server logs a message as it sends it: the client reads it a moment later.
  ASSERT_TRUE(c.pump_until([&] { return c.session.skills.size() == 4u && c.session.ingots.gold > 0; }));
  // The development class's four skills, the talent to spend and a purse of ingots.
  EXPECT_EQ(c.session.skills[0].title(), "Spark I");
  EXPECT_EQ(c.session.talent, devserver::DEV_TALENT);
  EXPECT_EQ(c.session.ingots.gold, devserver::DEV_GOLD_INGOTS);
  // The development items: potions, the sword and the ring to wear, the journal, a
  // scroll of towns and lottery tickets; then the items whose use asks first: a winged
  // scroll, a Windseeker, two shape draughts, their flask and a socketed blade; a sack;
  // and the crafting items on the bag's second page.
  ASSERT_TRUE(c.pump_until([&] { return c.session.inventory.size() == 26u; }));
  EXPECT_EQ(c.session.inventory.at(12), (ns::Stack{devserver::GRIPESACK, 1}));
  EXPECT_EQ(c.session.inventory.at(7), (ns::Stack{10000, 1}));
  EXPECT_EQ(c.session.inventory.at(8), (ns::Stack{49156, 1}));
  EXPECT_EQ(c.session.inventory.at(1).first, 7003u);
  EXPECT_EQ(c.session.inventory.at(6), (ns::Stack{55, 2}));
  EXPECT_TRUE(c.session.equipment.empty());

  // The elder offers no fight: the request starts nothing.
  c.send_u32s(ns::OP_QUEST, ns::SUB_TALK, {ELDER});
  c.session.request_fight(PRACTICE);
  // The guard does.
  c.send_u32s(ns::OP_QUEST, ns::SUB_TALK, {GUARD});
  c.session.request_fight(PRACTICE);
  // The start, and the face the character shows as the fight opens.
  std::vector<ns::FightEntry> got = c.fight_until("face");
  ASSERT_THAT(kinds(got), testing::ElementsAre("start", "face"));
  EXPECT_EQ(got[1].unit, std::pair(ZAREDIR, devserver::PRACTICE_FACE));
  const auto& members = got[0].members.members;
  ASSERT_EQ(members.size(), 5u);
  EXPECT_EQ(got[0].members.head, devserver::PRACTICE_BACKGROUND);
  EXPECT_EQ(members[0].id, ZAREDIR);
  EXPECT_EQ(members[0].slot, 0u);
  EXPECT_EQ(members[0].type, ns::FIGHTER_CHARACTER);
  EXPECT_EQ(members[1].type, ns::FIGHTER_PET);
  EXPECT_EQ(members[1].slot, 1u);
  EXPECT_EQ(members[2].id, devserver::DUMMY_ID);
  EXPECT_EQ(members[2].slot, 10u);
  EXPECT_EQ(members[2].hp, devserver::DUMMY_HP);
  EXPECT_EQ(members[4].file, devserver::WISP_SHEET);

  // A skill the character does not know is thrown back; an attack plays round 1.
  c.session.send_fight_action({.cmd = 6, .target_id = devserver::DUMMY_ID, .skill_id = 77});
  got = c.fight_until("refused");
  ASSERT_THAT(kinds(got), testing::ElementsAre("refused"));
  EXPECT_EQ(got[0].refused.reason, ns::REFUSE_UNKNOWN_SKILL);
  EXPECT_EQ(got[0].refused.skill, 77u);
  // Asked unit by unit, the round waits on the character; the same order again is its go.
  const ns::FightAction attack{.cmd = 1, .target_id = devserver::DUMMY_ID, .flags = ns::FIGHT_PER_UNIT};
  c.session.send_fight_action(attack);
  got = c.fight_until("round");
  ASSERT_THAT(kinds(got), testing::ElementsAre("round"));
  EXPECT_EQ(got[0].round.round, 1u);
  EXPECT_TRUE(got[0].round.events.empty());
  EXPECT_EQ(got[0].round.phase, ns::ROUND_WAIT);
  EXPECT_EQ(got[0].round.unit, ZAREDIR);
  EXPECT_EQ(got[0].round.seq, 0u);
  c.session.send_fight_action(attack);
  got = c.fight_until("round");
  ASSERT_THAT(kinds(got), testing::ElementsAre("round"));
  EXPECT_EQ(got[0].round.round, 1u);
  EXPECT_EQ(got[0].round.phase, ns::ROUND_DONE);
  EXPECT_EQ(got[0].round.seq, 1u);
  // The character's blow, then the script's: the hare strikes the goblin, which counters;
  // then the first round's three looks (status art, grey, flash).
  ASSERT_EQ(got[0].round.events.size(), 6u);
  EXPECT_EQ(got[0].round.events[1].src, devserver::HARE_ID);
  EXPECT_EQ(got[0].round.events[1].tgt, devserver::GOBLIN_ID);
  EXPECT_EQ(got[0].round.events[2].src, devserver::GOBLIN_ID);
  EXPECT_EQ(got[0].round.events[2].flags, 1u << 20);  // a counter-attack
  EXPECT_EQ(got[0].round.events[0].src, ZAREDIR);
  EXPECT_EQ(got[0].round.events[0].tgt, devserver::DUMMY_ID);
  EXPECT_EQ(got[0].round.events[0].tgt_hp, devserver::DUMMY_HP - got[0].round.events[0].damage);

  // Acknowledged; then no order comes: the wait runs out into an attack that fells the
  // dummy, and the unacknowledged last round into the end.
  // Round 2 opens with the character marked away; the fresh hare joins before it.
  c.session.send_fight_ack(1);
  got = c.fight_until("end");
  ASSERT_THAT(kinds(got), testing::ElementsAre("away", "join", "round", "end"));
  EXPECT_EQ(got[0].unit, std::pair(ZAREDIR, 1u));
  ASSERT_EQ(got[1].members.members.size(), 1u);
  EXPECT_EQ(got[1].members.members[0].id, devserver::FRESH_HARE_ID);
  EXPECT_EQ(got[2].round.round, 2u);
  EXPECT_EQ(got[2].round.events[0].tgt_hp, 0);
  EXPECT_EQ(got[2].round.events[0].flags & 8u, 8u);  // the dummy fell
  EXPECT_EQ(got[2].round.events.back().flags & 8u, 8u);  // and the goblin
  EXPECT_EQ(got[3].end.mode, 1u);
  EXPECT_EQ(got[3].end.exp, devserver::PRACTICE_EXP);
  EXPECT_EQ(got[3].end.gold, devserver::PRACTICE_GOLD);
  ASSERT_TRUE(got[3].end.pet.has_value());
  EXPECT_EQ(got[3].end.pet->uid, 0u);
  // The win gains a level, which the roster keeps; the status table asked for on the way
  // back lights a firework show near the spawn, once.
  EXPECT_EQ(got[3].end.levels, devserver::PRACTICE_LEVELS);
  EXPECT_EQ(got[3].end.level, 13u);
  c.session.request_status();
  std::vector<ns::Firework> lit;
  ASSERT_TRUE(c.pump_until([&] {
    for (const auto& f : c.session.poll_fireworks()) lit.push_back(f);
    return !lit.empty();
  }));
  EXPECT_EQ(lit[0], (ns::Firework{ZAREDIR, devserver::FIREWORK_BANK, devserver::FIREWORK_X, devserver::FIREWORK_Y}));
  EXPECT_EQ(devserver::dev_character(env.server->core(), ZAREDIR)->level, 13);
  ASSERT_TRUE(c.pump_until([&] { return c.session.vitals && c.session.vitals->level == 13; }));
  const std::vector<std::string> before = exchange(env.log);
  c.session.request_status();
  ASSERT_TRUE(c.pump_until([&] { return exchange(env.log).size() >= before.size() + 2; }));
  const std::vector<std::string> after = exchange(env.log);
  EXPECT_EQ(after.back().rfind("-> 0x05/0x01 status table", 0), 0u) << after.back();

  // The server's log shows the exchange in order, one line a message.
  const std::vector<std::string> lines = exchange(env.log);
  const std::vector<std::string> expected = {
      "<- 0x00/0x02 hello",           "-> 0x00/0x03 hello echo",     "<- 0x10/0x03 log-in by password",
      "-> 0x10/0x04 log-in answer (",
      "<- 0x02/0x00 identity",        "-> 0x02/0x01 identity answer", "<- 0x03/0x07 character list",
      "-> 0x03/0x07 character list",  "<- 0x03/0x08 select character", "-> 0x03/0x41 location",
      "<- 0x04/0x46 talk",            "<- 0x0c/0x20 fight request",   "<- 0x04/0x46 talk",
      "<- 0x0c/0x20 fight request",   "-> 0x0c/0x21 fight start",     "-> 0x0c/0x29 fight face (8 bytes): unit 1001, face 23",
      "<- 0x0c/0x22 fight order",
      "-> 0x0c/0x25 order refused",   "<- 0x0c/0x22 fight order",     "-> 0x0c/0x23 fight round",
      "<- 0x0c/0x22 fight order",     "-> 0x0c/0x23 fight round",     "<- 0x0c/0x26 round played",    "-> 0x0c/0x28 fight away (8 bytes): unit 1001 away",
      "-> 0x0c/0x27 fight join",      "-> 0x0c/0x23 fight round",     "-> 0x0c/0x24 fight end"};
  std::size_t at = 0;
  for (const std::string& line : lines) {
    if (at < expected.size() && line.rfind(expected[at], 0) == 0) ++at;
  }
  EXPECT_EQ(at, expected.size()) << "missing from the log in order: " << (at < expected.size() ? expected[at] : "");
  for (const std::string& line : lines) EXPECT_EQ(line.find("not-the-password"), std::string::npos) << line;
  for (const std::string& line : lines) EXPECT_EQ(line.find(devserver::DEV_PASSWORD), std::string::npos) << line;
}

TEST(DevServer, ARememberedLogInComesBackByTokenAndAWrongTokenIsForgotten) {
  Env env;
  DevServer& server = env.start();
  std::string token;
  {
    Client c(server);
    ASSERT_TRUE(c.connect());
    ASSERT_TRUE(c.enter_roster(true));
    ASSERT_TRUE(c.pump_until([&] { return client::net::tokens::get(devserver::DEV_ACCOUNT).has_value(); }));
    token = *client::net::tokens::get(devserver::DEV_ACCOUNT);
  }
  EXPECT_EQ(token.size(), 43u);
  for (const auto& l : env.log.lines()) EXPECT_EQ(l.text.find(token), std::string::npos) << l.text;
  {
    Client c(server);
    ASSERT_TRUE(c.connect());
    c.session.login_with_token(devserver::DEV_ACCOUNT, token);
    ASSERT_TRUE(c.pump_until([&] { return c.session.state == State::CHAR_LIST; }));
  }
  {
    Client c(server);
    ASSERT_TRUE(c.connect());
    c.session.login_with_token(devserver::DEV_ACCOUNT, token + "x");
    ASSERT_TRUE(c.pump_until([&] { return c.session.login_error.has_value(); }));
    EXPECT_EQ(*c.session.login_error, devserver::REFUSE_TOKEN_TEXT);
    EXPECT_FALSE(client::net::tokens::get(devserver::DEV_ACCOUNT).has_value());
  }
}

TEST(DevServer, ASecondConnectionToAnOnlineAccountIsRefusedAndAQuickReconnectGetsIn) {
  Env env;
  DevServer& server = env.start();
  {
    Client first(server);
    ASSERT_TRUE(first.connect());
    ASSERT_TRUE(first.enter_roster());
    Client second(server);
    ASSERT_TRUE(second.connect());
    second.session.login(devserver::DEV_ACCOUNT, devserver::DEV_PASSWORD);
    ASSERT_TRUE(second.pump_until([&] { return second.session.login_error.has_value(); }));
    EXPECT_EQ(*second.session.login_error, "That account is already logged in.");
    EXPECT_EQ(second.session.login_error_code, static_cast<std::int64_t>(server::auth::REFUSE_ONLINE));
  }  // both gone: the next connection logs in at once
  Client again(server);
  ASSERT_TRUE(again.connect());
  EXPECT_TRUE(again.enter_roster());
}

TEST(DevServer, ARestartedServerKeepsWhereTheCharacterStood) {
  Env env;
  {
    Client c(env.start());
    ASSERT_TRUE(c.connect());
    ASSERT_TRUE(c.enter_roster());
    ASSERT_TRUE(c.select(ZAREDIR));
    c.send_u32s(ns::OP_WORLD, ns::SUB_LOCATION_SAVE, {1, 960, 1000});  // a step from the entry
    c.send_u32s(ns::OP_WORLD, ns::SUB_LOCATION_REQUEST, {});
    c.session.location.reset();
    ASSERT_TRUE(c.pump_until([&] { return c.session.location.has_value(); }));
    EXPECT_EQ(*c.session.location, (ns::Location{1, 960, 1000}));
  }
  Client c(env.start());
  ASSERT_TRUE(c.connect());
  ASSERT_TRUE(c.enter_roster());
  EXPECT_EQ(c.select(ZAREDIR), (ns::Location{1, 960, 1000}));
  EXPECT_EQ(c.select(1002), (ns::Location{1, 900, 950}));
}

TEST(DevServer, TheGuildClerksListAndARenameAreAnswered) {
  Env env;
  Client c(env.start());
  ASSERT_TRUE(c.connect());
  ASSERT_TRUE(c.enter_roster());
  ASSERT_TRUE(c.select(ZAREDIR));
  c.session.guild_request(rules::guilds::ACTION_LIST, 0);
  ASSERT_TRUE(c.pump_until([&] { return c.session.guild_list_version > 0; }));
  const auto& listed = c.session.guild_list;
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].name, "Amber Wardens");

  // At the clerk, a name the rules refuse is answered with their line; a good one is kept.
  ASSERT_TRUE(c.session.talk(9003));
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
  EXPECT_EQ(devserver::dev_character(env.server->core(), ZAREDIR)->name, "Zarevel");
}

TEST(DevServer, GarbageAndVanishingClientsLeaveTheServerServing) {
  Env env;
  DevServer& server = env.start();
  {
    Client garbage(server);
    ASSERT_TRUE(garbage.connect());
    garbage.client.send(core::as_bytes("this is not a QK frame at all"));
    ASSERT_TRUE(garbage.pump_until([&] { return !garbage.client.connected(); }));
  }
  {
    Client vanishing(server);
    ASSERT_TRUE(vanishing.connect());
    vanishing.session.login(devserver::DEV_ACCOUNT, devserver::DEV_PASSWORD);
  }  // gone before the answer
  {
    Client half(server);
    half.client.begin_connect();  // and closed in the middle of the handshake
  }
  {
    Client silent(server);  // says hello, then nothing more
    ASSERT_TRUE(silent.connect());
    EXPECT_TRUE(silent.pump_until([&] { return !silent.client.connected(); }, 10s));
  }
  Client c(server);
  ASSERT_TRUE(c.connect());
  ASSERT_TRUE(c.enter_roster());
  EXPECT_TRUE(env.log.contains("what is not QK framing", "ks2.devserver"));
  EXPECT_TRUE(env.log.contains("said nothing for 3 s; closed", "ks2.devserver"));
}

// ---- The conversation without a socket --------------------------------------------

// The rules read the world's own tables (the NPC gate its NPCs) while a rig lives.
struct WorldTables {
  WorldTables() : before(rules::data_dir::get()) { rules::data_dir::set(world() / "data"); }
  ~WorldTables() { rules::data_dir::set(before); }
  fs::path before;
};

struct PlayRig {
  PlayRig() { devserver::open_dev_account(core); }
  TempDir state;
  WorldTables tables;
  devserver::DevWorld w{world()};
  devserver::ServerCore core{test_core(state.path())};
  devserver::Shared shared{w, core, std::chrono::milliseconds(300)};
  devserver::Play play{shared};

  std::vector<devserver::Reply> send(std::uint16_t op, std::uint16_t sub, core::Bytes body = {}) {
    return play.handle(frame(op, sub, std::move(body)), devserver::Clock::now());
  }
  core::Bytes log_in_body(std::string_view account, std::string_view secret, std::string_view version,
                          std::string_view device = "id") {
    core::ByteWriter w;
    for (const auto s : {account, secret, version, std::string_view("en"), device}) {
      ns::put_str(w, s);
    }
    return w.take();
  }
  // The hello, the development account's log-in and its identity.
  ns::AuthAck log_in(std::string_view account = devserver::DEV_ACCOUNT,
                     std::string_view secret = devserver::DEV_PASSWORD, std::string_view device = "id") {
    if (play.stage() == devserver::Play::Stage::Hello) send(ns::OP_HELLO, ns::SUB_HELLO, {1, 0, 0x31, 0});
    const auto out = send(ns::OP_AUTH, ns::SUB_AUTH_LOGIN, log_in_body(account, secret, "1.3.20.1", device));
    if (out.size() != 1) return {};
    const ns::AuthAck ack = ns::parse_auth_ack(out[0].body);
    if (ack.code == 0) send(ns::OP_LOGIN, ns::SUB_LOGIN);
    return ack;
  }
  // Logged in, enters the world as character `id`: the location push.
  std::vector<devserver::Reply> enter(std::uint32_t id) {
    log_in();
    send(ns::OP_WORLD, ns::SUB_CHARSELECT, u32s({id}));
    return send(ns::OP_WORLD, ns::SUB_LOCATION_REQUEST);
  }
};

TEST(DevServerPlay, ServesItsAnimationSpeedTable) {
  PlayRig rig;
  ASSERT_EQ(rig.send(ns::OP_HELLO, ns::SUB_HELLO, {1, 0, 0x31, 0}).size(), 2u);
  rig.send(ns::OP_AUTH, ns::SUB_AUTH_LOGIN, rig.log_in_body("dev", devserver::DEV_PASSWORD, "1.3.20.1"));
  rig.send(ns::OP_LOGIN, ns::SUB_LOGIN);
  namespace sync = rules::npcsync;
  const auto parts = rig.send(sync::OP_CONTENT, sync::SUB_HAVE_FILE, sync::have_file_body("anim_speed.json", ""));
  ASSERT_FALSE(parts.empty());
  sync::Assembler assembler;
  std::optional<sync::Assembler::Result> got;
  for (const auto& part : parts) {
    EXPECT_EQ(part.subop, sync::SUB_FILE);
    const auto [name, data] = sync::split_file(part.body);
    EXPECT_EQ(name, "anim_speed.json");
    if (auto r = assembler.feed(data)) got = r;
  }
  ASSERT_TRUE(got);
  EXPECT_EQ(got->value, core::read_file(world() / "data" / "anim_speed.json"));
  // The copy the client adopts paces the elder's sheet as the world's own table does.
  const auto table = client::world::battle::animspeed::_parse(got->value);
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table.begin()->second.speeds.front(), (std::pair<std::string, double>{"world_idle", 2.0}));
}

TEST(DevServerPlay, RequestsOutOfTurnAndBodiesThatDoNotReadAreAnsweredWithNothingOrARefusal) {
  PlayRig rig;
  // Nothing but the hello opens a conversation.
  EXPECT_TRUE(rig.send(ns::OP_WORLD, ns::SUB_CHARLIST).empty());
  EXPECT_TRUE(rig.send(ns::OP_LOGIN, ns::SUB_LOGIN).empty());
  ASSERT_EQ(rig.send(ns::OP_HELLO, ns::SUB_HELLO, {1, 0, 0x31, 0}).size(), 2u);
  EXPECT_TRUE(rig.send(ns::OP_HELLO, ns::SUB_HELLO).empty());  // once only

  struct Case {
    const char* what;
    core::Bytes body;
    std::uint32_t code;
  };
  const Case cases[] = {
      {"a body cut short", {5, 'd', 'e'}, devserver::REFUSE_LOGIN},
      {"an empty body", {}, devserver::REFUSE_LOGIN},
      {"another account", rig.log_in_body("zed", devserver::DEV_PASSWORD, "1.3.20.1"), devserver::REFUSE_LOGIN},
      {"an old client", rig.log_in_body("dev", devserver::DEV_PASSWORD, "1.2"), devserver::REFUSE_VERSION},
  };
  for (const Case& k : cases) {
    const auto out = rig.send(ns::OP_AUTH, ns::SUB_AUTH_LOGIN, k.body);
    ASSERT_EQ(out.size(), 1u) << k.what;
    EXPECT_EQ(ns::parse_auth_ack(out[0].body).code, k.code) << k.what;
    EXPECT_EQ(rig.play.stage(), devserver::Play::Stage::Account) << k.what;
  }
  // Signed in, the world's requests still wait for a selected character; one not on the
  // account is refused.
  ASSERT_EQ(ns::parse_auth_ack(rig.send(ns::OP_AUTH, ns::SUB_AUTH_LOGIN,
                                        rig.log_in_body(" DEV ", devserver::DEV_PASSWORD, "1.3.20.1"))[0].body)
                .code,
            0);
  rig.send(ns::OP_LOGIN, ns::SUB_LOGIN);
  EXPECT_TRUE(rig.send(ns::OP_WORLD, ns::SUB_LOCATION_REQUEST).empty());
  EXPECT_TRUE(rig.send(ns::OP_ACTION, ns::SUB_FIGHT_REQUEST, u32s({PRACTICE})).empty());
  const auto refused = rig.send(ns::OP_WORLD, ns::SUB_CHARSELECT, u32s({4242}));
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].subop, ns::SUB_SELECT_REFUSED);
  EXPECT_TRUE(rig.send(ns::OP_WORLD, ns::SUB_CHARSELECT, {1, 2}).empty());  // too short to name one
  EXPECT_FALSE(rig.play.hero().has_value());
}

// The fight's orders, refusals, waits and ends, read with the session's own readers.
TEST(DevServerPlay, ThePracticeFightRefusesWhatTheCharacterCannotDoAndEndsOnAWinOrAFlight) {
  using devserver::Clock;
  const devserver::Figures me = devserver::figures_for(ZAREDIR, "ZarEdir", 2, 1, 12);
  const auto order = [](std::uint32_t cmd, std::uint32_t target, std::uint32_t pet_cmd = 0) {
    return u32s({cmd, target, pet_cmd, 0, 0, 0, 0, 0});
  };
  struct Refusal {
    const char* what;
    core::Bytes body;
    std::uint32_t reason, row;
  };
  const Refusal refusals[] = {
      {"an attack on no unit of the fight", order(1, 12345), ns::REFUSE_NO_TARGET, 0},
      {"a capture of the dummy", order(5, devserver::DUMMY_ID), ns::REFUSE_NO_TARGET, 0},
      {"a skill", order(6, devserver::DUMMY_ID), ns::REFUSE_UNKNOWN_SKILL, 0},
      {"an item", order(10, ZAREDIR), 5, 0},
      {"a pet's cast of no skill on its table", order(1, devserver::DUMMY_ID, 6), ns::REFUSE_UNKNOWN_SKILL, 1},
      {"the hare's bite on no unit of the fight", order(1, devserver::DUMMY_ID, 1), ns::REFUSE_NO_TARGET, 1},
  };
  auto now = Clock::now();
  devserver::PracticeFight fight(me, now, std::chrono::seconds(1));
  // The fight opens with its start and a face over the character.
  const auto opening = fight.opening();
  ASSERT_EQ(opening.size(), 2u);
  EXPECT_EQ(opening[0].subop, ns::SUB_FIGHT_START);
  EXPECT_EQ(opening[1].subop, ns::SUB_FIGHT_FACE);
  EXPECT_EQ(opening[1].body, u32s({ZAREDIR, devserver::PRACTICE_FACE}));
  for (const Refusal& r : refusals) {
    const auto out = fight.order(r.body, now);
    ASSERT_EQ(out.size(), 1u) << r.what;
    const auto refused = ns::parse_fight_refuse(out[0].body);
    ASSERT_TRUE(refused.has_value()) << r.what;
    EXPECT_EQ(refused->reason, r.reason) << r.what;
    EXPECT_EQ(refused->row, r.row) << r.what;
  }
  EXPECT_EQ(fight.round(), 1u);  // nothing of a refused order was spent

  // Round 1 by the wait running out (an attack); the order for round 2 stands for the
  // acknowledgement of round 1 and fells the dummy; the end follows its acknowledgement.
  ASSERT_EQ(fight.tick(now + std::chrono::seconds(1)).size(), 1u);
  now += std::chrono::seconds(1);
  // The second round opens with the character marked away, and the fresh hare joins.
  const auto second = fight.order(order(1, devserver::DUMMY_ID), now);
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(second[0].subop, ns::SUB_FIGHT_AWAY);
  EXPECT_EQ(second[0].body, u32s({ZAREDIR, 1}));
  EXPECT_EQ(second[1].subop, ns::SUB_FIGHT_JOIN);
  const ns::RoundFrame round = ns::parse_fight_round(second[2].body);
  EXPECT_EQ(round.round, 2u);
  EXPECT_EQ(round.events.at(0).tgt_hp, 0);
  // The script: a poison on and off, the hare recalled, the fresh one changed in.
  struct Beat {
    std::uint32_t src, tgt, cmd;
    std::uint16_t status;
  };
  const Beat beats[] = {{devserver::WISP_ID, ZAREDIR, 6, 1},
                        {ZAREDIR, ZAREDIR, 7, 1},
                        {devserver::HARE_ID, devserver::HARE_ID, 8, 0},
                        {ZAREDIR, devserver::FRESH_HARE_ID, 9, 0},
                        {devserver::FRESH_HARE_ID, devserver::GOBLIN_ID, 1, 0}};
  ASSERT_EQ(round.events.size(), 1 + std::size(beats));
  for (std::size_t i = 0; i < std::size(beats); ++i) {
    const auto& e = round.events[i + 1];
    EXPECT_EQ(std::tuple(e.src, e.tgt, e.cmd, e.status), std::tuple(beats[i].src, beats[i].tgt, beats[i].cmd, beats[i].status))
        << i;
  }
  EXPECT_TRUE(fight.ack(u32s({1}), now).empty());  // an old round's acknowledgement
  const auto end = fight.ack(u32s({2}), now);
  ASSERT_EQ(end.size(), 1u);
  EXPECT_EQ(ns::parse_fight_end(end[0].body).mode, 1u);
  EXPECT_TRUE(fight.over());
  EXPECT_FALSE(fight.due().has_value());
  EXPECT_TRUE(fight.order(order(1, devserver::DUMMY_ID), now).empty());

  // A fight played as a loss: the goblin fells the character in round 2.
  devserver::PracticeFight loss(me, now, std::chrono::seconds(1), true);
  ASSERT_EQ(loss.tick(now + std::chrono::seconds(1)).size(), 1u);
  const auto felled = loss.order(order(1, devserver::DUMMY_ID), now + std::chrono::seconds(1));
  ASSERT_FALSE(felled.empty());
  const ns::RoundFrame last = ns::parse_fight_round(felled.back().body);
  EXPECT_EQ(last.events.back().tgt, ZAREDIR);
  EXPECT_EQ(last.events.back().tgt_hp, 0);
  const auto lost = loss.ack(u32s({2}), now + std::chrono::seconds(1));
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_EQ(ns::parse_fight_end(lost[0].body).mode, 2u);

  devserver::PracticeFight flight(me, now, std::chrono::seconds(1));
  ASSERT_EQ(flight.order(order(3, 0), now).size(), 1u);
  const auto fled = flight.tick(now + std::chrono::seconds(1));  // the acknowledgement never came
  ASSERT_EQ(fled.size(), 1u);
  const ns::FightEnd e = ns::parse_fight_end(fled[0].body);
  EXPECT_EQ(e.mode, 3u);
  EXPECT_EQ(e.exp, 0u);
  EXPECT_EQ(e.gold, 0u);
}

// Each round plays both rows of the order, paused before the character and answered by
// the order again or by the acknowledgement of the paused segment.
TEST(DevServerPlay, ThePracticeFightPlaysTheOrdersItIsSent) {
  using devserver::Clock;
  const devserver::Figures me = devserver::figures_for(ZAREDIR, "ZarEdir", 2, 1, 12);
  const auto order = [](std::vector<std::uint32_t> fields) {
    fields.resize(8);
    fields.push_back(ns::FIGHT_PER_UNIT);
    core::ByteWriter w;
    for (std::uint32_t v : fields) w.u32(v);
    return w.take();
  };
  auto now = Clock::now();
  devserver::PracticeFight fight(me, now, std::chrono::seconds(5));
  fight.restores = [](std::uint32_t slot) { return slot == 4 ? 400 : 0; };

  // Round 1: a potion on the character from slot 4, the hare bites the goblin; the pause
  // on the character is answered by acknowledging its segment.
  const auto paused = fight.order(order({10, ZAREDIR, 1, devserver::GOBLIN_ID, 0, 0, 4}), now);
  ASSERT_EQ(paused.size(), 1u);
  const ns::RoundFrame pause = ns::parse_fight_round(paused[0].body);
  EXPECT_EQ(pause.unit, ZAREDIR);
  EXPECT_TRUE(pause.events.empty());
  EXPECT_FALSE(fight.take_drunk());
  const auto played = fight.ack(u32s({1, pause.seq}), now);
  ASSERT_EQ(played.size(), 1u);
  const ns::RoundFrame r1 = ns::parse_fight_round(played[0].body);
  EXPECT_EQ(r1.phase, ns::ROUND_DONE);
  ASSERT_EQ(r1.events.size(), 6u);  // the order, the hare's bite and its counter, the looks
  EXPECT_EQ(r1.events[0].cmd, 10u);
  EXPECT_EQ(r1.events[0].tgt, ZAREDIR);
  EXPECT_EQ(r1.events[1].src, devserver::HARE_ID);
  EXPECT_EQ(r1.events[1].tgt_hp, 23);
  EXPECT_EQ(std::tuple(r1.events[2].src, r1.events[2].tgt), std::tuple(devserver::GOBLIN_ID, devserver::HARE_ID))
      << "the goblin answers the bite";
  EXPECT_EQ(fight.take_drunk(), 4u);
  EXPECT_FALSE(fight.take_drunk()) << "taken once";
  EXPECT_EQ(fight.ack(u32s({1}), now).size(), 1u);  // round 2 opens (the away mark)

  // Round 2: a defend, answered by the order sent again; a potion from a slot with none
  // is refused.
  const auto none = fight.order(order({10, ZAREDIR, 0, 0, 0, 0, 9}), now);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(ns::parse_fight_refuse(none[0].body)->reason, 5u);
  ASSERT_EQ(fight.order(order({2, ZAREDIR}), now).size(), 1u);
  const auto go = fight.order(order({2, ZAREDIR}), now);
  ASSERT_EQ(go.size(), 2u);  // the fresh hare joins, then the round
  EXPECT_EQ(go[0].subop, ns::SUB_FIGHT_JOIN);
  EXPECT_EQ(ns::parse_fight_round(go[1].body).events.at(0).cmd, 2u);
  const auto back = fight.ack(u32s({2}), now);  // round 3 opens: the character is back
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].subop, ns::SUB_FIGHT_AWAY);
  EXPECT_EQ(back[0].body, u32s({ZAREDIR, 0}));

  // Round 3: an escape ends the fight.
  fight.order(order({3, 0}), now);
  const auto fled = fight.order(order({3, 0}), now);
  ASSERT_EQ(fled.size(), 1u);
  const auto end = fight.ack(u32s({3}), now);
  ASSERT_EQ(end.size(), 1u);
  EXPECT_EQ(ns::parse_fight_end(end[0].body).mode, 3u);
}

TEST(DevServerPlay, TheFightOfEveryBlowStagesEveryKindOfEventInItsFirstRound) {
  using devserver::Clock;
  const devserver::Figures me = devserver::figures_for(ZAREDIR, "ZarEdir", 2, 1, 1);
  const auto attack = [](std::uint32_t target) { return u32s({1, target, 0, 0, 0, 0, 0, 0}); };
  auto now = Clock::now();
  devserver::PracticeFight fight(me, now, std::chrono::seconds(5));
  fight.stage_every_blow();
  const auto r1 = fight.order(attack(devserver::DUMMY_ID), now);
  ASSERT_EQ(r1.size(), 1u);
  const auto events = ns::parse_fight_round(r1[0].body).events;
  std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>> got;
  // After the order's blow and the hare's strike on the goblin with its counter.
  for (std::size_t i = 3; i < events.size(); ++i) {
    got.emplace_back(events[i].src, events[i].cmd, events[i].flags, events[i].skill);
  }
  const std::uint32_t wisp = devserver::WISP_ID;
  const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>> want{
      {ZAREDIR, 6, 0, 1}, {ZAREDIR, 6, 0, 4}, {ZAREDIR, 6, 0, 5}, {ZAREDIR, 6, 0, 6},
      {ZAREDIR, 1, 1, 0},  // a miss
      {ZAREDIR, 1, 1u << 18, 1}, {ZAREDIR, 1, 1u << 18, 2}, {ZAREDIR, 1, 1u << 18, 3},
      {ZAREDIR, 1, 0, 0}, {wisp, 1, 1u << 20, 0},  // a blow on the wisp and its counter
      {ZAREDIR, 10, 2048, 0},                     // a healing item
      {wisp, 6, 1u << 14, 7}, {wisp, 6, (1u << 14) | 2048, 7},  // the wisp's drain
      {ZAREDIR, 5, 0, 0}, {ZAREDIR, 5, 32, 0},                 // a capture: failed, then caught
      {ZAREDIR, 6, 256, 0}, {ZAREDIR, 6, 256, 0}, {ZAREDIR, 6, 256, 0}};  // the looks
  EXPECT_EQ(got, want);
  for (const auto& e : events) {
    if (e.tgt == devserver::DUMMY_ID) { EXPECT_GE(e.tgt_hp, 1); }
  }
  fight.ack(u32s({1}), now);
  const auto r2 = fight.order(attack(devserver::DUMMY_ID), now);
  ASSERT_EQ(r2.size(), 2u);  // the fresh hare's join, then the round
  for (const auto& e : ns::parse_fight_round(r2[1].body).events) {
    EXPECT_NE(e.cmd, 5u) << "the staging plays once";
  }
  // A plain fight stages nothing.
  devserver::PracticeFight plain(me, now, std::chrono::seconds(5));
  EXPECT_EQ(ns::parse_fight_round(plain.order(attack(devserver::DUMMY_ID), now)[0].body).events.size(), 6u);
}

// The first round ends with a status of each look on a fighter still standing: status art
// on the dummy, the grey on the goblin, the flash on the hare, each with the target's own
// hit points; a win ends with a level gained, a flight with none.
TEST(DevServerPlay, TheFirstRoundPutsEachLookOnAFighterAndAWinGainsALevel) {
  using devserver::Clock;
  const devserver::Figures me = devserver::figures_for(ZAREDIR, "ZarEdir", 2, 1, 12);
  const auto attack = [](std::uint32_t target) { return u32s({1, target, 0, 0, 0, 0, 0, 0}); };
  const auto now = Clock::now();
  struct Case {
    const char* name;
    std::uint32_t target;  // the character's first blow
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint16_t, std::int32_t>> looks;
  };
  const std::uint32_t dummy = devserver::DUMMY_ID, goblin = devserver::GOBLIN_ID, hare = devserver::HARE_ID;
  const Case cases[] = {
      {"the dummy struck", dummy,
       {{ZAREDIR, dummy, devserver::LOOK_ART, devserver::DUMMY_HP - 23},
        {ZAREDIR, goblin, devserver::LOOK_GREY, 25 - 8},
        {ZAREDIR, hare, devserver::LOOK_FLASH, 30 - 5}}},
      // The character's blow and the hare's fell the goblin: the dummy and the unhurt hare
      // wear their looks.
      {"the goblin felled", goblin,
       {{ZAREDIR, dummy, devserver::LOOK_ART, devserver::DUMMY_HP}, {ZAREDIR, hare, devserver::LOOK_FLASH, 30}}},
  };
  for (const Case& c : cases) {
    devserver::PracticeFight fight(me, now, std::chrono::seconds(5));
    const auto r1 = fight.order(attack(c.target), now);
    ASSERT_EQ(r1.size(), 1u) << c.name;
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint16_t, std::int32_t>> looks;
    for (const auto& e : ns::parse_fight_round(r1[0].body).events) {
      if (e.flags != 256) continue;
      EXPECT_EQ(std::pair(e.cmd, std::uint32_t{e.status_rounds}), std::pair(6u, std::uint32_t{devserver::LOOK_ROUNDS}));
      looks.emplace_back(e.src, e.tgt, e.status, e.tgt_hp);
    }
    EXPECT_EQ(looks, c.looks) << c.name;
  }
  // Round 2 puts on no look but the wisp's poison; the end names the level reached.
  devserver::PracticeFight fight(me, now, std::chrono::seconds(5));
  fight.order(attack(dummy), now);
  fight.ack(u32s({1}), now);
  const auto r2 = fight.order(attack(dummy), now);
  for (const auto& e : ns::parse_fight_round(r2.back().body).events) {
    if (e.flags & 256u) { EXPECT_EQ(std::pair(e.src, e.status), std::pair(devserver::WISP_ID, std::uint16_t{1})); }
  }
  EXPECT_FALSE(fight.won());
  const auto end = fight.ack(u32s({2}), now);
  ASSERT_EQ(end.size(), 1u);
  EXPECT_TRUE(fight.won());
  const ns::FightEnd won = ns::parse_fight_end(end[0].body);
  EXPECT_EQ(std::tuple(won.mode, won.levels, won.level), std::tuple(1u, 1u, 13u));
  devserver::PracticeFight flight(me, now, std::chrono::seconds(5));
  flight.order(u32s({3, 0}), now);
  const ns::FightEnd fled = ns::parse_fight_end(flight.tick(now + std::chrono::seconds(5)).at(0).body);
  EXPECT_EQ(std::tuple(fled.mode, fled.levels, fled.level), std::tuple(3u, 0u, 12u));
  EXPECT_FALSE(flight.won());
}

TEST(DevServerPlay, TheCertificateIsMadeOnceKeptAndMadeAgainWhenItDoesNotRead) {
  TempDir state;
  const auto first = devserver::state_cert(state.path());
  struct stat st{};
  ASSERT_EQ(::stat((state.path() / devserver::KEY_FILE).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(devserver::state_cert(state.path()).fingerprint, first.fingerprint);

  core::write_atomic(state.path() / devserver::CERT_FILE, "not a certificate");
  const auto again = devserver::state_cert(state.path());
  EXPECT_NE(again.fingerprint, first.fingerprint);
  std::size_t kept = 0;
  for (const auto& e : fs::directory_iterator(state.path())) kept += e.path().string().find(".bad-") != std::string::npos;
  EXPECT_EQ(kept, 2u);  // the damaged certificate and its key
}

}  // namespace
}  // namespace ks2::test

namespace ks2::test {
namespace {

TEST(DevServer, StatusPointsAndTitlesComeBackAsTheServersFigures) {
  Env env;
  Client c(env.start());
  ASSERT_TRUE(c.connect());
  ASSERT_TRUE(c.enter_roster());
  ASSERT_EQ(c.select(ZAREDIR), (ns::Location{1, 900, 950}));
  c.session.request_status();
  ASSERT_TRUE(c.pump_until([&] { return c.session.vitals.has_value() && c.session.titles_version > 0; }));
  const ns::Vitals before = *c.session.vitals;
  EXPECT_EQ(before.points, devserver::DEV_FREE_POINTS);
  EXPECT_EQ(c.session.titles, (std::vector<std::uint32_t>(devserver::DEV_TITLES.begin(), devserver::DEV_TITLES.end())));
  EXPECT_EQ(c.session.title, devserver::DEV_WORN_TITLE);
  // Two points into stamina, then more than are left into strength: the server keeps
  // what its pool allows.
  ASSERT_TRUE(c.session.spend_stat_points({{"vit", 2}}));
  ASSERT_TRUE(c.pump_until([&] { return c.session.vitals->vit == before.vit + 2; }));
  EXPECT_EQ(c.session.vitals->points, devserver::DEV_FREE_POINTS - 2);
  ASSERT_TRUE(c.session.spend_stat_points({{"str", 50}}));
  ASSERT_TRUE(c.pump_until([&] { return c.session.vitals->points == 0; }));
  EXPECT_EQ(c.session.vitals->str, before.str + devserver::DEV_FREE_POINTS - 2);
  // Wearing a held title, then one not held, then none.
  const std::pair<std::uint32_t, std::uint32_t> wears[] = {{2, 2}, {99, 2}, {0, 0}};
  for (const auto& [asked, worn] : wears) {
    const auto version = c.session.titles_version;
    ASSERT_TRUE(c.session.wear_title(asked));
    ASSERT_TRUE(c.pump_until([&] { return c.session.titles_version > version; }));
    EXPECT_EQ(c.session.title, worn) << asked;
  }
}

TEST(DevServer, ADefilerPickIsAnsweredWithTheRulesRefusal) {
  Env env;
  Client c(env.start());
  ASSERT_TRUE(c.connect());
  ASSERT_TRUE(c.enter_roster());
  ASSERT_TRUE(c.select(ZAREDIR));
  ASSERT_TRUE(c.session.request_pet_defile(0, 17, 1));
  std::vector<ns::StoneAck> acks;
  ASSERT_TRUE(c.pump_until([&] {
    for (auto& a : c.session.poll_pet_stone_acks()) acks.push_back(std::move(a));
    return !acks.empty();
  }));
  EXPECT_EQ(acks.front(), (ns::StoneAck{rules::petres::ACK_REFUSED, 10, 0, "You have no battle pet."}));
}

}  // namespace
}  // namespace ks2::test

namespace ks2::test {
namespace {

// The NPC flows the server decides, and the pushes of a world entry.
TEST(DevServer, AnswersTheNpcFlowsAndPushesTheEntrysEventAndSeason) {
  Env env;
  Client c(env.start());
  ASSERT_TRUE(c.connect());
  ASSERT_TRUE(c.enter_roster());
  ASSERT_TRUE(c.select(ZAREDIR));
  // The entry: the mentor record, the live event with three spawns on the start map, the
  // winter maps' flag.
  ASSERT_TRUE(c.pump_until([&] { return c.session.mentor_version > 0 && c.session.spawns_version > 0 && c.session.season_flags != 0; }));
  EXPECT_EQ(c.session.mentor.redeem_points, 120u);
  ASSERT_TRUE(c.session.events.contains(std::string(devserver::DEV_EVENT_KEY)));
  EXPECT_TRUE(c.session.events.at(std::string(devserver::DEV_EVENT_KEY)).live);
  ASSERT_TRUE(c.session.event_spawns);
  EXPECT_EQ(c.session.event_spawns->map, 1u);
  ASSERT_EQ(c.session.event_spawns->spawns.size(), 3u);
  EXPECT_EQ(c.session.event_spawns->spawns[1].name, "Scarecrow");
  EXPECT_EQ(c.session.season_flags, devserver::DEV_SEASON_FLAGS);

  // Enlist at the officer: refused once for want of a party, then a Disciple.
  ASSERT_TRUE(c.session.talk(9010));
  std::vector<ns::EnlistAck> enlisted;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(c.session.request_enlist());
    ASSERT_TRUE(c.pump_until([&] {
      for (auto& a : c.session.poll_enlist_acks()) enlisted.push_back(std::move(a));
      return enlisted.size() == static_cast<std::size_t>(i + 1);
    }));
  }
  EXPECT_EQ(enlisted[0].reason, ns::ENLIST_NO_PARTY);
  EXPECT_EQ(enlisted[1].reason, ns::ENLIST_OK);
  EXPECT_EQ(enlisted[1].names, (std::vector<std::string>{"Sprout1"}));
  ASSERT_TRUE(c.pump_until([&] { return c.session.mentor.disciples.size() == 1; }));

  // Redeem at the clerk: the luck pool misses, then pays; the points pool spends the
  // balance. A pool she does not keep is refused with no answer (the NPC services' test).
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
  EXPECT_EQ(roll(devserver::LUCK_POOL, std::nullopt), ns::REDEEM_NO_LUCK);
  EXPECT_EQ(roll(devserver::LUCK_POOL, std::nullopt), ns::REDEEM_OK);
  EXPECT_EQ(roll(devserver::POINTS_POOL, 500), ns::REDEEM_POINTS_SHORT);
  EXPECT_EQ(roll(devserver::POINTS_POOL, 20), ns::REDEEM_OK);
  EXPECT_EQ(rolls.back().balance, 100u);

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

  // The automatic quest the server refuses: the snapshot comes back without it.
  c.session.send_quest_action(devserver::REFUSED_AUTO_QUEST, ns::QUEST_ACCEPT);
  ASSERT_TRUE(c.pump_until([&] { return c.session.quest_state.has_value(); }));
  EXPECT_FALSE(c.session.quest_state->contains(devserver::REFUSED_AUTO_QUEST));

  // The main character's deletion is refused.
  c.session.delete_character(ZAREDIR);
  ASSERT_TRUE(c.pump_until([&] { return c.session.deleted.has_value(); }));
  EXPECT_EQ(c.session.deleted, false);
}

TEST(DevServer, DeletesTheSpareCharacterInPlay) {
  Env env;
  constexpr std::uint32_t SPARE = 1003;
  {
    Client c(env.start());
    ASSERT_TRUE(c.connect());
    ASSERT_TRUE(c.enter_roster());
    ASSERT_TRUE(c.select(SPARE));
    ASSERT_TRUE(c.session.talk(9012));    // the sage, whose page erases the character
    c.session.delete_character(ZAREDIR);  // not the one in play
    ASSERT_TRUE(c.pump_until([&] { return c.session.deleted.has_value(); }));
    EXPECT_EQ(c.session.deleted, false);
    c.session.delete_character(SPARE);
    ASSERT_TRUE(c.pump_until([&] { return c.session.deleted == true; }));
  }
  Client c(env.start());
  ASSERT_TRUE(c.connect());
  ASSERT_TRUE(c.enter_roster());
  ASSERT_EQ(c.session.characters.size(), 2u);
  EXPECT_EQ(c.session.characters[0].id, ZAREDIR);
}

// The character's skills in the practice fight: a cast spends its MP and strikes the
// enemy or heals the ally picked; a cast the character cannot pay, or aimed at the wrong
// side, is refused and spends nothing.
TEST(DevServerPlay, ThePracticeFightPlaysTheCharactersSkills) {
  using devserver::Clock;
  const devserver::Figures me = devserver::figures_for(ZAREDIR, "ZarEdir", 2, 1, 1);  // 36 MP
  const auto cast = [](std::uint32_t skill, std::uint32_t target) { return u32s({6, target, 0, 0, skill, 0, 0, 0}); };
  auto now = Clock::now();
  devserver::PracticeFight fight(me, now, std::chrono::seconds(1));
  const auto refused = [&](core::Bytes body) {
    const auto out = fight.order(body, now);
    if (out.size() != 1) return std::uint32_t{0};
    const auto r = ns::parse_fight_refuse(out[0].body);
    return r ? r->reason : 0u;
  };
  EXPECT_EQ(refused(cast(2, devserver::DUMMY_ID)), ns::REFUSE_NO_TARGET) << "Mend on an enemy";
  EXPECT_EQ(refused(cast(1, ZAREDIR)), ns::REFUSE_NO_TARGET) << "Spark on oneself";
  EXPECT_EQ(refused(cast(99, devserver::DUMMY_ID)), ns::REFUSE_UNKNOWN_SKILL);
  // Spark on the dummy: 14 damage, the skill named on the event.
  const auto first = fight.order(cast(1, devserver::DUMMY_ID), now);
  ASSERT_FALSE(first.empty());
  const ns::RoundFrame r1 = ns::parse_fight_round(first.back().body);
  ASSERT_FALSE(r1.events.empty());
  EXPECT_EQ(std::tuple(r1.events[0].cmd, r1.events[0].skill, r1.events[0].damage, r1.events[0].tgt_hp),
            std::tuple(6u, 1u, 14, devserver::DUMMY_HP - 14));
  // Mend on the hare heals it; then 16 MP are left: Ward (20) is refused.
  now += std::chrono::seconds(1);
  const auto second = fight.order(cast(2, devserver::HARE_ID), now);
  const ns::RoundFrame r2 = ns::parse_fight_round(second.back().body);
  bool healed = false;
  for (const auto& e : r2.events) healed = healed || (e.cmd == 6 && e.skill == 2 && e.tgt == devserver::HARE_ID);
  EXPECT_TRUE(healed);
  now += std::chrono::seconds(1);
  fight.ack(u32s({2}), now);
  EXPECT_EQ(refused(cast(3, ZAREDIR)), ns::REFUSE_NO_MP);
}

// A skill that reaches several enemies strikes the one picked and then the other standing
// monsters, each an event of the one cast; its MP is spent once.
TEST(DevServerPlay, AMultiTargetSkillStrikesEveryEnemyItReaches) {
  using devserver::Clock;
  const devserver::Figures me = devserver::figures_for(ZAREDIR, "ZarEdir", 2, 1, 1);  // 36 MP
  auto now = Clock::now();
  devserver::PracticeFight fight(me, now, std::chrono::seconds(1));
  const auto out = fight.order(u32s({6, devserver::GOBLIN_ID, 0, 0, 4, 0, 0, 0}), now);
  ASSERT_FALSE(out.empty());
  const ns::RoundFrame r = ns::parse_fight_round(out.back().body);
  std::vector<std::tuple<std::uint32_t, std::uint32_t, std::int32_t>> arc;
  for (const auto& e : r.events) {
    // The first round's closing cast of looks names no skill.
    if (e.src == ZAREDIR && e.cmd == 6 && e.skill != 0) arc.emplace_back(e.tgt, e.skill, e.damage);
  }
  EXPECT_THAT(arc, testing::ElementsAre(std::tuple(devserver::GOBLIN_ID, 4u, 8), std::tuple(devserver::DUMMY_ID, 4u, 8),
                                        std::tuple(devserver::WISP_ID, 4u, 8)));
  now += std::chrono::seconds(1);
  fight.ack(u32s({1}), now);
  // 16 MP are left: a second Arc (20) is refused.
  const auto again = fight.order(u32s({6, devserver::DUMMY_ID, 0, 0, 4, 0, 0, 0}), now);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(ns::parse_fight_refuse(again[0].body), (ns::FightRefusal{ns::REFUSE_NO_MP, 0, 6, 4}));
}

// The pet's row, order by order: what each plays (the pet's skill from its own table and
// its MP, a bottle, a recall, a change that brings the fox in) and what is refused, on the pet's
// row, with the game server's reasons, leaving the round open.
TEST(DevServerPlay, ThePracticeFightPlaysThePetsOrders) {
  using devserver::Clock;
  using devserver::FOX_ID;
  using devserver::HARE_ID;
  constexpr std::uint32_t DUMMY = devserver::DUMMY_ID;
  const devserver::Figures me = devserver::figures_for(ZAREDIR, "ZarEdir", 2, 1, 1);
  const auto order = [](std::uint32_t cmd, std::uint32_t target, std::uint32_t pet_cmd, std::uint32_t pet_target,
                        std::uint32_t pet_skill) { return u32s({cmd, target, pet_cmd, pet_target, 0, pet_skill, 0, 0}); };
  struct Case {
    const char* what;
    core::Bytes body;
    std::optional<ns::FightRefusal> refused;
    // The pet row's events the round plays: (src, tgt, cmd, skill).
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>> played;
    bool joins = false;
  };
  const std::vector<Case> cases{
      {"Ward is not on the hare's table", order(2, 0, 6, HARE_ID, 3), ns::FightRefusal{2, 1, 6, 3}, {}},
      {"Spark on the character", order(2, 0, 6, ZAREDIR, 1), ns::FightRefusal{3, 1, 6, 1}, {}},
      {"a pet cannot flee", order(2, 0, 3, 0, 0), ns::FightRefusal{4, 1, 3, 0}, {}},
      {"a bite on the character", order(2, 0, 1, ZAREDIR, 0), ns::FightRefusal{3, 1, 1, 0}, {}},
      {"a change to the hare already out", order(2, 0, 9, devserver::DEV_HARE_UID, 0), ns::FightRefusal{4, 1, 9, 0}, {}},
      {"a change to a pet not owned", order(2, 0, 9, 77, 0), ns::FightRefusal{4, 1, 9, 0}, {}},
      {"the hare's Spark: 10 of its 25 MP", order(2, 0, 6, DUMMY, 1), std::nullopt, {{HARE_ID, DUMMY, 6, 1}}},
      {"its Mend on the character", order(2, 0, 6, ZAREDIR, 2), std::nullopt, {{HARE_ID, ZAREDIR, 6, 2}}},
      {"5 MP left: Spark is refused", order(2, 0, 6, DUMMY, 1), ns::FightRefusal{1, 1, 6, 1}, {}},
      {"a bottle for the hare from an empty slot", u32s({2, 0, 10, HARE_ID, 0, 0, 0, 7}), ns::FightRefusal{5, 1, 10, 0}, {}},
      {"one drink a round: the character's is refused", u32s({10, ZAREDIR, 10, HARE_ID, 0, 0, 4, 4}),
       ns::FightRefusal{5, 0, 10, 0}, {}},
      {"the Great Potion for the hare", u32s({2, 0, 10, HARE_ID, 0, 0, 0, 4}), std::nullopt, {{HARE_ID, HARE_ID, 10, 0}}},
      {"the recall", order(2, 0, 8, 0, 0), std::nullopt, {{HARE_ID, HARE_ID, 8, 0}}},
      {"no pet out: no pet order", order(2, 0, 2, 0, 0), ns::FightRefusal{4, 1, 2, 0}, {}},
      {"the character brings the fox out", order(9, devserver::DEV_FOX_UID, 0, 0, 0), std::nullopt,
       {{ZAREDIR, FOX_ID, 9, 0}}, true},
      {"the fox's Ward on itself", order(2, 0, 6, FOX_ID, 3), std::nullopt, {{FOX_ID, FOX_ID, 6, 3}}},
      {"the fox changed for the hare, who has been out", order(2, 0, 9, devserver::DEV_HARE_UID, 0), std::nullopt,
       {{FOX_ID, HARE_ID, 9, 0}}},
  };
  auto now = Clock::now();
  devserver::PracticeFight fight(me, now, std::chrono::seconds(1));
  fight.restores = [](std::uint32_t slot) { return slot == 4 ? 400 : 0; };  // a Great Potion in slot 4
  // The dummy stands through it: the hare's and the character's blows are light.
  for (const Case& c : cases) {
    const auto out = fight.order(c.body, now);
    ASSERT_FALSE(out.empty()) << c.what;
    if (c.refused) {
      ASSERT_EQ(out.size(), 1u) << c.what;
      EXPECT_EQ(out[0].subop, ns::SUB_FIGHT_REFUSE) << c.what;
      EXPECT_EQ(ns::parse_fight_refuse(out[0].body), c.refused) << c.what;
      continue;
    }
    ASSERT_EQ(out.back().subop, ns::SUB_FIGHT_ROUND) << c.what;
    const bool joined = std::any_of(out.begin(), out.end(), [](const auto& r) { return r.subop == ns::SUB_FIGHT_JOIN; });
    EXPECT_EQ(joined, c.joins) << c.what;
    if (c.joins) {
      const auto join = std::find_if(out.begin(), out.end(), [](const auto& r) { return r.subop == ns::SUB_FIGHT_JOIN; });
      const ns::FightMembers m = ns::parse_fight_members(join->body);
      ASSERT_EQ(m.members.size(), 1u) << c.what;
      EXPECT_EQ(std::tuple(m.members[0].id, m.members[0].slot, m.members[0].type, m.members[0].name),
                std::tuple(FOX_ID, 1u, ns::FIGHTER_PET, std::string("Ember Fox")));
    }
    const ns::RoundFrame r = ns::parse_fight_round(out.back().body);
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>> played;
    for (const auto& e : r.events) {
      const bool pet_row = e.src == HARE_ID || e.src == FOX_ID || e.cmd == 9;
      if (pet_row && e.cmd != 1) played.emplace_back(e.src, e.tgt, e.cmd, e.skill);
    }
    EXPECT_EQ(played, c.played) << c.what;
    now += std::chrono::seconds(1);
    fight.ack(u32s({fight.round()}), now);
  }
  EXPECT_FALSE(fight.over());
}

// ---- Accounts, characters and places through the stores ---------------------------

namespace auth = server::auth;

core::Bytes register_body(std::string_view name, std::string_view email, std::string_view password) {
  core::ByteWriter w;
  for (const auto s : {name, email, password, std::string_view("")}) ns::put_str(w, s);
  return w.take();
}

TEST(DevServerPlay, ARegistrationIsRefusedWithTheAccountRulesCodeOrLetsTheNewAccountIn) {
  PlayRig rig;
  ASSERT_EQ(rig.send(ns::OP_HELLO, ns::SUB_HELLO, {1, 0, 0x31, 0}).size(), 2u);
  struct Case {
    const char* what;
    std::string name, email, password;
    int code;
  };
  const Case cases[] = {
      {"a good one", " Wren_7 ", "wren@example.net", "lanterns", auth::OK},
      {"the same name in capitals", "WREN_7", "wren@example.net", "lanterns", auth::REFUSE_TAKEN},
      {"the development account's name", "dev", "dev@example.net", "lanterns", auth::REFUSE_TAKEN},
      {"a name too short", "ab", "ab@example.net", "lanterns", auth::REFUSE_NAME},
      {"an address without its domain", "Odile", "odile@example", "lanterns", auth::REFUSE_EMAIL},
      {"a password too short", "Odile", "odile@example.net", "lamp", auth::REFUSE_PASSWORD},
  };
  for (const Case& k : cases) {
    const auto out = rig.send(ns::OP_AUTH, ns::SUB_AUTH_REGISTER, register_body(k.name, k.email, k.password));
    ASSERT_EQ(out.size(), 1u) << k.what;
    EXPECT_EQ(out[0].subop, ns::SUB_AUTH_REGISTER_ACK) << k.what;
    const ns::AuthAck ack = ns::parse_auth_ack(out[0].body);
    EXPECT_EQ(ack.code, static_cast<std::uint32_t>(k.code)) << k.what;
    EXPECT_EQ(ack.reason, *auth::reason(k.code)) << k.what;
  }
  EXPECT_EQ(rig.play.stage(), devserver::Play::Stage::Account);
  // The new account logs in at once (no mail to verify it) and has no characters yet; the
  // development account's are filed under its own key.
  EXPECT_EQ(rig.log_in("wren_7", "wrong-one").code, static_cast<std::uint32_t>(auth::REFUSE_LOGIN));
  ASSERT_EQ(rig.log_in("wren_7", "lanterns").code, 0u);
  const auto list = rig.send(ns::OP_WORLD, ns::SUB_CHARLIST);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(core::load_u32(list[0].body.data()), 0u);
  EXPECT_EQ(rig.send(ns::OP_WORLD, ns::SUB_CHARSELECT, u32s({ZAREDIR})).at(0).subop, ns::SUB_SELECT_REFUSED);
}

TEST(DevServerPlay, RefusedPasswordsLockTheConnectionUntilItReconnects) {
  PlayRig rig;
  for (int i = 0; i < auth::MAX_FAILURES; ++i) {
    EXPECT_EQ(rig.log_in(devserver::DEV_ACCOUNT, "not-the-password").code,
              static_cast<std::uint32_t>(auth::REFUSE_LOGIN));
  }
  const ns::AuthAck locked = rig.log_in();
  EXPECT_EQ(locked.code, static_cast<std::uint32_t>(auth::REFUSE_LOCKED));
  EXPECT_EQ(locked.reason, *auth::reason(auth::REFUSE_LOCKED));
  devserver::Play again(rig.shared);  // a new connection
  again.handle(frame(ns::OP_HELLO, ns::SUB_HELLO, {1, 0, 0x31, 0}), devserver::Clock::now());
  const auto out = again.handle(frame(ns::OP_AUTH, ns::SUB_AUTH_LOGIN,
                                      rig.log_in_body("dev", devserver::DEV_PASSWORD, "1.3.20.1")),
                                devserver::Clock::now());
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(ns::parse_auth_ack(out[0].body).code, 0u);
}

TEST(DevServerPlay, AnAccountALiveConnectionHoldsIsRefusedUntilThatConnectionEnds) {
  LogCapture log;
  PlayRig rig;
  const auto send = [&](devserver::Play& p, std::uint16_t sub, core::Bytes body) {
    const auto out = p.handle(frame(ns::OP_AUTH, sub, std::move(body)), devserver::Clock::now());
    return out.size() == 1 ? ns::parse_auth_ack(out[0].body) : ns::AuthAck{};
  };
  std::string token;
  const auto log_in = [&](devserver::Play& p, bool by_token) {
    p.handle(frame(ns::OP_HELLO, ns::SUB_HELLO, {1, 0, 0x31, 0}), devserver::Clock::now());
    return send(p, by_token ? ns::SUB_AUTH_TOKEN_LOGIN : ns::SUB_AUTH_LOGIN,
                rig.log_in_body(devserver::DEV_ACCOUNT, by_token ? token : devserver::DEV_PASSWORD, "1.3.20.1"));
  };
  auto first = std::make_unique<devserver::Play>(rig.shared);
  ASSERT_EQ(log_in(*first, false).code, 0u);
  token = send(*first, ns::SUB_AUTH_TOKEN_ISSUE, {}).reason;
  for (const bool by_token : {false, true}) {
    devserver::Play second(rig.shared);
    const ns::AuthAck ack = log_in(second, by_token);
    EXPECT_EQ(ack.code, static_cast<std::uint32_t>(auth::REFUSE_ONLINE)) << by_token;
    EXPECT_EQ(ack.reason, "That account is already logged in.") << by_token;
    EXPECT_EQ(second.stage(), devserver::Play::Stage::Account) << by_token;
  }
  EXPECT_TRUE(log.contains("another connection holds it", "ks2.devserver"));
  // A conversation that ends while the next log-in waits lets it in (a client that quit
  // and logged in again at once); so does one that ended before.
  {
    std::jthread quits([&] {
      std::this_thread::sleep_for(100ms);
      first.reset();
    });
    devserver::Play again(rig.shared);
    EXPECT_EQ(log_in(again, true).code, 0u);
  }
  EXPECT_EQ(rig.log_in().code, 0u);
}

TEST(DevServerPlay, ABannedAccountAddressOrDeviceIsRefusedWithItsBanLine) {
  const std::string device = std::string(32, 'a') + "." + std::string(32, 'b');
  struct Case {
    const char* what;
    std::function<void(auth::Accounts&)> ban;
    std::string line;
  };
  const Case cases[] = {
      {"the account", [](auth::Accounts& a) { auth::ban(a, "dev", std::nullopt, "cheating", "admin"); },
       "This account is banned permanently."},
      {"the address", [](auth::Accounts& a) { auth::ip_ban(a, "127.0.0.1", std::nullopt, "spam", "admin"); },
       "This connection is banned permanently."},
      {"the device",
       [&](auth::Accounts& a) {
         auth::device_ban(a, {*auth::parse_device(device)}, std::nullopt, "spam", "admin");
       },
       "This computer is banned permanently."},
  };
  for (const Case& k : cases) {
    PlayRig rig;
    rig.core.call([&] { k.ban(rig.core.accounts()); });
    const ns::AuthAck ack = rig.log_in(devserver::DEV_ACCOUNT, devserver::DEV_PASSWORD, device);
    EXPECT_EQ(ack.code, static_cast<std::uint32_t>(auth::REFUSE_BANNED)) << k.what;
    EXPECT_EQ(ack.reason.rfind(k.line, 0), 0u) << k.what << ": " << ack.reason;
    EXPECT_EQ(rig.play.stage(), devserver::Play::Stage::Account) << k.what;
  }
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

TEST(DevServer, ARestartedServerKeepsTheCharactersLevelGoldAndPlace) {
  Env env;
  {
    DevServer& server = env.start();
    // What a settled fight writes to the store, the client is told.
    server.core().call([&] {
      const std::string key = auth::roster_key(*auth::get(server.core().accounts(), devserver::DEV_ACCOUNT));
      server.core().characters().edit(key, ZAREDIR, [](core::Json& c) {
        c["level"] = 20;
        c["gold"] = 777;
        c["exp"] = 345;
        return true;
      });
    });
    Client c(server);
    ASSERT_TRUE(c.connect());
    ASSERT_TRUE(c.enter_roster());
    EXPECT_EQ(c.session.characters[0].level, 20);
    ASSERT_EQ(c.select(ZAREDIR), (ns::Location{1, 900, 950}));
    ASSERT_TRUE(c.pump_until([&] { return c.session.gold == 777; }));
    c.send_u32s(ns::OP_WORLD, ns::SUB_LOCATION_SAVE, {1, 960, 1000});
    c.session.request_status();
    ASSERT_TRUE(c.pump_until([&] { return c.session.vitals.has_value(); }));
    EXPECT_EQ(c.session.vitals->level, 20u);
    EXPECT_EQ(c.session.vitals->exp, 345u);
  }
  Client c(env.start());
  ASSERT_TRUE(c.connect());
  ASSERT_TRUE(c.enter_roster());
  ASSERT_EQ(c.session.characters.size(), 3u);
  EXPECT_EQ(c.session.characters[0].level, 20);
  EXPECT_EQ(c.select(ZAREDIR), (ns::Location{1, 960, 1000}));
  ASSERT_TRUE(c.pump_until([&] { return c.session.gold == 777; }));
  c.session.request_status();
  ASSERT_TRUE(c.pump_until([&] { return c.session.vitals.has_value(); }));
  EXPECT_EQ(c.session.vitals->level, 20u);
}

TEST(DevServer, TheOlderSavesAreReadOnceIntoTheStoresAndKeptAside) {
  Env env;
  core::write_atomic(env.state.path() / "saves.json",
                     R"({"heroes": [{"id": 1001, "name": "Oldhand", "cls": 1, "gender": 0, "level": 7,
                                     "map": 1, "x": 1000, "y": 1000}], "tokens": []})");
  {
    Client c(env.start());
    ASSERT_TRUE(c.connect());
    ASSERT_TRUE(c.enter_roster());
    ASSERT_EQ(c.session.characters.size(), 1u);
    EXPECT_EQ(c.session.characters[0].name, "Oldhand");
    EXPECT_EQ(c.session.characters[0].level, 7);
    EXPECT_EQ(c.select(1001), (ns::Location{1, 1000, 1000}));
  }
  EXPECT_FALSE(fs::exists(env.state.path() / "saves.json"));
  EXPECT_TRUE(fs::exists(env.state.path() / "saves.json.migrated"));
  // A new character takes an id past the older ones.
  Client c(env.start());
  ASSERT_TRUE(c.connect());
  ASSERT_TRUE(c.enter_roster());
  c.session.create_character("Brannoc", 1, 1);
  c.session.request_char_list();
  ASSERT_TRUE(c.pump_until([&] { return c.session.characters.size() == 2; }));
  EXPECT_GT(c.session.characters[1].id, 1001u);
}

}  // namespace
}  // namespace ks2::test
