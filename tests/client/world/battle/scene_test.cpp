// The battle scene's construction over a generated install: field size and zoom, cells,
// which fighter stands where, the background and its slack, the capture net, the bar's
// backing panel, the digits and the portrait, art that fails, cached frames left as they
// were, and the first field frame against its golden picture.
#include "client/world/battle/scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "client/assets/decoders.h"
#include "client/assets/vexa/vexa.h"
#include "client/world/battle/effects.h"
#include "client/world/battle/sprite.h"
#include "client/world/shadow.h"
#include "tests/support/battle_art.h"
#include "tests/support/battle_probe.h"
#include "tests/support/golden.h"
#include "tests/support/jpeg_maker.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_sheet.h"
#include "tools/devkit/battle_sheet_writer.h"

namespace ks2::client::world::battle {
namespace {

using assets::vexa::UI_HUE_ROTATION;
using net::session::FightMember;

constexpr std::int64_t ME = 77;
constexpr std::uint32_t HERO_SHEET = 3;
constexpr std::uint32_t PET_SHEET = 203;
constexpr std::uint32_t MONSTER_SHEET = 101;
// No file is written for this number when the fixture fills its folder, so a fighter that names it
// ends up without a sprite.
constexpr std::uint32_t MISSING_SHEET = 404;

// Builds one member as the server's list would name it. The slot picks the cell and the type tells
// characters (0), monsters (1) and pets (2) apart in these tests. The default of 10 hit points is
// full health, since max_hp is 10 throughout; a fallen fighter is made by passing 0.
FightMember fighter(std::uint32_t id, std::uint32_t slot, std::uint32_t type, std::uint32_t file,
                    std::int32_t hp = 10, std::uint32_t marks = 0) {
  FightMember m;
  m.id = id;
  m.slot = slot;
  m.type = type;
  m.file = file;
  m.hp = hp;
  m.max_hp = 10;
  m.name = "u" + std::to_string(id);
  m.marks = marks;
  return m;
}

// The list's order is kept, so a comparison with the result checks where each unit stands in the
// list as well as who is in it.
std::vector<std::uint32_t> ids(const std::vector<Unit*>& units) {
  std::vector<std::uint32_t> out;
  for (const Unit* u : units) out.push_back(u->id);
  return out;
}

// Gives each test its own folder with a complete interface and three fighter sheets. Tests then
// remove or rewrite single sheets and build scenes over what is left. The folder is a member, so
// it is ready before the constructor's body writes into it.
class SceneTest : public ::testing::Test {
 protected:
  SceneTest() {
    test::write_battle_interface(dir.path());
    for (std::int64_t f : {HERO_SHEET, PET_SHEET, MONSTER_SHEET}) test::write_fighter(dir.path(), f);
    reset();
  }
  ~SceneTest() override { reset(); }
  // The report memories are reached without any object, so they outlive a single test. They are
  // cleared before and after each one: a sheet already reported elsewhere would otherwise stay
  // silent here, and the tests that count log lines would find none.
  static void reset() {
    testing::reset_art_reports();
    testing::reset_unit_reports();
    testing::reset_reports();
    shadow::testing::reset();
  }
  // A fresh store over the folder as it stands (a store parses each sheet once).
  assets::loader::AssetStore& store() {
    // The stores are held by pointer, so growing the vector does not move them. The references
    // returned here, and the pointers put into hosts, stay good until the fixture goes.
    stores.push_back(std::make_unique<assets::loader::AssetStore>(assets::vfs::ArtPath(dir.path()),
                                                                  assets::sheet_and_cursor_decoders()));
    return *stores.back();
  }
  // Each call makes a new store, so two hosts share no parsed sheets or cached frames. A test that
  // needs the scene and itself to look at the same cache has to build one host and pass it on. An
  // empty size stands for an App that gives no field size.
  BattleHost host(double zoom = 1.0, std::optional<gfx::Size> size = gfx::Size{800, 600}) {
    BattleHost h;
    h.assets = &store();
    h.field_size = size;
    h.ui_scale = 1.0;
    h.field_zoom = zoom;
    return h;
  }
  // The world picture is freed when this returns, so it serves the scene during construction only.
  // The null pointer after it means that these scenes run without a HUD; a test that needs one
  // constructs its scene directly.
  std::unique_ptr<BattleScene> scene(const std::vector<FightMember>& members, const BattleHost& h,
                                     bool spectate = false, screens::PlayCharacter ch = {.id = ME},
                                     std::int64_t bg = 0) {
    gfx::Surface world = gfx::make_surface(h.field_size.value_or(gfx::Size{800, 600}), false);
    return std::make_unique<BattleScene>(h, ch, bg, members, world.get(), nullptr, spectate);
  }
  // The usual case: a fight of our own, at zoom 1.0 on an 800 x 600 field, over a fresh store.
  std::unique_ptr<BattleScene> scene(const std::vector<FightMember>& members) {
    return scene(members, host());
  }

