// The request layer's rig: the bag tests' character store in a scratch folder (character
// "Ab", id 2), an NPC file with the three crafters on map 1 (the gem master 342 at
// (1450, 1250), the Holy Enchanter 382 at (1650, 1250), the forger 9013 at (1850, 1100)),
// a session of that character in the world standing among them and talking to the gem
// master, and the Context a handler reaches, whose loop is the test's own thread (with one
// hashing thread).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/json.h"
#include "proto/messages.h"
#include "proto/qkframe.h"
#include "rules/chat/chat.h"
#include "rules/npcgate.h"
#include "server/auth/hasher.h"
#include "server/movement/reports.h"
#include "server/serve/context.h"
#include "server/serve/router.h"
#include "server/serve/session.h"
#include "server/talkgate.h"
#include "tests/server/accounts/bag_fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::serve {

// What gtest prints for a routing outcome that was not the one expected: its name, not its byte.
inline void PrintTo(Routed why, std::ostream* out) {
  static constexpr const char* NAMES[] = {"SERVED",   "SHORT",   "STAGE", "NPC",
                                          "UNSERVED", "UNSAVED", "BUSY",  "NO_ROW"};
  static_assert(std::size(NAMES) == static_cast<std::size_t>(Routed::NO_ROW) + 1, "a name for every outcome");
  const auto at = static_cast<std::size_t>(why);
  if (at < std::size(NAMES)) {
    *out << NAMES[at];
  } else {
    *out << "Routed(" << at << ")";
  }
}

}  // namespace ks2::server::serve

