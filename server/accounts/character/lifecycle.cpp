/*
 * Creates, equips, renames and deletes stored characters, keeps the developer's own character, and
 * removes the master and disciple links that characters hold to each other. New characters go
 * through create_character, which takes an id, builds the record and adds it to the roster; the
 * seating and developer paths then fetch the stored record and adjust it. Links are stored on both
 * sides, so a rename or a cut has to visit other characters' records too. One-time hand-outs rest
 * on a mark written into the record.
 */
#include "server/accounts/character/lifecycle.h"

#include <algorithm>
#include <cmath>

#include "core/error.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/bank.h"
#include "rules/charnames.h"
#include "rules/chat/moderators.h"
#include "rules/gm.h"
#include "rules/items/bag.h"
#include "rules/stats/stats.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/money/vault.h"
#include "server/accounts/store/record.h"

namespace ks2::server::accounts {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

// Whether a record or a link entry carries this id; one without a whole-number id matches nobody.
bool names(const Json& v, std::int64_t char_id) {
  const Json* id = field(v, "id");
  return id && integer_of(*id) == char_id;
}

}  // namespace

// Sets the mark in memory only and does not save, so the caller can save it together with what it
// hands out. Null means either no such character or a mark already there.
Json* mark_once(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                std::string_view mark) {
  Json* c = store.record(identity_hex, char_id);
  if (!c || field(*c, mark)) return nullptr;
  (*c)[std::string(mark)] = true;
  return c;
}

bool mark_handed(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                 std::string_view mark) {
  if (!mark_once(store, identity_hex, char_id, mark)) return false;
  store.save(identity_hex);
  return true;
}

bool hand_starting_kit(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                       const StartingKit& kit) {
  // The mark and the kit go into the same save below, so a second call finds the mark and hands
  // out nothing.
  Json* c = mark_once(store, identity_hex, char_id, KIT_FIELD);
  if (!c) return false;
  const auto slots = [](const auto& stacks, std::int64_t capacity) {
    Json out = Json::object();
    for (const auto& [slot, stack] : stacks) {
      // Slots outside the container and empty stacks are passed over: with a capacity of 20, slot
      // 19 is kept and slot 20 is not.
      if (slot >= 0 && slot < capacity && stack.second > 0)
        out[std::to_string(slot)] = _new_entry(stack.first, stack.second);
    }
    return out;
  };
  // Each member is written afresh: one added to the record moves the others.
  (*c)["inventory"] = slots(kit.bag, rules::items::TOTAL_SLOTS);
  // Without a gold figure in the kit the purse keeps what it holds; the bag and the Vault are
  // replaced in any case.
  if (kit.gold) (*c)["gold"] = std::clamp<std::int64_t>(*kit.gold, 0, GOLD_CAP);
  Json& vault = _bank(*c);
  vault["items"] = slots(kit.vault, rules::bank::VAULT_SLOTS);
  vault["gold"] = std::max<std::int64_t>(0, kit.saved);
  // Comes after the last use of `vault`, because adding a member to the record can move the others
  // and leave that reference dangling.
  if (kit.redeem_points > 0) (*c)["redeem_points"] = kit.redeem_points;
  store.save(identity_hex);
  logger()->info("character {} starts with {} stacks and a Vault of {} stacks", char_id, kit.bag.size(),
                 kit.vault.size());
  return true;
}

// Tests neither the name nor a given id against existing characters, so that is up to the caller.
// What it returns is a copy: later changes have to go through the store's record.
Json create_character(CharacterStore& store, std::string_view identity_hex, std::string_view name,
                      std::int64_t class_byte, std::int64_t gender_byte, std::optional<Json> char_id) {
  std::int64_t id = 0;
  if (char_id) {
    const std::optional<std::int64_t> n = integer_of(*char_id);
    if (!n) throw core::ValueError("a character id is not a whole number: " + log_safe(char_id->dump()));
    id = *n;
  } else {
    // A store without a counter starts just above DEVELOPER_ID, which keeps that id free for the
    // developer's character.
    id = int_field(store.view(), NEXT_ID, DEVELOPER_ID + 1);
  }
  Json allocated = Json::object();
  for (const std::string_view attr : rules::stats::ATTRS) allocated[std::string(attr)] = 0;
  Json c = Json::object();
  c["id"] = id;
  c["name"] = std::string(name);
  c["class"] = class_byte;
  c["gender"] = gender_byte;
  c["level"] = 1;
  c["reborn"] = 0;
  c["allocated"] = std::move(allocated);
  c["unspent_points"] = rules::stats::FREE_POINTS_PER_LEVEL;
  c["inventory"] = Json::object();
  c["quests"] = Json::object();
  c["location"] = nullptr;
  c["hp"] = 0;
  c["mp"] = 0;
  c["exp"] = 0;
  c["gold"] = 0;
  c["talent"] = STARTING_TALENT;
  // Asked for only once class, level and attributes are in place, as the maxima are worked out
  // from them; the zeros above hold the bars' places until then.
  const Maxima full = store.services().char_stats(c);
  c["hp"] = full.max_hp;
  c["mp"] = full.max_mp;
  // Only an id taken from the counter moves it on: a counter of 12 gives id 12 and becomes 13. A
  // given id leaves it as it was.
  if (!char_id) store.set_member(NEXT_ID, id + 1);
  store.make_roster(identity_hex).push_back(c);
  store.save(identity_hex);
  logger()->info("persisted character id={} name={} class={} gender={} for identity={}...", id, repr(name),
                 class_byte, gender_byte, identity_prefix(identity_hex));
  return c;
}

