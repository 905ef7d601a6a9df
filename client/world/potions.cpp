/*
 * Picks restoratives from the bag and sends their use, once for a HUD groove or step by step for
 * the automatic top-up. The bag is first reduced to candidates of slot, points and value, which
 * choose and strongest then rank by comparing tuples. Both drink and AutoPot::tick read a bar with
 * bar_state, hand its shortfall to choose and pass the chosen slot to the session. No bar is
 * changed here, so tick holds back its next drink until the session has dropped the pending use of
 * the last one.
 */
#include "client/world/potions.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>

#include "core/log.h"
#include "rules/items/card.h"
#include "rules/items/catalog.h"
#include "rules/items/restore.h"

namespace ks2::client::world::potions {

namespace items = rules::items;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.world.potions");
}

// The reference points into the constant GROOVES table, so it stays valid after the call.
const Groove& groove_of(std::string_view name) {
  for (const auto& g : GROOVES)
    if (g.name == name) return g;
  throw std::invalid_argument("not a HUD groove: " + std::string(name));
}

std::string capitals(std::string_view bar) {
  return bar == "hp" ? "HP" : "MP";
}

// The bag's slots: those of `order` that the bag holds, in that order, then the rest by number.
std::vector<std::uint32_t> walk_order(const Inventory& inventory, std::span<const std::uint32_t> order) {
  std::vector<std::uint32_t> out;
  std::set<std::uint32_t> seen;
  for (const std::uint32_t slot : order) {
    // A slot in `order` that has left the bag is skipped, and a repeated one counts once. With
    // slots 2, 5 and 7 in the bag, an order of 7, 3, 7, 2 gives 7, 2, 5.
    if (inventory.contains(slot) && seen.insert(slot).second) out.push_back(slot);
  }
  for (const auto& [slot, stack] : inventory) {
    if (!seen.contains(slot)) out.push_back(slot);
  }
  return out;
}

// Walks the bag's usable restoratives for the bar: fn(slot, points, value).
template <class Fn>
void each_restorative(const Inventory& inventory, std::string_view bar, std::int64_t max_bar, Fn fn,
                      std::span<const std::uint32_t> order = {}) {
  for (const std::uint32_t slot : walk_order(inventory, order)) {
    const auto& [type, quantity] = inventory.at(slot);
    if (quantity == 0) continue;
    std::optional<items::RestoreBlock> block;
    try {
      block = items::restore(type);
    } catch (const std::exception&) {
      continue;  // a malformed row restores nothing
    }
    if (!block) continue;
    const std::int64_t points = restore_points(*block, bar, max_bar);
    // An item that restores only the other bar comes out at 0 points and is dropped here, so the
    // callback sees positive points only.
    if (points <= 0) continue;
    fn(slot, points, static_cast<std::int64_t>(items::value(type)));
  }
}

}  // namespace

std::int64_t restore_points(const items::RestoreBlock& block, std::string_view bar, std::int64_t max_bar) {
  const bool hp = bar == "hp";
  const std::int64_t points = hp ? block.hp : block.mp;
  const std::int64_t percent = hp ? block.hp_pct : block.mp_pct;
  // With a maximum of 250, a block of 50 points and 15 percent gives 50 + 3750 / 100 = 50 + 37 =
  // 87.
  return points + (max_bar * percent) / 100;  // both non-negative: truncation is floor
}

std::optional<std::uint32_t> choose(const Inventory& inventory, std::string_view bar, std::int64_t missing,
                                    std::int64_t max_bar, std::span<const std::uint32_t> order) {
  std::optional<std::uint32_t> kept;
  std::tuple<int, std::int64_t, std::int64_t> best;
  each_restorative(
      inventory, bar, max_bar,
      [&](std::uint32_t slot, std::int64_t points, std::int64_t value) {
        // The leading 0 or 1 ranks items that cover the shortfall ahead of those that don't;
        // negating the points turns "smallest" into "largest" for the second group. Of items worth
        // 50, 100 and 300, a shortfall of 80 picks 100, while a shortfall of 400 picks 300.
        const auto key = points >= missing ? std::tuple{0, points, value} : std::tuple{1, -points, value};
        // The strict comparison lets the first slot met win a full tie, which is how `order` takes
        // effect. The comma keeps both assignments under the `if`.
        if (!kept || key < best) kept = slot, best = key;
      },
      order);
  return kept;
}

