#include "server/random.h"

#include <cstring>

#include "core/crypto.h"
#include "core/error.h"

namespace ks2::server {

namespace {

std::uint64_t draw_u64(SecureRandom& r) {
  const std::string b = r.bytes(8);
  if (b.size() != 8) throw core::Error("secure random source gave too few bytes");
  std::uint64_t v = 0;
  std::memcpy(&v, b.data(), 8);
  return v;
}

}  // namespace

std::string SecureRandom::bytes(std::size_t n) {
  return core::crypto::random_bytes(n);
}

double SecureRandom::random() {
  return static_cast<double>(draw_u64(*this) >> 11) * 0x1.0p-53;
}

std::uint64_t SecureRandom::below(std::uint64_t n) {
  if (n <= 1) return 0;
  // 2^64 mod n draws at the top of the range would favour the low values: drawn again.
  const std::uint64_t extra = (UINT64_MAX % n + 1) % n;
  const std::uint64_t limit = std::uint64_t{0} - extra;  // 2^64 - extra
  for (;;) {
    const std::uint64_t v = draw_u64(*this);
    if (extra == 0 || v < limit) return v % n;
  }
}

}  // namespace ks2::server
