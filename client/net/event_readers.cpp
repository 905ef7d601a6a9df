/*
 * Fills three of the session's reader seams with lambdas that parse a push body by the event rules
 * and reshape the result into the session's own types.
 */
#include "client/net/event_readers.h"

#include "client/net/session_readers.h"
#include "rules/events/wire.h"

namespace ks2::client::net {

void install_event_readers() {
  session::Readers& r = session::readers();
  // A push whose records are cut short throws core::DecodeError: the session drops it.
  r.spawns_key = [](core::ByteView body) {
    const rules::events::Spawns s = rules::events::parse_spawns(body);
    return std::pair{s.event_id, s.map};
  };
  r.spawn_figures = [](core::ByteView body) {
    std::vector<session::SpawnFigureRecord> out;
    // The parsed push is a temporary that lives until the loop ends, so its names can be moved
    // out.
    for (auto& s : rules::events::parse_spawns(body).spawns) out.push_back({s.id, s.file, s.x, s.y, std::move(s.name)});
    return out;
  };
  r.live_events = [](core::ByteView body) {
    std::map<std::string, bool, std::less<>> out;
    // emplace keeps the first row when a key comes twice.
    for (auto& row : rules::events::parse_state(body)) out.emplace(std::move(row.key), row.live);
    return out;
  };
}

}  // namespace ks2::client::net
