// The client's routing table: for every message the session reads, who takes it once the
// session has read it into its fields. A row names the message, the field or list of the
// session that the reader fills (the feed), and the taker: one of the world screen's
// controllers (the talk box among them), the field's own inputs, the windows that read
// the mirror as they draw, or the session alone (getting in, the roster).
//
// The session records the pair of every frame a branch took, in the order the frames
// arrived (Session::take_arrivals); the world screen looks each pair up here and runs the
// taker of its row, so that two frames of one pass are shown in the order they came.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/seam.h"

namespace ks2::client::net::session {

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

struct Route {
  std::uint16_t op = 0;
  // Nothing: every sub-operation of the operation (a family whose frames carry no pairs of
  // the protocol's table, such as the guard's).
  std::optional<std::uint16_t> sub;
  std::string_view feed;  // what the session's reader fills
  Taker taker = Taker::Session;
};

// Every row, grouped by message family.
KS2_TEST_SEAM std::span<const Route> routes();
// The row of a pair (an exact row first, else its operation's whole-family row); null for
// a pair no row names.
const Route* find_route(std::uint16_t op, std::uint16_t sub) noexcept;

}  // namespace ks2::client::net::session
