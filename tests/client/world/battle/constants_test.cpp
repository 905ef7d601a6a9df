// The battle module's tables: the worked figures of the formations, the lookups keyed by
// codes, the player sheets, the directory repairs and the sound patterns.
#include "client/world/battle/constants.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ks2::client::world::battle {
namespace {

// Pins the battle module's tables and small functions to worked figures, so that a changed number
// or key fails a case here. The tests share no state and can run in any order. Many walk a local
// array of cases and print the input that failed. Lookups that find nothing are expected to give
// nullopt, or a null pointer for a pose, and the cases cover such misses as well as hits.
TEST(BattleFormation, SlotsFollowTheFillOrder) {
  // The ten cells form five rows of two, 100 apart, each row 50 left of and 70 below the one
  // above. Slots 0 and 1 take the middle row at y 253, and later slots work outward to y 113 and
  // 393.
  const Slots enemy{{{128, 253},
                     {228, 253},
                     {178, 183},
                     {78, 323},
                     {278, 183},
                     {178, 323},
                     {228, 113},
                     {28, 393},
                     {328, 113},
                     {128, 393}}};
  // Here each row is 45 left of and 75 below the one above, and its two cells differ by 120 across
  // and 18 down. The order of the list is the slot number, so it cannot be sorted.
  const Slots player{{{665, 295},
                      {545, 277},
                      {710, 220},
                      {620, 370},
                      {590, 202},
                      {500, 352},
                      {755, 145},
                      {575, 445},
                      {635, 127},
                      {455, 427}}};
  EXPECT_EQ(ENEMY_SLOTS, enemy);
  EXPECT_EQ(PLAYER_SLOTS, player);
  EXPECT_EQ(formation(2), formation(1));  // any side but 0 is the enemy's
  EXPECT_EQ(formation(-1), enemy);
}

TEST(BattleBar, OnlyARunWithAFullyTransparentPixelIsANotch) {
  struct Case {
    std::vector<std::uint8_t> alphas;
    bool hole;
  };
  // An alpha of 1 is not a hole, so {200, 1, 254} gives false. A single 0 is enough wherever it
  // stands in the run, and an empty run has none.
  for (const Case& c : {Case{{}, false}, Case{{0}, true}, Case{{200, 1, 254}, false},
                        Case{{128, 0, 128}, true}, Case{{254, 254, 0}, true}}) {
    EXPECT_EQ(cutout_run_has_hole(c.alphas), c.hole) << c.alphas.size();
  }
}

TEST(BattleBar, AFloatingNumbersGlyphsOverlapByFourPixels) {
  struct Case {
    std::vector<int> widths;
    int width;
  };
  // Four pixels come off for each gap between glyphs, not for each glyph: 14 + 12 - 4 = 22, and
  // four tens give 40 - 12 = 28. No glyphs give 0.
  for (const Case& c : {Case{{}, 0}, Case{{14}, 14}, Case{{14, 12}, 22}, Case{{10, 10, 10, 10}, 28}}) {
    EXPECT_EQ(floating_number_width(c.widths), c.width) << c.widths.size();
  }
}

TEST(BattleFormation, CentresPetSlotsAndPace) {
  // The centre is the mean of the cells: the enemy's x values add up to 1780 and its y values to
  // 2530, over ten slots.
  EXPECT_EQ(lattice_centre(ENEMY_SLOTS), (std::pair{178.0, 253.0}));
  EXPECT_EQ(lattice_centre(PLAYER_SLOTS), (std::pair{605.0, 286.0}));
  const std::array<Point, 1> one{{{7, 9}}};
  EXPECT_EQ(lattice_centre(one), (std::pair{7.0, 9.0}));
  // Three cells whose x values add up to 2 show that the mean keeps its fraction; whole-number
  // division would give 0.
  const std::array<Point, 3> odd{{{0, 0}, {1, 0}, {1, 1}}};
  EXPECT_DOUBLE_EQ(lattice_centre(odd).first, 2.0 / 3.0);

  struct PetCase {
    int slot;
    std::optional<int> pet;
  };
  // Slots 0, 2, 3, 6 and 7 each have a pet cell. The other five are those pet cells, so they have
  // none of their own.
  for (const PetCase& c : {PetCase{0, 1},
                           {2, 4},
                           {3, 5},
                           {6, 8},
                           {7, 9},
                           {1, std::nullopt},
                           {4, std::nullopt},
                           {5, std::nullopt},
                           {8, std::nullopt},
                           {9, std::nullopt}}) {
    EXPECT_EQ(pet_slot_of(c.slot), c.pet) << c.slot;
    // A pet stands in the front cell of its character's row: 120 left and 18 up.
    if (c.pet) {
      EXPECT_EQ(PLAYER_SLOTS[*c.pet].x, PLAYER_SLOTS[c.slot].x - 120);
      EXPECT_EQ(PLAYER_SLOTS[*c.pet].y, PLAYER_SLOTS[c.slot].y - 18);
    }
  }

  struct PaceCase {
    std::optional<std::int64_t> rank;
    double pace;
  };
  // Only ranks 2 and 4 are quickened. A missing, zero or negative rank keeps the plain pace of
  // 1.0.
  for (const PaceCase& c :
       {PaceCase{2, 1.3}, {4, 1.3}, {1, 1.0}, {3, 1.0}, {0, 1.0}, {std::nullopt, 1.0}, {-2, 1.0}}) {
    EXPECT_EQ(art_pace(c.rank), c.pace);
  }
}

TEST(BattleGeometry, DerivedValuesAndHits) {
  EXPECT_EQ(BAR_Y, 429);
  EXPECT_EQ(PET_BUTTON_Y, 92);
  EXPECT_EQ(ITEM_ICON_POS_PET.y, 100);
  EXPECT_EQ(button_rect(BUTTONS[0], true), (Rect{622, 521, 22, 45}));
  // A point exactly the radius away hits the portrait; one pixel further does not.
  EXPECT_TRUE(portrait_hit(460 + 26, 429 + 56));
  EXPECT_FALSE(portrait_hit(460 + 27, 429 + 56));
  // With the flag set the middle lies 59 lower, at y 429 + 56 + 59 = 544, and 518 is exactly 26
  // above it.
  EXPECT_TRUE(portrait_hit(460, 429 + 56 + 59 - 26, true));
  EXPECT_EQ(quick_pot_bar("hp_pot"), "hp");
  EXPECT_EQ(quick_pot_bar("mp_pot"), "mp");
  EXPECT_EQ(quick_pot_bar("sp_pot"), std::nullopt);
}

TEST(BattleCodes, TablesKeyedByCode) {
  EXPECT_EQ(lookup(CMD_LABELS, CMD_FLEE), "Escape");
  EXPECT_EQ(lookup(CMD_LABELS, CMD_STATUS), "");  // a status event shows no command text
  EXPECT_EQ(lookup(CMD_POINTERS, CMD_ITEM), "give");
  // The tables do not cover the same codes: CMD_FLEE has a label but no pointer. Nothing found is
  // also different from the empty text that CMD_STATUS gives.
  EXPECT_EQ(lookup(CMD_POINTERS, CMD_FLEE), std::nullopt);
  EXPECT_EQ(lookup(BUTTON_POINTERS, std::string_view("ctu")), "capture");
  EXPECT_EQ(status_name(ST_HASTE), "Speed");
  EXPECT_EQ(lookup(RANK_NUMERALS, 4), "IV");
  for (int reason : {0, 6, -1}) EXPECT_EQ(lookup(REFUSE_TEXT, reason), std::nullopt) << reason;
  EXPECT_EQ(lookup(REFUSE_TEXT, 4), "That pet cannot take the field.");
  // Bit 16 (the server's berserk mark) is none of the client's flags.
  std::uint32_t all = 0;
  for (std::uint32_t f :
       {FLAG_MISS,        FLAG_CRIT,      FLAG_DEFENDED,  FLAG_DIED,       FLAG_DODGED,   FLAG_CAPTURED,
        FLAG_UNCATCHABLE, FLAG_PETS_FULL, FLAG_STATUS_ON, FLAG_STATUS_OFF, FLAG_RESISTED, FLAG_HEAL,
        FLAG_SUPPRESSED,  FLAG_REFLECTED, FLAG_MANA,      FLAG_WEAK,       FLAG_NO_MP,    FLAG_COMBO,
        FLAG_DISOBEY,     FLAG_COUNTER,   FLAG_PIERCE,    FLAG_PROTECT,    FLAG_COUNTDOWN}) {
    // Checked before the flag is added, so two flags that share a bit fail at the second of them.
    EXPECT_EQ(all & f, 0u);
    all |= f;
  }
  // Bits 0 to 23 without bit 16 leave 23 bits for the 23 flags listed. A new flag has to go into
  // both the list and this mask.
  EXPECT_EQ(all, 0xFFFFFFu & ~(1u << 16));
}

TEST(BattleClocks, GaugeFillTimes) {
  struct Case {
    double speed;
    double seconds;
  };
  // Each tenfold rise in speed takes about 1.4711 s off: 5.9711 at 1, 4.5 at 10, 3.0289 at 100.
  // Speed 0 is timed like 1, and the time stops falling at 0.9 s, so 2800 and 100000 agree.
  for (const Case& c : {Case{10, 4.5}, {100, 3.0289}, {1, 5.9711}, {2800, 0.9}, {100000, 0.9}, {0, 5.9711}}) {
    EXPECT_NEAR(charge_time(c.speed), c.seconds, 1e-4) << c.speed;
  }
  // A moment that is given is used as it stands; without one, a length of 1.0 gives 0.6.
  EXPECT_DOUBLE_EQ(impact_moment(2.0, 0.9), 0.9);
  EXPECT_DOUBLE_EQ(impact_moment(1.0, std::nullopt), 0.6);
  EXPECT_EQ(stance_slow(21), 1.5);
  EXPECT_EQ(stance_slow(20), std::nullopt);
  EXPECT_EQ(swing_scale(223), 0.5);
  // An unlisted number scales by 1.0, whereas stance_slow gives nothing and leaves the caller to
  // choose.
  EXPECT_EQ(swing_scale(7), 1.0);
  EXPECT_DOUBLE_EQ(AWAIT_SLIDE_T + AWAIT_HOLD_T + AWAIT_SLIDE_T, 2.6);
}

TEST(BattleSheets, PlayerSheetsAndPoses) {
  // The 24 sheets are three runs of eight: 1 to 8, 11 to 18 and 21 to 28. The cases below take
  // both ends of each run and numbers in the gaps, which a plain range of 1 to 28 would let
  // through.
  EXPECT_EQ(PLAYER_SHEETS.size(), 24u);
  for (std::int64_t s : {1, 8, 11, 18, 21, 28}) EXPECT_TRUE(is_player_sheet(s)) << s;
  for (std::int64_t s : {0, 9, 10, 19, 20, 29, 31, -1}) EXPECT_FALSE(is_player_sheet(s)) << s;
  EXPECT_EQ(cast_window(27), CAST_WIN);
  EXPECT_EQ(cast_window(251), NPC_CAST_WIN);

  const PoseFrames* hurt1 = player_pose(1, "hurt");
  ASSERT_NE(hurt1, nullptr);
  EXPECT_EQ(pose_frame(*hurt1, 2, 0), (PoseFrame{10, 0}));  // west
  EXPECT_EQ(pose_frame(*hurt1, 3, 0), (PoseFrame{11, 0}));  // east
  const PoseFrames* hurt26 = player_pose(26, "hurt");
  ASSERT_NE(hurt26, nullptr);
  EXPECT_EQ(pose_frame(*hurt26, 0, 3), (PoseFrame{25, 0}));  // by the sheet's slot order
  // Null has two causes: 9 is no player sheet at all, while sheet 1 is one but has no "win" pose.
  EXPECT_EQ(player_pose(9, "hurt"), nullptr);
  EXPECT_EQ(player_pose(1, "win"), nullptr);
  for (const auto& row : PLAYER_POSES) EXPECT_TRUE(is_player_sheet(row.sheet)) << row.sheet;
}

TEST(BattleSheets, DirectoryRepairs) {
  // The last argument, 0 to 3, picks groups 14 to 17 for sheet 251. Sheet 250 with the same window
  // has no repair.
  for (int f = 0; f < 4; ++f) EXPECT_EQ(unanchored_group(251, NPC_CAST_WIN, f), 14 + f);
  EXPECT_EQ(unanchored_group(250, NPC_CAST_WIN, 0), std::nullopt);
  EXPECT_EQ(unanchored_group(6, CAST_WIN, 0), 6);
  EXPECT_EQ(unanchored_group(6, CAST_WIN, 4), std::nullopt);
  EXPECT_EQ(anchor_fix(202, STANCE_WIN, 3), 9);
  EXPECT_EQ(anchor_fix(411, STANCE_WIN, 3), std::nullopt);
  // A fix belongs to a sheet and a window together: sheet 27 has one for ITEM_WIN and none for
  // CAST_WIN.
  EXPECT_EQ(anchor_fix(27, ITEM_WIN, 0), 9);
  EXPECT_EQ(anchor_fix(27, CAST_WIN, 0), std::nullopt);
}

TEST(BattleSheets, SoundAndDirectoryPatterns) {
  EXPECT_EQ(match_main_command("MainCommand12"), 12);
  EXPECT_EQ(match_main_command("maincommand12"), std::nullopt);   // case counts here
  EXPECT_EQ(match_main_command("MainCommand12x"), std::nullopt);  // the whole key
  // The digits fit the pattern but not a 32-bit integer, so the answer is nothing rather than a
  // wrapped number.
  EXPECT_EQ(match_main_command("MainCommand99999999999"), std::nullopt);

  struct WindowCase {
    std::string_view stem;
    std::optional<WindowSound> sound;
  };
  // The prefix may be MC in either case, an Npc number with its b, or absent, and the separator a
  // hyphen or an underscore. The third number is optional, but anything after it, as in
  // "20-24-1x", refuses the name.
  for (const WindowCase& c : {
           WindowCase{"MC8-11-1", WindowSound{8, 11, 1}},
           {"mc8-11-1", WindowSound{8, 11, 1}},
           {"20-24-1", WindowSound{20, 24, 1}},
           {"20_24", WindowSound{20, 24, std::nullopt}},
           {"Npc222b8-11", WindowSound{8, 11, std::nullopt}},
           {"20-24-1x", std::nullopt},
           {"attack", std::nullopt},
       }) {
    EXPECT_EQ(match_window_sound(c.stem), c.sound) << c.stem;
  }
  struct OwnCase {
    std::string_view stem;
    std::optional<int> index;
  };
  // The index follows the b, with or without a separator, and counts as 0 when no digits are
  // there, even after a lone hyphen. The name must begin with npc, in any case, and have a number
  // before the b.
  for (const OwnCase& c : {OwnCase{"Npc222b1", 1},
                           {"npc254b", 0},
                           {"NPC254B_3", 3},
                           {"npc254b-", 0},
                           {"npc", std::nullopt},
                           {"xnpc254b", std::nullopt}}) {
    EXPECT_EQ(match_own_sound(c.stem), c.index) << c.stem;
  }
}

}  // namespace
}  // namespace ks2::client::world::battle