  test::TempDir dir;
  std::vector<std::unique_ptr<assets::loader::AssetStore>> stores;
};

// Our character in slot 0 with the pet in slot 1 beside it, against two monsters in slots 10 and
// 11, the first two of the other side.
const std::vector<FightMember> PLAIN{fighter(ME, 0, 0, HERO_SHEET), fighter(5, 1, 2, PET_SHEET),
                                     fighter(900, 10, 1, MONSTER_SHEET), fighter(901, 11, 1, MONSTER_SHEET)};

TEST_F(SceneTest, FieldSizeZoomAndCells) {
  struct Case {
    const char* what;
    double zoom;
    std::optional<gfx::Size> app_size;
    double want_zoom;
    int fw, fh;
    Point player_shift, enemy_shift;
  };
  const Case cases[] = {
      {"the 0.9 zoom", 0.9, gfx::Size{800, 600}, 0.9, 889, 667, {94, 33}, {-6, 33}},
      {"no zoom", 1.0, gfx::Size{800, 600}, 1.0, 800, 600, {50, 0}, {-50, 0}},
      {"above 1.0", 1.5, gfx::Size{800, 600}, 1.0, 800, 600, {50, 0}, {-50, 0}},
      {"below 0.3", 0.1, gfx::Size{800, 600}, 0.3, 2667, 2000, {50 + 933, 700}, {-50 + 933, 700}},
      {"an App without a field size", 1.0, std::nullopt, 1.0, 800, 600, {50, 0}, {-50, 0}},
  };
  for (const Case& c : cases) {
    auto s = scene(PLAIN, host(c.zoom, c.app_size));
    EXPECT_DOUBLE_EQ(probe(*s).zoom(), c.want_zoom) << c.what;
    EXPECT_EQ(probe(*s).fw(), c.fw) << c.what;
    EXPECT_EQ(probe(*s).fh(), c.fh) << c.what;
    // The output keeps its size whatever the zoom; only the field behind it grows.
    EXPECT_EQ(probe(*s).out_size(), (gfx::Size{800, 600})) << c.what;
    EXPECT_EQ(s->canvas().zoomed(), c.want_zoom != 1.0) << c.what;
    for (std::size_t i = 0; i < 10; ++i) {
      EXPECT_EQ(probe(*s).player_slots()[i],
                (Point{PLAYER_SLOTS[i].x + c.player_shift.x, PLAYER_SLOTS[i].y + c.player_shift.y}))
          << c.what << " cell " << i;
      EXPECT_EQ(probe(*s).enemy_slots()[i],
                (Point{ENEMY_SLOTS[i].x + c.enemy_shift.x, ENEMY_SLOTS[i].y + c.enemy_shift.y}))
          << c.what << " cell " << i;
    }
  }
}

// Nothing is fed or updated before these checks, so they pin the state the constructor alone
// leaves behind.
TEST_F(SceneTest, AFreshSceneOpensOnTheCountdown) {
  auto s = scene(PLAIN);
  EXPECT_EQ(s->playback().state(), ScenePhase::First);
  EXPECT_DOUBLE_EQ(s->orders().countdown(), 20.0);
  EXPECT_FALSE(s->orders().committed());
  EXPECT_FALSE(s->orders().round_pending());
  EXPECT_FALSE(s->orders().armed_cmd());
  EXPECT_FALSE(s->orders().pet_armed_cmd());
  EXPECT_EQ(s->orders().aiming_cmd(), static_cast<int>(CMD_ATTACK));
  EXPECT_EQ(s->orders().active_row(), "player");
  ASSERT_EQ(probe(*s).banner_runs().size(), 1u);
  EXPECT_EQ(probe(*s).banner_runs()[0].text, COUNTDOWN_TEXT);
  EXPECT_EQ(probe(*s).banner_runs()[0].colour, (Rgb{255, 255, 255}));
  EXPECT_EQ(s->orders().quick_pot().size(), 2u);
  EXPECT_DOUBLE_EQ(probe(*s).await_t(), -1.0);
  EXPECT_EQ(s->playback().event_phase(), EventPhase::Dash);
  EXPECT_TRUE(probe(*s).pan_done());
  EXPECT_TRUE(probe(*s).wipe());
  EXPECT_FALSE(probe(*s).exit_wipe());
  EXPECT_FALSE(s->finished());
  EXPECT_DOUBLE_EQ(s->orders().auto_grace(), 0.0);
  EXPECT_TRUE(probe(*s).taking_orders() == false);  // the entry dissolve runs first
}

TEST_F(SceneTest, WhoStandsWhere) {
  struct Case {
    const char* what;
    std::vector<FightMember> members;
    bool spectate;
    std::optional<std::uint32_t> player, pet;
    std::vector<std::uint32_t> party, enemies;
    bool party_fight;
  };
  // The pet that counts as ours depends on our character's slot: slot 1 goes with slot 0, but slot
  // 5 goes with slot 3. In the second case pet 5 in slot 1 is therefore listed with the party and
  // pet 6 is ours. Spectating gives no player and no pet, so the whole near side becomes party.
  const std::vector<Case> cases{
      {"ours and monsters", PLAIN, false, ME, 5, {}, {900, 901}, false},
      {"our character in slot 3 keeps the pet of slot 5",
       {fighter(5, 1, 2, PET_SHEET), fighter(ME, 3, 0, HERO_SHEET), fighter(6, 5, 2, PET_SHEET)},
       false,
       ME,
       6,
       {5},
       {},
       false},
      {"two members with our id: the first is ours",
       {fighter(ME, 2, 0, HERO_SHEET), fighter(ME, 0, 0, HERO_SHEET)},
       false,
       ME,
       std::nullopt,
       {ME},
       {},
       true},
      {"no character: slot 0 and its pet in slot 1",
       {fighter(5, 1, 2, PET_SHEET), fighter(900, 10, 1, MONSTER_SHEET)},
       false,
       std::nullopt,
       5,
       {},
       {900},
       false},
      {"a duel: their character and pet stand as enemies",
       {fighter(ME, 0, 0, HERO_SHEET), fighter(88, 10, 0, HERO_SHEET), fighter(89, 11, 2, PET_SHEET)},
       false,
       ME,
       std::nullopt,
       {},
       {88, 89},
       false},
      {"a party fight",
       {fighter(ME, 0, 0, HERO_SHEET), fighter(44, 2, 0, HERO_SHEET), fighter(45, 4, 2, PET_SHEET)},
       false,
       ME,
       std::nullopt,
       {44, 45},
       {},
       true},
      {"a watched fight", PLAIN, true, std::nullopt, std::nullopt, {ME, 5}, {900, 901}, true},
  };
  for (const Case& c : cases) {
    auto s = scene(c.members, host(), c.spectate);
    // An absent unit is turned into an empty optional, so a case that expects nobody compares
    // cleanly and no null pointer is followed.
    EXPECT_EQ(probe(*s).player() ? std::optional(probe(*s).player()->id) : std::nullopt, c.player) << c.what;
    EXPECT_EQ(probe(*s).pet() ? std::optional(probe(*s).pet()->id) : std::nullopt, c.pet) << c.what;
    EXPECT_EQ(ids(probe(*s).party_units()), c.party) << c.what;
    EXPECT_EQ(ids(probe(*s).enemies()), c.enemies) << c.what;
    // The flag is more than a filled party list. In the second case the list holds only a pet and
    // the flag is false; in the cases that expect true, the list has a character in it.
    EXPECT_EQ(probe(*s).party_fight(), c.party_fight) << c.what;
  }
  // A duel's opponents are foes; a monster listed on our side takes the next enemy cell.
  auto duel = scene(cases[4].members);
  // The duel is picked from the table by its position, so a case inserted before it would put
  // another fight here.
  EXPECT_TRUE(probe(*duel).enemies()[0]->foe);
  EXPECT_FALSE(probe(*duel).enemies()[0]->is_ally());
  auto stray = scene({fighter(900, 10, 1, MONSTER_SHEET), fighter(901, 3, 1, MONSTER_SHEET)});
  // Fighter 901 was given slot 3, yet its monster type decides the side. As the second enemy it
  // gets cell 1, not the cell its slot names.
  EXPECT_EQ(probe(*stray).enemies()[1]->home, probe(*stray).enemy_slots()[1]);
}

TEST_F(SceneTest, AWatchedFightShowsTheFallenAndNeverOpensTheCountdown) {
  auto s = scene({fighter(44, 0, 0, HERO_SHEET, 0), fighter(45, 1, 2, PET_SHEET, 0),
                  fighter(900, 10, 1, MONSTER_SHEET, 0, MARK_CROSS), fighter(901, 11, 1, MONSTER_SHEET, 0),
                  fighter(902, 12, 1, MONSTER_SHEET, 5)},
                 host(), true);
  // A watched fight starts out running, with the orders already marked as committed and a round
  // pending, so no countdown waits for a choice nobody can make.
  EXPECT_EQ(s->playback().state(), ScenePhase::Run);
  EXPECT_TRUE(s->orders().committed());
  EXPECT_TRUE(s->orders().round_pending());
  EXPECT_FALSE(s->art().portrait);
  struct Want {
    bool dead, gone, crossed;
  };
  // Zero hit points make a fighter dead, but who it is decides whether it is gone too. Character
  // 44 stays lying on the field, while pet 45 and monster 901 vanish. Monster 900 also has 0 but
  // carries MARK_CROSS, which keeps it there, crossed. Monster 902 has 5 left and is untouched.
  const std::vector<std::pair<Unit*, Want>> wants{{probe(*s).party_units()[0], {true, false, false}},
                                                  {probe(*s).party_units()[1], {true, true, false}},
                                                  {probe(*s).enemies()[0], {true, false, true}},
                                                  {probe(*s).enemies()[1], {true, true, false}},
                                                  {probe(*s).enemies()[2], {false, false, false}}};
  for (const auto& [u, w] : wants) {
    EXPECT_EQ(u->dead, w.dead) << u->id;
    EXPECT_EQ(u->gone, w.gone) << u->id;
    EXPECT_EQ(u->crossed, w.crossed) << u->id;
  }
  EXPECT_EQ(probe(*s).party_units()[0]->sprite->pose, "down");
}

TEST_F(SceneTest, TenASideInMemberOrder) {
  std::vector<FightMember> members{fighter(ME, 0, 0, HERO_SHEET)};
  // Twelve monsters share ten slots, so slots 10 and 11 are named twice. The limit goes by member
  // order and not by slot: 900 to 909 get in, 910 and 911 are left out.
  for (std::uint32_t i = 0; i < 12; ++i) members.push_back(fighter(900 + i, 10 + i % 10, 1, MONSTER_SHEET));
  // With our character these make twelve on the near side, two too many. Together with the two
  // monsters left out, that is the 4 the log line names.
  for (std::uint32_t i = 0; i < 11; ++i) members.push_back(fighter(100 + i, 9, 2, PET_SHEET));
  test::LogCapture log;
  auto s = scene(members);
  ASSERT_EQ(probe(*s).enemies().size(), 10u);
  EXPECT_EQ(probe(*s).enemies().front()->id, 900u);
  EXPECT_EQ(probe(*s).enemies().back()->id, 909u);
  // The one added is our character, who is kept apart from the party list. No pet in slot 9
  // belongs to a character in slot 0, so pet() takes none out of the count.
  EXPECT_EQ(probe(*s).party_units().size() + 1, 10u);
  EXPECT_TRUE(log.contains("names 4 fighters beyond ten a side"));
}

TEST_F(SceneTest, AMissingFighterSheetStandsAsAPlaceholderReportedOnce) {
  // The capture has to be in place before the scene is built, because the sheets are read, and
  // reported, during construction.
  test::LogCapture log;
  auto s = scene({fighter(ME, 0, 0, HERO_SHEET), fighter(900, 10, 1, MISSING_SHEET),
                  fighter(901, 11, 1, MISSING_SHEET)});
  ASSERT_EQ(probe(*s).enemies().size(), 2u);
  EXPECT_FALSE(probe(*s).enemies()[0]->sprite);
  EXPECT_TRUE(probe(*s).player()->sprite);
  std::size_t reports = 0;
  // Each matching line adds 1. Two fighters share the sheet, so a report for each fighter would
  // give 2.
  for (const auto& l : log.lines()) reports += l.text.find("Npc404b.mda") != std::string::npos;
  EXPECT_EQ(reports, 1u);
  // The placeholder is drawn where the fighter stands.
  gfx::Surface field = gfx::make_surface({800, 600}, false);
  probe(*s).enemies()[0]->draw(field.get(), 100, 300);
  // The fighter is drawn at (100, 300) and the pixel looked at is 30 rows higher, inside the
  // figure. The field was black, so a strong red can only come from the placeholder.
  EXPECT_GT(gfx::pixel(field.get(), 100, 270).r, 100);
}

TEST_F(SceneTest, Backgrounds) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> pictures;  // empty: no sheet
    double zoom;
    std::int64_t index;
    int w, h, slack;
    double rest;
  };
  // The picture is scaled by the larger of the two ratios so that it covers the field. For 1600 x
  // 900 on 800 x 600 that is 600 / 900, giving 1066.7, so 1067 wide. The slack is 1067 - 800 = 267
  // and the rest position is half of it, floored: 133. A picture taller than the field keeps its
  // height, 900, and has no slack. The 1 x 1000 picture would need a factor of 800 and a height of
  // 800000, so the field falls back to a plain one of its own size.
  const Case cases[] = {
      {"800 x 600", {{1600, 900}}, 1.0, 0, 1067, 600, 267, 133.0},
      {"889 x 667", {{1600, 900}}, 0.9, 0, 1186, 667, 297, 148.0},
      {"the field's proportions", {{1600, 1200}}, 1.0, 0, 800, 600, 0, 0.0},
      {"taller than the field", {{800, 900}}, 1.0, 0, 800, 900, 0, 0.0},
      {"past the end takes the last", {{1600, 900}, {800, 600}}, 1.0, 7, 800, 600, 0, 0.0},
      {"a negative number takes the first", {{1600, 900}, {800, 600}}, 1.0, -3, 1067, 600, 267, 133.0},
      {"no sheet", {}, 1.0, 0, 800, 600, 0, 0.0},
      {"a scale past the largest side", {{1, 1000}}, 1.0, 0, 800, 600, 0, 0.0},
  };
  for (const Case& c : cases) {
    // The sheet of the case before must go first, or the case without a sheet would find it.
    std::filesystem::remove(dir / "system/fightback.mda");
    if (!c.pictures.empty()) test::write_battle_interface(dir.path(), {.backgrounds = c.pictures});
    // The host brings a fresh store, which is what makes the scene read the sheet just written.
    // The index is held to the pictures there are: 7 takes the last of two, -3 the first.
    auto s = scene(PLAIN, host(c.zoom), false, {.id = ME}, c.index);
    EXPECT_EQ(gfx::size_of(probe(*s).background().get()), (gfx::Size{c.w, c.h})) << c.what;
    EXPECT_EQ(probe(*s).bg_slack(), c.slack) << c.what;
    EXPECT_DOUBLE_EQ(probe(*s).bg_rest(), c.rest) << c.what;
  }
  // A record that is no picture, or one that declares more pixels than are ever decoded,
  // gives the black field too.
  std::string huge = test::jpeg_of(16, 16, 90, 90, 90);
  // FF C0 opens a baseline JPEG's frame header. After the two marker bytes come two for the length
  // and one for the precision, so height and width start at offset 5, two bytes each, high byte
  // first.
  const auto sof = huge.find("\xFF\xC0");
  // This has to stop the test. A failed search gives npos, and npos + 5 wraps round to 4, so the
  // replacement below would overwrite the start of the file instead.
  ASSERT_NE(sof, std::string::npos);
  // EA 60 is 60000. The replacement text ends at its first zero byte, so a size with a zero byte
  // in it could not be written this way.
  huge.replace(sof + 5, 4, "\xEA\x60\xEA\x60");  // 60000 x 60000
  for (const auto& [bytes, why] : {std::pair{std::string("not a picture"), "no JPEG or PNG"},
                                   std::pair{huge, "declares 60000 x 60000 pixels"}}) {
    dir.write("system/fightback.mda", test::records_sheet({{"back0", bytes}}));
    // Both rounds break the same sheet. Without clearing the memory, the second failure would
    // count as already reported and its reason would not reach the log.
    testing::reset_art_reports();
    test::LogCapture log;
    auto s = scene(PLAIN);
    EXPECT_TRUE(log.contains(why)) << why;
    EXPECT_EQ(gfx::size_of(probe(*s).background().get()), (gfx::Size{800, 600}));
    EXPECT_EQ(gfx::pixel(probe(*s).background().get(), 400, 300), (gfx::Rgba{0, 0, 0, 255}));
  }
}

