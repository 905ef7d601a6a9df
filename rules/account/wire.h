// The pieces of the account messages that the client and the server both make or read:
// the short string field, the 68-byte login identity blob of an account name and the length
// of an e-mail code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"

namespace ks2::rules::account {

inline constexpr std::size_t IDENTITY_LEN = 68;
using Identity = std::array<std::uint8_t, IDENTITY_LEN>;

// The magic after the identity blob's four zero bytes.
inline constexpr std::string_view IDENTITY_MAGIC = "KS2CLNT0";

// The fixed development identity: the default of a new session and the blob of a blank
// account name. Four zero bytes, the magic, "plain-harness-pad-marker-7342-ab", 24 zeros.
extern const Identity DEV_IDENTITY;

// The 68-byte identity blob of an account name: the name trimmed and lower-cased, the
// first 56 lower-case hex digits of its SHA-256 as the tail; DEV_IDENTITY for a blank name.
Identity derive_identity(std::optional<std::string_view> account);

// The digits of an e-mail code (a verification's, a reset's): what the server draws and
// mails, and what the client's code field takes.
inline constexpr int EMAIL_CODE_DIGITS = 8;

// The longest text a short string field carries, in bytes.
inline constexpr std::size_t SHORT_STR_MAX = 255;

// One short string field: a length byte and the text's UTF-8 bytes, cut to its first 255
// bytes (a character the cut falls inside leaves its leading bytes at the end). Nothing
// and the empty text give one 0 byte.
core::Bytes pack_str(std::optional<std::string_view> s);
// Appends pack_str(s) to `out`.
void put_str(core::ByteWriter& out, std::optional<std::string_view> s);

// UTF-8 bytes as text, every ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(core::ByteView bytes);

// `count` short strings read from the front of `body`, each decoded with U+FFFD for a
// malformed sequence; nothing when the body ends before the last one is whole. Bytes after
// the last string are ignored.
std::optional<std::vector<std::string>> unpack_strs(core::ByteView body, std::size_t count);

// The account requests (0x10), each a run of short string fields in this order; the
// readers answer nothing when the body ends before the last field is whole, ignore bytes
// after it and never throw. A writer cuts each field as pack_str does.
//
//   0x10/0x03 LOGIN, 0x10/0x0D TOKEN_LOGIN  account, password or token, client version,
//                                           language code, device id
//   0x10/0x01 REGISTER                      account, e-mail, password, device id
//   0x10/0x05 VERIFY                        account, the mailed code
//   0x10/0x07 RESEND, 0x10/0x09 RESET_REQ   the account (a reset's: or its e-mail)
//   0x10/0x0B RESET                         account, the mailed code, the new password
//   0x10/0x0E TOKEN_ISSUE                   no body
struct LoginRequest {
  std::string account, secret, version, language, device;
  friend bool operator==(const LoginRequest&, const LoginRequest&) = default;
};
core::Bytes login_request_body(const LoginRequest& q);
std::optional<LoginRequest> read_login_request(core::ByteView body);

struct RegisterRequest {
  std::string account, email, password, device;
  friend bool operator==(const RegisterRequest&, const RegisterRequest&) = default;
};
core::Bytes register_request_body(const RegisterRequest& q);
std::optional<RegisterRequest> read_register_request(core::ByteView body);

struct VerifyRequest {
  std::string account, code;
  friend bool operator==(const VerifyRequest&, const VerifyRequest&) = default;
};
core::Bytes verify_request_body(const VerifyRequest& q);
std::optional<VerifyRequest> read_verify_request(core::ByteView body);

// A mailed code asked for: sent again (the account) or for a password reset (the account
// or its e-mail).
struct CodeAsk {
  std::string name;
  friend bool operator==(const CodeAsk&, const CodeAsk&) = default;
};
core::Bytes code_ask_body(const CodeAsk& q);
std::optional<CodeAsk> read_code_ask(core::ByteView body);

struct ResetRequest {
  std::string account, code, password;
  friend bool operator==(const ResetRequest&, const ResetRequest&) = default;
};
core::Bytes reset_request_body(const ResetRequest& q);
std::optional<ResetRequest> read_reset_request(core::ByteView body);

// The identity frame (0x02/0x00): the 68-byte blob as it is. The server reads nothing of it
// (the account its log-in let in names the roster), so it has no reader.
core::Bytes identity_body(const Identity& identity);

}  // namespace ks2::rules::account
