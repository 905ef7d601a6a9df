// Copies made from art frames (a frame shaded under cover, a frame in a war team's look),
// kept by the frame they were made from. An entry holds a reference on its frame, so the
// key's address is never another surface's while the entry lives. An entry whose reference
// is its frame's last (the art store let the frame go and nothing shows it) can never be
// asked for again: it goes at the next keep, and past the bounds the least recently used
// entries go (core::LruCache), so what stays follows the frames in use rather than every
// frame ever drawn.
//
// Main thread only.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "client/gfx/surface.h"
#include "core/lru.h"
#include "core/seam.h"

namespace ks2::client::world {

// The pixel bytes of a surface (its rows as held).
inline std::size_t pixel_bytes(const SDL_Surface* s) {
  return s ? static_cast<std::size_t>(s->pitch) * static_cast<std::size_t>(s->h) : 0;
}

// A hash of a tuple of hashable parts (or of one such part).
struct TupleHash {
  template <class Part>
  std::size_t operator()(const Part& part) const {
    return std::hash<Part>{}(part);
  }
  template <class... Parts>
  std::size_t operator()(const std::tuple<Parts...>& t) const {
    std::size_t h = 0;
    std::apply(
        [&h](const auto&... part) {
          ((h = h * 1000003u ^ std::hash<std::decay_t<decltype(part)>>{}(part)), ...);
        },
        t);
    return h;
  }
};

template <class Key, class Value, class Hash = TupleHash>
class FrameCopies {
 public:
  FrameCopies(std::size_t max_entries, std::size_t max_bytes) : entries_(max_entries, max_bytes) {}

  // The copy kept for `key`, now the most recently used, or null.
  const Value* find(const Key& key) {
    const Entry* e = entries_.find(key);
    return e ? &e->value : nullptr;
  }

  // Keeps `value`, made from `frame` and holding `bytes` of pixels, under `key`.
  const Value& keep(const Key& key, SDL_Surface* frame, Value value, std::size_t bytes) {
    entries_.erase_if([](const Key&, const Entry& e) { return e.frame->refcount <= 1; });
    return entries_.put(key, Entry{gfx::keep_alive(frame), std::move(value)}, bytes).value;
  }

  KS2_TEST_SEAM void clear() { entries_.clear(); }
  KS2_TEST_SEAM std::size_t size() const { return entries_.size(); }
  KS2_TEST_SEAM std::size_t bytes() const { return entries_.bytes(); }

 private:
  struct Entry {
    std::shared_ptr<SDL_Surface> frame;
    Value value;
  };
  core::LruCache<Key, Entry, Hash> entries_;
};

}  // namespace ks2::client::world