TEST_F(SceneTest, TheCaptureNetReadsByLabelAndContent) {
  const std::string wav = devkit::tone(0.01, 440);
  std::string longer = wav;
  // In a WAV file the size stands in bytes 4 to 7, low byte first, so this raises the declared
  // length without adding any data.
  longer[4] = static_cast<char>(0xFF);  // declares more than the record holds
  std::string shorter = wav + "trailing bytes";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> records;
    std::size_t frames;
    std::optional<std::pair<std::string, std::size_t>> sound;  // key and length
  };
  // Frames are known by a label that starts with a small "web", the sound by its content, whatever
  // its label. The key is the sheet's path, a # and the label. The sound's length is the smaller
  // of what the header declares and what the record holds: the raised header still gives
  // wav.size(), and the 14 trailing bytes are cut off.
  const Case cases[] = {
      {"frames in order and the sound",
       {{"web0", test::picture(4, 4)}, {"snd", wav}, {"web1", test::picture(6, 6)}},
       2,
       std::pair{std::string("system/catchpet.MDA#snd"), wav.size()}},
      {"a header longer than the record",
       {{"a", longer}},
       0,
       std::pair{std::string("system/catchpet.MDA#a"), wav.size()}},
      {"a header shorter than the record",
       {{"a", shorter}},
       0,
       std::pair{std::string("system/catchpet.MDA#a"), wav.size()}},
      {"the later sound wins",
       {{"one", wav}, {"two", wav}},
       0,
       std::pair{std::string("system/catchpet.MDA#two"), wav.size()}},
      {"a capital W is skipped",
       {{"Web0", test::picture(4, 4)}, {"web1", test::picture(4, 4)}},
       1,
       std::nullopt},
  };
  for (const Case& c : cases) {
    dir.write("system/catchpet.MDA", test::records_sheet(c.records));
    // A fresh store for each case again, since the same path holds different records every time.
    auto [frames, sound] = load_catch_net(store());
    EXPECT_EQ(frames.size(), c.frames) << c.what;
    // Stopping here when the two disagree lets the block below follow c.sound without a check of
    // its own.
    ASSERT_EQ(sound.has_value(), c.sound.has_value()) << c.what;
    if (sound) {
      EXPECT_EQ(sound->first, c.sound->first) << c.what;
      EXPECT_EQ(sound->second.size(), c.sound->second) << c.what;
    }
  }
  // Without the sheet the net has neither frames nor sound, and the scene is still built.
  std::filesystem::remove(dir / "system/catchpet.MDA");
  auto s = scene(PLAIN);
  EXPECT_TRUE(s->art().web_frames.empty());
  EXPECT_FALSE(s->art().web_wav);
}

