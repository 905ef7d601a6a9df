// Places on the install's art: a point and a box in a sheet frame's own pixels (or the
// view's, where a table says so). The tables of this folder say where each piece sits
// with them; the client's screens turn them into their own geometry types.
#pragma once

namespace ks2::rules::install {

struct Point {
  int x = 0;
  int y = 0;
  friend constexpr bool operator==(const Point&, const Point&) = default;
};

// x, y, width, height.
struct Box {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  friend constexpr bool operator==(const Box&, const Box&) = default;
};

}  // namespace ks2::rules::install
