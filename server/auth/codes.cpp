#include "server/auth/codes.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/crypto.h"
#include "core/log.h"
#include "core/text.h"
#include "server/auth/addresses.h"

namespace ks2::server::auth {

namespace {

const Json* entry_of(const Json& record, std::string_view field) {
  const auto it = record.find(field);
  if (it == record.end() || !it->is_object() || it->empty()) return nullptr;
  return &*it;
}

// The seconds codes went to the record within the window before `now` as its member
// `field` lists them, oldest first, at most `most` (what does not read as such is dropped).
std::vector<std::int64_t> mails_within(const Json& record, std::string_view field, std::int64_t now,
                                       int most = CODE_MAILS_AN_HOUR) {
  std::vector<std::int64_t> out;
  const auto it = record.find(field);
  if (it == record.end() || !it->is_array()) return out;
  for (const Json& t : *it)
    if (t.is_number_integer() && t.get<std::int64_t>() > now - CODE_MAILS_WINDOW && std::ssize(out) < most)
      out.push_back(t.get<std::int64_t>());
  return out;
}

// The wrong codes the entry took from `address` (normalised), as its `wrong_from` counts them.
std::int64_t wrong_from(const Json& entry, const std::string& address) {
  const auto it = entry.find(WRONG_FROM_FIELD);
  if (it == entry.end() || !it->is_array()) return 0;
  for (const Json& pair : *it)
    if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[0].get<std::string>() == address &&
        pair[1].is_number_integer())
      return pair[1].get<std::int64_t>();
  return 0;
}

// Counts one more wrong code from `address` on the entry: its pair goes last, and the
// oldest go past CODE_PLACES_KEPT. The address's count now.
std::int64_t count_wrong_from(Json& entry, const std::string& address) {
  const std::int64_t n = wrong_from(entry, address) + 1;
  Json kept = Json::array();
  if (const auto it = entry.find(WRONG_FROM_FIELD); it != entry.end() && it->is_array())
    for (const Json& pair : *it)
      if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[0].get<std::string>() != address)
        kept.push_back(pair);
  kept.push_back(Json::array({address, n}));
  while (kept.size() > CODE_PLACES_KEPT) kept.erase(kept.begin());
  entry[std::string(WRONG_FROM_FIELD)] = std::move(kept);
  return n;
}

// The pending code of `field` when it is still good at `now`, else nothing.
const Json* live_entry(const Json& record, std::string_view field, std::int64_t now) {
  const Json* entry = entry_of(record, field);
  if (!entry || now > int_member(*entry, "expires")) return nullptr;
  const auto code = entry->find("code");
  if (code == entry->end() || !code->is_string() || code->get<std::string>().empty()) return nullptr;
  return entry;
}

// Whether the account knows `address`: a place it logged in from lately (addresses.h).
// Nothing (no connection) is known.
bool known_address(const Json& record, std::optional<std::string_view> address, std::int64_t now) {
  return !address || place_known(record, *address, now);
}

// Judges `code` for the pending `field` from `address`, inside an edit of the record. Ours:
// a wrong code from an address the account does not know is counted on the entry for that
// address (the entry otherwise stays as it was), so that an address gets a few tries at a
// code however slowly it is paced, and its guesses spend the code for it alone: the owner,
// at his own address or at a new one, is never held by them.
bool judge(Json& record, std::string_view field, std::optional<std::string_view> code,
           std::optional<std::string_view> address, std::int64_t now, bool& changed) {
  if (code_spent_for(record, field, address, now)) return false;
  if (check(record, field, code, now)) return true;
  if (known_address(record, address, now) || !live_entry(record, field, now)) return false;
  Json& entry = record[std::string(field)];
  entry[std::string(WRONG_FIELD)] = int_member(entry, WRONG_FIELD) + 1;
  const std::int64_t from = count_wrong_from(entry, normal_ip(address));
  changed = true;
  if (from == CODE_STRANGER_TRIES)
    core::log::get("ks2.auth")
        ->warn(
            "the {} code of account id={} took {} wrong codes from an address it does not know: it takes "
            "no more tries from there until a new one is sent",
            field, int_member(record, "id"), from);
  return false;
}

}  // namespace

bool code_spent_for(const Json& record, std::string_view field, std::optional<std::string_view> address,
                    std::int64_t now) {
  const Json* entry = entry_of(record, field);
  return entry && address && wrong_from(*entry, normal_ip(address)) >= CODE_STRANGER_TRIES &&
         !known_address(record, address, now);
}

