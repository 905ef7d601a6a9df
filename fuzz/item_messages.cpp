// The item messages' own readers on any bytes: the own stall, the seated gems and the
// piece tail from an offset the input picks (up to the top of the 64-bit range). No
// crash, no hang, and nothing read that the body does not hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "client/net/session/bodies.h"
#include "rules/crafting_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace session = ks2::client::net::session;
  const ks2::core::ByteView body(data, size);

  if (const auto mine = session::parse_vendor_mine(body)) {
    if (!mine->qtys || mine->qtys->size() > mine->items.size()) std::abort();
    if ((mine->items.size() + mine->pets.size()) * 8 > size) std::abort();
  }

  const auto [bag, worn] = ks2::rules::gems::parse_sockets(body);
  if (worn.size() > 7 || (bag.size() + worn.size()) * 16 > size) std::abort();

  std::uint64_t offset = 0;
  if (size >= 8) offset = ks2::core::load_u64(data);
  (void)session::parse_piece_tail(body, offset);
  (void)session::parse_piece_tail(body, size >= 1 ? data[0] : 0);
  (void)session::parse_vault(body);
  return 0;
}
