/*
 * Runs timed effects by storing the moment each one ends, in epoch seconds, so nothing has to
 * tick: the time left is the end less the current moment. Item uses and Masters' hours both grant
 * time through grant_timed_effect, which extends the end and saves the record. Changes made just
 * before a grant, such as a spent item or a Master's used hours, rely on that save. The rest reads
 * the time left, packs it for sending, or clears it at logout.
 */
#include "server/accounts/character/effects.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>
#include <variant>

#include "rules/common/servertime.h"
#include "rules/items/effects.h"
#include "rules/items/families.h"
#include "rules/items/trainers.h"
#include "rules/shapeshift/shape.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/item_uses.h"

namespace ks2::server::accounts {

namespace items = rules::items;

namespace {

// A stored end as a number: a false or unreadable value reads 0.
double stored_end(const Json& character, std::string_view name) {
  const Json* v = field(character, name);
  if (!v || !v->is_number()) return 0.0;
  const double d = v->get<double>();
  // An infinite end would never run out, so it reads as already over.
  return std::isfinite(d) ? d : 0.0;
}

// The extension rule: time granted while the effect runs is added to what is left, else
// counted from now; a negative count adds nothing. The new end, written on the record.
double extend(Json& character, std::string_view name, std::int64_t seconds, double now) {
  // With now at 1000, 300 seconds on an end of 1600 give 1900; on a past end of 400 they give
  // 1300, since time already gone by is not filled first.
  const double end =
      std::max(now, stored_end(character, name)) + static_cast<double>(std::max<std::int64_t>(0, seconds));
  character[std::string(name)] = end;
  return end;
}

// Zero-padded year, month and day. Periods are compared as this text, so its form must stay the
// same for stored periods to match.
std::string iso(std::chrono::year_month_day d) {
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(d.year()),
                static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
  return out;
}

// The hours used from a Master this period (an older period's record counts nothing).
std::int64_t used_in(const Json& character, std::int64_t npc_id, const std::string& period) {
  // Reading 0 for another period renews the hours without a reset step. A negative stored count
  // also reads 0, so it can't add hours.
  const Json* masters = field(character, "masters");
  const Json* r = masters && masters->is_object() ? field(*masters, std::to_string(npc_id)) : nullptr;
  if (!r || !r->is_object() || !field(*r, "period") || text_field(*r, "period") != period) return 0;
  return std::max<std::int64_t>(0, int_field(*r, "used"));
}

}  // namespace

// Nothing is returned, and nothing saved, when the character is missing.
std::optional<double> grant_timed_effect(CharacterStore& store, std::string_view identity_hex,
                                         std::int64_t char_id, std::string_view field_name,
                                         std::int64_t seconds) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return std::nullopt;
  const double end = extend(*c, field_name, seconds, store.now());
  store.save(identity_hex);
  return end;
}

namespace {

// What the use of an item of a timed kind runs: its effect, the effect's field and the
// seconds.
struct Timer {
  std::string_view effect;
  std::string_view field;
  std::int64_t seconds = 0;
};

// An item counts as timed only if it has a use effect, that effect has a timed field, and its
// amount is a whole number of seconds. timed_item and use_timed_item share this test, so they
// can't disagree.
std::optional<Timer> timer_of(std::int64_t item_type) {
  const auto use = items::use_effect(item_type);
  const auto f = use ? items::timed_field(use->effect) : std::nullopt;
  if (!f || !std::holds_alternative<std::int64_t>(use->amount)) return std::nullopt;
  return Timer{use->effect, *f, std::get<std::int64_t>(use->amount)};
}

}  // namespace

bool timed_item(std::int64_t item_type) {
  return timer_of(item_type).has_value();
}

// The character and the timer are checked before the bag is touched, so an item with no timed use
// is never spent. A refusal from the bag returns before any time is granted.
TimedUse use_timed_item(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                        std::int64_t slot, std::int64_t item_type) {
  const auto timer = timer_of(item_type);
  Json* c = store.record(identity_hex, char_id);
  if (!c || !timer) return {std::string(REFUSE_NO_USE), {}, 0};
  Json& inv = (*c)["inventory"];
  if (!inv.is_object()) inv = Json::object();
  if (Taken t = take_from_slot(inv, slot, item_type, 1); t.refusal) return {t.refusal, {}, 0};
  // The grant's save carries the spent item with the timer.
  const std::optional<double> end =
      timer->effect == items::EFFECT_NO_ENCOUNTER
          ? grant_no_encounter(store, identity_hex, char_id, timer->seconds)
          : grant_timed_effect(store, identity_hex, char_id, timer->field, timer->seconds);
  return {std::nullopt, std::string(timer->field), end.value_or(0)};
}

double effect_left(const Json& character, std::string_view field_name, double now) {
  return std::max(0.0, stored_end(character, field_name) - now);
}

const items::Master* exp_master(std::int64_t npc_id) {
  for (const items::Master& m : items::MASTERS)
    if (m.npc == npc_id) return &m;
  return nullptr;
}

