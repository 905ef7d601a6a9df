/*
 * Keeps two members of a character record in step: "titles", the list of held ids, and "title",
 * the one worn id, where 0 means bare. The store-facing functions fetch the live record, test
 * their gates, work out the new list and worn id in local variables or through an in-place helper,
 * write them back and save. Guild rank, guild-war standing, the moderation mark and the feat
 * counters each drive their own titles, and a worn title from outside the group being changed is
 * normally left on. Feat counters lead to titles in two steps: note_feat raises a counter, and
 * sync_feat_titles later turns the counters into titles.
 */
#include "server/accounts/character/titles.h"

#include <algorithm>
#include <string>

#include "core/log.h"
#include "rules/guilds/ranks.h"
#include "rules/guildwar/arena.h"
#include "rules/mentor/titles.h"
#include "server/accounts/character/lifecycle.h"

namespace ks2::server::accounts {

namespace mentor = rules::mentor;
namespace guildwar = rules::guildwar;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

bool contains(const std::vector<std::int64_t>& ids, std::int64_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

Json id_list(const std::vector<std::int64_t>& ids) {
  Json out = Json::array();
  for (const std::int64_t id : ids) out.push_back(id);
  return out;
}

// The Python-like form of a list of names for a log line: ['A', 'B'].
std::string name_list(const std::vector<std::int64_t>& ids) {
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? ", " : "") + repr(mentor::title_name(ids[i]));
  return out + "]";
}

}  // namespace

std::vector<std::int64_t> held_titles(const Json& character) {
  return int_list(character, "titles");
}

// A missing member and one without an integer reading both give 0, so callers can test for a bare
// character with a single comparison.
std::int64_t worn_title(const Json& character) {
  const Json* t = field(character, "title");
  return t ? integer_of(*t).value_or(0) : 0;
}

bool is_marked_cheater(const Json& character) {
  const Json* c = field(character, "cheater");
  if (!c || c->is_null()) return false;
  // mark_cheater writes an object with two members, which counts as a mark; an empty object or
  // array does not.
  if (c->is_object() || c->is_array() || c->is_string()) return !c->empty();
  if (c->is_boolean()) return c->get<bool>();
  // The fallback of 1 makes a value that cannot be read as an integer count as a mark; a readable
  // 0 means unmarked.
  return integer_of(*c).value_or(1) != 0;
}

bool grant_title_in(Json& character, std::int64_t title_id, bool wear_if_bare) {
  if (!mentor::title_exists(title_id)) return false;
  const Json* id_member = field(character, "id");
  const std::int64_t char_id = id_member ? integer_of(*id_member).value_or(0) : 0;
  std::vector<std::int64_t> held = held_titles(character);
  bool changed = false;
  if (!contains(held, title_id)) {
    held.push_back(title_id);
    changed = true;
  }
  // Worked out before the list is touched, because a title already held can still be put on. With
  // held [5], worn 0 and title 5 granted again, the list stays the same, but "title" becomes 5 and
  // the answer is true.
  const bool wear = wear_if_bare && worn_title(character) == 0;
  if (!changed && !wear) return false;
  character["titles"] = id_list(held);
  if (wear) character["title"] = title_id;
  logger()->info("grant_title: id={} holds title {} ({}){}", char_id, title_id,
                 log_safe(mentor::title_name(title_id)),
                 worn_title(character) == title_id ? " and wears it" : "");
  return true;
}

bool hand_starting_titles(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                          const std::vector<std::int64_t>& titles, std::int64_t worn) {
  Json* c = mark_once(store, identity_hex, char_id, STARTING_TITLES_FIELD);
  if (!c) return false;
  // grant_title_in puts a title on only when the worn id is 0, so an id unknown to the table would
  // block `worn` from being put on in the loop below.
  if (!mentor::title_exists(worn_title(*c))) (*c)["title"] = 0;
  // The third argument is true for one id only. With titles {3, 7, 9} and worn 7, the ids 3 and 9
  // are added without being worn, and 7 is put on if the character is still bare when its turn
  // comes.
  for (const std::int64_t id : titles) grant_title_in(*c, id, id == worn);
  // grant_title_in does not save, so this one save covers the whole loop.
  store.save(identity_hex);
  return true;
}

bool grant_title(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                 std::int64_t title_id, bool wear_if_bare) {
  Json* c = store.record(identity_hex, char_id);
  if (!c || !grant_title_in(*c, title_id, wear_if_bare)) return false;
  store.save(identity_hex);
  return true;
}

bool revoke_title(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                  std::int64_t title_id) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return false;
  std::vector<std::int64_t> held = held_titles(*c);
  if (!contains(held, title_id)) return false;
  // Removes every copy of the id, so a duplicate in the stored list goes as well.
  std::erase(held, title_id);
  (*c)["titles"] = id_list(held);
  // Without this the character would go on wearing a title it no longer holds.
  if (worn_title(*c) == title_id) (*c)["title"] = 0;
  store.save(identity_hex);
  logger()->info("revoke_title: id={} gives up title {}", char_id, title_id);
  return true;
}

