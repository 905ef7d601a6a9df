// The parties of players in play: who leads, who follows in which order, who applied and
// waits for the leader's verdict. Kept on the stores' event loop beside the players in play
// (reached as `Players::parties()`), so every member is touched only there.
//
// A party's id is its leader's character id (the world record's `party` holds it for every
// member, so a member whose `party` is not its own id follows another); a hand-over of the
// lead renumbers the party. Every change tells every member the whole party as it stands
// (the party state, 0x03/0x65) and tells those it concerns a party notice (0x03/0x66). A
// step answers the character that asked for it and leaves what the others must see with
// their records in play (`Players::push`); a party state for a character takes the place of
// one still waiting for it, which it tells whole.
//
// Each person is kept with the card the party state lists it by (class, gender, level, body
// file and name), taken as it joins or applies. The last member to leave ends the party; the
// leader's leave disbands it; a character leaving play leaves its party and its applications.
//
// A step that changes a flag the others see over a head (a leader's pennant, a member's
// party) has the fresh presence records of those it concerns told on their maps
// (`party_retold`).
//
// When the leader's walk is taken the members on its map follow: each takes the spot the one
// listed before it stood on, the leader's first, so the party walks in one line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/json.h"
#include "server/world/players.h"

namespace ks2::server::world {

namespace presence {
struct Reach;  // presence.h
}  // namespace presence

// The most members a party holds.
inline constexpr std::size_t PARTY_MAX = 5;

// One person as the party state lists it (a 40-byte record).
struct PartyCard {
  std::int64_t id = 0;
  std::int64_t cls = 0;
  std::int64_t gender = 0;
  std::int64_t level = 1;
  std::int64_t reborn = 0;
  std::int64_t file = 0;
  std::string name;
  friend bool operator==(const PartyCard&, const PartyCard&) = default;
};

// The card of a stored character's record.
PartyCard party_card(std::int64_t id, const core::Json& record);

struct Party {
  std::int64_t id = 0;                // its leader's id
  std::vector<PartyCard> members;     // the leader first, then in join order
  std::vector<PartyCard> applicants;  // waiting for the leader's verdict, oldest first
  std::optional<Spot> trail;          // where the leader stood before its last step followed
  std::int64_t leader() const { return members.empty() ? 0 : members.front().id; }
};

// The party state (0x03/0x65) of `p`; of no party when nothing.
core::Bytes party_state_body(const Party* p);
// A party notice (0x03/0x66).
Push party_notice(std::uint32_t code, std::uint32_t arg = 0);

class Parties {
 public:
  // `me` makes a party of its own and leads it; refused (NOTICE_IN_PARTY) in a party.
  std::vector<Push> create(Players& players, const PartyCard& me);
  // `me` applies to the party `leader` leads: refused when `me` is in a party, `leader` leads
  // none, the party is full or its leader fights; else the leader's side sees the applicant.
  std::vector<Push> apply(Players& players, const PartyCard& me, std::int64_t leader);
  // The leader's verdict on an applicant (proto DECIDE_ACCEPT, DECIDE_REFUSE) or on all of them
  // (DECIDE_CLEAR): an accept takes the applicant in when there is room.
  std::vector<Push> decide(Players& players, std::int64_t me, std::int64_t applicant, std::uint32_t verdict);
  // The leader takes `who` in without an application: refused when `who` is in a party or
  // the party is full.
  std::vector<Push> invite(Players& players, std::int64_t me, const PartyCard& who);
  // The leader removes a member.
  std::vector<Push> kick(Players& players, std::int64_t me, std::int64_t member);
  // The leader hands the lead to a member standing on its map, not trading and not in a
  // Survival Test (`in_survival`, asked of the member; none: nobody is).
  std::vector<Push> transfer(Players& players, std::int64_t me, std::int64_t member,
                             const std::function<bool(std::int64_t)>& in_survival = {});
  // `me` leaves its party; a leader's leave disbands it.
  std::vector<Push> leave(Players& players, std::int64_t me);
  // The character left play: it leaves its party (the others told) and its applications.
  void drop(Players& players, std::int64_t character);

  // The leader's walk was taken: the members on its map follow in line, each moved on the
  // players in play (`moved` is called for each, to tell the others it walked). Nothing for a
  // character that leads no party.
  void follow(Players& players, std::int64_t leader, double at,
              const std::function<void(std::int64_t member)>& moved = {});

  // The party `character` is a member of; nothing when none.
  const Party* party_of(std::int64_t character) const;
  bool in_party(std::int64_t character) const { return party_of(character) != nullptr; }
  bool leads(std::int64_t character) const;
  // The members' ids, the leader first; empty when `character` is in no party.
  std::vector<std::int64_t> members(std::int64_t character) const;

 private:
  Party* find(std::int64_t character);
  // Every member told the party's state (and `notice`), `me`'s frames answered in `out`.
  void tell_all(Players& players, const Party& p, std::int64_t me, std::vector<Push>& out,
                std::optional<Push> notice = std::nullopt);
  // The member out of the party (its record in play told it is in none).
  void remove_member(Players& players, Party& p, std::int64_t member);
  void disband(Players& players, std::int64_t id, std::int64_t me, std::vector<Push>& out);
  void forget_applications(std::int64_t character);

  std::map<std::int64_t, Party> parties_;  // by party id
};

// `step` run on the parties of `seen`'s players in play, and the presence records of
// `asked` and of every member of their parties (before or after the step) whose flag it
// changed (its party, whether it leads it: what the others see over its head) told afresh
// to the others on their maps. What the step answers.
std::vector<Push> party_retold(const presence::Reach& seen, std::initializer_list<std::int64_t> asked,
                               const std::function<std::vector<Push>()>& step);
// `character` leaves play (`leave` takes it out, and with it out of its party; a leader's
// party is taken apart): the flags that changed told afresh, as `party_retold` tells them.
void party_left_play(const presence::Reach& seen, std::int64_t character, const std::function<void()>& leave);

}  // namespace ks2::server::world
