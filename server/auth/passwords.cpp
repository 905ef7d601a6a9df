/*
 * Turns passwords into salted hashes, checks passwords against them, and changes the account
 * records that hold them. The records are JSON objects in one document reached through Accounts:
 * `read` serves the lookups, and `edit` runs a callback that sets `changed` when it has altered
 * something. Costly work comes late: a registration or a password change goes through its cheap
 * refusals, then the hash, then the edit. Player and developer registrations share one path and
 * differ only by its flags. Accounts are found by the key of their name, while their characters
 * are filed under a separate roster key.
 */
#include "server/auth/passwords.h"

#include "core/crypto.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/account/wire.h"
#include "rules/gm.h"

namespace ks2::server::auth {

namespace {

std::string text_of(std::optional<std::string_view> s) {
  return std::string(s.value_or(""));
}

std::string quoted(const std::string& s) {
  return "'" + s + "'";
}

}  // namespace

std::string hash_password(std::string_view password, std::string_view salt, int iterations) {
  return core::text::hex(core::crypto::pbkdf2_sha256(password, salt, iterations, 32));
}

bool check_password(const Json& record, std::optional<std::string_view> password) {
  if (!record.is_object()) return false;
  const auto salt = record.find("salt");
  const auto hash = record.find("hash");
  // Both fields must be present as strings before anything is derived; a damaged record refuses
  // the login instead of throwing.
  if (salt == record.end() || hash == record.end() || !salt->is_string() || !hash->is_string()) return false;
  const std::optional<std::string> raw = core::text::unhex(salt->get<std::string>());
  if (!raw) return false;
  std::int64_t iterations = ITERATIONS;
  // A missing, null or zero count means the default ITERATIONS; another type refuses. A negative
  // count is kept here, so that the range check below refuses it.
  if (const auto it = record.find("iterations"); it != record.end() && !it->is_null()) {
    if (!it->is_number_integer()) return false;
    const std::int64_t n = it->get<std::int64_t>();
    if (n != 0) iterations = n;
  }
  // The range is checked on the 64-bit value before the cast to int, and before the hash, so that
  // a damaged record can't make one login run for an unbounded time.
  if (iterations < 1 || iterations > ITERATIONS_CAP) {
    core::log::get("ks2.auth")
        ->warn("account {}: iteration count {} refused", int_member(record, "id"), iterations);
    return false;
  }
  if (!client_text_ok(password)) return false;
  const std::string got = hash_password(password.value_or(""), *raw, static_cast<int>(iterations));
  // Compares hex text with hex text: the derived side is 64 lower-case digits, so a stored hash in
  // upper case would never match.
  return core::crypto::equal_constant_time(got, hash->get<std::string>());
}

namespace {

// The identity is a block of raw bytes; viewed as characters, it becomes two hex digits for each
// byte.
std::string identity_hex_of(std::string_view text) {
  const rules::account::Identity id = rules::account::derive_identity(text);
  return core::text::hex(std::string_view(reinterpret_cast<const char*>(id.data()), id.size()));
}

// The roster key a new account of `name` files its characters under: the name's own
// identity, unless an account of that name was deleted before; then one made of the name
// and the new account's id (a line break no name holds between them), which no name and
// no other account derives, so that nothing the old account left can reach the new one.
std::string new_roster_key(const Json& doc, std::string_view name, std::int64_t id) {
  // For a name Mira and id 42: if Mira's own identity is on the retired list, the key comes from
  // Mira, a line break and 42; otherwise it is Mira's own. A missing list, or one that is not an
  // array, counts as no retired names.
  std::string own = identity_hex_of(name);
  const auto retired = doc.find(RETIRED_ROSTERS);
  if (retired == doc.end() || !retired->is_array()) return own;
  for (const Json& k : *retired)
    if (k.is_string() && k.get_ref<const std::string&>() == own)
      return identity_hex_of(std::string(name) + "\n" + std::to_string(id));
  return own;
}

}  // namespace

// The kept member must win over the name: for an account registered under a retired name, deriving
// from the name would give back the deleted account's key. An empty or non-string member counts as
// absent.
std::string roster_key(const Json& record) {
  const auto kept = record.find(ROSTER_FIELD);
  if (kept != record.end() && kept->is_string() && !kept->get_ref<const std::string&>().empty())
    return kept->get<std::string>();
  const auto it = record.find("name");
  return identity_hex_of(it != record.end() && it->is_string() ? it->get<std::string>() : "");
}

// The hash is taken over the raw salt bytes, while the record stores them as hex; check_password
// decodes them before it hashes, so both sides must keep to the raw form.
Hashed new_hash(SecureRandom& random, std::string_view password, int iterations) {
  Hashed h;
  h.salt = random.bytes(SALT_BYTES);
  h.hash = hash_password(password, h.salt, iterations);
  return h;
}

// Counts bytes, not characters; a text of exactly CLIENT_TEXT_MAX passes, and so does an absent
// one, which callers treat as empty.
bool client_text_ok(std::optional<std::string_view> s) {
  return !s || s->size() <= CLIENT_TEXT_MAX;
}

// `iterations` must be the count `h` was made with, since check_password derives again with the
// stored one; a mismatch would lock the account out.
void store_hash(Json& record, const Hashed& h, int iterations) {
  record["salt"] = core::text::hex(h.salt);
  record["hash"] = h.hash;
  record["iterations"] = iterations;
  record["tokens"] = Json::array();
}

namespace {

// Whether the stored account `r` is one never verified that lapsed at `now`.
bool lapsed(const Json& r, std::int64_t now) {
  // Only a boolean true counts as verified. An account without an integer `created` never lapses.
  // One made at second 1000 lapses at 87400 (1000 + 86400), and at 87399 still holds its name.
  const auto v = r.find("verified");
  if (v != r.end() && v->is_boolean() && v->get<bool>()) return false;
  const auto made = r.find("created");
  return made != r.end() && made->is_number_integer() && made->get<std::int64_t>() + UNVERIFIED_LAPSE <= now;
}

std::optional<int> refusal_of(Accounts& a, std::string_view name, std::string_view email,
                              std::optional<std::string_view> password, bool developer) {
  // The order decides which code a request with several faults gets: name, taken, e-mail,
  // password. The name is validated before its key is made and looked up.
  if (!valid_name(name)) return REFUSE_NAME;
  const std::string k = key(name);
  const std::int64_t now = a.clock().seconds();
  const bool taken = a.read([&](const Json& doc) {
    const auto held = doc["accounts"].find(k);
    return held != doc["accounts"].end() && !lapsed(*held, now);
  });
  if (taken || (!developer && rules::gm::listed_name(name))) return REFUSE_TAKEN;
  if (!valid_email(email)) return REFUSE_EMAIL;
  if (!valid_password(password)) return REFUSE_PASSWORD;
  return std::nullopt;
}

// A player's registration refused before any hash: its code and, where the code's text says
// too little, its own words.
std::optional<Answer> registration_refused(Accounts& a, std::string_view name, std::string_view email,
                                           std::optional<std::string_view> password, bool developer) {
  // The address search goes through the accounts one by one, so it runs only once the cheaper
  // checks have passed.
  if (const auto refusal = refusal_of(a, name, email, password, developer)) return Answer{*refusal, {}};
  // One address opens one account's codes, the operator's accounts as a player's.
  if (!developer && email_held(a, name, email)) return Answer{REFUSE_EMAIL, {}, std::string(EMAIL_HELD_LINE)};
  return std::nullopt;
}

Answer make_account(Accounts& a, std::optional<std::string_view> name_in,
                    std::optional<std::string_view> email_in, std::optional<std::string_view> password,
                    bool verified, const std::optional<Hashed>& hashed, bool developer) {
  // Sizes are checked on the texts as they came, before trimming copies them; an overlong e-mail
  // or password is answered with REFUSE_NAME too.
  if (!client_text_ok(name_in) || !client_text_ok(email_in) || !client_text_ok(password))
    return {REFUSE_NAME, {}};
  const std::string name = core::text::strip(text_of(name_in));
  const std::string email = core::text::strip(text_of(email_in));
  if (auto refusal = registration_refused(a, name, email, password, developer)) return std::move(*refusal);
  // A hash made beforehand must have used the iteration count in the settings, because that is the
  // count written to the record below.
  const Hashed h = hashed ? *hashed : new_hash(a.random(), password.value_or(""), a.settings().iterations);
  const std::int64_t now = a.clock().seconds();
  const std::string k = key(name);
  Json record = a.edit([&](Json& doc, bool& changed) {
    // A name held by an account never verified within its time is free: the old one goes.
    if (const auto held = doc["accounts"].find(k); held != doc["accounts"].end() && lapsed(*held, now)) {
      // Logged before the erase, which leaves `held` pointing at nothing.
      core::log::get("ks2.auth")
          ->info("account id={} name={} lapsed unverified; its name is registered afresh",
                 held->value("id", std::int64_t{0}), quoted(held->value("name", std::string())));
      doc["accounts"].erase(k);
    }
    const std::int64_t id = doc["next_id"].get<std::int64_t>();
    Json r = Json::object();
    r["id"] = id;
    r["name"] = name;
    r["email"] = email;
    r["salt"] = core::text::hex(h.salt);
    r["hash"] = h.hash;
    r["iterations"] = a.settings().iterations;
    r["verified"] = verified;
    r["created"] = now;
    r["verified_at"] = verified ? Json(now) : Json(nullptr);
    // The field is written only when the key differs from the one the name gives; roster_key
    // derives it in the other case.
    if (std::string kept = new_roster_key(doc, name, id); kept != identity_hex_of(name))
      r[ROSTER_FIELD] = std::move(kept);
    if (developer) r[DEVELOPER_FIELD] = true;
    // The counter only moves forward here, so the id of a lapsed account that was erased is not
    // given to its successor.
    doc["next_id"] = id + 1;
    doc["accounts"][k] = r;
    changed = true;
    return r;
  });
  core::log::get("ks2.auth")
      ->info("registered {}account id={} name={} verified={}", developer ? "the developer " : "",
             record["id"].get<std::int64_t>(), quoted(name), verified ? "True" : "False");
  return {OK, std::move(record)};
}

}  // namespace

bool email_held(Accounts& a, std::string_view name, std::string_view email) {
  const std::string want = core::text::lower(core::text::strip(email));
  // A blank address is held by nobody; without this, it would match an account whose stored
  // address is blank.
  if (want.empty()) return false;
  const std::string own = key(name);
  const std::int64_t now = a.clock().seconds();
  return a.read([&](const Json& doc) {
    const Json& held = core::member(doc, "accounts");
    if (!held.is_object()) return false;
    for (const auto& [k, r] : held.items()) {
      // The account of the same name is passed over, so a name never conflicts with its own
      // address; lapsed ones are passed over as their names are free too.
      if (k == own || !r.is_object() || lapsed(r, now)) continue;
      const Json& e = core::member(r, "email");
      if (e.is_string() && core::text::lower(core::text::strip(e.get<std::string>())) == want) return true;
    }
    return false;
  });
}

std::optional<Answer> register_refusal(Accounts& a, std::string_view name, std::string_view email,
                                       std::optional<std::string_view> password) {
  return registration_refused(a, name, email, password, false);
}

Answer register_account(Accounts& a, std::optional<std::string_view> name,
                        std::optional<std::string_view> email, std::optional<std::string_view> password,
                        bool verified, const std::optional<Hashed>& hashed) {
  return make_account(a, name, email, password, verified, hashed, false);
}

Answer register_developer(Accounts& a, std::string_view name, std::string_view email,
                          std::string_view password) {
  // Verified from the start, and with no hash made beforehand, so this call hashes on the caller's
  // thread.
  return make_account(a, name, email, password, true, std::nullopt, true);
}

Answer authenticate(Accounts& a, std::optional<std::string_view> name,
                    std::optional<std::string_view> password) {
  // Nothing valid is this long: refused before any hash, whatever the name.
  if (!client_text_ok(name) || !client_text_ok(password)) return {REFUSE_LOGIN, {}};
  std::optional<Json> record = get(a, name);
  if (!record) {
    (void)hash_password(password.value_or(""), std::string(SALT_BYTES, '\0'), a.settings().iterations);
    return {REFUSE_LOGIN, {}};
  }
  if (!check_password(*record, password)) return {REFUSE_LOGIN, {}};
  // Reached only after the password matched, so a wrong password on an unverified account gets the
  // plain REFUSE_LOGIN and does not reveal its state.
  const auto v = record->find("verified");
  if (v == record->end() || !v->is_boolean() || !v->get<bool>())
    return {REFUSE_UNVERIFIED, std::move(record)};
  return {OK, std::move(record)};
}

std::optional<Json> verify(Accounts& a, std::optional<std::string_view> name) {
  const std::string k = key(name);
  const std::int64_t now = a.clock().seconds();
  return a.edit([&](Json& doc, bool& changed) -> std::optional<Json> {
    Json* r = find(doc, k);
    if (!r) return std::nullopt;
    // A missing `verified` reads as null here and is treated as not verified. A second call leaves
    // the first `verified_at` and `changed` alone.
    if (!(*r)["verified"].is_boolean() || !(*r)["verified"].get<bool>()) {
      (*r)["verified"] = true;
      (*r)["verified_at"] = now;
      changed = true;
    }
    return *r;
  });
}

Answer set_password(Accounts& a, std::optional<std::string_view> name,
                    std::optional<std::string_view> password) {
  const std::string k = key(name);
  if (!get(a, name)) return {REFUSE_LOGIN, {}};
  if (!valid_password(password)) return {REFUSE_PASSWORD, {}};
  // Hashed outside the edit, so that the callback has only to store the result, and after both
  // refusals, so that they cost no hash.
  const Hashed h = new_hash(a.random(), password.value_or(""), a.settings().iterations);
  return a.edit([&](Json& doc, bool& changed) -> Answer {
    Json* r = find(doc, k);
    // The account may have been removed between the first lookup and this edit, so it is looked up
    // again.
    if (!r) return {REFUSE_LOGIN, {}};
    store_hash(*r, h, a.settings().iterations);
    changed = true;
    return {OK, *r};
  });
}

// Does not ask whether another account holds the address; give_email asks that first and then
// comes here.
Answer set_email(Accounts& a, std::optional<std::string_view> name, std::optional<std::string_view> email) {
  const std::string k = key(name);
  if (!get(a, name)) return {REFUSE_LOGIN, {}};
  if (!valid_email(email)) return {REFUSE_EMAIL, {}};
  const std::string trimmed = core::text::strip(text_of(email));
  return a.edit([&](Json& doc, bool& changed) -> Answer {
    Json* r = find(doc, k);
    if (!r) return {REFUSE_LOGIN, {}};
    (*r)["email"] = trimmed;
    changed = true;
    return {OK, *r};
  });
}

Answer give_email(Accounts& a, std::optional<std::string_view> name, std::optional<std::string_view> email) {
  // A holder with the same key is the account itself, so giving it the address it already has is
  // not refused.
  if (const auto holder = get_by_email(a, email); holder && key(text_member(*holder, "name")) != key(name))
    return {REFUSE_TAKEN, holder};
  return set_email(a, name, email);
}

}  // namespace ks2::server::auth
