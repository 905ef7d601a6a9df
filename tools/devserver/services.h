// The NPC services behind the talk and reach gate. Each request a service window sends (an
// NPC shop's stock, a purchase, a sale or a quest item thrown away, the Vault's opening and
// its PINs, the Guild Bank's opening, PIN and log, a stake
// at the gambler, a Defiler pick, the enlist, redeem and rebirth asks, the deletion from
// the sage's page, a new name from the guild clerk, the clerk's founding, application and donation and the
// Secretary's promotion and hand-over of a guild, and a Survival Test start) is served only
// while the character talks to an NPC in reach of its held spot whose dialogue offers
// exactly that service, and, for a request that names its NPC (a Guild Bank job names its
// banker, a Survival start its warden), only when it names that one. Otherwise the request
// is refused the way its service refuses (the service's own refusal code or text where its
// answer has one; else no answer at all), a log line names the NPC and the reason, and
// nothing changes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "proto/qkframe.h"
#include "rules/npcgate.h"
#include "tools/devserver/places.h"
#include "tools/devserver/reply.h"

namespace ks2::devserver {

// The refusals' words, where the service's answer carries words.
inline constexpr std::string_view NOT_SOLD_HERE = "Nobody here sells that.";
inline constexpr std::string_view NOT_BOUGHT_HERE = "Nobody here buys that.";
inline constexpr std::string_view NOT_TAKEN_HERE = "Nobody here takes quest items.";
inline constexpr std::string_view NOT_WORKED_HERE = "Nobody here does that work.";
// The gem, Holy and forge services are the request layer's crafting rows, gated there
// (server/serve/handlers/crafting.cpp).
inline constexpr std::string_view NO_GAMBLER_HERE = "Nobody here takes a stake.";
inline constexpr std::string_view NO_NAMES_HERE = "Nobody here keeps the names.";
inline constexpr std::string_view NO_GUILD_DESK_HERE = "Nobody here keeps the guild rolls.";

// What a request asks of the NPC the character talks to.
struct ServiceAsk {
  std::string what;                         // the service, for the log
  rules::npcgate::Offer offer;              // what the NPC's dialogue must offer
  std::optional<std::int64_t> named;        // the NPC the request names
  std::vector<Reply> refusal;               // the service's own refusal (empty: none)
  std::optional<std::uint32_t> vault_code;  // a Vault refusal: the state push with this code
  bool guild_bank = false;                  // the Guild Bank's push, not the Vault's
};

// What the frame asks of an NPC; nothing for a frame of no NPC service (or one whose body
// does not read: its service refuses it). `shown_shop` is the NPC shop whose stock was last
// shown, the one a purchase buys from.
std::optional<ServiceAsk> service_ask(const proto::QKFrame& f, std::optional<std::int64_t> shown_shop);

// The Vault's state push (the Guild Bank's when `guild`) with an answer code.
using VaultState = std::function<Reply(std::uint32_t code, bool guild)>;

// The refusal of a request the gate does not let through; nothing when it may be served.
std::optional<std::vector<Reply>> refuse_service(const Places& places, const proto::QKFrame& f,
                                                 std::optional<std::int64_t> shown_shop,
                                                 const VaultState& vault_state);

}  // namespace ks2::devserver
