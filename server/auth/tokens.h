// Saved logins: a 43-character token handed to the client once, stored on the account only
// as its SHA-256, living TOKEN_TTL seconds from its issue, at most MAX_TOKENS per account.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/auth/passwords.h"

namespace ks2::server::auth {

// The 64 lower-case hex digits of the token's SHA-256 (nothing: of the empty text).
std::string token_hash(std::optional<std::string_view> token);
// A fresh token for the account `name` (the one a password login just let in), saved at
// once: expired entries dropped, the newest MAX_TOKENS kept. Nothing for no such account.
std::optional<std::string> issue_token(Accounts& a, std::optional<std::string_view> name);
// (OK, record) for a live token of the account, its use stamped through the delayed save;
// (REFUSE_TOKEN, nothing) for anything else.
Answer authenticate_token(Accounts& a, std::optional<std::string_view> name,
                          std::optional<std::string_view> token);
// Drops every saved login of the account, written at once (only when there was one); a
// missing account is no change. The operator's `devserver admin revoke-tokens`.
void revoke_tokens(Accounts& a, std::optional<std::string_view> name);

}  // namespace ks2::server::auth
