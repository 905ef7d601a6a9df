// The pieces of the development world, each filling the members of its packs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "rules/guildwar/rewards.h"
#include "tools/devkit/sketch.h"

namespace ks2::devkit::world::detail {

using Members = std::map<std::string, std::string>;  // member name -> bytes
using Tables = std::map<std::string, std::string>;   // table file name in data/ -> text

// The sheet numbers of the world's figures besides the players' (npc/Npc<n>a.mda).
inline constexpr int NPC_VILLAGER = 200;
inline constexpr int NPC_GUARD = 201;
inline constexpr int NPC_SMITH = 202;
inline constexpr int PET_HARE = 203;
// The elder: the villager's figure in his own colours, on a sheet of his own so that the
// animation speed table can pace him apart from his neighbours.
inline constexpr int NPC_ELDER = 204;
// The second pet, a fox of the development pet table.
inline constexpr int PET_FOX = 205;
// The Grey Dragon of the star-orb hunt, who grants the wish.
inline constexpr int NPC_DRAGON = 206;
// The practice fight's dummy (its battle sheet number, as the development server sends it).
inline constexpr int DUMMY_BATTLE_SHEET = 101;
// A second monster of the development fights.
inline constexpr int GOBLIN_BATTLE_SHEET = 102;
// The authored fight of the Harvest Fair's Scarecrows (encounters.json, events.json).
inline constexpr int DEV_SCARECROW_FIGHT = 9201;
// The guard's practice pack (encounters.json): the training dummy and two goblins, which
// the development server's battle engine fights when "Fight the dummy." is chosen.
inline constexpr int DEV_PRACTICE_FIGHT = 9202;
// The Survival Test's rounds: the authored fight of its first round (survival.json), the
// rounds' count, and the Ultimate test's monster (encounters.json, monsters.json).
inline constexpr int DEV_SURVIVAL_FIRST_FIGHT = 9118;
inline constexpr int DEV_SURVIVAL_ROUNDS = 30;
inline constexpr int DEV_ARENA_HOUND = 4;
// The Copperhill Mine's wild fox (monsters.json, encounters.json): it casts Spark, and a
// catch of it yields the Ember Fox (pet species 2), the mine's hunt's quarry.
inline constexpr int DEV_MINE_FOX = 5;
inline constexpr int DEV_MINE_FOX_SPECIES = 2;
// Amberfield's rare ones (monsters.json): the goblins' chief, now and then leading a
// goblin's place, and the field's boss, once in a long while at the front of a pack.
inline constexpr int DEV_GOBLIN_CHIEF = 6;
inline constexpr int DEV_FIELD_BOSS = 7;
// Pine Hollow's wild beast beside its goblins (the practice dummy stays the guard's).
inline constexpr int DEV_FIELD_HOG = 8;
// The first item type of the generated item table (none of the authored entries).
inline constexpr std::int64_t DEV_ITEM_FIRST = 7001;
// The stones an errand run yields once, at one of its stops.
inline constexpr std::int64_t DEV_ERRAND_STONE = DEV_ITEM_FIRST + 23;
// The ear Guard Tomas asks for, which only the won wild fights of Amberfield drop.
inline constexpr std::int64_t DEV_GOBLIN_EAR = DEV_ITEM_FIRST + 24;
// The raiders' banner: Captain Hale's raiders, won by a party, hand one to one member.
inline constexpr std::int64_t DEV_RAIDERS_BANNER = DEV_ITEM_FIRST + 25;

// Whether the run under way draws the marks that help a developer (WorldOptions).
bool marks();

// Interface: the front screens, windows, item icons, pointers, the click marker, objects.
void interface_members(Members& out);
// Interface: the HUD chrome, its button overlays (with the windows' tick mark) and the
// sun dial, the Settings window and the Exit Game menu.
void hud_members(Members& out);
// Interface: the login screen and the character selection.
void account_members(Members& out);
// Sounds and music: effect and ambient waves, music tracks (made with ffmpeg, through
// files in `scratch`).
void sound_members(Members& out, const std::filesystem::path& scratch);
// Characters: the player sheets and a few NPC sheets.
void character_members(Members& out);
// Battle sheets: the player characters', the hare's, the practice dummy's and a goblin's.
void battle_members(Members& out);
// Battle interface art: the bar, banners, portraits, digits, bursts, markers, the capture
// net and the numbered fight backgrounds.
void fight_art_members(Members& out);
// Maps: the zones' map files; `covers` gets each zone's cover sidecar text by stem.
void zone_members(Members& out, std::map<std::string, std::string>& covers);
// The toolbar's list windows: the party, quest and skill panels and titles of the window
// sheet (nothing for another frame), their buttons and tabs in the button sheet, and the
// item mall's frame and tabs (system/c1meu031.mda).
std::optional<std::string> panel_menu_block(int index);
std::optional<std::string> panel_button_block(int index);
// The storage and trade windows' frames of the window sheet and the button sheet
// (devworld_storage.cpp); nothing for a frame they do not draw.
std::optional<std::string> storage_menu_block(int index);
std::optional<std::string> storage_button_block(int index);
// The friends and mail windows' frames of the window sheet and their tabs and icons in the
// button sheet (devworld_friends.cpp); nothing for a frame they do not draw.
std::optional<std::string> friend_menu_block(int index);
std::optional<std::string> friend_button_block(int index);
// The guild windows' frames of the window sheet (9, 37, 42) and Manage's hover and
// pressed frames of the button sheet (devworld_guild.cpp); nothing for another frame.
inline constexpr int GUILD_MANAGE_HOVER = 186;
inline constexpr int GUILD_MANAGE_PRESSED = 187;
std::optional<std::string> guild_menu_block(int index);
std::optional<std::string> guild_button_block(int index);
void panel_members(Members& out);
// A short rising tone, different for each `hz`, as a WAVE file.
std::string effect_tone(int hz);
// A sheet of `count` frames drawn by `paint(surface, i)` on w x h, anchored at its bottom
// middle, lettered "<label> <i + 1>", then its tone as a sound entry.
std::string effect_sheet(const std::string& label, int count, int w, int h, int hz,
                         const std::function<void(SDL_Surface*, int)>& paint);
// The spell effects' art: the six status sheets, the heal sparkle, the firework sheets
// and the show sheet; and the status tint file.
void spell_fx_members(Members& out);
void status_fx_table(Tables& out);
// Effects: the development skills' cast art (ani/ scripts and sheets, ranks I to IV).
void skill_fx_members(Members& out);
// Faces: the face sheet (system/phiz.mda), each face a coloured disc with its number.
void face_members(Members& out);

// The data tables, one function each: the zone table (labels and links of the generated
// zones), the NPCs standing in them, titles, items, skills, pets and quests; the Holy
// Set's, gem and forging rules files; the animation speed table (the elder idles twice as
// fast) and the battle sound bindings of the development battle sheets (the player
// characters' and the practice dummy's).
void zones_table(Tables& out);
void npcs_table(Tables& out);
void titles_table(Tables& out);
void items_table(Tables& out);
void skills_table(Tables& out);
void pets_table(Tables& out);
void quests_table(Tables& out);
void holy_table(Tables& out);
// The Survival Test's tiers and ladder, and a few shape potions, a gift and a form. The
// tiers' wardens stand in Harrowgate (devworld_talk.cpp).
inline constexpr int DEV_SURVIVAL_JUNIOR = 9040;
inline constexpr int DEV_SURVIVAL_SENIOR = 9041;
inline constexpr int DEV_SURVIVAL_ULTIMATE = 9042;
void survival_table(Tables& out);
void shapes_table(Tables& out);
void gems_table(Tables& out);
void forging_table(Tables& out);
void anim_speed_table(Tables& out);
void exp_scale_table(Tables& out);
void battle_audio_table(Tables& out);
// The skill-effect tuning file of that art.
void skill_fx_table(Tables& out);
// The item mall's five tabs (data/mall.json) over the generated items.
void mall_table(Tables& out);
// The mines' crystals (data/mines.json) by mine map: a row of three a little inside each
// mine's gate, beside the arrival point; the mine maps that are generated paint them.
struct CrystalSpot {
  std::int64_t x, y;
};
std::vector<CrystalSpot> crystals_of(std::int64_t map_no);
void mines_table(Tables& out);
// rumors.json: the believers a rumour needs in this world of few players.
void rumors_table(Tables& out);
// The general store (shop 1 of data/shops.json, Shopkeeper Bess's): the generated
// potions, journal, sword and ring at plain prices.
inline constexpr std::int64_t DEV_GENERAL_STORE = 1;
// The ring seller's shop outside the church: the Ring for Engagement at its price.
inline constexpr std::int64_t DEV_RING_SHOP = 2;
// The Guild Shop (the war shop of the guild rules) and the Phoenix Stone that opens late.
inline constexpr std::int64_t DEV_GUILD_SHOP = rules::guildwar::SHOP_ID;
inline constexpr std::int64_t DEV_PHOENIX_STONE = 83030;
// The god the development world's guild may challenge and fight: the God of Fire (index 2
// of the guild gods), whose figure stands in Amberfield.
inline constexpr std::size_t DEV_GOD = 2;
// The gods' challenge (the guild rules' challenge quest of quests.json), whose one stage
// only the god's win leaves (devworld_guild.cpp).
core::Json god_quest();
// The Vedor Ive: the Quester's guild quest, run against the clock for the Titan board.
core::Json titan_quest();
// The headquarters sweep (devworld_hq.cpp): two spots of the headquarters' floor swept with
// the Sweeper, then reported to the Quester.
core::Json sweep_quest();
// The developer account and the moderators (gms.json): the account `DEV_GM_ACCOUNT`,
// whose roster holds the developer character, and that character's name on the
// moderators' list (devworld_guild.cpp).
inline constexpr std::string_view DEV_GM_ACCOUNT = "devgm";
void gms_table(Tables& out);
// The chat filter's tracked list (slurs.json): one invented placeholder word, so that the
// slur mute and the name refusal can be met here.
inline constexpr std::string_view DEV_LISTED_WORD = "zorgblat";
void slurs_table(Tables& out);
// The ticker's lines (announcements.json), a line every DEV_TICKER_SECONDS.
inline constexpr std::int64_t DEV_TICKER_SECONDS = 120;
void announcements_table(Tables& out);
void shops_table(Tables& out);
// What Marlo, the development server's stall keeper, lists and asks for it (stall.json):
// each item's type, the stock her script keeps and its price, and the pet she sells.
void stall_table(Tables& out);
// The field zone's wild table and its monsters (encounters.json, monsters.json).
void fight_tables(Tables& out);
// The items whose use asks first or opens something (devworld_items.cpp): a winged
// scroll, a Windseeker, a Teleport Crystal, a shape potion, its flask and a socketed piece;
// and the Hurricane event and its spots (events.json, hurricane_spots.json).
inline constexpr std::int64_t DEV_WING_SCROLL = 10000;
inline constexpr std::int64_t DEV_WINDSEEKER = 49156;
inline constexpr std::int64_t DEV_SOCKETED = 7030;
core::Json prompt_items();
void prompt_tables(Tables& out);

// The God's Chest, its Master Key, a Gold Box, a Rumor Scroll and the Ring for Engagement
// (entries of items.json), and the pool file data/redeem.json the server's redeem and chest
// rules read.
inline constexpr std::int64_t DEV_GOLD_BOX = 49195;
// A scroll of a rumour that needs no fight of its own: the Survival Quest's.
inline constexpr std::int64_t DEV_RUMOR_SCROLL = 22001;
// Grumbleroot's band (encounters.json), which Grumbleroot himself offers to fight, and the
// scroll of his rumour: while it is believed, a win of that fight pays double experience.
inline constexpr int DEV_BOSS_FIGHT = 9006;
inline constexpr std::int64_t DEV_BOSS_RUMOR_SCROLL = 22008;
inline constexpr int DEV_BOSS_NPC = 9032;
// Grumbleroot's drills (encounters.json), on the page "Show me other packs.": goblins and
// hogs in two rows with the Goblin Chief at the back centre when the goblins draw it, the
// two rows alone, four drawn from the two (three goblins to a hog), and the dummy and a
// goblin written out with the cell between them empty, their levels rolled in 5 to 10.
inline constexpr int DEV_ROWS_CHIEF_FIGHT = 9210;
inline constexpr int DEV_ROWS_FIGHT = 9211;
inline constexpr int DEV_DRAWN_FIGHT = 9212;
inline constexpr int DEV_GAPPED_FIGHT = 9213;
// Grumbleroot's stall (shops.json): the scrolls of his rumour and the Survival Quest's.
inline constexpr std::int64_t DEV_RUMOR_SHOP = 3;
core::Json event_items();
void redeem_table(Tables& out);
// The Christmas pieces, tokens and gifts (devworld_christmas.cpp; entries of items.json).
core::Json christmas_items();
// The Snowmen (an entry of events.json): three stand on Brightwater's square, west of the
// duels' referee, all day (a map of their own, away from the fair's spawns); a win
// pays a little gold and rolls the Christmas tokens and letters at the snowman's chances,
// the event's luck doubling them while a character's Xmas Greetings runs.
inline constexpr std::int64_t DEV_SNOWMAN_EVENT = 40;
inline constexpr std::int64_t DEV_SNOWMAN_MAP = 3;
inline constexpr std::string_view DEV_SNOWMAN_KEY = "snowmen";
core::Json snowman_event();
// The Deific quest (quest 44 of quests.json), and its four Honor Fragments and the Honor
// Flag (entries of items.json), devworld_deific.cpp.
core::Json deific_items();
core::Json deific_quest();
// The star-orb hunt's Gem Trackers (entries of items.json) and the Armor of Dreams +1 to
// +5 (entries of gear.json, the +N at DEV_DREAM_ARMOR - 5 + N; the armor wish hands over
// the +5), devworld_hunt.cpp.
inline constexpr std::int64_t DEV_DREAM_ARMOR = 9105;
inline constexpr std::int64_t DEV_DREAM_PLUS_TOP = 5;
// The Grey Dragon's hoard (shops.json): the empty Gem Tracker.
inline constexpr std::int64_t DEV_HUNT_SHOP = 4;
inline constexpr std::int64_t DEV_TRACKER_PRICE = 100;
// Steward Aldous and Pedlar Nim (devworld_steward.cpp): the flood mute's own lift, a battle
// pet's renewal, and a store each (shops.json) of the items the rest of the world
// hands out nowhere, each an entry of items.json.
inline constexpr std::int64_t DEV_STEWARD_NPC = 9090;
inline constexpr std::int64_t DEV_PEDLAR_NPC = 9091;
inline constexpr std::int64_t DEV_STEWARD_SHOP = 5;
inline constexpr std::int64_t DEV_PEDLAR_SHOP = 6;
// The pet eggs of the pet table's species (pets.json's "egg"): the Meadow Hare's, which the
// steward sells, and the Star Hare's, the one Constellation species, which the steward's
// Constellation Egg opens into.
inline constexpr std::int64_t DEV_HARE_EGG = 7040;
inline constexpr std::int64_t DEV_STAR_HARE_EGG = 7041;
inline constexpr std::int64_t DEV_STAR_HARE = 3;
core::Json steward_items();
core::Json steward_shops();
// The rows of `shop` that the steward's piece writes: his and the pedlar's whole stores, and
// what it hands the general store and the jeweller (a shop lists at most the 24 its window
// shows, so the rest of the two traders' wares is sold there).
core::Json steward_rows(std::int64_t shop);
core::Json hunt_items();
core::Json hunt_gear();
// The hourly treasure of Gold Chests and Gold Boxes (an entry of events.json).
inline constexpr std::int64_t DEV_TREASURE_EVENT = 12;
core::Json gold_treasure();
// The Gold Mine (an entry of events.json): a trip on which one character opens its own
// chests on the mine's map, sharing the trip's gold; its guide in Amberfield takes a
// character down, its foreman in the mine sends it back up (devworld_hunt.cpp).
inline constexpr std::int64_t DEV_GOLD_MINE_EVENT = 13;
inline constexpr std::int64_t DEV_GOLD_MINE_MAP = 35;
inline constexpr std::int64_t DEV_GOLD_MINE_GOLD = 25000;
inline constexpr std::int64_t DEV_GOLD_MINE_CHESTS = 5;
// The Weekend Triple EXP (an entry of events.json), open all Saturday and Sunday: while it
// runs, a Double EXP or Tri-EXP item's confirm box says how the two stack.
inline constexpr std::int64_t DEV_WEEKEND_EXP_EVENT = 14;
inline constexpr int DEV_GOLD_MINE_GUIDE = 9070;
inline constexpr int DEV_GOLD_MINE_FOREMAN = 9071;
// The Ashes Pit's own foreman, who sends a character back up from the pit.
inline constexpr int DEV_ASHES_PIT_FOREMAN = 9073;
core::Json gold_mine();
// The Ashes Pit's mine (an entry of events.json), a trip like the Gold Mine's on the pit's
// first map, which the same guide takes a character down to: the trip a believed Ashes Pit
// rumour doubles.
inline constexpr std::int64_t DEV_ASHES_PIT_EVENT = 15;
inline constexpr std::int64_t DEV_ASHES_PIT_MAP = 30;
core::Json ashes_pit_mine();

// The crafting windows' art and items (devworld_crafting.cpp): the Gear Making board (55
// of the window sheet), the give and buy panels (25, 27), the crafting items' icons (16 on
// of the item sheet), the gear table (gear.json: a weapon forger's race-line swords and
// Holy Blades, a Holy piece of each other slot), the crafting items of items.json and
// the gem master, the holy enchanter and the forger.
inline constexpr std::int64_t DEV_SWORDS = 600;            // + (level - 1) x 8 + line
inline constexpr std::int64_t DEV_HOLY_BLADES = 9200;      // + (tier - 1) x 8 + line
inline constexpr std::int64_t DEV_HOLY_BLADE_FIGURE = 20;  // x tier: the figure a blade asks
inline constexpr std::int64_t DEV_HOLY_PIECES = 9240;      // helmet, armor, boots, necklace
inline constexpr std::int64_t DEV_PLATE = 700;             // an armor with gem sockets
inline constexpr int DEV_ICON_HOLY = 16;   // then Carnelian, diamond, rainbow, gem, dust, ore, stone
inline constexpr int DEV_ICON_ORES = 113;  // the forge's ores, + level - 1 for levels 1 to 10
inline constexpr int DEV_GEM_MASTER = 342;
// A gem NPC who offers only the Rookie's combine (two gems up to the Rookie's grade).
inline constexpr int DEV_GEM_ROOKIE = 9014;
inline constexpr int DEV_HOLY_ENCHANTER = 382;
inline constexpr int DEV_FORGER = 9013;
// The Carnelians' combiner (NPC rules::items::CARNELIAN_NPC), whom the item card names.
inline constexpr std::string_view DEV_CARNELIAN_NPC_NAME = "Master Dorn";
// Forger Hald's own store (shops.json): the forge's ores of the race-line levels 1 to 10 and
// the stones of the first two Holy crafts, at DEV_ORE_PRICE each; the forge's +1 asks DEV_FIRST_CRAFT_GOLD
// (forging.json), so a development character's purse pays a first craft.
inline constexpr std::int64_t DEV_FORGE_SHOP = 7;
inline constexpr std::int64_t DEV_ORE_PRICE = 50;
inline constexpr std::int64_t DEV_FIRST_CRAFT_GOLD = 300;
core::Json forge_shop();
sketch::Surface gear_making_frame();
sketch::Surface give_panel_frame();
std::vector<sketch::Surface> crafting_icons();
// The icon of the forge's ore of `level` (1 to 10): the ore and its level on it.
sketch::Surface ore_icon(int level);
core::Json crafting_gear();
core::Json crafting_items();
// The entries of every resistance gem and diamond a mine's swing or its Miner may hand out
// (every kind of every grade) whose id `named` does not hold yet.
core::Json mined_gem_items(const std::set<std::int64_t>& named);
inline constexpr std::string_view DEV_MINED_GEM_DESC = "A gem for a socket, found in a mine.";
core::Json crafting_npcs();
void gear_table(Tables& out);

// The status windows' frames of the interface sheet (devworld_status.cpp): 1 the status
// page, 19 the confirm box, 22 the title window, 44 the resistance page; and their text
// buttons' hover and pressed frames of the button sheet, by frame number.
sketch::Surface status_page_frame();
// The Equipment window's art (devworld_equipment.cpp): its panel (frame 4 of the window
// sheet, its Vendor button lettered whole by equipment_panel_letters, whose o and r the
// Sort button cuts),
// the letter frame (49), the Use and Drop buttons (86 to 89 of the button sheet) and the
// page tabs (0 to 11 of system/MapButton02.mda).
sketch::Surface equipment_panel_frame();
sketch::Surface equipment_letters_frame();
void equipment_panel_letters(SDL_Surface* panel);
sketch::Surface equipment_button_frame(int index);
sketch::Surface equipment_tab_frame(int index);
sketch::Surface confirm_box_frame();
sketch::Surface title_window_frame();
sketch::Surface resistance_page_frame();
std::vector<std::pair<int, sketch::Surface>> status_button_frames();
// The pet windows' frames of the interface sheet (devworld_pets.cpp): 2 the Pet status
// panel, 46 the pet skill plate, 47 the growth plate; and the lock icon's sheet
// (system/lock.MDA, 0 closed and 1 open).
sketch::Surface pet_status_frame();
// A window's body with its title band and caption and the close cross in `cross`, and a
// value well with its rim (devworld_status.cpp).
sketch::Surface window_body(int w, int h, int band, std::string_view title, SDL_Rect cross);
void well(SDL_Surface* s, SDL_Rect r, sketch::Rgba fill = {12, 14, 28, 255});
sketch::Surface pet_skill_frame();
sketch::Surface pet_growth_frame();
std::string lock_sheet();
std::string glow_sheet();

}  // namespace ks2::devkit::world::detail
