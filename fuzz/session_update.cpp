// Arbitrary frames fed to Session::update, from any starting state: no crash, no hang,
// and the session's memory stays bounded (a fresh session per input).
//
// Input: one byte picks the starting state, then frames as (u8 operation, u16 sub-
// operation, u16 body length, body), the length cut to what is left.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "client/net/qkclient.h"
#include "client/net/session.h"
#include "core/log.h"
#include "fuzz/frame_feed.h"

using namespace ks2::client::net;

namespace {

QKClient& offline_client() {
  static QKClient* client = [] {
    ks2::core::log::set_level(spdlog::level::off);
    return new QKClient("127.0.0.1", 1);
  }();
  return *client;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  Session s(offline_client());
  s.state = static_cast<session::State>(1 + data[0] % 8);
  s.update(frame_feed(data, size, [](std::uint8_t op) { return std::uint16_t{op}; }));
  // Reading what the frames left must be safe too.
  (void)s.poll_rename_answers();
  (void)s.take_relocation();
  for (const auto& c : s.characters) (void)c.class_name();
  return 0;
}