TEST_F(SceneTest, TheBarsBackingPanel) {
  // A bar 700 wide: column 0 opaque from row 20, column 1 empty, the rest opaque.
  gfx::Surface bar = gfx::make_surface({700, BAR_H}, true);
  SDL_Rect solid{2, 0, 698, BAR_H};
  SDL_FillRect(bar.get(), &solid, SDL_MapRGBA(bar->format, 50, 50, 50, 255));
  SDL_Rect low{0, 20, 1, BAR_H - 20};
  SDL_FillRect(bar.get(), &low, SDL_MapRGBA(bar->format, 50, 50, 50, 255));
  const gfx::Surface u = make_underlay(bar.get());
  struct Row {
    int y;
    gfx::Rgba colour;
  };
  // The colour runs from (9, 5, 42) in row 0 to (13, 7, 70) in row 170, each channel floored. In
  // row 42 blue is 42 + 28 * 42 / 170 = 48.9, so 48. In row 169 it is 69.8, so 69, and only the
  // last row reaches 70.
  for (const Row& r : {Row{0, {9, 5, 42, 255}}, Row{42, {9, 5, 48, 255}}, Row{85, {11, 6, 56, 255}},
                       Row{169, {12, 6, 69, 255}}, Row{170, {13, 7, 70, 255}}}) {
    EXPECT_EQ(gfx::pixel(u.get(), 5, r.y), r.colour) << "row " << r.y;
  }
  // The panel follows the bar's own outline: where column 0 is still clear at row 19 nothing is
  // laid, from row 20 on it is, and the empty column 1 gets none down to the last row.
  EXPECT_EQ(gfx::pixel(u.get(), 0, 19).a, 0);
  EXPECT_EQ(gfx::pixel(u.get(), 0, 20).a, 255);
  EXPECT_EQ(gfx::pixel(u.get(), 1, 170).a, 0);
  EXPECT_EQ(gfx::pixel(u.get(), 750, 0).a, 255);  // beyond the bar's width
}

