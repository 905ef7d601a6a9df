// The guild family's bodies from any bytes: the state, roster, result and request readers
// give nothing under their minimum lengths, never fail, never keep more records or gods
// than the body holds, and what they read writes back to a body that reads the same.
#include <cstddef>
#include <cstdint>

#include "core/text.h"
#include "fuzz/check.h"
#include "rules/guilds/records.h"
#include "rules/guilds/wire.h"

namespace guilds = ks2::rules::guilds;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ks2::core::ByteView body{data, size};
  if (const auto state = guilds::parse_state(body)) {
    check(size >= guilds::STATE_HEAD && state->gods.size() <= size / 4);
    for (const auto& line : state->message) check(ks2::core::text::valid_utf8(line));
    check(ks2::core::text::valid_utf8(state->name));
    if (state->id != 0 && state->balance && size <= guilds::FRAME_BODY_MAX) {
      const auto again = guilds::parse_state(guilds::state_body(*state));
      check(again && again->gods == state->gods && again->major == state->major &&
            again->balance == state->balance);
    }
  } else {
    check(size < guilds::STATE_HEAD);
  }
  if (const auto roster = guilds::parse_roster(body)) {
    check(roster->members.size() + roster->applicants.size() <= size / guilds::MEMBER_RECORD);
    if (size <= guilds::FRAME_BODY_MAX) {
      const auto again = guilds::parse_roster(guilds::roster_body(*roster));
      check(again && again->members.size() == roster->members.size() &&
            again->applicants.size() == roster->applicants.size());
    }
  } else {
    check(size < 8);
  }
  if (const auto result = guilds::parse_result(body)) {
    check(ks2::core::text::valid_utf8(result->text));
    check(guilds::parse_result(guilds::result_body(*result)) == result);
  }
  if (const auto request = guilds::parse_request(body)) {
    check(ks2::core::text::valid_utf8(request->text));
    check(guilds::parse_request(guilds::request_body(request->action, request->arg, request->text)) ==
          request);
  } else {
    check(size < 8);
  }
  return 0;
}
