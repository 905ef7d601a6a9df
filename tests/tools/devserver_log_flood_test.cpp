// A player over a real connection sends every request the world serves, over and over, with
// a body of zeros and one of 0xff bytes: whatever it sends, the lines its requests make in
// the server's log stay within the minute's share of one player. Strangers (past their hello,
// logged in to nothing) flooding frames that do not read write a stranger's share each, and
// many addresses together the strangers' share. The line of a change the server made is never
// held back: every answered purchase and every Vault move leaves its line, naming the character.
// Many players flooding lines together write the players' share, as the strangers do. A
// player's changes go at a player's pace: a script's flood of Vault moves is refused past it
// with the busy answer, a hand's pace never.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/audit.h"
#include "core/bytes.h"
#include "core/paced.h"
#include "proto/codes.h"
#include "proto/messages.h"
#include "proto/qkframe.h"
#include "rules/account/wire.h"
#include "rules/bank.h"
#include "server/auth/rules.h"
#include "server/serve/change_pace.h"
#include "server/serve/router.h"
#include "server/serve/start.h"
#include "tests/support/raw_tls.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_raw_account.h"
#include "tools/devserver/characters.h"
#include "tools/devserver/server.h"

namespace ks2::test {
namespace {

namespace ns = proto;

// Logged in as the developer's account, its first character in the world.
bool in_world(RawTls& c) {
  if (!c.shaken() || !greeted(c)) return false;
  core::ByteWriter w;
  const std::string password = devserver::dev_password();
  for (const std::string_view s :
       {std::string_view(devserver::DEV_ACCOUNT), std::string_view(password), std::string_view("1.3.20.1"),
        std::string_view("en"), std::string_view("id")})
    rules::account::put_str(w, s);
  if (!c.send(ns::OP_AUTH, ns::SUB_AUTH_LOGIN, w.take())) return false;
  if (!c.send(ns::OP_LOGIN, ns::SUB_LOGIN, core::Bytes(68, 0))) return false;
  core::ByteWriter who;
  who.u32(1001);
  if (!c.send(ns::OP_WORLD, ns::SUB_CHARSELECT, who.take())) return false;
  if (!c.send(ns::OP_WORLD, ns::SUB_LOCATION_REQUEST)) return false;
  return c.send(ns::OP_STATUS, ns::SUB_INVENTORY);
}

// Reads until the bag's answer to the last bag request came; false when the stream ended.
bool drained(RawTls& c) {
  for (auto f = c.frame(); f; f = c.frame())
    if (f->opcode == ns::OP_STATUS && f->subop == ns::SUB_INVENTORY) return true;
  return false;
}

TEST(DevServerLogFlood, EveryRequestSentOverAndOverWritesAMinutesShareOfLines) {
  TempDir state;
  devserver::Options o = players_server(state.path());
  o.trace = false;  // the operator's own trace of every frame is no line of the player's
  devserver::DevServer server(o);
  RawTls flood(server.port(), "127.0.0.1");
  ASSERT_TRUE(in_world(flood));
  ASSERT_TRUE(drained(flood));
  LogCapture log;
  // The requests that leave the world would end the run.
  const std::set<std::pair<std::uint16_t, std::uint16_t>> leaving{};
  constexpr int TIMES = 50;
  const auto begun = std::chrono::steady_clock::now();
  std::size_t rows = 0;
  for (const server::serve::Row* r : server::serve::default_router().rows()) {
    if (r->stage != server::serve::Stage::World || r->off_loop() || leaving.contains({r->op, r->sub}))
      continue;
    ++rows;
    for (const std::uint8_t fill : {std::uint8_t{0}, std::uint8_t{0xff}}) {
      const core::Bytes body(std::max<std::size_t>(r->min_body, 32), fill);
      core::Bytes frames;
      for (int i = 0; i < TIMES; ++i) {
        const core::Bytes f = ns::build(r->op, r->sub, body);
        frames.insert(frames.end(), f.begin(), f.end());
      }
      ASSERT_TRUE(flood.send(frames)) << ns::describe_pair(r->op, r->sub);
      ASSERT_TRUE(flood.send(ns::OP_STATUS, ns::SUB_INVENTORY));
      ASSERT_TRUE(drained(flood)) << "the stream ended after " << ns::describe_pair(r->op, r->sub);
    }
  }
  const double minutes =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count() / 60.0;
  std::size_t bytes = 0, lines = 0;
  std::string all;
  for (const auto& l : log.lines()) {
    bytes += l.text.size();
    ++lines;
    all += l.logger + ": " + l.text + "\n";
  }
  EXPECT_GT(rows, 50u);
  // The player's share: PACED_LINES lines a minute begun, each a few hundred bytes at most;
  // beside them the world's own few (its week's war called off, told to everyone).
  constexpr std::size_t WORLD_OWN = 10;
  const auto share =
      static_cast<std::size_t>(core::log::PACED_LINES * (static_cast<int>(minutes) + 1)) + WORLD_OWN;
  EXPECT_LE(lines, share) << all << rows << " requests sent " << 2 * TIMES << " times each in "
                          << minutes * 60.0 << " s wrote " << bytes << " bytes";
  EXPECT_LE(bytes, share * 400) << all;
}

// The share of lines `most` a minute gives over the minutes begun since `begun`.
std::size_t share_since(std::chrono::steady_clock::time_point begun, std::size_t most) {
  const double minutes =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count() / 60.0;
  return most * (static_cast<std::size_t>(minutes) + 1);
}

TEST(DevServerLogFlood, StrangersSendingFramesThatDoNotReadWriteAStrangersShareAndAllOfThemTogetherTheirs) {
  TempDir state;
  devserver::Options o = players_server(state.path());
  o.trace = false;
  devserver::DevServer server(o);
  // A bank request whose 64 bytes do not read, over and over, in writes of 50.
  core::Bytes frames;
  for (int i = 0; i < 50; ++i) {
    const core::Bytes f = ns::build(ns::OP_STATUS, ns::SUB_BANK_REQUEST, core::Bytes(64, 0xff));
    frames.insert(frames.end(), f.begin(), f.end());
  }
  const struct Case {
    const char* name;
    const char* from;  // the addresses' first three parts
    int addresses, writes;
    std::size_t most;  // the lines a minute
  } cases[] = {
      {"one address", "127.0.3.", 1, 4, core::log::PACED_LINES},
      {"many addresses", "127.0.4.", 40, 1, core::log::STRANGERS_LINES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    const auto begun = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<RawTls>> peers;
    for (int a = 1; a <= c.addresses; ++a) {
      peers.push_back(std::make_unique<RawTls>(server.port(), (c.from + std::to_string(a)).c_str()));
      ASSERT_TRUE(peers.back()->shaken() && greeted(*peers.back()));
    }
    for (int w = 0; w < c.writes; ++w)
      for (auto& p : peers) ASSERT_TRUE(p->send(frames));
    // A code resend whose name does not read is answered after every frame before it.
    for (auto& p : peers) ASSERT_TRUE(p->send(ns::OP_AUTH, ns::SUB_AUTH_RESEND));
    for (auto& p : peers) {
      bool answered = false;
      while (!answered) {
        const auto f = p->frame(std::chrono::seconds(60));
        ASSERT_TRUE(f) << "the resend was not answered";
        answered = f->opcode == ns::OP_AUTH && f->subop == ns::SUB_AUTH_RESEND_ACK;
      }
    }
    std::size_t bytes = 0;
    std::string all;
    for (const auto& l : log.lines()) {
      bytes += l.text.size();
      all += l.logger + ": " + l.text + "\n";
    }
    // Beside the share, the lines of connections opened and ended (the last case's too).
    const std::size_t share = share_since(begun, c.most) + 2 * peers.size();
    EXPECT_LE(log.lines().size(), share) << all.substr(0, 20000);
    EXPECT_LE(bytes, share * 400);
    EXPECT_TRUE(log.contains("does not read")) << "the flood was read";
  }
}

// Each answered change a player asks for over and over in one write, more than a minute's
// share of lines: a purchase at the shopkeeper, a deposit at the teller.
TEST(DevServerLogFlood, EveryAnsweredChangeLeavesItsLineNamingTheCharacter) {
  constexpr std::uint32_t ZAREDIR = 1001;
  const auto bought = [](const proto::QKFrame& f) -> std::optional<bool> {
    if (f.opcode != ns::OP_SHOP || f.subop != ns::SUB_BUY_RESULT) return std::nullopt;
    core::ByteReader r(f.body);
    return r.u32() == ns::BUY_OK;
  };
  const auto deposited = [](const proto::QKFrame& f) -> std::optional<bool> {
    if (f.opcode != ns::OP_STATUS || f.subop != ns::SUB_BANK_STATE) return std::nullopt;
    const auto st = rules::bank::parse_state(f.body);
    return st && st->code == rules::bank::CODE_OK;
  };
  core::ByteWriter one_good;
  one_good.u16(1).u16(0);  // one of the shop's first goods
  const struct Case {
    const char* name;
    std::uint32_t npc;
    std::int64_t x, y;    // beside the NPC
    core::Bytes opening;  // sent after the talk, its answer one of `answer`'s (or none)
    core::Bytes change;
    std::optional<bool> (*answer)(const proto::QKFrame&);  // whether done; nothing for another frame
    const char* line;
  } cases[] = {
      {"purchases",
       9020,
       680,
       860,
       {},
       ns::build(ns::OP_SHOP, ns::SUB_BUY, one_good.take()),
       bought,
       "character 1001 bought 1 x "},
      {"deposits", 216, 940, 1050,
       ns::build(ns::OP_STATUS, ns::SUB_BANK_REQUEST,
                 rules::bank::request_body(rules::bank::ACTION_UNLOCK, 216)),
       ns::build(ns::OP_STATUS, ns::SUB_BANK_REQUEST,
                 rules::bank::request_body(rules::bank::ACTION_DEPOSIT, 1)),
       deposited, "bank_gold: id=1001 deposit 1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir state;
    devserver::Options o = players_server(state.path());
    o.trace = false;
    devserver::DevServer server(o);
    ASSERT_TRUE(devserver::place_dev_character(server.core(), ZAREDIR, 1, c.x, c.y));
    on_stored(server, ZAREDIR, [](server::accounts::CharacterStore& store, const std::string& identity) {
      return store.edit(identity, ZAREDIR, [](core::Json& ch) {
        ch["gold"] = 1000000;  // a purse for every change
        return true;
      });
    });
    RawTls player(server.port(), "127.0.0.1");
    ASSERT_TRUE(in_world(player));
    ASSERT_TRUE(drained(player));
    LogCapture log;
    core::ByteWriter talk;
    talk.u32(c.npc);
    ASSERT_TRUE(player.send(ns::OP_QUEST, ns::SUB_TALK, talk.take()));
    constexpr int TIMES = 70;
    core::Bytes frames = c.opening;
    for (int i = 0; i < TIMES; ++i) frames.insert(frames.end(), c.change.begin(), c.change.end());
    ASSERT_TRUE(player.send(frames));
    const int answers = TIMES + (c.opening.empty() ? 0 : 1);
    std::size_t done = 0;
    for (int answered = 0; answered < answers;) {
      const auto f = player.frame(std::chrono::seconds(60));
      ASSERT_TRUE(f) << answered << " requests answered";
      const auto made = c.answer(*f);
      if (!made) continue;
      done += answered >= answers - TIMES && *made ? 1 : 0;
      ++answered;
    }
    std::size_t lines = 0;
    std::string refused;
    for (const auto& l : log.lines()) {
      lines += l.text.starts_with(c.line) ? 1 : 0;
      if (l.text.find("refused") != std::string::npos) refused += l.text + "\n";
    }
    EXPECT_GT(done, core::log::PACED_LINES) << "more changes made than a minute's share of lines\n"
                                            << refused;
    EXPECT_EQ(lines, done);
  }
}

// Logged in to `account` by its password, at the roster (its characters not yet listed).
bool at_roster(RawTls& c, const std::string& account, const std::string& password) {
  if (!c.shaken() || !greeted(c)) return false;
  core::ByteWriter w;
  for (const std::string_view s :
       {std::string_view(account), std::string_view(password), std::string_view("1.3.20.1"),
        std::string_view("en"), std::string_view("id")})
    rules::account::put_str(w, s);
  if (!c.send(ns::OP_AUTH, ns::SUB_AUTH_LOGIN, w.take())) return false;
  if (!c.send(ns::OP_LOGIN, ns::SUB_LOGIN, core::Bytes(68, 0))) return false;
  for (auto f = c.frame(std::chrono::seconds(60)); f; f = c.frame(std::chrono::seconds(60)))
    if (f->opcode == ns::OP_LOGIN && f->subop == ns::SUB_MYSTERY_ACK) return true;
  return false;
}

// Players of accounts of their own, each from an address of its own, sending frames that do
// not read over and over: each writes its own share of lines, and all of them together the
// players' share, as many as the strangers'.
TEST(DevServerLogFlood, ManyPlayersTogetherWriteThePlayersShare) {
  TempDir state;
  devserver::Options o = players_server(state.path());
  o.trace = false;
  devserver::DevServer server(o);
  constexpr int PLAYERS = 24;  // each past its own share: together past the players'
  const auto account = [](int n) { return "crowd" + std::to_string(n); };
  const auto password = [&](int n) { return account(n) + "-password"; };
  for (int n = 0; n < PLAYERS; ++n) {
    headless::Options who = player_options(server);
    who.account = account(n);
    who.email = who.account + "@example.com";
    who.password = password(n);
    headless::Player p(who);
    p.connect();
    p.register_account();
  }
  std::vector<std::unique_ptr<RawTls>> players;
  for (int n = 0; n < PLAYERS; ++n) {
    players.push_back(std::make_unique<RawTls>(server.port(), ("127.0.9." + std::to_string(n + 1)).c_str()));
    ASSERT_TRUE(at_roster(*players.back(), account(n), password(n))) << account(n);
  }
  LogCapture log;
  const auto begun = std::chrono::steady_clock::now();
  core::Bytes frames;
  for (int i = 0; i < 2 * static_cast<int>(core::log::PACED_LINES); ++i) {
    const core::Bytes f = ns::build(ns::OP_STATUS, ns::SUB_BANK_REQUEST, core::Bytes(64, 0xff));
    frames.insert(frames.end(), f.begin(), f.end());
  }
  for (auto& p : players) ASSERT_TRUE(p->send(frames));
  // The roster's list is answered after every frame sent before it.
  for (auto& p : players) ASSERT_TRUE(p->send(ns::OP_WORLD, ns::SUB_CHARLIST));
  for (auto& p : players) {
    bool listed = false;
    while (!listed) {
      const auto f = p->frame(std::chrono::seconds(60));
      ASSERT_TRUE(f) << "the list was not answered";
      listed = f->opcode == ns::OP_WORLD && f->subop == ns::SUB_CHARLIST;
    }
  }
  std::size_t bytes = 0;
  std::string all;
  for (const auto& l : log.lines()) {
    bytes += l.text.size();
    all += l.logger + ": " + l.text + "\n";
  }
  // Beside the share, a few lines of each player's own (its list, a dropped frame's line).
  const std::size_t share = share_since(begun, core::log::STRANGERS_LINES) + 4 * PLAYERS;
  EXPECT_LE(log.lines().size(), share) << all.substr(0, 20000);
  EXPECT_LE(bytes, share * 400);
  EXPECT_TRUE(log.contains("does not read")) << "the flood was read";
}

// A server on `state` whose development character Zaredir (1001) stands by the teller with
// a million gold; nothing when it could not be set down there.
std::unique_ptr<devserver::DevServer> by_the_teller(const std::filesystem::path& state) {
  constexpr std::uint32_t ZAREDIR = 1001;
  devserver::Options o = players_server(state);
  o.trace = false;
  auto server = std::make_unique<devserver::DevServer>(o);
  if (!devserver::place_dev_character(server->core(), ZAREDIR, 1, 940, 1050)) return nullptr;
  on_stored(*server, ZAREDIR, [](server::accounts::CharacterStore& store, const std::string& identity) {
    return store.edit(identity, ZAREDIR, [](core::Json& ch) {
      ch["gold"] = 1000000;
      return true;
    });
  });
  return server;
}

// Vault moves of one gold sent by a script in one write and by a hand a few a second: the
// script's past the pace are refused with the busy answer and change nothing (each answered
// move leaves its line); the hand's are all made.
TEST(DevServerLogFlood, AScriptsChangesMeetThePlayersPaceAndAHandsNever) {
  const struct Case {
    const char* name;
    int moves;
    std::chrono::milliseconds between;  // 0: all in one write
  } cases[] = {
      {"a script", 300, std::chrono::milliseconds(0)},
      {"a hand at four a second", 80, std::chrono::milliseconds(250)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir state;
    const auto server_of = by_the_teller(state.path());
    ASSERT_TRUE(server_of);
    devserver::DevServer& server = *server_of;
    RawTls player(server.port(), "127.0.0.1");
    ASSERT_TRUE(in_world(player));
    ASSERT_TRUE(drained(player));
    LogCapture log;
    core::ByteWriter talk;
    talk.u32(216);  // the teller
    ASSERT_TRUE(player.send(ns::OP_QUEST, ns::SUB_TALK, talk.take()));
    ASSERT_TRUE(player.send(ns::build(ns::OP_STATUS, ns::SUB_BANK_REQUEST,
                                      rules::bank::request_body(rules::bank::ACTION_UNLOCK, 216))));
    const core::Bytes move = ns::build(ns::OP_STATUS, ns::SUB_BANK_REQUEST,
                                       rules::bank::request_body(rules::bank::ACTION_DEPOSIT, 1));
    std::size_t done = 0, refused = 0, told = 0;
    // Reads one answer of the Vault: the opening's, then a move's.
    int answered = 0;
    const auto next = [&]() -> bool {
      for (auto f = player.frame(std::chrono::seconds(60)); f; f = player.frame(std::chrono::seconds(60))) {
        const std::string body(f->body.begin(), f->body.end());
        if (f->opcode == ns::OP_CHAT && body.find("Too fast") != std::string::npos) ++told;
        if (f->opcode != ns::OP_STATUS || f->subop != ns::SUB_BANK_STATE) continue;
        const auto st = rules::bank::parse_state(f->body);
        if (answered++ > 0) (st && st->code == rules::bank::CODE_OK ? done : refused) += 1;
        return true;
      }
      return false;
    };
    ASSERT_TRUE(next()) << "the Vault did not open";
    const auto sent = std::chrono::steady_clock::now();
    if (c.between.count() == 0) {
      core::Bytes frames;
      for (int i = 0; i < c.moves; ++i) frames.insert(frames.end(), move.begin(), move.end());
      ASSERT_TRUE(player.send(frames));
      for (int i = 0; i < c.moves; ++i) ASSERT_TRUE(next()) << i << " moves answered";
    } else {
      for (int i = 0; i < c.moves; ++i) {
        ASSERT_TRUE(player.send(move));
        ASSERT_TRUE(next()) << i << " moves answered";
        std::this_thread::sleep_for(c.between);
      }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    // A refusal's System line follows its Vault answer: the bag's answer comes after the last.
    ASSERT_TRUE(player.send(ns::OP_STATUS, ns::SUB_INVENTORY));
    for (auto f = player.frame(std::chrono::seconds(60)); f; f = player.frame(std::chrono::seconds(60))) {
      const std::string body(f->body.begin(), f->body.end());
      if (f->opcode == ns::OP_CHAT && body.find("Too fast") != std::string::npos) ++told;
      if (f->opcode == ns::OP_STATUS && f->subop == ns::SUB_INVENTORY) break;
    }
    std::size_t lines = 0;
    for (const auto& l : log.lines()) lines += l.text.starts_with("bank_gold: id=1001 deposit 1 ") ? 1 : 0;
    EXPECT_EQ(lines, done) << "each move made leaves its line";
    EXPECT_EQ(told, refused) << "each move refused is told why";
    if (c.between.count() == 0) {
      // What the pace lets through in the time the answers took, the burst first.
      const auto most =
          static_cast<std::size_t>(server::serve::CHANGE_BURST + server::serve::CHANGE_REFILL * seconds) + 1;
      EXPECT_LE(done, most) << seconds << " s";
      EXPECT_EQ(done + refused, static_cast<std::size_t>(c.moves));
      if (most < static_cast<std::size_t>(c.moves)) {
        EXPECT_GT(refused, 0u);
      }
    } else {
      EXPECT_EQ(done, static_cast<std::size_t>(c.moves)) << "a hand's pace is never refused";
    }
  }
}

// A script that logs in again after each burst of Vault moves, a new connection each time
// (from the same address and from others): its account's pace is the one it left, so that
// its moves over every connection together stay within one burst and the refill of the
// time they took, and each move made leaves its line.
TEST(DevServerLogFlood, AScriptThatLogsInAgainAfterEachBurstKeepsItsAccountsPace) {
  constexpr std::uint32_t ZAREDIR = 1001;
  constexpr int ROUNDS = 4, MOVES = 150;
  TempDir state;
  const auto server_of = by_the_teller(state.path());
  ASSERT_TRUE(server_of);
  devserver::DevServer& server = *server_of;
  LogCapture log;
  server::serve::keep_audit(state.path());  // as the program keeps it
  const core::Bytes move = ns::build(ns::OP_STATUS, ns::SUB_BANK_REQUEST,
                                     rules::bank::request_body(rules::bank::ACTION_DEPOSIT, 1));
  std::size_t done = 0, refused = 0;
  const auto started = std::chrono::steady_clock::now();
  for (int round = 0; round < ROUNDS; ++round) {
    SCOPED_TRACE(round);
    const std::string from = "127.0." + std::to_string(round % 2) + ".1";
    // The log-in waits until the server let the last connection's account go.
    std::unique_ptr<RawTls> player;
    for (int tries = 0; tries < 100; ++tries) {
      player = std::make_unique<RawTls>(server.port(), from.c_str());
      ASSERT_TRUE(player->shaken() && greeted(*player));
      const auto in =
          account_request(*player, ns::SUB_AUTH_LOGIN, ns::SUB_AUTH_LOGIN_ACK,
                          {devserver::DEV_ACCOUNT, devserver::dev_password(), "1.3.20.1", "en", "id"});
      ASSERT_TRUE(in);
      if (in->code == 0) break;
      ASSERT_EQ(in->code, server::auth::REFUSE_ONLINE) << in->reason;
      player.reset();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(player->send(ns::OP_LOGIN, ns::SUB_LOGIN, core::Bytes(68, 0)));
    core::ByteWriter who;
    who.u32(ZAREDIR);
    ASSERT_TRUE(player->send(ns::OP_WORLD, ns::SUB_CHARSELECT, who.take()));
    ASSERT_TRUE(player->send(ns::OP_WORLD, ns::SUB_LOCATION_REQUEST));
    ASSERT_TRUE(player->send(ns::OP_STATUS, ns::SUB_INVENTORY));
    ASSERT_TRUE(drained(*player));
    core::ByteWriter talk;
    talk.u32(216);  // the teller
    ASSERT_TRUE(player->send(ns::OP_QUEST, ns::SUB_TALK, talk.take()));
    ASSERT_TRUE(player->send(ns::build(ns::OP_STATUS, ns::SUB_BANK_REQUEST,
                                       rules::bank::request_body(rules::bank::ACTION_UNLOCK, 216))));
    core::Bytes frames;
    for (int i = 0; i < MOVES; ++i) frames.insert(frames.end(), move.begin(), move.end());
    ASSERT_TRUE(player->send(frames));
    // The Vault's opening answer, then one for each move.
    for (int answered = 0; answered <= MOVES;) {
      const auto f = player->frame(std::chrono::seconds(60));
      ASSERT_TRUE(f) << answered << " Vault answers";
      if (f->opcode != ns::OP_STATUS || f->subop != ns::SUB_BANK_STATE) continue;
      const auto st = rules::bank::parse_state(f->body);
      if (answered++ > 0) (st && st->code == rules::bank::CODE_OK ? done : refused) += 1;
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const auto most =
      static_cast<std::size_t>(server::serve::CHANGE_BURST + server::serve::CHANGE_REFILL * seconds) + 1;
  EXPECT_LE(done, most) << seconds << " s over " << ROUNDS << " connections";
  std::printf("moves: %zu of %d made in %.2f s over %d connections\n", done, ROUNDS * MOVES, seconds, ROUNDS);
  EXPECT_EQ(done + refused, static_cast<std::size_t>(ROUNDS * MOVES));
  std::size_t lines = 0;
  for (const auto& l : log.lines()) lines += l.text.starts_with("bank_gold: id=1001 deposit 1 ") ? 1 : 0;
  EXPECT_EQ(lines, 0u) << "the moves' lines go to the audit file alone";
  // What the account writes to the audit file at its pace: a day of it stays within the
  // file's turnover.
  core::log::stop_audit_file();
  std::ifstream audit(state.path() / std::string(server::serve::AUDIT_FILE), std::ios::binary);
  std::size_t bytes = 0, moves = 0;
  for (std::string line; std::getline(audit, line);) {
    bytes += line.size() + 1;
    moves += line.find("bank_gold: id=1001 deposit 1 ") != std::string::npos ? 1 : 0;
  }
  ASSERT_EQ(moves, done);
  const double per_move = static_cast<double>(bytes) / static_cast<double>(moves);
  EXPECT_LE(per_move * server::serve::CHANGE_REFILL * 86'400,
            static_cast<double>(server::serve::AUDIT_BYTES * (server::serve::AUDIT_KEPT + 1)))
      << per_move << " bytes a move";
  std::printf("audit: %.1f bytes a move, %.2f days of one account's churn kept\n", per_move,
              static_cast<double>(server::serve::AUDIT_BYTES * (server::serve::AUDIT_KEPT + 1)) /
                  (per_move * server::serve::CHANGE_REFILL * 86'400));
}

}  // namespace
}  // namespace ks2::test
