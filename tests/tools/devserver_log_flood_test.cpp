// A player over a real connection sends every request the world serves, over and over, with
// a body of zeros and one of 0xff bytes: whatever it sends, the lines its requests make in
// the server's log stay within the minute's share of one player.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "core/bytes.h"
#include "core/paced.h"
#include "proto/messages.h"
#include "proto/qkframe.h"
#include "rules/account/wire.h"
#include "server/serve/router.h"
#include "tests/support/raw_tls.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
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
    if (r->stage != server::serve::Stage::World || r->off_loop || leaving.contains({r->op, r->sub})) continue;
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

}  // namespace
}  // namespace ks2::test
