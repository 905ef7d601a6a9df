// The mailbox: every character's letters, kept in one store file on the game server's side
// so that a letter waits for a player who is offline. A letter carries a sender, a subject,
// a message and at most two attachments (an item stack, or an amount of gold, experience,
// silver or gold ingots, talent or contribution points). The client uses the constants, the
// kind tables, `describe` and the wire bodies (rules/postbox_wire.h); the store and the
// letter operations serve the game server's mail handling, which settles who may write to
// whom, what a letter costs and the grant of an attachment before it calls them.
//
// The store is the file the server names at its start. It goes through rules/common/store: written whole and
// atomically after every change (on a server's loop, at the end of the loop's pass that made it,
// store::PassCommit; a prune after the save delay), re-read when another writer changes it, and a file that
// exists but does not read is moved aside and logged (or, for a server's, refuses: `keep_on_damage`), never
// read as empty and written over.
//
// Letters are JSON records in posting order, oldest first:
//   {"id", "from_id", "from_name", "subject", "text", "sent", "opened", "attachments"}
// an attachment row {"kind", "type", "qty"} plus "entry" (the moved stack's stored bag
// entry) on an item row that carried one.
//
// Safe from any thread: each operation runs under the store's lock.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/json.h"
#include "core/seam.h"
#include "rules/common/store.h"

namespace ks2::rules::postbox {

namespace fs = std::filesystem;

// Attachment kinds.
// The store's own path (POSTBOX_PATH): KS2_POSTBOX_PATH when set and not empty, else
// postbox.json in the data folder. A server names its letters' file in its state folder, so
// only a store opened on its own reads this.
inline constexpr std::string_view FILE_NAME = "postbox.json";
inline constexpr std::string_view PATH_ENV = "KS2_POSTBOX_PATH";
KS2_BY_DESIGN fs::path postbox_path();

inline constexpr std::int64_t ITEM = 1;
inline constexpr std::int64_t GOLD = 2;
inline constexpr std::int64_t EXP = 3;
inline constexpr std::int64_t SILVER = 4;
inline constexpr std::int64_t GOLD_INGOTS = 5;
inline constexpr std::int64_t TALENT = 6;
inline constexpr std::int64_t CONTRIBUTION = 7;

struct KindInfo {
  std::int64_t kind;
  std::string_view name;   // the card name (NAMES)
  std::string_view unit;   // the word after the amount (UNITS)
  std::string_view sheet;  // the icon (ICONS): sheet, frame, drawn in grey
  std::int64_t frame;
  bool grey;
};
// The amount kinds, GOLD to CONTRIBUTION; ITEM has none (an item shows its own icon and card).
extern const std::array<KindInfo, 6> KINDS;
// The entry of an amount kind, or nothing (ITEM, or a number outside the table).
const KindInfo* kind_info(std::int64_t kind);

inline constexpr std::size_t MAX_ATTACH = 2;
inline constexpr std::size_t MAX_LETTERS = 100;
inline constexpr std::int64_t OPENED_DAYS = 7;
inline constexpr std::int64_t DAY_SECONDS = 86400;
inline constexpr std::int64_t MAIL_ITEM = 21060;
inline constexpr std::size_t SUBJECT_MAX = 30;
inline constexpr std::size_t TEXT_MAX = 200;
inline constexpr std::size_t NAME_WIDTH = 16;
inline constexpr std::int64_t GM_ID = 1;
inline constexpr std::string_view GM_NAME = "GM";
inline constexpr std::string_view GM_SUBJECT = "GM Mail";
inline constexpr std::string_view GM_TEXT =
    "This message and it's attachments are from the Game Moderator. Please accept it at your earliest "
    "convenience.";
inline constexpr std::string_view NEW_MAIL_LINE = "You have new mail.";
inline constexpr std::string_view BAG_FULL_LINE = "Inventory is full, please make space.";
inline constexpr std::string_view NOT_EMPTY_LINE = "Collect the attachments first.";
// The line of a letter refused because the recipient's box is full of letters that still
// hold something.
inline constexpr std::string_view BOX_FULL_LINE = "That mailbox is full. The letter was not sent.";
inline constexpr std::int64_t OPEN = 1;
inline constexpr std::int64_t TAKE = 2;
inline constexpr std::int64_t DELETE = 3;
// The envelope button beside the zone name while the box holds any letter (the design's
// `ENVELOPE`: its sheet and frame).
inline constexpr std::string_view ENVELOPE_SHEET = "system/MapButton.MDA";
inline constexpr std::int64_t ENVELOPE_FRAME = 165;

// A letter refused because the box holds MAX_LETTERS letters and none of them may go:
// each still holds an attachment (an unopened letter without one may go).
KS2_DECLARE_ERROR(BoxFullError, core::Error);

// The normalised attachment rows of a letter about to be posted: rows of a known kind with
// a quantity above 0, `type` kept on item rows only, an item row's non-empty `entry`
// copied. Throws core::ValueError "at most 2 attachments a letter" when more rows remain.
core::Json clean_attachments(const core::Json& attachments);
// The card of an amount attachment: (name, description), "Gold" and "1,234,567 gold";
// "?" and the bare number for a kind without a name.
std::pair<std::string, std::string> describe(std::int64_t kind, std::int64_t qty);

// What post_gm_many did: the letters posted and the characters whose full box refused one.
struct GmPosting {
  std::int64_t posted = 0;
  std::vector<std::int64_t> full;
};

class Postbox {
 public:
  // A store at `path`; writes at once after each change unless `save_delay` is above 0.
  // `write` tunes the atomic write (tests stop a writer between its steps). With
  // `keep_on_damage` a file that does not read refuses the store instead of being set aside
  // (store::Options): a server's, read at its start with `unopened`.
  // With `commit`, a change a player is answered for (a post, a take, a delete ...) is written
  // at the end of the server's loop pass, before the answers (store::PassCommit); a prune
  // waits for the delayed write.
  explicit Postbox(fs::path path, double save_delay = 0.0, core::AtomicWriteOptions write = {},
                   bool keep_on_damage = false, store::PassCommit commit = {});

