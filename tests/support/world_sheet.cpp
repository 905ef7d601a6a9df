/*
 * Collects pictures and named entries into one sheet. Pictures and strays alike pass through
 * frame, which adds to writer_ and labels_ together, so an index into labels_ is also the entry's
 * position among the frames; command and command_on end in entry, which adds no frame.
 */
#include "tests/support/world_sheet.h"

namespace ks2::test {

std::string picture(int w, int h, int ax, int ay) {
  BlockSpec b;
  b.width = static_cast<std::uint16_t>(w);
  b.height = static_cast<std::uint16_t>(h);
  b.anchor_x = static_cast<std::int16_t>(ax);
  b.anchor_y = static_cast<std::int16_t>(ay);
  std::vector<Pixel> px(static_cast<std::size_t>(w * h), Pixel{{5, 255}});
  b.stream = encode_stream(w, h, px);
  return image_block(b);
}

// run("walk", 3, 2) adds walk0, walk2 and walk4. With a count of 0 it adds nothing and returns the
// index the next frame will get.
int WorldSheet::run(const std::string& name, int count, int step, int w, int h, int ax, int ay) {
  const int first = static_cast<int>(labels_.size());
  for (int i = 0; i < count; ++i) frame(name + std::to_string(i * step), picture(w, h, ax, ay));
  return first;
}

int WorldSheet::frame(const std::string& label, const std::string& payload) {
  writer_.add(label, payload);
  labels_.push_back(label);
  return static_cast<int>(labels_.size()) - 1;
}

WorldSheet& WorldSheet::command(int n, const std::string& label) {
  return entry("MainCommand" + std::to_string(n), label);
}

// `first` must be a frame already added, or at() throws.
WorldSheet& WorldSheet::command_on(int n, int first) {
  return command(n, labels_.at(static_cast<std::size_t>(first)));
}

WorldSheet& WorldSheet::entry(const std::string& name, const std::string& label) {
  writer_.group(name, label);
  return *this;
}

}  // namespace ks2::test
