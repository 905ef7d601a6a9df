/*
 * Holds parties in a map keyed by the leader's character id and changes them in steps that check
 * first, then alter the party, then tell people. A person's party is written twice, in the member
 * lists here and in the `party` field of its player record, so a step that moves someone has to
 * update both. The vector a step returns is for the character that asked, while frames for others
 * are queued through `Players`. Nothing here locks. `party_retold` wraps such a step and compares
 * what shows over heads before and after it.
 */
#include "server/world/parties.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/log.h"
#include "proto/bodies.h"
#include "proto/codes.h"
#include "proto/messages.h"
#include "rules/gm.h"
#include "rules/party_wire.h"
#include "server/accounts/store/record.h"
#include "server/world/presence.h"
#include "server/world/trades.h"

namespace ks2::server::world {

namespace {

namespace ns = proto;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.server");
}

// Brings a 64-bit value into the range of a wire word instead of letting the cast wrap: -5 becomes
// 0 and 4294967296 becomes 4294967295.
std::uint32_t word(std::int64_t v) {
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::uint32_t>::max()));
}

// Rows keep the order of the cards, which carries meaning: the first member is the leader. The
// fields are filled by position, so their order has to match `rules::party::Row`.
std::vector<rules::party::Row> rows_of(const std::vector<PartyCard>& cards) {
  std::vector<rules::party::Row> out;
  out.reserve(cards.size());
  for (const PartyCard& c : cards)
    out.push_back(
        {word(c.id), word(c.cls), word(c.gender), word(c.level), word(c.reborn), word(c.file), c.name});
  return out;
}

Push state(const Party* p) {
  return {ns::OP_WORLD, ns::SUB_PARTY_STATE, party_state_body(p)};
}

// `p` for `who`: in `out` when it is the character that asked, else left with its record. A
// party state carries the whole party: it takes the place of one still waiting for `who`,
// which is older and tells nothing this one does not.
void tell(Players& players, std::int64_t me, std::int64_t who, Push p, std::vector<Push>& out) {
  // Done for the asker too, so that an older state still queued for it cannot turn up beside the
  // newer one in `out`. Notices are not withdrawn and add up.
  if (p.op == ns::OP_WORLD && p.sub == ns::SUB_PARTY_STATE) players.withdraw(who, p.op, p.sub);
  if (who == me) {
    out.push_back(std::move(p));
  } else {
    players.push(who, std::move(p));
  }
}

bool has(const std::vector<PartyCard>& cards, std::int64_t id) {
  return std::ranges::any_of(cards, [&](const PartyCard& c) { return c.id == id; });
}

// Mirrors a party change into the player's record; a character without a record in play is passed
// over.
void set_party(Players& players, std::int64_t character, std::optional<std::int64_t> party) {
  if (Player* p = players.find(character)) p->party = party;
}

}  // namespace

PartyCard party_card(std::int64_t id, const core::Json& record) {
  return {id,
          accounts::int_field(record, "class"),
          accounts::int_field(record, "gender"),
          accounts::int_field(record, "level", 1),
          accounts::int_field(record, "reborn"),
          rules::gm::sprite_of(record),
          accounts::text_field(record, "name")};
}

core::Bytes party_state_body(const Party* p) {
  if (!p) return rules::party::state_body({});
  return rules::party::state_body({.id = word(p->id),
                                   .leader_id = word(p->leader()),
                                   .members = rows_of(p->members),
                                   .applicants = rows_of(p->applicants)});
}

Push party_notice(std::uint32_t code, std::uint32_t arg) {
  return {ns::OP_WORLD, ns::SUB_PARTY_NOTICE, proto::party_notice_body({code, arg})};
}

// Searches the member lists of the parties, since the map key finds a party only by its leader.
// Applicants do not count. The pointer goes into a `std::map` node, so it stays good while other
// parties come and go, but dies when this one is erased, as `transfer` and `disband` do.
Party* Parties::find(std::int64_t character) {
  for (auto& [id, p] : parties_)
    if (has(p.members, character)) return &p;
  return nullptr;
}

