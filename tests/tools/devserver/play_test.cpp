// A character's entry and log-off on the development server: the entry tells the time
// record, and leaving play ends the timed effects that last only a session, on disk after a
// restart, while the others run on.
#include "tools/devserver/play.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/net/session.h"
#include "client/net/session/consts.h"
#include "core/bytes.h"
#include "rules/bank.h"
#include "server/auth/accounts.h"
#include "server/auth/hasher.h"
#include "tests/support/wire_bytes.h"
#include "tests/tools/devserver/stored_play.h"
#include "tools/devserver/roster.h"

namespace ks2::devserver {
namespace {

using test_rig::StoredPlay;
using test_rig::StoredWorld;
using test_rig::ZAREDIR;
namespace ns = client::net::session;
namespace rb = rules::bank;

constexpr std::uint32_t TELLER = 216;  // Teller Ada, in reach of the spawn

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

// A new PIN waits for the hashing thread, which is busy with a slow job: another player's
// bag request is answered meanwhile (its answer is what ends the slow job), and the PIN is
// set after.
TEST(DevPlay, AnotherPlayerIsAnsweredWhileAPinIsHashed) {
  StoredWorld world;
  StoredPlay zar(*world.shared, ZAREDIR);
  StoredPlay orrin(*world.shared, test_rig::ORRIN, SECOND_ACCOUNT);
  zar.send(ns::OP_QUEST, ns::SUB_TALK, test::wire::u32s({TELLER}));
  std::promise<void> slow_done;
  world.core->call([&] {
    world.core->accounts().hasher().submit([held = slow_done.get_future().share()] { held.wait(); });
  });
  std::mutex mu;
  std::vector<std::string> answered;
  std::vector<Reply> pin_set;
  std::thread pin([&] {
    pin_set = zar.send(ns::OP_STATUS, ns::SUB_BANK_REQUEST,
                       rb::request_body(rb::ACTION_SET_PIN, TELLER, 0, {}, "1357"));
    const std::lock_guard lock(mu);
    answered.push_back("pin");
  });
  const std::vector<Reply> bag = orrin.send(ns::OP_STATUS, ns::SUB_INVENTORY);
  {
    const std::lock_guard lock(mu);
    answered.push_back("bag");
  }
  slow_done.set_value();
  pin.join();
  EXPECT_FALSE(bag.empty());
  EXPECT_EQ(answered, (std::vector<std::string>{"bag", "pin"}));
  // The Vault's one answer (the other player's steps may come with it, on the map's tick).
  std::erase_if(pin_set,
                [](const Reply& r) { return r.opcode != rb::OP_STATUS || r.subop != rb::SUBOP_STATE; });
  ASSERT_EQ(pin_set.size(), 1u);
  const auto state = rb::parse_state(pin_set[0].body);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->code, rb::CODE_PIN_SET);
}

}  // namespace
}  // namespace ks2::devserver
