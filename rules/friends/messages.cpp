/*
 * Writes a friend message twice within one edit of the store's document, into the receiver's box
 * and into the pair's shared history, and reads both back as wire records. A box row leaves when
 * it is marked read or pushed out by newer ones; its history row stays until the history itself
 * overflows. Row members that are missing or of the wrong type read as 0 or empty text, so one odd
 * row does not stop a whole list.
 */
#include "rules/friends/messages.h"

#include <cmath>

#include "rules/announcements.h"
#include "rules/common/table_value.h"
#include "rules/friends/bonds.h"
#include "rules/friends/lists.h"

namespace ks2::rules::friends {

namespace {

// A stored number as a u32 field of the wire records (0 for anything that does not fit).
std::uint32_t u32_of(const core::Json& row, std::string_view key) {
  const auto it = row.find(key);
  if (it == row.end()) return 0;
  return table_value::integer_part_in(*it, 0, UINT32_MAX).value_or(0);
}

std::string text_of(const core::Json& row, std::string_view key) {
  const auto it = row.find(key);
  return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The sender goes through `id_of`, so an id stored as text still counts, and a missing one becomes
// null and then 0.
Message message_of(const core::Json& row) {
  return {u32_of(row, "id"), static_cast<std::uint32_t>(id_of(row.value("from", core::Json()))),
          u32_of(row, "time"), text_of(row, "name"), text_of(row, "text")};
}

void keep_last(core::Json& rows, std::size_t n) {
  // Rows are appended at the back, so the oldest sit in front: 51 rows with n = 50 lose just the
  // first.
  if (rows.size() > n) rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(rows.size() - n));
}

core::Json& list_at(core::Json& table, const std::string& key) {
  core::Json& rows = table[key];
  if (!rows.is_array()) rows = core::Json::array();
  return rows;
}

}  // namespace

Message post(FriendStore& store, std::int64_t to_id, std::int64_t from_id, std::string_view from_name,
             std::string_view text, std::optional<double> now) {
  // Taken once, so both rows and the friendship count share one moment; the rows store it cut to
  // whole seconds, while `note_message` gets the fraction too.
  const double when = now.value_or(wall_now());
  const std::string cleaned = clean_text(text);
  return store.edit([&](core::Json& d, bool& changed) {
    // The counter belongs to the whole document, so ids do not repeat between boxes: with
    // next_mail at 7 this message gets 7 and 8 is stored.
    const std::int64_t id = table_value::integer_part(d.value("next_mail", core::Json(1))).value_or(1);
    const auto seconds = static_cast<std::int64_t>(std::trunc(when));
    core::Json row = core::Json::object();
    row["id"] = id;
    row["from"] = from_id;
    row["name"] = std::string(from_name);
    row["time"] = seconds;
    row["text"] = cleaned;
    d["next_mail"] = id + 1;
    core::Json& box = list_at(doc::table(d, "mail"), key_of(to_id));
    box.push_back(row);
    keep_last(box, MAX_MAIL);
    core::Json& past = list_at(doc::table(d, "history"), bond_key(to_id, from_id));
    // History rows carry no id or name; "from" alone tells the two directions apart.
    past.push_back(core::Json{{"from", from_id}, {"time", seconds}, {"text", cleaned}});
    keep_last(past, HISTORY_MAX);
    note_message(d, to_id, from_id, when);
    changed = true;
    return message_of(row);
  });
}

std::vector<Message> unread(FriendStore& store, std::int64_t char_id) {
  return store.read([&](const core::Json& d) {
    std::vector<Message> out;
    if (const core::Json* box = doc::entry(d, "mail", key_of(char_id)); box && box->is_array())
      for (const auto& row : *box)
        if (row.is_object()) out.push_back(message_of(row));
    return out;
  });
}

bool mark_read(FriendStore& store, std::int64_t char_id, std::int64_t mail_id) {
  return store.edit([&](core::Json& d, bool& changed) {
    core::Json* box = doc::entry(d, "mail", key_of(char_id));
    if (!box || !box->is_array()) return false;
    for (auto it = box->begin(); it != box->end(); ++it) {
      if (!it->is_object() ||
          table_value::integer_part(it->value("id", core::Json(0))).value_or(0) != mail_id)
        continue;
      // The erase invalidates `it`, so the loop must be left at once.
      box->erase(it);
      changed = true;
      return true;
    }
    return false;
  });
}

std::vector<HistoryRow> history(FriendStore& store, std::int64_t me, std::int64_t other) {
  // Asked before the read begins, because `blocks` goes to the store by itself.
  const bool hide = blocks(store, me, other);
  return store.read([&](const core::Json& d) {
    std::vector<HistoryRow> out;
    const core::Json* rows = doc::entry(d, "history", bond_key(me, other));
    if (!rows || !rows->is_array()) return out;
    for (const auto& row : *rows) {
      if (!row.is_object()) continue;
      const std::int64_t from = id_of(row.value("from", core::Json()));
      // Only the other side's lines are hidden; `me` still sees its own.
      if (hide && from == other) continue;
      out.push_back({static_cast<std::uint32_t>(from), u32_of(row, "time"), text_of(row, "text")});
    }
    return out;
  });
}

std::string online_line(std::int64_t level, std::string_view name) {
  return announcements::line("friend_online", {{"title", title(level)}, {"name", std::string(name)}});
}

std::string offline_line(std::int64_t level, std::string_view name) {
  return announcements::line("friend_offline", {{"title", title(level)}, {"name", std::string(name)}});
}

}  // namespace ks2::rules::friends
