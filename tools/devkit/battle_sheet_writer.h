// Writes battle sheets for tests and the development world, over the sheet writer: label
// groups whose labels end in tick stamps ("<stem><stamp, four digits>.<running number>"),
// RIFF WAVE sound blobs as entries of their own, and the "MainCommand<n>" directory that
// names the group each command slot plays.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/devkit/vexa_writer.h"

namespace ks2::devkit {

class BattleSheetWriter {
 public:
  // A run of frames of the frame table.
  struct Run {
    int first = 0;
    int count = 0;
  };
  // A label group of pictures: frame k is labelled `stem` + stamps[k] (four digits) + "." +
  // its running number, and carries block(k). A stem must not end in a digit, and two
  // groups in a row need different stems or a stamp that starts again.
  Run group(std::string_view stem, const std::vector<int>& stamps,
            const std::function<std::string(int k)>& block);
  // One entry with its full label and payload (a sound blob, a stray); its frame index.
  int entry(std::string label, std::string payload);
  // The directory entry "MainCommand<slot>" naming frame `frame`.
  BattleSheetWriter& command(int slot, int frame);
  // Any directory entry.
  BattleSheetWriter& directory(std::string name, std::string label);

  const std::string& label(int frame) const { return labels_.at(static_cast<std::size_t>(frame)); }
  int size() const { return static_cast<int>(labels_.size()); }
  std::string bytes() const { return writer_.bytes(); }

 private:
  SheetWriter writer_;
  std::vector<std::string> labels_;
};

// Stamps 0, hold, 2 * hold ... for n frames.
std::vector<int> even_stamps(int n, int hold = 1);
// Stamps whose differences are `holds` (the last frame repeats the hold before it).
std::vector<int> stamps_of(const std::vector<int>& holds);
// A short sine tone as a RIFF WAVE file (mono, 16-bit, 8000 Hz).
std::string tone(double seconds, double hz);

}  // namespace ks2::devkit
