// A character in play on a development server's core without a connection: seated among
// the players in play at its saved spot (its friends told, the world's people put on its
// tabs at its first entry), its friend requests served by the request layer's rows over
// the core's stores, and what other players left for it taken from the players in play.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "proto/qkframe.h"
#include "server/serve/router.h"
#include "server/serve/session.h"
#include "server/world/friends.h"
#include "tools/devserver/characters.h"
#include "tools/devserver/core.h"
#include "tools/devserver/friends.h"

namespace ks2::test {

class FriendSeat {
 public:
  using ServerCore = devserver::ServerCore;
  using Reply = devserver::Reply;

  FriendSeat(ServerCore& core, std::uint32_t me, std::string name)
      : core_(core), me_(me), name_(std::move(name)), ctx_(core.serve_context({})) {
    devserver::seed_friends(core_, me_);
    core_.call([&] {
      server::world::Player p{.character = me_, .name = name_};
      const auto hit = core_.characters().find_character_by_id(core::Json(me_));
      if (const auto h =
              hit ? devserver::stored_hero(core_.characters(), hit->identity, hit->record) : std::nullopt) {
        p.spot = {h->map, h->x, h->y};
        session_.identity = hit->identity;
      }
      server::world::friends::enter_play(reach(), p);
      ctx_.stores.friends = &core_.friends().store();
    });
    session_.stage = server::serve::Stage::World;
    session_.character = me_;
  }
  ~FriendSeat() {
    core_.call([&] { server::world::friends::leave_play(reach(), me_); });
  }
  FriendSeat(const FriendSeat&) = delete;
  FriendSeat& operator=(const FriendSeat&) = delete;

  Reply lists() {
    return core_.call([&] {
      server::world::Push p = server::world::friends::lists_push(reach(), me_);
      return Reply{p.op, p.sub, std::move(p.body)};
    });
  }
  // Its unread messages; `welcome` posts Sable's first one before them, once.
  Reply mail() {
    return core_.call([&] {
      server::world::Push p = server::world::friends::mail_push(reach(), me_);
      return Reply{p.op, p.sub, std::move(p.body)};
    });
  }
  void welcome() { devserver::visitor_welcome(core_, me_); }
  std::vector<Reply> added_by_visitor() { return devserver::visitor_befriends(core_, me_, name_); }
  // The request layer's answer to one request.
  std::vector<Reply> handle(const proto::QKFrame& f) {
    ctx_.out.take();
    EXPECT_NE(server::serve::default_router().dispatch(session_, ctx_, f), server::serve::Routed::NO_ROW);
    std::vector<Reply> out;
    for (server::serve::Answer& a : ctx_.out.take()) out.push_back({a.op, a.sub, std::move(a.body)});
    return out;
  }
  // What other players' requests left waiting for it.
  std::vector<Reply> tick() {
    std::vector<Reply> out;
    for (server::world::Push& p : core_.call([&] { return core_.players().take(me_); }))
      out.push_back({p.op, p.sub, std::move(p.body)});
    return out;
  }

 private:
  server::world::friends::Reach reach() {
    return {core_.characters(), core_.friends().store(), core_.players()};
  }

  ServerCore& core_;
  std::uint32_t me_;
  std::string name_;
  server::serve::Session session_;
  server::serve::Context ctx_;
};

}  // namespace ks2::test
