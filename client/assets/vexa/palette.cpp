// Palettes: the hue turns and the interface mapping a block draws with, memoised.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <list>
#include <mutex>
#include <unordered_map>

#include "client/assets/vexa/detail.h"
#include "client/assets/vexa/vexa.h"
#include "core/arith.h"
#include "core/error.h"

namespace ks2::client::assets::vexa {

namespace {

// ---- Palette memo -----------------------------------------------------------------

class PaletteMemo {
 public:
  // A hit is moved to the front of order_, so the back is the entry unused for longest. splice
  // relinks the node without invalidating iterators, which keeps the one held in index_ good. The
  // value is copied out under the lock, as a later put may drop the entry.
  std::optional<core::Bytes> get(const std::string& key) {
    std::lock_guard lock(mu_);
    auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
  }
  // The lock is not held between a missed get and this put, so two threads can compute the same
  // key. The second then replaces the value instead of adding a list node that index_ would not
  // point to.
  void put(std::string key, core::Bytes value) {
    std::lock_guard lock(mu_);
    ++computed_;
    if (auto it = index_.find(key); it != index_.end()) {
      it->second->second = std::move(value);
      order_.splice(order_.begin(), order_, it->second);
      return;
    }
    order_.emplace_front(std::move(key), std::move(value));
    index_.emplace(order_.front().first, order_.begin());
    if (order_.size() > PALETTE_MEMO_SIZE) {
      // The index entry goes first, because its key is read from the list node that pop_back
      // destroys.
      index_.erase(order_.back().first);
      order_.pop_back();
    }
  }
  std::uint64_t computed() {
    std::lock_guard lock(mu_);
    return computed_;
  }
  // computed_ is left alone, so the count runs on across resets and only differences between two
  // readings are meaningful.
  void reset() {
    std::lock_guard lock(mu_);
    index_.clear();
    order_.clear();
  }

