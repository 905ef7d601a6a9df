// The routing table against the session's dispatch table and the protocol's: every
// message the session reads has exactly one row, and no row names a message it does not
// read; the session records the frames its branches took, in the order they came.
#include "client/net/session/routes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "client/net/session.h"
#include "core/bytes.h"
#include "proto/messages.h"
#include "tests/support/mirror_frames.h"

namespace ks2::client::net::session {
namespace {

using Pair = Session::Pair;

// What the session reads: its branches' pairs that the server sends (a family file may
// register a range that holds requests too; those it never reads), and every push of an
// operation a family branch takes whole.
std::set<Pair> read_pairs(const Session& s) {
  std::set<Pair> pairs;
  for (const Pair& p : s.branch_pairs()) {
    const proto::Message* m = proto::find_message(p.first, p.second);
    if (m == nullptr || m->direction != proto::Direction::REQUEST) pairs.insert(p);
  }
  const auto families = s.family_ops();
  for (const proto::Message& m : proto::messages()) {
    if (m.direction == proto::Direction::REQUEST) continue;
    if (std::find(families.begin(), families.end(), m.op) != families.end()) pairs.insert({m.op, m.sub});
  }
  return pairs;
}

TEST(Routes, EveryMessageTheSessionReadsHasExactlyOneRow) {
  test::OfflineSession offline;
  for (const Pair& p : read_pairs(offline.s)) {
    const auto rows = std::count_if(routes().begin(), routes().end(),
                                    [&](const Route& r) { return r.op == p.first && r.sub == p.second; });
    const Route* found = find_route(p.first, p.second);
    EXPECT_TRUE(rows == 1 || (rows == 0 && found != nullptr && !found->sub))
        << proto::describe_pair(p.first, p.second) << ": " << rows << " rows";
    EXPECT_NE(found, nullptr) << proto::describe_pair(p.first, p.second);
  }
}

TEST(Routes, EveryRowNamesAMessageTheSessionReads) {
  test::OfflineSession offline;
  const auto pairs = read_pairs(offline.s);
  const auto families = offline.s.family_ops();
  std::set<std::pair<std::uint16_t, std::optional<std::uint16_t>>> seen;
  for (const Route& r : routes()) {
    EXPECT_TRUE(seen.insert({r.op, r.sub}).second)
        << "a second row for " << proto::describe_pair(r.op, r.sub.value_or(0));
    EXPECT_FALSE(r.feed.empty());
    EXPECT_NE(taker_name(r.taker), "?");
    if (!r.sub) {
      EXPECT_NE(std::find(families.begin(), families.end(), r.op), families.end())
          << proto::operation_name(r.op);
      continue;
    }
    EXPECT_TRUE(pairs.contains({r.op, *r.sub})) << proto::describe_pair(r.op, r.sub.value_or(0));
  }
}

TEST(Routes, TheSessionRecordsWhatItsBranchesTookInOrder) {
  test::OfflineSession offline;
  auto& s = offline.s;
  EXPECT_EQ(s.take_arrivals(), std::vector<Pair>{});
  const core::Bytes notice = core::ByteWriter().u32(8).u32(1500).take();
  s.update({test::frame(OP_WORLD, SUB_PVP_NOTICE, notice), test::frame(OP_WORLD, SUB_PVP_NOTICE, {}),
            test::frame(0x7F, 0x01, notice), test::frame(OP_VITALS, SUB_VITALS_GOLD, core::Bytes(4, 0)),
            test::frame(OP_WORLD, SUB_PVP_NOTICE, notice)});
  // The short body and the pair nobody takes are not among them.
  EXPECT_EQ(s.take_arrivals(),
            (std::vector<Pair>{
                {OP_WORLD, SUB_PVP_NOTICE}, {OP_VITALS, SUB_VITALS_GOLD}, {OP_WORLD, SUB_PVP_NOTICE}}));
  EXPECT_EQ(s.take_arrivals(), std::vector<Pair>{});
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
  EXPECT_EQ(s.take_arrivals(), (std::vector<Pair>{{OP_VITALS, SUB_VITALS_GOLD}}));
}

}  // namespace
}  // namespace ks2::client::net::session
