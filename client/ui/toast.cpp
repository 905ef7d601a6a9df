#include "client/ui/toast.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "client/gfx/surface.h"
#include "client/ui/text.h"
#include "core/arith.h"
#include "core/text.h"

namespace ks2::client::ui {

using namespace toast;

namespace {

constexpr std::string_view ELLIPSIS = "\u2026";

// `line` (already in the language) in pieces no wider than `width`, each as long as fits
// and at least one character.
std::vector<std::string> break_word(std::string_view line, int width) {
  std::vector<std::string> out;
  std::string rest(line);
  while (!rest.empty()) {
    const std::size_t n = core::text::length(rest);
    if (text::text_width(rest, text::SIZE_BODY, true) <= width) {
      out.push_back(std::move(rest));
      break;
    }
    std::size_t lo = 1, hi = n - 1;  // the longest prefix that fits lies in [lo, hi]
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo + 1) / 2;
      if (text::text_width(core::text::prefix(rest, mid), text::SIZE_BODY, true) <= width) {
        lo = mid;
      } else {
        hi = mid - 1;
      }
    }
    out.push_back(core::text::prefix(rest, lo));
    rest = core::text::substr(rest, lo);
  }
  return out;
}

}  // namespace

Point toast::box_place(int w, int h, const std::vector<SDL_Rect>& keep_clear) {
  constexpr int GAP = 6;  // between the box and what it keeps clear of
  const Point middle{CENTER.x - w / 2, CENTER.y - h / 2};
  const auto covers = [&](int y) {
    const SDL_Rect box{middle.x, y, w, h};
    return std::any_of(keep_clear.begin(), keep_clear.end(),
                       [&](const SDL_Rect& r) { return SDL_HasIntersection(&box, &r) == SDL_TRUE; });
  };
  if (!covers(middle.y)) return middle;
  std::optional<int> best;
  for (const SDL_Rect& r : keep_clear) {
    for (const int y : {r.y - GAP - h, r.y + r.h + GAP}) {
      if (y < 0 || y + h > VIEW_H || covers(y)) continue;
      if (!best || std::abs(y - middle.y) < std::abs(*best - middle.y)) best = y;
    }
  }
  return {middle.x, best.value_or(middle.y)};
}

void Toast::show(std::string_view line, std::optional<double> seconds, Colour ink, std::string_view align) {
  text_ = core::text::length(line) > TEXT_MAX ? core::text::prefix(line, TEXT_MAX) + std::string(ELLIPSIS)
                                              : std::string(line);
  left_ = seconds ? *seconds : std::numeric_limits<double>::infinity();
  ink_ = Colour{ink.r, ink.g, ink.b};
  align_ = std::string(align);
}

void Toast::update(double dt) {
  if (left_ > 0.0 && left_ < std::numeric_limits<double>::infinity()) left_ = std::max(0.0, left_ - dt);
}

void Toast::draw(SDL_Surface* surface) {
  if (!visible()) return;
  if (front_) {
    auto scope = text::front_face();
    _draw(surface);
  } else {
    _draw(surface);
  }
}

Toast::Layout Toast::_layout() const {
  // A text that fits is one line, measured and drawn through the language lookup. A
  // wrapped text comes back from the wrapper already translated, so its lines are
  // measured and drawn raw (translating them again could change them).
  Layout out;
  out.lines = {text_};
  if (text::text_width(text_) + 2 * PAD_X > MAX_W) {
    out.lines = text::wrap(text_, MAX_W - 2 * PAD_X);
    out.raw = true;
    if (out.lines.empty()) {
      out.lines = {text_};
      out.raw = false;
    }
  }
  // A word too wide for the interface is broken (the box would stand past both its edges,
  // the notice's start cut off).
  if (std::any_of(out.lines.begin(), out.lines.end(), [&](const std::string& l) {
        return text::text_width(l, text::SIZE_BODY, out.raw) + 2 * PAD_X > VIEW_W;
      })) {
    std::vector<std::string> pieces;
    for (const auto& l : out.lines) {
      const std::string shown = out.raw ? l : text::tr(l);
      if (text::text_width(shown, text::SIZE_BODY, true) + 2 * PAD_X <= VIEW_W) {
        pieces.push_back(shown);
        continue;
      }
      for (auto& piece : break_word(shown, MAX_W - 2 * PAD_X)) pieces.push_back(std::move(piece));
    }
    out.lines = std::move(pieces);
    out.raw = true;
  }
  out.step = text::font()->get_linesize() + LINE_GAP;
  // Lines past the interface's height (the box centred on CENTER) are left out; the last
  // kept says there is more.
  const int tallest = 2 * std::min(CENTER.y, VIEW_H - CENTER.y);
  const std::size_t most = static_cast<std::size_t>(1 + std::max(0, (tallest - BOX_H) / out.step));
  if (out.lines.size() > most) {
    out.lines.resize(most);
    std::string& last = out.lines.back();
    const std::string shown = out.raw ? last : text::tr(last);
    last = text::ellipsize(shown + std::string(ELLIPSIS), MAX_W - 2 * PAD_X, text::SIZE_BODY, true);
    out.raw = true;
  }
  int widest = 0;
  for (const auto& l : out.lines) widest = std::max(widest, text::text_width(l, text::SIZE_BODY, out.raw));
  out.w = std::max(BOX_W, widest + 2 * PAD_X);
  out.h = BOX_H + (static_cast<int>(out.lines.size()) - 1) * out.step;
  return out;
}

std::optional<SDL_Rect> Toast::box() const {
  if (!visible()) return std::nullopt;
  const auto measured = [this] {
    if (!front_) return _layout();
    auto scope = text::front_face();
    return _layout();
  };
  const Layout l = measured();
  const auto [x, y] = box_place(l.w, l.h, keep_clear_);
  return SDL_Rect{x, y, l.w, l.h};
}

void Toast::_draw(SDL_Surface* surface) {
  const Layout l = _layout();
  const std::vector<std::string>& lines = l.lines;
  const bool raw = l.raw;
  const int w = l.w, h = l.h, step = l.step;
  const int n = static_cast<int>(lines.size());

  auto box = gfx::make_surface({w, h}, true);
  gfx::fill(box.get(), {FILL.r, FILL.g, FILL.b, opaque_ ? Uint8{255} : FILL.a});
  const Uint32 rim = SDL_MapRGBA(box->format, RIM.r, RIM.g, RIM.b, RIM.a);
  SDL_Rect edges[4] = {{0, 0, w, 1}, {0, h - 1, w, 1}, {0, 0, 1, h}, {w - 1, 0, 1, h}};
  for (auto& e : edges) SDL_FillRect(box.get(), &e, rim);

  // Halves rounded down (the box is never narrower than BOX_W, so w and h are positive).
  const auto [x, y] = box_place(w, h, keep_clear_);
  gfx::blit_blend(box.get(), surface, x, y);

  const int top = n > 1 ? y + core::floor_div(BOX_H - step, 2) : y;
  for (int i = 0; i < n; ++i) {
    const SDL_Rect row = n == 1 ? SDL_Rect{x + PAD_X, y, w - 2 * PAD_X, BOX_H}
                                : SDL_Rect{x + PAD_X, top + i * step, w - 2 * PAD_X, step};
    text::blit_in(surface, row, lines[static_cast<std::size_t>(i)], ink_, text::SIZE_BODY, align_, 0, raw);
  }
}

}  // namespace ks2::client::ui
