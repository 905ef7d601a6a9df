/*
 * Builds a sheet by appending entries to the sheet writer while keeping a copy of each label, so
 * that frame indexes, running numbers and command labels come from one list. Frames have to be
 * added before a command can name them. The free functions make stamps and sounds to put into the
 * entries.
 */
#include "tools/devkit/battle_sheet_writer.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace ks2::devkit {

BattleSheetWriter::Run BattleSheetWriter::group(std::string_view stem, const std::vector<int>& stamps,
                                                const std::function<std::string(int k)>& block) {
  // A digit at the end of the stem would run into the four stamp digits that follow it.
  if (!stem.empty() && stem.back() >= '0' && stem.back() <= '9')
    throw std::invalid_argument("stem ends in a digit");
  const Run run{size(), static_cast<int>(stamps.size())};
  for (std::size_t k = 0; k < stamps.size(); ++k) {
    if (stamps[k] < 0 || stamps[k] > 9999) throw std::invalid_argument("stamp out of range");
    char stamp[8];
    std::snprintf(stamp, sizeof stamp, "%04d", stamps[k]);
    // With three entries already in the sheet, stem "Walk" and stamp 12 give "Walk0012.4".
    entry(std::string(stem) + stamp + "." + std::to_string(size() + 1), block(static_cast<int>(k)));
  }
  return run;
}

int BattleSheetWriter::entry(std::string label, std::string payload) {
  writer_.add(label, std::move(payload));
  labels_.push_back(std::move(label));
  return size() - 1;
}

BattleSheetWriter& BattleSheetWriter::command(int slot, int frame) {
  // label() throws std::out_of_range for a frame that has not been added yet.
  return directory("MainCommand" + std::to_string(slot), label(frame));
}

BattleSheetWriter& BattleSheetWriter::directory(std::string name, std::string label) {
  writer_.group(std::move(name), std::move(label));
  return *this;
}

std::vector<int> even_stamps(int n, int hold) {
  std::vector<int> out;
  for (int k = 0; k < n; ++k) out.push_back(k * hold);
  return out;
}

std::vector<int> stamps_of(const std::vector<int>& holds) {
  std::vector<int> out;
  int t = 0;
  for (int h : holds) {
    // Holds 3, 5, 2 give stamps 0, 3, 8; the final 2 shows up in no stamp.
    out.push_back(t);
    t += h;
  }
  return out;
}

std::string tone(double seconds, double hz) {
  constexpr int RATE = 8000;
  const int n = static_cast<int>(seconds * RATE);
  std::vector<std::int16_t> samples;
  samples.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double fade = 1.0 - static_cast<double>(i) / n;  // no click at the end
    samples.push_back(static_cast<std::int16_t>(8000.0 * fade * std::sin(2.0 * M_PI * hz * i / RATE)));
  }
  return wav_bytes(samples, RATE);
}

}  // namespace ks2::devkit
