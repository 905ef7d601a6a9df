/*
 * Keeps two parallel tables in step: the staged rows and what the bag held for each at staging.
 * put, empty and clear change both together, while code that edits the rows directly must call
 * note to restore the match. recheck then compares the remembered stacks with the current bag and
 * yields the amounts to send.
 */
#include "client/ui/panels/bag/offer.h"

#include <algorithm>

namespace ks2::client::ui::panels::bag {

std::int64_t offer_count(std::string_view text, std::int64_t held) {
  std::int64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') continue;
    if (v > 1'000'000'000'000LL) break;
    v = v * 10 + (c - '0');
  }
  // Only an empty text defaults to 1 here; a typed "0" stays 0 until the last line raises it to 1.
  if (text.empty()) v = 1;
  return std::max<std::int64_t>(1, std::min(v, held));
}

std::int64_t digits_value(std::string_view text) {
  std::int64_t v = 0;
  for (const char c : text) {
    // Once the value reaches 100,000,000,000 further digits are ignored, so the result stays below
    // 1,000,000,000,000.
    if (c >= '0' && c <= '9' && v < 100'000'000'000LL) v = v * 10 + (c - '0');
  }
  return v;
}

bool type_offer_key(OfferRows& rows, std::string& gold, std::optional<int> focus, int gold_focus,
                    SDL_Keycode key, std::string_view typed, std::size_t digits, std::size_t gold_digits) {
  if (!focus) return false;
  // Tested before the row range, so gold_focus may be a number that is no row index.
  if (*focus == gold_focus) {
    auto next = edit_digits(gold, key, typed, gold_digits);
    if (!next) return false;
    gold = std::move(*next);
    return true;
  }
  if (*focus < 0 || *focus >= OFFER_ROWS) return false;
  const auto& row = rows.rows[static_cast<std::size_t>(*focus)];
  if (!row) return false;
  auto next = edit_digits(row->second, key, typed, digits);
  if (!next) return false;
  rows.set_text(*focus, std::move(*next));
  return true;
}

std::optional<int> box_at(std::span<const Rect> boxes, Point pos) {
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (low(boxes[i]).contains(pos)) return static_cast<int>(i);
  }
  return std::nullopt;
}

void OfferRows::clear() {
  rows.assign(OFFER_ROWS, std::nullopt);
  held.fill(std::nullopt);
}

std::optional<int> OfferRows::staged(std::uint32_t slot) const {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i] && rows[i]->first == slot) return static_cast<int>(i);
  }
  return std::nullopt;
}

std::optional<int> OfferRows::first_free() const {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i]) return static_cast<int>(i);
  }
  return std::nullopt;
}

int OfferRows::count() const {
  return static_cast<int>(
      std::count_if(rows.begin(), rows.end(), [](const StagedRow& r) { return r.has_value(); }));
}

namespace {

std::optional<Held> held_at(const Bag& bag, std::uint32_t slot) {
  const auto it = bag.find(slot);
  if (it == bag.end()) return std::nullopt;
  return Held{it->second.first, it->second.second};
}

}  // namespace

void OfferRows::put(int i, std::uint32_t slot, std::string text, const Bag& bag) {
  if (i < 0 || i >= OFFER_ROWS) return;
  rows[static_cast<std::size_t>(i)] = std::pair{slot, std::move(text)};
  // If the slot is not in the bag this stays empty, and recheck will drop the row.
  held[static_cast<std::size_t>(i)] = held_at(bag, slot);
}

void OfferRows::empty(int i) {
  if (i < 0 || i >= OFFER_ROWS) return;
  rows[static_cast<std::size_t>(i)].reset();
  held[static_cast<std::size_t>(i)].reset();
}

bool OfferRows::toggle(std::uint32_t slot, const Bag& bag) {
  if (const auto row = staged(slot)) {
    empty(*row);
    return true;
  }
  const auto free = first_free();
  if (!free) return false;
  put(*free, slot, "1", bag);
  return true;
}

void OfferRows::set_text(int i, std::string text) {
  if (i < 0 || i >= OFFER_ROWS || !rows[static_cast<std::size_t>(i)]) return;
  rows[static_cast<std::size_t>(i)]->second = std::move(text);
}

void OfferRows::note(const Bag& bag) {
  // Restores exactly three rows, so that every index below is also valid in held.
  rows.resize(OFFER_ROWS);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i]) {
      held[i].reset();
    } else if (!held[i]) {
      held[i] = held_at(bag, rows[i]->first);
    }
  }
}

OfferRows::Checked OfferRows::recheck(const Bag& bag) {
  Checked out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i]) continue;
    // Copied out because empty() below wipes the row it comes from.
    const std::uint32_t slot = rows[i]->first;
    const auto now = held_at(bag, slot);
    const auto& then = held[i];
    // A stack that grew still passes: staged at 10, it is kept at 12 but dropped at 8.
    if (!now || !then || now->type != then->type || now->qty < then->qty) {
      out.dropped.push_back(slot);
      empty(static_cast<int>(i));
      continue;
    }
    // The typed count is cut to the present quantity, so "50" against a stack of 12 sends 12.
    out.gifts.emplace_back(slot, offer_count(rows[i]->second, now->qty));
  }
  return out;
}

}  // namespace ks2::client::ui::panels::bag
