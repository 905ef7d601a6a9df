// Per-user data protection, standing in for what Windows offers to keep a secret at
// rest: a value protected here opens only for the same user on the same machine.
//
// The secret is a 32-byte key in the file "protect.key" (0600) in the program's private
// configuration folder (0700), made on first use. Values are sealed with AES-256-GCM;
// a protected blob is
//   version byte (1) | 12-byte random nonce | ciphertext | 16-byte tag
// with the version byte also authenticated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ks2::client::platform {

namespace fs = std::filesystem;

inline constexpr std::uint8_t PROTECT_VERSION = 1;
inline constexpr std::size_t PROTECT_KEY_LEN = 32;
inline constexpr std::size_t PROTECT_NONCE_LEN = 12;
inline constexpr std::size_t PROTECT_TAG_LEN = 16;

// The key file; worked out afresh on each call.
fs::path protect_key_path();

// Seals `plain`. Makes the key on first use, race-free between processes. Throws
// core::Error when no key can be read or made, or the cipher fails.
std::string protect(std::string_view plain);

// Opens a blob made by protect(); nothing when it does not open (no key, another key,
// an unknown version, a tampered or truncated blob). Never makes a key.
std::optional<std::string> unprotect(std::string_view blob);

}  // namespace ks2::client::platform
