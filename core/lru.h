// A cache that forgets what was used least recently once it holds more than a number of
// entries or more than a number of bytes (each entry's cost is given when it is stored).
// Not thread-safe: the owner guards it where threads share it.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <unordered_map>
#include <utility>

namespace ks2::core {

template <class Key, class Value, class Hash = std::hash<Key>, class Eq = std::equal_to<Key>>
class LruCache {
 public:
  LruCache(std::size_t max_entries, std::size_t max_bytes)
      : max_entries_(max_entries), max_bytes_(max_bytes) {}

  // The value stored under `key`, now the most recently used; nothing when absent.
  Value* find(const Key& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return &it->second->value;
  }

  // Stores `value` under `key` (replacing what was there) as the most recently used, then
  // forgets the least recently used entries until both bounds hold again; the new entry
  // itself always stays, even when it alone is over the byte bound.
  Value& put(Key key, Value value, std::size_t bytes) {
    if (auto it = index_.find(key); it != index_.end()) {
      bytes_ -= it->second->bytes;
      order_.erase(it->second);
      index_.erase(it);
    }
    order_.push_front(Entry{std::move(key), std::move(value), bytes});
    bytes_ += bytes;
    index_.emplace(order_.front().key, order_.begin());
    while (order_.size() > 1 && (order_.size() > max_entries_ || bytes_ > max_bytes_)) {
      bytes_ -= order_.back().bytes;
      index_.erase(order_.back().key);
      order_.pop_back();
    }
    return order_.front().value;
  }

  // Forgets every entry for which `dead(key, value)` holds; returns how many went.
  template <class Pred>
  std::size_t erase_if(Pred dead) {
    std::size_t gone = 0;
    for (auto it = order_.begin(); it != order_.end();) {
      if (!dead(std::as_const(it->key), std::as_const(it->value))) {
        ++it;
        continue;
      }
      bytes_ -= it->bytes;
      index_.erase(it->key);
      it = order_.erase(it);
      ++gone;
    }
    return gone;
  }

  void clear() {
    index_.clear();
    order_.clear();
    bytes_ = 0;
  }
  std::size_t size() const { return order_.size(); }
  std::size_t bytes() const { return bytes_; }

 private:
  struct Entry {
    Key key;
    Value value;
    std::size_t bytes;
  };
  std::size_t max_entries_;
  std::size_t max_bytes_;
  std::size_t bytes_ = 0;
  std::list<Entry> order_;
  std::unordered_map<Key, typename std::list<Entry>::iterator, Hash, Eq> index_;
};

}  // namespace ks2::core
