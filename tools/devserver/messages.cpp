// The server log's line for each frame (see describe in play.h): the pair, its name in
// the log's words or else the protocol's (proto/messages.def), its size and what it says.
#include <string>
#include <tuple>

#include "proto/requests/bag.h"
#include "proto/requests/battle.h"
#include "proto/requests/world.h"
#include "proto/wire.h"
#include "rules/npcsync.h"
#include "server/combat/constants.h"
#include "tools/devserver/play.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;
namespace sync = rules::npcsync;
namespace rq = proto::requests;

struct Name {
  std::uint16_t op, sub;
  const char* text;
};
constexpr Name NAMES[] = {
    {ns::OP_HELLO, ns::SUB_HELLO, "hello"},
    {ns::OP_HELLO, ns::SUB_HELLO_ECHO, "hello echo"},
    {ns::OP_HELLO, ns::SUB_HELLO_MYSTERY, "hello mark"},
    {ns::OP_AUTH, ns::SUB_AUTH_LOGIN, "log-in by password"},
    {ns::OP_AUTH, ns::SUB_AUTH_TOKEN_LOGIN, "log-in by token"},
    {ns::OP_AUTH, ns::SUB_AUTH_LOGIN_ACK, "log-in answer"},
    {ns::OP_AUTH, ns::SUB_AUTH_TOKEN_ISSUE, "token request"},
    {ns::OP_AUTH, ns::SUB_AUTH_TOKEN_ACK, "token"},
    {ns::OP_LOGIN, ns::SUB_LOGIN, "identity"},
    {ns::OP_LOGIN, ns::SUB_MYSTERY_ACK, "identity answer"},
    {ns::OP_WORLD, ns::SUB_CHARLIST, "character list"},
    {ns::OP_WORLD, ns::SUB_CREATE, "create character"},
    {ns::OP_WORLD, ns::SUB_CREATE_REFUSED, "create refused"},
    {ns::OP_WORLD, ns::SUB_CHARSELECT, "select character"},
    {ns::OP_WORLD, ns::SUB_SELECT_REFUSED, "select refused"},
    {ns::OP_WORLD, ns::SUB_CHAR_DELETE, "delete character"},
    {ns::OP_WORLD, ns::SUB_CHAR_DELETE_ACK, "delete answer"},
    {ns::OP_WORLD, ns::SUB_LOCATION_REQUEST, "location request"},
    {ns::OP_WORLD, ns::SUB_LOCATION_STATE, "location"},
    {ns::OP_WORLD, ns::SUB_LOCATION_SAVE, "location save"},
    {ns::OP_WORLD, ns::SUB_POST_LIST, "mailbox"},
    {ns::OP_WORLD, ns::SUB_FRIEND_MAIL, "friend messages"},
    {sync::OP_CONTENT, sync::SUB_HAVE, "NPC file offer"},
    {sync::OP_CONTENT, sync::SUB_DATA, "NPC file part"},
    {sync::OP_CONTENT, sync::SUB_HAVE_FILE, "file offer"},
    {sync::OP_CONTENT, sync::SUB_FILE, "file part"},
    {ns::OP_STATUS_TABLE, ns::SUB_STATUS_TABLE, "status table"},
    {ns::OP_STATUS_TABLE, ns::SUB_STAT_POINT, "attribute points"},
    {ns::OP_STATUS_TABLE, ns::SUB_TITLES, "titles"},
    {ns::OP_STATUS_TABLE, ns::SUB_WEAR_TITLE, "wear title"},
    {ns::OP_STATUS_TABLE, ns::SUB_PET_LIST_REQUEST, "pet table request"},
    {ns::OP_STATUS_TABLE, ns::SUB_PET_LIST, "pet table"},
    {ns::OP_STATUS_TABLE, ns::SUB_PET_POINTS, "pet points"},
    {ns::OP_STATUS_TABLE, ns::SUB_PET_COMMAND, "pet command"},
    {ns::OP_STATUS_TABLE, ns::SUB_PET_RENAME, "pet rename"},
    {ns::OP_STATUS_TABLE, ns::SUB_PET_SKILL_REQUEST, "pet skill request"},
    {ns::OP_STATUS_TABLE, ns::SUB_PET_SKILL_TABLE, "pet skill table"},
    {ns::OP_STATUS_TABLE, ns::SUB_DEFILE, "Defiler pick"},
    {ns::OP_STATUS_TABLE, ns::SUB_STONE_ACK, "pet blessing answer"},
    {ns::OP_STATUS, ns::SUB_INVENTORY, "bag"},
    {ns::OP_STATUS_TABLE, ns::SUB_SKILL_REQUEST, "skill table request"},
    {ns::OP_STATUS_TABLE, ns::SUB_SKILL_TABLE, "skill table"},
    {ns::OP_QUEST, ns::SUB_QUEST_REQUEST, "quest log request"},
    {ns::OP_QUEST, ns::SUB_QUEST_STATE, "quest log"},
    {ns::OP_QUEST, ns::SUB_TALK, "talk"},
    {ns::OP_ACTION, ns::SUB_FIGHT_REQUEST, "fight request"},
    {ns::OP_ACTION, ns::SUB_FIGHT_START, "fight start"},
    {ns::OP_ACTION, ns::SUB_FIGHT_ACTION, "fight order"},
    {ns::OP_ACTION, ns::SUB_FIGHT_ROUND, "fight round"},
    {ns::OP_ACTION, ns::SUB_FIGHT_END, "fight end"},
    {ns::OP_ACTION, ns::SUB_FIGHT_AWAY, "fight away"},
    {ns::OP_ACTION, ns::SUB_FIGHT_FACE, "fight face"},
    {ns::OP_ACTION, ns::SUB_FIGHT_REFUSE, "order refused"},
    {ns::OP_ACTION, ns::SUB_FIGHT_ACK, "round played"},
    {ns::OP_ACTION, ns::SUB_FIGHT_JOIN, "fight join"},
    {ns::OP_ACTION, ns::SUB_FIGHT_WATCHERS, "spectators"},
    {ns::OP_ACTION, ns::SUB_FIGHT_WATCH, "watch mark"},
    {ns::OP_STATUS, ns::SUB_SHOP_STOCK, "shop stock"},
    {ns::OP_SHOP, ns::SUB_BUY, "purchase"},
    {ns::OP_SHOP, ns::SUB_BUY_RESULT, "purchase answer"},
    {ns::OP_SHOP, ns::SUB_SELL, "sale"},
    {ns::OP_SHOP, ns::SUB_SELL_RESULT, "sale answer"},
    {ns::OP_VITALS, ns::SUB_VITALS_GOLD, "gold"},
    {ns::OP_WORLD, ns::SUB_VENDOR_OPEN, "own shop open"},
    {ns::OP_WORLD, ns::SUB_VENDOR_CLOSE, "own shop close"},
    {ns::OP_WORLD, ns::SUB_VENDOR_BROWSE, "stall browse"},
    {ns::OP_WORLD, ns::SUB_VENDOR_STALL, "stall"},
    {ns::OP_WORLD, ns::SUB_VENDOR_BUY, "stall purchase"},
    {ns::OP_WORLD, ns::SUB_VENDOR_ANSWER, "shop answer"},
    {ns::OP_WORLD, ns::SUB_VENDOR_MINE, "own shop"},
    {ns::OP_STATUS, ns::SUB_SACK_REQUEST, "sack request"},
    {ns::OP_STATUS, ns::SUB_SACK_STATE, "sack state"},
    {ns::OP_STATUS, ns::SUB_BANK_REQUEST, "bank request"},
    {ns::OP_STATUS, ns::SUB_BANK_STATE, "bank state"},
    {ns::OP_WORLD, ns::SUB_FIREWORKS, "firework"},
};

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
  // The log's own words where it has them, else the name of the protocol's table.
  std::string name(proto::message_name(f.opcode, f.subop));
  if (name.empty()) name = "message";
  for (const Name& n : NAMES) {
    if (n.op == f.opcode && n.sub == f.subop) name = n.text;
  }
  char numbers[32];
  std::snprintf(numbers, sizeof numbers, "0x%02x/0x%02x", f.opcode, f.subop);
  std::string line = std::string(received ? "<- " : "-> ") + numbers + " " + name + " (" +
                     std::to_string(f.body.size()) + " bytes)";
  if (const std::string more = detail(f); !more.empty()) line += ": " + more;
  return line;
}

}  // namespace ks2::devserver
