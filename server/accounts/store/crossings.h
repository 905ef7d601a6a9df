// A change that moves something between a character's record and another store (a guild's
// gold or bank, a letter in the mailbox): whole on disk or not at all, wherever a kill falls.
//
// The character's side goes first, with a note of the crossing on its record (`open_crossing`):
// what the record gave or got (its purse's change, its bag slots and any other members the
// change moved, such as a founder's guild, as they were and became) and where it went. The record and the
// note reach the disk together (the store's journal, `CharacterStore::commit`). Only then is the other store
// written, its change carrying the crossing's token (a guild document notes it, `note_crossing`; a letter is
// known by its sender, time and text), and then the note is dropped (`close_crossing`).
//
// A note found at the start (`settle_crossings`, before any player is served) tells a crossing
// a kill cut: the other store holds its token, and the note just goes; or it does not, and the
// record is given back what it gave (or gives back what it got), so that nothing left the
// world and nothing came twice. Either way the start writes the change's audit line, kept or
// given back, with what moved, from whom and to whom (the line the change would have written
// may have been cut with it). A note whose record changed past it since (which no kill
// leaves) is kept and logged for the operator.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/accounts/store/store.h"

namespace ks2::rules::guilds {
class GuildStore;
}
namespace ks2::rules::postbox {
class Postbox;
}

namespace ks2::server::accounts {

// The record's member holding its open crossings, and the counter their tokens come from.
inline constexpr std::string_view CROSSINGS = "crossings";
inline constexpr std::string_view CROSSING_COUNT = "crossing_count";
// The guild document's member holding the tokens of the crossings it took (the last few).
inline constexpr std::string_view GUILD_CROSSINGS = "crossings";
inline constexpr std::size_t GUILD_CROSSINGS_KEPT = 64;

// Where a crossing goes.
inline constexpr std::string_view CROSS_TO_GUILD = "guild";
inline constexpr std::string_view CROSS_TO_LETTER = "letter";

// What a crossing moved on the record: `gold` the purse's change (negative: paid out), and
// the bag as it was before (`bag_before`) to compare with the bag now; none: the bag did not
// change.
struct CrossingSide {
  std::string_view to;
  std::int64_t gold = 0;
  std::optional<Json> bag_before;
  // Other members of the record the change moved with it (a guild's founder: `guild` and the
  // rank titles), as they were before; absent ones as null.
  std::optional<Json> marks_before;
  // For a letter: the recipient, the highest letter id of its box before, the time sent
  // (whole seconds), the subject and the text.
  Json letter = nullptr;
  // The change's audit line (what moved, from whom, to whom), which the start that keeps the
  // crossing writes in its stead when a stop cut the crossing before that line was on disk.
  std::string line;
};

// Notes the crossing on the record as it stands now (its purse and bag already changed) and
// answers its token. No save.
std::string open_crossing(Json& record, const CrossingSide& side);
// Drops the crossing's note; `given_back`: the crossing was refused and given back in the same
// call, so that its token's count goes back too and the record is as it was. No save.
void close_crossing(Json& record, std::string_view token, bool given_back = false);
// Gives the record back what the crossing moved (its bag slots as they were, its purse as
// it was, the other members it moved as they were); false, changing nothing, when the record moved past it
// since.
bool undo_crossing(Json& record, const Json& crossing);

// The guild document's note of a crossing it took (in the same change as what it took).
void note_crossing(Json& guild_doc, std::string_view token);
bool crossing_noted(const Json& guild_doc, std::string_view token);

// The test seam between a crossing's steps: called with "given" once the record and its note
// are on disk, "taken" once the other store is.
void crossing_step(CharacterStore& store, std::string_view step);

// Settles every crossing noted on a stored record (the start, before anyone is served), and
// every letter attachment a record was paid whose row is still on its letter
// (settle_letter_claims): answers how many were given back. Writes the character store when it changed
// anything.
struct Settled {
  std::size_t landed = 0;  // the other store held it: the note went
  std::size_t undone = 0;  // it did not: the record was given back
  std::size_t kept = 0;    // the record moved past it: kept, logged
  std::size_t claims = 0;  // records whose paid letter attachments were taken off their letters
};
Settled settle_crossings(CharacterStore& store, rules::guilds::GuildStore* guilds,
                         rules::postbox::Postbox* postbox);

}  // namespace ks2::server::accounts
