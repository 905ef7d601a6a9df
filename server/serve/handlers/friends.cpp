// The friends window's requests (family 0x03): an add, a delete, a block, a message, a
// message read, the settings, a Status check, a search and the mail history, each worked by
// the friends operations of server/world/friends over the Context's friend store
// (`stores.friends`), the character store and the players in play. What a request tells
// another player in play waits for it there; the asker is answered from the stores.
#include "server/world/friends.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "core/bytes.h"
#include "proto/messages.h"
#include "proto/requests/world.h"
#include "rules/friends/lists.h"
#include "rules/friends/messages.h"
#include "rules/friends/wire.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/families.h"
#include "server/world/chat.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;
namespace rq = proto::requests;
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

void add(Session& s, Context& ctx, const rq::FriendAdd& q) {
  const std::int64_t other = q.other;
  with_friends(s, ctx, [&](const wf::Reach& r, std::int64_t me, const std::string& name) {
    return wf::add(r, me, name, other, ctx.clock.now());
  });
}

void remove(Session& s, Context& ctx, const rq::FriendRemove& q) {
  const std::int64_t other = q.other;
  with_friends(s, ctx, [&](const wf::Reach& r, std::int64_t me, const std::string&) {
    return wf::remove(r, me, other, ctx.clock.now());
  });
}

void block(Session& s, Context& ctx, const rq::FriendBlock& q) {
  const std::int64_t other = q.other;
  const bool on = q.on;
  with_friends(s, ctx, [&](const wf::Reach& r, std::int64_t me, const std::string&) {
    return wf::block(r, me, other, on);
  });
}

// The recipient and the text (fr::parse_send).
void send(Session& s, Context& ctx, const std::pair<std::uint32_t, std::string>& said) {
  with_friends(s, ctx, [&](const wf::Reach& r, std::int64_t me, const std::string& name) {
    return wf::send(r, me, name, said.first, said.second, ctx.clock.now());
  });
}

void read(Session& s, Context& ctx, const rq::FriendRead& q) {
  const std::int64_t id = q.message;
  with_friends(s, ctx, [&](const wf::Reach& r, std::int64_t me, const std::string&) {
    if (!fr::mark_read(r.store, me, id))
      serve_log()->info("character {} read friend message {}, which is not in its box", me, id);
    return std::vector<Answer>{};
  });
}

void settings(Session& s, Context& ctx, const rq::FriendSetting& q) {
  const bool allow_add = q.allow_add, refuse_msg = q.refuse_msg;
  with_friends(s, ctx, [&](const wf::Reach& r, std::int64_t me, const std::string&) {
    fr::set_settings(r.store, me, allow_add, refuse_msg);
    return std::vector<Answer>{};
  });
}

void status_check(Session& s, Context& ctx, const rq::FriendInfoRequest& q) {
  const std::int64_t other = q.other;
  with_friends(s, ctx, [&](const wf::Reach& r, std::int64_t me, const std::string&) {
    const auto i = wf::info(r, me, other);
    return i ? std::vector<Answer>{{ns::OP_WORLD, ns::SUB_FRIEND_INFO, fr::info_body(*i)}}
             : std::vector<Answer>{};
  });
}

// The id and the name asked for (fr::parse_search).
void search(Session& s, Context& ctx, const std::pair<std::uint32_t, std::string>& asked) {
  with_friends(s, ctx, [&](const wf::Reach& r, std::int64_t me, const std::string&) {
    return std::vector<Answer>{wf::search(r, me, asked.first, asked.second)};
  });
}

void history(Session& s, Context& ctx, const rq::FriendHistoryRequest& q) {
  const std::int64_t other = q.other;
  with_friends(s, ctx, [&](const wf::Reach& r, std::int64_t me, const std::string&) {
    return std::vector<Answer>{wf::history(r, me, other)};
  });
}

// A change its store could not write (or refused while nothing is written) is told by the
// router's System line of it; nothing else is answered.
std::vector<Answer> nothing(Routed, const Request&) {
  return {};
}

}  // namespace

std::span<const Row> friend_rows() {
  static const Row ROWS[] = {
      {ns::OP_WORLD, ns::SUB_FRIEND_ADD, by<rq::read_friend_add, add>, Stage::World, nothing},
      {ns::OP_WORLD, ns::SUB_FRIEND_REMOVE, by<rq::read_friend_remove, remove>, Stage::World, nothing},
      {ns::OP_WORLD, ns::SUB_FRIEND_BLOCK, by<rq::read_friend_block, block>, Stage::World, nothing},
      {ns::OP_WORLD, ns::SUB_FRIEND_SEND, by<fr::parse_send, send>, Stage::World, nothing},
      {ns::OP_WORLD, ns::SUB_FRIEND_READ, by<rq::read_friend_read, read>, Stage::World, nothing},
      {ns::OP_WORLD, ns::SUB_FRIEND_SETTING, by<rq::read_friend_setting, settings>, Stage::World, nothing},
      {ns::OP_WORLD, ns::SUB_FRIEND_INFO_REQUEST, by<rq::read_friend_info_request, status_check>,
       Stage::World, nothing, READS_ONLY},
      {ns::OP_WORLD, ns::SUB_FRIEND_SEARCH, by<fr::parse_search, search>, Stage::World, nothing, READS_ONLY},
      {ns::OP_WORLD, ns::SUB_FRIEND_HISTORY_REQUEST, by<rq::read_friend_history_request, history>,
       Stage::World, nothing, READS_ONLY},
  };
  return ROWS;
}

}  // namespace ks2::server::serve
