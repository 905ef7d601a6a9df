/*
 * Rerolls, cleans and strikes the lines of a Holy piece in the bag, draws the lines that pieces
 * still owe, and upgrades an item that is_aod accepts. The three Holy services pass through
 * head_checks, check their material, spend it by slot, then write the piece's "holy" and save. A
 * spend can move bag entries, so the piece is looked up again after it. The upgrade has its own
 * checks and reports "win", "fail" or "max" in the refusal field. Its dice can be overruled by a
 * queue of words from the environment, shared between calls.
 */
#include "server/accounts/crafting/holy_services.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <string_view>

#include "core/log.h"
#include "core/text.h"
#include "rules/common/table_value.h"
#include "rules/forging/refusals.h"
#include "rules/forging/trade.h"
#include "rules/gems/sockets.h"
#include "rules/holy/draws.h"
#include "rules/holy/lines.h"
#include "rules/holy/rules.h"
#include "rules/items/upgrade.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/crafting/forge.h"
#include "server/accounts/crafting/forging.h"

namespace ks2::server::accounts {

namespace forging = rules::forging;
namespace holy = rules::holy;
namespace tv = rules::table_value;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

// One out of the stack in `slot` (the slot goes at 0); whether it was spent. A spend moves
// the bag's entries: none is held across it.
bool spend_one(Json& c, std::int64_t slot) {
  const Json* e = bag_entry(c, slot);
  return e && !take_from_slot(c["inventory"], slot, tv::stored_member(*e, "type"), 1).refusal;
}

// Splits KS2_AOD_FORCE at commas into trimmed lower-case words, dropping blanks: "Win, ,FAIL"
// gives win, fail. An unset variable gives an empty queue.
std::deque<std::string> aod_force_from_env() {
  std::deque<std::string> words;
  const char* v = std::getenv("KS2_AOD_FORCE");
  const std::string_view all = v ? std::string_view(v) : std::string_view();
  std::size_t from = 0;
  while (from <= all.size()) {
    // With no comma left, find returns npos and the min turns it into the end of the text; `from`
    // then passes the end and the loop stops.
    const std::size_t comma = std::min(all.find(',', from), all.size());
    std::string word(core::text::strip(all.substr(from, comma - from)));
    // The cast to unsigned char is needed because tolower is undefined for negative char values.
    for (char& ch : word) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (!word.empty()) words.push_back(std::move(word));
    from = comma + 1;
  }
  return words;
}

bool has_gems(const Json& piece) {
  const auto it = piece.find("gems");
  return it != piece.end() && it->is_array() && !it->empty();
}

// The head checks of the three services: the refusal, or nothing with the piece's type.
struct Head {
  std::optional<HolyAnswer> refused;
  std::int64_t item = 0;
};
// The order decides which refusal is given: in the bag, Holy, right trade, level high enough for
// the tier, and last no gems. `gems_refused` is false for the rainbow strike, which takes the gems
// out itself. Nothing is changed here, so a refusal needs no undoing.
Head head_checks(Json& c, std::int64_t piece_slot, bool gems_refused) {
  const Json* piece = bag_entry(c, piece_slot);
  if (!piece) return {HolyAnswer{c, std::string(REFUSE_NOT_IN_BAG), 0, 0}};
  const std::int64_t item = tv::stored_member(*piece, "type");
  auto no = [&](std::string text) { return Head{HolyAnswer{c, std::move(text), item, 0}, item}; };
  if (!holy::is_holy(item)) return no(std::string(REFUSE_NOT_HOLY));
  if (auto refusal = _forge_trade_refusal(c, item)) return no(std::move(*refusal));
  const std::int64_t tier = forging::holy_tier_of(item);
  if (!forging::holy_tier_allowed(forging_level_of(&c), tier)) return no(forging::refuse_holy(tier));
  if (gems_refused && has_gems(*piece)) return no(std::string(holy::REFUSE_GEMMED));
  return {std::nullopt, item};
}

}  // namespace

// Covers the bag, the worn pieces and the bank's items, and saves once at the end if something was
// drawn. An empty or non-object record is left alone.
bool ensure_melee_lines(CharacterStore& store, std::string_view identity_hex, Json& character) {
  if (!character.is_object() || character.empty()) return false;
  bool drew = false;
  auto each_entry = [&](Json* map) {
    if (!map || !map->is_object()) return;
    for (Json& e : *map)
      if (e.is_object() && holy::ensure_lines(tv::stored_member(e, "type"), e)) drew = true;
  };
  each_entry(field(character, "inventory"));
  // Worn equipment holds bare types by position, so the lines of worn pieces live apart, in the
  // character's "holy" map under the same position key.
  if (const Json* worn = field(character, "equipment"); worn && worn->is_object()) {
    // Drawn into a copy and stored after the loop, so a record whose worn pieces owe nothing does
    // not gain a "holy" map.
    Json lines =
        character.contains("holy") && character["holy"].is_object() ? character["holy"] : Json::object();
    bool worn_drew = false;
    for (auto it = worn->begin(); it != worn->end(); ++it) {
      const std::int64_t type = tv::stored_integer(*it);
      if (holy::owes_lines(type) && holy::ensure_lines(type, lines, it.key(), true)) worn_drew = true;
    }
    if (worn_drew) {
      character["holy"] = std::move(lines);
      drew = true;
    }
  }
  if (Json* bank = field(character, "bank"); bank && bank->is_object()) each_entry(field(*bank, "items"));
  if (drew) store.save(identity_hex);
  return drew;
}

