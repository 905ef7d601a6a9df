// The quest pushes (0x04/0x31, 0x34, 0x37, 0x38, 0x3E) and the short string from any
// bytes: tables no longer than the body can hold, and only the records reader fails
// (under 4 bytes) with its own error.
#include <cstddef>
#include <cstdint>

#include "client/net/session/pushes.h"
#include "core/error.h"
#include "core/text.h"
#include "fuzz/check.h"

using namespace ks2::client::net::session;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ks2::core::ByteView body{data, size};
  check(parse_quest_state(body).size() <= size / 12);
  if (const auto reward = parse_quest_reward(body)) check(reward->items.size() <= size / 8);
  try {
    for (const auto& [quest, rec] : parse_quest_records(body)) check(ks2::core::text::valid_utf8(rec.name));
  } catch (const ks2::core::DecodeError&) {
    check(size < 4);
  }
  for (const auto& [quest, pick] : parse_quest_picks(body)) check(pick.suspects.size() <= size / 4);
  check(parse_quest_treasure(body).size() <= size / 16);
  try {
    const auto [text, next] = _pstr(body, size > 0 ? data[0] % size : 0);
    check(ks2::core::text::valid_utf8(text) && next <= size + 256);
  } catch (const ks2::core::DecodeError&) {
    check(size == 0);
  }
  return 0;
}
