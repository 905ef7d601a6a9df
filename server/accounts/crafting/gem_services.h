// The gem services on a character's bag: seating a gem in a piece, combining two gems into
// one of the next grade (with a stardust where the grade takes one), and turning a gem into
// its diamond. What may be seated, which pairs combine, the odds and what is made are the
// gem rules' (rules/gems); here the slots are read, every check runs before anything is
// spent, the spend and the result go in one step, and the record is saved.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// (record, refusal, item id, detail) as each service defines them; no record for no character.
struct GemAnswer {
  std::optional<Json> record;
  std::optional<std::string> refusal;
  std::int64_t item = 0;
  std::int64_t detail = 0;
};

// What fixes a combine's dice where the grade takes a stardust: nothing (the dice), a
// value, or a function asked once.
using GemForce = std::variant<std::monostate, bool, std::function<bool()>>;

// Detail: the gem the seating pushed out (lost), 0 for none.
GemAnswer imbue_gem(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                    std::int64_t piece_slot, std::int64_t gem_slot);
// Detail 1 when a gem was made (its id the item), 0 when the dice failed (the first gem's
// id). The gem made goes to the bag, or to the owed-item queue when the bag is full; when
// neither could take it the combine is refused ("bag full") before anything is spent.
GemAnswer combine_gems(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                       std::int64_t slot_a, std::int64_t slot_b, std::optional<std::int64_t> stardust_slot,
                       bool rookie = false, const GemForce& force = {});
// Item the diamond, detail the gem it was; refused as a combine is when nothing could take it.
GemAnswer convert_gem(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                      std::int64_t slot);

}  // namespace ks2::server::accounts