const Party* Parties::party_of(std::int64_t character) const {
  for (const auto& [id, p] : parties_)
    if (has(p.members, character)) return &p;
  return nullptr;
}

// A character in no party leads none, so the null check comes before the comparison.
bool Parties::leads(std::int64_t character) const {
  const Party* p = party_of(character);
  return p && p->leader() == character;
}

std::vector<std::int64_t> Parties::members(std::int64_t character) const {
  std::vector<std::int64_t> out;
  if (const Party* p = party_of(character))
    for (const PartyCard& c : p->members) out.push_back(c.id);
  return out;
}

// Reaches members only, so one who has just been removed must be told separately by the caller.
// Each member gets the state before the notice, and the notice is copied for each because `tell`
// consumes what it is given.
void Parties::tell_all(Players& players, const Party& p, std::int64_t me, std::vector<Push>& out,
                       std::optional<Push> notice) {
  for (const PartyCard& c : p.members) {
    tell(players, me, c.id, state(&p), out);
    if (notice) tell(players, me, c.id, *notice, out);
  }
}

// One character may be waiting with several parties at once, so the lists of all of them are
// searched. Nobody is told from here.
void Parties::forget_applications(std::int64_t character) {
  for (auto& [id, p] : parties_)
    std::erase_if(p.applicants, [&](const PartyCard& c) { return c.id == character; });
}

// The caller's own id becomes the key. It is free at this point, because a party under that key
// would have the caller as its leader and the first check would have refused.
std::vector<Push> Parties::create(Players& players, const PartyCard& me) {
  if (in_party(me.id)) return {party_notice(ns::NOTICE_IN_PARTY)};
  forget_applications(me.id);
  Party& p = parties_[me.id];
  p = Party{me.id, {me}, {}};
  // Starting the trail at the leader's present spot gives the first follower a place to step to on
  // the first walk.
  if (const Player* l = players.find(me.id)) p.trail = l->spot;
  set_party(players, me.id, p.id);
  logger()->info("character {} leads a party of its own", me.id);
  std::vector<Push> out;
  tell(players, me.id, me.id, state(&p), out);
  return out;
}

std::vector<Push> Parties::apply(Players& players, const PartyCard& me, std::int64_t leader) {
  if (in_party(me.id)) return {party_notice(ns::NOTICE_IN_PARTY)};
  const auto it = parties_.find(leader);
  // The lookup is by key, so the id of an ordinary member finds nothing and gets the same refusal
  // as an unknown one.
  if (it == parties_.end() || !players.in_play(leader)) return {party_notice(ns::NOTICE_NOT_LEADER)};
  Party& p = it->second;
  if (p.members.size() >= PARTY_MAX) return {party_notice(ns::NOTICE_FULL)};
  if (const Player* l = players.find(leader); l && l->fight) return {party_notice(ns::NOTICE_BUSY)};
  std::vector<Push> out{party_notice(ns::NOTICE_APPLIED)};
  // A repeated application is answered as applied, but adds no second card and tells the party
  // nothing.
  if (has(p.applicants, me.id)) return out;
  p.applicants.push_back(me);
  logger()->info("character {} applies to the party of {}", me.id, leader);
  // The applicant is not a member, so this adds nothing to `out`; its only answer is the notice
  // put there above.
  tell_all(players, p, me.id, out);
  return out;
}

