// Status art and flash colours: the sheet a status wears, its tint (built in or from the
// tint file), the flash colour of the moment, and the looping effect's frames.
#include "client/world/statusfx.h"

#include <gtest/gtest.h>

#include <thread>

#include "client/assets/decoders.h"
#include "client/gfx/surface.h"
#include "core/error.h"
#include "core/files.h"
#include "tests/support/battle_art.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_sheet.h"
#include "tools/devkit/battle_sheet_writer.h"

namespace ks2::client::world::statusfx {
namespace {

namespace fs = std::filesystem;

TEST(StatusFx, SheetFor) {
  struct Case {
    Status status;
    int anchor_y;
    std::optional<std::pair<std::string, std::string>> want;
  };
  const Case cases[] = {
      {ST_PROTECT, 150, std::pair{"ani/Skl012.MDA", "add"}},
      {ST_PROTECT, 149, std::pair{"ani/Skl009.MDA", "add"}},
      {ST_HASTE, 150, std::pair{"ani/Skl013.MDA", "add"}},
      {ST_HASTE, 0, std::pair{"ani/Skl011.MDA", "add"}},
      {ST_STUN, 300, std::pair{"ani/Skl004.MDA", "alpha"}},
      {ST_ENHANCE, 500, std::pair{"ani/Skl010.MDA", "add"}},
      {ST_POISON, 10, std::nullopt},
      {99, 10, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sheet_for(c.status, c.anchor_y), c.want) << c.status << " " << c.anchor_y;
}

TEST(StatusFx, FlashColour) {
  const Rgb green{70, 210, 60}, white{255, 255, 255}, yellow{235, 210, 40};
  struct Case {
    std::vector<Status> flashing;
    double t;
    std::optional<Rgb> want;
  };
  const Case cases[] = {
      {{}, 0.1, std::nullopt},
      {{ST_POISON}, 0.0, green},
      {{ST_POISON}, 0.1, green},
      {{ST_POISON}, 0.25, std::nullopt},
      {{ST_POISON}, 0.3, std::nullopt},
      {{ST_POISON}, 0.5, green},
      {{ST_POISON, ST_PHYS_REFLECT}, 0.6, white},
      {{ST_POISON, ST_PHYS_REFLECT}, 1.1, green},
      {{ST_DOOM}, 7.1, yellow},
      // Floor modulo: a clock just under zero is in the normal half, -0.4 in a solid one
      // (phase 0.1 of cycle -1, whose turn is the list's last).
      {{ST_POISON}, -0.1, std::nullopt},
      {{ST_POISON, ST_DOOM}, -0.4, yellow},
      {{ST_STUN}, 0.1, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(flash_colour(c.flashing, c.t), c.want) << c.t;
}

class TintTest : public ::testing::Test {
 protected:
  TintTest() {
    testing::reset_tint_cache();
    set_status_fx_path(dir / "status_fx.json");
  }
  ~TintTest() override { testing::reset_tint_cache(); }
  void file(const std::string& text) {
    // A new modification time for each version, however fast the test runs.
    static int bump = 0;
    core::write_atomic(dir / "status_fx.json", text);
    fs::last_write_time(dir / "status_fx.json",
                        fs::file_time_type::clock::now() + std::chrono::seconds(++bump));
  }
  test::TempDir dir;
};

TEST_F(TintTest, Table) {
  const Rgb chaos{160, 40, 160};
  struct Case {
    const char* text;  // nullptr: no file
    Status status;
    std::optional<Rgb> want;
  };
  const Case cases[] = {
      {nullptr, ST_CHAOS, chaos},
      {nullptr, ST_HASTE, std::nullopt},
      {R"({"tints": {"chaos": [250, 0, 12.7, 99]}})", ST_CHAOS, Rgb{250, 0, 12}},
      {R"({"tints": {"haste": [200, 200, 255]}})", ST_HASTE, Rgb{200, 200, 255}},
      {R"({"tints": {"haste": ["7", true, false]}})", ST_HASTE, Rgb{7, 1, 0}},
      {R"({"tints": {"chaos": [1, 2]}})", ST_CHAOS, chaos},
      {R"({"tints": {"chaos": {"r": 1}}})", ST_CHAOS, chaos},
      // Channels out of range are held to 0..255, however large; an entry that is no list
      // of three, or one of whose channels is no number, is passed over alone.
      {R"({"tints": {"chaos": [300, -5, 12.7, 99], "haste": [1, 2, 3]}})", ST_CHAOS, Rgb{255, 0, 12}},
      {R"({"tints": {"chaos": [300, -5, 12], "haste": [1, 2, 3]}})", ST_HASTE, Rgb{1, 2, 3}},
      {R"({"tints": {"haste": ["99999999999999999999", "-3", " 7 "]}})", ST_HASTE, Rgb{255, 0, 7}},
      {R"({"tints": {"chaos": [1, 2], "haste": [1, 2, 3]}})", ST_HASTE, Rgb{1, 2, 3}},
      {R"({"tints": {"chaos": [null, 1, 2], "haste": [1, 2, 3]}})", ST_CHAOS, chaos},
      {R"({"tints": {"chaos": [null, 1, 2], "haste": [1, 2, 3]}})", ST_HASTE, Rgb{1, 2, 3}},
      {R"({"tints": {"haste": [1, 2, 3], "chaos": ["x", 1, 2]}})", ST_HASTE, Rgb{1, 2, 3}},
      {R"({"tints": {"haste": [1, 2, 3], "chaos": ["x", 1, 2]}})", ST_CHAOS, chaos},
      {R"({"tints": {"sleep": [0, 0, 0]}})", ST_SLEEP, Rgb{0, 0, 0}},
      {R"({"tints": null})", ST_CHAOS, chaos},
      {R"({"tints": 0})", ST_CHAOS, chaos},
      {R"({"tints": [1]})", ST_CHAOS, chaos},
      {R"([1, 2])", ST_CHAOS, chaos},
      {"not json", ST_CHAOS, chaos},
      {"\xEF\xBB\xBF{\"tints\": {\"chaos\": [1, 2, 3]}}", ST_CHAOS, chaos},
      {R"({"tints": {"unknown": [1, 2, 3]}})", ST_POISON, std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.text) {
      file(c.text);
    } else {
      fs::remove(dir / "status_fx.json");
    }
    EXPECT_EQ(tint_of(c.status), c.want) << (c.text ? c.text : "(no file)") << " / " << c.status;
  }
}

TEST_F(TintTest, ReadOncePerChangeAndDeletionRestoresDefaults) {
  file(R"({"tints": {"chaos": [1, 2, 3]}})");
  const auto stamp = fs::last_write_time(dir / "status_fx.json");
  EXPECT_EQ(tint_of(ST_CHAOS), (Rgb{1, 2, 3}));
  // Same stamp, new bytes: the cached tints stand.
  core::write_atomic(dir / "status_fx.json", R"({"tints": {"chaos": [9, 9, 9]}})");
  fs::last_write_time(dir / "status_fx.json", stamp);
  EXPECT_EQ(tint_of(ST_CHAOS), (Rgb{1, 2, 3}));
  // A repointed path is read at once.
  core::write_atomic(dir / "other.json", R"({"tints": {"chaos": [4, 5, 6]}})");
  set_status_fx_path(dir / "other.json");
  EXPECT_EQ(tint_of(ST_CHAOS), (Rgb{4, 5, 6}));
  fs::remove(dir / "other.json");
  EXPECT_EQ(tint_of(ST_CHAOS), (Rgb{160, 40, 160}));
}

// The entries a reading passes over are said in one line, the first few by name (escaped:
// the file may be the server's), however many there are; a file that does not read is
// said once too.
TEST_F(TintTest, RefusedEntriesAreSaidInOneLineAReading) {
  const struct {
    std::string text;
    std::vector<std::string> said;
    std::string unsaid;
  } cases[] = {
      {R"({"tints": {"chaos": [1, 2], "haste": [1, 2, 3]}})",
       {"1 tint(s) refused", "\"chaos\" is refused"},
       "haste"},
      {R"({"tints": {"a": 1, "b": 2, "c": 3, "d": 4, "e": 5, "f": 6, "g\nforged": 7, "sleep": [1, 2, 3]}})",
       {"7 tint(s) refused", "\"a\" is refused: not a list of three channels", "\"e\" is refused",
        "and 2 more"},
       "\"f\""},
      {R"({"tints": {"g\u001b[31m": 1}})", {"1 tint(s) refused", "g\\x1b[31m"}, "\x1b"},
      {"{\"tints\": [1]}", {"unreadable (", "the statuses keep their own tints"}, "refused"},
  };
  for (const auto& c : cases) {
    test::LogCapture log;
    file(c.text);
    (void)tint_of(ST_CHAOS);
    (void)tint_of(ST_HASTE);
    std::size_t lines = 0;
    for (const auto& line : log.lines()) {
      if (line.logger != "ks2.statusfx") continue;
      ++lines;
      for (const std::string& part : c.said)
        EXPECT_NE(line.text.find(part), std::string::npos) << c.text << part;
      EXPECT_EQ(line.text.find(c.unsaid), std::string::npos) << c.text;
      EXPECT_EQ(line.text.find('\n'), std::string::npos) << c.text;
    }
    EXPECT_EQ(lines, 1u) << c.text << ": one line a reading";
  }
}

TEST(StatusFx, ParseTintsPassesOverEntriesOfTheWrongShapeAndRefusesChannelsThatAreNoNumber) {
  std::vector<std::string> refused;
  const auto tints = parse_tints(R"({"tints": {"a": [1, 2, 3], "b": [256, 0, 0], "c": "x"}})", &refused);
  EXPECT_EQ(tints.size(), 2u);
  EXPECT_EQ(tints.at("b"), (Rgb{255, 0, 0}));
  EXPECT_EQ(refused.size(), 1u);
  refused.clear();
  EXPECT_EQ(parse_tints(R"({"tints": {"a": [1, 2, 3], "b": [[1], 0, 0]}})", &refused).size(), 1u);
  EXPECT_EQ(refused.size(), 1u) << "a channel that is no number passes its entry over alone";
  EXPECT_TRUE(tints_trouble(R"({"tints": {"a": [1, 2, 3], "b": [[1], 0, 0]}})") == std::nullopt);
  EXPECT_TRUE(tints_trouble("{\"tints\": [1]}").has_value());
  EXPECT_THROW(parse_tints("{\"tints\": [1]}"), core::DecodeError);
  EXPECT_TRUE(parse_tints("{}").empty());
}

class EffectTest : public ::testing::Test {
 protected:
  EffectTest() {
    testing::reset_tint_cache();
    set_status_fx_path(dir / "none.json");
  }
  ~EffectTest() override { testing::reset_tint_cache(); }
  test::TempDir dir;
  assets::loader::AssetStore store{assets::vfs::ArtPath(dir.path()), assets::sheet_and_cursor_decoders()};
};

TEST_F(EffectTest, FrameTimingLoops) {
  // 21 pictures and a sound entry, which is left out of the frames.
  test::WorldSheet sheet;
  sheet.run("z", 21, 1, 4, 4, 2, 3);
  sheet.frame("snd", devkit::tone(0.01, 440));
  dir.write("ani/Skl003.MDA", sheet.bytes());
  StatusEffect fx(store, ST_SLEEP, 40);
  ASSERT_EQ(fx.frames.size(), 21u);
  EXPECT_EQ(fx.sheet, "ani/Skl003.MDA");
  EXPECT_EQ(fx.blend, "add");
  const std::pair<double, std::size_t> times[] = {{0.0, 0}, {0.95, 14}, {1.5, 1}, {1.4, 0}};
  for (const auto& [t, want] : times) {
    fx.t = t;
    EXPECT_EQ(fx.frame_index(), want) << t;
  }
  EXPECT_EQ(fx.frames[0].second, (std::pair{2, 3}));
}

TEST_F(EffectTest, NoArtAndUndecodableSheetsAreEmpty) {
  StatusEffect none(store, ST_POISON);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.sheet, "");
  EXPECT_EQ(none.frame_index(), 0u);
  gfx::Surface s = gfx::make_surface({8, 8}, true);
  none.draw(s.get(), 4, 4);  // draws nothing, no fault
  test::WorldSheet only_sound;
  only_sound.frame("snd", devkit::tone(0.01, 440));
  dir.write("ani/Skl004.MDA", only_sound.bytes());
  EXPECT_TRUE(StatusEffect(store, ST_STUN).empty());
  // A missing sheet is the store's error, left to the caller.
  EXPECT_ANY_THROW(StatusEffect(store, ST_HASTE));
}

TEST_F(EffectTest, AddsLightAndTintsAfterPremultiplying) {
  dir.write("ani/Skl005.MDA", test::solid_sheet(1, 4, 4));
  dir.write("ani/Skl004.MDA", test::solid_sheet(1, 4, 4));
  StatusEffect chaos(store, ST_CHAOS);
  StatusEffect stone(store, ST_STUN);
  ASSERT_FALSE(chaos.empty());
  ASSERT_FALSE(stone.empty());
  const gfx::Rgba raw = gfx::pixel(stone.frames[0].first.get(), 1, 1);
  const gfx::Rgba tinted = gfx::pixel(chaos.frames[0].first.get(), 1, 1);
  EXPECT_LE(tinted.r, raw.r * 160 / 255 + 1);
  EXPECT_LE(tinted.g, raw.g * 40 / 255 + 1);
  // The additive one brightens a grey ground by its own colour only, never darkens it.
  gfx::Surface ground = gfx::make_surface({10, 10}, true);
  gfx::fill(ground.get(), {50, 50, 50, 255});
  chaos.draw(ground.get(), 5, 5);
  const gfx::Rgba lit = gfx::pixel(ground.get(), 5, 5);
  EXPECT_GE(lit.r, 50);
  EXPECT_EQ(lit.a, 255);
  EXPECT_EQ(gfx::pixel(ground.get(), 9, 9).r, 50);
}

}  // namespace
}  // namespace ks2::client::world::statusfx