std::string make_code(SecureRandom& random) {
  std::uint64_t limit = 1;
  for (int i = 0; i < CODE_DIGITS; ++i) limit *= 10;
  std::string digits = std::to_string(random.below(limit));
  return std::string(static_cast<std::size_t>(CODE_DIGITS) - digits.size(), '0') + digits;
}

bool check(const Json& record, std::string_view field, std::optional<std::string_view> code,
           std::int64_t now) {
  const Json* entry = entry_of(record, field);
  if (!entry) return false;
  if (now > int_member(*entry, "expires")) return false;
  const auto stored = entry->find("code");
  if (stored == entry->end() || !stored->is_string() || stored->get<std::string>().empty()) return false;
  if (!client_text_ok(code)) return false;
  const std::string typed = core::text::strip(code.value_or(""));
  return core::crypto::equal_constant_time(typed, stored->get<std::string>());
}

std::pair<int, std::optional<std::string>> issue(Accounts& a, const std::string& k, std::string_view field,
                                                 bool known) {
  const std::int64_t now = a.clock().seconds();
  return a.edit([&](Json& doc, bool& changed) -> std::pair<int, std::optional<std::string>> {
    Json* r = find(doc, k);
    if (!r) return {REFUSE_LOGIN, std::nullopt};
    if (const Json* entry = entry_of(*r, field)) {
      const std::int64_t sent = int_member(*entry, "sent");
      if (sent != 0 && now - sent < RESEND_COOLDOWN) return {REFUSE_COOLDOWN, std::nullopt};
    }
    std::vector<std::int64_t> mails = mails_within(*r, CODE_MAILS_FIELD, now);
    if (std::ssize(mails) >= CODE_MAILS_AN_HOUR) return {REFUSE_COOLDOWN, std::nullopt};
    std::vector<std::int64_t> strangers = mails_within(*r, STRANGER_MAILS_FIELD, now, CODE_MAILS_STRANGERS);
    if (!known && std::ssize(strangers) >= CODE_MAILS_STRANGERS) return {REFUSE_COOLDOWN, std::nullopt};
    mails.push_back(now);
    if (!known) strangers.push_back(now);
    // A new code replaces the pending one, whose code stops working at once: the owner's
    // mailbox always holds the one that works.
    std::string code = make_code(a.random());
    (*r)[std::string(field)] = Json{{"code", code}, {"expires", now + CODE_TTL}, {"sent", now}};
    (*r)[std::string(CODE_MAILS_FIELD)] = mails;
    if (!strangers.empty() || r->contains(STRANGER_MAILS_FIELD))
      (*r)[std::string(STRANGER_MAILS_FIELD)] = strangers;
    // Ours: the mail that spends the hour's (or the strangers' share of them) keeps the
    // codes still good until a mail may go again, so that whoever spends them (anyone who
    // knows the name may) never leaves the owner without a working code.
    std::optional<std::int64_t> next_mail;
    if (std::ssize(mails) >= CODE_MAILS_AN_HOUR)
      next_mail = mails.front() + CODE_MAILS_WINDOW;
    else if (!known && std::ssize(strangers) >= CODE_MAILS_STRANGERS)
      next_mail = strangers.front() + CODE_MAILS_WINDOW;
    if (next_mail)
      for (const std::string_view f : {std::string_view("verify"), std::string_view("reset")})
        if (live_entry(*r, f, now)) {
          Json& e = (*r)[std::string(f)];
          e["expires"] = std::max(int_member(e, "expires"), *next_mail);
        }
    changed = true;
    return {OK, std::move(code)};
  });
}

void unmark_sent(Accounts& a, std::optional<std::string_view> name, std::string_view field) {
  const std::string k = key(name);
  a.edit([&](Json& doc, bool& changed) {
    Json* r = find(doc, k);
    if (!r) return;
    const auto it = r->find(field);
    if (it == r->end() || !it->is_object() || !it->contains("code")) return;
    const std::int64_t sent = int_member(*it, "sent");
    if (sent == 0) return;
    (*it)["sent"] = 0;
    // That mail never went: it no longer counts toward the hour's.
    for (const auto& [list, most] : {std::pair{CODE_MAILS_FIELD, CODE_MAILS_AN_HOUR},
                                     std::pair{STRANGER_MAILS_FIELD, CODE_MAILS_STRANGERS}}) {
      if (!r->contains(list)) continue;
      std::vector<std::int64_t> mails = mails_within(*r, list, a.clock().seconds(), most);
      if (const auto m = std::ranges::find(mails, sent); m != mails.end()) mails.erase(m);
      (*r)[std::string(list)] = mails;
    }
    changed = true;
  });
}

