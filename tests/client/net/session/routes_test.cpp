// The frame table against the protocol's: every row has a reader, no pair is listed twice,
// every message the session reads has exactly one row and every row's shortest body is the
// protocol table's; the session records the rows of the frames it took, in the order they
// came.
#include "client/net/session/routes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/net/session.h"
#include "core/bytes.h"
#include "proto/messages.h"
#include "tests/support/mirror_frames.h"

namespace ks2::client::net::session {
namespace {

using Pair = Session::Pair;

// The pairs of the rows that were taken, in order.
std::optional<std::vector<Pair>> pairs_of(const std::optional<std::vector<const Route*>>& rows) {
  if (!rows) return std::nullopt;
  std::vector<Pair> out;
  for (const Route* r : *rows) out.emplace_back(r->op, r->sub.value_or(0xFFFF));
  return out;
}

// What the session reads: every push and answer of the protocol table whose pair a row
// names, or whose operation a whole-family row takes.
std::set<Pair> read_pairs() {
  std::set<Pair> pairs;
  for (const proto::Message& m : proto::messages()) {
    if (m.direction == proto::Direction::REQUEST) continue;
    if (find_route(m.op, m.sub) != nullptr) pairs.insert({m.op, m.sub});
  }
  return pairs;
}

TEST(Routes, EveryRowHasAReaderAndNoPairIsListedTwice) {
  std::set<std::pair<std::uint16_t, std::optional<std::uint16_t>>> seen;
  ASSERT_GT(routes().size(), 100u);
  for (const Route& r : routes()) {
    const std::string what = proto::describe_pair(r.op, r.sub.value_or(0));
    EXPECT_TRUE(seen.insert({r.op, r.sub}).second) << "a second row for " << what;
    EXPECT_NE(r.reader, nullptr) << what;
    EXPECT_NE(taker_name(r.taker), "?") << what;
    // A whole-family row reads every body its reader is handed.
    if (!r.sub) {
      EXPECT_TRUE(r.any_length) << proto::operation_name(r.op);
    }
  }
}

TEST(Routes, EveryMessageTheSessionReadsHasExactlyOneRow) {
  for (const Pair& p : read_pairs()) {
    const auto rows = std::count_if(routes().begin(), routes().end(),
                                    [&](const Route& r) { return r.op == p.first && r.sub == p.second; });
    const Route* found = find_route(p.first, p.second);
    EXPECT_TRUE(rows == 1 || (rows == 0 && found != nullptr && !found->sub))
        << proto::describe_pair(p.first, p.second) << ": " << rows << " rows";
  }
}

// Every row of a pair names a message the server sends, and its reader takes the shortest
// body the protocol table gives the pair: the session repeats no length of its own.
TEST(Routes, EveryRowNamesAMessageTheServerSendsAndTakesItsShortestBody) {
  for (const Route& r : routes()) {
    if (!r.sub) continue;
    const proto::Message* m = proto::find_message(r.op, *r.sub);
    ASSERT_NE(m, nullptr) << proto::describe_pair(r.op, *r.sub) << " is no message of the table";
    EXPECT_NE(m->direction, proto::Direction::REQUEST) << m->name << " is a request: no server sends it";
    const Routed* routed = route_of(r.op, *r.sub);
    ASSERT_NE(routed, nullptr) << m->name;
    EXPECT_EQ(routed->row, &r) << m->name;
    EXPECT_EQ(routed->min_len, r.any_length ? 0u : std::size_t{m->min_body}) << m->name;
  }
}

TEST(Routes, APairNoRowNamesFallsToItsFamilysRowOrToNone) {
  // The fight family's requests are taken by its whole-family row, which nobody else takes.
  const Route* request = find_route(OP_ACTION, SUB_FIGHT_REQUEST);
  ASSERT_NE(request, nullptr);
  EXPECT_FALSE(request->sub);
  EXPECT_EQ(request->taker, Taker::Session);
  EXPECT_EQ(find_route(OP_ACTION, SUB_FIGHT_ROUND)->taker, Taker::Fight);
  EXPECT_EQ(find_route(0x7F, 0x01), nullptr);
  EXPECT_EQ(find_route(OP_STATUS, 0xFF), nullptr);
}

TEST(Routes, TheSessionRecordsWhatItsBranchesTookInOrder) {
  test::OfflineSession offline;
  auto& s = offline.s;
  EXPECT_EQ(pairs_of(s.take_arrivals()), std::vector<Pair>{});
  const core::Bytes notice = core::ByteWriter().u32(8).u32(1500).take();
  s.update({test::frame(OP_WORLD, SUB_PVP_NOTICE, notice), test::frame(OP_WORLD, SUB_PVP_NOTICE, {}),
            test::frame(0x7F, 0x01, notice), test::frame(OP_VITALS, SUB_VITALS_GOLD, core::Bytes(4, 0)),
            test::frame(OP_WORLD, SUB_PVP_NOTICE, notice)});
  // The short body and the pair nobody takes are not among them.
  EXPECT_EQ(pairs_of(s.take_arrivals()),
            (std::vector<Pair>{
                {OP_WORLD, SUB_PVP_NOTICE}, {OP_VITALS, SUB_VITALS_GOLD}, {OP_WORLD, SUB_PVP_NOTICE}}));
  EXPECT_EQ(pairs_of(s.take_arrivals()), std::vector<Pair>{});
}

TEST(Routes, ARecordThatOverflowedSaysItCannotTell) {
  test::OfflineSession offline;
  auto& s = offline.s;
  std::vector<proto::QKFrame> frames(Session::ARRIVALS_MAX + 1,
                                     test::frame(OP_VITALS, SUB_VITALS_GOLD, core::Bytes(4, 0)));
  s.update(frames);
  EXPECT_EQ(s.take_arrivals(), std::nullopt);
  // The record starts afresh.
  s.update({test::frame(OP_VITALS, SUB_VITALS_GOLD, core::Bytes(4, 0))});
  EXPECT_EQ(pairs_of(s.take_arrivals()), (std::vector<Pair>{{OP_VITALS, SUB_VITALS_GOLD}}));
}

}  // namespace
}  // namespace ks2::client::net::session
