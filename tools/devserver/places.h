// Where one conversation's character stands, read from the world record the server holds
// for it (server/world: the spot the request layer's movement rows accepted last, or the
// one the server moved it to), and the conversation it opened (the session's talk, opened
// by the talk row only in reach of that spot). A thin reader for the development world's
// own desks; the reports and the talk themselves are the request layer's
// (server/serve/handlers/movement.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "server/combat/battle.h"
#include "server/serve/session.h"
#include "server/talkgate.h"
#include "tools/devserver/core.h"
#include "tools/devserver/reply.h"

namespace ks2::devserver {

class Places {
 public:
  Places(ServerCore& core, const server::serve::Session& session, const server::talkgate::Gate& gate)
      : core_(core), session_(session), gate_(gate) {}

  // Whether the character is in play (it has a held spot).
  bool entered() const;

  // {map, x, y} held; zeros before entry.
  std::array<std::int64_t, 3> here() const;
  // The relocation push of the held spot (0x03/0x41).
  Reply relocation() const;

  // The NPC the character talks to while it still stands in reach, or nothing.
  std::optional<std::int64_t> talking_to() const { return gate_.talking_to(view()); }
  // Whether that NPC's dialogue offers exactly `offer` (always with the gate off).
  bool allowed(const server::talkgate::Offer& offer) const { return gate_.allowed(view(), offer); }
  // `allowed` for a request that names its NPC: it must also be the one talked to.
  bool allowed_from(std::int64_t npc, const server::talkgate::Offer& offer) const {
    return gate_.allowed_from(view(), npc, offer);
  }
  // What the NPC gate reads of this conversation: the held spot and the session's talk.
  server::combat::ConnView view() const;

 private:
  ServerCore& core_;
  const server::serve::Session& session_;
  const server::talkgate::Gate& gate_;
};

}  // namespace ks2::devserver
