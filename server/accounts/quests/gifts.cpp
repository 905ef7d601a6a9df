/*
 * Settles a client's claim that an NPC handed over an item. hand_npc_gift boils the NPC's dialogue
 * offers down to (type, quantity) rows and refuses a claim that matches none of them or that sits
 * on a win page. A quest item is then checked against the active quests and the stock held, and
 * granted alone; another item stands for all the NPC's plain rows, guarded by a note on the
 * record. The tests only read the record; writing starts with the first add_item, and the note
 * follows once something was placed.
 */
#include "server/accounts/quests/gifts.h"

#include <algorithm>
#include <variant>

#include "core/log.h"
#include "rules/items/seam.h"
#include "rules/npcgate.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/quests/items.h"
#include "server/accounts/quests/log.h"
#include "server/accounts/store/record.h"

namespace ks2::server::accounts {

namespace {

namespace gate = rules::npcgate;
using Pairs = std::vector<std::pair<std::int64_t, std::int64_t>>;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.quests");
}

// The quantity a gift row hands: the client reads none, 0 or less as 1.
std::int64_t handed_qty(std::int64_t authored) {
  return std::max<std::int64_t>(1, authored);
}

// The (type, quantity) rows the NPC's dialogue gives, each once.
Pairs gift_rows(const gate::Record& npc) {
  Pairs out;
  for (const gate::Offer& o : npc.offers) {
    // An offer with another tag, or whose arguments are not exactly two integers, is passed over
    // and does not spoil the rest.
    if (o.tag() != "give" || o.args().size() != 2) continue;
    const auto* type = std::get_if<std::int64_t>(&o.args()[0]);
    const auto* qty = std::get_if<std::int64_t>(&o.args()[1]);
    if (!type || !qty) continue;
    const std::pair<std::int64_t, std::int64_t> row{*type, handed_qty(*qty)};
    // Compared after the quantity is raised to 1, so authored rows (7, 0) and (7, 1) become one
    // row. Kept apart, they would make the plain gift hand item 7 twice.
    if (std::ranges::find(out, row) == out.end()) out.push_back(row);
  }
  std::ranges::sort(out);
  return out;
}

// Searches every fight and quest of the NPC, as a claim does not name one. Quantities pass through
// handed_qty as in gift_rows, so a win gift authored as (7, 0) still matches the row (7, 1).
bool on_win_page(const gate::Record& npc, std::int64_t type, std::int64_t qty) {
  for (const auto& [fight, quests] : npc.wins)
    for (const auto& [quest, gifts] : quests)
      for (const auto& [t, q] : gifts)
        if (t == type && handed_qty(q) == qty) return true;
  return false;
}

// Whether an active quest of the character, at its stage, is given `type` by `npc_id`.
bool road_here(const Json& character, std::int64_t npc_id, std::int64_t type) {
  const Json* quests = field(character, "quests");
  if (!quests || !quests->is_object()) return false;
  for (auto it = quests->begin(); it != quests->end(); ++it) {
    const auto quest = integer_of(Json(it.key()));
    if (!quest || !it.value().is_object() || text_field(it.value(), "state") != QUEST_ACTIVE) continue;
    // The road must be for this very stage: a quest at stage 2 is given nothing by a road for
    // stage 1 or 3.
    const std::int64_t stage = int_field(it.value(), "stage");
    for (const gate::Road& road : gate::obtain_roads(*quest, type))
      if (road.npc == npc_id && road.stage == stage) return true;
  }
  return false;
}

NpcGiftResult refused(NpcGiftOutcome why, std::int64_t char_id, std::int64_t npc_id, std::int64_t type,
                      std::int64_t qty) {
  logger()->info("character {}: NPC {} handing {} x item {} refused ({})", char_id, npc_id, qty, type,
                 npc_gift_word(why));
  return {why, {}};
}

}  // namespace

std::string_view npc_gift_word(NpcGiftOutcome o) {
  switch (o) {
    case NpcGiftOutcome::handed:
      return "handed";
    case NpcGiftOutcome::not_offered:
      return "the NPC gives no such item";
    case NpcGiftOutcome::win_page:
      return "a win page's gift, handed at the win";
    case NpcGiftOutcome::already_had:
      return "the NPC's gift was had already";
    case NpcGiftOutcome::no_road:
      return "no quest under way is given it here";
    case NpcGiftOutcome::held:
      return "the quest item is held already";
    case NpcGiftOutcome::not_handed:
      return "nothing could be placed";
    case NpcGiftOutcome::gone:
      return "no such character";
  }
  return "refused";
}

NpcGiftResult hand_npc_gift(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                            std::int64_t npc_id, std::int64_t item_type, std::int64_t qty) {
  const Json* c = store.record(identity_hex, char_id);
  if (!c) return refused(NpcGiftOutcome::gone, char_id, npc_id, item_type, qty);
  const gate::RecordPtr npc = gate::npc(npc_id);
  // An unknown NPC gives no rows and so ends as not_offered, which is why `npc` can be
  // dereferenced further down.
  const Pairs rows = npc ? gift_rows(*npc) : Pairs{};
  // The claimed quantity is compared as sent. Rows hold at least 1, so a claim of 0 matches
  // nothing.
  if (std::ranges::find(rows, std::pair{item_type, qty}) == rows.end())
    return refused(NpcGiftOutcome::not_offered, char_id, npc_id, item_type, qty);
  if (on_win_page(*npc, item_type, qty))
    return refused(NpcGiftOutcome::win_page, char_id, npc_id, item_type, qty);

  Pairs hand;
  const bool quest_item = rules::items_seam::is_quest_item(item_type);
  if (quest_item) {
    if (!road_here(*c, npc_id, item_type))
      return refused(NpcGiftOutcome::no_road, char_id, npc_id, item_type, qty);
    if (_quest_held(*c)({item_type}) > 0)
      return refused(NpcGiftOutcome::held, char_id, npc_id, item_type, qty);
    hand.emplace_back(item_type, qty);
  } else {
    if (npc_gift_given(*c, npc_id))
      return refused(NpcGiftOutcome::already_had, char_id, npc_id, item_type, qty);
    // The NPC's one gift is all of its plain gift rows, handed together.
    for (const auto& [type, n] : rows)
      if (!rules::items_seam::is_quest_item(type) && !on_win_page(*npc, type, n)) hand.emplace_back(type, n);
  }
  NpcGiftResult out{NpcGiftOutcome::not_handed, {}};
  // Stacks are granted one by one and a failed one is only logged: if one of two is placed, the
  // outcome is still `handed` and the result lists that one.
  for (const auto& [type, n] : hand) {
    if (handed(add_item(store, identity_hex, char_id, type, n))) {
      out.handed.emplace_back(type, n);
    } else {
      logger()->warn("character {}: item {} x{} from NPC {} was not handed over", char_id, type, n, npc_id);
    }
  }
  if (out.handed.empty()) return refused(NpcGiftOutcome::not_handed, char_id, npc_id, item_type, qty);
  // Noted only after something was placed, so a claim that placed nothing can be made again. Quest
  // items leave no note; the held count guards them.
  if (!quest_item) note_npc_gift(store, identity_hex, char_id, npc_id);
  out.outcome = NpcGiftOutcome::handed;
  logger()->info("character {} is handed {} by NPC {}", char_id, stacks_text(out.handed), npc_id);
  return out;
}

}  // namespace ks2::server::accounts