TEST_F(SceneTest, DigitsAndPortrait) {
  auto s = scene(PLAIN);
  // Countdown digits 40 x 54 become 35 x 47; turn digits take the damage digits' height.
  EXPECT_EQ(gfx::size_of(s->art().count_digits[0].get()), (gfx::Size{35, 47}));
  EXPECT_EQ(gfx::size_of(s->art().turn_digits[9].get()), (gfx::Size{15, 20}));
  // Combo digits are 0.82 of the sheet's: 32.8 x 44.28 rounds to 33 x 44.
  EXPECT_EQ(gfx::size_of(s->art().combo_digits[3].get()), (gfx::Size{33, 44}));
  EXPECT_EQ(s->art().hit_frames.size(), 4u);
  EXPECT_EQ(s->art().crescents.size(), 12u);
  EXPECT_EQ(s->art().lock_ring.size(), 12u);
  EXPECT_EQ(s->art().hover_frames.size(), 7u);
  EXPECT_TRUE(s->art().pet_hover_frames.contains("recall"));
  EXPECT_EQ(s->art().quick_pot_frames.size(), 2u);

  // Portrait frame i is 10 + i wide: role, plus 8 once reborn.
  struct Case {
    int cls, gender, reborn;
    std::optional<std::int64_t> vitals;
    int frame;
  };
  // Each frame has its own width, so the width tells which one was taken. Role 3 gives frame 3,
  // and once reborn 3 + 8 = 11, which is 21 wide. The host's vitals, when present, win over the
  // character's own count: 0 there turns a character with 2 back to frame 3, and 1 turns role 0
  // with none into frame 8.
  for (const Case& c : {Case{1, 1, 0, std::nullopt, 3}, Case{1, 1, 2, std::nullopt, 11}, Case{1, 1, 2, 0, 3},
                        Case{0, 0, 0, 1, 8}}) {
    BattleHost h = host();
    h.vitals_reborn = c.vitals;
    auto p = scene(PLAIN, h, false, {.id = ME, .cls = c.cls, .gender = c.gender, .reborn = c.reborn});
    ASSERT_TRUE(p->art().portrait);
    EXPECT_EQ(p->art().portrait->w, 10 + c.frame) << c.cls << c.gender << c.reborn;
  }
  // Without the portrait or combo sheets the scene still builds.
  std::filesystem::remove(dir / "system/fighthead.mda");
  std::filesystem::remove(dir / "system/double.MDA");
  auto bare = scene(PLAIN);
  EXPECT_FALSE(bare->art().portrait);
  EXPECT_FALSE(bare->art().combo_sprite);
}

