/*
 * Checks staged slots against the bag as it stands now, by item type, by lines record or by how
 * often a slot is staged. pin takes the snapshot that holds later compares; drop_changed does the
 * like for offer rows, using the stacks they remember. repaint is separate and covers parts of a
 * composed frame.
 */
#include "client/ui/panels/bag/staging.h"

#include <map>

#include "client/gfx/shapes.h"
#include "client/gfx/surface.h"

namespace ks2::client::ui::panels::bag {

namespace {

core::Json lines_at(const net::session::HolyBySlot* holy, std::uint32_t slot) {
  // A null table and a slot without an entry both give null, so holds treats them as equal.
  if (holy == nullptr) return nullptr;
  const auto it = holy->find(slot);
  return it == holy->end() ? core::Json(nullptr) : it->second;
}

}  // namespace

std::optional<Pin> pin(std::uint32_t slot, const Bag& bag, const net::session::HolyBySlot* holy) {
  const auto it = bag.find(slot);
  if (it == bag.end()) return std::nullopt;
  return Pin{slot, it->second.first, lines_at(holy, slot)};
}

bool holds(const Pin& p, const Bag& bag, const net::session::HolyBySlot* holy, bool lines) {
  const auto it = bag.find(p.slot);
  if (it == bag.end() || it->second.first != p.type) return false;
  return !lines || lines_at(holy, p.slot) == p.lines;
}

int drop_changed(OfferRows& rows, const Bag& bag) {
  int dropped = 0;
  std::map<std::uint32_t, std::uint32_t> seen;
  for (int i = 0; i < OFFER_ROWS; ++i) {
    const auto& row = rows.rows[static_cast<std::size_t>(i)];
    if (!row) continue;
    const auto it = bag.find(row->first);
    const auto& then = rows.held[static_cast<std::size_t>(i)];
    const bool same = it != bag.end() && then && then->type == it->second.first;
    // The row is counted only if its type still matches. A slot on three rows whose stack is now 2
    // loses the third; typed counts play no part.
    if (!same || ++seen[row->first] > it->second.second) {
      rows.empty(i);
      ++dropped;
    }
  }
  return dropped;
}

int times_staged(const OfferRows& rows, std::uint32_t slot) {
  int n = 0;
  for (const auto& row : rows.rows) {
    if (row && row->first == slot) ++n;
  }
  return n;
}

std::vector<std::int64_t> staged_slots(const OfferRows& rows) {
  std::vector<std::int64_t> out;
  for (const auto& row : rows.rows) {
    if (row) out.push_back(row->first);
  }
  return out;
}

}  // namespace ks2::client::ui::panels::bag

namespace ks2::client::ui::panels::bag {

void repaint(SDL_Surface* frame, Point at, std::span<const Rect> boxes) {
  if (frame == nullptr) return;
  gfx::Rgba fill{0, 0, 32, 231};
  if (at.x >= 0 && at.y >= 0 && at.x < frame->w && at.y < frame->h) {
    // Read before any box is painted, since a box may cover the sampled point.
    const gfx::Rgba p = gfx::pixel(frame, at.x, at.y);
    if (p.a >= 200) fill = p;
  }
  for (const Rect& r : boxes) gfx::fill_rect(frame, r.sdl(), fill);
}

}  // namespace ks2::client::ui::panels::bag
