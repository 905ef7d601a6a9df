/*
 * Turns Christmas pieces in the bag into a treasure map, gifts or a spell of luck, and pays finds
 * after wild wins. use_xmas_piece sorts the slot's item with piece_of and gathers the answer in
 * told, with rare prizes in announced. Gifts from maps, token sets and wild wins go through pay,
 * which rolls a loot block and hands over the draws. Combining letters and taking a token set
 * check what is held before removing anything, so a shortage leaves the bag unchanged.
 */
#include "server/accounts/bag/xmas.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "core/log.h"
#include "rules/common/seasonal.h"
#include "rules/common/seasonal_christmas.h"
#include "rules/items/catalog.h"
#include "rules/items/seam.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/prizes/pools.h"

namespace ks2::server::accounts {

namespace seasonal = rules::seasonal;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

// Works on whatever record it is given, which lets combine_xmas_map rehearse on a copy. It does
// not check the counts; the caller has to.
void take_pieces(Json& character) {
  for (const auto& [piece, needed] : seasonal::letters_needed()) remove_items(character, Json(piece), needed);
}

// A missing or malformed inventory is judged as an empty bag, while the open slots still come from
// the character itself.
bool map_fits(const CharacterStore& store, const Json& character) {
  const Json* inv = field(character, "inventory");
  const Json empty = Json::object();
  return bag_room(inv && inv->is_object() ? *inv : empty, seasonal::TREASURE_MAP, 1,
                  open_slots(store, &character));
}

// Selects the branch in use_xmas_piece; none means the item is not a Christmas piece and is left
// to the caller.
enum class Piece { none, letter, map, token, greetings };

Piece piece_of(std::int64_t type) {
  if (std::ranges::any_of(seasonal::LETTER_PIECES, [&](const auto& l) { return l.second == type; }))
    return Piece::letter;
  if (type == seasonal::TREASURE_MAP) return Piece::map;
  if (std::ranges::find(seasonal::XMAS_TOKENS, type) != seasonal::XMAS_TOKENS.end()) return Piece::token;
  if (type == seasonal::XMAS_GREETINGS) return Piece::greetings;
  return Piece::none;
}

// Falls back to a numbered name, such as "item 42", when the catalog has no entry or an entry
// without a name.
std::string item_name(std::int64_t type) {
  const auto entry = rules::items::get(type);
  return entry && !entry->name.empty() ? entry->name : fmt::format("item {}", type);
}

std::string said(const std::vector<std::string>& prizes) {
  if (prizes.empty()) return "nothing";
  std::string out = prizes.front();
  for (std::size_t i = 1; i < prizes.size(); ++i) out += ", " + prizes[i];
  return out;
}

// Pays the draws of `loot` into the bag (or the owed queue): what was paid, and the rare
// prizes' announcements added to `told`.
std::vector<std::string> pay(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                             const Json& loot, rules::rng::Source* rng, XmasTold& told) {
  const Json* c = store.peek(identity_hex, char_id);  // a prize handed marks what it changes
  if (!c) return {};
  // A source passed by the caller takes the place of the store's own, which serves when rng is
  // null.
  const LootRoll roll = roll_loot(*c, loot, rng ? rng : store.services().rng);
  if (roll.refused) {
    logger()->error("a Christmas loot block does not roll ({}); nothing is paid to character {}",
                    *roll.refused, char_id);
    return {};
  }
  const std::string name = text_field(*c, "name");
  std::vector<std::string> paid;
  for (const auto& prize : roll.prizes) {
    // A prize that cannot be handed over is logged and left out of the answer and the
    // announcements; the remaining prizes are still paid.
    if (!handed(add_item(store, identity_hex, char_id, prize.item, prize.qty))) {
      logger()->error("Christmas prize {} x{} of character {} could not be handed over", prize.item,
                      prize.qty, char_id);
      continue;
    }
    const std::string what =
        prize.qty > 1 ? fmt::format("{} x {}", prize.qty, item_name(prize.item)) : item_name(prize.item);
    logger()->info("character {} is paid a Christmas prize: {}", char_id, what);
    paid.push_back(what);
    if (prize.announce) told.announced.push_back(fmt::format("{} found {} in a Christmas gift!", name, what));
  }
  return paid;
}

}  // namespace

bool is_xmas_piece(std::int64_t type) {
  return piece_of(type) != Piece::none;
}

