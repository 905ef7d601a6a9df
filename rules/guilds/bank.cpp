/*
 * Edits the bank kept inside a guild's stored record, which bank_of first brings into a usable
 * shape. set_bank_pin opens its own store edit, while note_bank works on a record its caller
 * already holds open.
 */
#include "rules/guilds/bank.h"

#include "rules/bank.h"
#include "rules/guilds/membership.h"
#include "rules/guilds/store.h"

namespace ks2::rules::guilds {

namespace doc {

core::Json& bank_of(core::Json& record) {
  core::Json& b = record["bank"];
  // A missing key reads as null here, so it too becomes an object.
  if (!b.is_object()) b = core::Json::object();
  if (!b.contains("items")) b["items"] = core::Json::object();
  if (!b.contains("gold")) b["gold"] = 0;
  return b;
}

void note_bank(core::Json& record, const Character& ch, const BankMove& move, std::optional<double> now) {
  core::Json& b = bank_of(record);
  // Taken after bank_of has added its keys, because a new key in the bank could move the log.
  core::Json& log = b["log"];
  if (!log.is_array()) log = core::Json::array();
  log.push_back(core::Json{{"at", whole_seconds(now)},
                           {"id", ch.id < 0 ? 0 : ch.id},
                           {"name", ch.name},
                           {"act", std::string(move.act)},
                           {"type", move.item_type},
                           {"qty", move.qty},
                           {"gold", move.gold}});
  const auto keep = static_cast<std::size_t>(bank::LOG_MAX);
  // The oldest lines sit in front, so one line over LOG_MAX drops the first. The size test also
  // keeps the unsigned subtraction from wrapping.
  if (log.size() > keep) log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(log.size() - keep));
}

}  // namespace doc

bool set_bank_pin(GuildStore& store, std::int64_t guild_id, const std::optional<core::Json>& pin_record) {
  return store.edit([&](core::Json& d, bool& changed) {
    core::Json* g = doc::find(d, guild_id);
    if (!g) return false;
    core::Json& b = doc::bank_of(*g);
    // A value that is not an object removes the PIN too.
    if (pin_record && pin_record->is_object() && !pin_record->empty())
      b["pin"] = *pin_record;
    else
      b.erase("pin");
    changed = true;
    return true;
  });
}

}  // namespace ks2::rules::guilds
