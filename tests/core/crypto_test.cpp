/*
 * Compares the hashing and key derivation helpers with known answers, and checks random bytes and
 * equality by their properties. Digests and keys come back as raw bytes, so the expected values
 * are matched through their hex form.
 */
#include "core/crypto.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "core/text.h"

namespace ks2::core::crypto {
namespace {

TEST(Crypto, Sha256KnownVectorsAndRandomness) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256("abc").size(), 32u);
  EXPECT_EQ(random_bytes(16).size(), 16u);
  // Two equal 16-byte draws have a chance of 1 in 2^128, so a failure here means the generator
  // repeats itself.
  EXPECT_NE(random_bytes(16), random_bytes(16));
}

TEST(Crypto, Pbkdf2Sha256MatchesPublishedVectors) {
  struct Case {
    std::string password, salt;
    int iterations;
    std::size_t length;
    std::string key_hex;
  };
  // The rows vary the iteration count and the key length. A 64-byte key is longer than one 32-byte
  // SHA-256 output, so the last row also covers joining a second block.
  const Case cases[] = {
      {"password", "salt", 1, 32, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
      {"password", "salt", 2, 32, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
      {"password", "salt", 4096, 32, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
      // RFC 7914, section 11: a 64-byte key.
      {"passwd", "salt", 1, 64,
       "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
       "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text::hex(pbkdf2_sha256(c.password, c.salt, c.iterations, c.length)), c.key_hex)
        << c.iterations;
  // Zero iterations or a zero-length key is an error, not an empty result.
  EXPECT_THROW(pbkdf2_sha256("p", "s", 0, 32), Error);
  EXPECT_THROW(pbkdf2_sha256("p", "s", 1, 0), Error);
}

TEST(Crypto, ConstantTimeEquality) {
  EXPECT_TRUE(equal_constant_time("", ""));
  EXPECT_TRUE(equal_constant_time("abc", "abc"));
  EXPECT_FALSE(equal_constant_time("abc", "abd"));
  EXPECT_FALSE(equal_constant_time("abc", "ab"));
  // Both sides are three bytes long, so the contents must decide; the NUL is compared like any
  // other byte and does not end the text.
  EXPECT_FALSE(equal_constant_time(std::string("a\0c", 3), "abc"));
}

}  // namespace
}  // namespace ks2::core::crypto
