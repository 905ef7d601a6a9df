// Saved log-in tokens: one long-lived token per account and server, so that a player
// who logged in once with "Remember me" need not type the password again, plus the
// last account submitted with "Remember me" on, per server.
//
// The store is one JSON object in tokens.json (file mode 0600). Its members are keyed
// by the run's server scope and the account name; token values are kept protected
// ("enc1:" and the base64 of a platform::protect blob), last-account entries plain.
// Every operation reads the file afresh and replaces it whole; a missing or unreadable
// file means nothing is saved, and a failed write is dropped. Called from the main
// thread only.
//
// Keys. An account's key is its name trimmed and lower-cased, after the scope and a
// colon when the scope is not empty; the last-account key is "_last", after the scope
// and a colon likewise. Within the scope and the name, "%", ":" and a leading "_" are
// written as "%25", "%3a" and "%5f", so that no name can reach another scope's entry or
// the last-account entry. Names without those characters keep the keys that older
// files used; an entry an older file holds under the unescaped form is still read, and
// is dropped when that account's entry is next written.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace ks2::client::net::tokens {

namespace fs = std::filesystem;

// The prefix of a protected token value in the file.
inline constexpr std::string_view PROTECTED_PREFIX = "enc1:";

// The store file, the design's `STORE`: $KS2_TOKEN_STORE when set and not empty, else
// tokens.json in the user folder. Worked out afresh on each call, so that a setup that moves
// the variable (the tests' user folders) moves the store with it.
fs::path store_path();

// The scope of this run's server (the server entry's key when it has a fingerprint,
// else empty); set once at start-up. The design's `SCOPE`.
std::string scope();
void set_scope(std::string scope);

// The token saved for `account` on this scope's server; nothing when none is saved,
// the saved value is empty, or it cannot be opened.
std::optional<std::string> get(std::string_view account);
// Saves `token` for `account`, replacing any earlier one; nothing at all happens when
// the token is empty.
void save(std::string_view account, std::string_view token);
// Drops the token of `account`; writes only when there was one.
void forget(std::string_view account);

// The last account of this scope's server, or the empty text.
std::string last_account();
// Keeps `account` (trimmed, case kept) as the last account; always writes.
void set_last(std::string_view account);
// Drops the last account; writes only when there was one.
void forget_last();

// The steps below: the whole store (an empty object when unreadable), writing it back,
// and the keys of an account and of the last account under the current scope.
core::Json _load();
void _write(const core::Json& store);
std::string _key(std::string_view account);
std::string _last_key();

}  // namespace ks2::client::net::tokens
