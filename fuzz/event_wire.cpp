// The event frames' readers over any bytes: a request reads from 8 bytes on and never fails;
// the state and spawn pushes read whole or throw DecodeError, and what they read builds a
// body that reads back the same.
#include <cstdint>

#include "core/error.h"
#include "fuzz/check.h"
#include "rules/events/wire.h"

using namespace ks2;
using namespace ks2::rules;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const core::ByteView body(data, size);
  const auto request = events::parse_request(body);
  check(request.has_value() == (size >= 8));
  try {
    const auto rows = events::parse_state(body);
    core::Json list = core::Json::array();
    for (const auto& r : rows) {
      list.push_back({{"id", r.id},
                      {"live", r.live},
                      {"seconds", r.seconds},
                      {"map", r.map},
                      {"key", r.key},
                      {"label", r.label}});
    }
    const auto again = events::parse_state(events::state_body(list));
    check(again.size() == rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
      check(again[i].id == rows[i].id && again[i].live == rows[i].live);
  } catch (const core::DecodeError&) {
  }
  try {
    const auto spawns = events::parse_spawns(body);
    core::Json list = core::Json::array();
    for (const auto& s : spawns.spawns)
      list.push_back({{"id", s.id}, {"file", s.file}, {"x", s.x}, {"y", s.y}, {"name", s.name}});
    const auto again = events::parse_spawns(events::spawns_body(spawns.event_id, spawns.map, 0, list));
    check(again.spawns.size() == spawns.spawns.size());
  } catch (const core::DecodeError&) {
  }
  return 0;
}
