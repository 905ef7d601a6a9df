// The Defiler on the development server, as a headless player asks it: served only while
// the character talks to the Defiler, each pick worked on the stored pet it names (the
// battle pet for uid 0) and refused with the rules' own words where the rules refuse it,
// nothing changed; a done pick shows in the pet table's rows and is kept in the state
// folder for the next start.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "client/headless/player.h"
#include "rules/defiler/defiler.h"
#include "rules/pets/crystals.h"
#include "server/serve/handlers/families.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tools/devserver/defiler.h"
#include "tools/devserver/pets.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

namespace headless = client::headless;
namespace defiler = rules::defiler;
namespace pr = rules::petres;
namespace ns = client::net::session;
using core::Json;

constexpr std::uint32_t CRITICAL = 17, COMBO = 20, NO_SUCH_UID = 99;

TEST(DevServerDefiler, PicksAreWorkedOnTheStoredPetOnlyAtTheDefiler) {
  test::TempDir state;
  std::int64_t char_id = 0;
  const Json major_critical_dmg{{"row", "critical"}, {"part", "dmg"}};
  {
    DevServer server(test::players_server(state.path()));
    headless::Options o = test::player_options(server);
    o.timeout = 60.0;
    headless::Player p(o);
    p.connect();
    p.log_in();
    char_id = p.enter().id;
    ns::Session& s = p.session();
    const auto fox = [&]() -> const rules::pets::Pet* {
      const auto& pets = s.pets;
      const auto it = std::ranges::find(pets, DEV_FOX_UID, &rules::pets::Pet::uid);
      return it == pets.end() ? nullptr : &*it;
    };
    p.wait_for("the pet table", [&] { return fox() != nullptr; });
    const struct {
      const char* what;
      bool at_defiler;  // talked to first
      std::uint32_t uid, slot, row, part;
      std::uint32_t code;
      std::string text;
      Json picks;  // the fox's after
    } rows[] = {
        {"a pick at no NPC", false, DEV_FOX_UID, defiler::MAJOR, CRITICAL, defiler::PART_DMG, pr::ACK_REFUSED,
         std::string(server::serve::NOT_WORKED_HERE), Json::object()},
        {"the battle pet, a hare", true, 0, defiler::MAJOR, CRITICAL, defiler::PART_DMG, pr::ACK_REFUSED,
         std::string(defiler::REFUSE_TIER), Json::object()},
        {"a pet not owned", false, NO_SUCH_UID, defiler::MAJOR, CRITICAL, defiler::PART_DMG, pr::ACK_REFUSED,
         std::string(defiler::REFUSE_NO_PET), Json::object()},
        {"the fox's Major", false, DEV_FOX_UID, defiler::MAJOR, CRITICAL, defiler::PART_DMG, pr::ACK_OK,
         "+30 Critical Dmg", Json{{"major", major_critical_dmg}}},
        {"the same row for the Minor", false, DEV_FOX_UID, defiler::MINOR, CRITICAL, defiler::PART_RATE,
         pr::ACK_REFUSED, std::string(defiler::REFUSE_SAME), Json{{"major", major_critical_dmg}}},
        {"no such row", false, DEV_FOX_UID, defiler::MINOR, defiler::NO_ROW, defiler::PART_RATE,
         pr::ACK_REFUSED, std::string(defiler::REFUSE_ROW), Json{{"major", major_critical_dmg}}},
        {"the fox's Minor", false, DEV_FOX_UID, defiler::MINOR, COMBO, defiler::PART_DMG, pr::ACK_OK,
         "+2 Combo Count",
         Json{{"major", major_critical_dmg}, {"minor", Json{{"row", "combo"}, {"part", "dmg"}}}}},
    };
    for (const auto& row : rows) {
      SCOPED_TRACE(row.what);
      if (row.at_defiler) {
        ASSERT_TRUE(s.talk(DEV_DEFILER));
      }
      (void)s.poll_pet_stone_acks();
      ASSERT_TRUE(s.request_pet_defile(row.slot, row.row, row.part, row.uid));
      std::optional<ns::StoneAck> ack;
      p.wait_for("the Defiler's answer", [&] {
        for (auto& a : s.poll_pet_stone_acks()) {
          if (a.action == defiler::ACTION_DEFILE) ack = a;
        }
        return ack.has_value();
      });
      EXPECT_EQ(ack->code, row.code);
      EXPECT_EQ(ack->text, row.text);
      const Json want = row.picks;
      p.wait_for("the fox's picks in the pet table", [&] { return fox() && fox()->defiled == want; });
    }
    p.quit();
  }
  // The store read again, as the next start reads it.
  ServerCore core(test::test_core(state.path()));
  const Json defiled = core.call([&] {
    const auto found = core.characters().record_by_id(Json(char_id));
    if (!found) return Json();
    for (const Json& pet : (*found->second)["pets"]) {
      if (pet.value("uid", 0) == static_cast<int>(DEV_FOX_UID)) return pet.value("defiled", Json());
    }
    return Json();
  });
  EXPECT_EQ(defiled,
            (Json{{"major", major_critical_dmg}, {"minor", Json{{"row", "combo"}, {"part", "dmg"}}}}));
}

}  // namespace
}  // namespace ks2::devserver
