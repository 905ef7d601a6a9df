// The development world's tables read back: every data table reads through the client's
// or the rules' own reader from the world's table folder, naming only art and places the
// world holds.
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "client/assets/audio.h"
#include "client/assets/cursor.h"
#include "client/assets/decoders.h"
#include "client/assets/vexa/vexa.h"
#include "client/assets/vfs.h"
#include "client/assets/zip.h"
#include "client/screens/world/world.h"
#include "client/world/battle/animspeed.h"
#include "client/world/battle/battleaudio.h"
#include "client/world/battle/skill_effect.h"
#include "client/world/charsprite.h"
#include "client/world/cover.h"
#include "client/world/mapfile.h"
#include "client/world/npc.h"
#include "client/world/quests/defs.h"
#include "client/world/shopbar.h"
#include "client/world/statusfx.h"
#include "core/files.h"
#include "core/text.h"
#include "rules/announcements.h"
#include "rules/charnames.h"
#include "rules/chat/chat.h"
#include "rules/chat/filter.h"
#include "rules/chat/moderators.h"
#include "rules/common/data_dir.h"
#include "rules/common/filewatch.h"
#include "rules/deific/board.h"
#include "rules/encounters/tables.h"
#include "rules/events/gamblers.h"
#include "rules/events/levels.h"
#include "rules/events/table.h"
#include "rules/forging/costs.h"
#include "rules/forging/rules.h"
#include "rules/forging/trade.h"
#include "rules/gems/sockets.h"
#include "rules/gems/table.h"
#include "rules/gm.h"
#include "rules/guilds/gods.h"
#include "rules/guildwar/arena.h"
#include "rules/holy/rules.h"
#include "rules/items/catalog.h"
#include "rules/items/chests.h"
#include "rules/items/families.h"
#include "rules/items/mall.h"
#include "rules/items/restore.h"
#include "rules/items/sacks.h"
#include "rules/items/shops.h"
#include "rules/lang/english.h"
#include "rules/lang/lang.h"
#include "rules/maps/walkmap.h"
#include "rules/maps/zones.h"
#include "rules/marriage/rules.h"
#include "rules/mentor/pools.h"
#include "rules/mines/mining.h"
#include "rules/mines/table.h"
#include "rules/pets/pets.h"
#include "rules/postbox.h"
#include "rules/quests/definitions.h"
#include "rules/quests/hunt.h"
#include "rules/quiz.h"
#include "rules/rumors/rumors.h"
#include "rules/shapeshift/forms.h"
#include "rules/shapeshift/gifts.h"
#include "rules/skills/skills.h"
#include "rules/survival/survival.h"
#include "rules/titles.h"
#include "server/accounts/prizes/tolls.h"
#include "server/combat/constants.h"
#include "server/combat/encounters.h"
#include "tests/support/build_paths.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devworld_fixture.h"
#include "tests/tools/walk_world.h"
#include "tools/devkit/devworld.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/devworld_talk.h"
#include "tools/devserver/guard.h"
#include "tools/devserver/roster.h"
#include "tools/devserver/world.h"

