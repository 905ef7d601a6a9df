// The log of what the NPC file (the server's) says, for the talk's lines: its pages, keys,
// kinds and records, escaped and paced (core/peer_log.h).
#pragma once

#include "core/peer_log.h"

namespace ks2::client::world::talk {

const core::log::PeerLog& page_log();

}  // namespace ks2::client::world::talk
