/*
 * Keeps log-in tokens and the last account name in one JSON file. Each public get, save or forget
 * loads the whole file, finds or changes an entry and writes the file back if something is to
 * change, so nothing of the store is held between calls; the only state in memory is the scope,
 * which goes into the keys. Keys are built from escaped parts, and a lookup may also try the
 * unescaped key of older files. Tokens pass through seal on the way in and open_value on the way
 * out. Errors in reading, writing or sealing are logged at debug level only.
 */
#include "client/net/tokens.h"

#include <openssl/evp.h>

#include <climits>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "client/platform/paths.h"
#include "client/platform/protect.h"
#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "core/text.h"

namespace ks2::client::net::tokens {

namespace {

constexpr std::string_view LAST = "_last";

std::mutex g_mu;
std::string g_scope;

auto logger() {
  return core::log::get("ks2.tokens");
}

// --- Keys -----------------------------------------------------------------------------

// Writes "%", ":" and a leading "_" of one key component as escapes, so that a
// component never holds the separator and never starts like the last-account entry.
std::string escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Only a leading "_" matters: "_last" becomes "%5flast", while "a_b" stays. "%" is escaped
    // too, or a name holding "%3a" itself would read back as ":".
    char c = s[i];
    if (c == '%') {
      out += "%25";
    } else if (c == ':') {
      out += "%3a";
    } else if (c == '_' && i == 0) {
      out += "%5f";
    } else {
      out += c;
    }
  }
  return out;
}

// The inverse of escape for the escapes it writes; nothing for any other "%".
std::optional<std::string> unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    std::string_view code = s.substr(i + 1, 2);
    if (code == "25") {
      out += '%';
    } else if (code == "3a") {
      out += ':';
    } else if (code == "5f") {
      out += '_';
    } else {
      return std::nullopt;
    }
    i += 2;
  }
  return out;
}

// Escaping back must give the same text. "a%5fb" opens to "a_b", which escapes to "a_b", so it is
// not a form that escape writes.
bool is_escaped_form(std::string_view component) {
  auto plain = unescape(component);
  return plain && escape(*plain) == component;
}

// True when `key` is a key this module writes now, for some scope and account.
bool is_current_form(std::string_view key) {
  std::vector<std::string> parts = core::text::split(key, ":");
  if (parts.size() > 2) return false;
  if (parts.size() == 2 && parts[0].empty()) return false;  // an empty scope has no colon
  for (std::size_t i = 0; i < parts.size(); ++i) {
    bool leaf = i + 1 == parts.size();
    // Only the last part may be the bare "_last"; as a scope it would have been escaped.
    if (leaf && parts[i] == LAST) continue;
    if (!is_escaped_form(parts[i])) return false;
  }
  return true;
}

std::string join_key(const std::string& scope, std::string_view leaf) {
  return scope.empty() ? std::string(leaf) : scope + ":" + std::string(leaf);
}

std::string account_name(std::string_view account) {
  return core::text::lower(core::text::strip(account));
}

// The key an older file holds an entry under, when it is not the current key and
// cannot be mistaken for another entry's current key.
std::optional<std::string> legacy(const std::string& current, std::string old) {
  // For account "50%" without a scope the current key is "50%25", and "50%" is no current form, so
  // it is tried as an old key. For "a:b" the old key "a:b" is also the current key of account "b"
  // in scope "a", so it is refused, or one account would read or drop another's token.
  if (old == current || is_current_form(old)) return std::nullopt;
  return old;
}

std::optional<std::string> legacy_key(std::string_view account) {
  return legacy(_key(account), join_key(scope(), account_name(account)));
}

std::optional<std::string> legacy_last_key() {
  return legacy(_last_key(), join_key(scope(), LAST));
}

// The entry under `key`, else under `old`; nothing when neither is present.
const core::Json* find(const core::Json& store, const std::string& key,
                       const std::optional<std::string>& old) {
  // The answer points into store, so it holds only while store lives and is not changed.
  if (auto it = store.find(key); it != store.end()) return &*it;
  if (old) {
    if (auto it = store.find(*old); it != store.end()) return &*it;
  }
  return nullptr;
}

// Drops the entries under `key` and `old`; true when one was there.
bool erase(core::Json& store, const std::string& key, const std::optional<std::string>& old) {
  bool dropped = store.erase(key) > 0;
  // The erase stands left of ||, so the old entry goes even when the current one was already
  // dropped.
  if (old) dropped = store.erase(*old) > 0 || dropped;
  return dropped;
}

// --- Stored token values --------------------------------------------------------------

