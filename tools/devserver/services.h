// The NPC services behind the talk and reach gate. Each request a service window sends (the
// rebirth ask, the
// deletion from the sage's page and a new name from the guild clerk) is served only while
// the character talks to an NPC in reach of its held spot whose dialogue offers exactly that
// service, and, for a request that names its NPC, only when it names that one. Otherwise the request is
// refused the way its service refuses (the service's own refusal code or text where its answer has one; else
// no answer at all), a log line names the NPC and the reason, and nothing changes. A shop's stock, the
// purchases, sales, quest items thrown away, the Vault, the Guild Bank, the guild clerk's, the Secretary's
// and the Guild War's requests, the mines' line, the Defiler's picks, a stake at the gambler and the redeem
// clerk's pools and a Survival Test start are the request layer's rows, gated there (server/serve).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "proto/qkframe.h"
#include "rules/npcgate.h"
#include "tools/devserver/places.h"
#include "tools/devserver/reply.h"

namespace ks2::devserver {

// The refusals' words, where the service's answer carries words.
inline constexpr std::string_view NOT_TAKEN_HERE = "Nobody here takes quest items.";
inline constexpr std::string_view NOT_WORKED_HERE = "Nobody here does that work.";
// The gem, Holy and forge services are the request layer's crafting rows, gated there
// (server/serve/handlers/crafting.cpp).
inline constexpr std::string_view NO_NAMES_HERE = "Nobody here keeps the names.";
inline constexpr std::string_view NO_GUILD_DESK_HERE = "Nobody here keeps the guild rolls.";

// What a request asks of the NPC the character talks to.
struct ServiceAsk {
  std::string what;                   // the service, for the log
  rules::npcgate::Offer offer;        // what the NPC's dialogue must offer
  std::optional<std::int64_t> named;  // the NPC the request names
  std::vector<Reply> refusal;         // the service's own refusal (empty: none)
};

// What the frame asks of an NPC; nothing for a frame of no NPC service (or one whose body
// does not read: its service refuses it).
std::optional<ServiceAsk> service_ask(const proto::QKFrame& f);

// The refusal of a request the gate does not let through; nothing when it may be served.
std::optional<std::vector<Reply>> refuse_service(const Places& places, const proto::QKFrame& f);

}  // namespace ks2::devserver
