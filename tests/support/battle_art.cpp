/*
 * Builds sheets in memory from plain generated pictures and writes them under the names the battle
 * scene loads. The sheet builders return bytes and touch no disk; the two write functions pass
 * such bytes to put(), which creates missing folders. Record order matters throughout, since
 * frames are told apart by their place in the sheet.
 */
#include "tests/support/battle_art.h"

#include "client/world/battle/sprite.h"
#include "core/files.h"
#include "tests/support/jpeg_maker.h"
#include "tests/support/world_sheet.h"
#include "tools/devkit/battle_sheet_writer.h"

namespace ks2::test {

namespace {

void put(const std::filesystem::path& dir, const std::string& rel, const std::string& bytes) {
  core::write_atomic(dir / rel, bytes, {.create_dirs = true, .mode = 0644, .sync = false});
}

}  // namespace

// Halves are whole numbers, so a 30 x 12 picture is anchored at (15, 6). Labels run from f0.
std::string solid_sheet(int n, int w, int h) {
  SheetWriter sheet;
  for (int i = 0; i < n; ++i) sheet.add("f" + std::to_string(i), picture(w, h, w / 2, h / 2));
  return sheet.bytes();
}

std::string records_sheet(const std::vector<std::pair<std::string, std::string>>& records) {
  SheetWriter sheet;
  for (const auto& [label, payload] : records) sheet.add(label, payload);
  return sheet.bytes();
}

// The groups are added first because each command needs the first frame of its group. Rows count
// from 0, so a 24 x 40 figure is anchored at (12, 39), on its bottom row.
std::string fighter_sheet(int w, int h) {
  devkit::BattleSheetWriter sheet;
  std::vector<int> firsts;
  for (const char* stem : {"ax", "bx", "cx", "dx"}) {
    firsts.push_back(
        sheet.group(stem, devkit::even_stamps(4), [&](int) { return picture(w, h, w / 2, h - 1); }).first);
  }
  for (int f = 0; f < 4; ++f) sheet.command(f, firsts[static_cast<std::size_t>(f)]);
  return sheet.bytes();
}

void write_fighter(const std::filesystem::path& dir, std::int64_t file, int w, int h) {
  put(dir, client::world::battle::battle_sheet(file), fighter_sheet(w, h));
}

void write_battle_interface(const std::filesystem::path& dir, const BattleArtSizes& s) {
  {
    SheetWriter menu;
    menu.add("bar", picture(s.bar_w, s.bar_h));
    // Starts at 1 because the bar is record 0; label m1 is then record 1, and the sheet holds 35
    // records.
    for (int i = 1; i < 35; ++i) menu.add("m" + std::to_string(i), picture(20, 10));
    put(dir, "system/fightmenu.mda", menu.bytes());
  }
  put(dir, "system/fightitem.mda", solid_sheet(16, 30, 12));
  {
    // Portrait i is 10 + i pixels wide, so a test can tell which frame it got.
    SheetWriter heads;
    for (int i = 0; i < 16; ++i) heads.add("h" + std::to_string(i), picture(10 + i, 20));
    put(dir, "system/fighthead.mda", heads.bytes());
  }
  put(dir, "system/number1.MDA", solid_sheet(10, s.digit_w, s.digit_h));
  put(dir, "system/number2.MDA", solid_sheet(10, s.count_w, s.count_h));
  put(dir, "system/fullmiss.MDA", solid_sheet(2, 30, 12));
  put(dir, "system/double.MDA", solid_sheet(1, 40, 16));
  put(dir, "system/Hit.mda", solid_sheet(4, 16, 16));
  put(dir, "system/playeraction.mda", solid_sheet(12, 30, 10));
  put(dir, "system/petaction.MDA", solid_sheet(12, 30, 10));
  put(dir, "system/catchpet.MDA",
      records_sheet({{"web0", picture(20, 20, 10, 10)},
                     {"web1", picture(16, 16, 8, 8)},
                     {"net", devkit::tone(0.01, 440)}}));
  std::vector<std::pair<std::string, std::string>> backs;
  std::uint8_t shade = 60;
  for (const auto& [w, h] : s.backgrounds) {
    backs.emplace_back("back" + std::to_string(backs.size()), jpeg_of(w, h, shade, 120, 200));
    // Shades run 60, 120, 180, 240, then wrap at 256 to 44, so neighbouring backgrounds differ in
    // colour.
    shade = static_cast<std::uint8_t>(shade + 60);
  }
  put(dir, "system/fightback.mda", records_sheet(backs));
}

}  // namespace ks2::test
