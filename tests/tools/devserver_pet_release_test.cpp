// The pet page's Dismiss on the development server, over TLS, while the Vault has a PIN:
// the release carries no PIN and needs none for an unlocked pet; a pet locked behind the
// PIN stays on the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "client/headless/player.h"
#include "core/json.h"
#include "proto/codes.h"
#include "rules/bank.h"
#include "server/accounts/pets/pets.h"
#include "server/accounts/store/record.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_rig.h"
#include "tools/devserver/server.h"

namespace ks2::test {
namespace {

using core::Json;
namespace sa = server::accounts;

TEST(DevServerPetRelease, WithAVaultPinAnUnlockedPetIsDismissedAndALockedOneKept) {
  TempDir state;
  devserver::DevServer server(players_server(state.path()));
  auto p = dev_player(server, 60.0);
  p->wait_for("the pet table", [&] { return p->session().pets.size() >= 2; });
  // The Vault's PIN, as a teller sets it.
  ASSERT_TRUE(on_stored(server, ZAREDIR, [](sa::CharacterStore& s, const std::string& who) {
    return s
        .edit(who, ZAREDIR,
              [](Json& c) {
                c["bank"]["pin"] = rules::bank::make_pin("2468");
                return true;
              })
        .value_or(false);
  }));
  const auto uid_at = [&](std::size_t i) { return p->session().pets.at(i).uid; };
  const std::uint32_t kept = uid_at(0), dismissed = uid_at(1);
  const auto on_page = [&](std::uint32_t uid) {
    Json c = stored_record(server, ZAREDIR);
    return sa::find_pet(c, uid) != nullptr;
  };
  const auto listed = [&](std::uint32_t uid) {
    return std::ranges::any_of(p->session().pets, [&](const auto& pet) { return pet.uid == uid; });
  };
  LogCapture log;
  // The lock, from the pet page: the Vault has a PIN, so the pet is locked.
  ASSERT_TRUE(p->session().bank_request(rules::bank::ACTION_PET_LOCK, kept));
  p->wait_for("the lock", [&] {
    return std::ranges::any_of(p->session().pets,
                               [&](const auto& pet) { return pet.uid == kept && pet.locked(); });
  });
  // Dismiss on the locked pet is refused and the pet stays; on the unlocked one it goes.
  ASSERT_TRUE(p->session().pet_command(kept, proto::PET_CMD_RELEASE));
  p->wait_for("the locked pet's refusal",
              [&] { return log.contains("refused: A locked pet cannot be released."); });
  ASSERT_TRUE(p->session().pet_command(dismissed, proto::PET_CMD_RELEASE));
  p->wait_for("the release", [&] { return !listed(dismissed); });
  EXPECT_FALSE(on_page(dismissed));
  EXPECT_TRUE(on_page(kept));
  EXPECT_TRUE(listed(kept));
  EXPECT_FALSE(log.contains("wrong bank PIN"));
  p->quit();
}

}  // namespace
}  // namespace ks2::test
