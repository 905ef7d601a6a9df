#include "tools/devserver/answers.h"

#include "tools/devserver/events.h"

#include "client/net/session_consts.h"
#include "core/bytes.h"
#include "core/log.h"
#include "rules/charnames.h"

namespace ks2::devserver {

namespace {

namespace ns = client::net::session;

auto logger() { return core::log::get("ks2.devserver"); }

// The pool name of a redeem request: the 16-byte field up to its first NUL.
std::string pool_of(core::ByteView body) {
  std::string name(reinterpret_cast<const char*>(body.data()), 16);
  return name.substr(0, name.find('\0'));
}

}  // namespace

Reply NpcAnswers::mentor() const {
  core::ByteWriter w;
  w.u32(redeem_points_).u32(0).bytes(rules::charnames::encode("", 16, false));
  w.u32(static_cast<std::uint32_t>(disciples_.size()));
  std::uint32_t id = 2001;
  for (const std::string& name : disciples_) {
    w.u32(id++).u32(12).u32(0).u32(ns::MENTOR_ACTIVE).u32(0).bytes(rules::charnames::encode(name, 16, false));
  }
  w.u32(0);
  return {ns::OP_QUEST, ns::SUB_MENTOR_STATE, w.take()};
}

std::vector<Reply> NpcAnswers::entry_pushes() const {
  std::vector<Reply> out{mentor()};
  // The timed events as the calendar has them now (events.h); their spawns follow from
  // the event rules' board (event_spawns.h).
  out.push_back(event_state());
  out.push_back({ns::OP_WORLD, ns::SUB_SEASON, core::ByteWriter().u32(DEV_SEASON_FLAGS).take()});
  return out;
}

bool NpcAnswers::refuses(const client::net::QKFrame& f) {
  if (f.opcode != ns::OP_QUEST || f.subop != ns::SUB_QUEST_ACTION || f.body.size() < 8) return false;
  if (u32_at(f.body, 0) != REFUSED_AUTO_QUEST || u32_at(f.body, 1) != ns::QUEST_ACCEPT) return false;
  logger()->info("quest {} refused: the development server never gives it", REFUSED_AUTO_QUEST);
  return true;
}

std::optional<std::vector<Reply>> NpcAnswers::handle(const client::net::QKFrame& f, CharacterDesk& roster,
                                                     std::uint32_t hero) {
  const auto is = [&](std::uint16_t op, std::uint16_t sub) { return f.opcode == op && f.subop == sub; };
  if (is(ns::OP_QUEST, ns::SUB_ENLIST)) {
    core::ByteWriter w;
    if (enlist_asks_++ == 0) {
      logger()->info("enlist refused: no party to take Disciples from");
      w.u32(ns::ENLIST_NO_PARTY).u32(0);
      return std::vector<Reply>{{ns::OP_QUEST, ns::SUB_ENLIST_ACK, w.take()}};
    }
    const std::string name = "Sprout" + std::to_string(disciples_.size() + 1);
    if (disciples_.size() >= 4) {
      w.u32(ns::ENLIST_FULL).u32(0);
      return std::vector<Reply>{{ns::OP_QUEST, ns::SUB_ENLIST_ACK, w.take()}};
    }
    disciples_.push_back(name);
    logger()->info("enlisted {}", name);
    w.u32(ns::ENLIST_OK).u32(1).bytes(rules::charnames::encode(name, 16, false));
    return std::vector<Reply>{{ns::OP_QUEST, ns::SUB_ENLIST_ACK, w.take()}, mentor()};
  }
  if (is(ns::OP_QUEST, ns::SUB_REDEEM)) {
    if (f.body.size() < 16) return std::vector<Reply>{};
    const std::string pool = pool_of(f.body);
    core::ByteWriter w;
    if (pool == LUCK_POOL) {
      if (luck_rolls_++ % 2 == 0) {
        w.u32(ns::REDEEM_NO_LUCK).u32(0).u32(0).u32(redeem_points_);
      } else {
        w.u32(ns::REDEEM_OK).u32(ns::PRIZE_GOLD).u32(500).u32(redeem_points_);
      }
    } else if (pool == POINTS_POOL && f.body.size() >= 20) {
      const std::uint32_t amount = u32_at(f.body, 4);
      if (amount == 0 || amount > redeem_points_) {
        w.u32(ns::REDEEM_POINTS_SHORT).u32(0).u32(0).u32(redeem_points_);
      } else {
        redeem_points_ -= amount;
        w.u32(ns::REDEEM_OK).u32(ns::PRIZE_EXP).u32(amount * 10).u32(redeem_points_);
      }
    } else {
      w.u32(ns::REDEEM_NO_POOL).u32(0).u32(0).u32(redeem_points_);
    }
    logger()->info("redeem at \"{}\": answer {}", pool, core::load_u32(w.data().data()));
    return std::vector<Reply>{{ns::OP_QUEST, ns::SUB_REDEEM_ACK, w.take()}, mentor()};
  }
  if (is(ns::OP_STATUS_TABLE, ns::SUB_CHAR_REBORN)) {
    if (f.body.size() < 4) return std::vector<Reply>{};
    const std::uint32_t pick = u32_at(f.body, 0);
    logger()->info("rebirth as pick {} refused: below the level cap", pick);
    core::ByteWriter w;
    w.u32(ns::CHAR_REBORN_LEVEL).u32(0).u32(pick);
    return std::vector<Reply>{{ns::OP_STATUS_TABLE, ns::SUB_CHAR_REBORN_ACK, w.take()}};
  }
  if (is(ns::OP_WORLD, ns::SUB_CHAR_DELETE)) {
    if (f.body.size() < 4) return std::vector<Reply>{};
    const std::uint32_t id = u32_at(f.body, 0);
    const bool gone = id == hero && roster.remove_spare(id);
    logger()->info("delete character {}: {}", id, gone ? "deleted" : "refused (only the spare may go)");
    return std::vector<Reply>{{ns::OP_WORLD, ns::SUB_CHAR_DELETE_ACK, core::ByteWriter().u32(gone ? 1 : 0).take()}};
  }
  return std::nullopt;
}

}  // namespace ks2::devserver
