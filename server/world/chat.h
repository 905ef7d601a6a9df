// The chat of the players in play: a SAY judged and delivered on its channel.
//
// - Who hears it: Local, the players on the sender's map within Local reach; Party, the
//   members of its party (`Player::party`); Guild, the members of its guild (the guild
//   store) in play; World and Market, everyone in play; GM, the moderators in play; a
//   whisper, the player in play of its target's whole name (`Players::named`) who takes the
//   sender's messages (the friend store: no block, no refusal in its settings). The sender
//   gets its own line back (a whisper's echo names the target); the others get theirs
//   through `Players::push`. The bubble flag rides on Local and Party lines.
// - What refuses it, with a System line: the System channel for one who is no moderator;
//   a mute stored on the record on Local, World and Market (with the wait left before it
//   may be lifted); a line inside its channel's delay (with the seconds left), six of
//   which inside the flood window mute the sender; a listed slur, which mutes it; a Party
//   line with no party, a Guild line with no guild; a whisper to nobody in play, to oneself
//   or to one who does not take it ("not online", so that a block does not show).
// - A said link names the sender's own bag slot or pet: it is read off the record, turned
//   into a link with a new id and the record's own name, and its snapshot (LINK) goes to
//   every reader, the sender too, just ahead of the line; at most three, any other token
//   (or one that names nothing) stands as plain "[name]".
// - A moderator's command line (/prison, /release, /mute, /unmute) is served instead of said;
//   typed by one who is no moderator, any moderator's command line is refused, never said.
//
// On the stores' loop thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "rules/chat/chat.h"
#include "rules/common/rng.h"
#include "rules/friends/store.h"
#include "rules/guilds/store.h"
#include "server/accounts/store/store.h"
#include "server/world/players.h"

namespace ks2::server::world::chat {

// What the chat reads besides the players in play.
struct Stores {
  accounts::CharacterStore& characters;
  rules::friends::FriendStore* friends = nullptr;  // null: nobody blocks a whisper
  rules::guilds::GuildStore* guilds = nullptr;     // null: nobody is in a guild
};

// One System line from the server.
Push system_line(std::string_view text);

// Everyone in play hears of each of `earned`, achievement titles the stored `character` just
// took, that stands at the highest tier of its family.
void tell_top_tiers(Players& players, const core::Json& character, const std::vector<std::int64_t>& earned);

// The lines for everyone online of a payout's finds marked for announcing (`rare`: pairs
// of item type and quantity, as a payout receipt lists them), `finder` naming who found
// them: one congratulation line for each find worth a line to everyone.
std::vector<std::string> rare_prize_lines(std::string_view finder, const core::Json& rare);

// What answers the SAY `said` of the character `me` (its stored record under `identity`);
// nothing for a text that cleans to nothing or a character the store does not hold. The
// lines for other players wait in `players`; `dice` draws a prisoner's cell.
std::vector<Push> say(Players& players, const Stores& stores, std::string_view identity, std::int64_t me,
                      const rules::chat::Say& said, rules::rng::Source& dice);

// The mute state push of the stored character `me` as it stands now (what a player is told
// at its entry); nothing for a character the store does not hold.
std::optional<Push> mute_state(accounts::CharacterStore& characters, std::string_view identity,
                               std::int64_t me);

}  // namespace ks2::server::world::chat
