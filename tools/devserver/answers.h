// The development world's timed event: the event the world's events table holds open all
// day (its three Scarecrows stand south of the rebirth sage on the start map). Its state and
// spawns are the event rules' (rules/events, server/world/spawns), told at the entry by the
// server library (server/serve/conversation.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "proto/qkframe.h"
#include "tools/devserver/characters.h"
#include "tools/devserver/reply.h"

namespace ks2::devserver {

// Its key and id in the world's events table.
inline constexpr std::string_view DEV_EVENT_KEY = "harvest_fair";
inline constexpr std::uint32_t DEV_EVENT_ID = 5;

}  // namespace ks2::devserver
