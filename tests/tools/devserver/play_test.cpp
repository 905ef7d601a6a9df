// A character's entry and log-off on the development server: the entry tells the time
// record, and leaving play ends the timed effects that last only a session, on disk after a
// restart, while the others run on.
#include "tools/devserver/play.h"

#include <gtest/gtest.h>

#include "client/net/session.h"
#include "core/bytes.h"
#include "tests/tools/devserver/stored_play.h"

namespace ks2::devserver {
namespace {

using test_rig::StoredPlay;
using test_rig::StoredWorld;
using test_rig::ZAREDIR;

TEST(DevPlay, TheEntryTellsTheTimeAndTheLogOffEndsTheSessionsEffects) {
  StoredWorld world;
  const StoredCharacter who = world.stored(ZAREDIR);
  const double now = world.edit([&](server::accounts::CharacterStore& store) {
    core::Json& c = *store.record(who.identity, who.id);
    c["no_encounter_until"] = store.now() + 600;
    c["double_exp_until"] = store.now() + 600;
    return store.now();
  });
  {
    StoredPlay p(*world.shared, ZAREDIR);
    ASSERT_TRUE(p.o.s.server_time);
    EXPECT_EQ(p.o.s.server_time->zone, "America/New_York");
  }  // the connection closes: the character logs off
  world.start();
  const core::Json c = world.edit(
      [&](server::accounts::CharacterStore& store) { return *store.record(who.identity, who.id); });
  EXPECT_FALSE(c.contains("no_encounter_until"));
  EXPECT_GT(c.value("double_exp_until", 0.0), now);
}

}  // namespace
}  // namespace ks2::devserver
