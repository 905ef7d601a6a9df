/*
 * Answers who links or blocks whom, and changes those lists, in the friend store's document. Each
 * table maps a character key to a row; in "links" and "blocks" the row maps the other character's
 * key to the time of the act. Only the owner's side is stored, so guests and reverse relations are
 * found by walking other owners' rows. Changes run inside store.edit and set `changed` only when
 * something was written, so a refusal leaves nothing to save.
 */
#include "rules/friends/lists.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include "rules/common/table_value.h"

namespace ks2::rules::friends {

namespace {

// Indexed directly by result code, so the order must match the constants in the header: code 14,
// BLOCKED_THEM, picks "You have blocked {name}." Slot 0 is a filler, because codes start at 1. A
// new code needs its line at the same index.
constexpr std::array<std::string_view, 18> LINES{
    "",
    "You have added {name}.",
    "{name} is already your friend.",
    "Your friends list is full.",
    "You cannot add yourself.",
    "That player is not here.",
    "{name} has been removed from your friends.",
    "Your message has been sent to {name}.",
    "No such character.",
    "You can only send messages to your buddies and guests.",
    "Your message was not sent.",
    "{name} is not on your Buddy list.",
    "{name} is not accepting friends.",
    "{name} is not accepting messages.",
    "You have blocked {name}.",
    "{name} has been blocked.",
    "{name} has been unblocked.",
    "{name} has added you.",
};

// A stored time that is not a number counts as 0.0, so its entry sorts ahead of those with later
// times instead of being dropped.
double time_of(const core::Json& v) {
  return table_value::real(v).value_or(0.0);
}

// The ids of a row ("links" or "blocks") by stored time, equal times in document order.
std::vector<std::int64_t> tab(const core::Json& d, std::string_view table, std::int64_t char_id) {
  std::vector<std::pair<double, std::int64_t>> rows;
  if (const core::Json* row = doc::entry(d, table, key_of(char_id)); row && row->is_object())
    for (const auto& [k, when] : row->items()) rows.emplace_back(time_of(when), id_of(core::Json(k)));
  // Only the times are compared; the stable sort is what leaves equal times in document order.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::int64_t> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(r.second);
  return out;
}

bool holds(const core::Json& d, std::string_view table, std::int64_t owner, std::int64_t other) {
  const core::Json* row = doc::entry(d, table, key_of(owner));
  return row && row->is_object() && row->contains(key_of(other));
}

bool setting(const core::Json& d, std::int64_t char_id, std::string_view member, bool fallback) {
  const core::Json* row = doc::entry(d, "settings", key_of(char_id));
  if (!row || !row->is_object()) return fallback;
  const auto it = row->find(member);
  // A stored value that is not a boolean is treated like a missing one and gives the fallback.
  return it != row->end() && it->is_boolean() ? it->get<bool>() : fallback;
}

std::int64_t relation_in(const core::Json& d, std::int64_t me, std::int64_t other) {
  const bool mine = holds(d, "links", me, other);
  const bool theirs = holds(d, "links", other, me);
  return mine && theirs ? MUTUAL : mine ? BUDDY : theirs ? GUEST : NONE;
}

}  // namespace

namespace doc {
bool blocks(const core::Json& d, std::int64_t owner, std::int64_t other) {
  return holds(d, "blocks", owner, other);
}
std::int64_t relation(const core::Json& d, std::int64_t me, std::int64_t other) {
  return relation_in(d, me, other);
}
// Visits every owner's row in "links" and "blocks" to find those holding `me`, but reads just one
// row for its own links. The results stay as text keys, without conversion to ids.
Related related_to(const core::Json& d, std::int64_t me) {
  Related out;
  const std::string mine = key_of(me);
  const auto owners = [&](std::string_view name, std::set<std::string>& into) {
    for (const auto& [owner, row] : table(d, name).items())
      if (row.is_object() && row.contains(mine)) into.insert(owner);
  };
  owners("links", out.linked_by);
  owners("blocks", out.blocked_by);
  if (const core::Json* row = entry(d, "links", mine); row && row->is_object())
    for (const auto& [other, when] : row->items()) out.links.insert(other);
  return out;
}
}  // namespace doc

double wall_now() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string line(std::int64_t code, std::string_view name) {
  // Code 0, negative codes and codes past the table give empty text, so the index below stays in
  // range.
  if (code < 1 || code >= static_cast<std::int64_t>(LINES.size())) return {};
  const std::string_view text = LINES[static_cast<std::size_t>(code)];
  const std::string_view who = name.empty() ? std::string_view("That player") : name;
  std::string out;
  const auto at = text.find("{name}");
  if (at == std::string_view::npos) return std::string(text);
  // The 6 is the length of "{name}". Only the template is searched, so a player name that itself
  // contains that text is inserted unchanged.
  out.append(text.substr(0, at)).append(who).append(text.substr(at + 6));
  return out;
}

std::string list_name(std::string_view name) {
  return std::to_string(SERVER_NO) + " - " + std::string(name);
}

void set_settings(FriendStore& store, std::int64_t char_id, bool allow_add, bool refuse_msg) {
  store.edit([&](core::Json& d, bool& changed) {
    const core::Json want{{"allow_add", allow_add}, {"refuse_msg", refuse_msg}};
    core::Json& t = doc::table(d, "settings");
    const std::string k = key_of(char_id);
    // The whole row is compared, so one with a missing or additional member counts as different
    // and is replaced by exactly these two settings.
    if (const auto it = t.find(k); it != t.end() && *it == want) return;
    t[k] = want;
    changed = true;
  });
}

bool allows_adds(FriendStore& store, std::int64_t char_id) {
  return store.read([&](const core::Json& d) { return setting(d, char_id, "allow_add", true); });
}

bool refuses_messages(FriendStore& store, std::int64_t char_id) {
  return store.read([&](const core::Json& d) { return setting(d, char_id, "refuse_msg", false); });
}

std::vector<std::int64_t> buddies(FriendStore& store, std::int64_t char_id) {
  return store.read([&](const core::Json& d) { return tab(d, "links", char_id); });
}

std::vector<std::int64_t> blocked(FriendStore& store, std::int64_t char_id) {
  return store.read([&](const core::Json& d) { return tab(d, "blocks", char_id); });
}

std::vector<std::int64_t> guests(FriendStore& store, std::int64_t char_id) {
  return store.read([&](const core::Json& d) {
    const std::string me = key_of(char_id);
    const core::Json* own = doc::entry(d, "links", me);
    const core::Json* blocks_row = doc::entry(d, "blocks", me);
    // True for a character this one has already linked or blocked. Such an adder belongs on the
    // Buddy or Block tab, so the walk below skips it.
    const auto mine = [&](const std::string& k) {
      return (own && own->is_object() && own->contains(k)) ||
             (blocks_row && blocks_row->is_object() && blocks_row->contains(k));
    };
    std::vector<std::pair<double, std::int64_t>> rows;
    for (const auto& [adder, row] : doc::table(d, "links").items()) {
      if (!row.is_object() || mine(adder)) continue;
      const auto it = row.find(me);
      if (it != row.end()) rows.emplace_back(time_of(*it), id_of(core::Json(adder)));
    }
    // Compares whole pairs, time first and then id, so equal times come out by id whatever the
    // document order.
    std::sort(rows.begin(), rows.end());
    std::vector<std::int64_t> out;
    out.reserve(rows.size());
    for (const auto& r : rows) out.push_back(r.second);
    return out;
  });
}

bool blocks(FriendStore& store, std::int64_t me, std::int64_t other) {
  // Goes through store.hot rather than store.read. Code already inside an edit should use
  // doc::blocks, which looks at the very document being changed.
  return store.hot([&](const core::Json& d) { return holds(d, "blocks", me, other); });
}

bool blocked_either(FriendStore& store, std::int64_t a, std::int64_t b) {
  return blocks(store, a, b) || blocks(store, b, a);
}

std::int64_t relation(FriendStore& store, std::int64_t me, std::int64_t other) {
  return store.read([&](const core::Json& d) { return relation_in(d, me, other); });
}

bool related(FriendStore& store, std::int64_t me, std::int64_t other) {
  // One-sided on blocks: being blocked by `other` does not count by itself, though a link from
  // `other` does.
  return relation(store, me, other) != NONE || blocks(store, me, other);
}

namespace {

// `add`'s refusals on the document, `open` whether `other` takes adds.
std::int64_t refusal_in(const core::Json& d, std::int64_t me, std::int64_t other, bool open) {
  // The order decides which answer a player gets. Adding an existing buddy with a full list gives
  // ALREADY, not FULL. Being blocked by `other` gives the same NO_ADDS as closed adds, so the
  // answer does not reveal the block.
  if (holds(d, "blocks", me, other)) return BLOCKED_THEM;
  if (holds(d, "links", me, other)) return ALREADY;
  if (holds(d, "blocks", other, me) || !open) return NO_ADDS;
  const core::Json* row = doc::entry(d, "links", key_of(me));
  // The limit counts entries in the adder's own row: with 49 links one more fits, with 50 the
  // answer is FULL. Guests take up no room.
  if (row && row->is_object() && row->size() >= MAX_FRIENDS) return FULL;
  return 0;
}

}  // namespace

std::int64_t add_refusal(FriendStore& store, std::int64_t me, std::int64_t other) {
  if (me == other) return SELF;
  const bool open = allows_adds(store, other);
  return store.read([&](const core::Json& d) { return refusal_in(d, me, other, open); });
}

std::int64_t add(FriendStore& store, std::int64_t me, std::int64_t other, std::optional<double> now) {
  if (me == other) return SELF;
  const double when = now.value_or(wall_now());
  // The setting is read in a store call of its own, before the edit begins. Links and blocks are
  // judged again inside the edit, so an earlier answer from add_refusal is not relied on.
  const bool open = allows_adds(store, other);
  return store.edit([&](core::Json& d, bool& changed) -> std::int64_t {
    if (const std::int64_t refused = refusal_in(d, me, other, open)) return refused;
    core::Json& row = doc::table(d, "links")[key_of(me)];
    if (!row.is_object()) row = core::Json::object();
    row[key_of(other)] = when;
    changed = true;
    return ADDED;
  });
}

bool remove(FriendStore& store, std::int64_t me, std::int64_t other) {
  return store.edit([&](core::Json& d, bool& changed) {
    // Looks the row up without creating it, so removing from a character with no links leaves no
    // empty row behind.
    core::Json* row = doc::entry(d, "links", key_of(me));
    changed = row && row->is_object() && row->erase(key_of(other)) > 0;
    return changed;
  });
}

bool block(FriendStore& store, std::int64_t me, std::int64_t other, std::optional<double> now) {
  if (me == other) return false;
  const double when = now.value_or(wall_now());
  return store.edit([&](core::Json& d, bool& changed) {
    // Returning here keeps the first block's time, and with it the place on the Block tab.
    if (holds(d, "blocks", me, other)) return false;
    core::Json& row = doc::table(d, "blocks")[key_of(me)];
    if (!row.is_object()) row = core::Json::object();
    row[key_of(other)] = when;
    // Keeps the rule that a blocked character is not also linked. The link from `other` to `me`
    // stays, but guests() hides it while the block stands.
    if (core::Json* links = doc::entry(d, "links", key_of(me)); links && links->is_object())
      links->erase(key_of(other));
    if (core::Json* box = doc::entry(d, "mail", key_of(me)); box && box->is_array()) {
      // Builds a new array so the remaining messages keep their order. Entries that are not
      // objects have no sender to compare and are kept.
      core::Json kept = core::Json::array();
      for (auto& m : *box)
        if (!m.is_object() || id_of(m.value("from", core::Json())) != other) kept.push_back(std::move(m));
      *box = std::move(kept);
    }
    changed = true;
    return true;
  });
}

// Lifts the block only: the link and messages dropped by `block` do not come back. If `other`
// still links `me`, it shows up on the Guest tab again.
bool unblock(FriendStore& store, std::int64_t me, std::int64_t other) {
  return store.edit([&](core::Json& d, bool& changed) {
    core::Json* row = doc::entry(d, "blocks", key_of(me));
    changed = row && row->is_object() && row->erase(key_of(other)) > 0;
    return changed;
  });
}

}  // namespace ks2::rules::friends