// Names a week by its first day, the one numbered 6 in the reading: weekday 6 goes back no days, 0
// one day and 5 six. Counting in days crosses month ends: 2 March with weekday 3 goes back four,
// to 26 February in a common year.
std::string _master_week(double epoch) {
  using namespace std::chrono;
  const rules::servertime::Reading r = rules::servertime::now(epoch);
  const sys_days date{year{r.year} / month{r.month} / day{r.day}};
  return iso(year_month_day{date - days{(r.weekday + 1) % 7}});
}

// Every period other than "day" is treated as a week.
std::string _master_period(std::string_view period, double epoch) {
  if (period != "day") return _master_week(epoch);
  using namespace std::chrono;
  const rules::servertime::Reading r = rules::servertime::now(epoch);
  return iso(year{r.year} / month{r.month} / day{r.day});
}

// A Master with 10 hours and 4 used has 6 left. More used than the row allows gives 0, as does an
// unknown Master.
std::int64_t master_hours_left(const Json& character, std::int64_t npc_id, double epoch) {
  const items::Master* row = exp_master(npc_id);
  if (!row) return 0;
  return std::max<std::int64_t>(0,
                                row->hours - used_in(character, npc_id, _master_period(row->period, epoch)));
}

// Grants what is left when more is asked: 5 hours asked with 3 left gives 3. A return of 0 means
// nothing was written.
std::int64_t take_master_hours(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                               std::int64_t npc_id, std::int64_t hours) {
  const items::Master* row = exp_master(npc_id);
  Json* c = store.record(identity_hex, char_id);
  if (!row || !c) return 0;
  // One moment serves both the hours left and the period written, so a turn of the period can't
  // split them.
  const double now = store.now();
  const std::int64_t grant = std::min(std::max<std::int64_t>(0, hours), master_hours_left(*c, npc_id, now));
  if (grant <= 0) return 0;
  const std::string period = _master_period(row->period, now);
  Json& masters = (*c)["masters"];
  if (!masters.is_object()) masters = Json::object();
  // Hours used earlier in this period are added in; an entry from an older period adds 0, so the
  // count starts again at the grant.
  masters[std::to_string(npc_id)] = Json{{"period", period}, {"used", used_in(*c, npc_id, period) + grant}};
  // Hours become seconds here, 2 giving 7200, and this call's save also stores the used hours.
  grant_timed_effect(store, identity_hex, char_id, row->effect, grant * 3600);
  return grant;
}

// The body is a count followed by an id and whole seconds for each effect, all 32-bit. The rows
// are gathered first because the count leads. The shape effect takes its time from the shapeshift
// rules instead of a timed field.
core::Bytes timers_body(const Json& character, double now) {
  std::vector<std::pair<std::int64_t, double>> running;
  for (const items::TimedEffect& t : items::TIMED_EFFECTS) {
    const double left =
        t.id == items::SHAPE_EFFECT_ID
            ? (rules::shapeshift::active(character) ? rules::shapeshift::left(character, now) : 0.0)
            : effect_left(character, t.field, now);
    // Fractions are cut off when written, so an effect with under a second left would show as 0;
    // it is left out.
    if (left >= 1.0) running.emplace_back(t.id, left);
  }
  core::ByteWriter w;
  w.u32(static_cast<std::uint32_t>(running.size()));
  // The time is capped at the largest 32-bit value, because converting a larger double is
  // undefined.
  for (const auto& [id, left] : running)
    w.u32(static_cast<std::uint32_t>(id)).u32(static_cast<std::uint32_t>(std::min(left, 4294967295.0)));
  return w.take();
}

std::optional<double> grant_no_encounter(CharacterStore& store, std::string_view identity_hex,
                                         std::int64_t char_id, std::int64_t seconds) {
  return grant_timed_effect(store, identity_hex, char_id, "no_encounter_until", seconds);
}

double no_encounter_left(const Json& character, double now) {
  return effect_left(character, "no_encounter_until", now);
}

std::vector<std::string> clear_logout_effects(CharacterStore& store, std::string_view identity_hex,
                                              std::int64_t char_id) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {};
  const double now = store.now();
  std::vector<std::string> running;
  // The running effects are listed before the erase, which removes the ends they are judged by.
  // Ends already past are erased too, but don't cause a save by themselves.
  for (const std::string_view f : LOGOUT_EFFECT_FIELDS)
    if (stored_end(*c, f) > now) running.emplace_back(f);
  for (const std::string_view f : LOGOUT_EFFECT_FIELDS) c->erase(std::string(f));
  if (!running.empty()) store.save(identity_hex);
  return running;
}

// An empty party must be turned away first, since all_of is true for an empty range. One member
// above the ceiling is enough for the encounter to happen; a missing or unreadable level counts as
// 1.
bool encounter_avoided(const Json& character, const Json& party, double now) {
  if (!party.is_array() || party.empty() || no_encounter_left(character, now) <= 0.0) return false;
  const std::int64_t ceiling =
      saturating_add(int_field(character, "level", 1), items::NO_ENCOUNTER_LEVEL_MARGIN);
  return std::all_of(party.begin(), party.end(), [&](const Json& m) {
    const Json* level = field(m, "level");
    return (level ? integer_of(*level).value_or(1) : 1) <= ceiling;
  });
}

}  // namespace ks2::server::accounts