TEST_F(SceneTest, FailedInterfaceSheetsGiveBlankFramesReportedOnce) {
  std::filesystem::remove(dir / "system/fightmenu.mda");
  std::filesystem::remove(dir / "system/number1.MDA");
  test::LogCapture log;
  auto s = scene(PLAIN);
  // A bar that cannot be read is replaced by a fully clear picture of the usual size, so code that
  // draws or measures it needs no case of its own.
  EXPECT_EQ(gfx::size_of(s->art().bar.get()), (gfx::Size{VIEW_W, BAR_H}));
  EXPECT_EQ(gfx::pixel(s->art().bar.get(), 400, 100).a, 0);
  // No damage digits: none is drawn, and the countdown digits take the height of 20 the
  // readouts use then, not that of a stand-in.
  EXPECT_FALSE(s->art().digits[7]);
  EXPECT_EQ(gfx::size_of(s->art().turn_digits[9].get()), (gfx::Size{15, 20}));
  // This second scene has a store of its own and fails on the same sheet again. The count of 1
  // therefore shows that the memory of reports lies outside the store.
  scene(PLAIN);
  std::size_t menu = 0;
  for (const auto& l : log.lines()) menu += l.text.find("fightmenu.mda cannot be read") != std::string::npos;
  EXPECT_EQ(menu, 1u);
}

TEST_F(SceneTest, CachedFramesAreLeftAsTheyWere) {
  BattleHost h = host();
  SDL_Surface* cached = h.assets->frame(FIGHTMENU, 0, UI_HUE_ROTATION);
  // The copies are taken before the scene is built; the cached surfaces themselves may be the very
  // ones it would spoil.
  const gfx::Surface before = gfx::copy_surface(cached);
  SDL_Surface* digit = h.assets->frame("system/number2.MDA", 4, UI_HUE_ROTATION);
  const gfx::Surface digit_before = gfx::copy_surface(digit);
  // The host is passed on so that the scene reads from the same store. With a new one it would
  // work on other frames and the comparison would prove nothing.
  auto s = scene(PLAIN, h);
  // The scene holds a surface of its own for the bar, so its repairs have somewhere to go other
  // than the cache.
  EXPECT_NE(s->art().bar.get(), cached);
  EXPECT_TRUE(gfx::same_pixels(h.assets->frame(FIGHTMENU, 0, UI_HUE_ROTATION), before.get()));
  EXPECT_TRUE(
      gfx::same_pixels(h.assets->frame("system/number2.MDA", 4, UI_HUE_ROTATION), digit_before.get()));
}

TEST_F(SceneTest, TheFirstFieldFrame) {
  // The last fighter has no sheet, so the golden picture covers the placeholder as well as the
  // drawn sprites, at a zoom that also brings in the scaling.
  auto s = scene({fighter(ME, 0, 0, HERO_SHEET), fighter(5, 1, 2, PET_SHEET),
                  fighter(900, 10, 1, MONSTER_SHEET), fighter(901, 11, 1, MISSING_SHEET)},
                 host(0.9));
  gfx::Surface out = gfx::make_surface({800, 600}, false);
  // The entry dissolve starts on the world (black here) and ends on the field.
  s->draw_field(out.get());
  EXPECT_EQ(gfx::pixel(out.get(), 400, 300), (gfx::Rgba{0, 0, 0, 255}));
  // Just past the length of the entry dissolve, so that the next frame is the field alone.
  s->update(SPECKLE_T + 0.01);
  EXPECT_FALSE(probe(*s).wipe());
  s->draw_field(out.get());
  EXPECT_TRUE(test::matches_golden(out.get(), "battle_first_field"));
}

// The zoomed field's background made noise, so that a tile put back wrongly shows.
void noise_ground(BattleScene& s, std::uint32_t seed) {
  // The same size as the background it replaces, so the slack and the rest position worked out at
  // construction still fit.
  gfx::Surface noise = gfx::make_surface(gfx::size_of(probe(s).background().get()), false);
  std::uint32_t v = seed;
  for (int y = 0; y < noise->h; ++y) {
    for (int x = 0; x < noise->w; ++x) {
      // A linear congruential step whose unsigned overflow wraps, so a seed gives the same picture
      // on every run. The colours come from the upper bytes because the lowest bits of such a
      // sequence repeat after a few steps.
      v = v * 1103515245u + 12345u;
      gfx::set_pixel(noise.get(), x, y,
                     {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                      static_cast<std::uint8_t>(v >> 8), 255});
    }
  }
  probe(s).background() = std::move(noise);
}

// One step: a change to the scene, run just before its frame, and the text a failure is reported
// with.
struct FieldStep {
  const char* what;
  std::function<void()> change;
};

// How the frames of expect_whole_scales are drawn: whole each time, or as the shell draws
// an animation step, inside the areas field_damage names (whole when it names none), or
// inside those and some the interface asks for besides (parts of it that moved).
enum class Frames { Whole, InParts, InPartsAndMore };

