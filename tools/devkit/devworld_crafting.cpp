// The development world's crafting: the Gear Making board (frame 55 of the window sheet,
// 300 x 330), the give and buy panels at their sizes (25, 276 x 158; 27, 276 x 140), the
// item icons of the crafting items (16 to 23 of the item sheet), the gear table of a
// weapon forger's stock (race-line swords +1 to +10 of every line, the Holy Blades of
// tiers 1 to 3), a Holy piece for each other slot and an armor with gem sockets), the Carnelians 38001 to
// 38200, Big Diamonds, a Stone of Rainbow, gems, a stardust, the ores 31002 to 31011 and the dragon stones,
// and four NPCs: a gem master (342), Gem Rookie Pip (the Rookie's combine only), a holy
// enchanter (382) and a forger, whose store (shops.json) sells the ores.
#include <SDL.h>

#include <array>
#include <set>
#include <string>
#include <string_view>

#include "core/json.h"
#include "rules/forging/costs.h"
#include "rules/forging/rules.h"
#include "rules/forging/trade.h"
#include "rules/gems/table.h"
#include "rules/items/containers.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/devworld_talk.h"
#include "tools/devkit/palette.h"
#include "tools/devkit/sketch.h"

namespace ks2::devkit::world::detail {

namespace {

using core::Json;
using namespace sketch;
using namespace palette;

Json entry(std::int64_t id, const std::string& name, const std::string& desc, int icon, bool stackable) {
  return Json{{"id", id},
              {"name", name},
              {"desc", desc},
              {"stackable", stackable},
              {"max_stack", stackable ? 99 : 1},
              {"value", 50},
              {"icon", icon}};
}

Json piece(std::int64_t id, const std::string& name, const std::string& slot, std::optional<int> line,
           int icon, Json extra = Json::object()) {
  Json e = entry(id, name, "A piece of the forge's craft.", icon, false);
  e["equip"] = Json{{"slot", slot}, {"level", 1}};
  if (line) {
    e["equip"]["class"] = rules::forging::LINES[static_cast<std::size_t>(*line)].first;
    e["equip"]["gender"] = rules::forging::LINES[static_cast<std::size_t>(*line)].second;
  }
  for (auto& [k, v] : extra.items()) e[k] = v;
  return e;
}

// The band a Carnelian's number falls in, as the Holy rules' built-in pools name them.
std::string carnelian_name(int number) {
  const std::array<std::pair<int, const char*>, 5> bands{
      {{100, "Flame"}, {120, "Shadow"}, {140, "Venom"}, {160, "Mind"}, {180, "Steel"}}};
  std::string band = "Dull";
  for (const auto& [from, name] : bands) {
    if (number >= from) band = name;
  }
  return band + " Carnelian";
}

Json line(std::string label, Json action = Json::object()) {
  return choice(std::move(label), std::move(action));
}

Json desk_npc(int id, std::string name, int file, int x, int y, Json nodes) {
  Json n = npc(id, std::move(name), file, x, y,
               Json{{"start", Json::array({Json{{"node", "desk"}}})}, {"nodes", nodes}});
  return n;
}

}  // namespace

Surface gear_making_frame() {
  const int w = 300, h = 330;
  Surface s = panel(w, h);
  rect(s.get(), 2, 2, w - 4, 36, {50, 70, 120});
  text(s.get(), 12, 11, "Gear Making", GOLD, 14);
  for (int k = 6; k < 22; ++k) {  // the close cross in (258, 8, 28, 28)
    rect(s.get(), 260 + k, 8 + k, 2, 1, CROSS);
    rect(s.get(), 260 + 27 - k, 8 + k, 2, 1, CROSS);
  }
  text(s.get(), 22, 66, "Holy piece", GOLD, 11);
  well(s.get(), {40, 89, 34, 34});
  const std::array<std::pair<int, const char*>, 4> fields{
      {{59, "Skill"}, {87, "Level"}, {114, "EXP"}, {141, "Gold"}}};
  for (const auto& [y, word] : fields) {
    text(s.get(), 120, y + 4, word, GOLD, 11);
    well(s.get(), {172, y, 100, 22});
  }
  text(s.get(), 22, 156, "Carnelians", GOLD, 11);
  for (const int x : {37, 101, 166, 230}) {
    well(s.get(), {x, 175, 36, 36});
    text_in(s.get(), {x, 175, 36, 36}, "+", RIM, 16);
  }
  for (int r = 0; r < 2; ++r) {
    for (const auto& [x, cw] : {std::pair{24, 79}, std::pair{110, 80}, std::pair{196, 80}})
      well(s.get(), {x, 221 + 31 * r, cw, 27});
  }
  button(s.get(), {122, 286, 67, 20}, STEEL, RIM, "Confirm");
  return s;
}

Surface give_panel_frame() {
  Surface s = panel(276, 158);
  text(s.get(), 12, 6, "Gifts", GOLD, 11);
  for (int k = 0; k < 3; ++k) {
    well(s.get(), {21 + 40 * k, 24, 34, 34});
    well(s.get(), {24 + 40 * k, 63, 28, 15});
  }
  text(s.get(), 157, 4, "My gold", GOLD, 11);
  well(s.get(), {157, 19, 102, 19});
  text(s.get(), 158, 48, "Gold", GOLD, 11);
  well(s.get(), {158, 63, 100, 19});
  text(s.get(), 18, 91, "To", GOLD, 11);
  well(s.get(), {18, 107, 120, 19});
  return s;
}

std::vector<Surface> crafting_icons() {
  std::vector<Surface> out;
  const auto icon = [&out](auto paint, std::string_view mark) {
    Surface s = canvas(32, 32);
    rect(s.get(), 0, 0, 32, 32, {30, 30, 40, 220});
    paint(s.get());
    text(s.get(), 2, 20, mark, INK, 10);
    out.push_back(std::move(s));
  };
  icon(
      [](SDL_Surface* s) {
        rect(s, 15, 3, 3, 22, GOLD);
        rect(s, 9, 22, 15, 3, GOLD);
        ring(s, 16, 8, 6, 1, {255, 240, 160});
      },
      "H");
  icon(
      [](SDL_Surface* s) {
        disc(s, 16, 16, 9, {200, 50, 40});
        disc(s, 13, 13, 3, {255, 160, 140});
      },
      "C");
  icon(
      [](SDL_Surface* s) {
        disc(s, 16, 16, 10, {200, 230, 255});
        ring(s, 16, 16, 10, 2, {120, 160, 220});
      },
      "D");
  icon(
      [](SDL_Surface* s) {
        const std::array<Rgba, 4> bands{{{230, 60, 60}, {240, 200, 60}, {60, 200, 90}, {70, 110, 230}}};
        for (int i = 0; i < 4; ++i) rect(s, 6, 6 + 5 * i, 20, 5, bands[static_cast<std::size_t>(i)]);
      },
      "R");
  icon([](SDL_Surface* s) { disc(s, 16, 16, 8, {60, 140, 230}); }, "G");
  icon(
      [](SDL_Surface* s) {
        for (int i = 0; i < 5; ++i) disc(s, 8 + 4 * i, 10 + (i % 2) * 8, 2, {250, 250, 200});
      },
      "S");
  out.push_back(ore_icon(0));
  icon(
      [](SDL_Surface* s) {
        disc(s, 16, 16, 9, {150, 60, 200});
        ring(s, 16, 16, 9, 2, GOLD);
      },
      "Z");
  return out;
}

Surface ore_icon(int level) {
  Surface s = canvas(32, 32);
  rect(s.get(), 0, 0, 32, 32, {30, 30, 40, 220});
  rect(s.get(), 7, 4, 18, 13, {120, 100, 80});
  rect(s.get(), 10, 6, 5, 4, {190, 190, 200});
  // The level in words a zero is not read into: "Ore", then "L3" for the ore of level 3.
  text_in(s.get(), {0, 18, 32, 13}, level > 0 ? "L" + std::to_string(level) : std::string("Ore"), INK, 10);
  return s;
}

Json crafting_gear() {
  namespace forging = rules::forging;
  Json gear = Json::array();
  for (int level = 1; level <= 10; ++level) {
    for (int l = 0; l < 8; ++l) {
      gear.push_back(
          piece(DEV_SWORDS + (level - 1) * 8 + l, "Sword +" + std::to_string(level), "weapon", l, 2));
    }
  }
  const std::array<const char*, 3> tiers{"I", "II", "III"};
  for (int t = 1; t <= 3; ++t) {
    for (int l = 0; l < 8; ++l) {
      Json blade = piece(DEV_HOLY_BLADES + (t - 1) * 8 + l,
                         std::string("Holy Blade ") + tiers[static_cast<std::size_t>(t - 1)], "weapon", l,
                         DEV_ICON_HOLY, {{"set", "holy"}, {"tier", t}});
      // The figure the blade asks in the stat its lines name, which a clean reports.
      blade["equip"]["str"] = DEV_HOLY_BLADE_FIGURE * t;
      gear.push_back(std::move(blade));
    }
  }
  const std::array<std::pair<const char*, const char*>, 4> others{{{"helmet", "Holy Helm I"},
                                                                   {"armor", "Holy Plate I"},
                                                                   {"boots", "Holy Boots I"},
                                                                   {"necklace", "Holy Necklace I"}}};
  for (std::size_t i = 0; i < others.size(); ++i) {
    gear.push_back(piece(DEV_HOLY_PIECES + static_cast<std::int64_t>(i), others[i].second, others[i].first,
                         std::nullopt, DEV_ICON_HOLY, {{"set", "holy"}, {"tier", 1}}));
  }
  gear.push_back(piece(DEV_PLATE, "Iron Plate", "armor", std::nullopt, 1));
  return gear;
}

Json crafting_items() {
  Json items = Json::array();
  for (int n = 1; n <= 200; ++n) {
    items.push_back(entry(38000 + n, carnelian_name(n), "Its number picks the lines a roll draws.",
                          DEV_ICON_HOLY + 1, true));
  }
  for (const std::int64_t id : {38300, 49200})
    items.push_back(entry(id, "Big Diamond", "Cleans a Holy piece.", DEV_ICON_HOLY + 2, true));
  items.push_back(entry(40020, "Stone of Rainbow", "Strikes a Holy piece's lines.", DEV_ICON_HOLY + 3, true));
  for (const std::int64_t id : {34001, 34002, 34012}) {
    const auto info = rules::gems::gem_info(id);
    const std::string colour = info ? info->colour : std::string("Plain");
    items.push_back(entry(id, colour + " Gem L" + std::to_string(info ? info->grade : 1),
                          "A gem for a socket.", DEV_ICON_HOLY + 4, true));
  }
  // The gems at the Rookie's top grade and one above it: two of grade 5 combine at Gem Rookie
  // Pip, two of grade 6 only at the master.
  for (const std::int64_t grade : {5, 6}) {
    const std::int64_t id = rules::gems::item_for("gem", 1, grade);
    if (id > 0)
      items.push_back(
          entry(id, "Ruby Gem L" + std::to_string(grade), "A gem for a socket.", DEV_ICON_HOLY + 4, true));
  }
  items.push_back(entry(21083, "Stardust", "Helps two gems become one.", DEV_ICON_HOLY + 5, true));
  // The ore ladder: iron, copper and gold in three sizes, then the Small Dragon Stone.
  const std::array<const char*, 10> ores{
      "Small Iron Ore", "Medium Iron Ore", "Big Iron Ore",    "Small Copper Ore", "Medium Copper Ore",
      "Big Copper Ore", "Small Gold Ore",  "Medium Gold Ore", "Big Gold Ore",     "Small Dragon Stone"};
  for (int level = 1; level <= 10; ++level) {
    items.push_back(entry(31001 + level, ores[static_cast<std::size_t>(level - 1)],
                          "What a craft of its level takes.", DEV_ICON_ORES + level - 1, true));
  }
  const std::array<const char*, 3> stones{"Medium Dragon Stone", "Big Dragon Stone", "Super Dragon Stone"};
  for (int i = 0; i < 3; ++i) {
    items.push_back(entry(31012 + i, stones[static_cast<std::size_t>(i)], "What a Holy craft takes.",
                          DEV_ICON_HOLY + 7, true));
  }
  return items;
}

Json mined_gem_items(const std::set<std::int64_t>& named) {
  Json items = Json::array();
  const auto add = [&](std::string_view family, rules::gems::Int kinds, const char* word) {
    for (rules::gems::Int grade = 1; grade <= rules::gems::GRADES; ++grade) {
      for (rules::gems::Int kind = 0; kind < kinds; ++kind) {
        const std::int64_t id = rules::gems::item_for(family, kind, grade);
        const auto info = rules::gems::gem_info(id);
        if (id <= 0 || !info || named.contains(id)) continue;
        items.push_back(entry(id, info->colour + word + std::to_string(grade),
                              std::string(DEV_MINED_GEM_DESC), DEV_ICON_HOLY + 4, true));
      }
    }
  };
  add("gem", rules::gems::GEM_KINDS_PER_GRADE, " Gem L");
  add("diamond", rules::gems::DIAMOND_KINDS_PER_GRADE + rules::gems::DIAMOND2_KINDS_PER_GRADE, " Diamond L");
  return items;
}

Json crafting_npcs() {
  Json gem_nodes;
  gem_nodes["desk"] =
      page("Gems seat in gear, two become one, and one becomes a diamond.",
           Json::array({line("#GImbue a gem.#E", {{"gems", "imbue"}}),
                        line("#GCombine two gems.#E", {{"gems", "combine"}}),
                        line("#GConvert a gem.#E", {{"gems", "convert"}}), line("Goodbye.")}));
  Json rookie_nodes;
  rookie_nodes["desk"] = page(
      "I am still learning: I combine only the small gems.",
      Json::array({line("#GCombine two small gems.#E", {{"gems", "combine_rookie"}}), line("Goodbye.")}));
  Json holy_nodes;
  holy_nodes["desk"] =
      page("The Holy Set answers to Carnelians, Big Diamonds and the Stone of Rainbow.",
           Json::array({line("#GRoll with Carnelians.#E", {{"holy_roll", true}}),
                        line("#GClean with a Big Diamond.#E", {{"holy_clean", true}}),
                        line("#GStrike with a Stone of Rainbow.#E", {{"holy_rainbow", true}}),
                        line("#GRaise a piece one tier.#E", {{"holy_upgrade", true}}), line("Goodbye.")}));
  Json forge_nodes;
  forge_nodes["desk"] = page(
      "A weapon forger crafts at the anvil, or melts a +10 into the Holy Set. You are {forging_rank}, "
      "forging level {forging_level}, with {forging} Forging EXP ({forging_next} for the next level); a "
      "craft at your level spends {forging_ore}.",
      Json::array(
          {line("#GCraft a piece.#E", {{"forge_craft", true}}),
           line("#GCraft a piece of the Female Mage line.#E", {{"forge_craft", true}, {"forge_line", "2:1"}}),
           line("#GReforge a +10.#E", {{"forge_reforge", true}}),
           line("#GTake up the weapon trade.#E",
                {{"forge_join", "weapon"}, {"accept_goto", "joined"}, {"refuse_goto", "desk"}}),
           line("Show me your ores.", {{"shop", DEV_FORGE_SHOP}}), line("Goodbye.")}));
  // The Carnelians' combiner, in the Smithy beside its smith: once he has been talked to,
  // three of one grade used from the bag beside him become one of the next grade, for his
  // fee. The talk box holds the input while open, so the bag is opened after it closes.
  Json dorn_nodes;
  dorn_nodes["desk"] = page(
      "Three #YCarnelians#E of one grade make one of the next, for my fee: say goodbye, then use one from "
      "your bag here beside me. The Pedlar in Amberfield sells the coarse ones.",
      Json::array({line("Goodbye.")}));
  Json dorn = desk_npc(static_cast<int>(rules::items::CARNELIAN_NPC), std::string(DEV_CARNELIAN_NPC_NAME),
                       NPC_SMITH, 650, 380, dorn_nodes);
  dorn["map"] = "Map038";
  forge_nodes["joined"] =
      page("Welcome to the anvil, weapon forger. Every craft you make here adds to your Forging EXP.",
           Json::array({line("#GCraft a piece.#E", {{"forge_craft", true}}), line("Goodbye.")}));
  return Json::array(
      {std::move(dorn), desk_npc(DEV_GEM_MASTER, "Gem Master Orla", NPC_VILLAGER, 1450, 1250, gem_nodes),
       desk_npc(DEV_GEM_ROOKIE, "Gem Rookie Pip", NPC_VILLAGER, 1350, 1300, rookie_nodes),
       desk_npc(DEV_HOLY_ENCHANTER, "Holy Enchanter Ysolde", NPC_VILLAGER, 1650, 1250, holy_nodes),
       desk_npc(DEV_FORGER, "Forger Hald", NPC_SMITH, 1850, 1100, forge_nodes)});
}

Json forge_shop() {
  Json rows = Json::array();
  for (const auto& [level, ore] : rules::forging::Rules::defaults().ores)
    if (level <= 10) rows.push_back(Json{{"type", ore}, {"price", DEV_ORE_PRICE}});
  // The stones of a Holy craft from nothing, which a forger past level 10 sees first.
  for (const auto& [tier, entry] : rules::forging::Rules::defaults().holy_craft) {
    const rules::forging::Cost cost = rules::forging::cost_of(entry);
    if (cost.stones > 0 && tier <= 2) rows.push_back(Json{{"type", cost.stone}, {"price", DEV_ORE_PRICE}});
  }
  return Json{{"id", DEV_FORGE_SHOP}, {"name", "Hald's Ores"}, {"items", rows}};
}

void gear_table(Tables& out) {
  Json gear = crafting_gear();
  for (const Json& e : hunt_gear()) gear.push_back(e);
  out["gear.json"] = core::dump_json(Json{{"items", gear}}, {.indent = 2, .ascii = false}) + "\n";
}

}  // namespace ks2::devkit::world::detail
