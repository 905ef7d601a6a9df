// The guild headquarters of the development world: its door in Harrowgate (Doorward Hesk,
// whose line asks the server for the headquarters, which lets in only a guild's members),
// and on the headquarters map (Map240) its porter, whose teleport is the way out to the
// place the guild rules name, and the six gods' figures, each on the spot its god gets in
// the order a guild won it (the client draws only the gods the viewer's guild holds). A
// figure's lines choose a Major or a Minor blessing among its god's rows. The Quester in
// Amberfield hands out the headquarters sweep, a guild quest of two spots of the
// headquarters' floor swept with the Sweeper (Pedlar Nim sells it) and reported to him.
#include <string>
#include <utility>

#include "core/json.h"
#include "rules/guilds/gods.h"
#include "rules/guilds/resistance_rows.h"
#include "rules/guilds/texts.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/devworld_talk.h"

namespace ks2::devkit::world {

namespace {

using core::Json;
using detail::choice;
using detail::page;
namespace guilds = rules::guilds;

Json on_map(Json n, std::string_view stem) {
  n["map"] = std::string(stem);
  return n;
}

Json greet_at(std::string node, Json nodes) {
  return Json{{"start", Json::array({Json{{"node", std::move(node)}}})}, {"nodes", std::move(nodes)}};
}

// The figure of `god` (its index): a page of its blessing, a page per slot listing the rows
// it grants.
Json god_figure(std::size_t god) {
  const guilds::God& g = guilds::GODS[god];
  const std::string name(g.name);
  Json nodes;
  nodes["altar"] =
      page("The " + name +
               " lends your guild its strength. A blessing counts {guild_bless_share} of its "
               "full figure at your donations. Your Major: {guild_major}. Your Minor: "
               "{guild_minor}.",
           Json::array({choice("#GChoose my Major blessing.#E", {{"goto", "major"}}),
                        choice("#GChoose my Minor blessing.#E", {{"goto", "minor"}}), choice("Not now.")}));
  for (const std::string slot : {"major", "minor"}) {
    Json rows = Json::array();
    for (const std::string_view key : g.rows) {
      if (key.empty()) continue;
      const auto row = guilds::row_index(key);
      if (!row) continue;
      rows.push_back(
          choice(std::string(guilds::ROWS[*row].label), {{"guild_bless", slot + ":" + std::string(key)}}));
    }
    rows.push_back(choice("Back.", {{"goto", "altar"}}));
    nodes[slot] =
        page(slot == "major" ? "Which blessing shall be your Major?" : "Which blessing shall be your Minor?",
             std::move(rows));
  }
  // Each figure stands on the spot of its god's index: the client moves the held ones to the
  // spots of the order won.
  const auto [x, y] = guilds::HQ_GOD_SPOTS[god];
  return on_map(detail::npc(static_cast<int>(g.hq_npc), name, detail::NPC_VILLAGER, static_cast<int>(x),
                            static_cast<int>(y), greet_at("altar", std::move(nodes))),
                HQ_STEM);
}

}  // namespace

namespace detail {

core::Json sweep_quest() {
  return Json{
      {"id", HQ_SWEEP_QUEST},
      {"name", "The Headquarters Sweep"},
      {"summary", "The Quester wants the guild headquarters swept, spot by spot."},
      {"category", "guild"},
      {"repeatable", true},
      {"sweep", Json{{"map", guilds::HQ_MAP}, {"cols", 2}, {"rows", 1}}},
      {"stages",
       Json::array(
           {Json{{"kind", "sweep"},
                 {"objective", "Sweep the spot at {treasure:" + std::to_string(HQ_SWEEP_QUEST) + "}."}},
            Json{{"kind", "sweep"},
                 {"objective", "Sweep the next spot at {treasure:" + std::to_string(HQ_SWEEP_QUEST) + "}."}},
            Json{{"kind", "talk"}, {"npc", QUESTER_NPC}, {"objective", "Report to the Quester."}}})},
      {"rewards", Json{{"exp", 100}, {"gold", 50}, {"guild_exp", 100}}}};
}

}  // namespace detail

Json hq_npcs() {
  Json door;
  door["door"] = page(
      "Beyond this door stands your guild's headquarters. Only a guild's members pass.",
      Json::array({choice("#GTake me to our headquarters.#E", {{"guild_hq", true}}), choice("Not now.")}));
  Json porter;
  porter["gate"] =
      page("The gods' figures stand on the ring and atop the pillar, one for each god your guild has won.",
           Json::array({choice("Take me back to Harrowgate.", {{"teleport", Json{{"map", guilds::HQ_EXIT.map},
                                                                                 {"x", guilds::HQ_EXIT.x},
                                                                                 {"y", guilds::HQ_EXIT.y}}}}),
                        choice("Not now.")}));
  Json out = Json::array(
      {on_map(detail::npc(static_cast<int>(HQ_DOOR_NPC), "Doorward Hesk", detail::NPC_GUARD, HQ_DOOR_SPOT.x,
                          HQ_DOOR_SPOT.y, greet_at("door", std::move(door))),
              "Map002"),
       on_map(detail::npc(static_cast<int>(HQ_PORTER_NPC), "Porter Anselm", detail::NPC_GUARD,
                          static_cast<int>(guilds::HQ_SPAWN.x) - 120,
                          static_cast<int>(guilds::HQ_SPAWN.y) + 40, greet_at("gate", std::move(porter))),
              HQ_STEM)});
  for (std::size_t g = 0; g < guilds::GODS.size(); ++g) out.push_back(god_figure(g));
  return out;
}

}  // namespace ks2::devkit::world
