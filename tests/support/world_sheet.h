// World sprite sheets for tests, built on the sheet writer: runs of small pictures whose
// labels number the frames (the way the artists file an animation's frames and timing),
// stray entries that are not pictures, and the directory's "MainCommandN" entries.
#pragma once

#include <string>
#include <vector>

#include "tests/support/vexa_writer.h"

namespace ks2::test {

// A w x h picture block of opaque palette index 5, anchored at (ax, ay).
std::string picture(int w = 2, int h = 2, int ax = 0, int ay = 0);

class WorldSheet {
 public:
  // `count` pictures labelled name + 0, name + step, name + 2 * step ... (a new group
  // whenever the name changes). Returns the frame index of the run's first picture.
  int run(const std::string& name, int count, int step = 2, int w = 2, int h = 2, int ax = 0, int ay = 0);
  // One entry with its own label and payload; returns its frame index.
  int frame(const std::string& label, const std::string& payload);
  // A non-picture entry (a stray sound); returns its frame index.
  int stray(const std::string& label = "snd") {
    return frame(label, std::string("RIFF\x10\0\0\0WAVEfmt ", 16));
  }
  // The directory entry "MainCommand<n>" naming the frame labelled `label`.
  WorldSheet& command(int n, const std::string& label);
  // The directory entry "MainCommand<n>" naming the first frame of the run begun at `first`.
  WorldSheet& command_on(int n, int first);
  WorldSheet& entry(const std::string& name, const std::string& label);

  const std::vector<std::string>& labels() const { return labels_; }
  std::string bytes() const { return writer_.bytes(); }

 private:
  SheetWriter writer_;
  std::vector<std::string> labels_;
};

}  // namespace ks2::test
