// The data tables of the development world: a few plain entries each, consistent with
// the generated art (NPC and pet sheets the packs hold, item icons of the item sheet) and
// with the zones (NPCs standing on open ground, the zone table naming every zone and
// exit). One function per table.
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "core/json.h"
#include "rules/deific/board.h"
#include "rules/forging/rules.h"
#include "rules/gems/table.h"
#include "rules/items/chests.h"
#include "rules/items/containers.h"
#include "rules/items/grants.h"
#include "rules/items/named.h"
#include "rules/items/sacks.h"
#include "rules/lang/lang.h"
#include "rules/marriage/rules.h"
#include "rules/mentor/pact.h"
#include "rules/mines/table.h"
#include "rules/postbox.h"
#include "rules/rumors/rumors.h"
#include "rules/skills/skills.h"
#include "rules/stats/stats.h"
#include "tools/devkit/devworld.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/devworld_talk.h"

namespace ks2::devkit::world::detail {

namespace {

using core::Json;

void put(Tables& out, const std::string& name, const Json& doc) {
  out[name] = core::dump_json(doc, {.indent = 2, .ascii = false}) + "\n";
}

// A conversation of one page: the greeting, its own choices, and a choice that ends it.
Json talk(const std::string& greeting, Json choices = Json::array()) {
  choices.push_back(Json{{"label", "Farewell."}});
  return Json{{"start", Json::array({Json{{"node", "greeting"}}})},
              {"nodes", Json{{"greeting", Json{{"text", greeting}, {"choices", std::move(choices)}}}}}};
}

Json npc(std::int64_t id, const std::string& name, int file, const std::string& map, int x, int y, int facing,
         const std::string& greeting, Json choices = Json::array()) {
  return Json{
      {"id", id}, {"name", name}, {"file", file},     {"map", map},
      {"x", x},   {"y", y},       {"facing", facing}, {"dialogue", talk(greeting, std::move(choices))}};
}

Json item(std::int64_t id, const std::string& name, const std::string& desc, bool stackable, int value,
          int icon) {
  return Json{{"id", id},
              {"name", name},
              {"desc", desc},
              {"stackable", stackable},
              {"max_stack", stackable ? 99 : 1},
              {"value", value},
              {"icon", icon}};
}

// The item with a restore block of `hp` points.
Json restorative(Json item, int hp) {
  item["restore"] = {{"hp", hp}};
  return item;
}

// The entry as gear worn in the paper doll's box `slot`.
Json worn_in(Json entry, const std::string& slot) {
  entry["equip"] = Json{{"slot", slot}};
  return entry;
}

}  // namespace

void zones_table(Tables& out) {
  Json labels = Json::object();
  Json links = Json::object();
  const auto label_of = [](const std::string& stem) {
    for (const ZoneInfo& z : zones()) {
      if (z.stem == stem) return z.label;
    }
    return stem;
  };
  for (const ZoneInfo& z : zones()) {
    labels[z.stem] = z.label;
    Json strips = Json::object();
    for (const auto& [strip, dest] : z.exits) strips[std::to_string(strip)] = label_of(dest);
    if (!strips.empty()) links[z.stem] = strips;
  }
  put(out, "zones.json",
      Json{{"start_zone", zones().front().label},
           {"towns", Json::array({"Harrowgate"})},
           {"labels", labels},
           {"links", links}});
}

void npcs_table(Tables& out) {
  Json npcs = Json::array({
      npc(1, "Mira the Villager", NPC_VILLAGER, "Map001", 800, 860, 3,
          "Welcome to Amberfield! The gate to Harrowgate is just east of here."),
      // Old Tam hears what the old chart led to; the Gate Guard takes the first quest's
      // greeting and sends the east road's hunter into a fight.
      npc(2, "Old Tam", NPC_VILLAGER, "Map001", 1140, 850, 1, "The road north climbs to the Copperhill Mine.",
          Json::array({Json{{"label", "I dug where the chart points."},
                            {"advance_quest", 5},
                            {"if_quest", Json{{"5", "active:1"}}}}})),
      npc(3, "Gate Guard", NPC_GUARD, "Map002", 240, 300, 3, "Harrowgate welcomes you. Mind the pond.",
          Json::array({Json{{"label", "Greetings from Amberfield."},
                            {"advance_quest", 1},
                            {"if_quest", Json{{"1", "active:0"}}}},
                       Json{{"label", "Show me the beasts."},
                            {"start_fight", DEV_HUNT_FIGHT},
                            {"win_advance_quest", 4},
                            {"win_goto", "hunt_won"},
                            {"if_quest", Json{{"4", "active:0"}}}}})),
      npc(4, "Innkeeper Bel", NPC_VILLAGER, "Map002", 400, 280, 1, "Rooms are free for developers."),
      npc(5, "Smith Doran", NPC_SMITH, "Map038", 250, 380, 3, "Steel needs fire and patience."),
      npc(6, "Referee Ondo", NPC_GUARD, "Map003", 600, 450, 3,
          "Duels fought in this square count for the week's board."),
      // The Nurses of the other towns a Scroll of Towns carries a player to (Amberfield's is
      // with the talking NPCs).
      npc(9015, "Nurse", NPC_VILLAGER, "Map002", 560, 300, 3, "Rest a moment.",
          Json::array({Json{{"label", "Heal me."}, {"heal", true}}})),
      npc(9016, "Nurse", NPC_VILLAGER, "Map003", 800, 450, 3, "Rest a moment.",
          Json::array({Json{{"label", "Heal me."}, {"heal", true}}})),
      npc(9017, "Nurse", NPC_VILLAGER, "Map038", 450, 380, 3, "Rest a moment.",
          Json::array({Json{{"label", "Heal me."}, {"heal", true}}})),
      // The prison's jailer keeps the halls below the cells.
      npc(7, "Jailer Morrow", NPC_GUARD, "Map068", 1000, 900, 3,
          "Serve your time in your cell. This door opens for the released."),
      // Pine Hollow's forester stands by the road in from Amberfield.
      npc(8, "Forester Ash", NPC_VILLAGER, "Map108", 2100, 800, 3,
          "Goblins roam these pines; Guard Tomas in Amberfield pays for their ears. The road east "
          "leads back to town."),
  });
  // The hunt's win page: the Gate Guard hands a Red Potion for the road.
  for (Json& n : npcs)
    if (n["id"] == 3)
      n["dialogue"]["nodes"]["hunt_won"] = Json{{"text", "The beasts are beaten. Take this for the road."},
                                                {"give_item", Json{{"type", DEV_ITEM_FIRST}, {"qty", 1}}},
                                                {"choices", Json::array({Json{{"label", "Farewell."}}})}};
  // The talking NPCs, whose pages show the conversation's placeholders and choices.
  for (const Json& n : talk_npcs()) npcs.push_back(n);
  // The crafters: the gem master, the holy enchanter and the forger.
  for (const Json& n : crafting_npcs()) npcs.push_back(n);
  put(out, "npcs.json", Json{{"npcs", npcs}});
  // A translation the server hands a Spanish client over the content sync: Mira's
  // greeting and the word that ends every conversation.
  put(out, "lang/es/npcs.json",
      Json{{"by_id", Json{{"npc.1.greeting",
                           "\u00a1Bienvenido a Amberfield! La puerta de Harrowgate est\u00e1 "
                           "justo al este."}}},
           {"by_text", Json{{"Farewell.", "Adi\u00f3s."}}}});
  // Small overlays of the interface and the server's lines in the two other languages, and
  // of an item, a map and a pet in the one that translates names, handed over the content sync like the NPCs'
  // one: a whole line, a template whose value is a number, a System line whose value is an item's name.
  struct Words {
    const char *code, *cancel, *level, *clock, *faded, *drop, *potion, *field, *hare;
  };
  const Words words[] = {
      {"es", "Cancelar", "Nivel {level}", "Hora del servidor {clock}",
       "Las l\u00edneas del cristal se desvanecen.", "Cae un objeto de misi\u00f3n: {item}.", "", "", ""},
      {"zh", "\u53d6\u6d88", "{level}\u7ea7", "\u670d\u52a1\u5668\u65f6\u95f4 {clock}",
       "\u6c34\u6676\u7684\u5c5e\u6027\u6d88\u5931\u4e86\u3002",
       "\u6389\u843d\u4efb\u52a1\u7269\u54c1\uff1a{item}\u3002", "\u7ea2\u8272\u836f\u6c34",
       "\u7425\u73c0\u539f", "\u8349\u539f\u91ce\u5154"},
  };
  for (const Words& w : words) {
    const std::string dir = std::string("lang/") + w.code + "/";
    put(out, dir + "ui.json",
        Json{{"by_text",
              Json{{"Cancel", w.cancel}, {"Level {level}", w.level}, {"Server time {clock}", w.clock}}}});
    put(out, dir + "server.json",
        Json{{"by_text",
              Json{{"The crystal's lines fade away.", w.faded}, {"A quest item drops: {item}.", w.drop}}}});
    // The names of things and the maps' labels are translated only in the languages that
    // translate names.
    if (!rules::lang::translates_names(w.code)) continue;
    put(out, dir + "items.json",
        Json{{"by_id", Json{{"item." + std::to_string(DEV_ITEM_FIRST) + ".name", w.potion}}}});
    put(out, dir + "maps.json", Json{{"by_id", Json{{"map.Map001", w.field}}}});
    put(out, dir + "pets.json", Json{{"by_text", Json{{"Meadow Hare", w.hare}}}});
  }
}

// A forger's rank title for each trade and forging level, which the character store keeps
// on a forger as its trade and level move: ids 600 + 20 x the trade's place + the level.
Json forging_titles() {
  Json out = Json::array();
  for (std::size_t i = 0; i < rules::forging::TYPES.size(); ++i) {
    const std::string_view label = rules::forging::LABELS.at(i).second;
    for (std::int64_t level = 1; level <= rules::forging::MAX_LEVEL; ++level) {
      out.push_back(Json{{"id", 600 + 20 * static_cast<std::int64_t>(i) + level},
                         {"name", std::string(label) + " Forger " + std::to_string(level)},
                         {"forging", Json{{"type", rules::forging::TYPES.at(i)}, {"level", level}}}});
    }
  }
  return out;
}

void titles_table(Tables& out) {
  // An achievement title: three pets caught in fights.
  const Json tamer{{"id", 7},
                   {"name", "Beast Tamer"},
                   {"tier", 1},
                   {"feat", Json{{"count", Json::array({"pets_caught"})}, {"at", 3}}}};
  Json titles =
      Json::array({Json{{"id", 1}, {"name", "Wanderer"}, {"tier", 1}},
                   Json{{"id", 2}, {"name", "Friend of Smiths"}, {"tier", 2}},
                   Json{{"id", 3}, {"name", "Founder"}, {"guild_rank", true}},
                   Json{{"id", 4}, {"name", "Beloved"}, {"spouse", true}},
                   // Won from an event, never held from the start.
                   Json{{"id", 6}, {"name", "Stormbreaker"}, {"tier", 2}}, tamer,
                   Json{{"id", 920}, {"name", "Husband"}, {"spouse", true}},
                   Json{{"id", 921}, {"name", "Wife"}, {"spouse", true}},
                   // The moderation mark's title, which its bearer cannot take off.
                   Json{{"id", 940}, {"name", "Cheater"}},
                   // The titles the four vanity rumours give their spreaders.
                   Json{{"id", 86}, {"name", "Heartbreaker"}}, Json{{"id", 87}, {"name", "Fairest of All"}},
                   Json{{"id", 88}, {"name", "Mightiest"}}, Json{{"id", 89}, {"name", "Kindest Soul"}},
                   // The Deific board's tiers give these for the week after it.
                   Json{{"id", rules::deific::TITLES.at(1)}, {"name", rules::deific::TIER_NAMES.at(1)}},
                   Json{{"id", rules::deific::TITLES.at(2)}, {"name", rules::deific::TIER_NAMES.at(2)}},
                   Json{{"id", rules::deific::TITLES.at(3)}, {"name", rules::deific::TIER_NAMES.at(3)}}});
  for (Json& t : forging_titles()) titles.push_back(std::move(t));
  put(out, "titles.json",
      Json{{"titles", std::move(titles)},
           {"tier_colors", Json{{"1", Json::array({200, 220, 255})}, {"2", Json::array({255, 190, 90})}}}});
}

void items_table(Tables& out) {
  // Icons are frames of the item sheet: potion, book, sword and ring, in turn.
  put(out, "items.json",
      Json{
          {"items",
           Json::array(
               {restorative(item(DEV_ITEM_FIRST, "Red Potion", "A plain red potion.", true, 10, 0), 150),
                item(DEV_ITEM_FIRST + 1, "Traveller's Journal", "Notes on the roads.", false, 25, 1),
                worn_in(item(DEV_ITEM_FIRST + 2, "Practice Sword", "Blunt, but honest.", false, 40, 2),
                        "weapon"),
                worn_in(item(DEV_ITEM_FIRST + 3, "Copper Ring", "A ring of plain copper.", false, 15, 3),
                        "ring"),
                restorative(item(DEV_ITEM_FIRST + 4, "Great Potion", "A deep red potion.", true, 40, 0), 400),
                // The crystal a practice fight's end may bring (its grade in its name).
                item(DEV_ITEM_FIRST + 5, "Magical Crystal 3", "Rolls a pair of lines for your battle pet.",
                     true, 0, 1),
                // A scroll of the four towns (the lottery ticket is the
                // catalog's own entry).
                item(49006, "Scroll of Towns", "Carries you to a town's Nurse.", true, 30, 1),
                // A sack of 96 slots (the sacks table's own kind) that the
                // development server keeps the contents of.
                item(49196, "Gripesack", "Holds 96 stacks of anything but sacks and quest items.", false, 60,
                     1),
                // Guard Tomas's bounty: only Pine Hollow's wild fights drop it.
                item(DEV_GOBLIN_EAR, "Goblin Ear", "Proof of a goblin beaten.", true, 0, 1),
                // Captain Hale's raiders leave one banner to the party that drives them off.
                item(DEV_RAIDERS_BANNER, "Raiders' Banner", "Taken from the raiders at the mill.", false, 0,
                     1),
                // The Guild Shop's late row.
                item(DEV_PHOENIX_STONE, "Phoenix Stone", "A stone the guild's wars have earned.", true, 0, 1),
                // The mines' Pickaxe, handed in a mine and taken back off it.
                item(rules::items::PICKAXE, "Pickaxe", "Swing it beside a crystal in a mine.", false, 0, 2),
                // Experience and Talent Points by the drinker's level, sold at the store.
                item(rules::items::DISPEL_POTION, "Dispel Potion", "Clears the mind of what it has seen.",
                     true, 100, 0),
                // The sheet a letter is written on, which the welcome letters bring.
                item(rules::postbox::MAIL_ITEM, "Mail", "A sheet to write a letter on.", true, 5, 1)})}});
  Json doc = core::parse_json(out["items.json"]);
  for (const Json& e : prompt_items()) doc["items"].push_back(e);
  for (const Json& e : crafting_items()) doc["items"].push_back(e);
  for (const Json& e : event_items()) doc["items"].push_back(e);
  for (const Json& e : christmas_items()) doc["items"].push_back(e);
  for (const Json& e : deific_items()) doc["items"].push_back(e);
  for (const Json& e : hunt_items()) doc["items"].push_back(e);
  for (const Json& e : steward_items()) doc["items"].push_back(e);
  // Whatever a mine hands out has a name: every gem and diamond not named above.
  std::set<std::int64_t> named;
  for (const Json& e : doc["items"]) named.insert(e["id"].get<std::int64_t>());
  for (const Json& e : mined_gem_items(named)) doc["items"].push_back(e);
  put(out, "items.json", doc);
}

void skills_table(Tables& out) {
  Json skills = Json::array(
      {Json{{"id", 1}, {"name", "Spark"}, {"kind", "damage"}, {"element", "fire"}, {"rank", 1}},
       Json{{"id", 2}, {"name", "Mend"}, {"kind", "heal"}, {"rank", 1}},
       Json{{"id", 3}, {"name", "Ward"}, {"kind", "buff"}, {"rank", 2}},
       // The practice fight's casts of each rank and its drain.
       Json{{"id", 4}, {"name", "Arc"}, {"kind", "damage"}, {"rank", 2}, {"bank", 230}},
       Json{{"id", 5}, {"name", "Flare"}, {"kind", "damage"}, {"rank", 3}, {"bank", 202}},
       Json{{"id", 6}, {"name", "Nova"}, {"kind", "damage"}, {"rank", 4}, {"bank", 250}},
       Json{{"id", 7}, {"name", "Sap"}, {"kind", "drain"}, {"rank", 1}},
       // A poison to cast: its status ticks, and the skill list's card shows its
       // turns and its share of the target's HP a turn.
       Json{{"id", 8},
            {"name", "Venom"},
            {"kind", rules::skills::K_DEBUFF},
            {"element", "poison"},
            {"rank", 1},
            {"status",
             Json{{"id", rules::skills::ST_POISON}, {"behaviour", rules::skills::B_DOT}, {"rounds", 2}}}},
       // The skill of a pet whose species names none of its own (the Star Hare).
       Json{{"id", 9},
            {"name", "Starlight"},
            {"kind", rules::skills::K_DAMAGE},
            {"rank", 1},
            {"pet_only", true},
            {"pet_default", true}}});
  // The developer character's skills beyond the first four (rules/gm's SKILLS), four to a
  // line, ranks I to IV.
  const std::array<std::pair<std::int64_t, std::array<const char*, 4>>, 3> lines{{
      {21, {"Gust", "Squall", "Tempest", "Cyclone"}},
      {53, {"Pebble", "Rockfall", "Quake", "Landslide"}},
      {61, {"Drip", "Torrent", "Deluge", "Maelstrom"}},
  }};
  for (const auto& [first, names] : lines)
    for (std::size_t k = 0; k < names.size(); ++k)
      skills.push_back(Json{{"id", first + static_cast<std::int64_t>(k)},
                            {"name", names[k]},
                            {"kind", "damage"},
                            {"rank", static_cast<std::int64_t>(k) + 1}});
  put(out, "skills.json", Json{{"skills", std::move(skills)}});
}

void pets_table(Tables& out) {
  put(out, "pets.json",
      Json{{"pets", Json::array({Json{{"id", 1},
                                      {"name", "Meadow Hare"},
                                      {"desc", "A quick hare of the fields."},
                                      {"tier", "tier1"},
                                      {"file", PET_HARE},
                                      {"rates", Json{{"str", 1}, {"vit", 2}, {"dex", 3}, {"int", 1}}},
                                      {"growth", Json::array({1.0, 1.2})},
                                      {"lifespan", Json::array({300, 400})},
                                      // Spark opens first, Mend at level 20.
                                      {"skills", Json::array({1, 2})},
                                      {"egg", DEV_HARE_EGG}},
                                 // The fox: a second species, a Saint (the Defiler marks it), a
                                 // biter with fight figures and resistances of its own, the pet
                                 // window's resistance page shows.
                                 Json{{"id", 2},
                                      {"name", "Ember Fox"},
                                      {"desc", "A fox whose tail smoulders."},
                                      {"tier", "saint"},
                                      {"file", PET_FOX},
                                      {"rates", Json{{"str", 3}, {"vit", 1}, {"dex", 2}, {"int", 2}}},
                                      {"growth", Json::array({1.1, 1.3})},
                                      {"lifespan", Json::array({250, 350})},
                                      {"skills", Json::array({1, 3})},
                                      {"combat", Json{{"critical_rate", 5},
                                                      {"combo_rate", 10},
                                                      {"combo_hit", 2},
                                                      {"counter_rate", 8},
                                                      {"counter_damage", 30}}},
                                      {"resist", Json{{"fire", 25}, {"water", -10}, {"poison", 5}}}},
                                 // The species the steward's highest-growth egg hatches; drawn
                                 // as the fox.
                                 Json{{"id", rules::items::MAX_GROWTH_EGGS[0].species},
                                      {"name", "Ace Giant"},
                                      {"desc", "A giant that never misses its mark."},
                                      {"tier", "tier1"},
                                      {"file", PET_FOX},
                                      {"rates", Json{{"str", 3}, {"vit", 3}, {"dex", 1}, {"int", 1}}},
                                      {"growth", Json::array({1.0, 1.4})},
                                      {"lifespan", Json::array({300, 400})},
                                      {"skills", Json::array({1})}},
                                 // A third, the Constellation species whose egg the steward's
                                 // Constellation Egg opens into; drawn as the hare.
                                 Json{{"id", DEV_STAR_HARE},
                                      {"name", "Star Hare"},
                                      {"desc", "A hare that shines under the night sky."},
                                      {"tier", "constellation"},
                                      {"file", PET_HARE},
                                      {"rates", Json{{"str", 2}, {"vit", 2}, {"dex", 3}, {"int", 2}}},
                                      {"growth", Json::array({1.1, 1.3})},
                                      {"lifespan", Json::array({300, 400})},
                                      // No list of its own: it casts the pets' common skill.
                                      {"egg", DEV_STAR_HARE_EGG}}})}});
}

void quests_table(Tables& out) {
  const auto stage = [](const char* objective, const char* kind = "talk", std::int64_t at = 0) {
    Json s{{"kind", kind}, {"objective", objective}};
    if (at != 0) s["npc"] = at;
    return s;
  };
  // The first quest is under way at entry; the guard's trial (a pick among suspects, a side
  // quest his own page lets the player give up) opens the chain: a fetch job (the journal
  // the general store sells), a hunt on the east road that must be done alone (the Gate
  // Guard's fight), a treasure chart buried in Amberfield (dug up where the walk reaches its
  // spot, which pays a share at once, then told to Old Tam) and an errand to the elder and
  // Gossip Lin, one of whose two stops asks a question (a wrong answer sends the runner on
  // with a Red Potion) and one of which yields two Road Stones, each delivery paying a few
  // coins. The accept rolls each of them. The road notes come by themselves. Every quest is
  // done at the NPC its stage names.
  put(out, "quests.json",
      Json{
          {"quests",
           Json::array(
               {Json{{"id", 1},
                     {"name", "A Word at the Gate"},
                     {"summary", "Walk to Harrowgate and greet the guard."},
                     {"category", "main"},
                     {"stages", Json::array({Json{{"kind", "talk"},
                                                  {"npc", 3},
                                                  {"objective", "Speak to the Gate Guard in Harrowgate."}}})},
                     {"rewards", Json{{"exp", 100}, {"gold", 50}}}},
                Json{{"id", 2},
                     {"name", "The Guard's Trial"},
                     {"summary", "Someone took Guard Tomas's whistle."},
                     {"category", "branch"},
                     {"pick", Json{{"npcs", Json::array({154, 9003, 216, 9006})}, {"show", 3}}},
                     {"stages", Json::array({stage("Ask {suspects:2} about the whistle."),
                                             stage("Tell Guard Tomas who took it.")})},
                     {"rewards", Json{{"exp", 200}, {"gold", 30}, {"pet_exp", 40}, {"guild_exp", 500}}}},
                Json{
                    {"id", 3},
                    {"name", "Hides for the Tanner"},
                    {"summary", "The tanner wants supplies."},
                    {"category", "branch"},
                    {"requires_done", Json::array()},
                    {"fetch", Json{{"jobs", Json::array({Json{{"item", DEV_ITEM_FIRST + 1}, {"map", 2}}})}}},
                    {"stages", Json::array({[&] {
                       Json s = stage("Bring {fetch:3}.", "collect", 9001);
                       s["take"] = true;
                       return s;
                     }()})},
                    {"rewards", Json{{"exp", 80}, {"gold", 40}, {"contribution", 15}, {"deific_points", 6}}}},
                Json{{"id", 4},
                     {"name", "A Hunt to the East"},
                     {"summary", "Thin out the beasts on the east road."},
                     {"category", "branch"},
                     {"solo", true},
                     {"hunt", Json{{"bands", Json::array({Json{{"levels", Json::array({1, 200})},
                                                               {"maps", Json::array({2})}}})}}},
                     {"stages", Json::array({stage("Hunt the beasts of {hunt:4}.", "fight", 3)})},
                     {"rewards", Json{{"exp", 120}, {"gold", 20}}}},
                Json{{"id", 5},
                     {"name", "The Old Chart"},
                     {"summary", "A chart marks something buried."},
                     {"category", "branch"},
                     {"treasure",
                      Json{{"item", DEV_ITEM_FIRST + 1}, {"maps", Json::array({1})}, {"radius", 2}}},
                     {"stages", Json::array({[&] {
                                               // The dig itself pays a finder's share.
                                               Json s = stage("Dig at {treasure:5}.", "treasure");
                                               s["rewards"] = Json{{"gold", 10}};
                                               return s;
                                             }(),
                                             stage("Tell Old Tam what the chart led to.", "talk", 2)})},
                     {"rewards", Json{{"gold", 60}}}},
                Json{
                    {"id", 6},
                    {"name", "Errands for the Elder"},
                    {"summary", "Elder Maren has parcels and a question for the town."},
                    {"category", "branch"},
                    {"errand",
                     Json{{"buy", Json::array({DEV_ITEM_FIRST})},
                          {"npcs", Json::array({9001, 154})},
                          {"stops", 2},
                          {"quiz", Json{{"count", 1},
                                        {"next_lines", Json{{"task", "Take the parcel to {stop}"},
                                                            {"question", "Answer {stop}"}}}}},
                          {"stone", Json{{"item", DEV_ERRAND_STONE}, {"qty", Json::array({2, 2})}}},
                          // Each delivery pays the runner a few coins.
                          {"delivery", Json::array({Json{{"rewards", Json{{"gold", Json::array({3, 6})}}}}})},
                          {"back_line", "Go back to Elder Maren."}}},
                    {"stages", Json::array({stage("{errand:6}"), stage("{errand:6}"),
                                            stage("Back to the elder.", "talk", 9001)})},
                    {"rewards", Json{{"exp", 150}, {"gold", 25}}}},
                Json{{"id", 7},
                     {"name", "Notes of the Road"},
                     {"summary", "Every traveller keeps notes."},
                     {"category", "branch"},
                     {"auto_accept", true},
                     {"min_level", 1},
                     {"stages", Json::array({stage("Greet Elder Maren in Amberfield.", "talk", 9001)})}},
                Json{{"id", DEV_GEAR_QUEST},
                     {"name", "Arms for the Road"},
                     {"summary", "Elder Maren will not send you out unarmed."},
                     {"category", "branch"},
                     {"stages", Json::array({[&] {
                        Json s = stage("Put on a Practice Sword.", "equip");
                        s["item"] = DEV_ITEM_FIRST + 2;
                        return s;
                      }()})},
                     {"rewards", Json{{"exp", 30}, {"gold", 10}}}},
                // Guard Tomas's bounty: every won wild fight in Pine Hollow drops an ear until
                // one is held.
                Json{{"id", DEV_EARS_QUEST},
                     {"name", "Ears for the Guard"},
                     {"summary",
                      "Guard Tomas pays for proof of goblins beaten in Pine Hollow, west of Amberfield."},
                     {"category", "branch"},
                     {"stages", Json::array({[&] {
                        Json s = stage("Bring Guard Tomas a Goblin Ear from Pine Hollow.", "collect", 9002);
                        s["item"] = DEV_GOBLIN_EAR;
                        s["take"] = true;
                        s["drop"] = Json{{"map", PINE_HOLLOW_MAP}, {"chance", 1.0}};
                        return s;
                      }()})},
                     {"rewards", Json{{"exp", 40}, {"gold", 15}}}},
                deific_quest(), god_quest(), titan_quest(),
                // The Copperhill Miner's hunt: catch a fox in the mine (its wild table's foxes
                // yield the Ember Fox) and bring it to him; the fox is his.
                Json{{"id", DEV_HUNT_QUEST},
                     {"name", "Foxes in the Mine"},
                     {"summary", "Ember foxes have made their den in the Copperhill Mine."},
                     {"category", "branch"},
                     {"hunt", Json{{"bands", Json::array({Json{{"levels", Json::array({1, 200})},
                                                               {"maps", Json::array({COPPERHILL_MAP})}}})}}},
                     {"stages", Json::array({stage("Catch a fox in {hunt:8} for the miner.", "pet",
                                                   rules::mines::MINES[0].npc)})},
                     {"rewards", Json{{"exp", 150}, {"gold", 40}}}},
                // Herbalist Wren's dragon seal, set at her side: two seals a day (three on a
                // day a Zerovi Vadi was used), the form met by the day's seals. Its seals run
                // in streaks of three, each round paying a tenth more exp than the last.
                Json{{"id", DEV_SEAL_QUEST},
                     {"name", "The Dragon's Seal"},
                     {"summary", "Herbalist Wren keeps the dragon sealed."},
                     {"category", "branch"},
                     {"repeatable", true},
                     {"seal", Json{{"daily", 2}, {"rock_daily", 3}}},
                     {"pick", Json{{"targets", Json::array({Json{{"npc", HERBALIST_NPC}, {"fight", 1}},
                                                            Json{{"npc", HERBALIST_NPC}, {"fight", 1}}})}}},
                     {"stages",
                      Json::array({stage("Set the seal with Herbalist Wren.", "talk", HERBALIST_NPC)})},
                     {"rewards", Json{{"exp", 30}, {"streak", Json{{"rounds", 3}, {"step", 0.1}}}}}},
                // The watch's lanterns: an errand a party takes at once and runs together,
                // the leader making the rounds to the elder and Gossip Lin (one stop asks a
                // question; a wrong answer sends the party on with a Red Potion).
                Json{{"id", DEV_PARTY_ERRAND_QUEST},
                     {"name", "Lanterns for the Watch"},
                     {"summary", "The watch wants lanterns carried round the town."},
                     {"category", "branch"},
                     {"party_accept", true},
                     {"errand", Json{{"buy", Json::array({DEV_ITEM_FIRST})},
                                     {"npcs", Json::array({9001, 154})},
                                     {"stops", 2},
                                     {"quiz", Json{{"count", 1}}},
                                     {"back_line", "Go back to Elder Maren."}}},
                     {"stages", Json::array({stage("{errand:13}"), stage("{errand:13}"),
                                             stage("Back to the elder.", "talk", 9001)})},
                     {"rewards", Json{{"exp", 120}, {"gold", 30}}}},
                // Captain Hale's raiders, finished by the party together: one member's report
                // of the captain's fight won carries every member in play past it.
                Json{{"id", DEV_RAIDERS_QUEST},
                     {"name", "Raiders at the Mill"},
                     {"summary", "Captain Hale wants the raiders by the old mill driven off."},
                     {"category", "branch"},
                     {"party_win", true},
                     {"stages",
                      Json::array({stage("Drive off the raiders with Captain Hale.", "fight", CAPTAIN_NPC)})},
                     // The banner is the party's, not each member's: one of them receives it.
                     {"rewards",
                      Json{{"exp", 90},
                           {"gold", 30},
                           {"loot", Json::array({Json{
                                        {"chance", 1},
                                        {"party_once", true},
                                        {"pools", Json::array({Json{
                                                      {"items", Json::array({DEV_RAIDERS_BANNER})}}})}}})}}},
                     {"member_rewards", Json{{"exp", 60}, {"gold", 20}}}},
                // The Harvest Fair's marrows: set by its warden once each opening of the fair.
                Json{{"id", DEV_FAIR_QUEST},
                     {"name", "Marrows of the Fair"},
                     {"summary", "The fair's judges want word on the marrows."},
                     {"category", "branch"},
                     {"event", true},
                     {"stages", Json::array({stage("Tell the Fair Warden what the judges say.", "talk",
                                                   FAIR_WARDEN_NPC)})},
                     {"rewards", Json{{"exp", 40}, {"gold", 20}}}},
                // The Quester's headquarters sweep (devworld_hq.cpp).
                sweep_quest(),
                // A Master's own quest, open while it holds active Disciples: the pact and
                // the graduations open and close it, no talk moves it on.
                Json{{"id", rules::mentor::MENTOR_QUEST},
                     {"name", "Master and Disciple"},
                     {"summary", "Fight beside your Disciples until they graduate."},
                     {"category", "branch"},
                     {"min_level", rules::mentor::MASTER_MIN_LEVEL},
                     {"stages",
                      Json::array({Json{
                          {"kind", "mentor"},
                          {"objective", "Guide your Disciples to level " +
                                            std::to_string(rules::mentor::GRADUATE_LEVEL) + "."}}})}}})}});
  // The questions an errand's stop may ask.
  put(out, "wednesday_questions.json",
      Json{{"questions",
            Json::array({Json{{"id", 1},
                              {"text", "Which road leads to Harrowgate?"},
                              {"choices", Json::array({"The east road", "The river", "The hills"})}}})}});
  // Their answer key, which only the server reads (the content sync never names it): the
  // right choice of each question, counted from 0 (the east road).
  put(out, "wednesday_answers.json", Json{{"answers", Json::array({0})}});
}

void holy_table(Tables& out) {
  // The Holy Set's rules laid over the built-in table: top values come more often and a
  // roll never repeats an element, so the cards of rolled pieces show the range at once.
  put(out, "holy.json",
      Json{{"_comment", "Development world: tuned so that rolls show their range quickly."},
           {"neglect_top_odds", 0.25},
           {"distinct_elements", true}});
}

void survival_table(Tables& out) {
  // Three tiers at the three wardens of Harrowgate, rounds 1 to 30 on fights 9118 to
  // 9147 (encounters.json), the ladder banking 353,422 after round 10 and 13,000,000 after round 30. A run
  // carried on into a tier is set down beside its warden.
  const auto tier = [](const char* key, const char* name, int npc, int first, int last, int x) {
    return Json{{"key", key},     {"name", name}, {"npc", npc},
                {"first", first}, {"last", last}, {"arrival", Json{{"map", "Map002"}, {"x", x}, {"y", 325}}}};
  };
  put(out, "survival.json",
      Json{{"tiers",
            Json::array({tier("junior", "Junior Survival Test", DEV_SURVIVAL_JUNIOR, 1, 10, 760),
                         tier("senior", "Senior Survival Test", DEV_SURVIVAL_SENIOR, 11, 20, 840),
                         tier("ultimate", "Ultimate Survival Test", DEV_SURVIVAL_ULTIMATE, 21, 30, 920)})},
           {"first_fight", DEV_SURVIVAL_FIRST_FIGHT},
           {"bank", Json::array({5000,    8025,    12880,   20673,   33181,   53256,   85478,   137193,
                                 220198,  353422,  425242,  501040,  590349,  695577,  819561,  965646,
                                 1137769, 1340573, 1579526, 1861072, 2192803, 2583663, 3044193, 3586812,
                                 4226150, 4979449, 5867021, 6912799, 8144985, 13000000})},
           {"bonus", Json{{"through", 10}, {"factor", 1.2}}},
           {"scrolls", Json::array({DEV_ITEM_FIRST + 10})}});
}

void shapes_table(Tables& out) {
  // Potions that put on the world's own character sheets, the Warden Flask (three
  // vials of the first grade's Warden Draught) and the form the Tripod draws them through.
  const auto potion = [](const char* form, int file, int grade, Json stats, Json bonus) {
    return Json{{"form", form},   {"file", file},   {"files", "ab"},
                {"grade", grade}, {"stats", stats}, {"bonus", bonus}};
  };
  put(out, "shapes.json",
      Json{{"potions",
            Json{{std::to_string(DEV_ITEM_FIRST + 20),
                  potion("Meadow Warden", 1, 1, Json{{"hp_pct", 5}}, Json{{"def", 20}})},
                 {std::to_string(DEV_ITEM_FIRST + 21),
                  potion("Meadow Warden", 2, 2, Json{{"hp_pct", 8}, {"atk_pct", 3}}, Json{{"atk", 40}})}}},
           {"gifts", Json{{std::to_string(DEV_ITEM_FIRST + 22),
                           Json{{"pick", 3}, {"from", Json::array({DEV_ITEM_FIRST + 20})}}}}},
           // The Tripod draws the Warden's draughts off Amberfield's training dummies too.
           {"forms", Json{{"meadowwarden",
                           Json{{"grades", Json{{"1", DEV_ITEM_FIRST + 20}, {"2", DEV_ITEM_FIRST + 21}}}}},
                          {"trainingdummy",
                           Json{{"grades", Json{{"1", DEV_ITEM_FIRST + 20}, {"2", DEV_ITEM_FIRST + 21}}}}}}},
           {"knobs", Json{{"duration_minutes", 300}}}});
}

// The gem and forging rules files: the rules' own defaults, written out so that a fresh
// world has every key to tune (the forge's first craft priced for a development purse).
void gems_table(Tables& out) {
  put(out, "gems.json", rules::gems::Rules::defaults().to_document());
}

void forging_table(Tables& out) {
  Json doc = rules::forging::Rules::defaults().to_document();
  // A first craft a development purse pays: the +1 at DEV_FIRST_CRAFT_GOLD, its ore at the
  // forger's own store (forge_shop); the later levels ask the rules' own prices.
  doc["craft_gold"]["1"] = DEV_FIRST_CRAFT_GOLD;
  put(out, "forging.json", doc);
}

// The experience curves: the early levels of the development world pay twice what the
// chart asks, easing to the chart's own figures by level 60, so that a development
// character climbs the first levels in an afternoon; a reborn character's need is a fifth
// more across its first tier's span. The quest curve is left out: the wild curve serves.
void exp_scale_table(Tables& out) {
  const Json early = Json::array({Json::array({1, 2.0}), Json::array({20, 2.0}), Json::array({60, 1.0})});
  Json reborn;
  for (const char* tier : {"0", "1", "2", "3"}) reborn[tier] = early;
  put(out, std::string(rules::stats::EXP_SCALE_FILE),
      Json{{"reborn", reborn},
           {"rebirth_cost", Json{{"1", Json::array({Json::array({1, 1.2}), Json::array({80, 1.2})})}}},
           {"wild_boost", 1.0}});
}

void anim_speed_table(Tables& out) {
  // The elder idles twice as fast as the villagers beside him.
  put(out, "anim_speed.json", Json{{"sheets", Json{{std::to_string(NPC_ELDER), Json{{"world_idle", 2.0}}}}}});
}

void battle_audio_table(Tables& out) {
  // Each development battle sheet binds its swing, cast and item sounds (blobs named after
  // the directory window they serve); the dummy only swings, twice, the second 0.25 s in.
  Json sheets = Json::object();
  for (int file = 1; file <= 8; ++file) {
    const std::string stem = "Npc00" + std::to_string(file) + "b-";
    // The numbered blobs first: the swing's on its first and third frames, the spell's
    // back to back from the bank's start; then the sheet's own blob chained after them.
    sheets[std::to_string(file)] =
        Json::array({Json{{"label", "MC8-11-1.1"}, {"roles", Json::array({"attack"})}},
                     Json{{"label", "MC8-11-3.1"}, {"roles", Json::array({"attack"})}},
                     Json{{"label", stem + "2.1"}, {"roles", Json::array({"attack"})}},
                     Json{{"label", "MC20-23-1.1"}, {"roles", Json::array({"cast"})}},
                     Json{{"label", "MC20-23-2.1"}, {"roles", Json::array({"cast"})}},
                     Json{{"label", stem + "5.1"}, {"roles", Json::array({"cast"})}},
                     Json{{"label", stem + "6.1"}, {"roles", Json::array({"item"})}, {"at", 0.2}}});
  }
  sheets[std::to_string(DUMMY_BATTLE_SHEET)] = Json::array({Json{{"label", "Npc101b-2.1"},
                                                                 {"roles", Json::array({"attack"})},
                                                                 {"repeat", 2},
                                                                 {"at", Json::array({0.0, 0.25})}}});
  put(out, "battle_audio.json", Json{{"sheets", sheets}});
}

std::vector<CrystalSpot> crystals_of(std::int64_t map_no) {
  const rules::mines::Mine* m = rules::mines::by_map(map_no);
  if (m == nullptr) return {};
  return {{m->x - 120, m->y + 200}, {m->x, m->y + 200}, {m->x + 120, m->y + 200}};
}

// The crystals of every mine map (only the Copperhill Mine's map is generated; a server of
// this world reads them all).
void mines_table(Tables& out) {
  Json nodes = Json::object();
  for (const rules::mines::Mine& m : rules::mines::MINES) {
    Json row = Json::array();
    for (const CrystalSpot& c : crystals_of(m.map)) row.push_back(Json{{"x", c.x}, {"y", c.y}});
    nodes[std::to_string(m.map)] = row;
  }
  put(out, "mines.json", Json{{"nodes", nodes}});
}

// The development world's players are two (and Sable): a rumour one of them spreads is met
// by the other's belief.
void rumors_table(Tables& out) {
  put(out, std::string(rules::rumors::BELIEVERS_TABLE), Json{{"believers", 1}});
}

void shops_table(Tables& out) {
  const auto row = [](std::int64_t type, std::int64_t price) {
    return Json{{"type", type}, {"price", price}};
  };
  put(out, "shops.json",
      Json{{"shops",
            Json::array(
                {Json{{"id", DEV_GENERAL_STORE},
                      {"name", "Amberfield General Store"},
                      {"items",
                       Json::array({row(DEV_ITEM_FIRST, 30), row(DEV_ITEM_FIRST + 4, 90),
                                    row(DEV_ITEM_FIRST + 1, 50), row(DEV_ITEM_FIRST + 2, 160),
                                    row(DEV_ITEM_FIRST + 3, 70), row(rules::items::DISPEL_POTION, 200)})}},
                 Json{{"id", DEV_RING_SHOP},
                      {"name", "Jeweller's Stall"},
                      {"items", Json::array({row(rules::marriage::RING, rules::marriage::RING_PRICE)})}},
                 Json{{"id", DEV_RUMOR_SHOP},
                      {"name", "Grumbleroot's Scrolls"},
                      {"items", Json::array({row(DEV_BOSS_RUMOR_SCROLL, 200), row(DEV_RUMOR_SCROLL, 200)})}},
                 // The Guild Shop prices in Service Rate: the Red Potion opens at 25 War EXP,
                 // the Phoenix Stone at 500; the first War Fighter Potion opens at 25 and is
                 // sold to an account at most twice a war week.
                 Json{{"id", DEV_GUILD_SHOP},
                      {"name", "Guild Shop"},
                      {"war", true},
                      {"items", Json::array({row(DEV_ITEM_FIRST, 20), row(DEV_PHOENIX_STONE, 100),
                                             row(rules::items::WAR_FIGHTERS[0].first, 50)})}},
                 Json{{"id", DEV_HUNT_SHOP},
                      {"name", "The Dragon's Hoard"},
                      {"items", Json::array({row(hunt_items()[0]["id"], DEV_TRACKER_PRICE)})}}})}});
  Json doc = core::parse_json(out["shops.json"]);
  for (Json& shop : doc["shops"]) {
    for (Json& row : steward_rows(shop["id"].get<std::int64_t>())) shop["items"].push_back(std::move(row));
  }
  for (Json& shop : steward_shops()) doc["shops"].push_back(std::move(shop));
  doc["shops"].push_back(forge_shop());
  // The shops a convenience store's picks open that no NPC keeps (its first shop pick is the
  // hunt shop's): the herbalist's potions, a weapon and a ring.
  static_assert(rules::items::CONVENIENCE_SHOPS[0].second == DEV_HUNT_SHOP);
  const Json wares[] = {Json::array({row(DEV_ITEM_FIRST, 30), row(DEV_ITEM_FIRST + 4, 90)}),
                        Json::array({row(DEV_ITEM_FIRST + 2, 160)}),
                        Json::array({row(DEV_ITEM_FIRST + 3, 70)})};
  for (std::size_t i = 1; i < rules::items::CONVENIENCE_SHOPS.size(); ++i) {
    const std::int64_t id = rules::items::CONVENIENCE_SHOPS[i].second;
    doc["shops"].push_back(Json{{"id", id},
                                {"name", std::string(rules::items::CONVENIENCE_PICKS[i + 1].second)},
                                {"items", wares[i - 1]}});
  }
  put(out, "shops.json", doc);
}

void stall_table(Tables& out) {
  const auto row = [](std::int64_t type, std::int64_t qty, std::int64_t price) {
    return Json{{"type", type}, {"qty", qty}, {"price", price}};
  };
  // Ten Red Potions at 15, a Copper Ring at 120 and three of the fifth item at 60, in the
  // stall's order; and Bramble, a level 12 pet of the first species, at 900.
  put(out, "stall.json",
      Json{{"items", Json::array({row(DEV_ITEM_FIRST, 10, 15), row(DEV_ITEM_FIRST + 3, 1, 120),
                                  row(DEV_ITEM_FIRST + 4, 3, 60)})},
           {"pet", Json{{"species", 1}, {"level", 12}, {"name", "Bramble"}, {"price", 900}}}});
}

}  // namespace ks2::devkit::world::detail
