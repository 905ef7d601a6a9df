/*
 * Builds the text an item card shows for a shape potion and passes the shapeshift rules to the
 * item rules as callbacks. card_lines reads the potion's row, sends its form through article and
 * leaves the wording of the bonuses to the caller.
 */
#include "rules/shapeshift/card.h"

#include <array>

#include "core/text.h"
#include "rules/items/effects.h"
#include "rules/shapeshift/gifts.h"
#include "rules/shapeshift/shape.h"
#include "rules/shapeshift/table.h"

namespace ks2::rules::shapeshift {

namespace {

constexpr std::array<std::string_view, 9> BARE_FORMS{"Vizevuzeved",    "Centaur King", "Santa Claus",
                                                     "Santa Princess", "Snow Bear",    "Snowie",
                                                     "Capricornus",    "Aquarius",     "Pisces"};

}  // namespace

std::string article(std::string_view form) {
  const std::string text(form);
  const std::vector<std::string> words = core::text::split_ws(text);
  if (words.empty()) return text;
  const std::string first = core::text::lower(words.front());
  if (first == "male" || first == "female") return text;
  // These names must match whole and in the same case, unlike the first-word test above: "Snow
  // Bear" stays bare, while "snow bear" becomes "a snow bear".
  for (const std::string_view bare : BARE_FORMS) {
    if (text == bare) return text;
  }
  const char c = text.front();
  const bool vowel = c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'A' || c == 'E' ||
                     c == 'I' || c == 'O' || c == 'U';
  return (vowel ? "an " : "a ") + text;
}

std::vector<std::string> card_lines(std::int64_t item_type, const BonusLabel& bonus_label) {
  const auto row = potion(item_type);
  std::vector<std::string> lines;
  if (!row) return lines;
  // The integer division drops a part minute, so 150 seconds would read as 2 minutes.
  lines.push_back("Transforms you into " + article(row->form) + " for " +
                  std::to_string(duration_seconds() / 60) + " minutes");
  if (row->grade != 0) lines.push_back("Grade " + std::to_string(row->grade));
  for (const auto& [key, amount] : bonus_of(*row)) lines.push_back(bonus_label(key, amount));
  return lines;
}

std::string reductive_label() {
  return std::string(REDUCTIVE_LABEL);
}

void install_item_rules() {
  // is_gift holds for an entry that has no label too; gift_label then answers with an empty
  // string.
  items::set_shape_rules({
      .is_potion = [](items::ItemType type) { return is_potion(type); },
      .is_gift = [](items::ItemType type) { return gift(type) != nullptr; },
      .reductive_label = [] { return reductive_label(); },
      .gift_label = [](items::ItemType type) { return gift_label(type).value_or(std::string()); },
  });
}

}  // namespace ks2::rules::shapeshift
