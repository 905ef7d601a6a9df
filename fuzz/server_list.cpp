// Feeds bytes as the servers.json document through the list and pick rules.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/net/servers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ks2::client::net::servers;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Nothing here catches, so an exception thrown on malformed bytes ends the run as a failure.
  const ks2::core::Json doc = parse_doc(text);
  const auto list = servers_in(doc);
  if (list.empty()) __builtin_trap();  // never empty
  for (const Server& s : list) {
    if (s.port == 0) __builtin_trap();
    // An absent fingerprint passes, but one that is present and empty traps.
    if (s.fingerprint && s.fingerprint->size() != 64) __builtin_trap();
  }
  const Server first = pick_in(doc, std::nullopt, std::nullopt);
  // back() relies on the empty-list trap above; the key passed is one read from this same
  // document.
  const Server named = pick_in(doc, list.back().key, "local");
  (void)first;
  (void)named;
  return 0;
}
