/*
 * Wraps OpenSSL's hashing, key derivation, random source and comparison behind std::string values.
 * A failure that OpenSSL reports becomes a thrown Error, so no caller receives a half-filled
 * result.
 */
#include "core/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "core/error.h"
#include "core/text.h"

namespace ks2::core::crypto {

std::string sha256(std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr) != 1) {
    throw Error("SHA-256 failed");
  }
  // The digest is 32 raw bytes that may include NULs, so the length is given explicitly.
  return std::string(reinterpret_cast<const char*>(md), len);
}

std::string sha256_hex(std::string_view data) {
  return text::hex(sha256(data));
}

std::string random_bytes(std::size_t n) {
  std::string out(n, '\0');
  if (n > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
    throw Error("secure random source failed");
  }
  return out;
}

std::string pbkdf2_sha256(std::string_view password, std::string_view salt, int iterations,
                          std::size_t length) {
  if (iterations < 1 || length < 1) throw Error("PBKDF2: iterations and key length must be at least 1");
  // OpenSSL takes these lengths as int. Without the bound, the casts below could yield a negative
  // or shortened length, and a password length of -1 makes OpenSSL measure with strlen.
  constexpr std::size_t int_max = 0x7fffffff;
  if (password.size() > int_max || salt.size() > int_max || length > int_max)
    throw Error("PBKDF2: input too long");
  std::string out(length, '\0');
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                        iterations, EVP_sha256(), static_cast<int>(length),
                        reinterpret_cast<unsigned char*>(out.data())) != 1) {
    throw Error("PBKDF2 failed");
  }
  return out;
}

bool equal_constant_time(std::string_view a, std::string_view b) {
  // The lengths of stored hashes are public (64 digits); only the content is compared
  // in constant time.
  if (a.size() != b.size()) return false;
  // An ordinary comparison may stop at the first difference, so its duration would tell how much
  // of the content matched. Two empty strings are equal.
  return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace ks2::core::crypto
