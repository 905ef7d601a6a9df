// A face sheet (system/phiz.mda) for tests, with the labels the face cutter reads: 81
// faces of rising counters that start again for each face, some under letter stems, two
// one-frame stragglers, face 49's run of 31 frames (25 of its own, then six of a second
// animation whose counter keeps rising), face 62 of 8 frames (the bobbing face), a face
// with frames of different sizes, a frame whose pixels decode as (0, 244, 240) and a frame
// that does not decode.
#pragma once

#include <string>
#include <vector>

namespace ks2::test::faces {

// The faces and what their frames are.
inline constexpr int FACES = 82;        // 81 cut straight from the sheet, the 49 tail last
inline constexpr int SIZED_FACE = 10;   // frames 20x10 at (10, 10) and 30x40 at (15, 40)
inline constexpr int BROKEN_FACE = 20;  // its second frame does not decode
inline constexpr int KEYED_FACE = 30;   // its first frame: 4 x 4, mostly (0, 244, 240) as decoded
inline constexpr int WIDE_FACE = 5;     // frames 100x10 at (50, 10): a body of 100 x 10
// Every other frame is 20 x 20, anchored at its bottom centre (10, 20), opaque.
inline constexpr int SIDE = 20;

struct Frame {
  std::string label;
  std::string payload;
};
// The frames in sheet order.
std::vector<Frame> frames();
// The sheet's bytes.
std::string sheet();
// A sheet of the given labels, each a plain 20 x 20 frame.
std::string sheet_of(const std::vector<std::string>& labels);

}  // namespace ks2::test::faces