std::vector<Push> Parties::decide(Players& players, std::int64_t me, std::int64_t applicant,
                                  std::uint32_t verdict) {
  Party* p = find(me);
  if (!p || p->leader() != me) return {party_notice(ns::NOTICE_NOT_LEADER)};
  std::vector<Push> out;
  if (verdict == ns::DECIDE_CLEAR) {
    // The list is emptied before anyone is told, so the state sent after the loop already shows no
    // applicants.
    for (const PartyCard& c : std::exchange(p->applicants, {}))
      tell(players, me, c.id, party_notice(ns::NOTICE_REFUSED), out);
    tell_all(players, *p, me, out);
    return out;
  }
  const auto at = std::ranges::find_if(p->applicants, [&](const PartyCard& c) { return c.id == applicant; });
  // A verdict value that is none of the known ones ends here as well and changes nothing.
  if (at == p->applicants.end() || (verdict != ns::DECIDE_ACCEPT && verdict != ns::DECIDE_REFUSE)) {
    logger()->info("party verdict {} of {} on {} names no applicant; dropped", verdict, me, applicant);
    return out;
  }
  // Copied out because the erase below invalidates `at`, and the card is still needed to add the
  // member.
  const PartyCard card = *at;
  // Checked before the applicant is erased: with five members in the party the accept is refused
  // and the applicant keeps its place in the list.
  if (verdict == ns::DECIDE_ACCEPT && p->members.size() >= PARTY_MAX) return {party_notice(ns::NOTICE_FULL)};
  p->applicants.erase(at);
  if (verdict == ns::DECIDE_REFUSE || in_party(card.id)) {
    // Turned away, or taken into another party meanwhile.
    if (verdict == ns::DECIDE_REFUSE) tell(players, me, card.id, party_notice(ns::NOTICE_REFUSED), out);
    tell_all(players, *p, me, out);
    return out;
  }
  p->members.push_back(card);
  // The new member's applications elsewhere go too, so another leader cannot accept it later from
  // an old entry.
  forget_applications(card.id);
  set_party(players, card.id, p->id);
  logger()->info("character {} joins the party of {}", card.id, me);
  tell_all(players, *p, me, out);
  tell(players, me, card.id, party_notice(ns::NOTICE_JOINED), out);
  return out;
}

// Takes the person in at once, without asking it here. Any application it had, to this party or
// another, is removed so that it is not both member and applicant.
std::vector<Push> Parties::invite(Players& players, std::int64_t me, const PartyCard& who) {
  Party* p = find(me);
  if (!p || p->leader() != me) return {party_notice(ns::NOTICE_NOT_LEADER)};
  if (in_party(who.id)) return {party_notice(ns::NOTICE_IN_PARTY)};
  if (p->members.size() >= PARTY_MAX) return {party_notice(ns::NOTICE_FULL)};
  std::erase_if(p->applicants, [&](const PartyCard& c) { return c.id == who.id; });
  forget_applications(who.id);
  p->members.push_back(who);
  set_party(players, who.id, p->id);
  logger()->info("character {} takes {} into its party", me, who.id);
  std::vector<Push> out;
  tell_all(players, *p, me, out);
  tell(players, me, who.id, party_notice(ns::NOTICE_JOINED), out);
  return out;
}

// Changes the list and the player's record but sends nothing and never erases the party. Callers
// use it only for someone other than the leader, since taking out the front card would leave the
// party under a key that is no longer its leader's.
void Parties::remove_member(Players& players, Party& p, std::int64_t member) {
  std::erase_if(p.members, [&](const PartyCard& c) { return c.id == member; });
  set_party(players, member, std::nullopt);
}

std::vector<Push> Parties::kick(Players& players, std::int64_t me, std::int64_t member) {
  Party* p = find(me);
  if (!p || p->leader() != me) return {party_notice(ns::NOTICE_NOT_LEADER)};
  // A leader cannot kick itself; its way out is `leave`, which disbands the party.
  if (member == me || !has(p->members, member)) {
    logger()->info("character {} kicks {}, who is no other member of its party; dropped", me, member);
    return {};
  }
  remove_member(players, *p, member);
  logger()->info("character {} removes {} from its party", me, member);
  std::vector<Push> out;
  // The kicked character is out of the member list by now, so `tell_all` below would miss it.
  tell(players, me, member, state(nullptr), out);
  tell(players, me, member, party_notice(ns::NOTICE_KICKED), out);
  tell_all(players, *p, me, out);
  return out;
}

