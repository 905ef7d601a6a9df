// The development server's social desk, read back through the client's own session: the
// crystal's roll after a practice fight, its pick kept in the character store. Her friend notice
// goes through the friend store (devserver_friends_test.cpp).
#include "tools/devserver/social.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "client/net/session.h"
#include "core/bytes.h"
#include "rules/pets/crystals.h"
#include "server/accounts/pets/pets.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tools/devserver/pets.h"
#include "tools/devserver/server.h"
#include "tools/devserver/visitor.h"

namespace ks2::devserver {
namespace {

namespace ns = client::net::session;
namespace pr = rules::petres;

// The stones of the stored pet `uid` of character `id`.
std::vector<core::Json> stored_stones(ServerCore& core, std::uint32_t id, std::uint32_t uid) {
  return core.call([&] {
    std::vector<core::Json> out;
    auto found = core.characters().find_character_by_id(core::Json(id));
    if (!found) return out;
    const core::Json* pet = server::accounts::find_pet(found->record, uid);
    if (pet == nullptr) return out;
    for (const core::Json& s : core::member(*pet, "stones")) out.push_back(s);
    return out;
  });
}

// Logs in, enters and wins the guard's practice fight: the crystal's rolls its end brought,
// and the character's id in `id`.
std::vector<ns::StoneRoll> won_fight_rolls(test::headless::Player& p, std::uint32_t& id) {
  p.connect();
  p.log_in();
  id = p.enter().id;
  p.session().talk(test::PRACTICE_ASK.npc);
  p.session().request_fight(test::PRACTICE_ASK.fight);
  std::vector<ns::StoneRoll> rolls;
  if (!p.fight_started(p.wait_fight(client::net::session::FightKind::Start)).won()) {
    ADD_FAILURE() << "the practice fight was not won";
    return rolls;
  }
  p.wait_for("the crystal's roll", [&] {
    std::ranges::move(p.session().poll_pet_rolls(), std::back_inserter(rolls));
    return !rolls.empty();
  });
  return rolls;
}

// The crystal's roll after the guard's practice fight goes through the store: the pick
// "Add" puts the rolled pair on the stored battle pet, which still holds it after the
// server restarts and the character comes back; a second pick of the same roll is not
// answered, and no crystal is left in the bag.
TEST(SocialDesk, ACrystalRollPickedIsOnTheStoredPetAfterAReconnect) {
  test::TempDir state;
  Options options = test::players_server(state.path(), std::chrono::milliseconds(30000));
  options.crystal_after_fight = true;
  std::uint32_t id = 0, uid = 0;
  std::vector<std::int32_t> values;  // the rolled lines' values, in order
  std::size_t before = 0;
  {
    DevServer server(options);
    test::headless::Player p(test::player_options(server));
    const std::vector<ns::StoneRoll> rolls = won_fight_rolls(p, id);
    ASSERT_EQ(rolls.size(), 1u);
    EXPECT_EQ(rolls[0].grade, 3u);
    ASSERT_NE(rolls[0].can_add, 0u) << rolls[0].refusal;
    uid = rolls[0].pet_uid;
    for (const auto& line : rolls[0].lines) {
      if (line.key < pr::LINE_KEYS.size()) values.push_back(line.value);
    }
    ASSERT_FALSE(values.empty());
    before = stored_stones(server.core(), id, uid).size();
    ASSERT_TRUE(p.session().pet_stone_choice(pr::CHOICE_ADD, uid));
    std::vector<ns::StoneAck> acks;
    p.wait_for("the pick's answer", [&] {
      std::ranges::move(p.session().poll_pet_stone_acks(), std::back_inserter(acks));
      return !acks.empty();
    });
    EXPECT_EQ(acks[0].code, pr::ACK_OK);
    EXPECT_EQ(acks[0].action, pr::CHOICE_ADD);
    // The roll is used up: the same pick again is not answered.
    ASSERT_TRUE(p.session().pet_stone_choice(pr::CHOICE_ADD, uid));
    p.pump_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(p.session().poll_pet_stone_acks().empty());
    for (const auto& [slot, stack] : p.bag()) EXPECT_NE(stack.first, DEV_CRYSTAL) << "slot " << slot;
    p.quit();
  }
  DevServer again(options);
  const std::vector<core::Json> stones = stored_stones(again.core(), id, uid);
  ASSERT_EQ(stones.size(), before + 1);
  std::vector<std::int32_t> kept;
  for (const pr::Line& line : pr::lines_of(stones.back()))
    kept.push_back(static_cast<std::int32_t>(line.second));
  EXPECT_EQ(kept, values);
  EXPECT_TRUE(stones.back().value("direct", false));
  test::headless::Player back(test::player_options(again));
  back.connect();
  back.log_in();
  back.enter();
  ASSERT_TRUE(back.session().request_pets());
  back.wait_for("the pet table", [&] {
    return std::ranges::any_of(back.session().pets, [&](const auto& pet) {
      return pet.uid == uid && pet.stones.size() == before + 1;
    });
  });
}

// A roll left unpicked when the connection ends is kept on the stored character: the next
// entry (on a restarted server) brings the crystal's box back with the same lines, and the
// pick then puts the pair on the stored pet.
TEST(SocialDesk, AnUnpickedCrystalRollComesBackOnReconnect) {
  test::TempDir state;
  Options options = test::players_server(state.path(), std::chrono::milliseconds(30000));
  options.crystal_after_fight = true;
  std::uint32_t id = 0;
  std::vector<ns::StoneRoll> first;
  {
    DevServer server(options);
    test::headless::Player p(test::player_options(server));
    first = won_fight_rolls(p, id);
    p.quit();
  }
  ASSERT_EQ(first.size(), 1u);
  const std::uint32_t uid = first[0].pet_uid;
  DevServer again(options);
  const std::size_t before = stored_stones(again.core(), id, uid).size();
  test::headless::Player back(test::player_options(again));
  back.connect();
  back.log_in();
  back.enter();
  std::vector<ns::StoneRoll> offered;
  back.wait_for("the kept roll's box", [&] {
    std::ranges::move(back.session().poll_pet_rolls(), std::back_inserter(offered));
    return !offered.empty();
  });
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0].grade, first[0].grade);
  ASSERT_EQ(offered[0].lines.size(), first[0].lines.size());
  for (std::size_t i = 0; i < offered[0].lines.size(); ++i) {
    EXPECT_EQ(offered[0].lines[i].key, first[0].lines[i].key);
    EXPECT_EQ(offered[0].lines[i].value, first[0].lines[i].value);
  }
  ASSERT_TRUE(back.session().pet_stone_choice(pr::CHOICE_ADD, uid));
  std::vector<ns::StoneAck> acks;
  back.wait_for("the pick's answer", [&] {
    std::ranges::move(back.session().poll_pet_stone_acks(), std::back_inserter(acks));
    return !acks.empty();
  });
  EXPECT_EQ(acks[0].code, pr::ACK_OK);
  EXPECT_EQ(stored_stones(again.core(), id, uid).size(), before + 1);
}

}  // namespace
}  // namespace ks2::devserver