// Returns nothing when the slot holds no Christmas piece. Otherwise the answer has a line in told,
// even when the use is refused.
std::optional<XmasTold> use_xmas_piece(CharacterStore& store, std::string_view identity_hex,
                                       std::int64_t char_id, std::int64_t slot,
                                       std::optional<std::int64_t> talking_to, rules::rng::Source* rng) {
  const Json* c = store.record(identity_hex, char_id);
  const Json* entry = c ? bag_entry(*c, slot) : nullptr;
  const std::int64_t type = entry ? number_at(*entry, "type") : 0;
  XmasTold out;
  switch (piece_of(type)) {
    case Piece::none:
      return std::nullopt;
    case Piece::letter: {
      // An empty string from combine_xmas_map means success; any other text is the reason to show
      // the player.
      const std::string why = combine_xmas_map(store, identity_hex, char_id);
      out.told.push_back(why.empty() ? std::string(MAP_MADE) : why);
      break;
    }
    case Piece::map: {
      // The map is spent before its loot is rolled, so a refused spend pays no gift.
      const auto spent = consume_item(store, identity_hex, char_id, slot, type, 1);
      if (spent.refusal) {
        out.told.push_back(*spent.refusal);
        break;
      }
      const auto paid = pay(store, identity_hex, char_id, seasonal::MAP_GIFT(), rng, out);
      out.told.push_back("The map leads you to a Christmas gift: " + said(paid) + ".");
      break;
    }
    case Piece::token:
      // The set is handed to Xmas Dodez alone, standing with him.
      if (talking_to != seasonal::DODEZ_NPC) {
        out.told.emplace_back(ONLY_AT_DODEZ);
      } else if (!take_xmas_set(store, identity_hex, char_id)) {
        out.told.emplace_back(NO_TOKEN_SET);
      } else {
        const auto paid = pay(store, identity_hex, char_id, seasonal::DODEZ_GIFT(), rng, out);
        out.told.push_back("Xmas Dodez hands you a Christmas gift: " + said(paid) + ".");
      }
      break;
    case Piece::greetings: {
      const auto spent = consume_item(store, identity_hex, char_id, slot, type, 1);
      if (spent.refusal) {
        out.told.push_back(*spent.refusal);
        break;
      }
      // The end time is counted from now and overwrites the stored one, so a second greeting
      // restarts the full span and does not add to what was left.
      const double until = store.now() + static_cast<double>(seasonal::LUCK_SECONDS);
      store.edit(identity_hex, char_id,
                 [&](Json& r) { return r[std::string(seasonal::LUCK_FIELD)] = until; });
      out.told.emplace_back(LUCK_STARTED);
      break;
    }
  }
  // Calling front() relies on the branches above having put a line in told before they break; a
  // new branch must do the same.
  logger()->info("Christmas use of slot {} by character {}: {}", slot, char_id, out.told.front());
  return out;
}

// Leaves both lists empty when the character is unknown, the Christmas season is not active or no
// prize was paid, so an ordinary win shows no message.
XmasTold xmas_wild_win(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                       rules::rng::Source* rng) {
  XmasTold out;
  const Json* c = store.peek(identity_hex, char_id);  // the pay marks what it changes
  if (!c || !seasonal::active("christmas", store.now())) return out;
  const auto paid = pay(store, identity_hex, char_id, seasonal::wild_loot(*c), rng, out);
  if (!paid.empty()) out.told.push_back("A Christmas find drops: " + said(paid) + ".");
  return out;
}

// Returns an empty string once the map is made, or the reason it was not. The letters and the room
// are both settled before the live record is changed.
std::string combine_xmas_map(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return std::string(REFUSE_NO_SUCH_CHARACTER);
  // Keyed by piece type, so a letter needed more than once is counted against its total.
  std::map<std::int64_t, std::int64_t> held;
  for (const auto& [piece, needed] : seasonal::letters_needed()) held[piece] = count_items_bag(*c, piece);
  const std::string missing = seasonal::missing_letters(held);
  if (!missing.empty()) {
    std::string out(REFUSE_LETTERS_PREFIX);
    // Puts spaces between the missing letters: "MAS" is shown as "M A S" after the prefix, with a
    // full stop at the end.
    for (std::size_t i = 0; i < missing.size(); ++i) {
      if (i) out += ' ';
      out += missing[i];
    }
    return out + ".";
  }
  if (!map_fits(store, *c)) {
    // The pieces leaving may free a slot: try on a copy, thrown away after.
    Json trial = *c;
    // With a full bag, the map fits if removing the letters empties a slot; if they come from
    // larger stacks, no slot opens and the bag is reported full.
    take_pieces(trial);
    if (!map_fits(store, trial)) return std::string(rules::items_seam::BAG_FULL);
  }
  // The pieces leave the live record before the map is added, since the map may need the slot they
  // free.
  take_pieces(*c);
  store.save(identity_hex);
  add_item(store, identity_hex, char_id, seasonal::TREASURE_MAP, 1);
  logger()->info("combine_xmas_map: id={} put the Christmas Treasure Map together", char_id);
  return {};
}

// Takes one of each token or none at all, and the result tells the caller whether a gift is due.
bool take_xmas_set(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return false;
  for (const std::int64_t token : seasonal::XMAS_TOKENS)
    if (count_items_bag(*c, token) < 1) return false;
  // A separate pass from the count above: removing while counting would lose the first tokens when
  // a later one is missing.
  for (const std::int64_t token : seasonal::XMAS_TOKENS) remove_items(*c, Json(token), 1);
  store.save(identity_hex);
  return true;
}

}  // namespace ks2::server::accounts
