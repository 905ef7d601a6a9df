// A guild request of a stored character sent through the request layer's guild row as the
// development server's conversations send it, as if the character stood at the desk that
// serves it (the Secretary for a promotion, a hand-over or the mines' line, the diplomat for
// the war's registration, the battleground's keeper for its entry, a herald for the arena
// and the way out, the guild clerk for the rest): its answers, and the pushes it left for the
// other characters in play.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "proto/qkframe.h"
#include "rules/guilds/wire.h"
#include "rules/guildwar/arena.h"
#include "rules/npcgate.h"
#include "server/serve/router.h"
#include "tools/devserver/core.h"
#include "tools/devserver/reply.h"
#include "tools/devserver/store_bag.h"

namespace ks2::test {

inline constexpr std::int64_t DEV_CLERK = 9003, DEV_SECRETARY = 9007;

inline std::vector<devserver::Reply> guild_desk(devserver::ServerCore& core,
                                                const devserver::StoredCharacter& by,
                                                const rules::guilds::Request& r) {
  namespace guilds = rules::guilds;
  namespace war = rules::guildwar;
  const std::int64_t desk = r.action == guilds::ACTION_PROMOTE || r.action == guilds::ACTION_TRANSFER ||
                                    r.action == guilds::ACTION_MINES
                                ? DEV_SECRETARY
                            : r.action == guilds::ACTION_WAR_REGISTER ? war::DIPLOMAT_NPC
                            : r.action == guilds::ACTION_WAR_ENTER    ? war::BATTLEGROUND_NPC
                            : r.action == guilds::ACTION_WAR_ARENA || r.action == guilds::ACTION_WAR_LEAVE
                                ? war::HERALD_NPC[0]
                                : DEV_CLERK;
  const rules::npcgate::RecordPtr npc = rules::npcgate::npc(desk);
  server::serve::Session s;
  s.stage = server::serve::Stage::World;
  s.identity = by.identity;
  s.character = by.id;
  s.talk = desk;
  server::serve::Context ctx = core.serve_context([npc](const server::serve::Session&) {
    server::combat::ConnView v;
    if (npc) {
      v.enc_map = npc->map;
      v.position = std::pair{static_cast<double>(npc->x), static_cast<double>(npc->y)};
    }
    return v;
  });
  ctx.stores.guilds = core.call([&] { return &core.guilds(); });
  server::serve::default_router().dispatch(
      s, ctx,
      proto::QKFrame(proto::SERVER_ACK, guilds::SUB_GUILD_REQUEST, guilds::OP_GUILD,
                     guilds::request_body(r.action, r.arg, r.text)));
  std::vector<devserver::Reply> out;
  for (server::serve::Answer& a : ctx.out.take()) out.push_back({a.op, a.sub, std::move(a.body)});
  return out;
}

}  // namespace ks2::test
