// A stored character's timed effects, each one record field holding the moment it ends
// (epoch seconds): the one writer that starts or lengthens any of them, the one reader, the
// strike of the two that end at logoff, the no-encounter timer's test against a wild pack,
// and the exp Masters' allowance (hours of an exp timer per Master per server day or week,
// counted in the record's "masters").
//
// Days and weeks are the server clock's (US Eastern wall time): a Master's day turns at
// midnight, its week at midnight between Saturday and Sunday. Readers take the record and
// the current moment and change nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "rules/items/trainers.h"
#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// The new end, or nothing for no such character. Time granted while an effect runs is
// added to what is left; a negative count adds nothing (the field is still written).
std::optional<double> grant_timed_effect(CharacterStore& store, std::string_view identity_hex,
                                         std::int64_t char_id, std::string_view field, std::int64_t seconds);
// Seconds left, 0.0 when not running.
double effect_left(const Json& character, std::string_view field, double now);

// The exp Master an NPC is, or nothing.
const rules::items::Master* exp_master(std::int64_t npc_id);
// The week key of a moment: the date of the Sunday that begins its server week.
std::string _master_week(double epoch);
// "day": the server date of the moment; any other period: its week key.
std::string _master_period(std::string_view period, double epoch);
// Hours still to take from that Master this period; 0 for an NPC that is no Master.
std::int64_t master_hours_left(const Json& character, std::int64_t npc_id, double epoch);
// Takes up to `hours` of the Master's allowance onto its exp timer; the hours granted.
std::int64_t take_master_hours(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                               std::int64_t npc_id, std::int64_t hours);

// The timers push (0x07/0x46): every timed effect still running, by its timer id with its
// whole seconds left, and a worn shape's minutes under the shape's id.
core::Bytes timers_body(const Json& character, double now);

// An item whose use is a timed kind (the item rules' TIMED_EFFECT_FIELDS), used from the
// bag's `slot`: one is spent and its timer started or lengthened by the item's seconds, as
// `grant_timed_effect` does, in one save. The spend's refusal (the slot must hold the type)
// or, for an item of no timed kind, REFUSE_NO_USE, and nothing changes; else the timer's
// field and its new end.
bool timed_item(std::int64_t item_type);
struct TimedUse {
  std::optional<std::string> refusal;
  std::string field;
  double until = 0;
};
TimedUse use_timed_item(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                        std::int64_t slot, std::int64_t item_type);

std::optional<double> grant_no_encounter(CharacterStore& store, std::string_view identity_hex,
                                         std::int64_t char_id, std::int64_t seconds);
double no_encounter_left(const Json& character, double now);
// Removes both logoff fields; those still running, in LOGOUT_EFFECT_FIELDS order.
std::vector<std::string> clear_logout_effects(CharacterStore& store, std::string_view identity_hex,
                                              std::int64_t char_id);
// True when the running no-encounter timer covers the whole pack (no monster more than the
// margin above the character).
bool encounter_avoided(const Json& character, const Json& party, double now);

}  // namespace ks2::server::accounts
