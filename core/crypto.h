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

// PBKDF2 (RFC 8018) with HMAC-SHA-256: a key of `length` bytes, as raw bytes. Throws Error
// when OpenSSL fails or `iterations` or `length` is below 1.
std::string pbkdf2_sha256(std::string_view password, std::string_view salt, int iterations,
                          std::size_t length);
// Whether two byte strings are equal, in a time that does not depend on where they first
// differ (CRYPTO_memcmp); strings of different lengths are unequal.
bool equal_constant_time(std::string_view a, std::string_view b);

}  // namespace ks2::core::crypto
