// The chat's SAY (0x0F/0x01) on server/world/chat: judged on the stored record (its mute,
// its bag and pets for links, its guild) and the players in play (its pace, party and
// spot), answered to its sender and delivered to the others of its channel through the
// players in play; a moderator's command line is served there too.
#include "server/world/chat.h"

#include <string>

#include "proto/messages.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/families.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;

void say(Session& s, Context& ctx, const proto::QKFrame& f) {
  if (!s.character || !ctx.players) return;
  ctx.out.send(ctx.call([&] {
    const world::chat::Stores stores{
        .characters = ctx.characters, .friends = ctx.stores.friends, .guilds = ctx.stores.guilds};
    return world::chat::say(*ctx.players, stores, s.identity, *s.character, f.body, ctx.random);
  }));
}

}  // namespace

void chat_entry(Session& s, Context& ctx) {
  if (!s.character) return;
  auto push = ctx.call([&] { return world::chat::mute_state(ctx.characters, s.identity, *s.character); });
  if (push) ctx.out.send(std::move(*push));
}

std::vector<Row> chat_rows() {
  return {Row{.op = ns::OP_CHAT,
              .sub = ns::SUB_CHAT_SAY,
              .min_body = 0,
              .stage = Stage::World,
              .refuse = [](Routed, core::ByteView) -> std::vector<Answer> { return {}; },
              .handler = say}};
}

}  // namespace ks2::server::serve