std::optional<std::uint32_t> strongest(const Inventory& inventory, std::string_view bar,
                                       std::int64_t max_bar) {
  std::optional<std::uint32_t> kept;
  std::tuple<std::int64_t, std::int64_t, std::uint32_t> best;
  each_restorative(inventory, bar, max_bar, [&](std::uint32_t slot, std::int64_t points, std::int64_t value) {
    // The slot is part of the key, so a tie is settled by its number and not by the walk.
    const auto key = std::tuple{-points, value, slot};
    if (!kept || key < best) kept = slot, best = key;
  });
  return kept;
}

// The target is the pet's uid for a pet's bar and 0 for the character's; callers pass it on to
// use_item unchanged.
std::optional<BarState> bar_state(const net::Session& session, std::string_view bar, bool pet) {
  const bool hp = bar == "hp";
  if (pet) {
    const auto p = session.battle_pet();
    if (!p) return std::nullopt;
    return BarState{hp ? p->hp : p->mp, hp ? p->max_hp : p->max_mp, static_cast<std::int64_t>(p->uid)};
  }
  if (!session.vitals) return std::nullopt;
  const auto& v = *session.vitals;
  return BarState{hp ? v.hp : v.mp, static_cast<std::int64_t>(hp ? v.max_hp : v.max_mp), 0};
}

bool drink(net::Session& session, std::string_view groove, const Notify& notify) {
  const Groove& g = groove_of(groove);
  const auto say = [&](std::string_view line) {
    if (notify) notify(line);
  };
  const auto state = bar_state(session, g.bar, g.pet);
  if (!state) {
    say(g.pet ? NO_PET : NO_STATUS);
    return false;
  }
  // Past this check the shortfall handed to choose is at least 1.
  if (state->maximum <= 0 || state->current >= state->maximum) {
    say(std::string(g.pet ? "Your pet's" : "Your") + " " + capitals(g.bar) + " is full.");
    return false;
  }
  const auto slot = choose(session.inventory, g.bar, state->maximum - state->current, state->maximum,
                           session.inventory_order);
  if (!slot) {
    say("Nothing in the bag restores " + capitals(g.bar) + ".");
    return false;
  }
  if (!session.use_item(*slot, state->target)) {
    say(NOT_SENT);
    return false;
  }
  return true;
}

std::string timed_use_notice(items::ItemType item_type, const net::Session& session, std::uint32_t char_id) {
  const auto effect = items::use_effect(item_type);
  // A party member who does not lead gets the special notice for this effect; the leader and a
  // lone player get the ordinary label.
  if (effect && effect->effect == items::EFFECT_NO_ENCOUNTER && session.in_party() &&
      !session.is_party_leader(char_id))
    return std::string(TEAR_MEMBER_NOTICE);
  return items::use_label(item_type).value_or("Used") + ".";
}

// ---- AutoPot ----

std::string_view AutoPot::mode_text(std::string_view mode) {
  if (mode == BOTH) return "Auto-pot: character and pet.";
  if (mode == CHAR) return "Auto-pot: character only.";
  return "Auto-pot: off.";
}

std::string_view AutoPot::toggle() {
  std::size_t i = 0;
  while (i < CYCLE.size() && CYCLE[i] != mode) ++i;
  // A mode not found in CYCLE leaves i at 3, and (3 + 1) % 3 = 1 selects BOTH, the same step as
  // from OFF.
  mode = CYCLE[(i + 1) % CYCLE.size()];
  if (mode == OFF) _pending = false;
  return mode;
}

void AutoPot::request(net::Session* session) {
  if (!enabled()) return;
  _pending = true;
  // Empty bars together with a zero drink count tell tick to select the bars afresh.
  _bars.clear();
  _drinks = 0;
  _wait = SETTLE;
  _unanswered.reset();
  if (session) session->request_status();
}

std::string AutoPot::drank_line(std::string_view item_name, std::string_view bar, bool pet, int count) {
  const std::string drank =
      "Auto-pot: drank a " + std::string(item_name) + " (" + (pet ? "pet's " : "") + capitals(bar) + ")";
  if (count <= 1) return drank + ".";
  return drank + "; " + std::to_string(count) + " bottles so far.";
}

