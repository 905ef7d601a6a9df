// The party: its state push (0x03/0x65) and predicates, the six party requests and the
// party notices (0x03/0x66).
#include <algorithm>

#include "client/net/session/families.h"
#include "client/net/session/social.h"
#include "proto/bodies.h"
#include "proto/requests/world.h"
#include "rules/party_wire.h"

namespace ks2::client::net::session {

namespace rq = proto::requests;

// Gender is a flag here: 0 gives "M " and any other value gives "F ". The class number is checked
// against the table before it is used as an index, so gender 0 with a class past the end of
// CLASS_NAMES reads "M ?".
std::string PartyMember::race() const {
  std::string out = gender != 0 ? "F " : "M ";
  out += cls < CLASS_NAMES.size() ? std::string(CLASS_NAMES[cls]) : std::string("?");
  return out;
}

std::optional<PartyMember> PartyState::member(std::uint32_t char_id) const {
  for (const PartyMember& m : members) {
    if (m.id == char_id) return m;
  }
  return std::nullopt;
}

// Each member follows the one listed just before them, so the order of the rows matters. With
// members 7, 9, 4 the target of 4 is 9 and that of 9 is 7. The first member follows nobody and
// gets 0, as does an id that is not in the list.
std::uint32_t PartyState::follow_target(std::uint32_t char_id) const {
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (members[i].id == char_id) return i == 0 ? 0 : members[i - 1].id;
  }
  return 0;
}

namespace {

std::vector<PartyMember> members_of(std::vector<rules::party::Row> rows) {
  std::vector<PartyMember> out;
  out.reserve(rows.size());
  // The vector was taken by value, so each row can be moved out of it, strings included, without
  // touching anything the caller still holds.
  for (rules::party::Row& r : rows) out.push_back({std::move(r)});
  return out;
}

}  // namespace

std::optional<PartyState> parse_party_state(core::ByteView body) {
  auto read = rules::party::read_state(body);
  if (!read) return std::nullopt;
  return PartyState{read->id, read->leader_id, members_of(std::move(read->members)),
                    members_of(std::move(read->applicants))};
}

namespace party_frames {

// The System line that tells a leader of an applicant; the name loses its '#', which would
// start the chat's colour markup.
ChatLine applicant_line(std::string_view name) {
  ChatLine line;
  line.channel = CHAT_SYSTEM;
  line.from_name = "System";
  for (char c : name)
    if (c != '#') line.text.push_back(c);
  line.text += " asks to join your party: Alt+T opens the list to answer.";
  line.main = true;
  return line;
}

bool on_party(Session& s, const QKFrame& f) {
  auto state = parse_party_state(f.body);
  // A body the reader refuses leaves the held party and its version as they were.
  if (!state) return true;
  // The leader hears of each new applicant at once, beside the party flag's blink.
  if (s.my_char_id != 0 && state->id != 0 && state->leader_id == s.my_char_id) {
    std::vector<ChatLine> lines;
    for (const PartyMember& a : state->applicants) {
      // An applicant counts as known only if the held state is of the same party and already lists
      // that id. Going from applicants 5 to 5 and 8 announces 8 alone, while the first state of a
      // party announces all of them. This has to run before s.party is replaced below, or the new
      // list would be compared with itself.
      const bool known =
          s.party && s.party->id == state->id &&
          std::ranges::any_of(s.party->applicants, [&](const PartyMember& b) { return b.id == a.id; });
      if (!known) lines.push_back(applicant_line(a.name));
    }
    if (!lines.empty()) append_chat(s, std::move(lines));
  }
  // The version goes up with each state that is read, even one equal to the last, so a change in
  // it means a push came and not that the party differs.
  s.party = std::move(*state);
  ++s.party_version;
  return true;
}

bool on_party_notice(Session& s, const QKFrame& f) {
  if (auto notice = proto::read_party_notice(f.body)) push_capped(s.party_notices, *notice);
  return true;
}

}  // namespace party_frames

// ---- Predicates ---------------------------------------------------------------------------------

bool Session::in_party() const {
  // There are two ways to be without a party: no state has been stored yet, or the stored state
  // has id 0. The other predicates go through this test before they touch party, which keeps them
  // from reading an empty optional.
  return party && party->id != 0;
}

std::uint32_t Session::party_leader_id() const {
  return in_party() ? party->leader_id : 0;
}

// While no party is held this is false for every id, 0 included, because the leader is not
// compared at all.
bool Session::is_party_leader(std::uint32_t char_id) const {
  return in_party() && party->leader_id == char_id;
}

// A result of 0 has three causes: no party, the first place in the list, or an id that is not a
// member.
std::uint32_t Session::follow_target_id(std::uint32_t char_id) const {
  return in_party() ? party->follow_target(char_id) : 0;
}

// ---- Requests -----------------------------------------------------------------------------------

bool Session::party_create() {
  return _request("the party create", OP_WORLD, SUB_PARTY_CREATE, [] { return core::Bytes{}; });
}

bool Session::party_apply(std::int64_t leader_id) {
  return _request("the party application", OP_WORLD, SUB_PARTY_APPLY,
                  [&] { return rq::party_apply_body({exact_u32(leader_id, "leader id")}); });
}

bool Session::party_decide(std::int64_t applicant_id, std::int64_t verdict) {
  return _request("the party decision", OP_WORLD, SUB_PARTY_DECIDE, [&] {
    return rq::party_decide_body({exact_u32(applicant_id, "applicant id"), exact_u32(verdict, "verdict")});
  });
}

bool Session::party_kick(std::int64_t member_id) {
  return _request("the party kick", OP_WORLD, SUB_PARTY_KICK,
                  [&] { return rq::party_kick_body({exact_u32(member_id, "member id")}); });
}

bool Session::party_leave() {
  return _request("the party leave", OP_WORLD, SUB_PARTY_LEAVE, [] { return core::Bytes{}; });
}

bool Session::party_transfer(std::int64_t member_id) {
  return _request("the party hand-over", OP_WORLD, SUB_PARTY_TRANSFER,
                  [&] { return rq::party_transfer_body({exact_u32(member_id, "member id")}); });
}

}  // namespace ks2::client::net::session
