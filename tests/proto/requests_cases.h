// The shape the request codecs' tests share: a sample request, the bytes it goes out as,
// written out by hand, and what its reader makes of those bytes and of every shorter body.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "proto/messages.h"

namespace ks2::proto::requests::testing {

struct Case {
  std::string what;
  std::uint16_t op = 0, sub = 0;
  std::size_t size = 0;  // the shortest body the reader takes
  core::Bytes written;   // the sample as its writer puts it
  core::Bytes wire;      // the sample's bytes, byte by byte
  std::function<bool(core::ByteView)> reads_sample;
  std::function<bool(core::ByteView)> reads;
};

template <class T>
Case make_case(std::string what, std::uint16_t op, std::uint16_t sub, std::size_t size, const T& sample,
               core::Bytes (*write)(const T&), std::optional<T> (*read)(core::ByteView),
               std::initializer_list<std::uint8_t> wire) {
  return Case{std::move(what),
              op,
              sub,
              size,
              write(sample),
              core::Bytes(wire),
              [sample, read](core::ByteView b) { return read(b) == sample; },
              [read](core::ByteView b) { return read(b).has_value(); }};
}

// Each sample writes its wire bytes, they read back as the sample, every body shorter than
// the reader's size reads as nothing, and the reader's size is the shortest body the
// protocol's table gives its pair, which the router's row takes: a request's shortest body
// is written once, in the table, and held to its codec here. A pair of both directions has
// the shorter of its two readers there.
inline void check_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.written, c.wire);
    EXPECT_TRUE(c.reads_sample(core::ByteView(c.wire)));
    EXPECT_TRUE(c.reads_sample(core::ByteView(c.written)));
    for (std::size_t n = 0; n < c.size; ++n) EXPECT_FALSE(c.reads(core::ByteView(c.wire).first(n))) << n;
    EXPECT_TRUE(c.reads(core::ByteView(c.wire).first(c.size)));
    const Message* m = find_message(c.op, c.sub);
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m->direction, Direction::PUSH);
    if (m->direction == Direction::REQUEST) {
      EXPECT_EQ(m->min_body, c.size) << m->name;
    } else {
      EXPECT_LE(m->min_body, c.size) << m->name;
    }
  }
}

}  // namespace ks2::proto::requests::testing
