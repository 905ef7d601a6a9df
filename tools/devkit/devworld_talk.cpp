// The development world's talking NPCs (see devworld_talk.h).
#include "tools/devkit/devworld_talk.h"

#include <fmt/format.h>

#include "rules/guilds/gods.h"
#include "rules/items/bond.h"
#include "rules/items/trainers.h"
#include "tools/devkit/devworld_parts.h"

namespace ks2::devkit::world {

using core::Json;

namespace detail {

// Adds the label to the action and hands the same object back, so a choice is one flat object:
// conditions such as if_quest, effects such as accept_quest and the label are siblings.
// choice("Back.", {{"goto", "greet"}}) gives {"goto": "greet", "label": "Back."}. The label is
// written last, so a "label" key already in the action would be replaced. The action must be an
// object or null, since a string key can't be set on an array.
Json choice(std::string label, Json action) {
  action["label"] = std::move(label);
  return action;
}

// The choices must arrive as an array, which is why callers wrap even a single choice in
// Json::array. Nothing here formats or checks the text: marks like #G...#E and tokens in braces go
// into the JSON as written. Only these two keys are set, so anything else a page needs is added by
// the caller afterwards, as herbalist() does.
Json page(std::string text, Json choices) {
  return Json{{"text", std::move(text)}, {"choices", std::move(choices)}};
}

// Map and facing are fixed here: an NPC built by this helper stands on Map001, facing 3, until its
// builder overwrites the key on the returned object. survival_warden() does that for the map, and
// fair_warden() adds an "event" key the same way.
Json npc(int id, std::string name, int file, int x, int y, Json dialogue) {
  return Json{
      {"id", id},    {"name", std::move(name)},        {"file", file}, {"map", "Map001"}, {"x", x}, {"y", y},
      {"facing", 3}, {"dialogue", std::move(dialogue)}};
}

}  // namespace detail

namespace {

using detail::choice;
using detail::npc;
using detail::page;

// The greet page branches to work, road, gift and the answers of the give window. The item type
// DEV_ITEM_FIRST does several jobs in this talk: it is what the give window takes, the errand's
// parcel and the lantern. One held item can therefore meet the if_item of more than one choice,
// and changing what the type stands for touches all of them.
Json elder() {
  // JSON object keys are strings, so if_quest needs the quest id as text, while accept_quest and
  // advance_quest take the number. The {question:13} label further down spells its id out, so a
  // change of the constant has to be carried into that text by hand, here and in gossip().
  const std::string lanterns = std::to_string(DEV_PARTY_ERRAND_QUEST);
  // Starts as null and becomes an object at the first nodes["..."] assignment. The keys are the
  // page names that goto and its kin refer to, and nothing here checks them: renaming a page means
  // renaming each reference to it in the same function.
  Json nodes;
  // The tokens {record:1} and {mytime:1} are left in the text unfilled, as page() does no
  // formatting. In the give window, an item outside takes leads to no_use and a lack of room to
  // full. A Red Potion goes by its outcome: win to thanks, fail to slipped, max to enough. All
  // five names need a page below.
  nodes["greet"] =
      page("Welcome to #YAmberfield#E, traveller. The trial's best time is {record:1}; yours is {mytime:1}.",
           Json::array(
               {choice("Tell me about the road.", {{"goto", "road"}}),
                choice("#GA gift, please.#E",
                       {{"give_item", Json::array({Json{{"type", 1}, {"qty", 2}}, Json{{"type", 2}}})},
                        {"notice", "The elder hands you a small pouch."},
                        {"goto", "gift"}}),
                choice("Any work for me?", {{"goto", "work"}}),
                // The give window: the elder takes Red Potions. Each answer of a hand-over
                // has its page: taken (by outcome), refused, or no room for more.
                choice("I brought you something.",
                       {{"give_window", true},
                        {"takes", Json::array({detail::DEV_ITEM_FIRST})},
                        {"accept_goto", "thanks"},
                        {"refuse_goto", "no_use"},
                        {"full_goto", "full"},
                        {"outcome_goto", Json{{"win", "thanks"}, {"fail", "slipped"}, {"max", "enough"}}}}),
                choice("Goodbye.")}));
  // The errand's parcel may be asked for at its first stop, or at the elder again after a
  // wrong answer at Gossip Lin's question; the run ends back here.
  nodes["work"] = page(
      "The tanner needs {fetch:3}. The east road wants a hunter: {hunt:4}. This old chart points to "
      "{treasure:5}. And I have errands: {errand:6}",
      Json::array(
          {choice(
               "I'll fetch the hides.",
               {{"notice", "You take up the task."}, {"accept_quest", 3}, {"if_quest", Json{{"3", "none"}}}}),
           choice("Here is what the tanner wants.", {{"advance_quest", 3},
                                                     {"if_quest", Json{{"3", "active:0"}}},
                                                     {"if_item", detail::DEV_ITEM_FIRST + 1}}),
           choice(
               "I'll hunt.",
               {{"notice", "You take up the task."}, {"accept_quest", 4}, {"if_quest", Json{{"4", "none"}}}}),
           choice(
               "I'll take the chart.",
               {{"notice", "You take up the task."}, {"accept_quest", 5}, {"if_quest", Json{{"5", "none"}}}}),
           choice(
               "I'll run your errands.",
               {{"notice", "You take up the task."}, {"accept_quest", 6}, {"if_quest", Json{{"6", "none"}}}}),
           choice("I'll arm myself.", {{"notice", "You take up the task."},
                                       {"accept_quest", DEV_GEAR_QUEST},
                                       {"if_quest", Json{{std::to_string(DEV_GEAR_QUEST), "none"}}}}),
           choice("Here is the parcel.", {{"advance_quest", 6},
                                          {"if_quest", Json{{"6", "active"}}},
                                          {"if_item", detail::DEV_ITEM_FIRST}}),
           // The errand's stops are rolled at its accept: either of its two NPCs may want the
           // parcel or ask the question.
           choice("{question:6}", {{"quiz", 6}, {"advance_quest", 6}, {"if_quest", Json{{"6", "active"}}}}),
           choice("The errands are done.", {{"advance_quest", 6}, {"if_quest", Json{{"6", "active:2"}}}}),
           // The watch's lanterns: a party takes them all at once.
           choice("We'll carry the watch's lanterns.", {{"notice", "You take up the task."},
                                                        {"accept_quest", DEV_PARTY_ERRAND_QUEST},
                                                        {"if_quest", Json{{lanterns, "none"}}}}),
           choice("Here is a lantern.", {{"advance_quest", DEV_PARTY_ERRAND_QUEST},
                                         {"if_quest", Json{{lanterns, "active"}}},
                                         {"if_item", detail::DEV_ITEM_FIRST}}),
           choice("{question:13}", {{"quiz", DEV_PARTY_ERRAND_QUEST},
                                    {"advance_quest", DEV_PARTY_ERRAND_QUEST},
                                    {"if_quest", Json{{lanterns, "active"}}}}),
           choice("The lanterns are lit.",
                  {{"advance_quest", DEV_PARTY_ERRAND_QUEST}, {"if_quest", Json{{lanterns, "active:2"}}}}),
           choice("Greetings from the road.", {{"advance_quest", 7}, {"if_quest", Json{{"7", "active:0"}}}}),
           choice("#G(Mages only)#E A spell for the road?", {{"if_class", "mage"}, {"goto", "road"}}),
           choice("Back.", {{"goto", "greet"}})}));
  // goto_random lists this page beside greet, so asking for more may tell the road again or lead
  // back to the welcome. The mages' choice on the work page lands here too.
  nodes["road"] = page(
      "The road east leads to #BHarrowgate#E: the gate is a short walk from here. Word on the road: "
      "{zadud_hint}",
      Json::array({choice("Anything else?", {{"goto_random", Json::array({"road", "greet"})}}),
                   choice("Back.", {{"goto", "greet"}})}));
  // Reached from the greet page's gift choice, whose action hands over the items: two of type 1
  // and, with no qty given, type 2. This page only speaks, so reaching it by another route would
  // give nothing.
  nodes["gift"] = page("Take good care of it.", Json::array({choice("Thank you.")}));
  // Serves twice: as accept_goto and as the win outcome of the give window.
  nodes["thanks"] = page("How kind of you. Thank you.", Json::array({choice("You're welcome.")}));
  // The refuse_goto of the give window, for an item that isn't in its takes list. It leads back to
  // greet, so another item can be offered in the same talk.
  nodes["no_use"] =
      page("I have no use for that, I'm afraid.", Json::array({choice("Back.", {{"goto", "greet"}})}));
  // The full_goto of the give window. It is kept apart from no_use so that the player can tell an
  // unwanted item from one there is no room for.
  nodes["full"] =
      page("My hands are full: I cannot take any more.", Json::array({choice("Back.", {{"goto", "greet"}})}));
  // The fail outcome of the give window: the item was one the elder takes, but the hand-over came
  // to nothing.
  nodes["slipped"] = page("Oh! It slipped through my fingers. Never mind.",
                          Json::array({choice("Back.", {{"goto", "greet"}})}));
  // The max outcome of the give window. It differs from full, which is about room for more and not
  // about the result of a hand-over.
  nodes["enough"] = page("I have all of those I will ever need. Thank you.",
                         Json::array({choice("Back.", {{"goto", "greet"}})}));
  // A single start entry without a condition, so each talk opens at greet whatever quests are
  // under way. guard() shows the form with a condition.
  return npc(9001, "Elder Maren", detail::NPC_ELDER, 1000, 880,
             Json{{"start", Json::array({Json{{"node", "greet"}}})}, {"nodes", nodes}});
}

// Quest 2, the trial, decides which half of this talk a character sees. Without it the talk opens
// at post, with the healing, the fights and the bounty. With it active the talk opens at trial,
// and from there the way to post is the choice that asks for level 5.
Json guard() {
  Json nodes;
  // Fights 1 and 3 name a page for a win and another for the rest, while the bout to watch, fight
  // 2, names neither. The trial's choice accepts the quest and goes straight to its page, so the
  // player hears of the suspects at once. The ear is wanted at the bounty's step 0 only, with the
  // item in hand.
  nodes["post"] = page(
      "Halt. Hurt on the road? I can patch you up, or you can try the #Rtraining dummy#E.",
      Json::array(
          {choice("Heal me.", {{"heal", true}, {"goto", "healed"}}),
           choice("Fight the dummy.", {{"start_fight", 1}, {"win_goto", "won"}, {"lose_goto", "lost"}}),
           choice("I'll take the trial.", {{"notice", "You take up the task."},
                                           {"accept_quest", 2},
                                           {"if_quest", Json{{"2", "none"}}},
                                           {"goto", "trial"}}),
           choice("Let me watch a bout.", {{"start_fight", 2}}),
           choice("Show me every blow.", {{"start_fight", 3}, {"win_goto", "won"}, {"lose_goto", "lost"}}),
           choice("Any bounty going?", {{"notice", "You take up the task."},
                                        {"accept_quest", DEV_EARS_QUEST},
                                        {"if_quest", Json{{std::to_string(DEV_EARS_QUEST), "none"}}}}),
           choice("Here is a goblin's ear.",
                  {{"advance_quest", DEV_EARS_QUEST},
                   {"if_quest", Json{{std::to_string(DEV_EARS_QUEST), "active:0"}}},
                   {"if_item", detail::DEV_GOBLIN_EAR}}),
           choice("I'll manage.")}));
  // The healing itself is in the action of the choice that leads here. The nurse's own heal choice
  // has no goto and so needs no page like this one.
  nodes["healed"] = page("There. Good as new.", Json::array({choice("Thanks.")}));
  // Naming the culprit is tied to "active:0", the quest's first step, whereas giving up is tied to
  // plain "active" and so isn't bound to a step. Quitting goes through quest_quit, not
  // advance_quest. The 2 in {suspects:2} is the quest's id and has to agree with the actions below
  // it.
  nodes["trial"] = page(
      "Someone took my whistle. It was one of {suspects:2}. Ask around, then come back.",
      Json::array({choice("I know who took it.",
                          {{"advance_quest", 2}, {"if_quest", Json{{"2", "active:0"}}}, {"goto", "solved"}}),
                   choice("(Level 5 and up) Any harder work?", {{"if_level", 5}, {"goto", "post"}}),
                   choice("I give the trial up.", {{"quest_quit", 2}, {"if_quest", Json{{"2", "active"}}}}),
                   choice("I'll keep looking.")}));
  // Carries the second of the trial's two advances: the choice that leads here makes the first, at
  // step 0, and "Thanks." makes the next. It has no if_quest of its own, because the trial page's
  // gated choice is the only way in.
  nodes["solved"] =
      page("Good work. The trial is yours.", Json::array({choice("Thanks.", {{"advance_quest", 2}})}));
  // Shared by fights 1 and 3 through win_goto. It grants nothing itself.
  nodes["won"] = page("Well fought!", Json::array({choice("Thanks.")}));
  // A fight not won: lost, or got away from (a party may fight on and win without him).
  nodes["lost"] = page("No win for you this time.", Json::array({choice("Again!", {{"goto", "post"}})}));
  // The order of the start entries matters: the one with a condition stands before the one
  // without. A character with quest 2 active opens at trial and everyone else at post. With the
  // plain entry first, the condition would have nothing left to decide.
  return npc(9002, "Guard Tomas", 201, 1060, 1040,
             Json{{"start", Json::array({Json{{"if_quest", Json{{"2", "active"}}}, {"node", "trial"}},
                                         Json{{"node", "post"}}})},
                  {"nodes", nodes}});
}

// Captain Hale, east of the Fair Warden past the first view: his raiders are driven off by
// a party's fight, whose win the one who reports it carries every member in play past.
Json captain() {
  // The id as text, for the if_quest keys below; the actions themselves use the number.
  const std::string raiders = std::to_string(DEV_RAIDERS_QUEST);
  Json nodes;
  // The quest moves on by win_advance_quest, which is tied to the fight's win, and not by an
  // advance_quest, which would act on the click. The fight is offered at step 0 only, so it drops
  // off the page once the win has moved the quest on. No lose_goto is given, so no page follows a
  // lost fight.
  nodes["camp"] = page(
      "Raiders camp by the old mill. One sword will not drive them off: bring your party.",
      Json::array({choice("We'll drive them off.", {{"notice", "You take up the task."},
                                                    {"accept_quest", DEV_RAIDERS_QUEST},
                                                    {"if_quest", Json{{raiders, "none"}}}}),
                   choice("#RLead us against the raiders.#E", {{"start_fight", DEV_RAIDERS_FIGHT},
                                                               {"win_advance_quest", DEV_RAIDERS_QUEST},
                                                               {"win_goto", "won"},
                                                               {"if_quest", Json{{raiders, "active:0"}}}}),
                   choice("Not now.")}));
  // Needs no advance_quest, since the win that leads here has already moved the quest on. Adding
  // one would push it a second time.
  nodes["won"] = page("The raiders are gone. Well fought, all of you.", Json::array({choice("Farewell.")}));
  return npc(static_cast<int>(CAPTAIN_NPC), "Captain Hale", 201, 1600, 1450,
             Json{{"start", Json::array({Json{{"node", "camp"}}})}, {"nodes", nodes}});
}

// Shares quests 6 and DEV_PARTY_ERRAND_QUEST with elder(): the question and hand-in choices are
// the same in both talks, so that either NPC can be a stop. A change to their conditions or items
// belongs in both places. Accepting these quests and closing them at "active:2" is left to the
// elder.
Json gossip() {
  // Text form of the party errand's id for the if_quest keys, as in elder().
  const std::string lanterns = std::to_string(DEV_PARTY_ERRAND_QUEST);
  Json nodes;
  // The elder's errand stops here too; the week's Deific board is told here.
  nodes["chat"] = page(
      "No rumours today. I keep an ear on the guilds, if you belong to one.",
      Json::array(
          {choice("What news of my guild?", {{"goto", "guild"}}),
           choice("What do the gods say of me?", {{"goto", "gods"}}),
           choice("{question:6}", {{"quiz", 6}, {"advance_quest", 6}, {"if_quest", Json{{"6", "active"}}}}),
           choice("Here is the parcel.", {{"advance_quest", 6},
                                          {"if_quest", Json{{"6", "active"}}},
                                          {"if_item", detail::DEV_ITEM_FIRST}}),
           choice("{question:13}", {{"quiz", DEV_PARTY_ERRAND_QUEST},
                                    {"advance_quest", DEV_PARTY_ERRAND_QUEST},
                                    {"if_quest", Json{{lanterns, "active"}}}}),
           choice("Here is a lantern.", {{"advance_quest", DEV_PARTY_ERRAND_QUEST},
                                         {"if_quest", Json{{lanterns, "active"}}},
                                         {"if_item", detail::DEV_ITEM_FIRST}}),
           choice("Who leads the Kung Fu board?", {{"goto", "kung_fu"}}), choice("Later.")}));
  // Told entirely through tokens, so the board, the character's own standing and the time left are
  // not fixed here. The line break is part of the text and parts this week's board from last
  // week's champions.
  nodes["kung_fu"] = page(
      "Duels in #GBrightwater#E this week:{pvp_board}{pvp_mine}\nLast week's champions:{pvp_last}The board "
      "closes in {pvp_left}.",
      Json::array({choice("Back.", {{"goto", "chat"}}), choice("Later.")}));
  // A page with no effect of its own: {deific_mine} stands for the character's tally and is filled
  // outside this function.
  nodes["gods"] = page("The gods keep count of every quest done in their name. {deific_mine}",
                       Json::array({choice("Back.", {{"goto", "chat"}}), choice("Later.")}));
  // The text is several string literals in a row, which C++ joins with nothing in between. The
  // space that ends each piece is therefore needed: without the one after "next:" the word would
  // run into {guild_exp_next}.
  nodes["guild"] = page(
      "The rolls say: #G{guild}#E ({guild_rank}). Guild level {guild_level}, {guild_exp} EXP (next: "
      "{guild_exp_next}); blessing share {guild_bless_share} of a {guild_balance} gold balance, gods "
      "{guild_gods} of {guild_god_cap}, {guild_god_tries} challenges left. Your contribution "
      "{guild_contribute}, your service {guild_service}.",
      Json::array({choice("Back.", {{"goto", "chat"}}), choice("Later.")}));
  return npc(154, "Gossip Lin", 200, 1140, 1140,
             Json{{"start", Json::array({Json{{"node", "chat"}}})}, {"nodes", nodes}});
}

// The guild clerk: each service opens its own box (the guild's name, the guild list, a
// donation, a new character name, the gold-ingot count).
Json clerk() {
  // One page is enough here, as none of the choices has a goto: each sets a single flag that names
  // the box to open, and what the player enters there is no part of this data.
  Json nodes;
  // Each flag is its own key with the value true, unlike the bank's talk, where one "bank" key
  // carries the name of the operation.
  nodes["rolls"] =
      page("I keep the guild rolls of #YAmberfield#E. What will it be?",
           Json::array({choice("Found a guild.", {{"guild_found", true}}),
                        choice("Join a guild.", {{"guild_join", true}}),
                        choice("Donate to my guild.", {{"guild_donate", true}}),
                        choice("I want a new name.", {{"rename", true}}),
                        choice("Gold ingots, please.", {{"ingot_buy", true}}), choice("Nothing today.")}));
  return npc(9003, "Clerk Odile", 201, 650, 1020,
             Json{{"start", Json::array({Json{{"node", "rolls"}}})}, {"nodes", nodes}});
}

// The bank teller: the Vault, gold in and out, and the PIN.
Json teller() {
  // All of the teller's services go through the "bank" key, and the string picks the operation.
  // guild_banker() uses the same key with names that begin with guild_, so the prefix is what
  // keeps a character's own gold and Vault apart from the guild's.
  Json nodes;
  nodes["desk"] =
      page("The #YAmberfield Bank#E keeps your things safe. What can I do?",
           Json::array(
               {choice("Open my Vault.", {{"bank", "vault"}}), choice("Deposit gold.", {{"bank", "deposit"}}),
                choice("Withdraw gold.", {{"bank", "withdraw"}}), choice("Add a PIN.", {{"bank", "add_pin"}}),
                choice("Change my PIN.", {{"bank", "change_pin"}}), choice("Nothing today.")}));
  return npc(216, "Teller Ada", 200, 820, 1060,
             Json{{"start", Json::array({Json{{"node", "desk"}}})}, {"nodes", nodes}});
}

// The guild banker beside the teller: the Guild Bank of the character's guild, its gold,
// and the head's PIN and log.
Json guild_banker() {
  Json nodes;
  // The PIN and log choices carry no condition here, so they are listed to whoever opens the page.
  // Nothing in this data limits them to the guild's head.
  nodes["hall"] = page(
      "The #YGuild Bank#E keeps what your guild shares. What can I do?",
      Json::array({choice("Open the Guild Vault.", {{"bank", "guild_vault"}}),
                   choice("Deposit guild gold.", {{"bank", "guild_deposit"}}),
                   choice("Withdraw guild gold.", {{"bank", "guild_withdraw"}}),
                   choice("Set the guild's PIN.", {{"bank", "guild_set_pin"}}),
                   choice("Remove the guild's PIN.", {{"bank", "guild_clear_pin"}}),
                   choice("Read the Guild Bank's log.", {{"bank", "guild_log"}}), choice("Nothing today.")}));
  return npc(486, "Banker Osric", 200, 560, 980,
             Json{{"start", Json::array({Json{{"node", "hall"}}})}, {"nodes", nodes}});
}

// The town's Nurse (a Scroll of Towns sets you down beside her) and a gambler.
Json nurse() {
  Json nodes;
  // Healing has no goto and no price in its action, so the one page covers the whole talk.
  nodes["care"] =
      page("Rest a moment.", Json::array({choice("Heal me.", {{"heal", true}}), choice("Thank you.")}));
  return npc(9005, "Nurse", 200, 1240, 1100,
             Json{{"start", Json::array({Json{{"node", "care"}}})}, {"nodes", nodes}});
}

// The two exp Masters, east of the spawn past the first view, each handing out hours of its
// exp timer per day or week.
Json exp_master(const rules::items::Master& m, int x, int y) {
  // Both Masters come from this one builder: hours, label, period, NPC id and name are read from
  // the rules table, and only the position is passed in. A change in the table therefore shows in
  // the talk without an edit here.
  Json nodes;
  // For a Master with 7 hours the second choice reads "All 7 hours." and sends dom_double 7, while
  // the first sends 1 whatever the table holds. This text goes through fmt::format, unlike most
  // pages here, so a talk token such as {guild} would need doubled braces to come through as text.
  nodes["hours"] =
      page(fmt::format("I can give you #G{} hours of {}#E every {}. How many will you take now?", m.hours,
                       m.label, m.period),
           Json::array({choice("#GOne hour.#E", {{"dom_double", 1}}),
                        choice(fmt::format("#GAll {} hours.#E", m.hours), {{"dom_double", m.hours}}),
                        choice("Not now.")}));
  // The table's id and name are turned into the int and std::string that npc() takes.
  return npc(static_cast<int>(m.npc), std::string(m.name), 200, x, y,
             Json{{"start", Json::array({Json{{"node", "hours"}}})}, {"nodes", nodes}});
}

Json gambler() {
  Json nodes;
  // The stake stands in three places that must agree: the spoken "A hundred gold", the label's 100
  // and the gamble value, which is the one that counts.
  nodes["table"] =
      page("A hundred gold says you can't line up three.",
           Json::array({choice("#GStake 100 gold.#E", {{"gamble", 100}}), choice("Not today.")}));
  return npc(9006, "Gambler Rook", 201, 730, 1130,
             Json{{"start", Json::array({Json{{"node", "table"}}})}, {"nodes", nodes}});
}

// The general store's keeper (shop 1 of data/shops.json) and the Buyer, who buys any
// stack and throws quest items away.
Json shopkeeper() {
  Json nodes;
  // The shop opens by its number alone; the goods and prices are not part of the talk.
  nodes["counter"] = page("Potions, rings, a sword for the road. Have a look.",
                          Json::array({choice("Show me your goods.", {{"shop", 1}}), choice("Not today.")}));
  return npc(9020, "Shopkeeper Bess", 200, 680, 860,
             Json{{"start", Json::array({Json{{"node", "counter"}}})}, {"nodes", nodes}});
}

Json buyer() {
  Json nodes;
  // Selling and throwing away are separate actions because quest items take the second route: sell
  // for ordinary things, dispose for those.
  nodes["stall"] =
      page("I buy anything, at a fair price. Quest things I can take off your hands.",
           Json::array({choice("Sell my things.", {{"sell", true}}),
                        choice("Throw a quest item away.", {{"dispose", true}}), choice("Not today.")}));
  return npc(9021, "Buyer Hal", 201, 570, 850,
             Json{{"start", Json::array({Json{{"node", "stall"}}})}, {"nodes", nodes}});
}

// The guild's Secretary: the head's rank ladder, the guild's level, and the word on the
// guild's mines.
Json secretary() {
  Json nodes;
  // The challenge is only taken up here; the fight is offered by god_of_fire() through
  // guild_god_fight. Both name the god by the string "fire", so the two have to be changed
  // together.
  nodes["ladder"] = page(
      "I keep your guild's ranks. Whom shall we move?",
      Json::array({choice("Manage the ranks.", {{"guild_manage", true}}),
                   choice("Raise our guild's level.", {{"guild_raise", true}}),
                   choice("What of our mines?", {{"guild_mines", true}}),
                   choice("Challenge the God of Fire.", {{"guild_challenge", "fire"}}), choice("Not now.")}));
  return npc(9007, "Secretary Imre", 200, 900, 820,
             Json{{"start", Json::array({Json{{"node", "ladder"}}})}, {"nodes", nodes}});
}

// The Guild Shop's quartermaster: shop 38, bought with the member's Service Rate, each
// row behind the guild's War EXP.
Json quartermaster() {
  Json nodes;
  // Uses the same "shop" action as the general store. Nothing in the talk says that the price is
  // in Service Rate or that rows are locked, so both rules hang on the shop's number.
  nodes["store"] =
      page("The #YGuild Shop#E sells for Service Rate, and only what your guild's war record has earned.",
           Json::array(
               {choice("Show me the Guild Shop.", {{"shop", detail::DEV_GUILD_SHOP}}), choice("Not now.")}));
  return npc(9031, "Quartermaster Bryn", 200, 1300, 960,
             Json{{"start", Json::array({Json{{"node", "store"}}})}, {"nodes", nodes}});
}

// The God of Fire out in the world: the guild whose head took up its challenge faces it
// here.
Json god_of_fire() {
  Json nodes;
  // The fight choice has no condition of its own, so the page shows it to anyone, whether or not
  // their guild took up the challenge.
  nodes["pyre"] = page(
      "Who dares the fire? Only a guild whose leader took up my challenge.",
      Json::array({choice("#RFace the God of Fire.#E", {{"guild_god_fight", "fire"}}), choice("Not now.")}));
  // Id and name come from the rules table at index DEV_GOD, but the page's text and the "fire" in
  // its action are written out. Pointing DEV_GOD at another god would change who stands here and
  // not whom the fight names.
  const auto& god = rules::guilds::GODS[detail::DEV_GOD];
  return npc(static_cast<int>(god.npc), std::string(god.name), 200, 1420, 960,
             Json{{"start", Json::array({Json{{"node", "pyre"}}})}, {"nodes", nodes}});
}

// The Defiler: a Major and a Minor on a Deity or Saint battle pet (the Ember Fox is a
// Saint), one row of the guild's resistance page each, the pair rows by their halves.
Json defiler() {
  Json nodes;
  // Wraps choice() for the blessing rows. The pick has three parts: the slot, the blessing, and
  // rate or dmg. "Critical Dmg" sends "major:critical:dmg", for instance. The label is for the
  // player only and may differ from the pick: "Combo Count" sends "minor:combo:dmg".
  const auto mark = [](const char* label, const char* pick) { return choice(label, {{"pet_defile", pick}}); };
  nodes["altar"] = page("I mark Deities and Saints, and nothing less. {pet_defile}",
                        Json::array({choice("#GSet the Major.#E", {{"goto", "major"}}),
                                     choice("#GSet the Minor.#E", {{"goto", "minor"}}), choice("Not now.")}));
  // Each pick on this page has to begin with "major:", because the page the player came through is
  // not part of the action. The same holds for "minor:" on the next page.
  nodes["major"] = page(
      "Which blessing shall the Major carry?",
      Json::array({mark("Critical Rate", "major:critical:rate"), mark("Critical Dmg", "major:critical:dmg"),
                   mark("Fire Resistance", "major:fire:rate"), choice("Back.", {{"goto", "altar"}})}));
  nodes["minor"] =
      page("Which blessing shall the Minor carry?",
           Json::array({mark("Berserk Rate", "minor:berserk:rate"), mark("Combo Count", "minor:combo:dmg"),
                        mark("Dodge", "minor:dodge:rate"), choice("Back.", {{"goto", "altar"}})}));
  return npc(static_cast<int>(DEFILER_NPC), "Defiler Vashti", 201, 380, 880,
             Json{{"start", Json::array({Json{{"node", "altar"}}})}, {"nodes", nodes}});
}

// Grumbleroot, who fights anyone with his band, and sells the scroll of his own rumour: once the land
// believes it, his fight pays its spreader double experience.
Json grumbleroot() {
  Json nodes;
  // Two ways on from one page: the band's own fight and the rumour scroll's shop are started here,
  // while the other packs have a page of their own so that this list stays short.
  nodes["den"] =
      page("Grr. Grumbleroot fears no one. Let the land hear of me, and my band will make you famous.",
           Json::array({choice("#RFight your band.#E", {{"start_fight", detail::DEV_BOSS_FIGHT}}),
                        choice("Sell me a scroll of your rumour.", {{"shop", detail::DEV_RUMOR_SHOP}}),
                        choice("Show me other packs.", {{"goto", "drills"}}), choice("Not today.")}));
  // Each drill is a fight of its own, picked by its constant, so the formation a label promises
  // lives in that fight's data. None names a win or lose page, so the talk has nothing to say
  // after them.
  nodes["drills"] = page(
      "My lads drill in many ways. Which shall it be?",
      Json::array({choice("#RTwo rows, the chief behind.#E", {{"start_fight", detail::DEV_ROWS_CHIEF_FIGHT}}),
                   choice("#RTwo rows.#E", {{"start_fight", detail::DEV_ROWS_FIGHT}}),
                   choice("#RFour, as they come.#E", {{"start_fight", detail::DEV_DRAWN_FIGHT}}),
                   choice("#RThe dummy and one goblin.#E", {{"start_fight", detail::DEV_GAPPED_FIGHT}}),
                   choice("Back.", {{"goto", "den"}})}));
  return npc(detail::DEV_BOSS_NPC, "Grumbleroot", 201, 1850, 1260,
             Json{{"start", Json::array({Json{{"node", "den"}}})}, {"nodes", nodes}});
}

// The Survival Test's three wardens in Harrowgate, one a tier (data/survival.json names
// them): each starts a run at its tier's first round, or carries one on that has won the
// tier before.
Json survival_warden(int id, std::string name, int x, std::string test) {
  Json nodes;
  // The name of the test is joined into the text, so "The Junior test" reads "#YThe Junior test#E
  // begins here." The action is the same for all three wardens and holds no tier: what tells them
  // apart is the NPC's id, which has to be the one the survival data lists.
  nodes["gate"] =
      page("Thirty waves stand between you and the purse. #Y" + test + "#E begins here.",
           Json::array({choice("#GTake the test.#E", {{"survival_start", true}}), choice("Not today.")}));
  Json n = npc(id, std::move(name), 201, x, 285,
               Json{{"start", Json::array({Json{{"node", "gate"}}})}, {"nodes", nodes}});
  // Has to follow npc(), which puts everyone on Map001. Without this line the wardens would stand
  // at the same coordinates on the wrong map.
  n["map"] = "Map002";
  return n;
}

// Herbalist Wren: her first page hands a Great Warden Draught, a choice a Friendship
// Chocolate, both once a character; the dragon's seal is set at her side.
Json herbalist() {
  // The seal's quest id as text, for the three if_quest conditions below: "none" for the first
  // time, "done" for a repeat, "active:0" to hand it in.
  const std::string q = std::to_string(DEV_SEAL_QUEST);
  Json nodes;
  // The quest can be done again: one accept choice is tied to "none" and the other to "done", so
  // at most one of them applies, and neither does while the quest runs. The friend's gift goes
  // back to greet, the page that carries a gift itself, so both gifts rely on being given once a
  // character.
  nodes["greet"] = page(
      "Herbs for the road, and a seal for the dragon.",
      Json::array(
          {choice("Something for a friend?",
                  {{"give_item", Json{{"type", rules::items::GIFT_POINTS[1].first}}}, {"goto", "greet"}}),
           choice("I'll set the seal.", {{"notice", "You take up the task."},
                                         {"accept_quest", DEV_SEAL_QUEST},
                                         {"if_quest", Json{{q, "none"}}}}),
           choice("I'll set the seal again.", {{"notice", "You take up the task."},
                                               {"accept_quest", DEV_SEAL_QUEST},
                                               {"if_quest", Json{{q, "done"}}}}),
           choice("The seal is set.",
                  {{"advance_quest", DEV_SEAL_QUEST}, {"if_quest", Json{{q, "active:0"}}}}),
           choice("Goodbye.")}));
  // Sets the gift on the page itself and not on a choice, so it belongs to opening the page.
  // page() has no parameter for this, and the line must come after the assignment above, which
  // would otherwise replace the object and drop the key.
  nodes["greet"]["give_item"] = Json{{"type", detail::DEV_ITEM_FIRST + 21}, {"qty", 1}};
  return npc(static_cast<int>(HERBALIST_NPC), "Herbalist Wren", 200, 1750, 860,
             Json{{"start", Json::array({Json{{"node", "greet"}}})}, {"nodes", nodes}});
}

}  // namespace

// The Harvest Fair's warden, who stands while the fair is open and sets its own quest once
// an opening.
Json fair_warden() {
  // This builder stands outside the unnamed namespace, so other source files can link to it,
  // unlike those above. choice, page and npc still resolve here, because names from an unnamed
  // namespace are visible in the one around it.
  const std::string q = std::to_string(DEV_FAIR_QUEST);
  Json nodes;
  // The accept is tied to "none" and the report to plain "active", whatever the step. Nothing in
  // this talk offers the quest again once it is done, so a new opening has to bring its state back
  // to "none" from outside.
  nodes["fair"] =
      page("Welcome to the #GHarvest Fair#E! Bring the judges a word on the marrows, once each fair.",
           Json::array({choice("I'll see the judges.", {{"notice", "You take up the task."},
                                                        {"accept_quest", DEV_FAIR_QUEST},
                                                        {"if_quest", Json{{q, "none"}}}}),
                        choice("The judges have it.",
                               {{"advance_quest", DEV_FAIR_QUEST}, {"if_quest", Json{{q, "active"}}}}),
                        choice("Enjoy the fair.")}));
  Json w = npc(static_cast<int>(FAIR_WARDEN_NPC), "Fair Warden Bess", detail::NPC_VILLAGER, 1300, 1450,
               Json{{"start", Json::array({Json{{"node", "fair"}}})}, {"nodes", nodes}});
  // Ties the NPC to the fair by name. Without the key the entry would look like any other NPC's,
  // with nothing in it to say that she stands only while the fair is open.
  w["event"] = "harvest_fair";
  return w;
}

// Gathers the NPCs into one flat array: first those built in this file, then the groups that other
// builders return as lists. A new builder has no effect until it is added here, since nothing
// registers itself.
core::Json talk_npcs() {
  Json all = Json::array({elder(), guard(), captain(), gossip(), clerk(), teller(), nurse(), gambler()});
  all.push_back(herbalist());
  all.push_back(shopkeeper());
  all.push_back(buyer());
  all.push_back(secretary());
  all.push_back(quartermaster());
  all.push_back(god_of_fire());
  all.push_back(guild_banker());
  all.push_back(defiler());
  all.push_back(grumbleroot());
  all.push_back(fair_warden());
  // The position is given here because both Masters share a builder: they stand on one line, 200
  // apart.
  all.push_back(exp_master(rules::items::MASTERS[0], 1650, 960));
  all.push_back(exp_master(rules::items::MASTERS[1], 1850, 960));
  // The x values 760, 840 and 920 set the wardens 80 apart in a row, with y fixed at 285 in the
  // builder. Id, name and test title must be kept matched by tier, as nothing checks that they
  // belong together.
  all.push_back(survival_warden(detail::DEV_SURVIVAL_JUNIOR, "Warden Pell", 760, "The Junior test"));
  all.push_back(survival_warden(detail::DEV_SURVIVAL_SENIOR, "Warden Ruth", 840, "The Senior test"));
  all.push_back(survival_warden(detail::DEV_SURVIVAL_ULTIMATE, "Warden Cask", 920, "The Ultimate test"));
  // Each of these calls returns a list, so its elements are appended one by one; pushing the list
  // whole would nest an array among the NPCs. The returned temporary lives until its loop ends,
  // which lets the elements be moved out instead of copied. An empty list adds nothing.
  for (Json& n : answer_npcs()) all.push_back(std::move(n));
  for (Json& n : war_npcs()) all.push_back(std::move(n));
  for (Json& n : christmas_npcs()) all.push_back(std::move(n));
  for (Json& n : deific_npcs()) all.push_back(std::move(n));
  for (Json& n : mine_npcs()) all.push_back(std::move(n));
  for (Json& n : hunt_npcs()) all.push_back(std::move(n));
  for (Json& n : steward_npcs()) all.push_back(std::move(n));
  for (Json& n : hq_npcs()) all.push_back(std::move(n));
  return all;
}

}  // namespace ks2::devkit::world