std::optional<std::string_view> AutoPot::tick(net::Session& session, double dt, bool in_battle,
                                              const std::set<std::int64_t>& held) {
  const bool have_status = session.vitals.has_value();
  if (have_status) {
    const std::pair<std::int64_t, std::int64_t> mx{session.vitals->max_hp, session.vitals->max_mp};
    // Tested before the pending check below, since a rise is itself what starts a top-up. The
    // first status seen only sets the baseline, and a rise during battle is absorbed into it
    // without a request.
    if (_last_max && !in_battle && (mx.first > _last_max->first || mx.second > _last_max->second)) request();
    _last_max = mx;
  }
  // A battle only pauses a pending top-up: neither timer below runs down, and it resumes
  // afterwards.
  if (!_pending || in_battle || !enabled()) return std::nullopt;
  // Runs down while an answer is awaited too, so a slow answer adds no further settling time.
  _wait -= dt;
  if (_unanswered) {
    // The drink before is answered once the bag push for its slot has come (a pending use
    // is kept until then); the bars it moves come right behind it.
    const std::uint32_t slot = *_unanswered;
    if (std::ranges::none_of(session._pending_uses,
                             [slot](const net::session::PendingUse& u) { return u.slot == slot; })) {
      _unanswered.reset();
    } else {
      _answer_left -= dt;
      if (_answer_left <= 0) {
        logger()->info("auto-pot: the use of bag slot {} was not answered: the top-up is over", slot);
        _unanswered.reset();
        _pending = false;
      }
      return std::nullopt;
    }
  }
  if (_wait > 0) return std::nullopt;
  if (!have_status) {
    _pending = false;
    return std::nullopt;
  }
  // The character's bars, then the battle pet's.
  std::vector<std::pair<std::string_view, bool>> grooves;
  for (const bool pet : {false, true}) {
    if (pet && !pets()) break;
    for (const std::string_view bar : BARS) grooves.emplace_back(bar, pet);
  }
  // Bars are selected once, at the first step; later steps fill those to their maximum, not just
  // to the threshold. With a maximum of 500, a bar at 449 is selected (44900 < 45000) and one at
  // 450 is not.
  if (_drinks == 0 && _bars.empty()) {
    for (const auto& [bar, pet] : grooves) {
      const auto s = bar_state(session, bar, pet);
      if (s && s->maximum > 0 && s->current * 100 < THRESHOLD * s->maximum) _bars.insert({bar, pet});
    }
    if (_bars.empty()) {
      _pending = false;
      return std::nullopt;
    }
  }
  // What is staged for an offer is not the bag's to drink from.
  Inventory free;
  // The bag is copied only when something is held; otherwise the session's own map is read in
  // place.
  const Inventory* bag = &session.inventory;
  if (!held.empty()) {
    for (const auto& [slot, stack] : session.inventory)
      if (!held.contains(slot)) free.emplace(slot, stack);
    bag = &free;
  }
  // At most one drink goes out per call, for the first selected bar that is short and has an item.
  // HP is therefore filled before MP, and the character before the pet.
  for (const auto& [bar, pet] : grooves) {
    if (!_bars.contains({bar, pet})) continue;
    // Read again at each step, because earlier drinks have moved the bar since it was selected.
    const auto s = bar_state(session, bar, pet);
    if (!s || s->maximum <= 0 || s->current >= s->maximum) continue;
    const auto slot = choose(*bag, bar, s->maximum - s->current, s->maximum, session.inventory_order);
    if (!slot) continue;
    if (!session.use_item(*slot, s->target)) {
      // Nothing went out (the link is down): a top-up that cannot drink is over.
      _pending = false;
      return std::nullopt;
    }
    drunk = bag->at(*slot).first;
    drunk_for_pet = pet;
    ++_drinks;
    _wait = SETTLE;
    _unanswered = *slot;
    _answer_left = ANSWER_WAIT;
    logger()->info("auto-pot: drink {} of the top-up: item {} from bag slot {} for the {}{} at {} of {}",
                   _drinks, *drunk, *slot, pet ? "pet's " : "", bar, s->current, s->maximum);
    // The top-up ends with this drink, so its answer is not awaited; the next request clears the
    // leftover slot.
    if (_drinks >= MAX_DRINKS) _pending = false;
    return bar;
  }
  // Reached when no selected bar can take another drink: each is full, no longer available, or has
  // nothing in the bag to restore it.
  _pending = false;
  return std::nullopt;
}

}  // namespace ks2::client::world::potions
