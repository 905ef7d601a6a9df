// The friends of the players in play: the friend requests worked by the friend rules
// (rules/friends) over the friend store, with the people they name read from the character
// store (or from the cards the world keeps on the friend store for people of its own who
// are no stored character), "online" read from the players in play, and what a request
// tells another player in play left for it there (`Players::push`).
//
// Each operation answers the frames for the asker; a refusal changes nothing. On the
// stores' loop thread, as the stores and the players are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/friends/store.h"
#include "rules/friends/wire.h"
#include "server/accounts/store/store.h"
#include "server/world/players.h"

namespace ks2::server::world::friends {

// A character a friend request can name, as its Status check shows it.
struct Person {
  std::int64_t id = 0;
  std::string name;
  std::uint32_t level = 0, reborn = 0, cls = 0, gender = 0, title = 0;
  std::string guild;
};

// What the operations reach.
struct Reach {
  accounts::CharacterStore& characters;
  rules::friends::FriendStore& store;
  Players& players;
};

// Keeps `p` on the friend store as a person the friend requests know though the character
// store does not (the world's own people). A card is met anywhere: it may be added without
// standing beside it.
void keep_card(rules::friends::FriendStore& store, const Person& p);

// The person of `id`, or of the whole `name` when `id` is 0: a card first (the world's own
// people keep their names), then a stored character; nothing when neither knows it.
std::optional<Person> find(const Reach& r, std::int64_t id, std::string_view name = {});

// Whether `to` takes a friend message or a whisper from `from`: it neither blocks `from`
// nor refuses messages in its settings.
bool takes_messages(rules::friends::FriendStore& store, std::int64_t to, std::int64_t from);

// The three tabs of `me` (a person neither store knows stands on none), each marked online
// as the players in play say; and the frames of its tabs and its unread messages.
rules::friends::Lists lists(const Reach& r, std::int64_t me);
Push lists_push(const Reach& r, std::int64_t me);
Push mail_push(const Reach& r, std::int64_t me);
// The Status check record of `other` as `me` sees it; nothing for nobody.
std::optional<rules::friends::Info> info(const Reach& r, std::int64_t me, std::int64_t other);

// `me` (named `my_name`) asks at `now` to add `other`: a stranger only where `me` meets it
// (in play on its map, a card, or one its searches found). Added, `other` is told and
// given fresh lists when that moved its tabs (an add of one who lists `me` already tells
// it nothing). Answers the notice and `me`'s lists (the notice alone for nobody).
// The adds and deletes of a sender in play are paced together as its friend messages are
// (rules/chat RATE_SECONDS between two, on a clock of their own): one sooner is refused
// with the chat's "too fast" System line, nothing changed, nobody told (a refusal, which
// changes nothing, is answered at once and never paced). So what one
// player's changes leave another is bounded whatever it sends, and a newer lists frame
// takes the place of one still waiting for the receiver.
std::vector<Push> add(const Reach& r, std::int64_t me, std::string_view my_name, std::int64_t other,
                      double now);
// Deletes `other` from `me`'s tabs at `now`, paced as an add; on a blocked one the block is
// lifted. `other` is given fresh lists when that moved its tabs.
std::vector<Push> remove(const Reach& r, std::int64_t me, std::int64_t other, double now);
// Blocks `other` (or lifts the block); a block drops its unread messages. `other` is given
// fresh lists when that moved its tabs.
std::vector<Push> block(const Reach& r, std::int64_t me, std::int64_t other, bool on);
// A friend message to `to` at `now`: a text, no block either way, a buddy or guest that
// takes messages, and paced as the chat paces a sender's lines (rules/chat RATE_SECONDS
// between two, on a clock of their own; one sooner is refused with the chat's "too fast"
// System line, nothing stored); a blocked sender is told what a refusing one is. Sent,
// `to` is pushed the one new message (a MAIL of one row), never its whole box, so that a
// sender cannot make the receiver read more than was sent.
std::vector<Push> send(const Reach& r, std::int64_t me, std::string_view my_name, std::int64_t to,
                       const std::string& text, double now);
// The Search window: the record found (remembered on `me`'s seat, so that it may be added),
// or the empty result.
Push search(const Reach& r, std::int64_t me, std::int64_t id, std::string_view name);
// The mail history of `me` with `other`.
Push history(const Reach& r, std::int64_t me, std::int64_t other);

// `me` came into play (`came`) or left it: every other player in play whose tabs show it
// gets fresh lists, and one that lists it as a buddy the line of its coming or going.
void tell_related(const Reach& r, std::int64_t me, std::string_view my_name, bool came);
// `p` put among the players in play, or character `me` taken out of them: when that made it
// come into play (or leave it; a second connection of it is no news), its friends are told
// (`tell_related`). Whether it did.
bool enter_play(const Reach& r, const Player& p);
bool leave_play(const Reach& r, std::int64_t me);

}  // namespace ks2::server::world::friends
