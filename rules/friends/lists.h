// Who stands on which of a character's three friend tabs, the two friend settings, and the
// operations that change the lists.
//
// - The Buddy tab holds the characters it added ("links"); the Block tab those it blocked
//   ("blocks"); the Guest tab, never stored, the characters that added it and that it has
//   neither added back nor blocked. While `me` blocks `other`, `me` does not link `other`.
// - Settings: "allow_add" (true by default) and "refuse_msg" (false by default).
// - Refusals are answers (a code or false) and change nothing. Every change is saved through
//   the store; none throws once made. A store that cannot be read just now throws
//   core::IoError before anything changes.
// The client uses only the codes and `line`.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/seam.h"
#include "rules/friends/store.h"

namespace ks2::rules::friends {

// Relations, as `relation` answers them and as a LIST row's or an info record's kind.
inline constexpr std::int64_t NONE = 0;
inline constexpr std::int64_t BUDDY = 1;
inline constexpr std::int64_t GUEST = 2;
inline constexpr std::int64_t MUTUAL = 3;
inline constexpr std::int64_t BLOCKED = 4;

// Result codes of the friend notices.
inline constexpr std::int64_t ADDED = 1;
inline constexpr std::int64_t ALREADY = 2;
inline constexpr std::int64_t FULL = 3;
inline constexpr std::int64_t SELF = 4;
inline constexpr std::int64_t NOT_HERE = 5;
inline constexpr std::int64_t REMOVED = 6;
inline constexpr std::int64_t SENT = 7;
inline constexpr std::int64_t NO_SUCH = 8;
inline constexpr std::int64_t NOT_FRIEND = 9;
inline constexpr std::int64_t BAD_TEXT = 10;
inline constexpr std::int64_t NOT_BUDDY = 11;
inline constexpr std::int64_t NO_ADDS = 12;
inline constexpr std::int64_t REFUSES = 13;
inline constexpr std::int64_t BLOCKED_THEM = 14;
inline constexpr std::int64_t BLOCK_DONE = 15;
inline constexpr std::int64_t UNBLOCK_DONE = 16;
inline constexpr std::int64_t ADDED_YOU = 17;

inline constexpr std::int64_t SERVER_NO = 1;
inline constexpr std::size_t MAX_FRIENDS = 50;

// The player's line of a result code, {name} filled ("That player" for an empty name);
// the empty text for a code without one.
std::string line(std::int64_t code, std::string_view name = {});
// A Buddy or Guest row: "1 - Playername", with SERVER_NO. The client's friends panel shows
// the server number its list push carries instead.
KS2_BY_DESIGN std::string list_name(std::string_view name);

// Stores the two settings when they differ from the stored row.
void set_settings(FriendStore& store, std::int64_t char_id, bool allow_add, bool refuse_msg);
bool allows_adds(FriendStore& store, std::int64_t char_id);
bool refuses_messages(FriendStore& store, std::int64_t char_id);

// The Buddy tab in the order added, the Block tab in the order blocked (equal times in
// document order), and the Guest tab by the time of each guest's add (equal times: lower
// id first).
std::vector<std::int64_t> buddies(FriendStore& store, std::int64_t char_id);
std::vector<std::int64_t> guests(FriendStore& store, std::int64_t char_id);
std::vector<std::int64_t> blocked(FriendStore& store, std::int64_t char_id);

// Has `me` blocked `other`: looks at the file at most once per the store's hot interval.
bool blocks(FriendStore& store, std::int64_t me, std::int64_t other);
bool blocked_either(FriendStore& store, std::int64_t a, std::int64_t b);
// NONE, BUDDY, GUEST or MUTUAL from the two links; blocks are not consulted.
std::int64_t relation(FriendStore& store, std::int64_t me, std::int64_t other);
// Whether `other` stands on any of `me`'s three tabs.
bool related(FriendStore& store, std::int64_t me, std::int64_t other);

// `me` adds `other` at `now` (the wall clock when nothing): ADDED, or SELF, BLOCKED_THEM,
// ALREADY, NO_ADDS, FULL (tested in that order).
std::int64_t add(FriendStore& store, std::int64_t me, std::int64_t other,
                 std::optional<double> now = std::nullopt);
// What `add` would answer now short of adding: SELF, BLOCKED_THEM, ALREADY, NO_ADDS or FULL
// (in that order); 0 when it would add. Changes nothing.
std::int64_t add_refusal(FriendStore& store, std::int64_t me, std::int64_t other);
// Takes `other` off `me`'s Buddy tab; false when it was not there. Links only: a block is
// lifted by `unblock`.
bool remove(FriendStore& store, std::int64_t me, std::int64_t other);
// `me` blocks `other`: off the Buddy tab, `other`'s unread messages to `me` dropped. False
// for oneself or a block already standing.
bool block(FriendStore& store, std::int64_t me, std::int64_t other, std::optional<double> now = std::nullopt);
bool unblock(FriendStore& store, std::int64_t me, std::int64_t other);

// Seconds since the epoch on the wall clock.
double wall_now();

// The same look-ups inside one call of the store's read or edit.
namespace doc {
bool blocks(const core::Json& d, std::int64_t owner, std::int64_t other);
std::int64_t relation(const core::Json& d, std::int64_t me, std::int64_t other);
// Whose tabs show `me`, by character key, from one walk of the tables: the owners whose
// links hold it, the characters its own links hold, and the owners
// who block it (`blocks(d, owner, me)`).
struct Related {
  std::set<std::string> linked_by, links, blocked_by;
};
Related related_to(const core::Json& d, std::int64_t me);
}  // namespace doc

}  // namespace ks2::rules::friends
