/*
 * Feeds frame bodies built by the event rules into an offline session and reads them back through
 * the installed readers, so the writing and reading sides are checked against each other.
 */
#include "client/net/event_readers.h"

#include <gtest/gtest.h>

#include "client/net/session_readers.h"
#include "rules/events/wire.h"
#include "tests/support/mirror_frames.h"

namespace ks2::client::net {
namespace {

using core::Json;
namespace ev = rules::events;

class EventReaders : public ::testing::Test {
 protected:
  void SetUp() override {
    // The readers are shared by all sessions in the process, so the earlier set is saved here and
    // put back in TearDown.
    saved_ = session::readers();
    install_event_readers();
  }
  void TearDown() override { session::readers() = saved_; }
  session::Readers saved_;
  test::OfflineSession o;
};

// The frames the server's event rules build, fed to a session, read back whole.
TEST_F(EventReaders, SessionReadsWhatTheRulesWrite) {
  // The second event has no live flag and must read as not live.
  const core::Bytes state = ev::state_body(Json::parse(
      R"([{"id": 1, "live": true, "seconds": 90, "map": 76, "key": "crab_pit", "label": "today 8:00 PM EDT"},
          {"id": 2, "key": "robbers"}])"));
  o.feed(ev::OP_WORLD, ev::SUB_EVENT_STATE, state);
  EXPECT_EQ(session::readers().live_events(o.s.events),
            (std::map<std::string, bool, std::less<>>{{"crab_pit", true}, {"robbers", false}}));

  // Sets are keyed by event and map together, so event 4 on maps 76 and 77 gives two sets and
  // neither replaces the other.
  for (std::uint32_t map : {76u, 77u}) {
    o.feed(ev::OP_WORLD, ev::SUB_EVENT_SPAWNS,
           ev::spawns_body(4, map, 136, Json::parse(R"([{"id": 5, "x": 640, "y": 480, "name": "Robber"},
                                                       {"id": 6, "file": 281, "x": 1, "y": 2}])")));
  }
  ASSERT_EQ(o.s.event_spawn_sets.size(), 2u);
  const auto& set = o.s.event_spawn_sets.at({4, 77});
  EXPECT_EQ(set.event, 4u);
  EXPECT_EQ(set.map, 77u);
  const auto figures = session::readers().spawn_figures(set.raw);
  ASSERT_EQ(figures.size(), 2u);
  EXPECT_EQ(figures[0].name, "Robber");
  // The first figure names no file and takes the 136 given for the whole push; the second keeps
  // its own 281.
  EXPECT_EQ(figures[0].file, 136);
  EXPECT_EQ(figures[1].file, 281);
  EXPECT_EQ(figures[1].y, 2);
  EXPECT_EQ(figures[1].name, "");

  // A push cut inside its records is dropped; the sets held stay.
  const core::Bytes whole = ev::spawns_body(9, 1, 1, Json::parse(R"([{"id": 1, "x": 1, "y": 1}])"));
  // Event 9 on map 1 would be a third set, so a count still at two shows that the cut push stored
  // nothing.
  o.feed(ev::OP_WORLD, ev::SUB_EVENT_SPAWNS, core::Bytes(whole.begin(), whole.begin() + 20));
  EXPECT_EQ(o.s.event_spawn_sets.size(), 2u);
}

}  // namespace
}  // namespace ks2::client::net
