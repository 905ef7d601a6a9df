// The development world's Deific quest (quest 44): ten rounds from level 20, three a day,
// each a fragment round (every won fight with the betrayers of Pine Hollow drops the
// next Honor Fragment the character lacks), a pet round (a fox caught in the Copperhill
// Mine, brought to the Zivove Revav) or an errand round (a word with the Shrine Keeper),
// rolled at the accept and at every round left; the Zivove Revav gives it and takes every
// round but an errand, which is left at the Shrine Keeper. The four Honor
// Fragments and the Honor Flag they make are the game's own item types, written into
// items.json as the rules' catalog has them. Both stand west of the spawn.
#include "core/json.h"
#include "rules/deific/rounds.h"
#include "rules/items/catalog.h"
#include "rules/items/containers.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/devworld_talk.h"

namespace ks2::devkit::world {

using core::Json;

namespace detail {

core::Json deific_items() {
  Json out = Json::array();
  const auto put = [&](rules::items::ItemType type) {
    Json row = (*rules::items::CATALOG().find(type))->record;
    row["id"] = type;
    out.push_back(std::move(row));
  };
  for (const rules::items::ItemType type : rules::items::HONOR_FRAGMENTS) put(type);
  put(rules::items::HONOR_FLAG);
  return out;
}

core::Json deific_quest() {
  Json stages = Json::array();
  for (int i = 1; i <= 10; ++i) {
    stages.push_back(
        Json{{"kind", "deific"}, {"objective", "Round " + std::to_string(i) + " of 10: {deific:44}."}});
  }
  return Json{{"id", rules::deific::QUEST_ID},
              {"name", "The Deific Quest"},
              {"summary", "The gods set ten rounds of service."},
              {"category", "branch"},
              {"repeatable", true},
              {"min_level", 20},
              {"daily", 3},
              {"party_accept", true},
              {"deific",
               Json{{"fragments", rules::items::HONOR_FRAGMENTS},
                    {"betrayers", Json::array({Json{{"band", 0}, {"maps", Json::array({PINE_HOLLOW_MAP})}}})},
                    {"errands", Json::array({DEIFIC_KEEPER})},
                    // A pet round sends the character to catch a fox in the
                    // Copperhill Mine and bring it to the Zivove Revav.
                    {"hunts", Json::array({Json{{"band", 0}, {"maps", Json::array({COPPERHILL_MAP})}}})},
                    {"kinds", Json{{"fragment", 1}, {"errand", 1}, {"pet", 1}}},
                    {"npc", DEIFIC_ENVOY},
                    {"fragment_chance", 1.0},
                    {"round", Json{{"contribution", 250}, {"talent", 500}, {"exp_share", 0.001}}}}},
              {"stages", stages},
              {"rewards", Json{{"exp", 300}, {"gold", 100}, {"deific_points", 10}}}};
}

}  // namespace detail

core::Json deific_npcs() {
  using detail::choice;
  using detail::page;
  const std::string quest = std::to_string(rules::deific::QUEST_ID);
  Json envoy;
  envoy["altar"] =
      page("The gods ask ten rounds of service, three times a day at most. {deific:44}",
           Json::array({choice("#GI will serve the gods.#E", {{"notice", "You take up the task."},
                                                              {"accept_quest", rules::deific::QUEST_ID},
                                                              {"if_quest", Json{{quest, "none"}}}}),
                        choice("#GServe again.#E", {{"notice", "You take up the task."},
                                                    {"accept_quest", rules::deific::QUEST_ID},
                                                    {"if_quest", Json{{quest, "done"}}}}),
                        choice("#GMy round is done.#E", {{"advance_quest", rules::deific::QUEST_ID},
                                                         {"if_quest", Json{{quest, "active"}}}}),
                        choice("Who serves the gods best?", {{"goto", "board"}}), choice("Not now.")}));
  envoy["board"] = page(
      "This week's servants:{deific_board}{deific_mine}\nLast week the gods chose:{deific_last}The week "
      "closes in {deific_left}.",
      Json::array({choice("Back.", {{"goto", "altar"}}), choice("Not now.")}));
  Json keeper;
  keeper["shrine"] =
      page("The shrine keeps the gods' errands.",
           Json::array({choice("#GThe gods sent me.#E", {{"advance_quest", rules::deific::QUEST_ID},
                                                         {"if_quest", Json{{quest, "active"}}}}),
                        choice("Goodbye.")}));
  const auto at = [](std::int64_t id, const char* name, int y, const char* first, Json nodes) {
    return detail::npc(static_cast<int>(id), name, 201, 250, y,
                       Json{{"start", Json::array({Json{{"node", first}}})}, {"nodes", std::move(nodes)}});
  };
  return Json::array({at(DEIFIC_ENVOY, "Zivove Revav", 900, "altar", envoy),
                      at(DEIFIC_KEEPER, "Shrine Keeper Ode", 1100, "shrine", keeper)});
}

}  // namespace ks2::devkit::world
