// The development world's NPCs whose choices the server answers (see devworld_talk.h):
// an enlist officer, a redeem clerk with a fixed-cost and a per-point pool and the Daily
// Blessings' two claims, a rebirth sage whose last line deletes the character in play, the
// Messenger who spreads a Rumor Scroll's rumour, and the wedding priest who weds and divorces
// a couple (and takes the tokens of a bond, a rose or a crystal ball, for a partner in the
// giver's party) beside the Priestess who leads a wedding's celebration and the ring seller.
// They stand east of the spawn, past the first view. Beside them the pool file the
// server's redeem rules read (the clerk's luck and points pools, the blessings' claims and
// the God's Chest's toll pool) and the chest, key and boxes the server opens.
#include "core/json.h"
#include "rules/dailyblessing/dailyblessing.h"
#include "rules/items/bond.h"
#include "rules/items/grants.h"
#include "rules/marriage/rules.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/devworld_talk.h"

namespace ks2::devkit::world {

namespace {

using core::Json;
using detail::page;

Json line(std::string label, Json action = Json::object()) {
  return detail::choice(std::move(label), std::move(action));
}

Json npc(int id, std::string name, int file, int x, int y, std::string first, Json nodes) {
  return detail::npc(
      id, std::move(name), file, x, y,
      Json{{"start", Json::array({Json{{"node", std::move(first)}}})}, {"nodes", std::move(nodes)}});
}

Json back() {
  return Json::array({line("Back.", {{"goto", "desk"}}), line("Goodbye.")});
}

Json officer() {
  Json nodes;
  nodes["desk"] = page(
      "Masters take Disciples here. Your Disciples: {disciples}. Your Master: {master}.",
      Json::array({line("#GEnlist my party's newcomers.#E", {{"enlist", true},
                                                             {"accept_goto", "enlisted"},
                                                             {"refuse_goto", "refused"},
                                                             {"reason_goto", {{"no_party", "no_party"}}}}),
                   line("Goodbye.")}));
  nodes["enlisted"] = page("Done: {enlisted} now learn from you.", back());
  nodes["no_party"] =
      page("You need a party of newcomers first. Ask me again when they stand with you.", back());
  nodes["refused"] = page("I cannot enlist anyone for you now.", back());
  return npc(9010, "Officer Brann", 201, 1450, 860, "desk", nodes);
}

Json redeem_clerk() {
  Json nodes;
  nodes["desk"] = page("You hold {redeem} Redeem Points. Try your luck, or spend points.",
                       Json::array({line("#GRoll the luck pool.#E", {{"redeem", std::string(LUCK_POOL)},
                                                                     {"accept_goto", "won"},
                                                                     {"refuse_goto", "refused"},
                                                                     {"reason_goto", {{"luck", "no_luck"}}}}),
                                    line("#GSpend points.#E", {{"redeem", std::string(POINTS_POOL)},
                                                               {"ask_amount", "How many points?"},
                                                               {"accept_goto", "won"},
                                                               {"reason_goto", {{"points", "short"}}}}),
                                    line("#GClaim today's blessing.#E",
                                         {{"redeem", std::string(BLESSING_POOL)},
                                          {"accept_goto", "blessed"},
                                          {"refuse_goto", "refused"},
                                          {"reason_goto", {{"luck", "blessed_already"}, {"room", "full"}}}}),
                                    line("#GTake my waiting keys.#E",
                                         {{"redeem", std::string(BLESSING_KEYS_POOL)},
                                          {"accept_goto", "won"},
                                          {"refuse_goto", "refused"},
                                          {"reason_goto", {{"empty", "no_keys"}, {"room", "full"}}}}),
                                    line("Goodbye.")}));
  nodes["won"] = page("You win {prize}. Points left: {redeem}.", back());
  nodes["no_luck"] = page("No luck this time.", back());
  nodes["short"] = page("You do not hold that many points.", back());
  nodes["refused"] = page("The pool will not pay now.", back());
  nodes["blessed"] =
      page("The gods bless you: {prize}. Come back tomorrow for the next day's chests.", back());
  nodes["blessed_already"] = page("You have had today's blessing. Come back tomorrow.", back());
  nodes["full"] = page("Your bag has no room for the blessing.", back());
  nodes["no_keys"] = page("No keys wait for you. Seven days of blessings earn them.", back());
  return npc(9011, "Clerk Wenna", 200, 1650, 860, "desk", nodes);
}

Json sage() {
  const Json reasons{{"level", "young"}, {"gear", "gear"}};
  Json nodes;
  nodes["desk"] =
      page("At the top of your road you may begin again, as you are or as another.",
           Json::array({line("#GBe reborn as I am.#E",
                             {{"reborn", true}, {"refuse_goto", "refused"}, {"reason_goto", reasons}}),
                        line("#GBe reborn as a Female Centaur.#E",
                             {{"reborn", {{"class", "centaur"}, {"gender", "female"}}},
                              {"refuse_goto", "refused"},
                              {"reason_goto", reasons}}),
                        line("#RErase this character forever.#E", {{"goto", "erase"}}), line("Goodbye.")}));
  nodes["young"] = page("You are not at the top of your road yet. Come back at your level cap.", back());
  nodes["gear"] = page("Take off what you wear first.", back());
  nodes["refused"] = page("The rite will not take you now.", back());
  nodes["erase"] = page("Erase this character? Nothing of it comes back.",
                        Json::array({line("#RYes, erase it.#E", {{"delete_character", true}}),
                                     line("No.", {{"goto", "desk"}})}));
  return npc(9012, "Sage Ithel", 200, 1550, 1060, "desk", nodes);
}

// The Messenger takes a Rumor Scroll and spreads its rumour. While a rumour of the player's
// stands, talking to him opens his "standing" page (the "greet" page where a world has none),
// which tells how many more must believe it.
Json messenger() {
  Json nodes;
  const auto spread = [] {
    return Json::array(
        {line("#GSpread my rumour.#E",
              {{"use_item", Json::array({detail::DEV_RUMOR_SCROLL, detail::DEV_BOSS_RUMOR_SCROLL})}}),
         line("Goodbye.")});
  };
  nodes["desk"] = page("Give me a Rumor Scroll and by nightfall the land will whisper it.", spread());
  nodes["standing"] = page(
      "Your rumour is on the wind. It still needs {rumor_left} more to believe it: ask a friend to "
      "hear it from Gossip Lin.",
      spread());
  nodes["greet"] = page("Your rumour still needs {rumor_left} more believers.", spread());
  return npc(445, "Messenger Quill", 201, 1750, 1420, "desk", nodes);
}

// The wedding priest weds a ring holder and the one who stands before him with it, and
// divorces a married character, with its spouse beside it or alone.
Json priest() {
  Json nodes;
  nodes["desk"] = page(
      "Two who have reached the pinnacle of friendship may be wed here, before the gods.",
      Json::array({line("#GWed us.#E", {{"marry", true}, {"if_item", rules::marriage::RING}}),
                   line("#GWe part as friends.#E", {{"divorce", "mutual"}, {"if_married", true}}),
                   line("#RI end my marriage alone.#E", {{"divorce", "alone"}, {"if_married", true}}),
                   // A rose for the spouse, a crystal ball for any friend, either one
                   // in the giver's party.
                   line("I bring a token of our bond.",
                        {{"give_window", true},
                         {"takes", Json::array({rules::items::ROSES[0], rules::items::CRYSTAL_BALLS[0]})},
                         {"accept_goto", "blessed"},
                         {"refuse_goto", "alone"}}),
                   line("Goodbye.")}));
  nodes["blessed"] = page("The gods see your bond grow stronger.", Json::array({line("Thank you.")}));
  nodes["alone"] = page("Bring the one it is for into your party, and stand here together.",
                        Json::array({line("I will.")}));
  return npc(static_cast<int>(rules::marriage::WEDDING_PRIEST), "Ruzero Duzezuz", 201, 1350, 1160, "desk",
             nodes);
}

// The ring seller, who stands outside the church.
Json ring_seller() {
  Json nodes;
  nodes["stall"] =
      page("A ring for the one you love? The priest weds no one without one.",
           Json::array({line("Show me your rings.", {{"shop", detail::DEV_RING_SHOP}}), line("Not today.")}));
  return npc(static_cast<int>(rules::marriage::RING_SELLER), "Jeweller Maud", 200, 1570, 1160, "stall",
             nodes);
}

Json priestess() {
  Json nodes;
  // A stat gem or a Mooncake is handed to her: the first of them in the bag.
  Json refunds = Json::array();
  for (const auto& [type, stat] : rules::items::STAT_GEMS) refunds.push_back(type);
  for (const auto& [type, stat] : rules::items::MOONCAKES) refunds.push_back(type);
  nodes["desk"] =
      page("Every wedding deserves a cheer.",
           Json::array({line("#GCelebrate!#E", {{"celebrate", true}}),
                        line("#GGive back my points.#E", {{"use_item", refunds}}), line("Goodbye.")}));
  return npc(static_cast<int>(rules::marriage::PRIESTESS), "Priestess Liane", 200, 1460, 1160, "desk", nodes);
}

}  // namespace

core::Json answer_npcs() {
  return Json::array({officer(), redeem_clerk(), sage(), messenger(), priest(), priestess(), ring_seller()});
}

namespace detail {

core::Json event_items() {
  const auto plain = [](std::int64_t id, const char* name, const char* desc, int icon) {
    return Json{{"id", id},        {"name", name}, {"desc", desc}, {"stackable", true},
                {"max_stack", 99}, {"value", 20},  {"icon", icon}};
  };
  return Json::array(
      {plain(rules::dailyblessing::CHEST, "God's Chest", "Opens with a Master Key, or breaks open.", 1),
       plain(rules::dailyblessing::KEY, "Master Key", "Opens a God's Chest.", 3),
       plain(DEV_GOLD_BOX, "Gold Box", "Holds one piece of plussed gear.", 1),
       plain(DEV_RUMOR_SCROLL, "Rumor Scroll", "The Messenger spreads its rumour.", 1),
       plain(DEV_BOSS_RUMOR_SCROLL, "Rumor Scroll", "The Messenger spreads the Grumbleroot rumour.", 1),
       plain(rules::items::ROSES[0], "Red Rose", "Hand it to the priest with your spouse in your party.", 3),
       plain(rules::items::CRYSTAL_BALLS[0], "Crystal Ball",
             "Hand it to the priest with a friend in your party.", 3),
       plain(rules::items::GIFT_POINTS[0].first, "Friendship Candy", "A sweet to give a friend.", 0),
       plain(rules::items::GIFT_POINTS[1].first, "Friendship Chocolate", "A finer sweet to give a friend.",
             0),
       plain(rules::items::GIFT_POINTS[2].first, "Friendship Cake", "A whole cake to give a friend.", 0),
       Json{{"id", rules::marriage::RING},
            {"name", "Ring for Engagement"},
            {"desc", "The wedding priest weds no one without it. It is never used up."},
            {"stackable", false},
            {"max_stack", 1},
            {"value", 100},
            {"icon", 3}}});
}

void redeem_table(Tables& out) {
  // The clerk's luck roll (it misses, then its guarantee pays) and points pool (it always
  // pays), the blessings' two claims, the Guild War's reward; the chest's toll: three Red
  // Potions, or (not from a chest broken open) a Copper Ring.
  const Json doc{
      {"pools",
       Json{{std::string(LUCK_POOL),
             Json{{"cost", LUCK_COST}, {"gold", LUCK_GOLD}, {"chance", 0}, {"pity", LUCK_PITY}}},
            {std::string(POINTS_POOL), Json{{"exp", EXP_A_POINT}, {"chance", 1}}},
            {std::string(BLESSING_POOL), Json{{"daily", "chests"}}},
            {std::string(BLESSING_KEYS_POOL), Json{{"daily", "keys"}}},
            {std::string(WAR_REWARD_POOL), Json{{"guild_war", true}}},
            {"gods_chest",
             Json{{"toll",
                   Json::array({Json{{"items", Json::array({DEV_ITEM_FIRST})}, {"qty", 3}, {"weight", 3}},
                                Json{{"items", Json::array({DEV_ITEM_FIRST + 3})}, {"rare", true}}})}}}}}};
  out["redeem.json"] = core::dump_json(doc, {.indent = 2, .ascii = false}) + "\n";
}

}  // namespace detail

}  // namespace ks2::devkit::world