 private:
  std::mutex mu_;
  std::list<std::pair<std::string, core::Bytes>> order_;
  std::unordered_map<std::string, std::list<std::pair<std::string, core::Bytes>>::iterator> index_;
  std::uint64_t computed_ = 0;
};

PaletteMemo& memo() {
  static PaletteMemo m;
  return m;
}

std::array<std::uint8_t, 256> make_table(int (*q)(int)) {
  std::array<std::uint8_t, 256> t{};
  for (int v = 0; v < 256; ++v) t[v] = static_cast<std::uint8_t>(q(v));
  return t;
}

// The hexcone conversions, evaluated in the order of the usual reference formulas.
void rgb_to_hsv(double r, double g, double b, double& h, double& s, double& v) {
  double maxc = std::max(std::max(r, g), b);
  double minc = std::min(std::min(r, g), b);
  v = maxc;
  // Greys leave here, black among them, so neither division by rangec nor the one by maxc meets a
  // zero.
  if (minc == maxc) {
    h = 0.0;
    s = 0.0;
    return;
  }
  double rangec = maxc - minc;
  s = rangec / maxc;
  double rc = (maxc - r) / rangec;
  double gc = (maxc - g) / rangec;
  double bc = (maxc - b) / rangec;
  if (r == maxc) {
    h = bc - gc;
  } else if (g == maxc) {
    h = 2.0 + rc - bc;
  } else {
    h = 4.0 + gc - rc;
  }
  // With red largest the sector can be negative: (1, 0, 0.5) gives bc - gc = 0.5 - 1 = -0.5, which
  // wraps to a hue of about 0.917.
  h = core::floor_mod(h / 6.0, 1.0);
}

void hsv_to_rgb(double h, double s, double v, double& r, double& g, double& b) {
  if (s == 0.0) {
    r = g = b = v;
    return;
  }
  // i is the sector and f the position within it. A hue of 0.5 gives i = 3 and f = 0, so red takes
  // p while green and blue take v: cyan.
  int i = static_cast<int>(h * 6.0);
  double f = (h * 6.0) - i;
  double p = v * (1.0 - s);
  double q = v * (1.0 - s * f);
  double t = v * (1.0 - s * (1.0 - f));
  // The six sectors of the hexcone: which of v, t, p, q each channel takes.
  const double* const sector[6][3] = {{&v, &t, &p}, {&q, &v, &p}, {&p, &v, &t},
                                      {&p, &q, &v}, {&t, &p, &v}, {&v, &p, &q}};
  // A hue of exactly 1.0 gives i = 6, which wraps to sector 0 rather than reading past the table.
  const auto& pick = sector[core::floor_mod(i, 6)];
  r = *pick[0];
  g = *pick[1];
  b = *pick[2];
}

// Adding 0.5 before the truncation rounds to the nearest byte: 0.5 becomes 128. Full intensity
// reaches 255.5 and truncates to 255.
std::uint8_t to_byte(double c) {
  double x = c * 255 + 0.5;
  return static_cast<std::uint8_t>(std::clamp(static_cast<int>(x), 0, 255));
}

core::Bytes turn_hue(core::ByteView pal, double degrees) {
  if (pal.size() < PALETTE_BYTES) throw core::DecodeError("palette holds fewer than 256 colours");
  // The turn is reduced to a fraction of a circle in advance: -90 degrees becomes 0.75.
  double dh = core::floor_mod(degrees / 360.0, 1.0);
  core::Bytes out(PALETTE_BYTES);
  for (std::size_t e = 0; e < 256; ++e) {
    const std::uint8_t* in = pal.data() + 3 * e;
    double h, s, v;
    rgb_to_hsv(in[0] / 255.0, in[1] / 255.0, in[2] / 255.0, h, s, v);
    h = core::floor_mod(h + dh, 1.0);
    double r, g, b;
    hsv_to_rgb(h, s, v, r, g, b);
    out[3 * e] = to_byte(r);
    out[3 * e + 1] = to_byte(g);
    out[3 * e + 2] = to_byte(b);
  }
  return out;
}

}  // namespace

// ---- Palettes -------------------------------------------------------------------------

const std::array<std::uint8_t, 256>& _QUANT_R() {
  static const auto t = make_table(_quant_r);
  return t;
}
const std::array<std::uint8_t, 256>& _QUANT_G() {
  static const auto t = make_table(_quant_g);
  return t;
}
const std::array<std::uint8_t, 256>& _QUANT_B() {
  static const auto t = make_table(_quant_b);
  return t;
}

// Colours move up one entry and their channels rotate: source colour 0 of (10, 20, 30) becomes
// entry 1 as qr[30], qg[10], qb[20]. Entry 0 stays black and entry 255 is fixed, so the last two
// source colours are not used.
core::Bytes _ui_palette(core::ByteView pal) {
  if (pal.size() < PALETTE_BYTES) throw core::DecodeError("palette holds fewer than 256 colours");
  const auto& qr = _QUANT_R();
  const auto& qg = _QUANT_G();
  const auto& qb = _QUANT_B();
  core::Bytes out(PALETTE_BYTES, 0);
  for (std::size_t i = 1; i <= 254; ++i) {
    const std::uint8_t* s = pal.data() + 3 * (i - 1);
    out[3 * i] = qr[s[2]];
    out[3 * i + 1] = qg[s[0]];
    out[3 * i + 2] = qb[s[1]];
  }
  out[765] = 240;
  out[766] = 244;
  out[767] = 240;
  return out;
}

core::Bytes _rotate_palette(core::ByteView pal, double degrees) {
  if (!std::isfinite(degrees)) throw core::ValueError("hue rotation must be a finite angle");
  if (degrees == 0.0) degrees = 0.0;  // one key for 0.0 and -0.0
  std::string key(core::as_chars(pal));
  // The angle's bytes have a fixed length at the end of the key, so palettes of different lengths
  // cannot collide. Angles are not reduced first: 30 and 390 are separate entries.
  key.append(reinterpret_cast<const char*>(&degrees), sizeof degrees);
  if (auto hit = memo().get(key)) return std::move(*hit);
  core::Bytes out;
  // No turn returns the palette as it is, whatever its length; the other two branches throw for
  // one that is too short, and nothing is memoised then.
  if (degrees == 0.0) {
    out.assign(pal.begin(), pal.end());
  } else if (degrees == UI_HUE_ROTATION) {
    out = _ui_palette(pal);
  } else {
    out = turn_hue(pal, degrees);
  }
  memo().put(std::move(key), out);
  return out;
}

namespace testing {
std::uint64_t palette_computations() {
  return memo().computed();
}
void reset_palette_memo() {
  memo().reset();
  // Colours prepared from a palette are cached outside this memo; raising the generation makes
  // those stale too.
  detail::colours_generation.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace testing

}  // namespace ks2::client::assets::vexa
