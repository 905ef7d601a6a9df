// The body of a frame left for a player in play: bytes of its own, or bytes shared by every
// player one frame goes to (a presence record told to everyone on a map, a line to everyone
// in play), so that telling a thousand players copies a count, not the bytes, on the loop.
// Whoever takes it reads it as `core::Bytes`; moving it out copies only shared bytes. A
// `Batch` is many such bodies that stand as one frame for the players it is left for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/seam.h"

namespace ks2::server::world {

class Body {
 public:
  Body() = default;
  // Bytes of its own (a body for one player).
  Body(core::Bytes bytes) : own_(std::move(bytes)) {}  // NOLINT(google-explicit-constructor)
  Body(std::initializer_list<std::uint8_t> bytes) : own_(bytes) {}
  // Bytes every copy of the body shares from here on.
  static Body shared(core::Bytes bytes) {
    Body b;
    b.shared_ = std::make_shared<const core::Bytes>(std::move(bytes));
    return b;
  }
  // The same bytes, shared with this one from here on (a body of its own is made shared).
  Body share() {
    if (!shared_) *this = shared(std::exchange(own_, {}));
    return *this;
  }

  const core::Bytes& bytes() const { return shared_ ? *shared_ : own_; }
  // Its bytes are shared with other copies.
  bool is_shared() const { return shared_ != nullptr; }
  operator const core::Bytes&() const& { return bytes(); }  // NOLINT(google-explicit-constructor)
  operator core::ByteView() const { return bytes(); }       // NOLINT(google-explicit-constructor)
  // Taken whole: bytes of its own move, shared ones are copied.
  operator core::Bytes() && {  // NOLINT(google-explicit-constructor)
    if (shared_) return *shared_;
    return std::move(own_);
  }

  const std::uint8_t* data() const { return bytes().data(); }
  std::size_t size() const { return bytes().size(); }
  bool empty() const { return bytes().empty(); }
  KS2_TEST_SEAM core::Bytes::const_iterator begin() const { return bytes().begin(); }
  KS2_TEST_SEAM core::Bytes::const_iterator end() const { return bytes().end(); }
  std::uint8_t operator[](std::size_t i) const { return bytes()[i]; }
  friend bool operator==(const Body& a, const Body& b) { return a.bytes() == b.bytes(); }

 private:
  core::Bytes own_;
  std::shared_ptr<const core::Bytes> shared_;
};

// One map's presence flush: the newest record of each of its movers, made once with its
// whole frame (header and body, as it goes on the wire) and shared by every receiver's
// batch. Never changed once made, so any thread may read it.
struct Tick {
  struct Entry {
    std::int64_t about = 0;
    Body record;
    core::Bytes frame;
  };
  std::vector<Entry> entries;
};

// Presence records (0x03/0x50) left for one receiver as one frame, in the order they were
// told: entries of the flushes' ticks, or records of their own (an arrival of one who did
// not move). Made by the look of a flush on the presence thread, then changed only by the
// players in play on their loop while it waits for the receiver; once taken it is read,
// never changed again.
class Batch {
 public:
  // Calls `f(body)` for each record `receiver` is told: every one but its own.
  template <class F>
  void each_for(std::int64_t receiver, F&& f) const {
    for (const Item& i : items_)
      if (i.about != 0 && i.about != receiver) f(record(i));
  }
  // Appends the frames of those records to `out` as they go on the wire: a tick's entries
  // as the flush made them, none made again for each receiver.
  void frames_for(std::int64_t receiver, core::Bytes& out) const;
  KS2_TEST_SEAM std::size_t size() const { return items_.size(); }
  // The character the record at `at` is about (0: dropped).
  std::int64_t about(std::size_t at) const { return items_[at].about; }
  // Where the record at `at` comes from: a tick's entry, or (no tick) a body of its own.
  struct Source {
    const std::shared_ptr<const Tick>* tick = nullptr;
    std::uint32_t entry = 0;
    const Body* own = nullptr;
  };
  Source source(std::size_t at) const {
    const Item& i = items_[at];
    if (i.tick == OWN) return {nullptr, 0, &own_[i.entry]};
    return {&ticks_[i.tick], i.entry, nullptr};
  }

  // The players' side. Each returns or takes the place of one record in the batch.
  std::size_t add(const std::shared_ptr<const Tick>& tick, std::uint32_t entry);
  std::size_t add(std::int64_t about, Body record);
  void set(std::size_t at, const std::shared_ptr<const Tick>& tick, std::uint32_t entry);
  void set(std::size_t at, std::int64_t about, Body record);
  // The record at `at` is told no more (a departure of its character came after it).
  void drop(std::size_t at) { items_[at].about = 0; }

 private:
  static constexpr std::uint32_t OWN = 0xFFFFFFFFu;
  // The ticks a batch holds before it lets go of those none of its records come from.
  static constexpr std::size_t MAX_TICKS = 8;
  struct Item {
    std::int64_t about = 0;    // 0: dropped
    std::uint32_t tick = OWN;  // its tick in `ticks_`, or OWN: `own_[entry]`
    std::uint32_t entry = 0;
  };
  const Body& record(const Item& i) const {
    return i.tick == OWN ? own_[i.entry] : ticks_[i.tick]->entries[i.entry].record;
  }
  Item item(const std::shared_ptr<const Tick>& tick, std::uint32_t entry);
  std::vector<std::shared_ptr<const Tick>> ticks_;
  std::vector<Body> own_;
  std::vector<Item> items_;
};

}  // namespace ks2::server::world
