#include "server/accounts/crafting/holy_upkeep.h"

#include <exception>
#include <set>
#include <string_view>
#include <utility>

#include "core/log.h"
#include "core/text.h"
#include "rules/common/table_value.h"
#include "rules/holy/draws.h"
#include "rules/holy/lines.h"
#include "rules/holy/rules.h"
#include "rules/items/catalog.h"

namespace ks2::server::accounts {

namespace holy = rules::holy;
namespace tv = rules::table_value;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

// Brings the lines doc of a piece of `type` up to date in place: what changed, one text
// each (none: it was up to date). Throws when the rules cannot; the doc is then half done.
std::vector<std::string> bring_up(std::int64_t type, Json& doc, rules::rng::Source* rng) {
  std::vector<std::string> told;
  if (holy::ensure_fixed(type, doc)) {
    std::vector<std::string> drawn;
    for (const Json& line : doc["fixed"]) drawn.push_back(holy::line_label(line));
    told.push_back("fixed lines drawn: " +
                   (drawn.empty() ? std::string("none") : core::text::join(drawn, ", ")));
  }
  for (std::string& t : holy::reshape_weapon(type, doc, rng)) told.push_back(std::move(t));
  const auto r = holy::rules();
  // A weapon's rolled values are capped by its reshape already; this caps every other slot's.
  if (const auto slot = holy::slot_rules(*r, type); slot && holy::cap_rolled(type, doc))
    told.push_back("rolled Neglect / Max capped at " + std::to_string(holy::slot_neglect_cap(slot->second)));
  if (holy::cap_fixed(doc))
    told.push_back("fixed Neglect / Max capped at " + std::to_string(r->fixed_neglect_max));
  return told;
}

// One character's pass. `before` gets the record as it stood at its first change.
struct CharacterPass {
  HolyUpkeep& out;
  rules::rng::Source* rng;
  Json& record;
  std::optional<Json> before;

  // The piece of `type` whose doc lies in `holder` under `key`, told as `where`.
  void piece(std::int64_t type, Json& holder, const std::string& key, const std::string& where) {
    const bool known = rules::items::exists(type);
    Json doc = holder.contains(key) ? holder[key] : Json();
    // Lines on an item the tables do not hold: the tables read are not the world's.
    if (!known && !doc.is_object()) return;
    if (known && !holy::is_holy(type)) return;
    const std::string head = "character '" + text_field(record, "name") + "', " + where + " (" +
                             (known ? rules::items::get(type)->name : "item " + std::to_string(type)) + "): ";
    if (!known) {
      out.lines.push_back(head + "left as it was: the item tables hold no such item");
      ++out.left;
      return;
    }
    std::vector<std::string> told;
    try {
      told = bring_up(type, doc, rng);
    } catch (const std::exception& e) {
      out.lines.push_back(head + "left as it was: " + e.what());
      ++out.left;
      return;
    }
    if (told.empty()) return;
    if (!before) before = record;
    holder[key] = std::move(doc);
    for (const std::string& t : told) out.lines.push_back(head + t);
    ++out.changed;
  }

  // Every entry of a bag-shaped map (slot key -> entry), told as `what` and the slot.
  void entries(Json* map, std::string_view what) {
    if (!map || !map->is_object()) return;
    for (auto it = map->begin(); it != map->end(); ++it)
      if (it->is_object())
        piece(tv::stored_member(*it, "type"), *it, "holy", std::string(what) + " slot " + it.key());
  }

  void run() {
    entries(field(record, "inventory"), "bag");
    if (Json* bank = field(record, "bank"); bank && bank->is_object())
      entries(field(*bank, "items"), "Vault");
    const Json* worn = field(record, "equipment");
    Json* lines = field(record, "holy");
    if (!worn || !worn->is_object() || !lines || !lines->is_object()) return;
    for (auto it = worn->begin(); it != worn->end(); ++it)
      piece(tv::stored_integer(*it), *lines, it.key(), "worn " + it.key());
  }
};

}  // namespace

HolyUpkeep holy_upkeep(CharacterStore& store) {
  HolyUpkeep out;
  Json* accounts = field(store.document(), ACCOUNTS);
  if (!accounts || !accounts->is_object()) return out;
  // Within this one call the records stay where they are: only their members change.
  std::vector<std::pair<Json*, Json>> put_back;
  std::set<std::string> identities;
  for (auto& [identity, roster] : accounts->items()) {
    if (!roster.is_array()) continue;
    for (Json& record : roster) {
      if (!record.is_object()) continue;
      CharacterPass pass{out, store.services().rng, record, std::nullopt};
      pass.run();
      if (!pass.before) continue;
      put_back.emplace_back(&record, std::move(*pass.before));
      identities.insert(identity);
    }
  }
  if (put_back.empty()) return out;
  for (const std::string& identity : identities) store.touch(identity);
  try {
    store.save();
    store.commit();
  } catch (const std::exception& e) {
    for (auto& [record, before] : put_back) *record = std::move(before);
    out.refusal = std::string("the changes could not be written, so none is kept: ") + e.what();
    logger()->error("the Holy upkeep of {} piece(s) was not written, put back: {}", out.changed, e.what());
    return out;
  }
  logger()->warn("the Holy upkeep brought {} piece(s) of {} character(s) up to date", out.changed,
                 put_back.size());
  return out;
}

}  // namespace ks2::server::accounts