namespace ks2::server::serve::test_fixture {

// A body of 32-bit words, in order.
inline core::Bytes u32s(std::initializer_list<std::uint32_t> words) {
  core::ByteWriter w;
  for (const std::uint32_t x : words) w.u32(x);
  return w.take();
}

// The 32-bit word at byte `at` of `b`.
inline std::uint32_t word_at(const core::Bytes& b, std::size_t at) {
  return core::load_u32(b.data() + at);
}

inline constexpr std::int64_t GEM_MASTER = 342, ENCHANTER = 382, FORGER = 9013, FAR_NPC = 500;
// A gem NPC who offers only the Rookie's combine.
inline constexpr std::int64_t ROOKIE = 343;

struct ServeRig : accounts::test_fixture::BagRig {
  void SetUp() override {
    BagRig::SetUp();
    rules::npcgate::testing::reset();
    put_json("npcs.json", core::Json::parse(R"({"npcs": [
      {"id": 342, "map": "Map001", "x": 1450, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"gems": "imbue"}, {"gems": "combine"}, {"gems": "convert"}]}}}},
      {"id": 343, "map": "Map001", "x": 1450, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"gems": "Combine_Rookie"}]}}}},
      {"id": 382, "map": "Map001", "x": 1650, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"holy_roll": true}, {"holy_clean": true}, {"holy_rainbow": true}, {"holy_upgrade": true}]}}}},
      {"id": 9013, "map": "Map001", "x": 1850, "y": 1100, "dialogue": {"nodes": {"a": {"choices": [
        {"forge_craft": true}, {"forge_reforge": true}, {"forge_join": "weapon"}]}}}},
      {"id": 500, "map": "Map001", "x": 6000, "y": 6000, "dialogue": {"nodes": {"a": {"choices": [
        {"gems": "imbue"}, {"holy_roll": true}, {"forge_craft": true}]}}}}]})"));
    session.stage = Stage::World;
    session.identity = id;
    session.character = accounts::test_fixture::CHAR;
    session.talk = GEM_MASTER;
    session.peer = "127.0.0.1";
    make_context();
  }
  // The Context over the store as it is now (again after the store is opened anew).
  void make_context() {
    ctx.emplace(Context{.characters = *rig.store,
                        .loop_call = [](const std::function<void()>& work) { work(); },
                        .random = random,
                        .clock = rig.loop.clock(),
                        // The world record's spot of a character the test put in play on a
                        // map, else the rig's own.
                        .held_spot =
                            [this](const Session& s) {
                              const world::Player* p = s.character ? players.find(*s.character) : nullptr;
                              return p && p->spot.map > 0 ? movement::held_view(players, s.character) : spot;
                            },
                        .gate = gate,
                        .out = {},
                        .hashing = hashing,
                        .loop_async =
                            [this](const std::function<void(std::function<void()>)>& start) {
                              // The test's thread is the loop: it runs what the hashing threads
                              // post back until the work's answer is in.
                              bool finished = false;
                              start([&finished] { finished = true; });
                              while (!finished)
                                if (rig.loop.wait_posted(30.0) == 0)
                                  throw std::runtime_error("no answer came back");
                            },
                        .players = &players});
  }
  // The store opened again with the test's own dice for the operations that roll with it.
  void reopen(rules::rng::Source* dice) {
    ctx.reset();
    reopen_with(dice);
    make_context();
  }
  void TearDown() override {
    ctx.reset();
    rules::npcgate::testing::reset();
    BagRig::TearDown();
  }

  // Serves one request through `router` and answers what went out.
  std::vector<Answer> ask(Router& router, std::uint16_t op, std::uint16_t sub, core::Bytes body,
                          Routed* why = nullptr) {
    ctx->out.take();
    const Routed r = router.dispatch(session, *ctx, proto::QKFrame(proto::SERVER_ACK, sub, op, body));
    if (why) *why = r;
    return ctx->out.take();
  }
  static const Answer* find(const std::vector<Answer>& out, std::uint16_t op, std::uint16_t sub) {
    for (const Answer& a : out)
      if (a.op == op && a.sub == sub) return &a;
    return nullptr;
  }
  // The texts of the System chat lines among `out`, in order.
  static std::vector<std::string> system_lines(const std::vector<Answer>& out) {
    std::vector<std::string> lines;
    for (const Answer& a : out) {
      if (a.op != proto::OP_CHAT || a.sub != proto::SUB_CHAT_LINE) continue;
      const auto l = rules::chat::parse_line(a.body);
      EXPECT_TRUE(l);
      if (l && l->channel == rules::chat::SYSTEM) lines.push_back(l->text);
    }
    return lines;
  }

  ks2::test::ScopedEnv auth_on{"KS2_AUTH", std::nullopt};
  ks2::test::ScopedEnv moves_on{"KS2_MOVES", std::nullopt};
  rules::rng::Pcg64Source random{7};
  auth::HashPool hashing{1};
  talkgate::Gate gate;
  // Where the server holds the character: among the three crafters on map 1.
  combat::ConnView spot = [] {
    combat::ConnView v;
    v.enc_map = 1;
    v.position = std::pair{1650.0, 1250.0};
    return v;
  }();
  Session session;
  world::Players players;  // the players in play: the test enters whom it needs
  std::optional<Context> ctx;

  // A request a row turns away before its handler runs: where it is asked from, and why.
  struct GateCase {
    const char* what;
    Stage stage;
    std::optional<std::int64_t> talk;
    core::Bytes body;
    Routed why;
  };
  // Asks each case through `router` from its stage and NPC, and expects the refusal named
  // and `kept(what went out)` true after it (what the row must not have sent or moved).
  template <class Kept>
  void expect_turned_away(Router& router, std::uint16_t op, std::uint16_t sub,
                          std::span<const GateCase> cases, Kept kept) {
    for (const GateCase& c : cases) {
      session.stage = c.stage;
      session.talk = c.talk;
      Routed why{};
      const std::vector<Answer> out = ask(router, op, sub, c.body, &why);
      EXPECT_EQ(why, c.why) << c.what;
      EXPECT_TRUE(kept(out)) << c.what;
    }
  }
};

}  // namespace ks2::server::serve::test_fixture
