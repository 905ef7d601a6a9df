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

// Presence records (0x03/0x50) left as one frame, each with the character it is about, in
// the order they were told.
struct Batch {
  std::vector<std::pair<std::int64_t, Body>> records;
  // Calls `f(body)` for each record `receiver` is told: every one but its own.
  template <class F>
  void each_for(std::int64_t receiver, F&& f) const {
    for (const auto& [about, body] : records)
      if (about != receiver) f(body);
  }
};

}  // namespace ks2::server::world