const unsigned char* uc(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

std::string base64_encode(std::string_view bytes) {
  // EVP_EncodeBlock adds a terminating NUL, hence the one extra byte that resize then cuts: 5
  // bytes need 4 * 2 + 1 = 9, and 8 remain.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), uc(bytes),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

bool is_base64_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Strict base64 (padded, no white space); nothing for anything else.
std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0 || text.size() > static_cast<std::size_t>(INT_MAX / 2)) return std::nullopt;
  std::size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  // EVP_DecodeBlock itself tolerates white space around the text, so the strict rule is enforced
  // beforehand.
  for (std::size_t i = 0; i + pad < text.size(); ++i) {
    if (!is_base64_char(text[i])) return std::nullopt;
  }
  std::string out(text.size() / 4 * 3, '\0');
  int n =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()), uc(text), static_cast<int>(text.size()));
  // The decoder counts each "=" as a zero byte: "QUI=" gives 3 bytes, of which the last is
  // padding, so 2 are kept.
  if (n < 0 || static_cast<std::size_t>(n) < pad) return std::nullopt;
  out.resize(static_cast<std::size_t>(n) - pad);
  return out;
}

// A token that cannot be protected is not stored at all, rather than stored plain.
std::optional<std::string> seal(std::string_view token) {
  try {
    return std::string(PROTECTED_PREFIX) + base64_encode(platform::protect(token));
  } catch (const std::exception& e) {
    logger()->debug("cannot protect a token: {}", e.what());
    return std::nullopt;
  }
}

// The plain token of a stored value: a protected value opened, a plain one as it is.
std::optional<std::string> open_value(const core::Json* value) {
  if (!value || !value->is_string()) return std::nullopt;
  const auto& text = value->get_ref<const std::string&>();
  std::optional<std::string> token = text;
  if (core::text::starts_with(text, PROTECTED_PREFIX)) {
    auto blob = base64_decode(std::string_view(text).substr(PROTECTED_PREFIX.size()));
    token = blob ? platform::unprotect(*blob) : std::nullopt;
  }
  if (!token || token->empty()) return std::nullopt;
  return token;
}

}  // namespace

fs::path store_path() {
  if (const char* v = std::getenv("KS2_TOKEN_STORE"); v && *v) return v;
  return paths::user_dir() / "tokens.json";
}

std::string scope() {
  std::lock_guard lock(g_mu);
  return g_scope;
}

void set_scope(std::string s) {
  std::lock_guard lock(g_mu);
  g_scope = std::move(s);
}

std::string _key(std::string_view account) {
  return join_key(escape(scope()), escape(account_name(account)));
}

std::string _last_key() {
  return join_key(escape(scope()), LAST);
}

core::Json _load() {
  try {
    auto doc = core::try_read_json_file(store_path());
    if (doc && doc->is_object()) return std::move(*doc);
  } catch (const std::exception& e) {
    logger()->debug("token store unreadable: {}", e.what());
  }
  return core::Json::object();
}

void _write(const core::Json& store) {
  try {
    core::write_atomic(store_path(), core::dump_json(store, {.indent = 2, .ascii = true}), {.mode = 0600});
  } catch (const std::exception& e) {
    logger()->debug("token store not written: {}", e.what());
  }
}

std::optional<std::string> get(std::string_view account) {
  core::Json store = _load();
  return open_value(find(store, _key(account), legacy_key(account)));
}

void save(std::string_view account, std::string_view token) {
  if (token.empty()) return;
  // Sealed before the file is touched, so a failure leaves the earlier entry as it was.
  auto sealed = seal(token);
  if (!sealed) return;
  core::Json store = _load();
  std::string key = _key(account);
  // The old key goes in the same write that adds the new one, so the account does not end up under
  // both.
  if (auto old = legacy_key(account)) store.erase(*old);
  store[key] = *sealed;
  _write(store);
}

void forget(std::string_view account) {
  core::Json store = _load();
  if (erase(store, _key(account), legacy_key(account))) _write(store);
}

std::string last_account() {
  core::Json store = _load();
  const core::Json* value = find(store, _last_key(), legacy_last_key());
  // A last-account entry that is not a string reads as none.
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

void set_last(std::string_view account) {
  core::Json store = _load();
  if (auto old = legacy_last_key()) store.erase(*old);
  store[_last_key()] = core::text::strip(account);
  _write(store);
}

void forget_last() {
  core::Json store = _load();
  if (erase(store, _last_key(), legacy_last_key())) _write(store);
}

}  // namespace ks2::client::net::tokens
