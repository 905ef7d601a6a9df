/*
 * Builds, judges and words ban objects, and reads or changes them on the stored account records.
 * The changing functions turn the name into a key, work on the record inside one `edit`, set
 * `changed` only when something was altered, and log after the edit has returned. The lookups copy
 * what they need out of a `read` and sort afterwards. Whether a ban counts now is decided in
 * ban_in_force alone, which ban_of applies to a record.
 */
#include "server/auth/bans.h"

#include <algorithm>

#include "core/log.h"
#include "core/text.h"
#include "rules/common/servertime.h"
#include "server/auth/passwords.h"

namespace ks2::server::auth {

namespace {

std::string quoted(const std::string& s) {
  return "'" + s + "'";
}

std::string one_line(const Json& v) {
  return core::dump_json(v, {.indent = -1});
}

bool has_via_item(const Json& ban, std::string_view item) {
  const std::string via = text_member(ban, "via");
  if (via.empty()) return false;
  for (const std::string& part : core::text::split(via, ","))
    if (part == item) return true;
  return false;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace

// An unreadable `until` falls to 0 and so to a permanent ban: damaged data keeps a player out
// rather than letting him in. A missing ban would read as permanent too, so callers must first
// know that there is one.
std::int64_t ban_until(const Json& ban) {
  return core::as_whole(core::member(ban, "until")).value_or(0);
}

bool banned_for_good(const Json& ban) {
  return ban_until(ban) == 0;
}

bool ban_in_force(const Json& ban, double now) {
  if (!ban.is_object()) return false;
  const std::int64_t until = ban_until(ban);
  // The end is exclusive: with `until` 1000 the ban holds at 999.5 and is over at 1000.0.
  return until == 0 || static_cast<double>(until) > now;
}

std::string ban_reason(std::optional<std::string_view> reason) {
  // Trimming comes first, so leading blanks do not use up the length allowed. The cut may still
  // leave a blank at the end, which ban_line strips.
  return core::text::prefix(core::text::strip(reason.value_or("")), BAN_REASON_MAX);
}

Json new_ban(std::int64_t now, std::optional<std::int64_t> seconds, std::optional<std::string_view> reason,
             std::optional<std::string_view> by) {
  Json entry = Json::object();
  // Zero seconds must not be added to `now`: the ban would be over the moment it was made. With
  // `now` 1000, 60 seconds give 1060, and 0 or nothing gives 0.
  entry["until"] = seconds && *seconds != 0 ? now + *seconds : 0;
  entry["reason"] = ban_reason(reason);
  entry["by"] = std::string(by.value_or(""));
  entry["at"] = now;
  return entry;
}

std::optional<Json> ban_of(const Json& record, double now) {
  if (!record.is_object()) return std::nullopt;
  const Json& b = core::member(record, "ban");
  if (!ban_in_force(b, now)) return std::nullopt;
  return b;
}

std::optional<Json> ban_of(Accounts& a, const Json& record, std::optional<double> now) {
  return ban_of(record, now.value_or(a.clock().now()));
}

std::string ban_line(const Json& ban) {
  std::string out = "This account is banned ";
  const std::int64_t until = ban_until(ban);
  if (until != 0) {
    const auto r = rules::servertime::now(static_cast<double>(until));
    static constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::string day = (r.day < 10 ? "0" : "") + std::to_string(r.day);
    // Months count from 1, so 3 picks index 2, "Mar"; the remainder keeps a month above 12 inside
    // the table.
    out += "until " + std::string(MONTHS[(r.month - 1) % 12]) + " " + day + " " + std::to_string(r.year) +
           " " + rules::servertime::label(static_cast<double>(until));
  } else {
    out += "permanently";
  }
  out += ".";
  const std::string reason = core::text::strip(text_member(ban, "reason"));
  if (!reason.empty()) out += " Reason: " + reason;
  return out;
}

// The other ban_line opens with these words, so the match is at the start and the same words
// inside a reason stay untouched. ACCOUNT has to follow any change to that opening, or the line
// comes back unreplaced.
std::string ban_line(const Json& ban, std::string_view first_words) {
  std::string line = ban_line(ban);
  static constexpr std::string_view ACCOUNT = "This account is banned";
  if (const auto at = line.find(ACCOUNT); at != std::string::npos)
    line.replace(at, ACCOUNT.size(), first_words);
  return line;
}

std::optional<Json> ban(Accounts& a, std::optional<std::string_view> name,
                        std::optional<std::int64_t> seconds, std::optional<std::string_view> reason,
                        std::optional<std::string_view> by, std::string_view via) {
  const std::string k = key(name);
  Json entry = new_ban(a.clock().seconds(), seconds, reason, by);
  if (!via.empty()) entry["via"] = std::string(via);
  std::optional<Json> record = a.edit([&](Json& doc, bool& changed) -> std::optional<Json> {
    Json* r = find(doc, k);
    if (!r) return std::nullopt;
    (*r)["ban"] = entry;
    changed = true;
    return *r;
  });
  // Logged only once the edit has returned, so a save that throws leaves no line claiming a ban.
  if (record)
    core::log::get("ks2.auth")
        ->warn("account {} banned by {}: {}", quoted(text_member(*record, "name")), by.value_or(""),
               one_line(entry));
  return record;
}

std::optional<Json> unban(Accounts& a, std::optional<std::string_view> name) {
  const std::string k = key(name);
  bool lifted = false;
  std::optional<Json> record = a.edit([&](Json& doc, bool& changed) -> std::optional<Json> {
    Json* r = find(doc, k);
    if (!r) return std::nullopt;
    // `erase` gives the number of members removed, so an account without a ban is still returned
    // but neither marked changed nor logged.
    if (r->erase("ban") > 0) lifted = changed = true;
    return *r;
  });
  if (record && lifted)
    core::log::get("ks2.auth")->warn("account {} unbanned", quoted(text_member(*record, "name")));
  return record;
}

std::vector<std::string> banned_via(Accounts& a, std::string_view via_part) {
  if (via_part.empty()) return {};
  return sorted(a.read([&](const Json& doc) {
    std::vector<std::string> out;
    for (const auto& record : doc["accounts"]) {
      const Json& b = core::member(record, "ban");
      // Looks at the stored ban without asking whether it is in force, so one that has run out is
      // listed as well.
      if (b.is_object() && has_via_item(b, via_part)) out.push_back(text_member(record, "name"));
    }
    return out;
  }));
}

std::vector<Json> account_bans(Accounts& a, std::optional<double> now) {
  // Read once, so that all rows are judged at the same moment.
  const double at = now.value_or(a.clock().now());
  std::vector<Json> rows = a.read([&](const Json& doc) {
    std::vector<Json> out;
    for (const auto& record : doc["accounts"]) {
      const std::optional<Json> b = ban_of(record, at);
      if (!b) continue;
      Json row = Json::object();
      row["name"] = text_member(record, "name");
      for (const auto& [k, v] : b->items()) row[k] = v;
      out.push_back(std::move(row));
    }
    return out;
  });
  // Compares bytes, so capitals sort before small letters: "Zoe" comes before "adam".
  std::stable_sort(rows.begin(), rows.end(), [](const Json& x, const Json& y) {
    return text_member(x, "name") < text_member(y, "name");
  });
  return rows;
}

namespace {

template <class F>
void each_permanent(Accounts& a, std::optional<double> now, F&& f) {
  const double at = now.value_or(a.clock().now());
  a.read([&](const Json& doc) {
    for (const auto& record : doc["accounts"]) {
      const std::optional<Json> b = ban_of(record, at);
      // ban_of has to come first: a record with no ban reads as `until` 0 and would pass for a
      // permanent one. As 0 is in force at any time, `now` does not alter the outcome here.
      if (b && banned_for_good(*b)) f(record);
    }
  });
}

}  // namespace

std::vector<std::string> permanently_banned_keys(Accounts& a, std::optional<double> now) {
  std::vector<std::string> out;
  each_permanent(a, now, [&](const Json& r) { out.push_back(roster_key(r)); });
  return out;
}

std::vector<std::string> permanently_banned_names(Accounts& a, std::optional<double> now) {
  std::vector<std::string> out;
  each_permanent(a, now, [&](const Json& r) { out.push_back(text_member(r, "name")); });
  return sorted(std::move(out));
}

std::optional<Json> delete_account(Accounts& a, std::optional<std::string_view> name) {
  const std::string k = key(name);
  std::optional<Json> removed = a.edit([&](Json& doc, bool& changed) -> std::optional<Json> {
    Json& accounts = doc["accounts"];
    const auto it = accounts.find(k);
    if (it == accounts.end()) return std::nullopt;
    // Copied before the erase, which ends the iterator's validity; the copy supplies the roster
    // key and the return value. Removal and retirement share one edit, so neither is stored
    // without the other.
    Json record = *it;
    accounts.erase(it);
    // The key stays retired: an account registered later under the name files its
    // characters elsewhere.
    Json& retired = doc[RETIRED_ROSTERS];
    // `doc[...]` creates a null member when the list is missing; that, or anything else that is
    // not a list, becomes an empty one.
    if (!retired.is_array()) retired = Json::array();
    const std::string gone = roster_key(record);
    if (std::ranges::find(retired, Json(gone)) == retired.end()) retired.push_back(gone);
    changed = true;
    return record;
  });
  if (removed) core::log::get("ks2.auth")->warn("account {} deleted", quoted(text_member(*removed, "name")));
  return removed;
}

std::vector<Json> find_accounts(Accounts& a, std::optional<std::string_view> text) {
  const std::string want = core::text::lower(core::text::strip(text.value_or("")));
  // An empty search text is found in every string, so without this return all accounts would
  // match.
  if (want.empty()) return {};
  std::vector<std::pair<std::string, Json>> found = a.read([&](const Json& doc) {
    std::vector<std::pair<std::string, Json>> out;
    for (const auto& record : doc["accounts"]) {
      // The lowered name serves both the match and the later sort, so it travels with the record;
      // the record keeps its own spelling.
      std::string name = core::text::lower(text_member(record, "name"));
      if (name.find(want) != std::string::npos ||
          core::text::lower(text_member(record, "email")).find(want) != std::string::npos)
        out.emplace_back(std::move(name), record);
    }
    return out;
  });
  // Orders by the lowered name alone; equal names stay in store order.
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<Json> out;
  out.reserve(found.size());
  for (auto& [name, record] : found) out.push_back(std::move(record));
  return out;
}

// The store is keyed by name, so this walks the records and works out each roster key until one
// matches.
std::optional<Json> account_for_identity(Accounts& a, std::string_view identity_hex) {
  return a.read([&](const Json& doc) -> std::optional<Json> {
    for (const auto& record : doc["accounts"])
      if (roster_key(record) == identity_hex) return record;
    return std::nullopt;
  });
}

}  // namespace ks2::server::auth
