// The development world's talking NPCs: the NPC table reads them, and every page a start
// rule or a choice names is a page of the same NPC.
#include "tools/devkit/devworld_talk.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "client/world/npc.h"
#include "tools/devkit/devworld_parts.h"

namespace ks2::devkit::world {
namespace {

TEST(DevWorldTalk, TheRecordsReadAndEveryPageLinkLands) {
  const auto defs = client::world::npc::_parse(core::Json{{"npcs", talk_npcs()}}.dump());
  // The Survival Test's three wardens, the war's two desks, the home town's battleground
  // keeper, two heralds and two statues, Captain Hale of the raiders, the
  // mines' doors and ways out (the Copperhill Mine's and the two guild mines'), the church's three, the
  // Defiler, Xmas Dodez, the Deific pair, the Guild Shop's quartermaster, the God of Fire, the two exp
  // Masters, the Mine Manager, the Quester, the Vedor Ive's gate, Herbalist Wren and the Harvest Fair's
  // warden among them; and the Grey Dragon of the star-orb hunt with the Gold Mine's guide and foreman,
  // the steward and the pedlar, and the headquarters' door, porter and gods' figures.
  ASSERT_EQ(defs.size(), 49u + hunt_npcs().size() + steward_npcs().size() + hq_npcs().size());
  for (const auto& d : defs) {
    SCOPED_TRACE(d->name);
    const core::Json& nodes = d->dialogue.value("nodes", core::Json::object());
    const auto lands = [&](const core::Json& key) {
      EXPECT_TRUE(key.is_string() && nodes.contains(key.get<std::string>())) << key.dump();
    };
    for (const auto& rule : d->dialogue.value("start", core::Json::array())) lands(rule.at("node"));
    for (const auto& [key, page] : nodes.items()) {
      for (const auto& c : page.value("choices", core::Json::array())) {
        for (const char* link : {"goto", "win_goto", "lose_goto", "accept_goto", "refuse_goto"}) {
          if (c.contains(link)) lands(c.at(link));
        }
        const core::Json reasons = c.value("reason_goto", core::Json::object());
        for (const auto& [reason, k] : reasons.items()) lands(k);
        for (const auto& k : c.value("goto_random", core::Json::array())) lands(k);
      }
    }
  }
}

// Every key the talk dispatch acts on that an NPC's page carries (the boxes the world
// screen builds at run time carry the rest) is offered by some line of the development
// world, so a player meets each of them.
TEST(DevWorldTalk, EveryKeyOfAPagesChoiceIsOfferedSomewhere) {
  std::set<std::string> offered;
  core::Json npcs = talk_npcs();
  for (core::Json& crafter : detail::crafting_npcs()) npcs.push_back(std::move(crafter));
  for (const core::Json& npc : npcs) {
    const core::Json nodes = npc.value("dialogue", core::Json::object()).value("nodes", core::Json::object());
    for (const auto& [key, page] : nodes.items())
      for (const auto& c : page.value("choices", core::Json::array()))
        for (const auto& [k, v] : c.items()) offered.insert(k);
  }
  const std::string keys =
      "survival_start divorce marry celebrate accept_quest advance_quest notice heal "
      "give_item give_window sell dispose holy_roll holy_clean holy_rainbow "
      "holy_upgrade forge_reforge guild_join rename guild_found guild_hq war_register "
      "war_enter war_arena war_leave guild_challenge guild_god_fight guild_bless "
      "guild_raise guild_mines guild_quest guild_quest_drop guild_manage bank "
      "dom_double ingot_buy guild_donate gems shop use_item gamble event_enter "
      "event_open event_close teleport enlist redeem unmute forge_join forge_craft forge_line "
      "pet_defile pet_reborn delete_character reborn start_fight goto goto_random ";
  std::istringstream words(keys);
  for (std::string key; words >> key;) {
    EXPECT_TRUE(offered.contains(key)) << key;
  }
}

// Every guild figure a page may show stands on some page of the development world.
TEST(DevWorldTalk, EveryGuildFigureIsShownOnSomePage) {
  std::string texts;
  core::Json npcs = talk_npcs();
  for (core::Json& crafter : detail::crafting_npcs()) npcs.push_back(std::move(crafter));
  for (const core::Json& npc : npcs) {
    const core::Json nodes = npc.value("dialogue", core::Json::object()).value("nodes", core::Json::object());
    for (const auto& [key, page] : nodes.items()) texts += page.value("text", std::string()) + "\n";
  }
  for (const char* figure :
       {"{guild}", "{guild_rank}", "{guild_level}", "{guild_exp}", "{guild_exp_next}", "{guild_contribute}",
        "{guild_service}", "{guild_major}", "{guild_minor}", "{guild_bless_share}", "{guild_balance}",
        "{guild_gods}", "{guild_god_cap}", "{guild_god_tries}"}) {
    EXPECT_NE(texts.find(figure), std::string::npos) << figure;
  }
}

}  // namespace
}  // namespace ks2::devkit::world
