/*
 * Issues, checks and revokes the saved logins kept in an account's "tokens" array. The plain token
 * leaves issue_token() once as its return value, while the record gets its hash;
 * authenticate_token() hashes what the client sends and looks for that hash among the live
 * entries. All changes run inside the account store's edit calls, and a callback must set
 * `changed` when it altered the document.
 */
#include "server/auth/tokens.h"

#include "core/crypto.h"

namespace ks2::server::auth {

namespace {

// base64url without padding.
std::string base64url(std::string_view bytes) {
  static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::size_t i = 0;
  const auto at = [&](std::size_t k) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k]));
  };
  // Three bytes become four characters of six bits each. The 32 bytes of a token make ten such
  // groups and leave two bytes, which give three more: 40 + 3 = 43 characters.
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    for (int s = 18; s >= 0; s -= 6) out += ALPHABET[(v >> s) & 63];
  }
  if (bytes.size() - i == 1) {
    const std::uint32_t v = at(i) << 16;
    out += ALPHABET[(v >> 18) & 63];
    out += ALPHABET[(v >> 12) & 63];
  } else if (bytes.size() - i == 2) {
    const std::uint32_t v = at(i) << 16 | at(i + 1) << 8;
    for (int s = 18; s >= 6; s -= 6) out += ALPHABET[(v >> s) & 63];
  }
  return out;
}

bool live(const Json& entry, std::int64_t now) {
  // Age counts from the issue, not from the last use, so using a token does not prolong it. An
  // entry exactly TOKEN_TTL seconds old is already expired.
  return now - int_member(entry, "created") < TOKEN_TTL;
}

}  // namespace

std::string token_hash(std::optional<std::string_view> token) {
  return core::crypto::sha256_hex(token.value_or(""));
}

std::optional<std::string> issue_token(Accounts& a, std::optional<std::string_view> name) {
  const std::string k = key(name);
  const std::int64_t now = a.clock().seconds();
  return a.edit([&](Json& doc, bool& changed) -> std::optional<std::string> {
    Json* r = find(doc, k);
    if (!r) return std::nullopt;
    std::string token = base64url(a.random().bytes(32));
    Json kept = Json::array();
    if (const auto it = r->find("tokens"); it != r->end() && it->is_array())
      for (const auto& e : *it)
        if (e.is_object() && live(e, now)) kept.push_back(e);
    // New entries go at the end, so the front is the oldest and is what the limit removes: with
    // five live tokens, a sixth login drops the first.
    kept.push_back(Json{{"hash", token_hash(token)}, {"created", now}, {"used", now}});
    while (kept.size() > MAX_TOKENS) kept.erase(kept.begin());
    (*r)["tokens"] = std::move(kept);
    changed = true;
    return token;
  });
}

Answer authenticate_token(Accounts& a, std::optional<std::string_view> name,
                          std::optional<std::string_view> token) {
  // Checked before any hashing, so that an oversized text costs no work. A missing account, an
  // expired token and a wrong one get this same code, so the answer does not tell them apart.
  if (!client_text_ok(name) || !client_text_ok(token)) return {REFUSE_TOKEN, {}};
  const std::string k = key(name);
  const std::int64_t now = a.clock().seconds();
  const std::string want = token_hash(token);
  return a.edit_soon([&](Json& doc, bool& changed) -> Answer {
    Json* r = find(doc, k);
    if (!r) return {REFUSE_TOKEN, {}};
    const auto it = r->find("tokens");
    if (it == r->end() || !it->is_array()) return {REFUSE_TOKEN, {}};
    for (auto& e : *it) {
      if (!e.is_object() || !live(e, now)) continue;
      // The comparison takes the same time wherever the two hashes differ, so timing gives no hint
      // of a stored hash.
      if (!core::crypto::equal_constant_time(text_member(e, "hash"), want)) continue;
      e["used"] = now;
      changed = true;
      return {OK, *r};
    }
    return {REFUSE_TOKEN, {}};
  });
}

void revoke_tokens(Accounts& a, std::optional<std::string_view> name) {
  const std::string k = key(name);
  a.edit([&](Json& doc, bool& changed) {
    Json* r = find(doc, k);
    if (!r) return;
    const auto it = r->find("tokens");
    // With nothing to drop, `changed` stays unset.
    if (it == r->end() || !it->is_array() || it->empty()) return;
    *it = Json::array();
    changed = true;
  });
}

}  // namespace ks2::server::auth
