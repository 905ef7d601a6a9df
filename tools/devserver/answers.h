// The development server's answers to the NPC flows whose outcome the server decides:
// the enlist officer (the first ask is refused for want of a party, later ones enlist a
// Disciple), the redeem clerk (a fixed-cost roll that misses once, then pays gold, and a
// per-point pool paid from the mentor balance), the rebirth sage (always refused: the
// development characters are far below the level cap), and the deletion of the character
// in play (the account's spare goes; every other character is refused). At world entry
// it pushes the mentor record, the timed events' state as the calendar has it (the
// Harvest Fair open all day; its spawns are the event rules', event_spawns.h) and the
// winter flag; an automatic quest of the development table is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/net/qkframe.h"
#include "tools/devserver/reply.h"
#include "tools/devserver/characters.h"

namespace ks2::devserver {

// The automatic quest the development server refuses (its snapshot goes back without it).
inline constexpr std::uint32_t REFUSED_AUTO_QUEST = 8;
// The event open all day: its key and id in the world's events table (its three
// Scarecrows stand south of the rebirth sage on the start map).
inline constexpr std::string_view DEV_EVENT_KEY = "harvest_fair";
inline constexpr std::uint32_t DEV_EVENT_ID = 5;
// The season word at entry: the winter maps are on.
inline constexpr std::uint32_t DEV_SEASON_FLAGS = 1;
// The redeem pools the clerk names.
inline constexpr std::string_view LUCK_POOL = "luck";
inline constexpr std::string_view POINTS_POOL = "points";

class NpcAnswers {
 public:
  // The pushes of a world entry.
  std::vector<Reply> entry_pushes() const;
  // The answer to one of the flows' requests; nothing for a frame of another kind. A body
  // that does not read answers nothing.
  std::optional<std::vector<Reply>> handle(const client::net::QKFrame& f, CharacterDesk& roster, std::uint32_t hero);
  // A quest action the server refuses (the caller answers the snapshot as it stands).
  static bool refuses(const client::net::QKFrame& f);

 private:
  Reply mentor() const;
  std::uint32_t enlist_asks_ = 0;
  std::uint32_t luck_rolls_ = 0;
  std::uint32_t redeem_points_ = 120;
  std::vector<std::string> disciples_;
};

}  // namespace ks2::devserver
