// The guild bank: a record of the same shape as a character's bank (rules/bank: items,
// gold, an optional PIN record, the log), kept on the guild record under `bank`, so the
// bank rules read it unchanged. The log keeps the newest bank::LOG_MAX lines, oldest first.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/json.h"
#include "rules/guilds/record.h"

namespace ks2::rules::guilds {

class GuildStore;

namespace doc {
// The guild record's bank (the stored record itself), made on first use: a `bank` that is
// not an object is replaced; a missing `items` becomes {} and a missing `gold` 0. Asks for
// no save: the caller's move does. design name: GuildBankRecord (the record's shape).
core::Json& bank_of(core::Json& record);
}  // namespace doc

// Stores a copy of the PIN record (an object of salt and hash), or removes the PIN for
// nothing or an empty object; always asks for a save. False for no such guild.
bool set_bank_pin(GuildStore& store, std::int64_t guild_id, const std::optional<core::Json>& pin_record);

// One move of the guild bank (act "put", "take", "deposit" or "withdraw").
struct BankMove {
  std::string_view act;
  std::int64_t item_type = 0;
  std::int64_t qty = 0;
  std::int64_t gold = 0;
};
// The log line of a move (design name: BankLogEntry, at, id, name, act, type, qty, gold),
// at the whole seconds of `now`, inside a call of the store's edit
// (the character store's Vault moves, which save the change); the log cut to its newest
// LOG_MAX lines.
namespace doc {
void note_bank(core::Json& record, const Character& ch, const BankMove& move,
               std::optional<double> now = std::nullopt);
}  // namespace doc

}  // namespace ks2::rules::guilds