std::string cooldown_line(const Json& record, std::int64_t now, bool known) {
  if (std::ssize(mails_within(record, CODE_MAILS_FIELD, now)) >= CODE_MAILS_AN_HOUR ||
      (!known && std::ssize(mails_within(record, STRANGER_MAILS_FIELD, now, CODE_MAILS_STRANGERS)) >=
                     CODE_MAILS_STRANGERS))
    return std::string(CODE_MAILS_LINE);
  return std::string(reason(REFUSE_COOLDOWN).value_or(""));
}

std::string code_asks_line(double seconds) {
  const auto minutes = static_cast<std::int64_t>(std::max(1.0, std::ceil(seconds / 60.0)));
  return fmt::format("Too many codes were asked for from here. Please try again in {} minute{}.", minutes,
                     minutes == 1 ? "" : "s");
}

std::pair<int, std::optional<std::string>> start_verify(Accounts& a, std::optional<std::string_view> name,
                                                        bool known) {
  const std::optional<Json> record = get(a, name);
  if (!record) return {REFUSE_LOGIN, std::nullopt};
  if (const auto v = record->find("verified"); v != record->end() && v->is_boolean() && v->get<bool>())
    return {REFUSE_ALREADY, std::nullopt};
  return issue(a, key(name), "verify", known);
}

int submit_verify(Accounts& a, std::optional<std::string_view> name, std::optional<std::string_view> code,
                  std::optional<std::string_view> address) {
  const std::string k = key(name);
  const std::int64_t now = a.clock().seconds();
  return a.edit([&](Json& doc, bool& changed) -> int {
    Json* r = find(doc, k);
    if (!r) return REFUSE_LOGIN;
    if (const auto v = r->find("verified"); v != r->end() && v->is_boolean() && v->get<bool>()) return OK;
    if (!judge(*r, "verify", code, address, now, changed)) return REFUSE_CODE;
    (*r)["verified"] = true;
    (*r)["verified_at"] = now;
    r->erase("verify");
    changed = true;
    core::log::get("ks2.auth")
        ->info("verified account id={} name='{}'", int_member(*r, "id"), text_member(*r, "name"));
    return OK;
  });
}

std::optional<Json> reset_account(Accounts& a, std::optional<std::string_view> identifier) {
  if (!client_text_ok(identifier)) return std::nullopt;
  std::optional<Json> record = get(a, identifier);
  if (!record) record = get_by_email(a, identifier);
  return record;
}

std::pair<std::optional<Json>, std::optional<std::string>> start_reset(
    Accounts& a, std::optional<std::string_view> identifier, bool known) {
  std::optional<Json> record = reset_account(a, identifier);
  if (!record) return {std::nullopt, std::nullopt};
  const std::string k = key(text_member(*record, "name"));
  auto [status, code] = issue(a, k, "reset", known);
  if (status == OK) record = get(a, k);
  return {std::move(record), status == OK ? std::move(code) : std::nullopt};
}

int submit_reset(Accounts& a, std::optional<std::string_view> name, std::optional<std::string_view> code,
                 std::optional<std::string_view> password, const std::optional<Hashed>& hashed,
                 std::optional<std::string_view> address) {
  const std::string k = key(name);
  const std::int64_t now = a.clock().seconds();
  // The code is judged before anything is hashed.
  const int early = a.edit([&](Json& doc, bool& changed) -> int {
    Json* r = find(doc, k);
    if (!r || !judge(*r, "reset", code, address, now, changed)) return REFUSE_CODE;
    return valid_password(password) ? OK : REFUSE_PASSWORD;
  });
  if (early != OK) return early;
  const Hashed h = hashed ? *hashed : new_hash(a.random(), password.value_or(""), a.settings().iterations);
  return a.edit([&](Json& doc, bool& changed) -> int {
    Json* r = find(doc, k);
    // Judged again: the hash above may have taken a while.
    if (!r || !check(*r, "reset", code, a.clock().seconds()) ||
        code_spent_for(*r, "reset", address, a.clock().seconds()))
      return REFUSE_CODE;
    store_hash(*r, h, a.settings().iterations);
    r->erase("reset");
    changed = true;
    core::log::get("ks2.auth")
        ->info("password reset for account id={} name='{}'", int_member(*r, "id"), text_member(*r, "name"));
    return OK;
  });
}

}  // namespace ks2::server::auth
