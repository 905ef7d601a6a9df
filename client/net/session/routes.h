// The client's frame table: one row for every message the session reads. A row names the
// message (operation, sub-operation), the session's reader of its body, and the taker: one
// of the world screen's controllers (the talk box among them), the field's own inputs, the
// windows that read the mirror as they draw, or the session alone (getting in, the roster).
// The session's dispatch runs on these rows and nothing else.
//
// The session records the row of every frame a reader took, in the order the frames
// arrived (Session::take_arrivals); the world screen runs the taker of each, so that two
// frames of one pass are shown in the order they came.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/seam.h"
#include "proto/qkframe.h"

namespace ks2::client::net::session {

class Session;

// Who takes a message once the session has read it.
enum class Taker : std::uint8_t {
  // The world screen's controllers, in the order a pass runs them when it cannot tell
  // which frames arrived.
  Talk,         // the NPC talk box's own answers (shops, forging, guild, rumours, Survival Test ...)
  QuestLog,     // the quest snapshot, picks, treasure, give-up answers, event and hint pages, spawns
  Reborn,       // the character's rebirth answer
  Enlist,       // the Master's pact answer
  Redeem,       // the redeem pool's answer
  Mentor,       // the mentor bond
  Chat,         // chat lines with speech boxes
  Rewards,      // quest payouts (held while a fight is on screen)
  PetStones,    // the crystal's roll and the pet stone answers
  Containers,   // a container's choice box
  Party,        // party notices and whom the character walks behind
  Equip,        // the equip refusals
  UsedItems,    // the consumed items' sparkle and notices
  ScrollMarks,  // a teleport scroll's new mark
  Trade,        // trade notices, the trade ask and the Trade window
  Vendor,       // shop answers
  Duel,         // duel notices
  Friends,      // friend notices, new mail, announcements
  Marriage,     // the wedding's answers
  Fireworks,    // fireworks lit on the map
  Fight,        // the fight's messages: the battle scene's entry and feed
  Relocation,   // the spot the server moved the character to
  Gold,         // the purse's chime
  // Takers outside the world screen's controllers.
  Ticker,  // the HUD's ticker, which takes a waiting line whenever it is idle
  Field,   // the field's inputs, read each frame (other players, season, live events)
  Mirror,  // the windows, which read the session's mirror as they draw
  Session  // the session alone: the hello, the log-in, the accounts, the roster
};
// How many takers there are (the last one's number plus one).
inline constexpr std::size_t TAKERS = static_cast<std::size_t>(Taker::Session) + 1;
KS2_TEST_SEAM std::string_view taker_name(Taker taker) noexcept;

// A row's reader: takes the frame's body into the session and answers whether it took it.
// It fills the session's fields named after its message (a value, list or answer queue,
// with its `_version` counter where one is kept); where it fills others, the row's comment
// says which.
using Reader = bool (*)(Session&, const proto::QKFrame&);

struct Route {
  std::uint16_t op = 0;
  // Nothing: every sub-operation of the operation that no other row names.
  std::optional<std::uint16_t> sub;
  Reader reader = nullptr;
  Taker taker = Taker::Session;
  // The reader takes a body of any length. Otherwise a body shorter than the protocol
  // table's shortest for the pair (proto/messages.def) reaches no reader.
  bool any_length = false;
};

// Every row, grouped by message family.
std::span<const Route> routes();
// The row of a pair (an exact row first, else its operation's whole-family row); null for
// a pair no row names.
KS2_TEST_SEAM const Route* find_route(std::uint16_t op, std::uint16_t sub) noexcept;
// A row as the dispatch takes it: with the shortest body its reader takes (0 for a row of
// any length, else the protocol table's for its pair).
struct Routed {
  const Route* row = nullptr;
  std::size_t min_len = 0;
};
// The same lookup as find_route's, with the row's shortest body.
const Routed* route_of(std::uint16_t op, std::uint16_t sub) noexcept;

}  // namespace ks2::client::net::session