namespace ks2::test {
namespace {

namespace fs = std::filesystem;
namespace world = devkit::world;
namespace vfs = client::assets::vfs;

// The tables, each read by the client's own reader from the world's table folder (as the
// client reads them when KS2_DATA_DIR names it).
class DevWorldTables : public DevWorld {
 protected:
  void SetUp() override {
    forget();
    rules::data_dir::set(out() / world::TABLE_DIR);
  }
  void TearDown() override {
    forget();
    rules::data_dir::reset();
  }
  static void forget() {
    rules::filewatch::testing::reset();
    rules::items::testing::reset();
    rules::skills::testing::reset();
    rules::titles::testing::reset();
    rules::pets::reset_cache();
    rules::holy::reset_cache();
    rules::quests::testing::reset();
    rules::shapeshift::testing::reset();
    rules::survival::testing::reset();
    rules::zones::testing::reset();
    client::world::npc::testing::reset();
  }
  static std::string table(const std::string& name) { return core::read_file(out() / "data" / name); }
  static bool holds(const std::string& member_name) {
    for (const auto& p : *packs_)
      for (const auto& m : p.members)
        if (vfs::lower(m) == vfs::lower(member_name)) return true;
    return false;
  }
  static rules::walkmap::WalkMap grid(const std::string& stem) {
    auto walk = rules::walkmap::parse_walkmap(core::as_bytes(member("map/" + stem + ".map")), stem);
    if (!walk) throw std::runtime_error("no grid in " + stem);
    return *walk;
  }
  ScopedEnv skills_path_{"KS2_SKILLS_PATH", std::nullopt};
  ScopedEnv zones_path_{"KS2_ZONES_PATH", std::nullopt};
};

TEST_F(DevWorldTables, EveryTableWrittenHasItsReaderHere) {
  // A table the generator gains must gain its read-back below.
  const std::vector<std::string> checked{"anim_speed.json",
                                         "announcements.json",
                                         "battle_audio.json",
                                         "encounters.json",
                                         "events.json",
                                         "exp_scale.json",
                                         "forging.json",
                                         "gear.json",
                                         "gems.json",
                                         "gms.json",
                                         "holy.json",
                                         "hurricane_spots.json",
                                         "items.json",
                                         "lang/es/npcs.json",
                                         "lang/es/server.json",
                                         "lang/es/ui.json",
                                         "lang/zh/items.json",
                                         "lang/zh/maps.json",
                                         "lang/zh/pets.json",
                                         "lang/zh/server.json",
                                         "lang/zh/ui.json",
                                         "mall.json",
                                         "mines.json",
                                         "monsters.json",
                                         "npcs.json",
                                         "pets.json",
                                         "quests.json",
                                         "redeem.json",
                                         "rumors.json",
                                         "shapes.json",
                                         "shops.json",
                                         "skill_fx.json",
                                         "skills.json",
                                         "slurs.json",
                                         "stall.json",
                                         "status_fx.json",
                                         "survival.json",
                                         "titles.json",
                                         "wednesday_answers.json",
                                         "wednesday_questions.json",
                                         "zones.json"};
  EXPECT_EQ(world::table_names(), checked);
  std::vector<std::string> on_disk;
  for (const auto& e : fs::recursive_directory_iterator(out() / "data")) {
    const std::string rel = fs::relative(e.path(), out() / "data").generic_string();
    if (e.is_regular_file() && !rel.starts_with(std::string(world::COVER_DIR) + "/")) on_disk.push_back(rel);
  }
  std::sort(on_disk.begin(), on_disk.end());
  EXPECT_EQ(on_disk, checked);
  // The Spanish translation names pages and words the NPC table holds.
  const rules::lang::DocumentPtr spanish = rules::lang::parse(table("lang/es/npcs.json"));
  const rules::lang::Catalogue english = rules::lang::english("npcs", out() / "data");
  ASSERT_FALSE(spanish->by_id.entries().empty());
  for (const auto& [sid, text] : spanish->by_id.entries()) EXPECT_TRUE(english.find(sid)) << sid;
  for (const auto& entry : spanish->by_text.entries()) {
    const std::string& words = entry.first;
    const bool used = std::any_of(english.entries().begin(), english.entries().end(),
                                  [&](const auto& e) { return e.second == words; });
    EXPECT_TRUE(used) << words;
  }
  // The developer account and the developer character's name on the moderators' list.
  ScopedEnv gms{"KS2_GMS_PATH", std::nullopt};
  rules::chat::testing::reload_settings();
  EXPECT_TRUE(rules::gm::is_gm_account(world::detail::DEV_GM_ACCOUNT));
  EXPECT_FALSE(rules::gm::is_gm_account(devserver::DEV_ACCOUNT));
  EXPECT_TRUE(rules::chat::gm_names().contains(core::text::lower(rules::charnames::DEVELOPER_NAME)));
  // The chat filter's placeholder word: a line that says it, and a name that holds it.
  ScopedEnv slurs{"KS2_SLURS_PATH", std::nullopt};
  ScopedEnv slurs_live{"KS2_SLURS_LIVE_PATH", std::nullopt};
  rules::chat::testing::reload_settings();
  rules::chat::clear_slurs_cache();
  const std::string listed(world::detail::DEV_LISTED_WORD);
  EXPECT_TRUE(rules::chat::has_slur("well " + listed + " then"));
  EXPECT_TRUE(rules::chat::name_has_slur("Ab" + listed));
  EXPECT_FALSE(rules::chat::has_slur("well met"));
  rules::chat::clear_slurs_cache();
  // The ticker's lines and interval, and the default wording of every System line.
  ScopedEnv announcements{"KS2_ANNOUNCEMENTS_PATH", std::nullopt};
  rules::announcements::testing::reset_caches();
  const rules::announcements::Ticker ticker = rules::announcements::ticker();
  EXPECT_EQ(ticker.lines.size(), 3u);
  EXPECT_EQ(ticker.every, world::detail::DEV_TICKER_SECONDS);
  EXPECT_TRUE(rules::announcements::texts()->empty());
  rules::announcements::testing::reset_caches();
}

// Marlo's stall table reads back through the development server's reader, every row an
// item of the item tables.
TEST_F(DevWorldTables, TheStallTableListsItemsTheCatalogKnows) {
  const devserver::StallListing stall = devserver::parse_stall(table("stall.json"));
  ASSERT_EQ(stall.items.size(), 3u);
  EXPECT_EQ(stall.items[0], (devserver::StallListing::Item{7001, 10, 15}));
  for (const auto& row : stall.items) EXPECT_TRUE(rules::items::get(row.type)) << row.type;
  ASSERT_TRUE(stall.pet);
  EXPECT_EQ(stall.pet->name, "Bramble");
  EXPECT_EQ(stall.pet->price, 900);
}

TEST_F(DevWorldTables, NpcsStandOnOpenGroundOfTheirZonesWithSheetsThePacksHold) {
  namespace npc = client::world::npc;
  const auto all = npc::all_npcs();
  ASSERT_GE(all->size(), 3u);
  std::set<std::string> stems;
  for (const auto& z : world::zones()) stems.insert(z.stem);
  std::set<std::string> peopled;
  for (const auto& n : *all) {
    EXPECT_FALSE(n->name_en.empty()) << n->npc_id;
    EXPECT_TRUE(holds(n->rel())) << n->name_en << " wears " << n->rel();
    ASSERT_TRUE(stems.count(n->map_stem)) << n->name_en << " stands in " << n->map_stem;
    const auto g = grid(n->map_stem);
    const auto cell = g.cell_of(static_cast<double>(n->x), static_cast<double>(n->y));
    EXPECT_TRUE(g.cell_walkable(cell.c, cell.r)) << n->name_en << " at " << n->x << "," << n->y;
    EXPECT_FALSE(g.cells()[static_cast<std::size_t>(cell.r * g.cols() + cell.c)] & rules::walkmap::EVENT_FLAG)
        << n->name_en << " stands on an exit strip";
    EXPECT_TRUE(n->dialogue.contains("nodes")) << n->name_en;
    peopled.insert(n->map_stem);
  }
  EXPECT_EQ(peopled, stems);  // every zone has somebody in it
  EXPECT_FALSE(npc::npcs_for_map(rules::zones::map_stem_for_zone(rules::zones::start_zone())).empty());
}

// The spots the server sets a character down at in the home town (after a lost fight, out
// of the war) lie on open ground of the written map.
TEST_F(DevWorldTables, TheHomeTownsSetDownSpotsAreOpenGround) {
  struct Spot {
    const char* what;
    std::int64_t map;
    double x, y;
  };
  const Spot spots[] = {
      {"revive point", server::combat::REVIVE_POINT.map, static_cast<double>(server::combat::REVIVE_POINT.x),
       static_cast<double>(server::combat::REVIVE_POINT.y)},
      {"war's way home", rules::guildwar::HOME.map, rules::guildwar::HOME.x, rules::guildwar::HOME.y},
  };
  for (const Spot& s : spots) {
    char stem[16];
    std::snprintf(stem, sizeof stem, "Map%03d", static_cast<int>(s.map));
    const auto g = grid(stem);
    const auto cell = g.cell_of(s.x, s.y);
    EXPECT_TRUE(g.cell_walkable(cell.c, cell.r)) << s.what;
  }
}

// The first view of the start zone: the character at the middle of the field over the
// spawn. The names and sheet tags of the NPCs in view must not run into one another, into
// a figure, nor under the portrait, the minimap or the bottom bar.
TEST_F(DevWorldTables, TheLabelsOfTheFirstViewStayApartAndClearOfTheHud) {
  namespace npc = client::world::npc;
  struct Box {
    std::string what;
    SDL_Rect r;
  };
  const auto overlap = [](const SDL_Rect& a, const SDL_Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
  };
  // Lettering about 7 pixels a character; figures 64 x 96 with their feet at (32, 92).
  const auto text_box = [](const std::string& t, int cx, int top) {
    const int w = static_cast<int>(t.size()) * 7;
    return SDL_Rect{cx - w / 2, top, w, 14};
  };
  const std::vector<Box> hud{{"the portrait", {0, 0, 195, 105}},
                             {"the minimap", {636, 0, 164, 80}},
                             {"the bottom bar", {0, 535, 800, 65}}};
  // The character, and its pet where it first stands beside it.
  std::vector<Box> figures{{"the character", {368, 208, 64, 96}}, {"the pet", {430, 268, 64, 96}}};
  std::vector<Box> labels{{"the character's name", text_box("Recruit", 400, 318)},
                          {"the pet's name", text_box("ZarEdir's Pet", 462, 382)}};
  const auto [sx, sy] = client::screens::world::DEFAULT_SPAWN;
  for (const auto& n : npc::npcs_for_map(rules::zones::map_stem_for_zone(rules::zones::start_zone()))) {
    const int x = static_cast<int>(n->x - static_cast<std::int64_t>(sx)) + 400;
    const int y = static_cast<int>(n->y - static_cast<std::int64_t>(sy)) + 300;
    const SDL_Rect figure{x - 32, y - 92, 64, 96};
    if (!overlap(figure, {0, 0, 800, 600}) || x < 32 || x > 768) continue;  // out of view or cut by its edge
    figures.push_back(Box{n->name_en, figure});
    labels.push_back(Box{n->name_en + "'s name", text_box(n->name_en, x, y + 20)});
    labels.push_back(Box{n->name_en + "'s tag", SDL_Rect{x - 30, y - 92, 56, 14}});
  }
  ASSERT_GE(figures.size(), 8u);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    for (const Box& h : hud) EXPECT_FALSE(overlap(labels[i].r, h.r)) << labels[i].what << " under " << h.what;
    for (std::size_t j = i + 1; j < labels.size(); ++j)
      EXPECT_FALSE(overlap(labels[i].r, labels[j].r)) << labels[i].what << " runs into " << labels[j].what;
    for (const Box& f : figures) {
      const bool own = labels[i].what.rfind(f.what, 0) == 0;
      if (!own) {
        EXPECT_FALSE(overlap(labels[i].r, f.r)) << labels[i].what << " runs into " << f.what;
      }
    }
  }
  for (const Box& f : figures)
    for (const Box& h : hud) EXPECT_FALSE(overlap(f.r, h.r)) << f.what << " under " << h.what;
}

// The general store reads through the shop rules: every row a generated item at its price,
// and last the Mail a letter is written on.
TEST_F(DevWorldTables, TheGeneralStoreSellsTheGeneratedItems) {
  const auto shop = rules::items::shop(world::detail::DEV_GENERAL_STORE);
  ASSERT_TRUE(shop);
  EXPECT_EQ(shop->name, "Amberfield General Store");
  EXPECT_FALSE(shop->war);
  ASSERT_EQ(shop->items.size(), 7u);
  EXPECT_EQ(shop->items.back().type, rules::postbox::MAIL_ITEM);
  for (const auto& row : shop->items) {
    EXPECT_TRUE(rules::items::exists(row.type)) << row.type;
    EXPECT_GT(row.price, 0) << row.type;
  }
  EXPECT_EQ(shop->items.front().price, 30);
  // The Buyer pays no more for a potion than the store sells it for.
  EXPECT_EQ(rules::items::sell_price(shop->items.front().type), 30);
}

// The ring seller's stall sells the ring the wedding priest asks for, at its price, first of
// its wares (the rose, the Teleport Crystal and the Dragon Rock after it).
TEST_F(DevWorldTables, TheRingSellerSellsTheEngagementRing) {
  const auto shop = rules::items::shop(world::detail::DEV_RING_SHOP);
  ASSERT_TRUE(shop);
  ASSERT_EQ(shop->items.size(), 4u);
  EXPECT_EQ(shop->items.front().type, rules::marriage::RING);
  EXPECT_EQ(shop->items.front().price, rules::marriage::RING_PRICE);
  EXPECT_TRUE(rules::items::exists(rules::marriage::RING));
}

TEST_F(DevWorldTables, TheHolyRulesReadWithoutAProblem) {
  std::vector<std::string> problems;
  const auto tuned = rules::holy::Rules::from_document(core::parse_json(table("holy.json")), problems);
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(*rules::holy::rules(), tuned);
  EXPECT_EQ(tuned.neglect_top_odds, 0.25);
  EXPECT_TRUE(tuned.distinct_elements);
}

TEST_F(DevWorldTables, SurvivalAndShapesRead) {
  const rules::survival::Table survival = rules::survival::parse_table(table("survival.json"));
  ASSERT_EQ(survival.tiers.size(), 3u);
  EXPECT_EQ(rules::survival::tier_of_round(11)->name, "Senior Survival Test");
  EXPECT_EQ(rules::survival::ladder(10), 353422);
  EXPECT_EQ(rules::survival::bank_for(11, 11), 71820);
  EXPECT_EQ(rules::survival::bank_for(1, 30), 13070684);
  EXPECT_EQ(rules::survival::fight_for(30), 9147);

  const rules::shapeshift::Table shapes = rules::shapeshift::parse_table(table("shapes.json"));
  ASSERT_FALSE(shapes.potions.empty());
  for (const auto& [id, row] : rules::shapeshift::potions()) {
    EXPECT_TRUE(holds(client::world::npc::world_sheet(*row->file))) << id << " wears " << *row->file;
  }
  for (const auto& [gift, entry] : shapes.gifts)
    EXPECT_FALSE(rules::shapeshift::gift_rows(gift).empty()) << gift;
  EXPECT_TRUE(rules::shapeshift::form_for("Meadow Warden"));
}

TEST_F(DevWorldTables, TitlesItemsSkillsPetsAndQuestsRead) {
  const rules::titles::Table titles = rules::titles::parse(table("titles.json"));
  EXPECT_TRUE(titles.parsed);
  EXPECT_EQ(titles.by_id.size(), 16u + 4u * 13u)
      << "nine of their own, the vanity rumours' four, the Deific tiers' three and a forger's rank "
         "for each trade and level";
  // Every trade at every forging level has its rank, so a forger wears one.
  for (const std::string_view trade : rules::forging::TYPES)
    for (std::int64_t level = 1; level <= rules::forging::MAX_LEVEL; ++level)
      EXPECT_EQ(std::ranges::count_if(titles.by_id,
                                      [&](const auto& e) {
                                        const core::Json& f = core::member(e.second, "forging");
                                        return f.is_object() && f.value("type", "") == trade &&
                                               f.value("level", 0) == level;
                                      }),
                1)
          << trade << " " << level;
  for (const auto& [tier, title] : rules::deific::TITLES)
    EXPECT_EQ(rules::titles::title_name(title), rules::deific::TIER_NAMES.at(tier)) << title;
  EXPECT_EQ(rules::titles::title_name(1), "Wanderer");
  EXPECT_EQ(rules::titles::title_name(rules::rumors::title_of(22002)), "Heartbreaker");
  EXPECT_EQ(rules::titles::title_line(3, "Oakshield"), "Oakshield Founder");
  EXPECT_EQ(rules::titles::title_color(2), (rules::titles::Rgb{255, 190, 90}));

  // Items: the imported table holds them, none hidden by an authored entry, each icon a
  // frame of the item sheet.
  const auto items = rules::items::parse_table(table("items.json"), "items.json");
  // The Gripesack, the Pickaxe, the five items whose use asks first, the blade's diamond, the Survival
  // Scroll, the Magical Crystal, the Great Warden Draught, the errand's Road Stone, the Goblin Ear,
  // the Raiders' Banner, the crafting items, the chest, key and box the server opens, the ring, the Guild
  // Shop's Phoenix Stone, the Dispel Potion, the Mail a letter is written on, the Christmas pieces, the Honor
  // Fragments, the Gem Trackers, the steward's and pedlar's wares and the gems a mine hands out
  // that no other part names.
  const auto mined = std::ranges::count_if(
      items, [](const auto& e) { return e.second->desc == world::detail::DEV_MINED_GEM_DESC; });
  EXPECT_GT(mined, 0);
  ASSERT_EQ(items.size(), 23u + world::detail::crafting_items().size() + world::detail::event_items().size() +
                              world::detail::christmas_items().size() + world::detail::deific_items().size() +
                              world::detail::hunt_items().size() + world::detail::steward_items().size() +
                              static_cast<std::size_t>(mined));
  const std::size_t icons = client::assets::vexa::MDAFile(member("system/Item.MDA")).size();
  for (std::int64_t type : {7001, 7002, 7003, 7004, 7005, 49006, 49196, 10000, 49156, 7021, 7022, 7023, 7024,
                            7030, 35001, static_cast<int>(rules::postbox::MAIL_ITEM)}) {
    const rules::items::EntryPtr* imported = rules::items::imported()->find(type);
    ASSERT_TRUE(imported) << type;
    const auto entry = rules::items::get(type);
    EXPECT_EQ(entry, *imported) << type << " is hidden by an authored entry";
    ASSERT_TRUE(entry->icon);
    EXPECT_LT(static_cast<std::size_t>(*entry->icon), icons) << type;
  }
  EXPECT_EQ(rules::items::get(7001)->name, "Red Potion");
  EXPECT_EQ(rules::items::get(49196)->name, "Gripesack");
  EXPECT_TRUE(rules::items::is_sack(49196));
  // The potions restore HP; the scroll is the game's own type.
  EXPECT_EQ(rules::items::restore(7001), (rules::items::RestoreBlock{150, 0, 0, 0}));
  EXPECT_EQ(rules::items::restore(7005), (rules::items::RestoreBlock{400, 0, 0, 0}));

  const auto skills = rules::skills::parse_catalog(table("skills.json"));
  EXPECT_EQ(skills.error, "");
  ASSERT_TRUE(rules::skills::get(std::int64_t{2}));
  EXPECT_EQ(rules::skills::kind_of(*rules::skills::get(std::int64_t{2})), "heal");
  // The class's three, then the practice fight's casts of ranks II to IV, its drain and its
  // poison, and the developer character's other twelve: every skill its record holds is known.
  EXPECT_EQ(rules::skills::catalog().size(), 21u);
  // A fresh character can cast a poison, whose card in the skill list reads its turns and
  // its tick.
  const rules::skills::Levels fresh = rules::skills::loadout(core::Json{{"class", 1}, {"gender", 0}});
  const auto poison = std::ranges::find_if(
      fresh, [](const auto& s) { return !rules::skills::poison_line(s.first, s.second).empty(); });
  ASSERT_NE(poison, fresh.end()) << "no poison among the skills a fresh character casts";
  EXPECT_EQ(rules::skills::turns_line(poison->first, poison->second), "Lasts 2 turns");
  EXPECT_EQ(rules::skills::poison_line(poison->first, poison->second), "4.7% of max HP a turn");
  for (const auto& [skill, level] : rules::gm::SKILLS) EXPECT_TRUE(rules::skills::get(skill)) << skill;
  ASSERT_TRUE(rules::skills::get(std::int64_t{7}));
  EXPECT_EQ(rules::skills::kind_of(*rules::skills::get(std::int64_t{7})), "drain");

  const auto pets = rules::pets::SpeciesTable::parse(table("pets.json"));
  ASSERT_FALSE(pets.empty());
  for (const auto& species : pets.entries()) {
    EXPECT_TRUE(holds(client::world::npc::world_sheet(species->value("file", std::int64_t{0}))))
        << species->value("name", "");
  }
  EXPECT_EQ(rules::pets::load()->entries().size(), pets.entries().size());
  // The Star Hare names no skills: a fresh one casts the pets' common skill, which no
  // character's loadout holds.
  const auto star = pets.find(world::detail::DEV_STAR_HARE);
  ASSERT_TRUE(star);
  const core::Json hare{{"species", world::detail::DEV_STAR_HARE}, {"level", 1}};
  EXPECT_EQ(rules::skills::pet_loadout(hare, *star), (rules::skills::Levels{{9, 1}}));
  EXPECT_EQ(rules::skills::pet_rows(hare, *star), (std::vector<rules::skills::Int>{9}));
  for (const auto& [skill, level] : fresh) EXPECT_NE(skill, 9) << "a pet's skill in a character's loadout";

  const auto quests = rules::quests::parse_defs(table("quests.json"));
  // The elder's call to arms the eighth, the Deific quest the ninth, the gods' challenge the
  // tenth, the Vedor Ive the eleventh, the mine's hunt the twelfth, the herbalist's dragon
  // seal the thirteenth, the watch's lanterns (a party's errand) the fourteenth, the Harvest
  // Fair's own quest the fifteenth, Guard Tomas's bounty the sixteenth, Captain Hale's
  // raiders (a party's win) the seventeenth, the headquarters sweep the eighteenth and a
  // Master's own the nineteenth.
  ASSERT_EQ(quests.size(), 19u);
  // The client reads the same chain; the errand's question stop names a question the
  // questions table holds.
  EXPECT_EQ(client::world::quests::parse_quests_text(table("quests.json")).size(), quests.size());
  const auto question = rules::quiz::question(core::Json(rules::quiz::code(0)));
  ASSERT_TRUE(question);
  EXPECT_EQ(question->at("choices").size(), 3u);
  EXPECT_EQ(rules::quests::stage_count(1), 1);
  // A talk stage names an NPC of the table.
  const auto stage = rules::quests::stage_def(1, 0);
  ASSERT_TRUE(stage);
  const std::int64_t who = stage->value("npc", std::int64_t{0});
  const auto npcs = client::world::npc::all_npcs();
  EXPECT_TRUE(std::any_of(npcs->begin(), npcs->end(), [&](const auto& n) { return n->npc_id == who; }));
}

TEST_F(DevWorldTables, TheMallSellsGeneratedItems) {
  std::size_t rows = 0;
  for (std::int64_t tab = 0; tab < 5; ++tab) {
    for (const auto& [type, row] : rules::items::mall_stock(tab)) {
      EXPECT_TRUE(rules::items::exists(type)) << type;
      ++rows;
    }
  }
  EXPECT_EQ(rows, 6u);
  EXPECT_EQ(rules::items::mall_row(0, world::detail::DEV_ITEM_FIRST)->gold, 5);
  EXPECT_TRUE(rules::items::mall_row(3, world::detail::DEV_ITEM_FIRST + 3)->soon);
}

TEST_F(DevWorldTables, GemAndForgingRulesReadWhole) {
  std::vector<std::string> problems;
  EXPECT_EQ(rules::gems::parse_rules(table("gems.json"), problems), rules::gems::Rules::defaults());
  // The forging rules' own, but for the first craft's gold, which a development purse pays.
  rules::forging::Rules forging = rules::forging::Rules::defaults();
  forging.craft_gold[1] = world::detail::DEV_FIRST_CRAFT_GOLD;
  EXPECT_EQ(rules::forging::parse_rules(table("forging.json"), problems), forging);
  EXPECT_TRUE(problems.empty());
  rules::forging::testing::reset();
  EXPECT_EQ(rules::forging::level_for_exp(50000), 13);
  rules::forging::testing::reset();
  // The ore ladder's names, from the first ore to the holy stone.
  EXPECT_EQ(rules::items::get(31002)->name, "Small Iron Ore");
  EXPECT_EQ(rules::items::get(31010)->name, "Big Gold Ore");
  EXPECT_EQ(rules::items::get(31011)->name, "Small Dragon Stone");
  EXPECT_EQ(rules::items::get(31014)->name, "Super Dragon Stone");
}

TEST_F(DevWorldTables, TheElderIdlesFasterAndTheBattleSheetsHaveSounds) {
  namespace battle = client::world::battle;
  const battle::animspeed::Table speeds = battle::animspeed::_parse(table("anim_speed.json"));
  ASSERT_EQ(speeds.size(), 1u);
  const auto npcs = client::world::npc::all_npcs();
  const auto elder =
      std::find_if(npcs->begin(), npcs->end(), [](const auto& n) { return n->npc_id == 9001; });
  ASSERT_NE(elder, npcs->end());
  ASSERT_TRUE(speeds.count((*elder)->file));
  EXPECT_EQ(speeds.at((*elder)->file).speeds,
            (std::vector<std::pair<std::string, double>>{{"world_idle", 2.0}}));
  // Nobody else wears the elder's sheet.
  EXPECT_EQ(
      std::count_if(npcs->begin(), npcs->end(), [&](const auto& n) { return n->file == (*elder)->file; }), 1);

  const battle::battleaudio::Table sounds = battle::battleaudio::_parse(table("battle_audio.json"));
  for (std::int64_t sheet : {1, 2, 3, 4, 5, 6, 7, 8, 101}) {
    ASSERT_TRUE(sounds.count(sheet)) << sheet;
    EXPECT_FALSE(sounds.at(sheet).empty()) << sheet;
  }
  EXPECT_EQ(sounds.at(101).front().repeat, 2);
}

TEST_F(DevWorldTables, TheFieldHasAChiefAndABossAndTheGodsFightTracksTheChallenger) {
  const ScopedEnv encounters{"KS2_ENCOUNTERS_PATH", std::nullopt};
  const ScopedEnv chief{"KS2_WILD_CHIEF_CHANCE", "1"};
  const ScopedEnv boss{"KS2_WILD_BOSS_CHANCE", "1"};
  rules::encounters::testing::reset();
  const server::combat::Party pack =
      server::combat::roll_encounter(world::PINE_HOLLOW_MAP, 5, false, 1, true);
  ASSERT_EQ(pack.size(), server::combat::MAX_PARTY);
  EXPECT_EQ(pack.front().value("name", std::string()), "Old Bramblehorn");
  for (std::size_t i = 1; i < pack.size(); ++i) {
    const std::string name = pack[i].value("name", std::string());
    EXPECT_TRUE(name == "Bramble Hog" || name == "Goblin Chief") << name;
  }
  for (const auto& [level, met] : {std::pair{12, 12}, std::pair{35, 20}}) {
    for (const core::Json& m : server::combat::roll_scripted_fight(
             rules::guilds::GODS[devkit::world::detail::DEV_GOD].fight, level))
      EXPECT_EQ(m.value("level", 0), met);
  }
  rules::encounters::testing::reset();
}

// Grumbleroot's drills write a fight each of the other ways: two rows with a centre and
// without, a drawn count, and a written pack with an empty cell whose levels are rolled.
// Each is offered on his pages, and the server's roll lays each out as written.
TEST_F(DevWorldTables, GrumblerootsDrillsWriteEachFormOfAFight) {
  namespace dw = devkit::world::detail;
  const ScopedEnv encounters{"KS2_ENCOUNTERS_PATH", std::nullopt};
  rules::encounters::testing::reset();
  const auto npcs = client::world::npc::all_npcs();
  const auto boss =
      std::find_if(npcs->begin(), npcs->end(), [](const auto& n) { return n->npc_id == dw::DEV_BOSS_NPC; });
  ASSERT_NE(boss, npcs->end());
  std::set<std::int64_t> offered;
  for (const auto& [key, page] : (*boss)->dialogue.at("nodes").items())
    for (const core::Json& c : page.value("choices", core::Json::array()))
      if (c.contains("start_fight")) offered.insert(c["start_fight"].get<std::int64_t>());
  const std::set<std::int64_t> drills{dw::DEV_ROWS_CHIEF_FIGHT, dw::DEV_ROWS_FIGHT, dw::DEV_DRAWN_FIGHT,
                                      dw::DEV_GAPPED_FIGHT};
  for (const std::int64_t id : drills) EXPECT_TRUE(offered.count(id)) << id;

  // The table holds each form.
  const auto entry = [](std::int64_t id) {
    const rules::encounters::Entry e = rules::encounters::scripted_fight(id);
    return e ? *e : core::Json();
  };
  EXPECT_EQ(entry(dw::DEV_ROWS_CHIEF_FIGHT)["rows"],
            (core::Json{{"pool", {2, dw::DEV_FIELD_HOG}}, {"centre", {{"2", dw::DEV_GOBLIN_CHIEF}}}}));
  EXPECT_EQ(entry(dw::DEV_ROWS_FIGHT)["rows"], (core::Json{{"pool", {2, dw::DEV_FIELD_HOG}}}));
  EXPECT_EQ(entry(dw::DEV_DRAWN_FIGHT)["count"], 4);
  EXPECT_FALSE(entry(dw::DEV_DRAWN_FIGHT).contains("rows"));
  EXPECT_EQ(entry(dw::DEV_GAPPED_FIGHT)["monsters"], core::Json::array({1, 0, 2}));
  EXPECT_TRUE(entry(dw::DEV_GAPPED_FIGHT).contains("level_range"));

  const auto ids = [](const server::combat::Party& party) {
    std::vector<std::int64_t> out;
    for (const core::Json& m : party) {
      EXPECT_FALSE(m.contains("cell")) << m.dump();
      out.push_back(m.value("id", 0));
    }
    return out;
  };
  const std::int64_t hog = dw::DEV_FIELD_HOG, goblin = 2;
  bool chief_met = false;
  for (int roll = 0; roll < 200; ++roll) {
    SCOPED_TRACE(roll);
    // Two rows: the front cells (1, 4, 5, 8, 9) one species, the back cells (0, 2, 3, 6, 7)
    // the other; with a centre, cell 0 holds the back species' centre monster.
    for (const bool centred : {true, false}) {
      const auto got = ids(
          server::combat::roll_scripted_fight(centred ? dw::DEV_ROWS_CHIEF_FIGHT : dw::DEV_ROWS_FIGHT, 12));
      ASSERT_EQ(got.size(), 10u);
      const std::int64_t front = got[1], back = got[2];
      EXPECT_TRUE((front == hog && back == goblin) || (front == goblin && back == hog))
          << front << "/" << back;
      for (const std::size_t cell : {1, 4, 5, 8, 9}) EXPECT_EQ(got[cell], front) << cell;
      for (const std::size_t cell : {2, 3, 6, 7}) EXPECT_EQ(got[cell], back) << cell;
      EXPECT_EQ(got[0], centred && back == goblin ? dw::DEV_GOBLIN_CHIEF : back);
      if (centred && back == goblin) chief_met = true;
    }
    // Four drawn from the goblins and the hogs, standing in cells 0 to 3.
    const auto drawn = ids(server::combat::roll_scripted_fight(dw::DEV_DRAWN_FIGHT, 12));
    ASSERT_EQ(drawn.size(), 4u);
    for (const std::int64_t id : drawn) EXPECT_TRUE(id == goblin || id == hog) << id;
    // The dummy in cell 0 and the goblin in cell 2, cell 1 left empty; the goblin's level
    // is rolled in the band, the dummy (a flat figure) keeps its own.
    const server::combat::Party gapped = server::combat::roll_scripted_fight(dw::DEV_GAPPED_FIGHT, 12);
    ASSERT_EQ(gapped.size(), 2u);
    EXPECT_EQ(gapped[0].value("id", 0), 1);
    EXPECT_EQ(gapped[0].value("cell", -1), 0);
    EXPECT_EQ(gapped[0].value("level", 0), 1);
    EXPECT_EQ(gapped[1].value("id", 0), goblin);
    EXPECT_EQ(gapped[1].value("cell", -1), 2);
    const std::int64_t level = gapped[1].value("level", 0);
    EXPECT_TRUE(level >= 5 && level <= 10) << level;
  }
  // Two hundred rolls put the goblins behind at least once.
  EXPECT_TRUE(chief_met);
  rules::encounters::testing::reset();
}

TEST_F(DevWorldTables, TheFieldZoneNamesTheFightSheetsAndTheFightArtIsPacked) {
  const ScopedEnv encounters{"KS2_ENCOUNTERS_PATH", std::nullopt};
  rules::encounters::testing::reset();
  EXPECT_EQ(rules::encounters::wild_files(world::PINE_HOLLOW_MAP), (std::vector<std::int64_t>{101, 102}));
  // The guard's practice pack, where the development server looks for it: the dummy in
  // front of two goblins.
  ASSERT_EQ(devkit::world::detail::DEV_PRACTICE_FIGHT, devserver::GUARD_PACK);
  std::vector<std::string> pack;
  for (const core::Json& m : server::combat::roll_scripted_fight(devserver::GUARD_PACK, 12)) {
    pack.push_back(m.value("name", std::string()));
  }
  EXPECT_EQ(pack, (std::vector<std::string>{"Training Dummy", "Goblin", "Goblin"}));
  rules::encounters::testing::reset();
  for (const char* name :
       {"system/fightmenu.mda", "system/fightitem.mda", "system/fighthead.mda", "system/number1.MDA",
        "system/number2.MDA", "system/fullmiss.MDA", "system/double.MDA", "system/Hit.mda",
        "system/playeraction.mda", "system/petaction.MDA", "system/catchpet.MDA", "system/fightback.mda",
        "npc/Npc101b.mda", "npc/Npc102b.mda", "npc/Npc203b.mda"}) {
    EXPECT_TRUE(holds(name)) << name;
  }
  // The practice fight's wisp stands on a sheet no install holds.
  EXPECT_FALSE(holds("npc/Npc404b.mda"));
  // The backgrounds are JPEG pictures wider than the field, one record each, up to the
  // Guild War's.
  const client::assets::vexa::MDAFile back(member("system/fightback.mda"));
  ASSERT_EQ(back.frames.size(), static_cast<std::size_t>(rules::guildwar::BACKDROP) + 1);
  for (const auto& rec : back.frames) {
    const std::string bytes = member("system/fightback.mda").substr(rec.offset, rec.size);
    EXPECT_EQ(static_cast<unsigned char>(bytes.at(0)), 0xFF) << rec.label;
    EXPECT_EQ(static_cast<unsigned char>(bytes.at(1)), 0xD8) << rec.label;
  }
}

// A zones scroll offers wild zones only, each a zone of the table whose map meets wild
// fights, never a town, and no two scrolls offer the same places.
TEST_F(DevWorldTables, TheZonesScrollsOfferTheWildZonesOnly) {
  const ScopedEnv encounters{"KS2_ENCOUNTERS_PATH", std::nullopt};
  rules::encounters::testing::reset();
  std::set<std::vector<std::string_view>> offers;
  for (const auto& [type, spec] : rules::items::TELEPORT_SCROLLS) {
    if (spec.kind != "zones") continue;
    SCOPED_TRACE(type);
    std::vector<std::string_view> offered;
    for (const std::string_view place : spec.places) {
      if (place.empty()) continue;
      offered.push_back(place);
      const std::string stem = rules::zones::map_stem_for_zone(place);
      EXPECT_EQ(rules::zones::label_for_map(stem), place);
      EXPECT_FALSE(rules::encounters::wild_files(rules::zones::map_number(stem)).empty()) << place;
      const auto& towns = rules::zones::towns();
      EXPECT_EQ(std::find(towns.begin(), towns.end(), place), towns.end()) << place;
      EXPECT_NE(place, rules::zones::start_zone());
    }
    EXPECT_FALSE(offered.empty());
    EXPECT_TRUE(offers.insert(offered).second) << "another scroll offers the same";
  }
  EXPECT_EQ(offers.size(), 3u);
  rules::encounters::testing::reset();
}

// Every hunt whose quest ends in a catch sends the hunter to a map whose wild table holds a
// monster a net can catch as a species of the pet table, and the mine's fox casts a skill
// the skill table knows.
TEST_F(DevWorldTables, EveryCatchHuntsMapHasWildMonstersToCatchAndTheMinesFoxCasts) {
  const ScopedEnv encounters{"KS2_ENCOUNTERS_PATH", std::nullopt};
  rules::encounters::testing::reset();
  const auto pets = rules::pets::SpeciesTable::parse(table("pets.json"));
  int hunts = 0;
  for (const auto& [id, quest] : rules::quests::parse_defs(table("quests.json"))) {
    const core::Json& hunt = core::member(quest, "hunt");
    if (!core::truthy(hunt)) continue;
    const bool catches = std::ranges::any_of(
        quest.at("stages"), [](const core::Json& s) { return core::member(s, "kind") == "pet"; });
    if (!catches) continue;  // a hunt fought out (the east road's) catches nothing
    ++hunts;
    for (const core::Json& band : hunt.at("bands"))
      for (const core::Json& map : band.at("maps")) {
        const std::int64_t map_no = map.get<std::int64_t>();
        EXPECT_TRUE(rules::encounters::encounter_table(map_no)) << "no wild table on map " << map_no;
        const std::set<std::int64_t> species = rules::quests::hunt_species(map_no);
        EXPECT_FALSE(species.empty()) << "nothing to catch on map " << map_no;
        for (const std::int64_t s : species) EXPECT_TRUE(pets.find(s)) << "species " << s;
      }
  }
  EXPECT_GE(hunts, 1);
  const auto fox = rules::encounters::monster_def(world::detail::DEV_MINE_FOX);
  ASSERT_TRUE(fox);
  EXPECT_EQ(fox->value("catch_pet", std::int64_t{0}), world::detail::DEV_MINE_FOX_SPECIES);
  const auto casts = server::combat::monster_loadout(*fox);
  ASSERT_FALSE(casts.empty());
  for (const auto& [skill, level] : casts) EXPECT_TRUE(rules::skills::get(skill)) << skill;
  // A poison cast at it at level 1 is refused now and then.
  const rules::skills::SkillEntry venom = rules::skills::get(std::int64_t{8});
  ASSERT_TRUE(venom);
  rules::skills::ResistFigures figures;
  for (const auto& [element, figure] : core::member(*fox, "resist").items())
    figures.emplace_back(element, figure.get<std::int64_t>());
  const std::int64_t resist = rules::skills::resistance(figures, rules::skills::element_of(*venom));
  EXPECT_GT(rules::skills::status_refusal(resist, 1, 1, 1), 0.3);
  EXPECT_GT(server::combat::catch_chance(1, 1, fox->value("catch_rate", 1.0)), 0.5);
  rules::encounters::testing::reset();
}

// The status tint file reads whole, every entry taken.
TEST_F(DevWorldTables, TheStatusTintsReadWithNothingRefused) {
  std::vector<std::string> refused;
  const auto tints = client::world::statusfx::parse_tints(table("status_fx.json"), &refused);
  EXPECT_TRUE(refused.empty()) << refused.front();
  EXPECT_EQ(tints.size(), 2u);
  EXPECT_TRUE(tints.contains("chaos"));
  EXPECT_TRUE(tints.contains("haste"));
}

TEST_F(DevWorldTables, EverySkillRankPlaysItsArtWithItsTuning) {
  namespace fx = client::world::battle::skill_fx;
  fx::testing::reset_all();
  fx::set_fx_file(out() / "data" / "skill_fx.json");
  auto packs = std::make_shared<vfs::PackFS>(out() / "Data");
  client::assets::loader::AssetStore store(vfs::ArtPath(vfs::PackNode(packs)),
                                           client::assets::sheet_and_cursor_decoders());
  // Ranks I to IV; rank IV composes rank I and dims the ground.
  for (std::int64_t bank : {231, 230, 202, 250}) {
    fx::SkillEffect e(store, bank, {100, 300}, {{500, 250}});
    ASSERT_FALSE(e.done()) << bank;
    EXPECT_FALSE(e.cues().empty()) << bank << " sounds";
    bool drew = false;
    while (e.update(0.05)) {
      client::gfx::Surface s = client::gfx::make_surface({889, 667}, false);
      e.draw(s.get(), {0, 0});
      drew = drew || e.total_light() > 0.0;
    }
    EXPECT_TRUE(drew) << bank;
  }
  fx::SkillEffect burst(store, 250, {600, 300}, {{200, 250}});
  EXPECT_EQ(burst.parts.size(), 1u);
  EXPECT_LT(burst.tuning()["bg_dim"].get<double>(), 0.68);
  EXPECT_FALSE(burst._flip) << "a leftward cast of a leftward file";
  fx::testing::reset_all();
}

TEST_F(DevWorldTables, TheItemPromptsItemsAndTheHurricanesRead) {
  rules::events::testing::reset();
  for (const std::int64_t id :
       {world::detail::DEV_WING_SCROLL, world::detail::DEV_WINDSEEKER, world::detail::DEV_SOCKETED,
        world::detail::DEV_ITEM_FIRST + 20, world::detail::DEV_ITEM_FIRST + 22, std::int64_t{35001}}) {
    EXPECT_TRUE(rules::items::exists(id)) << id;
  }
  const auto hurricane = rules::events::event("hurricane");
  ASSERT_TRUE(hurricane);
  EXPECT_EQ(rules::events::levels(*hurricane).size(), 3u);
  EXPECT_EQ(rules::events::hurricane_spots(core::Json(1)).size(), 12u);
  rules::events::testing::reset();
}

TEST_F(DevWorldTables, TheBlessingsPoolsTheChestsTollTheGamblersStakesAndTheQuizKeyRead) {
  const rules::mentor::Pools pools = rules::mentor::parse_pools(table("redeem.json"));
  EXPECT_EQ(pools.names, (std::vector<std::string>{
                             std::string(world::LUCK_POOL), std::string(world::POINTS_POOL),
                             std::string(world::BLESSING_POOL), std::string(world::BLESSING_KEYS_POOL),
                             std::string(world::WAR_REWARD_POOL), "gods_chest"}));
  EXPECT_EQ(pools.by_name.at(std::string(world::WAR_REWARD_POOL))["guild_war"], true);
  EXPECT_EQ(pools.by_name.at(std::string(world::BLESSING_POOL))["daily"], "chests");
  EXPECT_EQ(pools.by_name.at(std::string(world::BLESSING_KEYS_POOL))["daily"], "keys");
  EXPECT_FALSE(server::accounts::toll_fault(pools.by_name.at("gods_chest")["toll"]));
  for (const std::int64_t id :
       {rules::items::GODS_CHEST, rules::items::MASTER_KEYS[0], world::detail::DEV_GOLD_BOX}) {
    EXPECT_TRUE(rules::items::exists(id)) << id;
  }
  rules::events::testing::reset();
  EXPECT_EQ(rules::events::gambling().stakes, (std::vector<std::int64_t>{100, 250, 500}));
  rules::events::testing::reset();
  // The quiz's one question and its key: the east road is the right pick.
  rules::quiz::testing::reset();
  ASSERT_EQ(rules::quiz::count(), 1);
  EXPECT_TRUE(rules::quiz::correct(core::Json(rules::quiz::code(0)), core::Json(1)));
  EXPECT_FALSE(rules::quiz::correct(core::Json(rules::quiz::code(0)), core::Json(2)));
  rules::quiz::testing::reset();
}

TEST_F(DevWorldTables, EveryMineHasCrystalsBesideItsGate) {
  rules::mines::reset_nodes();
  for (const rules::mines::Mine& m : rules::mines::MINES) {
    SCOPED_TRACE(m.name);
    const auto crystals = rules::mines::nodes(m.map);
    EXPECT_EQ(crystals.size(), 3u);
    const auto x = static_cast<double>(m.x), y = static_cast<double>(m.y);
    EXPECT_EQ(rules::mines::nearest_node(m.map, x, y + 200), std::size_t{1});
    EXPECT_EQ(rules::mines::nearest_node(m.map, x, y), std::nullopt) << "the gate itself is out of reach";
  }
  EXPECT_TRUE(rules::mines::nodes(1).empty());
  rules::mines::reset_nodes();
}

TEST_F(DevWorldTables, TheCraftingItemsAndCraftersRead) {
  namespace d = world::detail;
  namespace holy = rules::holy;
  namespace forging = rules::forging;
  rules::forging::testing::reset();
  EXPECT_TRUE(holy::is_holy(d::DEV_HOLY_BLADES));
  for (std::int64_t i = 0; i < 4; ++i) EXPECT_TRUE(holy::is_holy(d::DEV_HOLY_PIECES + i)) << i;
  EXPECT_TRUE(holy::is_carnelian(38001));
  EXPECT_TRUE(holy::is_carnelian(38200));
  EXPECT_FALSE(holy::pool_for(holy::carnelian_number(38050)));  // a dull one rolls nothing
  EXPECT_TRUE(holy::pool_for(holy::carnelian_number(38100)));
  EXPECT_EQ(rules::items::get(38100)->name, "Flame Carnelian");
  // None hidden by an authored entry; every icon a frame of the item sheet.
  const std::size_t icons = client::assets::vexa::MDAFile(member("system/Item.MDA")).size();
  for (const auto& [rows, table] : {std::pair{d::crafting_items(), rules::items::imported()},
                                    std::pair{d::crafting_gear(), rules::items::gear()}}) {
    for (const core::Json& e : rows) {
      const std::int64_t type = e.at("id").get<std::int64_t>();
      const rules::items::EntryPtr* found = table->find(type);
      ASSERT_TRUE(found) << type;
      EXPECT_EQ(rules::items::get(type), *found) << type << " is hidden by an authored entry";
      EXPECT_LT(static_cast<std::size_t>(rules::items::get(type)->icon.value_or(999)), icons) << type;
    }
  }
  EXPECT_TRUE(rules::items::exists(38300) && rules::items::exists(49200) && rules::items::exists(40020));
  EXPECT_TRUE(rules::gems::is_gem(34001));
  EXPECT_TRUE(rules::gems::is_stardust(21083));
  for (std::int64_t ore = 31002; ore <= 31014; ++ore) EXPECT_TRUE(rules::items::exists(ore)) << ore;
  // A weapon forger's stock: eight swords a level, the Holy Blades above level 10.
  EXPECT_EQ(forging::line_stock("weapon", 3).size(), 24u);
  EXPECT_EQ(forging::line_stock("weapon", 13).size(), 104u);
  EXPECT_TRUE(forging::reforges("weapon", d::DEV_SWORDS + 9 * 8));
  EXPECT_FALSE(forging::upgrade_pool(d::DEV_HOLY_BLADES).empty());
  EXPECT_TRUE(forging::upgrade_pool(d::DEV_HOLY_BLADES + 16).empty());
  EXPECT_TRUE(rules::gems::takes_gems(d::DEV_PLATE));
  namespace npc = client::world::npc;
  std::set<std::int64_t> crafters;
  for (const auto& n : *npc::all_npcs()) crafters.insert(n->npc_id);
  for (const std::int64_t id : {d::DEV_GEM_MASTER, d::DEV_HOLY_ENCHANTER, d::DEV_FORGER})
    EXPECT_TRUE(crafters.count(id)) << id;
  rules::forging::testing::reset();
}

// The world's rumour can be met by the players it has: one other player's belief carries it
// (the environment's figure still rules where it is set), and the Messenger has the page
// the client opens while a rumour of the player's stands, with the count still needed.
TEST_F(DevWorldTables, ARumourIsMetByTheWorldsPlayersAndTheMessengerTellsItsStanding) {
  const ScopedEnv unset{"KS2_RUMOR_BELIEVERS", std::nullopt};
  rules::rumors::testing::reset();
  EXPECT_EQ(rules::rumors::BELIEVERS(), 1);
  {
    const ScopedEnv set{"KS2_RUMOR_BELIEVERS", "3"};
    rules::rumors::testing::reset();
    EXPECT_EQ(rules::rumors::BELIEVERS(), 3);
  }
  rules::rumors::testing::reset();
  const core::Json npcs = core::parse_json(table("npcs.json"))["npcs"];
  const auto messenger =
      std::ranges::find_if(npcs, [](const core::Json& n) { return n["id"] == rules::rumors::MESSENGER_NPC; });
  ASSERT_NE(messenger, npcs.end());
  for (const char* key : {"standing", "greet"}) {
    const core::Json& nodes = (*messenger)["dialogue"]["nodes"];
    ASSERT_TRUE(nodes.contains(key)) << key;
    EXPECT_NE(nodes[key]["text"].get<std::string>().find("{rumor_left}"), std::string::npos) << key;
  }
}

// Whatever a mine's swing or its Miner may hand out has a name of its own in the world: every
// gem and diamond of every grade, the Carnelians, the Big Diamond and the Super Dragon Stone.
TEST_F(DevWorldTables, EverythingAMineHandsOutIsNamed) {
  namespace gems = rules::gems;
  namespace mines = rules::mines;
  std::vector<std::int64_t> finds{mines::BIG_DIAMOND, mines::SUPER_DRAGON_STONE};
  for (const auto* pool : {&mines::coarse(), &mines::delicate(), &mines::perfect()})
    finds.insert(finds.end(), pool->begin(), pool->end());
  for (gems::Int grade = 1; grade <= gems::GRADES; ++grade) {
    for (gems::Int kind = 0; kind < gems::GEM_KINDS_PER_GRADE; ++kind)
      finds.push_back(gems::item_for("gem", kind, grade));
    for (gems::Int kind = 0; kind < gems::DIAMOND_KINDS_PER_GRADE + gems::DIAMOND2_KINDS_PER_GRADE; ++kind)
      finds.push_back(gems::item_for("diamond", kind, grade));
  }
  for (const std::int64_t type : {std::int64_t{35033}, std::int64_t{35035}})
    EXPECT_NE(std::ranges::find(finds, type), finds.end()) << type;
  for (const std::int64_t type : finds) {
    EXPECT_TRUE(rules::items::exists(type)) << type;
    EXPECT_NE(rules::items::get(type)->name, rules::items::DEFAULT_ITEM()->name) << type;
  }
}

// A bag slot shows what it holds: the rules' own items (the mines' Pickaxe among them)
// find a drawn icon in the item sheet, and the forge's ores each one of its own.
TEST_F(DevWorldTables, EveryItemOfTheRulesAndEachOreShowsAnIconOfItsOwn) {
  namespace d = world::detail;
  client::assets::vexa::MDAFile items(member("system/Item.MDA"));
  const auto drawn = [&](std::int64_t frame) {
    if (frame < 0 || static_cast<std::size_t>(frame) >= items.size()) return std::string();
    const auto f = items.decode(frame, client::assets::vexa::UI_HUE_ROTATION);
    return f.width == 32 && f.height == 32 ? std::string(f.rgba.begin(), f.rgba.end()) : std::string();
  };
  std::size_t looked = 0;
  for (const auto& [type, entry] : rules::items::CATALOG()) {
    if (!entry->icon || *entry->icon > 4095) continue;
    ++looked;
    EXPECT_FALSE(drawn(*entry->icon).empty()) << type << " " << entry->name << ": frame " << *entry->icon;
  }
  EXPECT_GT(looked, 10u);
  EXPECT_FALSE(drawn(rules::items::icon(rules::items::PICKAXE)).empty());
  std::set<std::string> ores;
  for (std::int64_t level = 1; level <= 10; ++level) {
    const std::int64_t frame = rules::items::icon(31001 + level);
    EXPECT_EQ(frame, d::DEV_ICON_ORES + level - 1) << level;
    const std::string pixels = drawn(frame);
    EXPECT_FALSE(pixels.empty()) << level;
    ores.insert(pixels);
  }
  EXPECT_EQ(ores.size(), 10u) << "each ore's icon tells its level";
}

}  // namespace
}  // namespace ks2::test
