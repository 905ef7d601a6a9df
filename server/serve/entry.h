// The pushes of a character's entry into the world that its records state, read from the
// stores as they stand (`Connection::entered` sends them, in its order): the MENTOR STATE
// and the timed events' state, the two weekly boards, the season flags word, the gold in
// hand, the friend lists, the pet table with the battle pet's skills, and the guild state
// with its roster; and what follows a settled fight: the gold, the pet table and a
// Disciple's graduation at the level it reached. Each inside `ctx.call`.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "server/serve/context.h"

namespace ks2::server::serve {

// The character's MENTOR STATE (an empty pact for one the store lacks) and the timed
// events' state at `now` (epoch seconds).
std::vector<Answer> pact_and_events(Context& ctx, std::string_view identity, std::int64_t id, double now);
// The Kung Fu and Deific boards as they stand for the character, each read afresh from the
// file of the Context's board; none when the program keeps neither, or one does not read
// (logged).
std::vector<Answer> weekly_boards(Context& ctx, std::int64_t id);
// The season flags word at the moment `epoch`.
Answer season_push(double epoch);
// The gold the stored character holds (0 for one the store lacks).
Answer gold_figure(Context& ctx, std::string_view identity, std::int64_t id);
// The friend lists of the character; nothing when the program keeps no friend store.
std::optional<Answer> friend_lists(Context& ctx, std::int64_t id);
// The friend messages waiting for the character; nothing without a friend store.
std::optional<Answer> friend_mail(Context& ctx, std::int64_t id);
// The pet table, old pet records brought to shape and the ladder's points settled first.
Answer pet_table(accounts::CharacterStore& store, std::string_view identity, std::int64_t id);
// The pet table and the battle pet's skill table.
std::vector<Answer> pets_entry(accounts::CharacterStore& store, std::string_view identity, std::int64_t id);
// The character's guild state and roster; none without a guild store.
std::vector<Answer> guild_entry(Context& ctx, std::int64_t id);
// After a fight of the character's was settled and its level may have moved: a Disciple
// that reached the graduation level graduates, and both sides are told their MENTOR STATE
// and titles through the players in play.
void graduations(Context& ctx, std::string_view identity, std::int64_t id);

}  // namespace ks2::server::serve
