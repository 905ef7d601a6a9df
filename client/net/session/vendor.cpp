// Vendor stalls: the four requests (0x03/0xD0 to 0xD4). Their answers are pushes of the
// world family (session_world.cpp).
#include <algorithm>

#include "client/net/session.h"
#include "client/net/session/social.h"

namespace ks2::client::net::session {

// The body is built inside the callback, so an encoding error thrown there becomes _request's
// logged false.
bool Session::vendor_open(std::string_view name, const std::vector<VendorListing>& listed,
                          const std::vector<VendorPet>& pets) {
  return _request("the shop opening", OP_WORLD, SUB_VENDOR_OPEN, [&] { return vendor_open_body(name, listed, pets); });
}

// Closing needs no arguments, so the body is empty.
bool Session::vendor_close() {
  return _request("the shop closing", OP_WORLD, SUB_VENDOR_CLOSE, [] { return core::Bytes{}; });
}

// The body is the seller id alone, as one u32; a negative id is refused and nothing is sent.
bool Session::vendor_browse(std::int64_t seller_id) {
  return _request("the shop browse", OP_WORLD, SUB_VENDOR_BROWSE,
                  [&] { return core::ByteWriter().u32(exact_u32(seller_id, "seller id")).take(); });
}

bool Session::vendor_buy(std::int64_t seller_id, std::int64_t kind, std::int64_t key, std::int64_t qty) {
  return _request("the shop purchase", OP_WORLD, SUB_VENDOR_BUY, [&] {
    core::ByteWriter w;
    w.u32(exact_u32(seller_id, "seller id")).u32(exact_u32(kind, "purchase kind")).u32(exact_u32(key, "listing key"));
    // Zero and negative quantities are raised to 1 before the range check, so only one above
    // 4294967295 is refused: -3 buys 1, 5 stays 5.
    w.u32(exact_u32(std::max<std::int64_t>(1, qty), "quantity"));
    return w.take();
  });
}

}  // namespace ks2::client::net::session
