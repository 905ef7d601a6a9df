// Digests and secure random bytes (OpenSSL's libcrypto).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ks2::core::crypto {

// The 32-byte SHA-256 digest of `data`, as raw bytes.
std::string sha256(std::string_view data);
// The same digest as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view data);
// `n` bytes from the operating system's secure random source. Throws Error on failure.
std::string random_bytes(std::size_t n);

}  // namespace ks2::core::crypto
