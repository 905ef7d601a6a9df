#include "tools/devserver/social.h"

#include "core/bytes.h"
#include "core/log.h"
#include "proto/wire.h"
#include "rules/charnames.h"
#include "rules/petres.h"
#include "rules/pvp/pvp.h"
#include "tools/devserver/pets.h"
#include "tools/devserver/visitor.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;
namespace pr = rules::petres;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

}  // namespace

bool SocialDesk::serves(const proto::QKFrame& f) {
  if (f.opcode == ns::OP_STATUS_TABLE) return f.subop == ns::SUB_STONE_CHOICE;
  return f.opcode == ns::OP_WORLD && f.subop == ns::SUB_PVP_CHALLENGE;
}

std::vector<Reply> SocialDesk::handle(const proto::QKFrame& f) {
  core::ByteReader r(f.body);
  if (f.opcode == ns::OP_STATUS_TABLE) {
    const auto pick = pr::parse_choice(f.body);
    if (!pick || !rolled_) return {};
    rolled_ = false;
    const auto [action, uid] = *pick;
    std::string_view words = "The crystal's lines fade away.";
    if (action == pr::CHOICE_ADD) words = "The crystal's lines settle into your pet.";
    if (action == pr::CHOICE_SAVE) words = "The lines are kept in a Magical Stone.";
    logger()->info("the crystal's roll is answered: pick {}", action);
    return {{ns::OP_STATUS_TABLE, ns::SUB_STONE_ACK, pr::ack_body(pr::ACK_OK, action, uid, words)}};
  }
  if (f.body.size() < 4 || r.u32() != VISITOR_ID) return {};
  // Sable fights nobody: the challenge is refused with the duel rules' own reason.
  core::ByteWriter w;
  w.u32(static_cast<std::uint32_t>(rules::pvp::NOTICE_REFUSED)).u32(VISITOR_ID);
  w.bytes(rules::charnames::encode(VISITOR_NAME, 16, false));
  return {{ns::OP_WORLD, ns::SUB_PVP_NOTICE, w.take()}};
}

std::vector<Reply> SocialDesk::tick(Clock::time_point now) {
  if (!friend_at_ || now < *friend_at_) return {};
  friend_at_.reset();
  return befriend ? befriend() : std::vector<Reply>{};
}

std::vector<Reply> SocialDesk::fight_over() {
  if (rolled_) return {};
  rolled_ = true;
  pr::Roll roll;
  roll.grade = 3;
  roll.lines = {{std::string(pr::LINE_KEYS[0]), 4}, {std::string(pr::LINE_KEYS[1]), 2}};
  logger()->info("the practice fight's end brings a Magical Crystal's roll");
  return {{ns::OP_STATUS_TABLE, ns::SUB_STONE_ROLL, pr::roll_body(roll, DEV_FOX_UID, std::nullopt, true)}};
}

}  // namespace ks2::devserver
