/*
 * Keeps address bans in the document's `ip_bans` table and each account's recent log-in addresses
 * on its own record. Addresses go through normal_ip before they are stored or looked up, so both
 * sides compare in one form. Ban changes go through edit and are written promptly, while log-in
 * notes go through edit_soon and wait for the delayed save. Lookups filter expired bans out but
 * leave them in the table.
 */
#include "server/auth/addresses.h"

#include <algorithm>

#include "core/log.h"
#include "core/text.h"
#include "server/auth/bans.h"

namespace ks2::server::auth {

namespace {

// A missing or malformed table means no ban, and an entry that has run out is treated like an
// absent one.
std::optional<Json> entry_in_force(const Json& doc, const std::string& ip, double now) {
  const Json& table = core::member(doc, "ip_bans");
  if (!table.is_object()) return std::nullopt;
  const auto it = table.find(ip);
  if (it == table.end() || !ban_in_force(*it, now)) return std::nullopt;
  return *it;
}

}  // namespace

std::string normal_ip(std::optional<std::string_view> ip) {
  return core::text::lower(core::text::strip(ip.value_or("")));
}

std::optional<Json> ip_ban_of(Accounts& a, const PeerAddress& ip, std::optional<double> now) {
  const std::string k = normal_ip(ip.text());
  const double at = now.value_or(a.clock().now());
  return a.read([&](const Json& doc) { return entry_in_force(doc, k, at); });
}

std::string ip_ban_line(const Json& ban) {
  return ban_line(ban, "This connection is banned");
}

// The entry is built once, before the edit, so the one stored, logged and returned is the same.
Json ip_ban(Accounts& a, std::string_view ip, std::optional<std::int64_t> seconds,
            std::optional<std::string_view> reason, std::optional<std::string_view> by) {
  const std::string k = normal_ip(ip);
  const std::int64_t now = a.clock().seconds();
  Json entry = new_ban(now, seconds, reason, by);
  a.edit([&](Json& doc, bool& changed) {
    Json& table = doc["ip_bans"];
    // Indexing a missing member inserts a null, so this test covers both the first ban ever and a
    // table of the wrong type.
    if (!table.is_object()) table = Json::object();
    table[k] = entry;
    changed = true;
  });
  core::log::get("ks2.auth")
      ->warn("address {} banned by {}: {}", k, by.value_or(""), core::dump_json(entry, {.indent = -1}));
  return entry;
}

// Looks the table up with find, so that unbanning an unknown address does not create one.
// `changed` stays false on that path and nothing is written.
bool ip_unban(Accounts& a, std::string_view ip) {
  const std::string k = normal_ip(ip);
  const bool removed = a.edit([&](Json& doc, bool& changed) {
    const auto table = doc.find("ip_bans");
    if (table == doc.end() || !table->is_object() || table->erase(k) == 0) return false;
    changed = true;
    return true;
  });
  if (removed) core::log::get("ks2.auth")->warn("address {} unbanned", k);
  return removed;
}

std::vector<Json> ip_bans(Accounts& a, std::optional<double> now) {
  const double at = now.value_or(a.clock().now());
  std::vector<Json> rows = a.read([&](const Json& doc) {
    std::vector<Json> out;
    const Json& table = core::member(doc, "ip_bans");
    if (!table.is_object()) return out;
    for (const auto& [ip, entry] : table.items()) {
      // A key not in normal form (a hand edit) is never an address a login is checked under.
      if (ip != normal_ip(ip) || !ban_in_force(entry, at)) continue;
      Json row = Json::object();
      row["ip"] = ip;
      for (const auto& [k, v] : entry.items()) row[k] = v;
      out.push_back(std::move(row));
    }
    return out;
  });
  // An entry without a readable time counts as 0 and sorts last. Times 300, 100, 300 come out as
  // the two 300s in table order, then the 100.
  const auto at_of = [](const Json& r) { return core::as_whole(core::member(r, "at")).value_or(0); };
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const Json& x, const Json& y) { return at_of(x) > at_of(y); });
  return rows;
}

