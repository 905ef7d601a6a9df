/*
 * Pins the hello request's four bytes, its defaults and its shortest length, so that writer,
 * reader and message table agree.
 */
#include <gtest/gtest.h>

#include "core/bytes.h"
#include "proto/messages.h"
#include "proto/requests/hello.h"

namespace ks2::proto::requests {
namespace {

TEST(HelloRequest, HeadIsTheTablesShortest) {
  const Message* m = find_message(OP_HELLO, SUB_HELLO);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->min_body, HELLO_SIZE);
}

TEST(HelloRequest, RoundTripAndLayout) {
  struct Case {
    Hello hello;
    core::Bytes bytes;
  };
  // Each figure goes low byte first: 0x0201 leaves as 0x01, 0x02, which a swapped order would
  // fail.
  const Case cases[] = {
      {{}, {0x01, 0x00, 0x31, 0x00}},  // what the client sends: u16 1, u16 49
      {{0x0201, 0xFFFF}, {0x01, 0x02, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    const core::Bytes body = hello_body(c.hello);
    EXPECT_EQ(body, c.bytes);
    EXPECT_EQ(read_hello(body), c.hello);
  }
  EXPECT_EQ(hello_body(), (core::Bytes{0x01, 0x00, 0x31, 0x00}));
  // The same figures through both writers, so the fixed form cannot drift from hello_body.
  const auto fixed = hello_bytes({0x0201, 0xFFFF});
  EXPECT_EQ(core::Bytes(fixed.begin(), fixed.end()), hello_body({0x0201, 0xFFFF}));
}

TEST(HelloRequest, ShortBodiesReadAsNothing) {
  const core::Bytes whole = hello_body();
  // Starts at 0, so the empty body is refused too.
  for (std::size_t n = 0; n < HELLO_SIZE; ++n) {
    EXPECT_FALSE(read_hello(core::ByteView(whole.data(), n))) << n;
  }
  core::Bytes longer = whole;
  longer.push_back(9);
  EXPECT_EQ(read_hello(longer), Hello{});  // bytes past the figures are not read
}

}  // namespace
}  // namespace ks2::proto::requests
