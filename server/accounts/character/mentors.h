// The store side of the Master and Disciple pact: a high-level speaker binds the newcomers
// of its party, the Master earns redeem points for each won fight beside them, and a
// Disciple graduates at the graduation level, which pays both sides. Each step writes both
// records in the same call (one loop turn), and only after every gate has been passed:
// a refusal leaves both sides as they were. The rules themselves (level windows, slots,
// points, titles) are the mentor rules' (rules/mentor/pact.h).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/mentor/pact.h"
#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// The answer of an enlist, with the rules' reason codes as values.
enum class EnlistCode : std::uint32_t {
  ok = rules::mentor::ENLIST_OK,
  level = rules::mentor::ENLIST_LEVEL,
  no_party = rules::mentor::ENLIST_NO_PARTY,
  no_candidate = rules::mentor::ENLIST_NO_CANDIDATE,
  full = rules::mentor::ENLIST_FULL,
};
// "ok", "level", "no_party", "no_candidate", "full".
std::string_view enlist_word(EnlistCode code);

struct Enlisted {
  EnlistCode reason = EnlistCode::no_party;
  std::vector<Json> disciples;  // the bound records (copies); empty on a refusal
};

// A party member: (login identity, character id).
using PartyMember = std::pair<std::string, std::int64_t>;

// The speaker binds the eligible members of its party (every other member, in party order)
// into its free slots.
Enlisted enlist_disciples(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                          const std::vector<PartyMember>& party);
// Counts a won fight for each active Disciple present; the Disciple ids counted.
std::vector<std::int64_t> count_mentor_fight(CharacterStore& store, std::string_view identity_hex,
                                             std::int64_t char_id, const std::set<std::int64_t>& present);

struct Graduation {
  std::int64_t master_id = 0;
  std::string master_identity;
  std::string master_name;
  std::int64_t points = 0;  // what each side banked
  std::int64_t fights = 0;  // the fights counted with this Disciple
  std::string disciple_name;
  std::vector<std::int64_t> titles;  // graduation titles handed to the Master now
  friend bool operator==(const Graduation&, const Graduation&) = default;
};
// For any character whose level changed: one result when it graduated now, else none.
std::vector<Graduation> mentor_graduations(CharacterStore& store, std::string_view identity_hex,
                                           std::int64_t char_id);

// The MENTOR STATE body of the stored character, its Disciples' levels read from the store
// now; nothing for a character the store lacks.
std::optional<core::Bytes> mentor_state_body(CharacterStore& store, std::string_view identity_hex,
                                             std::int64_t char_id);

// The Master's entry of the mentor quest, when the quest table has the quest: opened
// (active, stage 0) unless active already; closed (done), and opened again at once while an
// active Disciple remains. No save.
void _mentor_quest_open(Json& character);
void _mentor_quest_close(Json& character);

}  // namespace ks2::server::accounts
