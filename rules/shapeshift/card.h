// The item card's shapeshift lines: what a potion turns the character into and for how
// long, its grade and every line it adds; the Reductive Potion's use line; and the one
// install that hands these rules to the item rules at start-up.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ks2::rules::shapeshift {

inline constexpr std::string_view REDUCTIVE_LABEL =
    "Restores your own shape and removes the potion's bonuses; a reborn character takes its earlier look "
    "until "
    "it logs off";

// The form with the indefinite article it takes on the card: none for a form whose first
// word is "male" or "female" (any case) or for one of the named forms, "an " before a
// vowel letter, else "a ". An empty or blank form stays as it is.
std::string article(std::string_view form);

// The caller's labeller of one bonus line: (key, amount) -> its text.
using BonusLabel = std::function<std::string(const std::string& key, std::int64_t amount)>;
// The card's shapeshift lines of an item type; empty (the labeller never called) for an
// item that is not a potion with a sheet.
std::vector<std::string> card_lines(std::int64_t item_type, const BonusLabel& bonus_label);
std::string reductive_label();

// Installs these rules into the item rules (rules/items/effects.h): which items are shape
// potions and shape gifts, and the card's use lines of the Reductive Potion and of gifts.
// Until it runs, the item rules know no shape potion.
void install_item_rules();

}  // namespace ks2::rules::shapeshift