HolyAnswer roll_holy(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                     std::int64_t piece_slot, const std::vector<std::int64_t>& carnelian_slots) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {std::nullopt, std::string(NO_CHARACTER), 0, 0};
  const Head h = head_checks(*c, piece_slot, true);
  if (h.refused) return *h.refused;
  std::vector<std::int64_t> slots;
  // The piece's own slot is dropped from the list rather than refused, so it counts towards the
  // number of Carnelians as if it had not been named.
  for (const std::int64_t s : carnelian_slots)
    if (s != piece_slot) slots.push_back(s);
  std::vector<std::int64_t> numbers;
  std::map<std::int64_t, std::int64_t> uses;
  // A slot may be named more than once, and each mention gives its number to the roll. `uses`
  // counts the mentions: slot 4 named twice needs a stack of at least 2.
  for (const std::int64_t s : slots) {
    const Json* e = bag_entry(*c, s);
    const std::int64_t t = e ? tv::stored_member(*e, "type") : 0;
    if (!e || !holy::is_carnelian(t) || !holy::pool_for(holy::carnelian_number(t)))
      return {*c, std::string(REFUSE_NO_CARNELIAN), h.item, 0};
    numbers.push_back(holy::carnelian_number(t));
    ++uses[s];
  }
  if (slots.size() != holy::ROLL_CARNELIANS) return {*c, std::string(holy::REFUSE_FEW_CARNELIANS), h.item, 0};
  // Counted before the first spend, so a short stack is refused while the others are still whole.
  // The entries exist, as the loop above has found each one.
  for (const auto& [s, n] : uses)
    if (stack_qty(*bag_entry(*c, s)) < n) return {*c, std::string(REFUSE_NOT_IN_BAG), h.item, 0};
  // A copy, edited apart from the bag and written back after the spends. The base and fixed lines
  // are gathered from it and given to the reroll along with the numbers.
  Json lines = holy::lines_of(*bag_entry(*c, piece_slot));
  Json keep = Json::array();
  for (const char* k : {"base", "fixed"})
    if (lines.contains(k) && lines[k].is_array())
      for (const Json& l : lines[k]) keep.push_back(l);
  // Rolled before anything is spent, so a roll that gives no result costs no Carnelians.
  const auto rolled = holy::reroll(h.item, numbers, store.services().rng, &keep);
  if (!rolled) return {*c, std::string(REFUSE_NO_CARNELIAN), h.item, 0};
  // Only the rolled lines are replaced and the rainbow mark dropped; the base, fixed and other
  // keys stay as they were.
  lines["rolled"] = *rolled;
  lines.erase("rainbow");
  // Each stack was counted above: every spend goes through.
  for (const std::int64_t s : slots)
    if (!spend_one(*c, s)) return {*c, std::string(REFUSE_NOT_IN_BAG), h.item, 0};
  (*bag_entry(*c, piece_slot))["holy"] = std::move(lines);
  store.save(identity_hex);
  logger()->info("roll_holy: id={} slot {} ({}) rolled with {} Carnelians", char_id, piece_slot, h.item,
                 slots.size());
  return {*c, std::nullopt, h.item, static_cast<std::int64_t>(slots.size())};
}

HolyAnswer clean_holy(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                      std::int64_t piece_slot, std::int64_t diamond_slot) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {std::nullopt, std::string(NO_CHARACTER), 0, 0};
  const Head h = head_checks(*c, piece_slot, true);
  if (h.refused) return *h.refused;
  // Naming the piece's own slot as the diamond counts as having no diamond.
  const Json* diamond = diamond_slot == piece_slot ? nullptr : bag_entry(*c, diamond_slot);
  if (!diamond || !holy::is_big_diamond(tv::stored_member(*diamond, "type")))
    return {*c, std::string(holy::REFUSE_NO_DIAMOND), h.item, 0};
  // Drawn ahead of the spend, so the diamond is kept if no lines come back.
  auto fresh = holy::new_lines(h.item, store.services().rng);
  if (!fresh) return {*c, std::string(REFUSE_NOT_HOLY), h.item, 0};
  if (!spend_one(*c, diamond_slot)) return {*c, std::string(holy::REFUSE_NO_DIAMOND), h.item, 0};
  // Fetched after the spend, which may have moved the piece's entry.
  Json& piece = *bag_entry(*c, piece_slot);
  const Json present = holy::lines_of(piece);
  // Melee lines already on the piece outlive the cleaning and replace those just drawn; the rest
  // of the old lines go. If the piece has none, the fresh set stands as drawn.
  if (const auto m = present.find("melee"); m != present.end() && m->is_array() && !m->empty())
    (*fresh)["melee"] = *m;
  piece["holy"] = std::move(*fresh);
  store.save(identity_hex);
  logger()->info("clean_holy: id={} slot {} ({}) cleaned", char_id, piece_slot, h.item);
  return {*c, std::nullopt, h.item, 1};
}

