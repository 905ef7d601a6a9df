// What a new player of the development world meets at its NPCs' pages: each page the start
// rules open for a quest's state, and the lines the player is offered there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/assets/vexa/vexa.h"
#include "client/assets/vfs.h"
#include "client/i18n/lookups.h"
#include "client/i18n/ui.h"
#include "client/ui/worldmap/window.h"
#include "client/world/petfollow.h"
#include "client/world/quests/conditions.h"
#include "client/world/quests/log.h"
#include "core/files.h"
#include "core/json.h"
#include "rules/common/data_dir.h"
#include "rules/encounters/tables.h"
#include "rules/items/bond.h"
#include "rules/items/catalog.h"
#include "rules/items/chests.h"
#include "rules/items/containers.h"
#include "rules/items/named.h"
#include "rules/items/shops.h"
#include "rules/lang/english.h"
#include "rules/maps/mapcontrol.h"
#include "rules/maps/walkmap.h"
#include "rules/postbox.h"
#include "server/combat/encounters.h"
#include "tests/support/i18n_fixture.h"
#include "tests/tools/walk_world.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/devworld_talk.h"

namespace ks2::test {
namespace {

using core::Json;
namespace q = client::world::quests;

Json npc_named(const std::string& name) {
  for (const Json& n : devkit::world::talk_npcs())
    if (n.value("name", std::string()) == name) return n;
  ADD_FAILURE() << "no NPC " << name;
  return Json::object();
}

// The labels a player reads on `page` of the NPC's dialogue.
std::vector<std::string> labels_on(const Json& npc, const std::string& page, const q::QuestLog& log) {
  std::vector<std::string> out;
  for (const Json& c : q::visible_choices(npc["dialogue"]["nodes"][page], log))
    out.push_back(c.value("label", std::string()));
  return out;
}

bool offers(const std::vector<std::string>& labels, const std::string& label) {
  return std::find(labels.begin(), labels.end(), label) != labels.end();
}

// Guard Tomas offers his trial's give-up only to a player on it, on the page his start rules
// open for the trial; never to a player who has not taken it or has done it.
TEST(DevWorldFirstHour, TheGuardsTrialIsGivenUpOnlyWhileItIsTaken) {
  const Json guard = npc_named("Guard Tomas");
  const std::string quit = "I give the trial up.";
  struct Case {
    std::optional<Json> entry;  // quest 2's record, nothing when not taken
    std::string opens;
    bool offered;
  };
  const std::vector<Case> cases{{std::nullopt, "post", false},
                                {Json{{"state", "active"}, {"stage", 0}}, "trial", true},
                                {Json{{"state", "completed"}, {"stage", 2}}, "post", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opens + (c.entry ? " " + c.entry->dump() : std::string(" none")));
    q::QuestLog log;
    if (c.entry) log.sync({{2, *c.entry}});
    const std::optional<std::string> start = q::resolve_start(guard["dialogue"], log, {});
    ASSERT_TRUE(start);
    EXPECT_EQ(*start, c.opens);
    EXPECT_EQ(offers(labels_on(guard, *start, log), quit), c.offered);
    EXPECT_FALSE(offers(labels_on(guard, "post", log), quit));
  }
}

Json world_table(const std::string& name) {
  return core::parse_json(core::read_file(walk_world() / "data" / name));
}

bool sells(std::int64_t shop, std::int64_t type) {
  const Json doc = world_table("shops.json");
  for (const Json& s : doc["shops"]) {
    if (s["id"] != shop) continue;
    for (const Json& row : s["items"])
      if (row["type"] == type) return true;
  }
  return false;
}

// What a new player is sent to find is on sale in the world: the God's Chest's key, the
// Carnelians Master Dorn combines, the Guild Shop's weekly War Fighter Potion, the Mail and
// the Red Rose.
TEST(DevWorldFirstHour, WhatTheItemsAskForIsSold) {
  namespace dw = devkit::world::detail;
  namespace items = rules::items;
  const struct {
    const char* what;
    std::int64_t shop, type;
  } rows[] = {{"a Master Key", dw::DEV_PEDLAR_SHOP, items::MASTER_KEYS[0]},
              {"a coarse Carnelian", dw::DEV_PEDLAR_SHOP, items::CARNELIAN_COARSE.front()},
              {"a War Fighter Potion", dw::DEV_GUILD_SHOP, items::WAR_FIGHTERS[0].first},
              {"the Mail a letter is written on", dw::DEV_GENERAL_STORE, rules::postbox::MAIL_ITEM},
              {"a Red Rose", dw::DEV_RING_SHOP, items::ROSES[0]}};
  for (const auto& r : rows) EXPECT_TRUE(sells(r.shop, r.type)) << r.what;
}

// Every shop of the world lists no more than its window's grid shows, so that each ware it
// lists can be bought.
TEST(DevWorldFirstHour, EveryShopListsNoMoreThanItsGridShows) {
  const Json doc = world_table("shops.json");
  ASSERT_FALSE(doc["shops"].empty());
  for (const Json& s : doc["shops"])
    EXPECT_LE(static_cast<std::int64_t>(s["items"].size()), rules::items::SHOP_SLOTS) << s["name"];
}

// The NPC the Carnelians' card names stands in the world under that name, on a map the
// world holds.
TEST(DevWorldFirstHour, TheCarnelianCombinerStandsInTheWorld) {
  const Json npcs = world_table("npcs.json")["npcs"];
  const auto dorn = std::find_if(npcs.begin(), npcs.end(),
                                 [](const Json& n) { return n["id"] == rules::items::CARNELIAN_NPC; });
  ASSERT_NE(dorn, npcs.end());
  EXPECT_EQ((*dorn)["name"], std::string(devkit::world::detail::DEV_CARNELIAN_NPC_NAME));
  EXPECT_TRUE(std::filesystem::exists(walk_world() / "map" / ((*dorn)["map"].get<std::string>() + ".map")));
}

// A shiny pet's sparkle sheet is in the world's packs where the pet reads it: several frames,
// each anchored at its bottom centre, so that the stars stand still from frame to frame.
TEST(DevWorldFirstHour, AShinyPetsSparkleSheetIsPacked) {
  namespace vexa = client::assets::vexa;
  namespace vfs = client::assets::vfs;
  vfs::PackFS packs(walk_world() / "Data");
  const vexa::MDAFile glow(packs.read(vfs::key_of(client::world::petfollow::GLOW)));
  ASSERT_GE(glow.size(), 2u);
  for (std::size_t i = 0; i < glow.size(); ++i) {
    const auto f = glow.decode(static_cast<std::int64_t>(i), vexa::UI_HUE_ROTATION);
    EXPECT_EQ(std::pair(f.anchor_x, f.anchor_y), std::pair(f.width / 2, f.height)) << i;
    EXPECT_EQ(f.height, client::world::petfollow::GLOW_NATIVE_H) << i;
  }
}

// Amberfield marks a doorway with a portal: the world map pins the tag of the strip beside it
// (the way to the Copperhill Mine) to the portal, and no other strip claims it.
TEST(DevWorldFirstHour, AnAmberfieldDoorwayClaimsItsPortalOnTheWorldMap) {
  namespace wm = client::ui::worldmap;
  const std::string bytes = core::read_file(walk_world() / "map" / "Map001.map");
  const auto control = rules::mapcontrol::parse_control(core::as_bytes(bytes), "Map001.map");
  const auto grid = rules::walkmap::parse_walkmap(core::as_bytes(bytes), "Map001");
  ASSERT_TRUE(grid);
  std::vector<wm::MapPoint> portals;
  for (const auto& p : control.placements) {
    std::string lower = p.asset;
    std::ranges::transform(lower, lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
    if (lower.starts_with(wm::PORTAL_SHEET)) portals.push_back({double(p.x), double(p.y)});
  }
  ASSERT_EQ(portals.size(), 1u);
  const wm::MapPoint portal = portals.front();
  std::vector<std::string> claimed;
  for (const auto& e : control.exits) {
    const auto centre = grid->event_center(e.event_id);
    if (!centre) continue;
    if (wm::_door_point(*centre, portals) == portal) claimed.push_back(e.dest_stem());
  }
  EXPECT_EQ(claimed, std::vector<std::string>{"Map034"});
  EXPECT_TRUE(portals.empty());
}

// Every follow-up a page's request may open is authored somewhere: a hand-over's pages for no
// room and for each of its outcomes, and the page after a forge's join; each names a page of
// the same NPC.
TEST(DevWorldFirstHour, EveryFollowUpPageOfARequestIsAuthoredAndLands) {
  Json npcs = devkit::world::talk_npcs();
  for (Json& n : devkit::world::detail::crafting_npcs()) npcs.push_back(std::move(n));
  std::vector<std::string> met;
  for (const Json& n : npcs) {
    const Json& nodes = n["dialogue"]["nodes"];
    const auto lands = [&](const std::string& what, const Json& key) {
      EXPECT_TRUE(key.is_string() && nodes.contains(key.get<std::string>())) << n["name"] << " " << what;
      met.push_back(what);
    };
    for (const auto& [k, page] : nodes.items()) {
      const Json choices = page.value("choices", Json::array());
      for (const Json& c : choices) {
        if (c.contains("full_goto")) lands("full_goto", c["full_goto"]);
        const Json outcomes = c.value("outcome_goto", Json::object());
        for (const auto& [outcome, key] : outcomes.items()) lands("outcome " + outcome, key);
        if (c.contains("forge_join") && c.contains("accept_goto")) lands("joined", c["accept_goto"]);
      }
    }
  }
  for (const char* want : {"full_goto", "outcome win", "outcome fail", "outcome max", "joined"})
    EXPECT_NE(std::ranges::find(met, want), met.end()) << want;
}

// A client in Spanish or Chinese that adopts the world's overlays, as the content sync hands
// them over, reads a whole interface line, a level template and a System line with an
// item's name in it in its language; the Chinese one also a map's label and a pet's name.
class DevWorldOverlays : public I18nTest {
 protected:
  void SetUp() override {
    I18nTest::SetUp();
    client::i18n::testing::reset_ui();
    // The world's tables, as a client of the development world reads them: the English item
    // names a System line's value is told by.
    rules::data_dir::set(walk_world() / "data");
    rules::items::testing::reset();
    rules::lang::set_item_catalog(rules::items::language_catalog);
  }
  void TearDown() override {
    client::i18n::testing::reset_ui();
    rules::lang::set_item_catalog({});
    rules::data_dir::reset();
    rules::items::testing::reset();
    I18nTest::TearDown();
  }
};

TEST_F(DevWorldOverlays, EachLanguageReadsTheFirstHoursLines) {
  namespace i18n = client::i18n;
  // Spanish keeps the names of things in English; the Chinese lettering translates them.
  const struct {
    std::string code, cancel, level, drop, field, hare;
  } cases[] = {
      {"es", "Cancelar", "Nivel 12", "Cae un objeto de misi\u00f3n: Red Potion.", "Amberfield",
       "Meadow Hare"},
      {"zh", "\u53d6\u6d88", "12\u7ea7",
       "\u6389\u843d\u4efb\u52a1\u7269\u54c1\uff1a\u7ea2\u8272\u836f\u6c34\u3002", "\u7425\u73c0\u539f",
       "\u8349\u539f\u91ce\u5154"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    i18n::testing::reset_lookups();
    i18n::testing::reset_ui();
    run_in(c.code);
    for (const char* source : {"ui", "server", "items", "maps", "pets"}) {
      const std::filesystem::path copy =
          walk_world() / "data" / "lang" / c.code / (std::string(source) + ".json");
      if (std::filesystem::exists(copy)) i18n::use_path(source, copy);
    }
    EXPECT_EQ(i18n::ui("Cancel"), c.cancel);
    EXPECT_EQ(i18n::ui("Level 12"), c.level);
    EXPECT_EQ(i18n::ui("A quest item drops: Red Potion."), c.drop);
    EXPECT_EQ(i18n::map_label("Map001", "Amberfield"), c.field);
    EXPECT_EQ(i18n::named("pets", "Meadow Hare"), c.hare);
  }
}

// Pine Hollow, the fields beside Amberfield, meets its wild packs at the tables' own rate, a
// walk of 1,400 to 3,600 pixels between two; the towns' streets (Amberfield, Harrowgate,
// Brightwater, the Smithy) meet none.
TEST(DevWorldFirstHour, TheFieldMeetsPacksAtTheTablesRateAndTheTownsNone) {
  const ScopedEnv tables("KS2_ENCOUNTERS_PATH", (walk_world() / "data" / "encounters.json").string());
  rules::encounters::testing::reset();
  for (int i = 0; i < 50; ++i) {
    const double walk = server::combat::next_encounter_distance(devkit::world::PINE_HOLLOW_MAP);
    EXPECT_GE(walk, 1400.0);
    EXPECT_LT(walk, 3600.0);
  }
  for (const std::int64_t town : {1, 2, 3, 38})
    EXPECT_EQ(server::combat::next_encounter_distance(town), 0.0) << town;
  rules::encounters::testing::reset();
}

}  // namespace
}  // namespace ks2::test