std::vector<Push> Parties::transfer(Players& players, std::int64_t me, std::int64_t member,
                                    const std::function<bool(std::int64_t)>& in_survival) {
  Party* p = find(me);
  if (!p || p->leader() != me) return {party_notice(ns::NOTICE_NOT_LEADER)};
  const Player* mine = players.find(me);
  const Player* theirs = players.find(member);
  // Both must have a record in play, because their spots are compared here and the new leader's
  // spot is read again further down.
  if (member == me || !has(p->members, member) || !mine || !theirs || mine->spot.map != theirs->spot.map)
    return {party_notice(ns::NOTICE_NO_TRANSFER, ns::TRANSFER_AWAY)};
  if (players.trades().dealing(member)) return {party_notice(ns::NOTICE_NO_TRANSFER, ns::TRANSFER_TRADING)};
  if (in_survival && in_survival(member))
    return {party_notice(ns::NOTICE_NO_TRANSFER, ns::TRANSFER_SURVIVAL)};
  // The new leader goes first; the others keep their order.
  Party moved = std::move(*p);
  // From here `p` dangles and only `moved` may be used. The party has to leave the map and come
  // back because its key is the leader's id.
  parties_.erase(moved.id);
  const auto at = std::ranges::find_if(moved.members, [&](const PartyCard& c) { return c.id == member; });
  // Rotating only the range up to the chosen member brings it to the front: with members 1, 2, 3,
  // 4 and the lead going to 3, the order becomes 3, 1, 2, 4.
  std::rotate(moved.members.begin(), at, at + 1);
  moved.id = member;
  // The old trail was the former leader's, so the line now starts from where the new leader
  // stands.
  moved.trail = theirs->spot;
  Party& q = parties_[member] = std::move(moved);
  // The party id has changed for everyone, so each member's record is rewritten, not just those of
  // the old and new leader.
  for (const PartyCard& c : q.members) set_party(players, c.id, q.id);
  logger()->info("character {} hands the lead of its party to {}", me, member);
  std::vector<Push> out;
  tell_all(players, q, me, out, party_notice(ns::NOTICE_NEW_LEADER, word(member)));
  return out;
}

void Parties::disband(Players& players, std::int64_t id, std::int64_t me, std::vector<Push>& out) {
  const auto it = parties_.find(id);
  if (it == parties_.end()) return;
  // Moved out and erased before anyone is told, so lookups made from here on no longer find the
  // party, while the member list remains to be walked.
  const Party p = std::move(it->second);
  parties_.erase(it);
  for (const PartyCard& c : p.members) {
    set_party(players, c.id, std::nullopt);
    tell(players, me, c.id, state(nullptr), out);
    // A leader alone in its party gets only the empty state, with no notice.
    if (p.members.size() > 1) tell(players, me, c.id, party_notice(ns::NOTICE_DISBANDED), out);
  }
  logger()->info("the party of {} is disbanded", id);
}

std::vector<Push> Parties::leave(Players& players, std::int64_t me) {
  Party* p = find(me);
  if (!p) {
    // Still answered with an empty state, which corrects a client that believes it is in a party.
    logger()->info("character {} leaves a party it is not in; answered with none", me);
    std::vector<Push> out;
    tell(players, me, me, state(nullptr), out);
    return out;
  }
  std::vector<Push> out;
  // `disband` takes the id by value, so it may erase the party that `p` points to; `p` must not be
  // used after this call.
  if (p->leader() == me || p->members.size() <= 1) {
    disband(players, p->id, me, out);
    return out;
  }
  remove_member(players, *p, me);
  logger()->info("character {} leaves the party of {}", me, p->id);
  tell(players, me, me, state(nullptr), out);
  tell_all(players, *p, me, out);
  return out;
}

// Follows the same split as `leave`, then also clears the character's applications and tells each
// party whose list changed. Frames addressed to the leaving character are collected and thrown
// away.
void Parties::drop(Players& players, std::int64_t character) {
  std::vector<Push> mine;  // for the one leaving: nobody reads them
  if (Party* p = find(character)) {
    if (p->leader() == character || p->members.size() <= 1) {
      disband(players, p->id, character, mine);
    } else {
      remove_member(players, *p, character);
      tell_all(players, *p, character, mine);
    }
  }
  for (auto& [id, p] : parties_) {
    if (!has(p.applicants, character)) continue;
    std::erase_if(p.applicants, [&](const PartyCard& c) { return c.id == character; });
    tell_all(players, p, character, mine);
  }
}

