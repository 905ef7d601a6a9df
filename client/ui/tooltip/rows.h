// What an item's hover card says: its rows of (text, colour), built on the client from
// the rules tables and what the hovering window knows of the piece (its seated gems, its
// Holy lines, a saved stone's lines, a teleport scroll's saved spot, the quest log's
// treasure spots). Nothing is asked of the server per hover.
//
// An item gets each group of rows whose condition it meets, in one fixed order: the
// name, the description, a quest item's treasure mark, what it restores, what using it
// does, a scroll's saved spot, a shape potion's lines, the Carnelian and saved-stone and
// Big Diamond lines, a gem's figure and slots, the gear rows, and the price.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/ui/tooltip.h"

namespace ks2::client {
class QuestLogApi;
}

namespace ks2::client::ui::tooltip {

// The stat requirement texts by key; "{n}" is the figure.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 6> REQ_LINES{{
    {"str", "Strength Req: {n}"},
    {"int", "Intelligence Req: {n}"},
    {"vit", "Stamina Req: {n}"},
    {"dex", "Agility Req: {n}"},
    {"str/int/dex", "Strength, Intelligence or Agility Req: {n}"},
    {"vit/dex", "Stamina or Agility Req: {n}"},
}};

// The price row's figure: `price` when given, else twice the catalog value.
std::int64_t price_of(std::int64_t item_type, std::optional<std::int64_t> price);

// The rows of an item's card, in display order; at least the name and one description
// row. `log` nothing: no treasure mark. `holy`, `stone` and `mark` null: the piece has
// none. A rules table that cannot give its rows gives none (logged once), never a failed
// card.
std::vector<Row> lines_for(std::int64_t item_type, std::optional<std::int64_t> price,
                           const QuestLogApi* log = nullptr, const std::vector<std::int64_t>& seated = {},
                           const core::Json& holy = nullptr, const core::Json& stone = nullptr,
                           const core::Json& mark = nullptr,
                           const std::optional<std::string>& unit = std::nullopt);
// The same for a hover tip.
std::vector<Row> lines_for(const ItemTip& tip, const QuestLogApi* log);

}  // namespace ks2::client::ui::tooltip