  // Posts a letter at the end of the character's box and saves. Texts are stored as given
  // (typed text is cleaned where the wire body is read). Throws core::ValueError for too
  // many attachments and BoxFullError for a full box; either leaves the store unchanged.
  core::Json post(std::int64_t char_id, std::int64_t from_id, std::string_view from_name,
                  std::string_view subject, std::string_view text,
                  const core::Json& attachments = core::Json::array(),
                  std::optional<double> now = std::nullopt);
  // The GM's gift letter (GM_ID, GM_NAME, GM_SUBJECT, GM_TEXT), posted now: the operator's
  // `devserver admin gm-letter`.
  core::Json post_gm(std::int64_t char_id, const core::Json& attachments);
  // The same GM letter into each listed box in list order, written once; a full box is
  // skipped (logged and listed), the others still get theirs. No tool of this system sends
  // one letter to many.
  KS2_BY_DESIGN GmPosting post_gm_many(const std::vector<std::int64_t>& char_ids,
                                       const core::Json& attachments);
  // Drops the letters opened at least OPENED_DAYS ago that hold nothing; whether any went.
  bool prune(std::int64_t char_id, std::optional<double> now = std::nullopt);
  // The box after a prune, newest (highest id) first.
  std::vector<core::Json> box(std::int64_t char_id, std::optional<double> now = std::nullopt);
  // A copy of the letter with that id in the character's own box, or nothing.
  std::optional<core::Json> letter(std::int64_t char_id, std::int64_t letter_id);
  // The letters of the box not yet opened (prunes nothing).
  std::int64_t unopened(std::int64_t char_id);
  // Stamps the first opening; false (and nothing written) when there is no such letter or
  // it was opened already.
  bool mark_open(std::int64_t char_id, std::int64_t letter_id, std::optional<double> now = std::nullopt);
  // Takes row `index` off the letter when it still equals `expect` (the row the caller has
  // granted): same keys, equal values, in any order.
  bool remove_attachment(std::int64_t char_id, std::int64_t letter_id, std::int64_t index,
                         const core::Json& expect);
  // Deletes a letter that holds nothing: true; false when an attachment remains; nothing
  // when there is no such letter.
  std::optional<bool> delete_letter(std::int64_t char_id, std::int64_t letter_id);
  // Gives every letter the character sent its new name; how many changed.
  std::int64_t rename_character(std::int64_t char_id, std::string_view new_name);
  // Removes the character's own box; how many letters it held.
  std::int64_t forget_character(std::int64_t char_id);
  // Forgets the held document; the next operation reads the file.
  KS2_TEST_SEAM void reload();
  // Writes a pending delayed save now. Throws core::IoError when it cannot; changes a player
  // was answered for are then put back (store::Store::flush).
  void flush();
  const fs::path& path() const { return store_.path(); }

 private:
  store::Store store_;
};

}  // namespace ks2::rules::postbox
