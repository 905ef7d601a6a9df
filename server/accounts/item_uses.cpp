/*
 * Turns the use of one bag item into its effect on the character or a pet and the spend of that
 * item. use_bag_item tests that the slot holds the type, looks up the type's use effect and goes
 * to the branch for it: pet items and plain grants have helpers of their own, the rest are worked
 * in place. A refusal carries a line of text and, when there is a character, its record; a success
 * carries the record after the change and the figures that branch filled in.
 */
#include "server/accounts/item_uses.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <variant>

#include "core/error.h"
#include "core/log.h"
#include "rules/events/levels.h"
#include "rules/events/table.h"
#include "rules/items/effects.h"
#include "rules/items/grants.h"
#include "server/accounts/bag.h"
#include "server/accounts/daily.h"
#include "server/accounts/growth.h"
#include "server/accounts/pets.h"
#include "server/accounts/redeem.h"
#include "server/accounts/reserve.h"
#include "server/accounts/scroll_marks.h"
#include "server/accounts/services.h"
#include "server/accounts/stat_refunds.h"
#include "server/accounts/talent.h"
#include "server/accounts/trackers.h"
#include "server/accounts/vitals.h"
#include "server/combat/encounters.h"

namespace ks2::server::accounts {

namespace {

namespace items = rules::items;

// The points a stat effect would move, without moving them.
std::int64_t points_to_move(const Json& c, const items::UseEffect& use) {
  const Json* alloc = field(c, "allocated");
  // A reset moves every allocated point, so it sums all entries: 4, 0 and 6 give 10. An entry that
  // is no integer counts 0, and a missing table gives 0.
  if (use.effect == items::EFFECT_STAT_RESET) {
    std::int64_t n = 0;
    if (alloc && alloc->is_object())
      for (const auto& [k, v] : alloc->items()) n = saturating_add(n, integer_of(v).value_or(0));
    return n;
  }
  const auto& r = std::get<items::StatRefund>(use.amount);
  const std::int64_t have = alloc && alloc->is_object() ? int_field(*alloc, r.stat) : 0;
  // A refund moves at most its count and at most what the stat holds: with 3 allocated and a count
  // of 5 it is 3, and without a count it is the whole 3. With a count, the bound at 0 keeps a
  // negative figure out.
  return r.count ? std::max<std::int64_t>(0, std::min(have, *r.count)) : have;
}

Json block_json(const items::RestoreBlock& b) {
  return Json{{"hp", b.hp}, {"mp", b.mp}, {"hp_pct", b.hp_pct}, {"mp_pct", b.mp_pct}};
}

// The Hurricane a Windseeker names (level * 100 + spot): its map and the spot's place.
std::optional<Place> hurricane_place(std::int64_t target) {
  const auto record = rules::events::event("hurricane");
  if (!record) return std::nullopt;
  const auto level = rules::events::level_of(*record, Json(target / 100));
  if (!level) return std::nullopt;
  const auto spots = rules::events::hurricane_spots(Json(level->map));
  const std::int64_t spot = target % 100;
  // For a target of 1203 the level is 12 and the spot 3, which is spots[2]. Spots count from 1, so
  // 1200 names none, and a negative remainder falls out here at the latest.
  if (spot < 1 || spot > static_cast<std::int64_t>(spots.size())) return std::nullopt;
  const auto& [x, y] = spots[static_cast<std::size_t>(spot - 1)];
  return Place{level->map, x, y};
}

// The effects of the pet items used from the bag on a pet the request names.
bool is_pet_item(std::string_view e) {
  return e == items::EFFECT_PET_RESET || e == items::EFFECT_PET_GROWTH || e == items::EFFECT_PET_STONE ||
         e == items::EFFECT_PET_LOYALTY || e == items::EFFECT_PET_LIFESPAN;
}

// A pet item on pet `uid`: the pet operation tests the slot, makes the change and spends
// the item only when it went through.
ItemUse use_pet_item(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                     std::int64_t slot, std::string_view effect, std::int64_t uid) {
  BagConsumer bag(store);
  PetAnswer a;
  if (effect == items::EFFECT_PET_RESET)
    a = use_reset_stone(store, bag, identity_hex, char_id, uid, slot);
  else if (effect == items::EFFECT_PET_GROWTH)
    a = use_growth_item(store, bag, identity_hex, char_id, uid, slot);
  else if (effect == items::EFFECT_PET_LOYALTY)
    a = use_loyalty_stone(store, bag, identity_hex, char_id, uid, slot);
  else if (effect == items::EFFECT_PET_LIFESPAN) {
    SpanAnswer span = use_lifespan_stone(store, bag, identity_hex, char_id, uid, slot);
    a = {std::move(span.refusal), std::move(span.pet)};
  } else
    a = use_saved_stone(store, bag, identity_hex, char_id, uid, slot);
  ItemUse out;
  out.refusal = std::move(a.refusal);
  if (!out.refusal) {
    out.pet = uid;
    out.pet_record = std::move(a.pet);
  }
  // The record is looked up again after the operation, on a refusal as well, so the answer shows
  // the bag as it now is; the pet fields above are filled only on success.
  if (const Json* after = store.record(identity_hex, char_id)) out.record = *after;
  return out;
}

// The plain grants: a figure of the row's amount onto one balance.
bool is_plain_grant(std::string_view e) {
  return e == items::EFFECT_EXP || e == items::EFFECT_TALENT || e == items::EFFECT_GOLD ||
         e == items::EFFECT_JUKEBOX || e == items::EFFECT_DRAGON_MEDAL || e == items::EFFECT_TITAN_HEART ||
         e == items::EFFECT_CARING_FEATHER;
}

// A plain grant and the spend of its item, written as one change before the answer: a grant
// the balance cannot take, or a change the store cannot write, is put back and refused.
ItemUse use_plain_grant(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                        std::int64_t slot, std::int64_t item_type, const items::UseEffect& use,
                        std::int64_t target) {
  // The record is used without a null test: use_bag_item has found it, and tested the slot, before
  // it calls here.
  Json* c = store.record(identity_hex, char_id);
  auto refuse = [&](std::string_view why) { return ItemUse{*c, std::string(why)}; };
  const std::string_view e = use.effect;
  const auto* figure = std::get_if<std::int64_t>(&use.amount);
  // The amount is a variant: get_if gives null when it holds another type, and that is refused
  // like a figure of 0 or less.
  if (!figure || *figure <= 0) return refuse(REFUSE_NO_USE);
  const std::int64_t amount = *figure;
  const bool gold = e == items::EFFECT_GOLD || e == items::EFFECT_JUKEBOX;
  // The cap is tested by subtraction, so no sum can overflow: a purse at GOLD_CAP - 10 takes a
  // grant of 10 and refuses one of 11.
  if (gold && int_field(*c, "gold") > GOLD_CAP - amount) return refuse(REFUSE_GOLD_FULL);
  const bool medal = e == items::EFFECT_DRAGON_MEDAL;
  if (medal && target != items::MEDAL_CONTRIBUTION && target != items::MEDAL_REDEEM)
    return refuse(REFUSE_MEDAL_PICK);
  Json before = *c;
  // Restores the whole record from the snapshot, which undoes grant and spend together. The
  // lambdas hold c by reference, so refuse then copies the restored record into the answer. The
  // snapshot is moved out, so this may run only once per use, and each caller returns right after
  // it.
  auto put_back = [&](std::string_view why) {
    c = store.record(identity_hex, char_id);
    *c = std::move(before);
    return refuse(why);
  };
  ItemUse out;
  try {
    if (e == items::EFFECT_EXP) {
      const auto g = grant_exp(store, identity_hex, char_id, amount);
      // Level and EXP both unchanged mean the grant had no effect, so the item is kept. Both are
      // compared because EXP alone could come out the same after a level gained.
      if (!g || (int_field(g->record, "level") == int_field(before, "level") &&
                 int_field(g->record, "exp") == int_field(before, "exp")))
        return put_back(REFUSE_EXP_FULL);
      out.exp = amount;
      out.grown = true;
    } else if (e == items::EFFECT_TALENT) {
      grant_talent(store, identity_hex, char_id, amount);
      out.talent = amount;
      out.grown = true;
    } else if (gold) {
      grant_gold(store, identity_hex, char_id, amount);
      out.gold = amount;
    } else if (medal && target == items::MEDAL_REDEEM) {
      admin_grant_redeem(store, identity_hex, char_id, amount);
      out.redeem = amount;
    } else {
      grant_contribution(store, identity_hex, char_id, amount);
      out.contribution = amount;
    }
    Outcome spent = consume_item(store, identity_hex, char_id, slot, item_type, 1);
    if (spent.refusal) return put_back(*spent.refusal);
    // The commit waits for both grant and spend so that one write holds the two; when it throws
    // core::IoError, the handler below puts both back.
    store.commit();
    out.record = std::move(spent.record);
  } catch (const core::IoError& err) {
    core::log::get("ks2.accounts")
        ->error("character {}: the use of item {} in slot {} was not written, put back and refused: {}",
                char_id, item_type, slot, err.what());
    return put_back(REFUSE_NOT_WRITTEN);
  }
  return out;
}

}  // namespace

// Answers from the item type alone, without a slot or character. Where use_bag_item needs one kind
// of amount, the variant's type is tested as well, since std::get throws on the wrong one. A known
// type can still be refused when used, such as a stat refund with no points to move.
bool bag_use_known(std::int64_t item_type) {
  const auto use = items::use_effect(item_type);
  if (!use) return false;
  const std::string_view e = use->effect;
  return is_pet_item(e) ||
         (e == items::EFFECT_HEAL && std::holds_alternative<items::RestoreBlock>(use->amount)) ||
         (e == items::EFFECT_RESERVE && std::holds_alternative<items::ReserveSource>(use->amount)) ||
         (e == items::EFFECT_STAT_REFUND && std::holds_alternative<items::StatRefund>(use->amount)) ||
         e == items::EFFECT_STAT_RESET || e == items::EFFECT_TELEPORT_MARK || e == items::EFFECT_WINDSEEKER ||
         e == items::EFFECT_DISPEL || e == items::EFFECT_SEAL_ROCK || is_plain_grant(e);
}

ItemUse use_bag_item(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                     std::int64_t slot, std::int64_t item_type, std::int64_t target,
                     std::optional<Place> here) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {std::nullopt, std::string(NO_CHARACTER)};
  auto refuse = [&](std::string_view why) { return ItemUse{*c, std::string(why)}; };
  {
    // The slot must hold the type before anything happens; the spend below is the same test.
    Json probe = (*c)["inventory"].is_object() ? (*c)["inventory"] : Json::object();
    // The take is made on a copy that is then dropped, so this only learns whether it would be
    // refused; the real spend comes in the branches.
    const Taken t = take_from_slot(probe, slot, item_type, 1);
    if (t.refusal) return refuse(*t.refusal);
  }
  const auto use = items::use_effect(item_type);
  if (use && is_pet_item(use->effect))
    return use_pet_item(store, identity_hex, char_id, slot, use->effect, target);
  if (use && use->effect == items::EFFECT_HEAL && std::holds_alternative<items::RestoreBlock>(use->amount)) {
    // A restorative, onto the character's bars or a pet's (one the character holds).
    const Json block = block_json(std::get<items::RestoreBlock>(use->amount));
    // A target of 0 means the character itself; any other number must name a pet it holds, tested
    // before anything is restored.
    if (target != 0 && !find_pet(*c, target)) return refuse(REFUSE_NO_PET);
    ItemUse out;
    Landed landed;
    if (target == 0) {
      restore_character(store, identity_hex, char_id, block, &landed);
      out.bars = true;
    } else {
      restore_pet(store, identity_hex, char_id, target, block, &landed);
      out.pet = target;
    }
    out.hp = landed.hp;
    out.mp = landed.mp;
    out.record = consume_item(store, identity_hex, char_id, slot, item_type, 1).record;
    return out;
  }
  if (use && is_plain_grant(use->effect))
    return use_plain_grant(store, identity_hex, char_id, slot, item_type, *use, target);
  if (use && use->effect == items::EFFECT_DISPEL) {
    // The Dispel Potion: a share of what a wild pack pays a lone character of the user's
    // level, and the Talent Points of that level.
    const std::int64_t level = std::max<std::int64_t>(1, int_field(*c, "level"));
    ItemUse out;
    // nearbyint follows the current rounding mode, by default half to even: 2.5 becomes 2 and 3.5
    // becomes 4. EXP and Talent Points are both worked out from the level read above before either
    // is granted, so a level gained by the grant does not change them.
    out.exp = static_cast<std::int64_t>(
        std::nearbyint(static_cast<double>(combat::wild_pack_exp(level)) * items::DISPEL_EXP_SHARE));
    out.talent = items::dispel_talent(level);
    if (out.exp > 0) grant_exp(store, identity_hex, char_id, out.exp);
    grant_talent(store, identity_hex, char_id, out.talent);
    out.grown = true;
    out.record = consume_item(store, identity_hex, char_id, slot, item_type, 1).record;
    return out;
  }
  if (use && use->effect == items::EFFECT_SEAL_ROCK) {
    // The Zerovi Vadi: the day's seals run to their rock cap; a second rock the same day stays.
    BagConsumer bag(store);
    const SealRock rock = use_seal_rock(store, bag, identity_hex, char_id, slot);
    core::log::get("ks2.accounts")
        ->info("character {} uses the Zerovi Vadi in slot {}: {}", char_id, slot, seal_rock_word(rock));
    if (rock == SealRock::already) return refuse(REFUSE_ROCK_TODAY);
    if (rock != SealRock::ok) return refuse(REFUSE_NO_USE);
    ItemUse out;
    if (const Json* after = store.record(identity_hex, char_id)) out.record = *after;
    return out;
  }
  if (use && use->effect == items::EFFECT_TELEPORT_MARK) {
    ItemUse out;
    // The entry's mark decides between two uses. An unmarked scroll needs a position on a map
    // above 0, which mark_scroll records, and the answer then names the marked slot instead of a
    // place to go.
    if (const auto mark = scroll_mark(bag_entry(*c, slot))) {
      // A marked scroll carries the character back to its mark, and is spent.
      out.place = Place{number_at(*mark, "map"), number_at(*mark, "x"), number_at(*mark, "y")};
      out.record = consume_item(store, identity_hex, char_id, slot, item_type, 1).record;
      return out;
    }
    if (!here || here->map <= 0) return refuse(REFUSE_NO_MARK_HERE);
    const auto marked = mark_scroll(store, identity_hex, char_id, slot, here->map, here->x, here->y);
    if (!marked) return refuse(REFUSE_NO_ROOM);
    out.marked_slot = marked->first;
    out.mark = marked->second;
    if (const Json* after = store.record(identity_hex, char_id)) out.record = *after;
    return out;
  }
  if (use && use->effect == items::EFFECT_WINDSEEKER) {
    const auto place = hurricane_place(target);
    if (!place) return refuse(REFUSE_NO_HURRICANE);
    // The place is worked out before this, so a target that names no spot costs no charge.
    const Charge charge = spend_charge(store, identity_hex, char_id, slot);
    ItemUse out;
    out.place = place;
    out.charges_left = charge.left;
    out.spent = charge.spent;
    if (const Json* after = store.record(identity_hex, char_id)) out.record = *after;
    return out;
  }
  const bool source = use && use->effect == items::EFFECT_RESERVE &&
                      std::holds_alternative<items::ReserveSource>(use->amount);
  const bool refund = use && use->effect == items::EFFECT_STAT_REFUND &&
                      std::holds_alternative<items::StatRefund>(use->amount);
  const bool reset = use && use->effect == items::EFFECT_STAT_RESET;
  if (!source && !refund && !reset) return refuse(REFUSE_NO_USE);
  // Counted before the change, so a stat item that would move nothing stays in the bag. The
  // std::get inside cannot throw, because refund is true only when the variant holds a StatRefund.
  if ((refund || reset) && points_to_move(*c, *use) <= 0) return refuse(REFUSE_NO_POINTS);

  ItemUse out;
  out.bars = true;
  if (source) {
    const auto& r = std::get<items::ReserveSource>(use->amount);
    // The reserve must grow before apply_reserve fills the bars from it; a refusal here leaves the
    // item in the bag, since the spend comes last.
    if (!add_reserve(store, identity_hex, char_id, r.bar, r.capacity)) return refuse(REFUSE_NO_USE);
    std::tie(out.hp, out.mp) = apply_reserve(store, identity_hex, char_id);
    out.reserve = true;
  } else if (refund) {
    const auto& r = std::get<items::StatRefund>(use->amount);
    out.moved = refund_stat_points(store, identity_hex, char_id, r.stat, r.count).moved;
  } else {
    out.moved = reset_stat_points(store, identity_hex, char_id).moved;
  }
  const Outcome spent = consume_item(store, identity_hex, char_id, slot, item_type, 1);
  out.record = spent.record;
  return out;
}

}  // namespace ks2::server::accounts
