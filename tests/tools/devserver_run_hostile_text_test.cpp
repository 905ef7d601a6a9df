// The real program under a virtual X server against the development server, which is made
// to send what a hostile server would put in its texts and its pushes: a shop answer whose
// text starts a forged log line and colours a terminal, a flood of such answers, and a
// flood of asks to trade each withdrawn at once, and a flood of moves to a map the client
// does not have.
#include <chrono>
#include <future>
#include <thread>

#include "client/net/session/consts.h"
#include "proto/bodies.h"
#include "proto/messages.h"
#include "proto/place.h"
#include "rules/trade_wire.h"
#include "tests/tools/devserver_walk.h"
#include "tools/devserver/core.h"

namespace ks2::test {
namespace {

namespace ns = client::net::session;

// A shop answer's text as a hostile server writes it: a line of its own, then a colour.
const std::string FORGED = "\n[2026-12-27 00:00:00.000] [ks2] [critical] forged line\x1b[31m";
constexpr const char* FLOOD_END = "dropped frame 0x0c/0x24";

std::size_t count_of(const std::string& out, const std::string& words) {
  std::size_t n = 0;
  for (std::size_t at = out.find(words); at != std::string::npos; at = out.find(words, at + 1)) ++n;
  return n;
}

// A fight's end too short to read: dropped with a line of its own, after every frame before it.
server::world::Push unreadable_end() {
  return {proto::OP_ACTION, proto::SUB_FIGHT_END, core::Bytes(27, 0)};
}

struct Marks {
  TempDir dir;
  fs::path entered = dir / "entered", first = dir / "first", flooded = dir / "flooded";
  static std::string touch(const fs::path& f) { return "touch '" + f.string() + "'\n"; }
  static bool wait_for(const fs::path& f) {
    for (int i = 0; i < 3000 && !fs::exists(f); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return fs::exists(f);
  }
};

// The forged answer shows as one notice without a box for a control byte, and reaches the
// log as one line, escaped; 3000 more such answers write the talk notices' share of a
// minute, and the count held back is told.
TEST(DevServerRunHostileText, AShopAnswersTextForgesNoLineAndItsFloodIsPaced) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  DevWalk walk;
  walk.visitor = false;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  Marks marks;
  auto& server = *walk.server;
  const auto push = [&](const std::vector<server::world::Push>& frames) {
    server.core().call([&] {
      for (const auto& f : frames) server.core().players().push(ZAREDIR, f);
    });
  };
  const auto answer = [](const std::string& text) {
    return server::world::Push{proto::OP_SHOP, proto::SUB_BUY_RESULT, proto::code_text_body({3, text})};
  };
  auto server_side = std::async(std::launch::async, [&] {
    if (!Marks::wait_for(marks.entered)) return false;
    push({answer(FORGED)});
    if (!Marks::wait_for(marks.first)) return false;
    std::vector<server::world::Push> flood(3000, answer(FORGED));
    flood.push_back(unreadable_end());
    push(flood);
    return true;
  });
  walk.run(binary,
           ENTER + "sleep 1.0\n" + Marks::touch(marks.entered) + until_said("talk notice: ", 60) +
               "shot 0.3\n" + Marks::touch(marks.first) + until_said(FLOOD_END, 120) + "sleep 0.5\n",
           "devserver-hostile-text.1");
  EXPECT_TRUE(server_side.get()) << walk.out;
  EXPECT_EQ(walk.status, 0) << walk.out;
  ASSERT_EQ(walk.pics.size(), 1u) << walk.out;
  EXPECT_GT(lattice_colours(walk.pics[0].get()), 20u);
  // One line, the server's text escaped in it: no line of the log starts as the server wrote.
  EXPECT_NE(walk.out.find("talk notice: \\n[2026-12-27 00:00:00.000] [ks2] [critical] forged line\\x1b[31m."),
            std::string::npos)
      << walk.out;
  EXPECT_EQ(walk.out.find("\n[2026-12-27"), std::string::npos) << walk.out;
  EXPECT_EQ(walk.out.find('\x1b'), std::string::npos) << walk.out;
  // The flood: the talk notices' share of a minute, the rest held back and told at the stop.
  EXPECT_LE(count_of(walk.out, "talk notice: "), core::log::PACED_LINES) << walk.out;
  EXPECT_NE(walk.out.find("of talk notices held back"), std::string::npos) << walk.out;
  EXPECT_NE(walk.out.find(FLOOD_END), std::string::npos) << walk.out;
}

// Fresh asks to trade, each withdrawn by its asker at once: the asks and withdrawals write a
// line a minute, with the count of those held back.
TEST(DevServerRunHostileText, AFloodOfAsksWithdrawnAtOnceIsPaced) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  DevWalk walk;
  walk.visitor = false;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  Marks marks;
  auto& server = *walk.server;
  const auto notice = [](std::uint32_t code, std::uint32_t other) {
    return server::world::Push{ns::OP_WORLD, ns::SUB_TRADE_NOTICE,
                               rules::trade::notice_body({code, other, 0, "Asker " + std::to_string(other)})};
  };
  auto server_side = std::async(std::launch::async, [&] {
    if (!Marks::wait_for(marks.entered)) return false;
    // In passes of their own, so that each ask waits (its box or its turn) before its cancel.
    for (std::uint32_t round = 0; round < 40; ++round) {
      std::vector<server::world::Push> asks;
      for (std::uint32_t k = 0; k < 50; ++k) {
        const std::uint32_t asker = 5000 + round * 50 + k;
        asks.push_back(notice(ns::TRADE_ASKED, asker));
        asks.push_back(notice(ns::TRADE_CANCELLED, asker));
      }
      server.core().call([&] {
        for (const auto& f : asks) server.core().players().push(ZAREDIR, f);
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    server.core().call([&] { server.core().players().push(ZAREDIR, unreadable_end()); });
    return true;
  });
  walk.run(binary,
           ENTER + "sleep 1.0\n" + Marks::touch(marks.entered) + until_said(FLOOD_END, 120) + "shot 0.3\n",
           "devserver-hostile-text.2");
  EXPECT_TRUE(server_side.get()) << walk.out;
  EXPECT_EQ(walk.status, 0) << walk.out;
  ASSERT_EQ(walk.pics.size(), 1u) << walk.out;
  const std::size_t withdrawn = count_of(walk.out, "is withdrawn (cancelled)");
  EXPECT_GE(withdrawn, 1u) << walk.out;
  EXPECT_LE(withdrawn, 2u) << walk.out;
}

// Moves to a map this client does not have, one a frame of the program's for seconds on end:
// each is told by a line of the program's own words, a line a frame no more but its call's
// share of a minute, the count held back told at the stop.
TEST(DevServerRunHostileText, AFloodOfMovesToAMapTheClientLacksIsPaced) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  DevWalk walk;
  walk.visitor = false;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  Marks marks;
  auto& server = *walk.server;
  const server::world::Push move{ns::OP_WORLD, ns::SUB_LOCATION_STATE, proto::place_body(9999, 10, 10)};
  auto server_side = std::async(std::launch::async, [&] {
    if (!Marks::wait_for(marks.entered)) return false;
    // In passes of their own, so that the world takes each before the next replaces it.
    for (int round = 0; round < 1000; ++round) {
      server.core().call([&] { server.core().players().push(ZAREDIR, move); });
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    server.core().call([&] { server.core().players().push(ZAREDIR, unreadable_end()); });
    return true;
  });
  walk.run(binary,
           ENTER + "sleep 1.0\n" + Marks::touch(marks.entered) + until_said(FLOOD_END, 120) + "sleep 0.5\n",
           "devserver-hostile-text.3");
  EXPECT_TRUE(server_side.get()) << walk.out;
  EXPECT_EQ(walk.status, 0) << walk.out;
  const std::size_t told = count_of(walk.out, "which this client does not have");
  EXPECT_GE(told, 1u) << walk.out;
  EXPECT_LE(told, core::log::PACED_LINES + 1) << walk.out;
  EXPECT_NE(walk.out.find("of lines like \"ks2.world: the server moved the character to map , which"),
            std::string::npos)
      << walk.out;
}

}  // namespace
}  // namespace ks2::test