Json seat_character(CharacterStore& store, std::string_view identity_hex, std::string_view name,
                    std::int64_t class_byte, std::int64_t gender_byte, std::int64_t char_id,
                    std::int64_t level, std::int64_t gold) {
  Json made = create_character(store, identity_hex, name, class_byte, gender_byte, Json(char_id));
  Json* c = store.record(identity_hex, char_id);
  if (!c) return made;
  (*c)["level"] = std::max<std::int64_t>(1, level);
  (*c)["gold"] = std::clamp<std::int64_t>(gold, 0, GOLD_CAP);
  Json out = *c;
  // create_character leaves the counter alone for a given id, so it is moved past this one here,
  // or a later character could be given the same id. With id 50, a counter of 20 becomes 51 and
  // one of 60 stays.
  if (int_field(store.view(), NEXT_ID, DEVELOPER_ID + 1) <= char_id) store.set_member(NEXT_ID, char_id + 1);
  store.save(identity_hex);
  return out;
}

bool is_moderator(const CharacterStore& store, std::string_view identity_hex, const Json& character) {
  // The operator alone gives the rights: nothing a stored record carries, nor a name the
  // moderators' list holds, makes a character of another account one.
  if (!store.services().is_gm_identity(identity_hex)) return false;
  return rules::chat::is_gm(character);
}

std::optional<Json> ensure_gm_character(CharacterStore& store, std::string_view identity_hex) {
  if (!store.services().is_gm_identity(identity_hex)) return std::nullopt;
  Json* roster = store.roster(identity_hex);
  if (roster) {
    for (Json& c : *roster) {
      // The first marked character settles it. Nothing is returned even when its level and rebirth
      // count had to be put back, so a record comes back only when one was made.
      if (!rules::gm::is_gm_char(c)) continue;
      const Json* level = field(c, "level");
      const Json* reborn = field(c, "reborn");
      if (!level || !reborn || *level != rules::gm::LEVEL || *reborn != rules::gm::REBORN) {
        c["level"] = rules::gm::LEVEL;
        c["reborn"] = rules::gm::REBORN;
        store.save(identity_hex);
      }
      return std::nullopt;
    }
  }
  bool taken = false;
  std::optional<std::string> clash;
  const std::string want = name_key(rules::gm::NAME);
  // Looks through all accounts, because both the id and the name have to be unique across the
  // whole store. The name is compared by its key, not letter for letter.
  for (const auto& [identity, r] : store.accounts_view().items()) {
    for (const Json& c : r) {
      taken = taken || names(c, DEVELOPER_ID);
      if (!clash && name_key(text_field(c, "name")) == want) clash = identity;
    }
  }
  if (clash) {
    logger()->warn(
        "developer account {}...: no developer character made: the name {} is held by a character of "
        "identity {}... (rename that character, then log in again)",
        identity_prefix(identity_hex), repr(rules::gm::NAME), identity_prefix(*clash));
    return std::nullopt;
  }
  // If some character already has DEVELOPER_ID, as one renamed since may, an empty id makes
  // create_character take the next from the counter.
  Json made = create_character(store, identity_hex, rules::gm::NAME, rules::gm::CLASS, rules::gm::GENDER,
                               taken ? std::nullopt : std::optional<Json>(DEVELOPER_ID));
  // `made` is a copy, so the developer's figures have to be written to the stored record.
  Json* c = store.record(identity_hex, made["id"]);
  (*c)["gm"] = true;
  (*c)["level"] = rules::gm::LEVEL;
  (*c)["reborn"] = rules::gm::REBORN;
  (*c)["titles"] = Json::array({rules::gm::TITLE_ID});
  (*c)["title"] = rules::gm::TITLE_ID;
  (*c)["hp"] = rules::gm::STATS.max_hp;
  (*c)["mp"] = rules::gm::STATS.max_mp;
  store.save(identity_hex);
  logger()->warn("developer account {}...: created {} (id={})", identity_prefix(identity_hex),
                 repr(text_field(*c, "name")), int_field(*c, "id"));
  return *c;
}

