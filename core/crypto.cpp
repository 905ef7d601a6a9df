#include "core/crypto.h"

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
  return std::string(reinterpret_cast<const char*>(md), len);
}

std::string sha256_hex(std::string_view data) { return text::hex(sha256(data)); }

std::string random_bytes(std::size_t n) {
  std::string out(n, '\0');
  if (n > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
    throw Error("secure random source failed");
  }
  return out;
}

}  // namespace ks2::core::crypto