// Expects the leader's record to hold its new spot already, and should run once for each step
// taken, because the trail remembers just one spot.
void Parties::follow(Players& players, std::int64_t leader, double at,
                     const std::function<void(std::int64_t member)>& moved) {
  const auto it = parties_.find(leader);
  if (it == parties_.end()) return;
  const Player* head = players.find(leader);
  if (!head) return;
  // Each member takes the spot the one listed before it stood on, the first behind the
  // leader the leader's spot before this step. Members on another map or in a fight keep
  // theirs.
  Party& p = it->second;
  // With the leader gone from 4 to 5 and followers at 3 and 2, `ahead` starts at 4, so they end at
  // 4 and 3. When there is no trail, or it lies on another map, the first follower is given the
  // leader's own spot.
  Spot ahead = p.trail && p.trail->map == head->spot.map ? *p.trail : head->spot;
  p.trail = head->spot;
  // Index 0 is the leader, who has already moved.
  for (std::size_t i = 1; i < p.members.size(); ++i) {
    const std::int64_t id = p.members[i].id;
    Player* m = players.find(id);
    // A skipped member leaves `ahead` as it was, so the next one in the list closes the gap.
    if (!m || m->fight || m->spot.map != head->spot.map) continue;
    // Copied before the move, since the next follower needs the spot this member is leaving.
    const Spot was = m->spot;
    players.move(id, ahead, at);
    ahead = was;
    if (moved) moved(id);
  }
}

namespace {

// What a character's presence record shows of its party: its party's id (0: none) and
// whether it leads it.
struct Flag {
  std::int64_t party = 0;
  bool leads = false;
  // Both fields count. When a party passes from leader 7 to leader 9, an ordinary member goes from
  // {7, false} to {9, false} and so is told afresh, though it led neither before nor after.
  friend bool operator==(const Flag&, const Flag&) = default;
};

}  // namespace

std::vector<Push> party_retold(const presence::Reach& seen, std::initializer_list<std::int64_t> asked,
                               const std::function<std::vector<Push>()>& step) {
  const Parties& parties = seen.players.parties();
  // Reads the parties at the moment it is called, so the same lambda gives the old flag before the
  // step and the new one after it.
  const auto flag = [&](std::int64_t c) {
    const Party* p = parties.party_of(c);
    return p ? Flag{p->id, parties.leads(c)} : Flag{};
  };
  std::vector<std::pair<std::int64_t, Flag>> before;
  const auto concern = [&](std::int64_t c) {
    // The first flag noted for a character is kept; noting it again after the step would overwrite
    // the old value and hide the change. Ids of zero or below are ignored, so callers may pass 0
    // for nobody.
    if (c <= 0 || std::any_of(before.begin(), before.end(), [c](const auto& b) { return b.first == c; }))
      return;
    before.emplace_back(c, flag(c));
  };
  const auto concern_party = [&](std::int64_t c) {
    for (const std::int64_t m : parties.members(c)) concern(m);
  };
  for (const std::int64_t c : asked) {
    concern(c);
    concern_party(c);
  }
  std::vector<Push> out = step();
  for (const std::int64_t c : asked) concern_party(c);
  // A step that was refused leaves the flags equal, so nothing is sent to the maps for it.
  for (const auto& [c, was] : before)
    if (flag(c) != was) presence::walked(seen, c);
  return out;
}

// The other members are noted before `leave` runs, because afterwards the party can no longer be
// found through the character that left. The empty vector only satisfies the step's signature.
void party_left_play(const presence::Reach& seen, std::int64_t character,
                     const std::function<void()>& leave) {
  party_retold(seen, {character}, [&] {
    leave();
    return std::vector<Push>{};
  });
}

}  // namespace ks2::server::world
