// The secure random source of the server-side rules: salts, codes and tokens. It is also a
// rules::rng::Source, whose draws below(n) are free of modulo bias.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "rules/common/rng.h"

namespace ks2::server {

class SecureRandom : public rules::rng::Source {
 public:
  // `n` bytes from the operating system's secure source. Throws core::Error on failure.
  virtual std::string bytes(std::size_t n);

  double random() override;
  // Rejection sampling over 64-bit draws: every value below `n` equally likely.
  std::uint64_t below(std::uint64_t n) override;
};

}  // namespace ks2::server
