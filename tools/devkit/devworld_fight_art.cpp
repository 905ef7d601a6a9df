// The battle's interface art for the development fights: the battle bar with every button
// named, its fills, bottles and lit buttons; the banner sprites and the cross; the round
// portraits; the damage and countdown digits; the miss, full and combo words; the hit
// bursts, the target crescents and the pet's ring; the capture net with its tone; and the
// fight backgrounds, JPEG pictures wider than the field with a numbered grid on them.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "core/json.h"
#include "rules/guilds/gods.h"
#include "rules/guildwar/arena.h"
#include "rules/install/battle_bar.h"
#include "rules/pvp/pvp.h"
#include "tools/devkit/battle_sheet_writer.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/devworld_talk.h"
#include "tools/devkit/jpeg_maker.h"
#include "tools/devkit/sketch.h"
#include "tools/devkit/vexa_writer.h"

namespace ks2::devkit::world::detail {

namespace {

using namespace sketch;
namespace cb = rules::install::battle;

constexpr Rgba PANEL{24, 30, 70};
constexpr Rgba RIM{200, 180, 110};
constexpr Rgba INK{255, 255, 255};

std::string ui(SDL_Surface* s, int ax = 0, int ay = 0) {
  return block_of(s, Decode::ui, ax, ay);
}

std::string pad() {
  Surface p = canvas(4, 4);
  rect(p.get(), 0, 0, 4, 4, {90, 90, 90});
  return ui(p.get());
}

// A button of the bar, at rest or lit, with its short name.
Surface bar_button(std::string_view name, bool lit) {
  Surface s = canvas(cb::BUTTON_W, cb::BUTTON_H);
  button(s.get(), {0, 0, cb::BUTTON_W, cb::BUTTON_H}, lit ? Rgba{230, 170, 60} : Rgba{70, 80, 140}, RIM, "",
         INK);
  text_in(s.get(), {0, 0, cb::BUTTON_W, cb::BUTTON_H}, name.substr(0, 3), INK, 9);
  return s;
}

// The bar: a panel whose top edge steps down at the notches (transparent above), the
// portrait ring, the HP, MP and gauge tracks, the AUTO pillar, the log box and both rows of
// buttons with their names.
Surface bar_picture() {
  Surface s = canvas(cb::VIEW_W, cb::BAR_H);
  SDL_Surface* p = s.get();
  rect(p, 0, 20, cb::VIEW_W, cb::BAR_H - 20, PANEL);
  rect(p, 380, 0, 420, 20, PANEL);  // the raised half carries the log box
  outline(p, 0, 20, cb::VIEW_W, cb::BAR_H - 20, 2, RIM);
  outline(p, 380, 0, 420, 22, 2, RIM);
  if (marks()) text(p, 10, 28, "Battle bar (development art)", {200, 200, 230}, 12);
  ring(p, cb::PORTRAIT_CENTER.x, cb::PORTRAIT_CENTER.y, cb::PORTRAIT_R + 2, 2, RIM);
  rect(p, cb::HP_FILL_POS.x, cb::HP_FILL_POS.y, 100, 8, {60, 20, 20});
  rect(p, cb::MP_FILL_POS.x, cb::MP_FILL_POS.y, 100, 8, {20, 20, 60});
  rect(p, cb::CHARGE_POS.x, cb::CHARGE_POS.y, 90, 6, {50, 50, 20});
  text(p, cb::HP_FILL_POS.x - 20, cb::HP_FILL_POS.y - 3, "HP", INK, 9);
  text(p, cb::MP_FILL_POS.x - 22, cb::MP_FILL_POS.y - 3, "MP", INK, 9);
  button(p, {cb::AUTO_POS.x, cb::AUTO_POS.y, cb::AUTO_SIZE.x, cb::AUTO_SIZE.y}, {60, 110, 60}, RIM, "");
  text(p, cb::AUTO_POS.x + 2, cb::AUTO_POS.y + 30, "A", INK, 11);
  button(p, {cb::LOG_BOX_CENTER.x - cb::LOG_BOX_W / 2, 2, cb::LOG_BOX_W, 18}, {30, 30, 50}, RIM,
         "");  // the log line's box
  for (const auto& pot : cb::QUICK_POTS) {
    button(p, {cb::QUICK_POT_X, pot.y, 20, 20}, {90, 40, 40}, RIM, pot.bar == "hp" ? "H" : "M");
  }
  for (const auto& b : cb::BUTTONS) {
    Surface face = bar_button(b.key, false);
    SDL_Rect at{b.x, cb::BUTTON_Y, 0, 0};
    SDL_BlitSurface(face.get(), nullptr, p, &at);
  }
  for (const auto& b : cb::PET_BUTTONS) {
    Surface face = bar_button(b.key, false);
    SDL_Rect at{b.x, cb::PET_BUTTON_Y, 0, 0};
    SDL_BlitSurface(face.get(), nullptr, p, &at);
  }
  if (marks()) {  // beside the rows, where the client letters the points over them
    text(p, 560, cb::BUTTON_Y + 14, "you", INK, 11);
    text(p, 560, cb::PET_BUTTON_Y + 14, "pet", INK, 11);
  }
  return s;
}

Surface fill_bar(int w, int h, Rgba c) {
  Surface s = canvas(w, h);
  rect(s.get(), 0, 0, w, h, c);
  return s;
}

Surface word(std::string_view text, int w, int h, Rgba fill) {
  Surface s = canvas(w, h);
  button(s.get(), {0, 0, w, h}, fill, RIM, text);
  return s;
}

std::string fightmenu() {
  std::array<std::string, 35> frames;
  for (auto& f : frames) f = pad();
  Surface bar = bar_picture();
  frames[0] = ui(bar.get());
  Surface hp = fill_bar(100, 8, {220, 40, 40});
  Surface mp = fill_bar(100, 8, {60, 90, 230});
  Surface gauge = fill_bar(90, 6, {240, 220, 60});
  frames[1] = ui(hp.get());
  frames[2] = ui(mp.get());
  frames[3] = ui(gauge.get());
  const auto put = [&](const cb::Button& b) {
    Surface rest = bar_button(b.key, false);
    Surface lit = bar_button(b.key, true);
    frames[static_cast<std::size_t>(b.frame)] = ui(rest.get());
    frames[static_cast<std::size_t>(b.lit_frame)] = ui(lit.get());
  };
  for (const auto& b : cb::BUTTONS) put(b);
  for (const auto& b : cb::PET_BUTTONS) put(b);
  for (const auto& pot : cb::QUICK_POTS) {
    Surface lit = word(pot.bar == "hp" ? "H" : "M", 20, 20, {240, 120, 120});
    frames[static_cast<std::size_t>(pot.lit_frame)] = ui(lit.get());
  }
  Surface auto_lit = word("A", cb::AUTO_SIZE.x, cb::AUTO_SIZE.y, {120, 230, 120});
  frames[28] = ui(auto_lit.get());
  SheetWriter sheet;
  for (std::size_t i = 0; i < frames.size(); ++i) sheet.add("menu" + std::to_string(i), frames[i]);
  return sheet.bytes();
}

std::string fightitem() {
  SheetWriter sheet;
  for (int i = 0; i < 16; ++i) {
    std::string frame = pad();
    if (i == 10) frame = ui(word("Awaiting battle", 180, 34, {60, 60, 120}).get());
    if (i == 11) frame = ui(word("DANGER", 110, 30, {180, 30, 30}).get());
    if (i == 13) frame = ui(word("INSTANT KILL", 220, 44, {200, 120, 20}).get());
    if (i == 15) {
      Surface cross = canvas(24, 24);
      rect(cross.get(), 10, 0, 4, 24, {230, 230, 230});
      rect(cross.get(), 0, 7, 24, 4, {230, 230, 230});
      frame = ui(cross.get());
    }
    sheet.add("item" + std::to_string(i), frame);
  }
  return sheet.bytes();
}

std::string fighthead() {
  SheetWriter sheet;
  for (int i = 0; i < 16; ++i) {
    const int d = cb::PORTRAIT_R * 2;
    Surface s = canvas(d, d);
    disc(s.get(), d / 2, d / 2, d / 2 - 1, i >= 8 ? Rgba{200, 160, 40} : Rgba{70, 120, 200});
    disc(s.get(), d / 2, d / 2 - 6, 10, {236, 200, 160});
    // No figure on the face, which would read as the level: the second role of a class wears
    // its hair dark, and a rebirth shows in the gold ring.
    rect(s.get(), d / 2 - 9, d / 2 - 16, 18, 4, i % 2 == 0 ? Rgba{200, 150, 60} : Rgba{60, 40, 30});
    sheet.add("head" + std::to_string(i), ui(s.get()));
  }
  return sheet.bytes();
}

// With `exact`, the digits' ink decodes to `fill` exactly (the countdown recolours it).
std::string digits(int w, int h, Rgba fill, int size, bool exact = false) {
  SheetWriter sheet;
  for (int i = 0; i < 10; ++i) {
    Surface s = canvas(w, h);
    text_in(s.get(), {0, 0, w, h}, std::to_string(i), fill, size);
    sheet.add("digit" + std::to_string(i), exact ? block_of(s.get(), Decode::ui, 0, 0, fill) : ui(s.get()));
  }
  return sheet.bytes();
}

// `count` frames drawn by `draw(surface, k)` on a w x h canvas, anchored at its centre.
template <class Draw>
std::string anchored(std::string_view stem, int count, int w, int h, Draw draw) {
  SheetWriter sheet;
  for (int k = 0; k < count; ++k) {
    Surface s = canvas(w, h);
    draw(s.get(), k);
    sheet.add(std::string(stem) + std::to_string(k), ui(s.get(), w / 2, h / 2));
  }
  return sheet.bytes();
}

// The capture net: six frames closing in, then its tone as a sound blob.
std::string catchpet() {
  BattleSheetWriter sheet;
  for (int k = 0; k < 6; ++k) {
    const int r = 40 - k * 5;
    Surface s = canvas(2 * r + 4, 2 * r + 4);
    ring(s.get(), r + 2, r + 2, r, 2, {230, 230, 200});
    rect(s.get(), r + 1, 2, 2, 2 * r, {230, 230, 200});
    rect(s.get(), 2, r + 1, 2 * r, 2, {230, 230, 200});
    sheet.entry("web" + std::to_string(k), ui(s.get(), r + 2, r + 2));
  }
  sheet.entry("catch.wav", tone(0.25, 520));
  return sheet.bytes();
}

// A fight background: sky over ground; with the marks a numbered grid every 100 pixels
// and its number large, without them far hills and tufts of grass.
std::string background(int n, Rgba sky, Rgba ground) {
  constexpr int W = 1600;
  constexpr int H = 900;
  Surface s = opaque(W, H, sky);
  rect(s.get(), 0, H / 2, W, H / 2, ground);
  if (!marks()) {
    // Plain: a horizon haze, far hills and tufts on the ground.
    rect(
        s.get(), 0, H / 2 - 24, W, 24,
        {static_cast<std::uint8_t>((sky.r + ground.r) / 2), static_cast<std::uint8_t>((sky.g + ground.g) / 2),
         static_cast<std::uint8_t>((sky.b + ground.b) / 2)});
    const Rgba hill{static_cast<std::uint8_t>(ground.r * 3 / 4), static_cast<std::uint8_t>(ground.g * 3 / 4),
                    static_cast<std::uint8_t>(ground.b * 3 / 4)};
    for (int x = 100; x < W; x += 260) ellipse(s.get(), x, H / 2, 180, 60 + (x / 260 % 3) * 20, hill);
    rect(s.get(), 0, H / 2, W, H / 2, ground);
    const Rgba tuft{static_cast<std::uint8_t>(std::min(255, ground.r + 30)),
                    static_cast<std::uint8_t>(std::min(255, ground.g + 30)),
                    static_cast<std::uint8_t>(std::min(255, ground.b + 20))};
    for (int k = 0; k < 60; ++k) {
      const int x = (k * 397 + n * 131) % W, y = H / 2 + 30 + (k * 173) % (H / 2 - 40);
      ellipse(s.get(), x, y, 14, 4, tuft);
    }
    return encode_jpeg(s.get(), 80);
  }
  for (int x = 0; x < W; x += 100) {
    rect(s.get(), x, 0, 2, H, {255, 255, 255, 90});
    text(s.get(), x + 4, H / 2 + 4, std::to_string(x), INK, 14);
  }
  for (int y = 0; y < H; y += 100) rect(s.get(), 0, y, W, 2, {255, 255, 255, 90});
  text_in(s.get(), {0, 60, W, 80}, "Fight background " + std::to_string(n), INK, 48);
  return encode_jpeg(s.get(), 80);
}

// The backgrounds by number, up to the Guild War's: the field's three, the towns' a duel
// is drawn on (19 the town, 18 the home town) and the war's (35); every number between
// repeats the first field's picture.
std::string fightback() {
  SheetWriter sheet;
  const std::string field = background(0, {90, 130, 190}, {80, 120, 60});
  sheet.add("back0.jpg", field);
  sheet.add("back1.jpg", background(1, {150, 110, 160}, {110, 90, 60}));
  sheet.add("back2.jpg", background(2, {40, 50, 90}, {60, 60, 70}));
  for (int n = 3; n <= rules::guildwar::BACKDROP; ++n) {
    const std::string name = "back" + std::to_string(n) + ".jpg";
    if (n == rules::pvp::DEFAULT_BACKDROP) {
      sheet.add(name, background(n, {170, 150, 120}, {120, 110, 90}));
    } else if (n == rules::pvp::TOWN_BACKDROPS.at(2)) {
      sheet.add(name, background(n, {160, 160, 170}, {110, 100, 95}));
    } else if (n == rules::guildwar::BACKDROP) {
      sheet.add(name, background(n, {120, 60, 50}, {90, 80, 70}));
    } else {
      sheet.add(name, field);
    }
  }
  return sheet.bytes();
}

}  // namespace

void fight_art_members(Members& out) {
  out["system/fightmenu.mda"] = fightmenu();
  out["system/fightitem.mda"] = fightitem();
  out["system/fighthead.mda"] = fighthead();
  out["system/number1.MDA"] = digits(14, 20, {255, 90, 70}, 16);
  out["system/number2.MDA"] = digits(40, 54, {0, 244, 240}, 40, true);
  {
    SheetWriter sheet;
    sheet.add("full", ui(word("FULL", 60, 24, {40, 140, 60}).get()));
    sheet.add("miss", ui(word("MISS", 60, 24, {120, 120, 120}).get()));
    out["system/fullmiss.MDA"] = sheet.bytes();
  }
  {
    SheetWriter sheet;
    sheet.add("combo", ui(word("COMBO", 90, 30, {200, 60, 30}).get()));
    out["system/double.MDA"] = sheet.bytes();
  }
  out["system/Hit.mda"] = anchored("hit", 4, 60, 60, [](SDL_Surface* s, int k) {
    ring(s, 30, 30, 8 + k * 6, 3, {255, 220, 80});
  });
  // The crescents: three parts (frames 0-3, 4-7, 8-11), each in four steps, drawn one over
  // another: the ring, then a mark on its left and on its right brightening in turn; with
  // the marks each frame carries its number where its part stands.
  out["system/playeraction.mda"] = anchored("crescent", 12, 80, 30, [](SDL_Surface* s, int k) {
    const int part = k / 4;
    const auto a = static_cast<std::uint8_t>(110 + 30 * (k % 4));
    if (part == 0) ellipse(s, 40, 15, 36, 12, {80, 230, 90, a});
    if (part != 0) disc(s, part == 1 ? 14 : 66, 15, 4, {120, 240, 130, a});
    if (marks()) text(s, 2 + 27 * part, 9, std::to_string(k), INK, 10);
  });
  // The pet's ring: a twelve-step loop (numbered under the marks).
  out["system/petaction.MDA"] = anchored("ring", 12, 80, 30, [](SDL_Surface* s, int k) {
    ellipse(s, 40, 15, 36, 12, {80, 140, 255, static_cast<std::uint8_t>(120 + 10 * k)});
    if (marks()) text_in(s, {0, 0, 80, 30}, std::to_string(k), INK, 10);
  });
  out["system/catchpet.MDA"] = catchpet();
  out["system/fightback.mda"] = fightback();
}

void fight_tables(Tables& out) {
  using core::Json;
  // The wild figures: the practice dummy (a flat figure that hits back feebly, the guard's),
  // Pine Hollow's hog and the goblin (both growing with their level), whose battle sheets the world hands the
  // preloader on entering the zone. A walk of 500 to 900 pixels meets a pack of one or
  // two, at the character's level or near it, paying inside the band of levels 1 to 20.
  const Json monsters{
      {"monsters",
       Json::array({Json{{"id", 1},
                         {"name", "Training Dummy"},
                         {"file", DUMMY_BATTLE_SHEET},
                         {"level", 1},
                         {"hp", 30},
                         {"atk", 3},
                         {"spd", 5},
                         {"exp", 20}},
                    Json{{"id", 2},
                         {"name", "Goblin"},
                         {"file", GOBLIN_BATTLE_SHEET},
                         {"base", {{"hp", 40}, {"atk", 6}, {"spd", 8}, {"exp", 30}}},
                         {"growth", {{"hp", 12}, {"atk", 2}, {"spd", 1}, {"exp", 8}}}},
                    // The Harvest Fair's Scarecrow (the fair's spawns' fight), in the dummy's sheet.
                    Json{{"id", 3},
                         {"name", "Scarecrow"},
                         {"file", DUMMY_BATTLE_SHEET},
                         {"level", 1},
                         {"hp", 36},
                         {"atk", 2},
                         {"spd", 4},
                         {"exp", 15}},
                    // The Ultimate test's hound, in the goblin's sheet.
                    Json{{"id", DEV_ARENA_HOUND},
                         {"name", "Arena Hound"},
                         {"file", GOBLIN_BATTLE_SHEET},
                         {"level", 12},
                         {"hp", 80},
                         {"atk", 6},
                         {"spd", 10},
                         {"exp", 40}},
                    // The mine's fox, in the pet fox's sheet: weak in a swing, it casts Spark
                    // on half its turns, and a net catches it as often as the level gap lets.
                    Json{{"id", DEV_MINE_FOX},
                         {"name", "Ember Fox"},
                         {"file", PET_FOX},
                         {"base", {{"hp", 30}, {"atk", 2}, {"spd", 6}, {"exp", 25}}},
                         {"growth", {{"hp", 8}, {"atk", 1}, {"spd", 1}, {"exp", 5}}},
                         {"skills", Json::array({1})},
                         {"skill_chance", 0.5},
                         // It shrugs off a poison often, and holds one for fewer turns.
                         {"resist", {{"poison", 60}}},
                         {"catch_pet", DEV_MINE_FOX_SPECIES},
                         {"catch_rate", 1.5}},
                    // The goblins' chief, a goblin a little tougher at the same level.
                    Json{{"id", DEV_GOBLIN_CHIEF},
                         {"name", "Goblin Chief"},
                         {"file", GOBLIN_BATTLE_SHEET},
                         {"chief_of", 2},
                         {"base", {{"hp", 50}, {"atk", 7}, {"spd", 8}, {"exp", 45}}},
                         {"growth", {{"hp", 14}, {"atk", 2}, {"spd", 1}, {"exp", 10}}}},
                    // Pine Hollow's wild hog, in the dummy's sheet, growing with its level.
                    Json{{"id", DEV_FIELD_HOG},
                         {"name", "Bramble Hog"},
                         {"file", DUMMY_BATTLE_SHEET},
                         {"base", {{"hp", 30}, {"atk", 3}, {"spd", 5}, {"exp", 20}}},
                         {"growth", {{"hp", 8}, {"atk", 1}, {"spd", 1}, {"exp", 5}}}},
                    // Pine Hollow's boss, at a level rolled in the field's band.
                    Json{{"id", DEV_FIELD_BOSS},
                         {"name", "Old Bramblehorn"},
                         {"file", GOBLIN_BATTLE_SHEET},
                         {"boss_of", PINE_HOLLOW_MAP},
                         {"base", {{"hp", 70}, {"atk", 7}, {"spd", 7}, {"exp", 80}}},
                         {"growth", {{"hp", 16}, {"atk", 2}, {"spd", 1}, {"exp", 16}}}}})}};
  // The Survival Test's thirty rounds (survival.json's fights from its first), a few packs
  // a tier taken in turn, every one of them within a level-50 character's reach.
  const Json::array_t tier_packs[] = {
      {Json::array({1}), Json::array({1, 1}), Json::array({1, 3})},
      {Json::array({3, 3}), Json::array({3, 1, 3}), Json::array({2, 3})},
      {Json::array({DEV_ARENA_HOUND, 2}), Json::array({DEV_ARENA_HOUND, DEV_ARENA_HOUND}),
       Json::array({DEV_ARENA_HOUND, 2, DEV_ARENA_HOUND})},
  };
  Json fights = Json::array({Json{{"id", DEV_SCARECROW_FIGHT}, {"monsters", Json::array({3})}}});
  for (int round = 1; round <= DEV_SURVIVAL_ROUNDS; ++round) {
    const auto& packs = tier_packs[(round - 1) / 10];
    fights.push_back(Json{{"id", DEV_SURVIVAL_FIRST_FIGHT + round - 1},
                          {"monsters", packs[static_cast<std::size_t>(round - 1) % packs.size()]}});
  }
  // The God of Fire's fight, which a guild's challenge of that god starts: two scarecrows,
  // standing at the challenger's level up to level 20.
  fights.push_back(Json{{"id", rules::guilds::GODS[DEV_GOD].fight},
                        {"monsters", Json::array({3, 3})},
                        {"party_scale", Json{{"track_level", 20}}}});
  // The guard's practice pack: the dummy in front of two goblins, so that a skill that
  // reaches several enemies finds them.
  fights.push_back(Json{{"id", DEV_PRACTICE_FIGHT}, {"monsters", Json::array({1, 2, 2})}, {"fight_bg", 1}});
  // Grumbleroot's band: two goblins.
  fights.push_back(Json{{"id", DEV_BOSS_FIGHT}, {"monsters", Json::array({2, 2})}, {"fight_bg", 1}});
  // Grumbleroot's drills: the other ways a fight is written.
  fights.push_back(Json{{"id", DEV_ROWS_CHIEF_FIGHT},
                        {"rows", Json{{"pool", Json::array({2, DEV_FIELD_HOG})},
                                      {"centre", Json{{std::to_string(2), DEV_GOBLIN_CHIEF}}}}},
                        {"fight_bg", 1}});
  fights.push_back(Json{
      {"id", DEV_ROWS_FIGHT}, {"rows", Json{{"pool", Json::array({2, DEV_FIELD_HOG})}}}, {"fight_bg", 1}});
  fights.push_back(Json{{"id", DEV_DRAWN_FIGHT},
                        {"monsters", Json::array({2, DEV_FIELD_HOG})},
                        {"monster_weights", Json::array({3, 1})},
                        {"count", 4},
                        {"fight_bg", 1}});
  fights.push_back(Json{{"id", DEV_GAPPED_FIGHT},
                        {"monsters", Json::array({1, 0, 2})},
                        {"level_range", Json::array({5, 10})},
                        {"level_bias", "uniform"},
                        {"fight_bg", 1}});
  // Pine Hollow, the fields beside Amberfield, meets the start's wild packs; the town's
  // own streets have no table and meet none.
  const Json encounters{{"zones", Json::array({Json{{"map", PINE_HOLLOW_MAP},
                                                    {"monsters", Json::array({DEV_FIELD_HOG, 2})},
                                                    {"monster_weights", Json::array({1, 2})},
                                                    {"party_weights", Json::array({3, 1})},
                                                    {"level_range", Json::array({1, 20})},
                                                    {"level_bias", "player"},
                                                    // The walk between two packs is the
                                                    // tables' own, 1,400 to 3,600 pixels.
                                                    {"fight_bg", 1}},
                                               // The Copperhill Mine: a fox at a time, at the
                                               // character's level.
                                               Json{{"map", COPPERHILL_MAP},
                                                    {"monsters", Json::array({DEV_MINE_FOX})},
                                                    {"party_weights", Json::array({1})},
                                                    {"level_range", Json::array({1, 20})},
                                                    {"level_bias", "exact"},
                                                    {"distance", Json::array({400, 700})},
                                                    {"fight_bg", 1}}})},
                        // The authored fights: a click on a fair's Scarecrow, the Survival rounds
                        // and the guard's practice pack.
                        {"fights", fights}};
  out["monsters.json"] = core::dump_json(monsters) + "\n";
  out["encounters.json"] = core::dump_json(encounters) + "\n";
}

}  // namespace ks2::devkit::world::detail
