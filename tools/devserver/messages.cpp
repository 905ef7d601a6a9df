// The server log's line for each frame (see describe in play.h): the pair, its name in
// the log's words (proto/messages.def, which names every pair once), its size and what it says.
#include <string>
#include <tuple>

#include "proto/requests/bag.h"
#include "proto/requests/battle.h"
#include "proto/requests/world.h"
#include "proto/wire.h"
#include "server/combat/constants.h"
#include "tools/devserver/play.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;
namespace rq = proto::requests;

// What a body says that may be written down; the account messages say nothing.
std::string detail(const proto::QKFrame& f) {
  const core::ByteView b = f.body;
  const auto u = [&](std::size_t i) { return core::load_u32(b.data() + 4 * i); };
  const auto has = [&](std::size_t words) { return b.size() >= 4 * words; };
  const auto key = f.key();
  if (key == std::pair{ns::OP_AUTH, ns::SUB_AUTH_LOGIN_ACK} && has(1)) return "code " + std::to_string(u(0));
  if (key == std::pair{ns::OP_WORLD, ns::SUB_CHARLIST} && has(1))
    return std::to_string(u(0)) + " character(s)";
  if (key == std::pair{ns::OP_WORLD, ns::SUB_CHARSELECT})
    if (const auto chosen = proto::requests::read_char_select(b))
      return "character " + std::to_string(chosen->character);
  if ((key == std::pair{ns::OP_WORLD, ns::SUB_LOCATION_STATE} ||
       key == std::pair{ns::OP_WORLD, ns::SUB_LOCATION_SAVE}) &&
      has(3)) {
    return "map " + std::to_string(u(0)) + " at (" + std::to_string(u(1)) + ", " + std::to_string(u(2)) + ")";
  }
  if (key == std::pair{ns::OP_QUEST, ns::SUB_TALK} && has(1)) return "NPC " + std::to_string(u(0));
  if (key == std::pair{ns::OP_STATUS, ns::SUB_SACK_REQUEST}) {
    if (const auto q = rq::read_sack_ask(b)) {
      return "action " + std::to_string(q->action) + " on the sack in slot " + std::to_string(q->sack_slot) +
             ", slot " + std::to_string(q->other) + " x" + std::to_string(q->qty);
    }
  }
  if (key == std::pair{ns::OP_ACTION, ns::SUB_FIGHT_ACK}) {
    if (const auto ack = rq::read_fight_ack(b)) {
      return "round " + std::to_string(ack->round) +
             (ack->segment ? " segment " + std::to_string(*ack->segment) : std::string());
    }
  }
  if (f.opcode == ns::OP_ACTION && has(2)) {
    switch (f.subop) {
      case ns::SUB_FIGHT_REQUEST:
        return "fight " + std::to_string(rq::read_fight_ask(b)->fight);
      case ns::SUB_FIGHT_START:
        return std::to_string(u(1)) + " fighter(s)";
      case ns::SUB_FIGHT_ACTION: {
        // Both rows: the character's command and target, then its skill or bag slot; the pet's.
        const rq::FightOrder order = *rq::read_fight_order(b);  // the switch's two words are there
        const auto& o = order.words;
        std::string line = "command " + std::to_string(o[0]) + " at " + std::to_string(o[1]);
        if (has(8)) {
          using server::combat::CMD_ITEM;
          using server::combat::CMD_SKILL;
          if (o[0] == CMD_SKILL) line += " skill " + std::to_string(o[4]);
          if (o[0] == CMD_ITEM) line += " slot " + std::to_string(o[6]);
          line += ", pet " + std::to_string(o[2]) + " at " + std::to_string(o[3]);
          if (o[2] == CMD_SKILL) line += " skill " + std::to_string(o[5]);
          if (o[2] == CMD_ITEM) line += " slot " + std::to_string(o[7]);
        }
        return line;
      }
      case ns::SUB_FIGHT_ROUND:
        return "round " + std::to_string(u(0)) + ", " + std::to_string(u(1)) + " event(s)";
      case ns::SUB_FIGHT_END:
        return "mode " + std::to_string(u(0));
      case ns::SUB_FIGHT_REFUSE:
        return "reason " + std::to_string(u(0)) + (u(1) != 0 ? " on the pet's row" : "");
      case ns::SUB_FIGHT_AWAY:
        return "unit " + std::to_string(u(0)) + (u(1) != 0 ? " away" : " back");
      case ns::SUB_FIGHT_FACE:
        return "unit " + std::to_string(u(0)) + ", face " + std::to_string(u(1));
      default:
        break;
    }
  }
  return "";
}

}  // namespace

std::string describe(const proto::QKFrame& f, bool received) {
  // The log's own words where the protocol's table has them, else the message's name.
  std::string name(proto::message_words(f.opcode, f.subop));
  if (name.empty()) name = "message";
  char numbers[32];
  std::snprintf(numbers, sizeof numbers, "0x%02x/0x%02x", f.opcode, f.subop);
  std::string line = std::string(received ? "<- " : "-> ") + numbers + " " + name + " (" +
                     std::to_string(f.body.size()) + " bytes)";
  if (const std::string more = detail(f); !more.empty()) line += ": " + more;
  return line;
}

}  // namespace ks2::devserver
