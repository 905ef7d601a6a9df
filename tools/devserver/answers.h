// The development server's answers to the NPC flows whose outcome the server decides. The
// deletion of the character in play is the request layer's (server/serve/handlers/roster.cpp),
// as is the rebirth sage's (server/serve/handlers/growth.cpp); the redeem clerk's pools are the request
// layer's (server/serve/handlers/events.cpp), the enlist officer's the pact's (mentor.h). At world entry it
// pushes the mentor record (the stored character's, mentor.h) and the timed events' state as the calendar has
// it (the Harvest Fair open all day; its spawns are the event rules', event_spawns.h; the season flags are
// the seasons', seasons.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "proto/qkframe.h"
#include "tools/devserver/characters.h"
#include "tools/devserver/reply.h"

namespace ks2::devserver {

// The event open all day: its key and id in the world's events table (its three
// Scarecrows stand south of the rebirth sage on the start map).
inline constexpr std::string_view DEV_EVENT_KEY = "harvest_fair";
inline constexpr std::uint32_t DEV_EVENT_ID = 5;

class NpcAnswers {
 public:
  // The pushes of a world entry.
  std::vector<Reply> entry_pushes() const;
  // The mentor record: the stored character's, or an empty one while none is stored.
  Reply mentor() const;

  // The stored character's mentor record (nothing while unset).
  std::function<std::optional<Reply>()> mentor_state;
};

}  // namespace ks2::devserver
