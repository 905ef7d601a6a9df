#include "server/accounts/character/roster.h"

#include <gtest/gtest.h>

#include "core/bytes.h"
#include "server/accounts/character/lifecycle.h"
#include "tests/server/accounts/fixture.h"

namespace ks2::server::accounts {
namespace {

using test_fixture::identity;
using test_fixture::Rig;

// The list makes a developer's character at its first reading, and leaves out a record it cannot show
// (no name) rather than failing; the class and gender of a record that strays are held to
// the game's.
TEST(RosterBody, ShowsEveryReadableCharacterAndTheDevelopersOwn) {
  Rig rig;
  rig.gm_identities.insert(identity('g'));
  rig.open();
  create_character(*rig, identity('g'), "Ab", 1, 0);
  const Json odd = create_character(*rig, identity('g'), "Cd", 0, 0);
  (*rig->record(identity('g'), int_field(odd, "id")))["class"] = 6;
  rig->record(identity('g'), int_field(odd, "id"))->erase("name");
  const core::Bytes body = roster_body(*rig, identity('g'));
  ASSERT_GE(body.size(), 4u);
  const std::uint32_t count = core::load_u32(body.data());
  EXPECT_EQ(body.size(), 4u + 28u * count);
  EXPECT_EQ(count, rig->characters_for(identity('g')).size() - 1);  // the nameless one is left out
  EXPECT_EQ(core::load_u32(body.data() + 4), 2u);
  EXPECT_EQ(core::load_u32(body.data() + 4 + 28), DEVELOPER_ID);  // made at the first list
  EXPECT_EQ(body[4 + 19], 1);                                     // its class as stored
}

TEST(DeleteByPlayer, OnlyARecordMarkedFreeToGoIsDeleted) {
  Rig rig;
  const std::int64_t kept = int_field(create_character(*rig, identity('a'), "Ab", 0, 0), "id");
  const std::int64_t spare = int_field(create_character(*rig, identity('a'), "Cd", 0, 0), "id");
  (*rig->record(identity('a'), spare))[std::string(SPARE_FIELD)] = true;
  (*rig->record(identity('a'), kept))[std::string(SPARE_FIELD)] = "yes";  // not a mark
  EXPECT_FALSE(delete_by_player(*rig, {}, identity('a'), kept));
  EXPECT_FALSE(delete_by_player(*rig, {}, identity('b'), spare));  // another account's
  EXPECT_TRUE(delete_by_player(*rig, {}, identity('a'), spare));
  EXPECT_EQ(rig->characters_for(identity('a')).size(), 1u);
}

}  // namespace
}  // namespace ks2::server::accounts
