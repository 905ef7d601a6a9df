/*
 * Trades sets of seasonal items out of a character's bag, one for a treasure map and the other for
 * a plain yes or no. Both count everything needed before removing anything, so an incomplete set
 * costs the player nothing, and both save the record once the pieces are gone.
 */
#include "server/accounts/xmas.h"

#include <map>

#include "core/log.h"
#include "rules/common/seasonal_christmas.h"
#include "rules/items/seam.h"
#include "server/accounts/bag.h"
#include "server/accounts/bag_counts.h"

namespace ks2::server::accounts {

namespace seasonal = rules::seasonal;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

// Runs on the trial copy and on the real record alike, so the trial shows exactly the bag the real
// removal will leave.
void take_pieces(Json& character) {
  for (const auto& [piece, needed] : seasonal::letters_needed()) remove_items(character, Json(piece), needed);
}

// A missing or malformed inventory is treated as an empty bag.
bool map_fits(const CharacterStore& store, const Json& character) {
  const Json* inv = field(character, "inventory");
  const Json empty = Json::object();
  return bag_room(inv && inv->is_object() ? *inv : empty, seasonal::TREASURE_MAP, 1,
                  open_slots(store, &character));
}

}  // namespace

std::string combine_xmas_map(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return std::string(REFUSE_NO_SUCH_CHARACTER);
  std::map<std::int64_t, std::int64_t> held;
  for (const auto& [piece, needed] : seasonal::letters_needed()) held[piece] = count_items_bag(*c, piece);
  const std::string missing = seasonal::missing_letters(held);
  if (!missing.empty()) {
    std::string out(REFUSE_LETTERS_PREFIX);
    // Each character of `missing` stands for one lacking piece; "AB" ends the message as "A B.".
    for (std::size_t i = 0; i < missing.size(); ++i) {
      if (i) out += ' ';
      out += missing[i];
    }
    return out + ".";
  }
  if (!map_fits(store, *c)) {
    // The pieces leaving may free a slot: try on a copy, thrown away after.
    Json trial = *c;
    take_pieces(trial);
    // Only the copy has lost its pieces here, so a refusal leaves the real record as it was.
    if (!map_fits(store, trial)) return std::string(rules::items_seam::BAG_FULL);
  }
  take_pieces(*c);
  store.save(identity_hex);
  add_item(store, identity_hex, char_id, seasonal::TREASURE_MAP, 1);
  logger()->info("combine_xmas_map: id={} put the Christmas Treasure Map together", char_id);
  // An empty text means success; every refusal returns a message.
  return {};
}

bool take_xmas_set(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return false;
  // This loop finishes before the first removal, so a missing last token can't cost the earlier
  // ones.
  for (const std::int64_t token : seasonal::XMAS_TOKENS)
    if (count_items_bag(*c, token) < 1) return false;
  for (const std::int64_t token : seasonal::XMAS_TOKENS) remove_items(*c, Json(token), 1);
  store.save(identity_hex);
  return true;
}

}  // namespace ks2::server::accounts
