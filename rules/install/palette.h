// The interface mapping of a sheet's palette: a screen or window draws palette entry i
// from stored entry i - 1 as (red <- its third byte, green <- its first, blue <- its
// second), each channel slightly quantised by the steps below. The client's sheet reader
// applies it; the development world stores palettes that come out as drawn through it.
#pragma once

namespace ks2::rules::install::palette {

constexpr int _quant_r(int v) {
  return v >= 40 ? v - 8 : v;
}
constexpr int _quant_g(int v) {
  return v >= 148 ? v - 8 : (v >= 20 ? v - 4 : v);
}
constexpr int _quant_b(int v) {
  return v >= 56 ? v - 8 : v;
}

}  // namespace ks2::rules::install::palette