namespace {

// The record's `places` rows that read as such (an address and a time), newest first.
std::vector<Json> places_of(const Json& record) {
  // Keeps the stored order. Rows without an address are left out, and since put_place writes this
  // filtered list back, they disappear from the record at the next note.
  std::vector<Json> rows;
  if (const Json& stored = core::member(record, "places"); stored.is_array())
    for (const Json& row : stored)
      if (row.is_object() && !text_member(row, "ip").empty()) rows.push_back(row);
  return rows;
}

// A missing time reads as 0, which makes the row look long out of date, so it is renewed at the
// next log-in.
std::int64_t last_of(const Json& row) {
  return core::as_whole(core::member(row, "last")).value_or(0);
}

// Puts `addr` first in the record's `places` at `now`; whether anything changed.
bool put_place(Json& record, const std::string& addr, std::int64_t now) {
  std::vector<Json> rows = places_of(record);
  const auto match =
      std::ranges::find_if(rows, [&](const Json& row) { return text_member(row, "ip") == addr; });
  // With no rows begin equals end, so the second test keeps the dereference off an empty list. The
  // newest place noted 1,000 seconds ago is left alone; at 3,600 it is renewed. An address further
  // down moves to the front whatever its age.
  if (match == rows.begin() && match != rows.end() && now - last_of(*match) < PLACE_NOTE_SECONDS)
    return false;
  // The old row goes before the new one is put in, so an address appears once. A new address on a
  // full list makes 9 rows, and the cut back to 8 drops the last, the oldest.
  if (match != rows.end()) rows.erase(match);
  Json row = Json::object();
  row["ip"] = addr;
  row["last"] = now;
  rows.insert(rows.begin(), std::move(row));
  if (rows.size() > PLACES_MAX) rows.resize(PLACES_MAX);
  record["places"] = std::move(rows);
  return true;
}

// Decides first on the caller's copy, to spare an edit when nothing is new, then again on the live
// record inside the edit, which may have changed since the copy was fetched. `last` says whether
// `last_ip` is to be noted too.
void note(Accounts& a, const Json& record, const PeerAddress& ip, bool last) {
  const std::string addr = normal_ip(ip.text());
  if (addr.empty()) return;
  const std::int64_t now = a.clock().seconds();
  const auto rows = places_of(record);
  const bool fresh = !rows.empty() && text_member(rows.front(), "ip") == addr &&
                     now - last_of(rows.front()) < PLACE_NOTE_SECONDS;
  // A fresh place is not enough for a log-in while `last_ip` differs. After note_place at
  // registration, a first log-in minutes later from the same address still goes on: put_place
  // changes nothing, but `last_ip` is set.
  if (fresh && (!last || text_member(record, "last_ip") == addr)) return;
  const std::string k = key(text_member(record, "name"));
  a.edit_soon([&](Json& doc, bool& changed) {
    // The account may have been deleted since the caller fetched its record.
    Json* r = find(doc, k);
    if (!r) return;
    if (last && text_member(*r, "last_ip") != addr) {
      (*r)["last_ip"] = addr;
      changed = true;
    }
    if (put_place(*r, addr, now)) changed = true;
  });
}

}  // namespace

void note_login(Accounts& a, const Json& record, const PeerAddress& ip) {
  note(a, record, ip, true);
}

void note_place(Accounts& a, const Json& record, const PeerAddress& ip) {
  note(a, record, ip, false);
}

// The first row for the address settles the answer, even when it is too old: at 2,592,001 seconds,
// one past the 30 days, the place is unknown although `last_ip` still names it. The `last_ip`
// fallback has no time to test.
bool place_known(const Json& record, std::string_view ip, std::int64_t now) {
  const std::string addr = normal_ip(ip);
  if (addr.empty()) return false;
  for (const Json& row : places_of(record))
    if (text_member(row, "ip") == addr) return now - last_of(row) <= KNOWN_SECONDS;
  return text_member(record, "last_ip") == addr;
}

// Compares `last_ip` as stored, since note writes it in normal form already. Older addresses in
// `places` are not searched.
std::vector<std::string> accounts_on_ip(Accounts& a, std::string_view ip) {
  const std::string addr = normal_ip(ip);
  if (addr.empty()) return {};
  std::vector<std::string> out = a.read([&](const Json& doc) {
    std::vector<std::string> names;
    for (const auto& record : doc["accounts"]) {
      const Json& last = core::member(record, "last_ip");
      if (last.is_string() && last.get_ref<const std::string&>() == addr)
        names.push_back(text_member(record, "name"));
    }
    return names;
  });
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace ks2::server::auth