std::optional<Json> rename_character(CharacterStore& store, std::string_view identity_hex,
                                     std::int64_t char_id, std::string_view new_name, std::int64_t gold,
                                     std::optional<double> now) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return std::nullopt;
  // Copied before the name is overwritten, as it goes into the rename block and the log.
  const std::string old = text_field(*c, "name");
  const double t = now.value_or(store.now());
  // A free rename does not touch the purse. A price above the purse empties it, as a balance of 30
  // with a price of 50 gives 0, so whether it can be paid is for the caller to check.
  if (gold != 0) (*c)["gold"] = std::max<std::int64_t>(0, int_field(*c, "gold") - gold);
  Json block = Json::object();
  block["at"] = static_cast<std::int64_t>(std::trunc(t));
  block["old"] = old;
  block["until"] = static_cast<std::int64_t>(
      std::trunc(t + static_cast<double>(rules::charnames::NAME_HOLD_DAYS * rules::charnames::DAY)));
  (*c)["rename"] = std::move(block);
  (*c)["name"] = std::string(new_name);
  // Links hold their own copy of the name beside the id, so each record's master and disciples are
  // searched by id, or they would go on showing the old name.
  store.each_record([&](const std::string&, Json& r) {
    if (Json* master = field(r, "master"); master && master->is_object() && names(*master, char_id))
      (*master)["name"] = std::string(new_name);
    if (Json* disciples = field(r, "disciples"); disciples && disciples->is_array())
      for (Json& d : *disciples)
        if (names(d, char_id)) d["name"] = std::string(new_name);
  });
  store.save(identity_hex);
  logger()->info("rename: id={} {} -> {}", char_id, repr(old), repr(new_name));
  return *store.record(identity_hex, char_id);
}

std::optional<Json> delete_character(CharacterStore& store, std::string_view identity_hex,
                                     std::int64_t char_id) {
  Json* roster = store.roster(identity_hex);
  if (!roster || roster->empty()) return std::nullopt;
  for (std::size_t i = 0; i < roster->size(); ++i) {
    const Json* id = field((*roster)[i], "id");
    if (!id || *id != Json(char_id)) continue;
    // The record is moved out for the caller before its emptied place is erased; the erase shifts
    // later entries down, so the loop ends here and does not go on with `i`.
    Json removed = std::move((*roster)[i]);
    roster->erase(i);
    const std::size_t left = roster->size();
    store.save(identity_hex);
    logger()->info("deleted character id={} name={} for identity={}... ({} character(s) left)", char_id,
                   field(removed, "name") ? repr(text_field(removed, "name")) : std::string("None"),
                   identity_prefix(identity_hex), left);
    return removed;
  }
  logger()->warn("delete_character: id={} not found for identity={}...", char_id,
                 identity_prefix(identity_hex));
  return std::nullopt;
}

// Removes what other records say about this character; its own record's links are the work of
// drop_own_mentor_links. The count is of links changed, not of characters: a record that has this
// id both as master and among its disciples adds 2.
std::int64_t forget_mentor_links(CharacterStore& store, std::int64_t char_id) {
  std::int64_t n = 0;
  store.each_record([&](const std::string&, Json& r) {
    if (Json* master = field(r, "master"); master && master->is_object() && names(*master, char_id)) {
      *master = nullptr;
      ++n;
    }
    Json* disciples = field(r, "disciples");
    if (!disciples || !disciples->is_array()) return;
    Json kept = Json::array();
    for (const Json& d : *disciples)
      if (!names(d, char_id)) kept.push_back(d);
    if (kept.size() < disciples->size()) {
      *disciples = std::move(kept);
      ++n;
    }
  });
  // Any account's roster may have changed, so the whole store is saved, and only when something
  // did.
  if (n > 0) store.save();
  return n;
}

DroppedLinks drop_own_mentor_links(CharacterStore& store, std::string_view identity_hex,
                                   std::int64_t char_id) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {};
  // The links are copied out before the record is written, as the writes below replace the very
  // values being read.
  DroppedLinks out;
  if (const Json* master = field(*c, "master"); master && master->is_object()) out.master = *master;
  Json kept = Json::array();
  if (const Json* disciples = field(*c, "disciples"); disciples && disciples->is_array()) {
    for (const Json& d : *disciples) {
      const Json* state = field(d, "state");
      // An entry with no state counts as active. Those in another state stay in the record and are
      // not reported as dropped.
      if (!state || *state == "active")
        out.disciples.push_back(d);
      else
        kept.push_back(d);
    }
  }
  // With no master and no active disciple the record is left as it was and nothing is saved.
  if (!out.master && out.disciples.empty()) return {};
  (*c)["master"] = nullptr;
  (*c)["disciples"] = std::move(kept);
  store.save(identity_hex);
  return out;
}

std::vector<std::string> cut_banned_mentor_bonds(CharacterStore& store, std::string_view identity_hex) {
  std::vector<std::string> cut;
  // A copy of the roster, so the walk is not disturbed when the calls below change and save the
  // stored one.
  const Json roster = store.characters_for(identity_hex);
  if (!roster.is_array()) return cut;
  for (const Json& ch : roster) {
    const std::int64_t id = int_field(ch, "id");
    // Both sides are cut: first the links the character holds, then those that others hold to it.
    // Either is enough to list its name, once.
    const DroppedLinks own = drop_own_mentor_links(store, identity_hex, id);
    const std::int64_t others = forget_mentor_links(store, id);
    if (own.master || !own.disciples.empty() || others > 0) {
      logger()->info("character id={} is banned for good: its mentor bonds are cut", id);
      cut.push_back(text_field(ch, "name"));
    }
  }
  return cut;
}

}  // namespace ks2::server::accounts
