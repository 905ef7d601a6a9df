// The party state push of the world family (0x03/0x65), one builder and one reader, so that
// the server that writes it and the client that reads it share one layout:
//
//   u32 party id, u32 leader, u32 member count, the member rows (the leader first), then
//   u32 applicant count and the applicant rows. A row (ROW bytes): u32 character id, class,
//   gender, level, rebirths and body sprite, then the 16-byte GBK name field
//   (rules/charnames). Party id 0 is the empty form (leader 0, no rows) a character that is
//   in no party is sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "proto/records.h"

namespace ks2::rules::party {

inline constexpr std::size_t ROW = proto::PARTY_RECORD;
inline constexpr std::size_t HEAD = 16;  // id, leader, member count and the applicants' count
static_assert(ROW == 6 * 4 + 16);

struct Row {
  std::uint32_t id = 0;
  std::uint32_t cls = 0;
  std::uint32_t gender = 0;
  std::uint32_t level = 0;
  std::uint32_t reborn = 0;
  std::uint32_t file = 0;
  std::string name;
  friend bool operator==(const Row&, const Row&) = default;
};

struct State {
  std::uint32_t id = 0;
  std::uint32_t leader_id = 0;
  std::vector<Row> members;
  std::vector<Row> applicants;
  friend bool operator==(const State&, const State&) = default;
};

// The body of `state`; an id of 0 writes the empty form whatever the rest holds.
core::Bytes state_body(const State& state);
// Nothing under HEAD bytes; party id 0 reads as the empty state whatever follows. The rows
// are read as far as whole ones remain, never more than a count says; a body that ends
// before the applicants' count has no applicants. Never throws.
std::optional<State> read_state(core::ByteView body);

}  // namespace ks2::rules::party
