// A list capped by count and by bytes: what a peer pushes is kept oldest first, and a push
// that would pass either cap drops the oldest entries first (each push and each drop is
// O(1)). The lists of a session that keep what a server sends (answers waiting for a
// poll, fight messages, chat lines) are of this kind, so that no peer can make the client
// hold more than a fixed budget.
//
// The bytes of an entry are what entry_bytes(entry) answers, found by argument-dependent
// lookup beside the entry's type; texts and byte strings count their length, anything else
// its own size.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/seam.h"

namespace ks2::core {

namespace capped {

inline std::size_t entry_bytes(const std::string& s) {
  return sizeof(s) + s.size();
}
inline std::size_t entry_bytes(const std::vector<std::uint8_t>& b) {
  return sizeof(b) + b.size();
}
template <class A, class B>
std::size_t entry_bytes(const std::pair<A, B>& p);
// Anything without an entry_bytes of its own counts its own size.
template <class T>
std::size_t entry_bytes(const T&) {
  return sizeof(T);
}

struct Weigh {
  template <class T>
  std::size_t operator()(const T& v) const {
    return entry_bytes(v);
  }
};

template <class A, class B>
std::size_t entry_bytes(const std::pair<A, B>& p) {
  return Weigh{}(p.first) + Weigh{}(p.second);
}

}  // namespace capped

template <class T, std::size_t MaxCount, std::size_t MaxBytes>
class CappedList {
  static_assert(MaxCount > 0 && MaxBytes > 0);

 public:
  using value_type = T;
  using const_iterator = typename std::deque<T>::const_iterator;

  CappedList() = default;
  CappedList(std::initializer_list<T> items) {
    for (const T& v : items) push(v);
  }

  // Appends `entry` and drops the oldest entries until both caps hold; the number dropped.
  // An entry larger than the whole byte budget is dropped itself (it counts as one).
  std::size_t push(T entry) {
    const std::size_t cost = capped::Weigh{}(entry);
    if (cost > MaxBytes) return 1;
    std::size_t dropped = 0;
    while (!items_.empty() && (items_.size() >= MaxCount || bytes_ + cost > MaxBytes)) {
      drop_oldest();
      ++dropped;
    }
    bytes_ += cost;
    items_.push_back(std::move(entry));
    return dropped;
  }

  // Replaces the entry at `i` (oldest first) and drops the oldest entries until the byte
  // budget holds again; the number dropped.
  std::size_t set(std::size_t i, T value) {
    const std::size_t cost = capped::Weigh{}(value);
    bytes_ = bytes_ - capped::Weigh{}(items_[i]) + cost;
    items_[i] = std::move(value);
    std::size_t dropped = 0;
    while (bytes_ > MaxBytes && !items_.empty()) {
      drop_oldest();
      ++dropped;
    }
    return dropped;
  }

  // Whether `count` more entries weighing `bytes` together would be held with nothing
  // dropped.
  bool fits(std::size_t count, std::size_t bytes) const {
    return count <= MaxCount - items_.size() && bytes <= MaxBytes - bytes_;
  }

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  // The bytes the entries count for now (at most MaxBytes).
  std::size_t bytes() const { return bytes_; }
  const T& operator[](std::size_t i) const { return items_[i]; }
  KS2_TEST_SEAM const T& front() const { return items_.front(); }
  const T& back() const { return items_.back(); }
  KS2_TEST_SEAM const_iterator begin() const { return items_.begin(); }
  KS2_TEST_SEAM const_iterator end() const { return items_.end(); }

  void clear() {
    items_.clear();
    bytes_ = 0;
  }
  // The whole list, oldest first, leaving an empty one (the poll swap).
  std::vector<T> take_all() {
    std::vector<T> out(std::make_move_iterator(items_.begin()), std::make_move_iterator(items_.end()));
    clear();
    return out;
  }
  // The oldest entry, removed; nothing when the list is empty.
  std::optional<T> take_front() {
    if (items_.empty()) return std::nullopt;
    bytes_ -= capped::Weigh{}(items_.front());
    std::optional<T> out(std::move(items_.front()));
    items_.pop_front();
    return out;
  }

  friend bool operator==(const CappedList& a, const CappedList& b) { return a.items_ == b.items_; }
  friend bool operator==(const CappedList& a, const std::vector<T>& b) {
    return a.items_.size() == b.size() && std::equal(b.begin(), b.end(), a.items_.begin());
  }

 private:
  void drop_oldest() {
    bytes_ -= capped::Weigh{}(items_.front());
    items_.pop_front();
  }

  std::deque<T> items_;
  std::size_t bytes_ = 0;
};

}  // namespace ks2::core
