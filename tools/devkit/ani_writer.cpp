/*
 * Lays an AniSpec out in one forward pass and checks nothing, so a spec can also describe a script
 * whose counts disagree with its contents.
 */
#include "tools/devkit/ani_writer.h"

#include "core/bytes.h"

namespace ks2::devkit {

std::string ani_bytes(const AniSpec& s) {
  auto head = s.head;
  // Words 0, 2 and 6 to 9 stay as the spec gives them; with fill_head off, all ten do.
  if (s.fill_head) {
    head[1] = static_cast<std::int32_t>(s.frames.size());
    head[3] = static_cast<std::int32_t>(s.sheets.size());
    head[4] = s.maxlayers;
    head[5] = s.sheets.empty() ? 0 : s.sheets[0].id;
  }
  core::ByteWriter w;
  w.bytes("VEXA CONTROL FILE").u8(0).u8(0).u8(0x1A);
  for (auto v : head) w.i32(v);
  for (std::size_t k = 0; k < s.sheets.size(); ++k) {
    std::string name = s.sheets[k].name;
    name.resize(256, '\0');
    w.bytes(name);
    w.bytes(std::string(255, 'C') + '\0');  // the authoring path
    // Sheets with ids 7, 8 and 9 put 7 in head word 5, 8 after the first record and 9 after the
    // second.
    if (k + 1 < s.sheets.size()) w.i32(s.sheets[k + 1].id).zeros(16);
  }
  // The 20 bytes the last record lacks are the first of the prelude.
  w.zeros(16 * static_cast<std::size_t>(s.maxlayers));
  for (const auto& f : s.frames) {
    w.i32(f.x).i32(f.y).i32(f.z).zeros(24);
    w.u32(f.count.value_or(static_cast<std::uint32_t>(f.layers.size())));
    for (const auto& l : f.layers) w.i32(l.sheet_id);
    for (const auto& l : f.layers) w.i32(l.frame);
    for (const auto& l : f.layers) w.i32(l.order);
    for (const auto& l : f.layers) w.i32(l.x);
    for (const auto& l : f.layers) w.i32(l.y);
    for (const auto& l : f.layers) w.i32(l.depth);
    for (const auto& l : f.layers) w.i32(l.seventh);
  }
  w.bytes(s.spare);
  return w.take_string();
}

}  // namespace ks2::devkit