// Each step's change and then its frame, which must be the whole field smoothly scaled.
// In parts, a step that moves the camera or steps the dim (a ground of its own, unlike
// the last frame's) must be named whole rather than left to a whole draw.
void expect_whole_scales(BattleScene& s, const std::vector<FieldStep>& steps, Frames frames = Frames::Whole) {
  // This surface is carried through all the steps. A draw in parts leaves the rest of the last
  // frame standing, so a tile that should have been renewed but was not shows up in the
  // comparison.
  gfx::Surface out = gfx::make_surface({800, 600}, false);
  gfx::Surface want = gfx::make_surface({800, 600}, false);
  gfx::Surface field = gfx::make_surface({probe(s).fw(), probe(s).fh()}, false);
  bool drawn = false;
  for (const FieldStep& step : steps) {
    // Taken before the change, so that it describes the ground of the last frame. The first step
    // has no frame before it, which is why new_ground also needs drawn.
    const auto ground_before = std::make_tuple(probe(s)._camera_x(), probe(s).cast_dim());
    step.change();
    const bool new_ground =
        drawn && std::make_tuple(probe(s)._camera_x(), probe(s).cast_dim()) != ground_before;
    if (frames == Frames::Whole) {
      s.draw_field(out.get());
    } else if (auto areas = s.field_damage(out.get())) {
      if (new_ground) {
        // The check must end the function here: front() on an empty list would be undefined.
        ASSERT_EQ(areas->size(), 1u) << step.what;
        EXPECT_EQ(std::make_tuple(areas->front().x, areas->front().y, areas->front().w, areas->front().h),
                  std::make_tuple(0, 0, 800, 600))
            << step.what;
      }
      if (frames == Frames::InPartsAndMore) {
        // Spoilt beforehand, so that only a draw inside them mends them.
        for (const SDL_Rect& more : {SDL_Rect{350, 10, 100, 60}, SDL_Rect{0, 500, 800, 100}}) {
          SDL_FillRect(out.get(), &more, SDL_MapRGBA(out->format, 255, 0, 255, 255));
          // The added areas may overlap the named ones, or lie wholly within them when the entire
          // field is named. They are spoilt before the draw, never after, or the magenta would
          // remain.
          areas->push_back(more);
        }
      }
      s.draw_field_areas(out.get(), *areas);
    } else {
      EXPECT_FALSE(new_ground) << step.what << ": a new ground is named whole";
      s.draw_field(out.get());
    }
    drawn = true;
    // The reference is drawn from the same state and camera at the field's full size, ground first
    // and the rest over it, then scaled in one go. It uses none of the kept tiles, so the pixels
    // must match exactly, seams between tiles included.
    const int c = probe(s)._camera_x();
    probe(s)._draw_ground(field.get(), c);
    probe(s)._draw_over_ground(field.get(), c);
    gfx::scale_smooth_into(field.get(), want.get());
    EXPECT_TRUE(gfx::same_pixels(out.get(), want.get())) << step.what;
  }
}

// The zoomed field keeps its ground and its scale between frames and scales anew only the
// tiles drawn over it: every frame is still the whole field smoothly scaled, while
// fighters move, numbers come and go, the camera pans and a cast dims the ground.
TEST_F(SceneTest, AKeptGroundGivesTheFramesAWholeScaleWould) {
  auto s = scene(PLAIN, host(0.9));
  // The ground is exchanged before anything is drawn, so no tile of the former background can have
  // been kept.
  noise_ground(*s, 12345);
  s->update(SPECKLE_T + 0.01);
  // While the dissolve runs, a frame is a mix with the world and not the scaled field, and every
  // comparison would fail.
  ASSERT_FALSE(probe(*s).wipe());
  Unit* hero = probe(*s).allies().front();
  Unit* foe = probe(*s).enemies().front();
  // The order matters, as each frame builds on what the last one kept. Steps without a change
  // check that a kept ground is reused properly. With a rest position of 40 or more the camera
  // goes 40, 27, 14. The dim is once held for two frames and once for a single one, so that the
  // return to the undimmed ground is tried after both.
  const std::vector<FieldStep> steps = {
      {"the first frame", [] {}},
      {"the ground kept", [] {}},
      {"a fighter moved", [&] { hero->pos[0] += 37; }},
      {"a number over the ground",
       [&] {
         probe(*s).numbers().push_back(
             std::make_unique<FloatingNumber>(s->art().digits, foe->pos[0], foe->pos[1] - 60, "123", foe));
       }},
      {"both moved back",
       [&] {
         hero->pos[0] -= 37;
         foe->pos[1] += 20;
       }},
      {"the number gone", [&] { probe(*s).numbers().clear(); }},
      {"the camera panned", [&] { probe(*s).cam() = std::min(probe(*s).bg_rest(), 40.0); }},
      {"the camera pans on", [&] { probe(*s).cam() -= 13; }},
      {"and on, a fighter moving",
       [&] {
         probe(*s).cam() -= 13;
         hero->pos[0] += 5;
       }},
      {"the pan kept", [] {}},
      {"the pan kept again", [&] { foe->pos[1] -= 20; }},
      {"a cast dims", [&] { probe(*s).cast_dim() = 0.5; }},
      {"the dim kept", [&] { foe->pos[0] -= 11; }},
      {"the dim gone", [&] { probe(*s).cast_dim() = 0.0; }},
      {"back on the kept pan", [] {}},
      {"one dimmed frame", [&] { probe(*s).cast_dim() = 0.5; }},
      {"undimmed again on the kept ground", [&] { probe(*s).cast_dim() = 0.0; }},
  };
  for (const Frames frames : {Frames::Whole, Frames::InParts, Frames::InPartsAndMore}) {
    SCOPED_TRACE(frames == Frames::Whole     ? "drawn whole"
                 : frames == Frames::InParts ? "drawn in parts"
                                             : "drawn in parts and more");
    // The same scene runs through all three rounds. Only camera and dim are put back; the hero
    // ends each round 5 further right and the foe 11 further left. That does no harm, since each
    // frame is compared with a reference drawn from the same positions.
    probe(*s).cam() = 0.0;
    probe(*s).cast_dim() = 0.0;
    expect_whole_scales(*s, steps, frames);
    // A canvas that scaled the whole field anew every time would pass all the pixel checks too.
    // This shows that the kept ground was in use at the end.
    EXPECT_TRUE(s->canvas().ground_kept());
  }
}

