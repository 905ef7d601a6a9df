/*
 * Turns a Hero Medal in a bag slot into a donation of its gold to the character's guild. The guild
 * document and the character record change in separate steps, so bestow_hero_medal copies both
 * before the donation, then takes the medal and passes the undo material to written_giver_first. A
 * success is entered in the audit log only after that call reports no refusal.
 */
#include "server/accounts/bag/hero_medals.h"

#include <variant>

#include "core/log.h"
#include "rules/guilds/store.h"
#include "rules/guilds/upkeep.h"
#include "rules/items/effects.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/slot.h"
#include "server/accounts/money/guild_desk.h"
#include "server/accounts/store/record.h"

namespace ks2::server::accounts {

namespace {

namespace guilds = rules::guilds;
namespace items = rules::items;

// The gold the medal's use row names; nothing for an item that is no Hero Medal.
std::optional<std::int64_t> medal_gold(std::int64_t item_type) {
  const auto use = items::use_effect(item_type);
  if (!use || use->effect != items::EFFECT_HERO_MEDAL) return std::nullopt;
  const auto* gold = std::get_if<std::int64_t>(&use->amount);
  // A use row with zero or negative gold makes the item no medal, so is_hero_medal answers false
  // for it.
  if (!gold || *gold <= 0) return std::nullopt;
  return *gold;
}

}  // namespace

bool is_hero_medal(std::int64_t item_type) {
  return medal_gold(item_type).has_value();
}

Bestowed bestow_hero_medal(CharacterStore& characters, guilds::GuildStore& store,
                           std::string_view identity_hex, std::int64_t char_id, std::int64_t slot) {
  const SlotHeld held = held_in_slot(characters, identity_hex, char_id, slot);
  if (held.refusal) return {held.refusal};
  const std::int64_t type = held.type;
  const auto gold = medal_gold(type);
  if (!gold) return {std::string(REFUSE_SLOT_CHANGED)};
  Json* c = characters.record(identity_hex, char_id);
  const auto me = guild_character(characters, store, char_id);
  if (!me) return {std::string(NO_CHARACTER)};
  // Both copies have to be taken before donate, which changes the guild store; later ones would
  // already hold the donation.
  const Json guilds_before = store.read([](const Json& doc) { return doc; });
  const Json record_before = *c;
  // The medal is the gold: the rule neither tests nor charges the purse.
  const guilds::DonateOutcome donated = guilds::donate(store, *me, *gold, false);
  // A refused donation ends here with the medal still in the bag.
  if (!donated.ok()) return {donated.refusal};
  // Taken off the record unsaved: the record reaches the disk only with the crossing's note
  // (written_giver_first), never without the medal and without the note.
  c = characters.record(identity_hex, char_id);
  Json* inv = field(*c, "inventory");
  // Gives take_from_slot an empty bag to look in when the record has none.
  Json none = Json::object();
  const Taken spent = take_from_slot(inv ? *inv : none, slot, type, 1);
  if (spent.refusal) {
    // The donation is already entered at this point, so the whole guild document is put back when
    // the medal cannot be taken.
    store.edit([&](Json& doc, bool& changed) {
      doc = guilds_before;
      changed = true;
    });
    return {*spent.refusal};
  }
  // Puts back the whole record, not just the medal, and saves it. The record is looked up anew
  // when this runs.
  const auto give_back = [&] {
    if (Json* now = characters.record(identity_hex, char_id)) {
      *now = record_before;
      characters.save(identity_hex);
    }
  };
  if (auto why = written_giver_first(
          characters, store, identity_hex, char_id, guilds_before,
          {.bag_before = record_before.value("inventory", Json::object()),
           .line = fmt::format("character {} bestows the Hero Medal of slot {} on guild {}: {} gold", char_id,
                               slot, donated.guild->id, *gold)},
          give_back))
    return {*why};
  // The balance is logged as 0 when the guild returned by the donation does not list the
  // character.
  core::log::audit("ks2.accounts")
      ->info("character {} bestows the Hero Medal of slot {} on guild {}: {} gold, its balance now {}",
             char_id, slot, donated.guild->id, *gold,
             donated.guild->member(char_id) ? donated.guild->member(char_id)->contribute : 0);
  return {std::nullopt, donated.guild, *gold, me->name};
}

}  // namespace ks2::server::accounts