HolyAnswer rainbow_holy(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                        std::int64_t piece_slot, std::int64_t stone_slot) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {std::nullopt, std::string(NO_CHARACTER), 0, 0};
  const Head h = head_checks(*c, piece_slot, false);
  if (h.refused) return *h.refused;
  const Json* stone = stone_slot == piece_slot ? nullptr : bag_entry(*c, stone_slot);
  if (!stone || !holy::is_rainbow_stone(tv::stored_member(*stone, "type")))
    return {*c, std::string(holy::REFUSE_NO_STONE), h.item, 0};
  const Json* held = bag_entry(*c, piece_slot);
  // Counted before the gems are removed, since the count is the answer's detail.
  const std::int64_t taken = has_gems(*held) ? static_cast<std::int64_t>((*held)["gems"].size()) : 0;
  const Json lines = holy::lines_of(*held);
  // A piece already struck is refused only when the stone would have nothing to remove: no gems
  // and no base, fixed or rolled lines. One remaining rolled line is enough to let it through.
  if (taken == 0 && holy::rainbowed(lines)) {
    bool bare = true;
    for (const char* k : {"base", "fixed", "rolled"})
      if (lines.contains(k) && lines[k].is_array() && !lines[k].empty()) bare = false;
    if (bare) return {*c, std::string(holy::REFUSE_BARE), h.item, 0};
  }
  if (!spend_one(*c, stone_slot)) return {*c, std::string(holy::REFUSE_NO_STONE), h.item, 0};
  Json& piece = *bag_entry(*c, piece_slot);
  // The gems are lost with the field; they do not go back to the bag.
  if (taken > 0) piece.erase("gems");
  piece["holy"] = holy::rainbow_lines(lines);
  store.save(identity_hex);
  logger()->info("rainbow_holy: id={} slot {} ({}) struck, {} gem(s) out", char_id, piece_slot, h.item,
                 taken);
  return {*c, std::nullopt, h.item, taken};
}

// The environment is read on the first call, and the same queue is handed out afterwards, so words
// taken by one upgrade are gone for the next.
std::deque<std::string>& aod_force() {
  static std::deque<std::string> words = aod_force_from_env();
  return words;
}

// Replaces whatever is left of the queue with a fresh reading of the variable.
void reload_aod_force() {
  aod_force() = aod_force_from_env();
}

HolyAnswer upgrade_aod(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                       std::int64_t slot, rules::rng::Source* rng) {
  Json* c = store.record(identity_hex, char_id);
  // No character gives an answer without a record. A slot that is empty or holds another kind of
  // item gives the record with no word and item 0, so callers can tell the two apart.
  if (!c) return {};
  Json* entry = bag_entry(*c, slot);
  const std::int64_t item = entry ? tv::stored_member(*entry, "type") : 0;
  if (!entry || !rules::gems::is_aod(item)) return {*c, std::nullopt, 0, 0};
  const std::int64_t plus = rules::items::aod_plus(item);
  const std::int64_t next = rules::items::aod_next(item);
  if (plus >= rules::items::AOD_MAX_PLUS || next == 0) return {*c, std::string("max"), item, 0};
  const double odds = rules::items::aod_upgrade_odds(plus).value_or(0.0);
  // The caller's source comes first, then the store's, then the default.
  rules::rng::Source& dice = rules::rng::or_default(rng ? rng : store.services().rng);
  std::string forced;
  // Taken after the checks above, so an item at its maximum or of the wrong kind does not use up a
  // word.
  if (std::deque<std::string>& words = aod_force(); !words.empty()) {
    forced = std::move(words.front());
    words.pop_front();
  }
  // "win" and "fail" settle the result without a draw. Another word is used up but leaves the dice
  // to decide: with odds of 0.3, a draw of 0.25 wins and 0.3 fails.
  const bool won = forced == "win" || (forced != "fail" && dice.random() < odds);
  if (!forced.empty())
    logger()->info("upgrade_aod: id={} slot {} the roll is forced by KS2_AOD_FORCE: '{}'", char_id, slot,
                   forced);
  if (won) {
    (*entry)["type"] = next;
    // The entry pointer still holds here, as nothing has been spent on the winning path. The pair
    // is redrawn for the new type, so the type must be known first.
    holy::redraw_pair(next, *entry, &dice);
    store.save(identity_hex);
    logger()->info("upgrade_aod: id={} slot {} {} -> {}", char_id, slot, item, next);
    return {*c, std::string("win"), item, next};
  }
  // A failure costs one of the item itself, and the slot goes when that was the last.
  if (!spend_one(*c, slot)) return {*c, std::nullopt, 0, 0};
  store.save(identity_hex);
  logger()->info("upgrade_aod: id={} slot {} {} broke", char_id, slot, item);
  return {*c, std::string("fail"), item, 0};
}

}  // namespace ks2::server::accounts
