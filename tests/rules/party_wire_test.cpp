/*
 * Checks the party state's wire form by writing a State with state_body and reading it back with
 * read_state, or by cutting and forging the bytes. The row helper fixes the other figures, so
 * cases differ in ids and names alone. The literal 12 is the three u32 values ahead of the first
 * member row.
 */
#include "rules/party_wire.h"

#include <gtest/gtest.h>

#include "core/bytes.h"

namespace ks2::rules::party {
namespace {

Row row(std::uint32_t id, std::string name) {
  return {id, 2, 1, 40, 1, 7, std::move(name)};
}

// A state as the server writes it reads back the same on the client.
TEST(PartyState, RoundTrips) {
  struct Case {
    const char* what;
    State state;
    std::size_t size;
  };
  const Case cases[] = {
      {"the empty form", {}, HEAD},
      {"a leader alone", {.id = 5, .leader_id = 10, .members = {row(10, "Ab")}}, HEAD + ROW},
      {"members and an applicant",
       {.id = 5, .leader_id = 10, .members = {row(10, "Ab"), row(20, "Bo")}, .applicants = {row(40, "Cy")}},
       HEAD + 3 * ROW},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const core::Bytes body = state_body(c.state);
    EXPECT_EQ(body.size(), c.size);
    EXPECT_EQ(read_state(core::ByteView(body)), c.state);
  }
}

// Short bodies, counts beyond the body and a cut before the applicants' count.
TEST(PartyState, ReadsWholeRowsOnly) {
  const State two{.id = 5, .leader_id = 10, .members = {row(10, "Ab"), row(20, "Bo")}};
  const core::Bytes body = state_body(two);
  EXPECT_EQ(read_state(core::ByteView(body).first(HEAD - 1)), std::nullopt);
  const auto no_count = read_state(core::ByteView(body).first(12 + 2 * ROW));
  ASSERT_TRUE(no_count);
  EXPECT_EQ(no_count->members, two.members);
  EXPECT_TRUE(no_count->applicants.empty());
  // The second row is cut after 20 bytes, so it is dropped whole while the first still counts.
  const auto one = read_state(core::ByteView(body).first(12 + ROW + 20));
  ASSERT_TRUE(one);
  EXPECT_EQ(one->members.size(), 1u);
  core::ByteWriter huge;
  // The count claims 0xFFFFFFFF rows with one behind it, so the reader must stop at the bytes it
  // has.
  huge.u32(7).u32(10).u32(0xFFFFFFFF).bytes(core::ByteView(body).subspan(12, ROW));
  EXPECT_EQ(read_state(core::ByteView(huge.take()))->members.size(), 1u);
  core::ByteWriter none;
  // An id of zero reads as the empty state: leader 10 and the member count of 3 are not kept.
  none.u32(0).u32(10).u32(3).u32(0);
  EXPECT_EQ(read_state(core::ByteView(none.take())), State{});
}

}  // namespace
}  // namespace ks2::rules::party
