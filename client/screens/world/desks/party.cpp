// The party desk: notices and whom the character walks behind.
#include "client/screens/world/desks/party.h"

#include <algorithm>
#include <array>
#include <utility>

#include "client/screens/world/desks/desks.h"
#include "client/screens/world/world.h"
#include "client/world/marker.h"
#include "core/log.h"

namespace ks2::client::screens::world {

namespace {

namespace ns = net::session;

// takers() hands out a span over this array, and a span copies nothing, so the array needs static
// lifetime.
constexpr std::array TAKERS{ns::Taker::Party};

}  // namespace

// NOTICE_NEW_LEADER and NOTICE_NO_TRANSFER have no row here because their lines depend on the
// notice's argument; notice_line() handles them. The map is built on the first call and then
// shared, so references and iterators into it stay valid.
const std::map<int, std::string_view>& NOTICE_LINES() {
  static const std::map<int, std::string_view> lines{
      {NOTICE_APPLIED, "Applied to party, waiting for leader to accept."},
      {NOTICE_REFUSED, "Your party application was refused."},
      {NOTICE_KICKED, "You were removed from the party."},
      {NOTICE_DISBANDED, "The party was disbanded."},
      {NOTICE_FULL, "That party is full."},
      {NOTICE_BUSY, "The party is in a battle."},
      {NOTICE_JOINED, "You joined the party."},
      {NOTICE_NOT_LEADER, "That player is not a party leader."},
      {NOTICE_IN_PARTY, "You are already in a party."},
      {NOTICE_ESCAPED, "You escaped the fight and left the party."},
      {NOTICE_FELL, "You fell in battle: the Nurse has you, and you left the party."},
      {NOTICE_PET_STAYS, "Your pet stands down: only the leader's pet follows a party."},
      {NOTICE_PET_LEADER, "Only the party leader's pet may follow."},
      {NOTICE_VENDING, "Not while minding a shop."},
      {NOTICE_JAILED, "Not while in prison."},
      {NOTICE_NOT_GUILD, "Your leader entered another guild's hall: you left the party."},
  };
  return lines;
}

// Keyed by the argument of a NOTICE_NO_TRANSFER notice, not by a notice code. A row outside
// TRANSFER_TRADING to TRANSFER_AWAY would also need the range check in notice_line() widened.
const std::map<int, std::string_view>& TRANSFER_LINES() {
  static const std::map<int, std::string_view> lines{
      {TRANSFER_TRADING, "Not while trading."},
      {TRANSFER_SURVIVAL, "Not during a Survival Test."},
      {TRANSFER_AWAY, "That member is not here."},
  };
  return lines;
}

std::span<const ns::Taker> PartyDesk::takers() const {
  return TAKERS;
}

// Notices are told on each pass, while the roster and following steps run only when the party
// version moved. Every path returns true, as nothing is held for a later pass.
bool PartyDesk::take(ns::Taker, double) {
  WorldScreen& w = world_;
  for (const auto& notice : w.link->take_party_notices()) {
    // The clamp keeps a large unsigned code from turning negative in the cast: 0xFFFFFFFF is
    // looked up as 0x7FFFFFFF, not -1.
    const auto line =
        notice_line(static_cast<int>(std::min<std::uint32_t>(notice.code, 0x7FFFFFFF)), notice.argument);
    if (line && !line->empty()) w.toast_.show(*line);
  }
  const auto now = static_cast<std::int64_t>(w.link->party_version());
  // `version` starts at -1, so a first party version of 0 still counts as a change.
  if (now == version) return true;
  version = now;
  tell_joined();
  w.desks->fight.want_preload();
  // The lookup takes a 32-bit id. An own id outside that range counts as following nobody (0)
  // instead of being cut down to some other character's id.
  const std::int64_t target = w.char_.id >= 0 && w.char_.id <= 0xFFFFFFFFLL
                                  ? w.link->follow_target_id(static_cast<std::uint32_t>(w.char_.id))
                                  : 0;
  // A record that leaves the followed character the same must not clear the trail being walked.
  if (target == w.follower.id) return true;
  w.follower.id = target;
  w.party_trail.clear();
  w.follower.seen.reset();
  auto logger = core::log::get("ks2.world");
  if (target == 0) {
    logger->info("no longer following a party leader");
    return true;
  }
  logger->info("following the party leader, behind character {}", target);
  w._clear_target();
  w._mouse_held = false;
  if (w.marker) w.marker->release();
  return true;
}

// The new roster is stored before the early return, so a player who becomes leader later is told
// only of members who came since. With own id 5, a roster going from {5, 7} to {5, 7, 9} announces
// only 9. Without a party an empty roster is stored, which still counts as a known one.
void PartyDesk::tell_joined() {
  const std::optional<PartyLine> party = world_.link->party();
  std::vector<std::int64_t> ids = party ? party->ids : std::vector<std::int64_t>{};
  const std::optional<std::vector<std::int64_t>> before = std::exchange(roster, ids);
  // The applicant hears "You joined the party." from the server; the leader who let it in
  // hears who came.
  if (!before || !party || party->leader != world_.char_.id) return;
  for (const std::int64_t id : ids) {
    if (id == world_.char_.id || id < 0 || id > 0xFFFFFFFFLL ||
        std::find(before->begin(), before->end(), id) != before->end())
      continue;
    const auto name = world_.link->party_member_name(static_cast<std::uint32_t>(id));
    world_.toast_.show(name && !name->empty() ? *name + " joined the party."
                                              : "A new member joined the party.");
  }
}

std::optional<std::string> PartyDesk::notice_line(int code, std::int64_t arg) const {
  if (code == NOTICE_NEW_LEADER) {
    if (arg == world_.char_.id) return "You are now the party leader.";
    if (arg >= 0 && arg <= 0xFFFFFFFFLL) {
      const auto name = world_.link->party_member_name(static_cast<std::uint32_t>(arg));
      if (name && !name->empty()) return *name + " is now the party leader.";
    }
    return "The party has a new leader.";
  }
  const auto& table = code == NOTICE_NO_TRANSFER ? TRANSFER_LINES() : NOTICE_LINES();
  const auto it = table.find(code == NOTICE_NO_TRANSFER ? static_cast<int>(arg) : code);
  // Tests the full 64-bit argument, since the lookup above used it cut to int: 2^32 +
  // TRANSFER_TRADING would otherwise find the trading line.
  if (code == NOTICE_NO_TRANSFER && (arg < TRANSFER_TRADING || arg > TRANSFER_AWAY)) return std::nullopt;
  if (it == table.end()) return std::nullopt;
  return std::string(it->second);
}

}  // namespace ks2::client::screens::world
