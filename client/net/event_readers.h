// The event rules' readers of the event pushes (0x03/0x70 state, 0x03/0x71 spawns),
// installed into the session's reader seams at start-up, so that the session and the world
// screen read exactly what the event rules write.
#pragma once

namespace ks2::client::net {

// Installs spawns_key, spawn_figures and live_events; main thread, before the first session.
void install_event_readers();

}  // namespace ks2::client::net
