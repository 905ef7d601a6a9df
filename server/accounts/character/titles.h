// The titles a stored character holds and wears: handing a title over and taking it back,
// wearing one on the player's request, the moderation mark with its title, the two
// guild-war titles, the guild rank title that follows the character's guild and rank, and
// the lifetime achievement counters ("feats") with the titles they earn. The title table
// itself is read only through the mentor rules (rules/mentor/titles.h).
//
// Each operation on (identity, id) answers its "nothing" value (false, 0, an empty list or
// nothing) when the identity holds no such character, and writes nothing then. Every gate
// is tested before anything changes: an answer of false leaves the record as it was. The
// forms that take the record itself (`_in`, `backfill_feats`, `_sync_guild_title`) change it
// in place and never save: their caller does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// The held title ids as integers, in the order earned (members without an integer reading
// are left out); the worn title id, 0 for none.
std::vector<std::int64_t> held_titles(const Json& character);
std::int64_t worn_title(const Json& character);
// Whether the record carries the moderation mark.
bool is_marked_cheater(const Json& character);

// Adds the title (when the table knows it) and wears it when the character wears nothing
// and `wear_if_bare`; whether anything changed. Logs the grant; no save.
bool grant_title_in(Json& character, std::int64_t title_id, bool wear_if_bare = true);

bool grant_title(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                 std::int64_t title_id, bool wear_if_bare = true);

// The record member that marks a character handed its starting titles.
inline constexpr std::string_view STARTING_TITLES_FIELD = "dev_titles";
// Hands `titles` to the stored character once (those the table knows, in order), wearing
// `worn` among them unless the character wears a title of the table already (one the table
// does not know is taken off first). False for a missing character or one marked already.
// Saves.
bool hand_starting_titles(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                          const std::vector<std::int64_t>& titles, std::int64_t worn);
bool revoke_title(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                  std::int64_t title_id);
// 0 takes the worn title off. A marked character wears only CHEATER_TITLE.
bool wear_title(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                std::int64_t title_id);
// False when already marked (or no such character).
bool mark_cheater(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                  std::string_view by);
// False when not marked. The title worn before the mark is not put back.
bool clear_cheater(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id);
// The champion title for a member of the reigning guild, and the war king title beside it
// at rebirth 3, level 160 or more.
bool set_war_champion(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id, bool holds);
// Joins (or moves within) a guild, or leaves it (nothing or 0), one save; the record.
std::optional<Json> set_guild(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                              std::optional<std::int64_t> guild_id, std::optional<std::int64_t> rank);
// Holds exactly the rank's title of the rank family (none for nothing); whether the held or
// the worn title changed. No save.
bool _sync_guild_title(Json& character, std::optional<std::int64_t> rank);

// The counter's new value (held at the top of the 64-bit range); 0 for no such character.
std::int64_t note_feat(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                       std::string_view key, std::int64_t n = 1);
// Starts a newer counter from its older one while the newer is absent; whether any moved.
bool backfill_feats(Json& character);
// Hands over every achievement title earned and not held, ascending; wears a new title on
// a bare character or in place of a lower rung of its ladder.
std::vector<std::int64_t> sync_feat_titles(CharacterStore& store, std::string_view identity_hex,
                                           std::int64_t char_id);
// A moderator's reading of the feat counters (the /feat command's answer): each counter in
// the record's order, then the names of the achievement titles `earned` just now.
std::string feats_line(const Json& character, const std::vector<std::int64_t>& earned = {});

}  // namespace ks2::server::accounts