bool wear_title(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                std::int64_t title_id) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return false;
  // Tested before the holding check, and it catches 0 too: a marked character can neither change
  // its title nor take it off.
  if (is_marked_cheater(*c) && title_id != CHEATER_TITLE) {
    logger()->info("wear_title: id={} is marked a Cheater -- refused", char_id);
    return false;
  }
  // 0 needs no holding, as it only bares the character. Any other id must be both held and known
  // to the table, so a held id that the table does not know cannot be worn.
  if (title_id != 0 && (!contains(held_titles(*c), title_id) || !mentor::title_exists(title_id))) {
    logger()->info("wear_title: id={} does not hold title {} -- refused", char_id, title_id);
    return false;
  }
  (*c)["title"] = title_id;
  store.save(identity_hex);
  return true;
}

bool mark_cheater(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                  std::string_view by) {
  Json* c = store.record(identity_hex, char_id);
  // Refusing a second mark keeps the "by" and "at" of the first one.
  if (!c || is_marked_cheater(*c)) return false;
  (*c)["cheater"] = Json{{"by", std::string(by)}, {"at", static_cast<std::int64_t>(store.now())}};
  // The title is added only when absent, but it is worn in any case, whatever the character wore
  // before.
  std::vector<std::int64_t> held = held_titles(*c);
  if (!contains(held, CHEATER_TITLE)) held.push_back(CHEATER_TITLE);
  (*c)["titles"] = id_list(held);
  (*c)["title"] = CHEATER_TITLE;
  store.save(identity_hex);
  core::log::audit(logger())->warn("mark_cheater: id={} marked a Cheater by {}", char_id, log_safe(by));
  return true;
}

bool clear_cheater(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id) {
  Json* c = store.record(identity_hex, char_id);
  if (!c || !is_marked_cheater(*c)) return false;
  c->erase("cheater");
  // This save stores the removal of the mark by itself, because revoke_title returns without
  // saving when the title is no longer held.
  store.save(identity_hex);
  revoke_title(store, identity_hex, char_id, CHEATER_TITLE);
  core::log::audit(logger())->warn("clear_cheater: id={} is no longer marked a Cheater", char_id);
  return true;
}

bool set_war_champion(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                      bool holds) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return false;
  const std::int64_t champ = guildwar::CHAMPION_TITLE;
  const std::int64_t king = guildwar::ALMIGHTY_TITLE;
  // The king title needs the champion's standing as well as both thresholds, so losing the
  // championship takes both titles away.
  const bool is_king = holds && int_field(*c, "reborn") >= guildwar::ALMIGHTY_REBORN &&
                       int_field(*c, "level", 1) >= guildwar::ALMIGHTY_LEVEL;
  const std::vector<std::int64_t> held = held_titles(*c);
  const std::int64_t worn = worn_title(*c);
  std::vector<std::int64_t> kept;
  // Filters out whichever of the two titles is no longer due and keeps the others in their order;
  // the titles newly due are then appended.
  for (const std::int64_t id : held)
    if ((holds || id != champ) && (is_king || id != king)) kept.push_back(id);
  if (holds && !contains(kept, champ)) kept.push_back(champ);
  if (is_king && !contains(kept, king)) kept.push_back(king);
  // An unchanged list ends the call before the worn title is looked at. A champion who took the
  // title off is therefore not dressed again by a repeated call with the same standing.
  if (kept == held) return false;
  // Only a bare character or one wearing either war title is affected. Going from champion to king
  // swaps champion for king, losing only the king's standing swaps king for champion, and losing
  // both leaves 0. Any other worn title stays on.
  std::int64_t wears = worn;
  if (is_king && (worn == 0 || worn == champ))
    wears = king;
  else if (worn == king && !is_king)
    wears = holds ? champ : 0;
  else if (worn == champ && !holds)
    wears = 0;
  else if (holds && worn == 0)
    wears = champ;
  (*c)["titles"] = id_list(kept);
  (*c)["title"] = wears;
  store.save(identity_hex);
  logger()->info("set_war_champion: id={} champion={} king={}, wears {}", char_id, holds ? "True" : "False",
                 is_king ? "True" : "False", wears);
  return true;
}

std::optional<Json> set_guild(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                              std::optional<std::int64_t> guild_id, std::optional<std::int64_t> rank) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return std::nullopt;
  // Nothing and 0 both mean leaving. The rank is then dropped as well, so a rank passed along with
  // a leave gives no title.
  const bool member = guild_id && *guild_id != 0;
  if (member)
    (*c)["guild"] = *guild_id;
  else
    c->erase("guild");
  _sync_guild_title(*c, member ? rank : std::nullopt);
  Json out = *c;
  store.save(identity_hex);
  return out;
}

