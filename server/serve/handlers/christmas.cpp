// The Christmas pieces used from the bag, which ride the item use (0x07/0x05, items.cpp's
// row): a letter piece, the Treasure Map, a token and Xmas Greetings, each worked by the
// character store's Christmas operation on the stored record (server/accounts/bag/xmas) and
// answered with its System lines and the bag the store then holds. A token counts only
// with Xmas Dodez talked to in reach, as the NPC gate judges it on the held spot. A rare
// prize is told to every character in play through the world's players.
#include <string>
#include <utility>
#include <vector>

#include "proto/messages.h"
#include "rules/chat/chat.h"
#include "server/accounts/bag/xmas.h"
#include "server/serve/handlers/bag.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/families.h"
#include "server/talkgate.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;
namespace sa = accounts;

Answer system_line(const std::string& text) {
  return {ns::OP_CHAT, ns::SUB_CHAT_LINE, rules::chat::line_body(rules::chat::SYSTEM, 0, "System", text)};
}

}  // namespace

bool christmas_piece(std::int64_t type) {
  return sa::is_xmas_piece(type);
}

void christmas_use(Session& s, Context& ctx, std::int64_t slot) {
  const combat::ConnView view = ctx.view(s);
  const std::optional<std::int64_t> talking_to = talkgate::enforced() ? ctx.gate.talking_to(view) : view.talk;
  struct Done {
    std::optional<sa::XmasTold> told;
    std::vector<Answer> bag;
  };
  Done d = ctx.call([&] {
    Done d;
    d.told = sa::use_xmas_piece(ctx.characters, s.identity, *s.character, slot, talking_to);
    if (!d.told) return d;
    d.bag = stored_bag(ctx.characters, s);
    if (ctx.players)
      for (const std::string& line : d.told->announced) ctx.players->push_all(system_line(line));
    return d;
  });
  if (!d.told) {
    serve_log()->info("the Christmas use of bag slot {} by character {} finds no piece there", slot,
                      *s.character);
    return ctx.out.send(bag_refusal_line(sa::REFUSE_NOT_IN_BAG));
  }
  for (const std::string& line : d.told->told) ctx.out.send(system_line(line));
  for (const std::string& line : d.told->announced)
    serve_log()->info("announced to every character in play: {}", line);
  ctx.out.send(std::move(d.bag));
}

}  // namespace ks2::server::serve