// The zoomed field learns what was drawn over its kept ground from the drawing itself:
// added glows, fading pictures, a burst, numbers, a fighter without art and the tags
// leave no tile behind when they move or go, also on the frame after a dimmed one.
TEST_F(SceneTest, WhatIsDrawnOverAKeptGroundLeavesNoStaleTile) {
  auto s = scene(
      {fighter(ME, 0, 0, HERO_SHEET), fighter(900, 10, 1, MONSTER_SHEET), fighter(902, 12, 1, MISSING_SHEET)},
      host(0.9));
  noise_ground(*s, 777);
  s->update(SPECKLE_T + 0.01);
  ASSERT_FALSE(probe(*s).wipe());
  Unit* foe = probe(*s).enemies().front();
  Unit* bare = probe(*s).enemies().back();
  ASSERT_FALSE(bare->sprite);
  // The timed sprite is handed a pointer to this picture, so it has to stay alive while the steps
  // use it.
  Anchored glow{gfx::make_surface({40, 40}, false), 20, 20};
  gfx::fill(glow.surface.get(), {90, 60, 30, 255});
  gfx::Surface burst_frame = gfx::make_surface({30, 40}, true);
  gfx::fill(burst_frame.get(), {200, 40, 40, 255});
  // The steps run three times and each floating sprite takes over its picture, so a new one is
  // made for every use.
  const auto faded = [] {
    gfx::Surface p = gfx::make_surface({24, 24}, true);
    gfx::fill(p.get(), {40, 200, 90, 255});
    return p;
  };
  // No update runs between these frames, so nothing moves or fades by itself: things go when a
  // step clears them and at no other time. Each effect is drawn by a different route, and each has
  // to report the area it touched for its tiles to be renewed once it is gone.
  const std::vector<FieldStep> steps = {
      {"the first frame", [] {}},
      {"the ground kept", [] {}},
      {"an added glow",
       [&] {
         probe(*s).impacts().push_back(std::make_unique<TimedSprite>(std::vector<const Anchored*>{&glow},
                                                                     foe->pos[0], foe->pos[1] - 50, 10.0));
       }},
      {"a fading picture and a burst",
       [&] {
         probe(*s).pops().push_back(
             std::make_unique<FloatingSprite>(faded(), bare->pos[0], bare->pos[1] - 70, 10.0));
         probe(*s).shatters().push_back(std::make_unique<PixelShatter>(burst_frame.get(), 300, 200));
       }},
      {"the fighter without art moved", [&] { bare->pos[0] += 29; }},
      {"the glow and the burst gone",
       [&] {
         probe(*s).impacts().clear();
         probe(*s).shatters().clear();
       }},
      {"a dimmed frame with a number",
       [&] {
         // Dim, a cleared picture and a new number fall into one frame, so the tiles touched
         // before the dim have to be renewed although the ground changes as well.
         probe(*s).cast_dim() = 0.5;
         probe(*s).pops().clear();
         probe(*s).numbers().push_back(
             std::make_unique<FloatingNumber>(s->art().digits, foe->pos[0], foe->pos[1] - 60, "4567", foe));
       }},
      {"the dim kept, the number gone", [&] { probe(*s).numbers().clear(); }},
      {"the dim kept, the fighter back", [&] { bare->pos[0] -= 29; }},
  };
  for (const Frames frames : {Frames::Whole, Frames::InParts, Frames::InPartsAndMore}) {
    SCOPED_TRACE(frames == Frames::Whole     ? "drawn whole"
                 : frames == Frames::InParts ? "drawn in parts"
                                             : "drawn in parts and more");
    // Only the dim needs putting back. The steps empty every list they fill, and the fighter moved
    // by 29 is moved back by 29, so each round starts from the same field.
    probe(*s).cast_dim() = 0.0;
    expect_whole_scales(*s, steps, frames);
  }
}

TEST_F(SceneTest, TheEndPlaysThenTheFieldDissolvesIntoTheWorld) {
  auto s = scene(PLAIN);
  s->update(SPECKLE_T + 0.01);
  net::session::FightEntry end;
  end.kind = net::session::FightKind::End;
  end.end.mode = 2;
  s->feed(end);
  s->update(0.01);  // the rounds flow, and the playback finds the end
  // Half the hold is too short for the scene to ask for the world. The full hold added below makes
  // one and a half in all, which is past it.
  s->update(END_HOLD / 2);
  EXPECT_FALSE(s->wants_world_frame());
  s->update(END_HOLD);
  ASSERT_TRUE(s->result());
  EXPECT_EQ(s->result()->mode, 2u);
  ASSERT_TRUE(s->wants_world_frame());
  // The closing dissolve needs a picture of the world to end on. The scene asks for it, takes
  // ownership of the one given here and then stops asking; only after that can the exit run to its
  // end.
  s->provide_world_frame(gfx::make_surface({800, 600}, false));
  EXPECT_FALSE(s->wants_world_frame());
  s->update(DIAMOND_T + 0.01);  // the longest of the three exits
  EXPECT_TRUE(s->finished());
}

TEST_F(SceneTest, OnlyTheHudStripUnderTheBarTakesThePointer) {
  // A HUD that claims every event it is shown, so its count tells exactly which ones the scene
  // passed to it.
  struct Strip : BattleHud {
    bool handle_event(const Event&) override {
      ++taken;
      return true;
    }
    int taken = 0;
  } strip;
  BattleHost h = host();
  gfx::Surface world = gfx::make_surface({800, 600}, false);
  // Built directly because the fixture's helper passes no HUD.
  BattleScene s(h, {.id = ME}, 0, PLAIN, world.get(), &strip);
  while (probe(s).wipe()) s.update(1.0);
  // Of the three points only (100, 560) lies in the strip. (100, 100) is above it in the field,
  // and (500, 560) is at the same height but too far right. Each gets a press and a motion, so of
  // six events two are taken.
  for (const client::Point p : {client::Point{100, 560}, client::Point{100, 100}, client::Point{500, 560}}) {
    Event e;
    e.type = EventType::MOUSEBUTTONDOWN;
    e.pos = p;
    s.handle_event(e);
    e.type = EventType::MOUSEMOTION;
    s.handle_event(e);
    // The strip answers true to the motion as well, yet the position must still arrive. If the
    // scene stopped at that answer, it would go on aiming at the pointer's last place outside the
    // strip.
    EXPECT_EQ(s.orders().mouse(), p) << "a motion is tracked, in the strip too";
  }
  EXPECT_EQ(strip.taken, 2) << "the press and the motion in the strip";
}

}  // namespace
}  // namespace ks2::client::world::battle
