// The chat's SAY (0x0F/0x01) on server/world/chat: answered to its
// sender on its channel, a whisper delivered to the player in play of that name through
// the players in play. A moderator's prison command passes on to older code.
#include "server/world/chat.h"

#include <optional>
#include <string>

#include "proto/messages.h"
#include "rules/chat/chat.h"
#include "rules/chat/gm.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/families.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;
namespace rc = rules::chat;

void say(Session& s, Context& ctx, const proto::QKFrame& f) {
  if (!s.character || !ctx.players) return;
  ctx.out.send(ctx.call([&] {
    const world::Player* me = ctx.players->find(*s.character);
    return world::chat::say(*ctx.players, ctx.stores.friends, *s.character, me ? me->name : std::string(),
                            f.body);
  }));
}

// A moderator's prison command (a prison or a release typed as a line) is the prison's,
// which older code serves; any other line, a player's slash line too, is said.
bool moderator_line(const Session& s, Context& ctx, core::ByteView body) {
  const auto said = rc::parse_say(body);
  const auto cmd = said ? rc::parse_gm_command(said->text) : std::nullopt;
  if (!cmd || (cmd->verb != "prison" && cmd->verb != "release") || !s.character) return false;
  return ctx.call([&] {
    const core::Json* me = ctx.characters.record(s.identity, *s.character);
    return me != nullptr && rc::is_gm(*me);
  });
}

}  // namespace

std::vector<Row> chat_rows() {
  return {Row{.op = ns::OP_CHAT,
              .sub = ns::SUB_CHAT_SAY,
              .min_body = 0,
              .stage = Stage::World,
              .refuse = [](Routed, core::ByteView) -> std::vector<Answer> { return {}; },
              .handler = say,
              .passes = moderator_line}};
}

}  // namespace ks2::server::serve
