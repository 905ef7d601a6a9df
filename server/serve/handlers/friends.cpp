// The friends window's requests (family 0x03): an add, a delete, a block, a message, a
// message read, the settings, a Status check, a search and the mail history, each worked by
// the friends operations of server/world/friends over the Context's friend store
// (`stores.friends`), the character store and the players in play. What a request tells
// another player in play waits for it there; the asker is answered from the stores.
#include "server/world/friends.h"

#include <cstdint>
#include <optional>
#include <string>

#include "core/bytes.h"
#include "proto/messages.h"
#include "rules/friends/lists.h"
#include "rules/friends/messages.h"
#include "rules/friends/wire.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/families.h"
#include "server/world/chat.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;
namespace fr = rules::friends;
namespace wf = world::friends;

// Runs `work` on the stores with the friends' reach and sends what it answers; a program
// that keeps no friend store (or no players) answers nothing.
template <class F>
void with_friends(Session& s, Context& ctx, F&& work) {
  if (!ctx.stores.friends || !ctx.players || !s.character) {
    serve_log()->info("a friend request of character {} finds no friend store here", s.character.value_or(0));
    return;
  }
  ctx.out.send(ctx.call([&]() -> std::vector<Answer> {
    const wf::Reach r{ctx.characters, *ctx.stores.friends, *ctx.players};
    const auto me = wf::find(r, *s.character);
    return work(r, *s.character, me ? me->name : std::string());
  }));
}

std::uint32_t word_at(core::ByteView b, std::size_t i) {
  return core::load_u32(b.data() + 4 * i);
}

void add(Session& s, Context& ctx, const proto::QKFrame& f) {
  const std::int64_t other = word_at(f.body, 0);
  with_friends(s, ctx, [&](const wf::Reach& r, std::int64_t me, const std::string& name) {
    return wf::add(r, me, name, other, ctx.clock.now());
  });
}

void remove(Session& s, Context& ctx, const proto::QKFrame& f) {
  const std::int64_t other = word_at(f.body, 0);
  with_friends(s, ctx, [&](const wf::Reach& r, std::int64_t me, const std::string&) {
    return wf::remove(r, me, other, ctx.clock.now());
  });
}

void block(Session& s, Context& ctx, const proto::QKFrame& f) {
  const std::int64_t other = word_at(f.body, 0);
  const bool on = word_at(f.body, 1) != 0;
  with_friends(s, ctx, [&](const wf::Reach& r, std::int64_t me, const std::string&) {
    return wf::block(r, me, other, on);
  });
}

void send(Session& s, Context& ctx, const proto::QKFrame& f) {
  const auto said = fr::parse_send(f.body);
  with_friends(s, ctx, [&](const wf::Reach& r, std::int64_t me, const std::string& name) {
    return wf::send(r, me, name, said.first, said.second, ctx.clock.now());
  });
}

void read(Session& s, Context& ctx, const proto::QKFrame& f) {
  const std::int64_t id = word_at(f.body, 0);
  with_friends(s, ctx, [&](const wf::Reach& r, std::int64_t me, const std::string&) {
    if (!fr::mark_read(r.store, me, id))
      serve_log()->info("character {} read friend message {}, which is not in its box", me, id);
    return std::vector<Answer>{};
  });
}

void settings(Session& s, Context& ctx, const proto::QKFrame& f) {
  const bool allow_add = word_at(f.body, 0) != 0, refuse_msg = word_at(f.body, 1) != 0;
  with_friends(s, ctx, [&](const wf::Reach& r, std::int64_t me, const std::string&) {
    fr::set_settings(r.store, me, allow_add, refuse_msg);
    return std::vector<Answer>{};
  });
}

void status_check(Session& s, Context& ctx, const proto::QKFrame& f) {
  const std::int64_t other = word_at(f.body, 0);
  with_friends(s, ctx, [&](const wf::Reach& r, std::int64_t me, const std::string&) {
    const auto i = wf::info(r, me, other);
    return i ? std::vector<Answer>{{ns::OP_WORLD, ns::SUB_FRIEND_INFO, fr::info_body(*i)}}
             : std::vector<Answer>{};
  });
}

void search(Session& s, Context& ctx, const proto::QKFrame& f) {
  const auto asked = fr::parse_search(f.body);
  with_friends(s, ctx, [&](const wf::Reach& r, std::int64_t me, const std::string&) {
    return std::vector<Answer>{wf::search(r, me, asked.first, asked.second)};
  });
}

void history(Session& s, Context& ctx, const proto::QKFrame& f) {
  const std::int64_t other = word_at(f.body, 0);
  with_friends(s, ctx, [&](const wf::Reach& r, std::int64_t me, const std::string&) {
    return std::vector<Answer>{wf::history(r, me, other)};
  });
}

}  // namespace

std::vector<Row> friend_rows() {
  const auto row = [](std::uint16_t sub, std::size_t min_body, Handler h) {
    return Row{.op = ns::OP_WORLD,
               .sub = sub,
               .min_body = min_body,
               .stage = Stage::World,
               // A change its store could not write (or refused while nothing is written) is
               // told by the router's System line of it; nothing else is answered.
               .refuse = [](Routed, const Request&) -> std::vector<Answer> { return {}; },
               .handler = std::move(h)};
  };
  return {row(ns::SUB_FRIEND_ADD, 4, add),
          row(ns::SUB_FRIEND_REMOVE, 4, remove),
          row(ns::SUB_FRIEND_BLOCK, 8, block),
          row(ns::SUB_FRIEND_SEND, 4, send),
          row(ns::SUB_FRIEND_READ, 4, read),
          row(ns::SUB_FRIEND_SETTING, 8, settings),
          reading(row(ns::SUB_FRIEND_INFO_REQUEST, 4, status_check)),
          reading(row(ns::SUB_FRIEND_SEARCH, 4, search)),
          reading(row(ns::SUB_FRIEND_HISTORY_REQUEST, 4, history))};
}

}  // namespace ks2::server::serve
