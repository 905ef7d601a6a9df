// The fighters' seats and the spectators: seating, letting in and out, and the
// spectators' side of the acknowledgement gates.
#include "server/combat/windows.h"

#include <gtest/gtest.h>

#include <memory>

namespace ks2::server::combat::test {
namespace {

// Exercises the table of fighters' connections and spectators through its public calls, with bare
// ConnView objects in place of live sockets. Seats are keyed by fighter, while spectators are
// keyed separately and carry a character id, so one id may hold several keys. The acknowledgement
// tests build on that: they admit spectators first, then raise their marks and ask the gates who
// is still behind.
Watcher watcher(std::int64_t id, bool open = true) {
  return Watcher(open ? std::make_shared<ConnView>() : nullptr, "aa", {{"id", id}}, 5);
}

TEST(Windows, SeatsReplaceAndUnseat) {
  Windows w;
  const auto first = std::make_shared<ConnView>();
  const auto second = std::make_shared<ConnView>();
  w.seat(1, first);
  w.seat(1, second);
  EXPECT_TRUE(w.seated(1));
  EXPECT_EQ(w.conns().at(1), second) << "a later seat replaces the earlier connection";
  w.unseat(1);
  EXPECT_FALSE(w.seated(1));
  w.unseat(1);  // a second time changes nothing
  EXPECT_TRUE(w.conns().empty());
}

TEST(Windows, AdmitKeepsATakenKeyAndDismissTakesEverySeat) {
  Windows w;
  EXPECT_TRUE(w.admit(0, watcher(7)));
  EXPECT_FALSE(w.admit(0, watcher(8))) << "a key already taken keeps its spectator";
  EXPECT_EQ(w.watchers().at(0).char_id, 7);
  EXPECT_TRUE(w.admit(1, watcher(7)));
  EXPECT_TRUE(w.admit(2, watcher(9)));
  // Removal goes by character id, so keys 0 and 1 both go and only 9 is left.
  w.dismiss(7);
  ASSERT_EQ(w.watchers().size(), 1u);
  EXPECT_EQ(w.watchers().begin()->second.char_id, 9);
}

TEST(Windows, TheGatesWaitOnWatchingSpectatorsOnly) {
  Windows w;
  w.admit(0, watcher(7));
  w.admit(1, watcher(8, false));
  Watcher closing = watcher(9);
  closing.conn->closing = true;
  w.admit(2, std::move(closing));
  // Spectator 8 has a null connection and 9 has one marked closing, so neither can hold a gate
  // shut.
  ASSERT_EQ(w._watching().size(), 1u);
  EXPECT_EQ(w._watching()[0]->char_id, 7);

  std::vector<std::int64_t> late;
  w.not_acked(1, late);
  EXPECT_EQ(late, std::vector<std::int64_t>{7});
  EXPECT_TRUE(w.ack_round(7, 2));
  EXPECT_TRUE(w.ack_round(7, 1)) << "a lower round is taken and lowers nothing";
  EXPECT_EQ(w.watchers().at(0).acked, 2);
  EXPECT_FALSE(w.ack_round(4, 2)) << "no spectator has that id";

  EXPECT_FALSE(w.played_to({1, 0}));
  w.ack_pause(7, {1, 0});
  EXPECT_TRUE(w.played_to({1, 0}));
  // The first number of a mark outranks the second: {0, 3} is below {1, 0}.
  w.ack_pause(7, {0, 3});
  EXPECT_EQ(w.watchers().at(0).seg_played, (SegMark{1, 0})) << "never lowered";

  // Raises the marks of those still watching up to round 5, so that round no longer waits for
  // them.
  w.give_up_acks(5);
  EXPECT_EQ(w.watchers().at(0).acked, 5);
  EXPECT_EQ(w.watchers().at(1).acked, 0) << "a spectator with no socket is not raised";
}

}  // namespace
}  // namespace ks2::server::combat::test
