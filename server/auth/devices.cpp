/*
 * Turns a login's device text into a pair of parts, keeps each account's recent pairs on its
 * record, and bans computers by part. Logins go through parse_device and then note_device, whose
 * rows device_recent and accounts_on_device read back. Bans live apart from the accounts, in one
 * table keyed by part: device_ban writes the same entry under each part, and device_unban and
 * device_bans gather those copies into one ban again through ban_identity. Row matching needs the
 * whole pair, while bans and the account search need only one shared part.
 */
#include "server/auth/devices.h"

#include <algorithm>
#include <set>

#include "core/log.h"
#include "core/text.h"
#include "server/auth/addresses.h"
#include "server/auth/bans.h"

namespace ks2::server::auth {

namespace {

// What makes entries one ban: the id they were stored with, or, for entries written
// before bans carried one, the moment, the banning party and the account.
Json ban_identity(const Json& entry) {
  // The leading tag and the different lengths keep the two forms from ever comparing equal: ["id",
  // "9f..."] against ["at", 1000, "gm", "bob"].
  if (const Json& id = core::member(entry, "id"); id.is_string()) return Json::array({"id", id});
  return Json::array(
      {"at", core::member(entry, "at"), core::member(entry, "by"), core::member(entry, "account")});
}

std::string first_chars(const std::string& part) {
  return part.empty() ? "-" : core::text::prefix(part, 8);
}

}  // namespace

// Upper-case digits fail here, so text from outside must be lowered first, as parse_device does.
bool is_device_part(std::string_view s) {
  return s.size() == 32 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::optional<DevicePair> parse_device(std::optional<std::string_view> text) {
  // The length is tested before the text is copied, which bounds the work an oversized login text
  // can cause.
  if (!text || text->size() > DEVICE_TEXT_MAX) return std::nullopt;
  const std::string t = core::text::ascii_lower(core::text::strip(*text));
  // Only the first dot splits. Text without one is taken as the machine part alone, ".<32 hex>"
  // gives only an install part, and a second dot stays in the tail and makes that part unusable.
  const auto dot = t.find('.');
  const std::string head = dot == std::string::npos ? t : t.substr(0, dot);
  const std::string tail = dot == std::string::npos ? std::string() : t.substr(dot + 1);
  DevicePair p{is_device_part(head) ? head : std::string(), is_device_part(tail) ? tail : std::string()};
  if (p.machine.empty() && p.install.empty()) return std::nullopt;
  return p;
}

DevicePair pair_of_row(const Json& row) {
  return {text_member(row, "machine"), text_member(row, "install")};
}

std::vector<std::string> device_parts(const DevicePair& device) {
  std::vector<std::string> out;
  for (const std::string* p : {&device.machine, &device.install})
    if (is_device_part(*p)) out.push_back(*p);
  return out;
}

std::vector<std::string> device_parts(const Json& row) {
  // Stored parts pass the same test as fresh ones, so a malformed row yields no parts instead of
  // matching something.
  return device_parts(pair_of_row(row));
}

std::string device_label(const DevicePair& device) {
  return "PC " + first_chars(device.machine) + "/" + first_chars(device.install);
}

bool device_recent(const Json& record, const std::optional<DevicePair>& device, std::int64_t now) {
  if (!device || device->machine.empty() || device->install.empty()) return false;
  return std::ranges::any_of(devices_of(record), [&](const Json& row) {
    const std::optional<std::int64_t> last = core::as_whole(core::member(row, "last"));
    // The limit is inclusive: a login exactly KNOWN_SECONDS ago still counts.
    return pair_of_row(row) == *device && (!last || now - *last <= KNOWN_SECONDS);
  });
}

void note_device(Accounts& a, const Json& record, const std::optional<DevicePair>& device) {
  if (!device || (device->machine.empty() && device->install.empty())) return;
  const std::int64_t now = a.clock().seconds();
  const std::string k = key(text_member(record, "name"));
  a.edit_soon([&](Json& doc, bool& changed) {
    // The record handed in may be a copy, so the row is written to the one in the document; if the
    // account is gone by now, nothing changes.
    Json* r = find(doc, k);
    if (!r) return;
    std::vector<Json> rows;
    if (const Json& stored = core::member(*r, "devices"); stored.is_array())
      for (const auto& e : stored)
        if (e.is_object()) rows.push_back(e);
    // Both parts must match, so a computer with a new install part gets a row of its own.
    const auto match =
        std::find_if(rows.begin(), rows.end(), [&](const Json& row) { return pair_of_row(row) == *device; });
    if (match != rows.end()) {
      const std::int64_t last = core::as_whole(core::member(*match, "last")).value_or(0);
      // Only the front row is spared the write. With `last` 1000, a login at 4599 is skipped and
      // one at 4600 is noted; an older device moves to the front even within the hour, which keeps
      // the newest first.
      if (match == rows.begin() && now - last < DEVICE_NOTE_SECONDS) return;
      // Copied before the erase, which invalidates `match`; the copy keeps the row's `first`.
      Json row = *match;
      rows.erase(match);
      row["last"] = now;
      rows.insert(rows.begin(), std::move(row));
    } else {
      Json row = Json::object();
      row["machine"] = device->machine;
      row["install"] = device->install;
      row["first"] = now;
      row["last"] = now;
      rows.insert(rows.begin(), std::move(row));
    }
    // New and refreshed rows enter at the front, so the cut drops the devices unused for longest.
    if (rows.size() > DEVICE_MAX) rows.resize(DEVICE_MAX);
    (*r)["devices"] = Json(rows);
    changed = true;
  });
}

std::vector<Json> devices_of(const Json& record) {
  std::vector<Json> out;
  if (!record.is_object()) return out;
  if (const Json& stored = core::member(record, "devices"); stored.is_array())
    for (const auto& e : stored)
      if (e.is_object()) out.push_back(e);
  return out;
}

std::optional<Json> device_ban_of(Accounts& a, const std::optional<DevicePair>& device,
                                  std::optional<double> now) {
  if (!device) return std::nullopt;
  const double at = now.value_or(a.clock().now());
  const std::vector<std::string> parts = device_parts(*device);
  return a.read([&](const Json& doc) -> std::optional<Json> {
    const Json& table = core::member(doc, "device_bans");
    if (!table.is_object()) return std::nullopt;
    for (const std::string& part : parts) {
      const auto it = table.find(part);
      // An expired entry does not end the search: the install part may still carry a ban in force.
      if (it != table.end() && ban_in_force(*it, at)) return *it;
    }
    return std::nullopt;
  });
}

std::string device_ban_line(const Json& ban) {
  return ban_line(ban, "This computer is banned");
}

Json device_ban(Accounts& a, const std::vector<DevicePair>& devices, std::optional<std::int64_t> seconds,
                std::optional<std::string_view> reason, std::optional<std::string_view> by,
                std::optional<std::string_view> account) {
  const std::int64_t now = a.clock().seconds();
  Json entry = new_ban(now, seconds, reason, by);
  entry["account"] = std::string(account.value_or(""));
  // Drawn once, before the parts are written, so that all of them share it and can be lifted
  // together.
  entry["id"] = core::text::hex(a.random().bytes(8));
  a.edit([&](Json& doc, bool& changed) {
    Json& table = doc["device_bans"];
    if (!table.is_object()) table = Json::object();
    // A part already banned is overwritten and moves to this ban. If an older ban held parts A and
    // B and this one takes A, lifting this one frees A and leaves B banned.
    for (const DevicePair& d : devices)
      for (const std::string& part : device_parts(d)) table[part] = entry;
    changed = true;
  });
  std::vector<std::string> labels;
  for (const DevicePair& d : devices) labels.push_back(device_label(d));
  core::log::get("ks2.auth")
      ->warn("devices [{}] banned by {}: {}", core::text::join(labels, ", "), by.value_or(""),
             core::dump_json(entry, {.indent = -1}));
  return entry;
}

bool device_unban(Accounts& a, std::string_view part) {
  const std::string k = core::text::ascii_lower(core::text::strip(part));
  std::size_t removed = 0;
  const bool found = a.edit([&](Json& doc, bool& changed) {
    const auto table = doc.find("device_bans");
    if (table == doc.end() || !table->is_object()) return false;
    const auto it = table->find(k);
    // Whether the ban is still in force is not asked, so lifting an expired entry also removes it
    // and answers true.
    if (it == table->end() || !it->is_object()) return false;
    const Json id = ban_identity(*it);
    // The keys are collected first because erasing from the table while iterating over it would
    // invalidate the iteration.
    std::vector<std::string> same;
    for (const auto& [p, e] : table->items())
      if (e.is_object() && ban_identity(e) == id) same.push_back(p);
    for (const std::string& p : same) table->erase(p);
    removed = same.size();
    changed = true;
    return true;
  });
  if (found) core::log::get("ks2.auth")->warn("device ban of {} lifted ({} part(s))", part, removed);
  return found;
}

std::vector<Json> device_bans(Accounts& a, std::optional<double> now) {
  const double at = now.value_or(a.clock().now());
  std::vector<Json> rows = a.read([&](const Json& doc) {
    std::vector<std::pair<Json, Json>> groups;  // (identity, row)
    const Json& table = core::member(doc, "device_bans");
    if (table.is_object())
      for (const auto& [part, e] : table.items()) {
        // Expired entries are dropped before grouping, so a ban with nothing left in force gives
        // no row.
        if (!ban_in_force(e, at)) continue;
        const Json id = ban_identity(e);
        auto g = std::find_if(groups.begin(), groups.end(), [&](const auto& x) { return x.first == id; });
        if (g == groups.end()) {
          Json row = e;
          row["parts"] = Json::array();
          groups.emplace_back(id, std::move(row));
          // emplace_back may move the vector's storage, so the iterator is taken anew.
          g = groups.end() - 1;
        }
        g->second["parts"].push_back(part);
      }
    std::vector<Json> out;
    for (auto& [id, row] : groups) out.push_back(std::move(row));
    return out;
  });
  const auto at_of = [](const Json& r) { return core::as_whole(core::member(r, "at")).value_or(0); };
  // Bans with the same `at` keep the order they were grouped in; one without a whole `at` counts
  // as 0 and sorts behind later times.
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const Json& x, const Json& y) { return at_of(x) > at_of(y); });
  return rows;
}

std::vector<std::string> accounts_on_device(Accounts& a, const DevicePair& device) {
  const std::vector<std::string> wanted = device_parts(device);
  if (wanted.empty()) return {};
  // Both parts go into one set, so a wanted machine part also matches a row that holds it as its
  // install part.
  const std::set<std::string> parts(wanted.begin(), wanted.end());
  std::vector<std::string> out = a.read([&](const Json& doc) {
    std::vector<std::string> names;
    for (const auto& record : doc["accounts"])
      for (const Json& row : devices_of(record)) {
        const std::vector<std::string> have = device_parts(row);
        if (std::any_of(have.begin(), have.end(), [&](const std::string& p) { return parts.count(p) > 0; })) {
          names.push_back(text_member(record, "name"));
          // One matching row is enough; going on would list the account once for each further
          // match.
          break;
        }
      }
    return names;
  });
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace ks2::server::auth
