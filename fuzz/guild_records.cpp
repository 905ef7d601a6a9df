// The guild's state, roster and result pushes from any bytes: nothing under their minimum
// lengths, never a failure, never more records or gods than the body holds.
#include <cstddef>
#include <cstdint>

#include "core/text.h"
#include "fuzz/check.h"
#include "rules/guilds/records.h"

namespace guilds = ks2::rules::guilds;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ks2::core::ByteView body{data, size};
  if (const auto state = guilds::parse_state(body)) {
    check(size >= guilds::STATE_HEAD && state->gods.size() <= size / 4);
    for (const auto& line : state->message) check(ks2::core::text::valid_utf8(line));
  }
  if (const auto roster = guilds::parse_roster(body))
    check(roster->members.size() + roster->applicants.size() <= size / guilds::MEMBER_RECORD);
  if (const auto result = guilds::parse_result(body)) check(ks2::core::text::valid_utf8(result->text));
  return 0;
}
