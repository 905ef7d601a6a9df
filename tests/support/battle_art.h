// A battle install for tests and benchmarks, written into a folder: every interface sheet
// the battle scene reads (plain solid frames of chosen sizes), fight backgrounds as JPEG
// records, the capture net with its sound, and fighters' battle sheets (four facings of a
// solid figure standing on its feet).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ks2::test {

struct BattleArtSizes {
  int bar_w = 800;
  int bar_h = 171;
  // Damage digits (number1) and countdown digits (number2).
  int digit_w = 10, digit_h = 20;
  int count_w = 40, count_h = 54;
  // The fight backgrounds' picture sizes, one JPEG record each.
  std::vector<std::pair<int, int>> backgrounds{{1600, 900}};
};

// Writes every interface sheet and the backgrounds under `dir` ("system/...").
void write_battle_interface(const std::filesystem::path& dir, const BattleArtSizes& sizes = {});
// A frame table of `n` solid w x h pictures, anchored at their middles.
std::string solid_sheet(int n, int w, int h);
// A sheet whose records are the given (label, payload) entries, in order.
std::string records_sheet(const std::vector<std::pair<std::string, std::string>>& records);
// A fighter's battle sheet: a w x h figure in four facings, its feet the anchor.
std::string fighter_sheet(int w = 24, int h = 40);
// Writes fighter_sheet as the battle sheet of `file` under `dir`.
void write_fighter(const std::filesystem::path& dir, std::int64_t file, int w = 24, int h = 40);

}  // namespace ks2::test