bool _sync_guild_title(Json& character, std::optional<std::int64_t> rank) {
  const auto family = rules::guilds::title_ids();
  const auto in_family = [&](std::int64_t id) {
    return std::find(family.begin(), family.end(), id) != family.end();
  };
  // 0 stands for no rank title wanted, which strips the whole family below.
  const std::int64_t wanted = rank ? rules::guilds::title_id(*rank) : 0;
  const std::vector<std::int64_t> held = held_titles(character);
  const std::int64_t worn = worn_title(character);
  std::vector<std::int64_t> kept;
  for (const std::int64_t id : held)
    if (!in_family(id)) kept.push_back(id);
  // The wanted title goes to the end of the list, after all titles from outside the family.
  if (wanted != 0) kept.push_back(wanted);
  bool changed = kept != held;
  character["titles"] = id_list(kept);
  // The worn title follows the rank if it belongs to the family, or if the character is bare and a
  // rank title is due. Leaving a guild while wearing a rank title gives 0, while a worn title from
  // elsewhere stays.
  if ((in_family(worn) || (worn == 0 && wanted != 0)) && worn != wanted) {
    character["title"] = wanted;
    changed = true;
  }
  return changed;
}

std::int64_t note_feat(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                       std::string_view key, std::int64_t n) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return 0;
  // The counter is read before anything is written: a value without an integer reading
  // throws and the record stays as it was (the backfill only writes an absent counter).
  const Json* feats = field(*c, "feats");
  if (feats && feats->is_object()) int_field(*feats, key);
  // Runs before the addition so that a newer counter starts from its older one. If the older
  // stands at 40 and the newer is absent, adding 1 to the newer gives 41, not 1.
  backfill_feats(*c);
  Json& f = (*c)["feats"];
  // Indexing a missing "feats" creates a null, so this turns it, or any other non-object, into an
  // empty object before counting.
  if (!f.is_object()) f = Json::object();
  const std::int64_t now = saturating_add(int_field(f, key), n);
  f[std::string(key)] = now;
  store.save(identity_hex);
  return now;
}

bool backfill_feats(Json& character) {
  Json* feats = field(character, "feats");
  if (!feats || !feats->is_object()) return false;
  const auto& [key, source] = mentor::FEAT_BACKFILL;
  // Presence alone decides, even with a value of 0, so a counter is never filled twice.
  if (feats->contains(key)) return false;
  const Json* from = field(*feats, source);
  if (!from || from->is_null()) return false;
  const std::int64_t value = integer_of(*from).value_or(0);
  if (value == 0) return false;
  (*feats)[std::string(key)] = value;
  return true;
}

std::vector<std::int64_t> sync_feat_titles(CharacterStore& store, std::string_view identity_hex,
                                           std::int64_t char_id) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {};
  if (const Json* t = field(*c, "titles"); !t || !t->is_array()) (*c)["titles"] = Json::array();
  // Must come before feat_titles, which reads this record. It saves at once because the call may
  // return below with no new title, and the moved counter would then go unsaved.
  if (backfill_feats(*c)) store.save(identity_hex);
  std::vector<std::int64_t> held = held_titles(*c);
  std::vector<std::int64_t> fresh;
  for (const std::int64_t id : mentor::feat_titles(*c))
    if (!contains(held, id)) fresh.push_back(id);
  if (fresh.empty()) return fresh;
  std::int64_t worn = worn_title(*c);
  for (const std::int64_t id : fresh) {
    held.push_back(id);
    const std::string ladder = mentor::title_ladder(id);
    // `worn` moves along with the loop. A bare character earning two rungs of one ladder puts on
    // the first and then swaps it for the second, while a title of another ladder is only held.
    // The empty-name test stops two titles without a ladder from counting as rungs of the same
    // one.
    if (worn == 0 || (!ladder.empty() && ladder == mentor::title_ladder(worn))) worn = id;
  }
  (*c)["titles"] = id_list(held);
  (*c)["title"] = worn;
  store.save(identity_hex);
  logger()->info("sync_feat_titles: id={} earns {}, wears {}", char_id, name_list(fresh), worn);
  return fresh;
}

std::string feats_line(const Json& character, const std::vector<std::int64_t>& earned) {
  const Json* name = field(character, "name");
  const std::string who = name && name->is_string() ? name->get<std::string>() : std::string();
  std::string out;
  const Json* feats = field(character, "feats");
  if (feats && feats->is_object() && !feats->empty()) {
    out = "Feats of " + who + ":";
    bool first = true;
    for (const auto& [key, value] : feats->items()) {
      // A value without an integer reading is shown as 0. Counters a=2 and b=5 of a character X
      // give "Feats of X: a 2, b 5."
      out += (first ? " " : ", ") + key + " " + std::to_string(integer_of(value).value_or(0));
      first = false;
    }
    out += ".";
  } else {
    out = who + " has no feats yet.";
  }
  if (!earned.empty()) {
    out += " Earns:";
    for (std::size_t i = 0; i < earned.size(); ++i) out += (i ? ", " : " ") + mentor::title_name(earned[i]);
    out += ".";
  }
  return out;
}

}  // namespace ks2::server::accounts
