/*
 * Builds the Christmas loot lists as JSON and does the letter counting behind them. The phrase in
 * SPELLING is the single source for the counting: it sets the weights of the letter pools as well
 * as which letters a holding still lacks. The two gifts and the wild fight's rolls are built on
 * first use and then shared by reference, whereas the pool builders and the snowman's rolls return
 * a fresh value at each call.
 */
#include "rules/common/seasonal_christmas.h"

#include <algorithm>
#include <cctype>

#include "rules/common/seasonal.h"

namespace ks2::rules::seasonal {

namespace {

using core::Json;

std::int64_t piece_of(char letter) {
  for (const auto& [l, piece] : LETTER_PIECES)
    if (l == letter) return piece;
  return 0;
}

Json items_pool(std::int64_t item, int weight, int qty) {
  return Json{{"items", Json::array({item})}, {"weight", weight}, {"qty", qty}};
}

Json potions_pool(int weight) {
  return Json{{"shape", Json(std::vector<std::int64_t>(XMAS_POTIONS.begin(), XMAS_POTIONS.end()))},
              {"weight", weight},
              {"qty", 1}};
}

// Both gifts append this same roll, so a change to its chance moves the two together.
Json egg_roll() {
  return Json{{"chance", 0.0005}, {"pools", Json::array({Json{{"tier", "christmas"}}})}, {"announce", true}};
}

}  // namespace

const Json& DODEZ_GIFT() {
  // The weights of the first roll add up to 100, so each reads as a percentage; changing one
  // shifts the share of all the others.
  static const Json gift =
      Json::array({Json{{"chance", 1.0},
                        {"pools", Json::array({potions_pool(25), items_pool(SMALL_XMAS_FRUIT, 24, 1),
                                               items_pool(XMAS_FRUIT, 5, 1), items_pool(49071, 20, 1),
                                               items_pool(XMAS_GREETINGS, 20, 1), items_pool(49072, 5, 1),
                                               items_pool(49073, 1, 1)})}},
                   egg_roll()});
  return gift;
}

const Json& MAP_GIFT() {
  static const Json gift = Json::array(
      {Json{{"chance", 1.0},
            {"pools", Json::array({items_pool(SMALL_XMAS_FRUIT, 39, 2), items_pool(XMAS_FRUIT, 10, 2),
                                   potions_pool(35), items_pool(49071, 10, 1), items_pool(49073, 5, 1),
                                   items_pool(49072, 1, 1)})}},
       egg_roll()});
  return gift;
}

std::vector<std::pair<std::int64_t, std::int64_t>> letters_needed() {
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  for (const char c : SPELLING) {
    // Skips the space between the words. The cast matters because isalpha is undefined for a
    // negative char.
    if (!std::isalpha(static_cast<unsigned char>(c))) continue;
    const std::int64_t piece = piece_of(c);
    // A linear search over a vector, not a map, keeps the order of first appearance. The phrase
    // gives 14 pieces in all, with R counted 3 times, M and S twice and the rest once.
    auto it = std::find_if(out.begin(), out.end(), [&](const auto& p) { return p.first == piece; });
    if (it == out.end())
      out.emplace_back(piece, 1);
    else
      ++it->second;
  }
  return out;
}

std::string missing_letters(const std::map<std::int64_t, std::int64_t>& held) {
  std::string out;
  std::map<char, std::int64_t> running;
  for (const char c : SPELLING) {
    if (!std::isalpha(static_cast<unsigned char>(c))) continue;
    const auto it = held.find(piece_of(c));
    // The running count rises at every occurrence, whether held or not. With one R held, the first
    // R passes (1 < 1 is false) and the next two are reported (1 < 2, 1 < 3).
    if ((it == held.end() ? 0 : it->second) < ++running[c]) out += c;
  }
  return out;
}

Json token_pools() {
  Json out = Json::array();
  for (const std::int64_t t : XMAS_TOKENS) out.push_back(Json{{"items", Json::array({t})}});
  return out;
}

Json letter_pools() {
  Json out = Json::array();
  for (const auto& [piece, count] : letters_needed())
    out.push_back(Json{{"items", Json::array({piece})}, {"weight", count}});
  return out;
}

const Json& wild_loot(const Json& character) {
  // Asked at every wild fight won in the season: both forms are made once.
  static const Json rolls = Json::array({Json{{"chance", WILD_TOKEN_CHANCE}, {"pools", token_pools()}},
                                         Json{{"chance", WILD_LETTER_CHANCE}, {"pools", letter_pools()}}});
  // Must follow `rolls`, which it copies with each chance scaled: 0.01 becomes 0.02, while the
  // pools and their weights stay the same.
  static const Json lucky_rolls = scale_loot(rolls, LUCK_MULT);
  return lucky(character) ? lucky_rolls : rolls;
}

Json snowman_loot() {
  return Json::array({Json{{"chance", SNOWMAN_TOKEN_CHANCE}, {"pools", token_pools()}},
                      Json{{"chance", SNOWMAN_LETTER_CHANCE}, {"pools", letter_pools()}}});
}

}  // namespace ks2::rules::seasonal
