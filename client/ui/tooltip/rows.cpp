/*
 * Builds the text rows of an item's hover card by walking a fixed sequence of row groups over the
 * rules tables. Each group fills a scratch list through group(), so an error inside one costs that
 * group's rows and leaves the rest of the card standing; the name, description and price rows are
 * added outside that guard. The gear group is the largest and merges the catalog's bonuses, the
 * piece's Holy lines and the gems seated in it. The state kept between calls is the set of
 * failures already logged.
 */
#include "client/ui/tooltip/rows.h"

#include <algorithm>
#include <set>

#include "client/shell/services.h"
#include "client/ui/text.h"
#include "core/error.h"
#include "core/log.h"
#include "rules/gems/sockets.h"
#include "rules/gems/table.h"
#include "rules/holy/draws.h"
#include "rules/holy/lines.h"
#include "rules/holy/rules.h"
#include "rules/items/bonus.h"
#include "rules/items/card.h"
#include "rules/items/catalog.h"
#include "rules/items/equip.h"
#include "rules/items/restore.h"
#include "rules/maps/zones.h"
#include "rules/pets/crystals.h"
#include "rules/shapeshift/card.h"

namespace ks2::client::ui::tooltip {

namespace {

using core::Json;

// A table row that cannot be read: logged once per (group, item), the row left out.
void note_once(std::string_view group, std::int64_t item_type, const std::exception& e) {
  // The key pairs the group with the item, so one item can be logged under several groups, such as
  // "gem" and "gem name".
  static std::set<std::pair<std::string, std::int64_t>> seen;
  // Bounds the set: the test comes before the insert, so it stops growing at 1025 entries and
  // later failures go unlogged.
  if (seen.size() > 1024) return;  // enough said
  if (seen.emplace(std::string(group), item_type).second) {
    core::log::get("ks2.ui")->warn("item {}: its {} rows cannot be read ({}); the card leaves them out",
                                   item_type, group, e.what());
  }
}

// Runs one group; an error leaves the group's rows out.
template <typename F>
void group(std::string_view name, std::int64_t item_type, std::vector<Row>& rows, F&& f) {
  // Rows collect here first. If f throws after pushing two rows, those two are dropped as well,
  // and the card never shows half a group.
  std::vector<Row> made;
  try {
    f(made);
  } catch (const std::exception& e) {
    note_once(name, item_type, e);
    return;
  }
  rows.insert(rows.end(), made.begin(), made.end());
}

void wrapped(std::vector<Row>& rows, std::string_view text, Colour colour) {
  for (std::string& line : text::wrap(text, TEXT_W)) rows.push_back({std::move(line), colour, std::nullopt});
}

// Groups the digits in threes from the right. In 1234567 a comma follows index 0, with six digits
// left, and index 3, with three left, giving 1,234,567; the last digit is excluded so that no
// comma trails.
std::string commas(std::int64_t n) {
  const bool negative = n < 0;
  // Negating the smallest 64-bit value would overflow, so the magnitude is taken as -(n + 1) and
  // the missing one is added back unsigned: -5 gives 4, then 5.
  const unsigned long long magnitude =
      negative ? static_cast<unsigned long long>(-(n + 1)) + 1ull : static_cast<unsigned long long>(n);
  const std::string digits = std::to_string(magnitude);
  std::string out;
  const std::size_t len = digits.size();
  for (std::size_t i = 0; i < len; ++i) {
    out += digits[i];
    if ((len - i - 1) % 3 == 0 && i + 1 != len) out += ',';
  }
  return negative ? "-" + out : out;
}

// Pads to at least three digits: 7 gives Map007, 1234 gives Map1234.
std::string map_stem(std::int64_t map) {
  std::string digits = std::to_string(map);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return "Map" + digits;
}

// Accepts a number stored as an integer, a float or a string. A float loses its fraction toward
// zero (-2.7 gives -2), and a string without a leading number makes stoll throw. The callers run
// inside group(), which turns a throw into a left-out group.
std::int64_t whole(const Json& v) {
  if (v.is_number_integer() || v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_float()) return static_cast<std::int64_t>(v.get<double>());
  if (v.is_string()) return std::stoll(v.get<std::string>());
  throw core::ValueError("not a whole number: " + v.dump());
}

// Rounds down where C++ division truncates toward zero: one is subtracted when there is a
// remainder and the signs differ, so -1 by 16 gives -1 and not 0. b must not be zero.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Gives a reference into doc, or to a shared empty array when the key is missing or holds
// something else, so callers can loop without testing. The reference is good only while doc lives.
const Json& list_of(const Json& doc, const char* key) {
  static const Json empty = Json::array();
  if (!doc.is_object()) return empty;
  const auto it = doc.find(key);
  return it != doc.end() && it->is_array() ? *it : empty;
}

// Runs inside group(), so a throw anywhere here drops the whole block, the level and class rows
// included.
void gear_rows(std::vector<Row>& rows, std::int64_t item_type, const rules::items::Equip& eq,
               const std::vector<std::int64_t>& seated, const Json& holy) {
  const bool holy_piece = rules::holy::is_holy(item_type);
  for (const auto& [key, amount] : eq.bonus) {
    rows.push_back(
        {rules::items::bonus_label(key, static_cast<std::int64_t>(amount)), holy_piece ? WHITE : GREEN, {}});
  }
  const Json ln = core::truthy(holy) ? rules::holy::lines_of(holy) : Json::object();
  for (const char* part : {"melee", "pair", "base"}) {
    for (const Json& line : list_of(ln, part)) rows.push_back({rules::holy::line_label(line), BLUE, {}});
  }
  // The promise of a random pair shows only while the piece has neither pair nor base lines; once
  // it has, the loop above has already listed them.
  if (const auto pair = rules::holy::pair_spec(item_type);
      pair && list_of(ln, "pair").empty() && list_of(ln, "base").empty()) {
    std::string names;
    for (const auto& key : pair->keys) {
      std::string name(rules::items::bonus_name(key));
      // 11 is the length of " Resistance" with its leading space. The word is cut from each name
      // because the row adds it once after the joined list.
      for (std::size_t at; (at = name.find(" Resistance")) != std::string::npos;) name.erase(at, 11);
      if (!names.empty()) names += "/";
      names += name;
    }
    rows.push_back({"2 random of " + names + " Resistance +" + std::to_string(pair->value), WHITE, {}});
  }
  // The range row stands in for a melee bonus not yet drawn. The bonus may sit in either list, so
  // both are searched before the range is shown.
  if (const auto span = rules::holy::melee_range(item_type)) {
    bool drawn = false;
    for (const char* part : {"melee", "base"}) {
      for (const Json& line : list_of(ln, part)) {
        drawn = drawn || (line.is_array() && line.size() > 1 && line[1] == rules::holy::MELEE_KEY);
      }
    }
    if (!drawn) {
      rows.push_back({"+" + std::to_string(span->first) + "~" + std::to_string(span->second) + " " +
                          std::string(rules::items::bonus_name(rules::holy::MELEE_KEY)),
                      WHITE,
                      {}});
    }
  }
  if (holy_piece) {
    for (const auto& o : rules::holy::orange_block(ln, item_type)) {
      rows.push_back({rules::holy::line_label(o.line), o.born ? BLUE : ORANGE, {}});
    }
  }
  rows.push_back({"Level Req: " + std::to_string(eq.level.value_or(1)), WHITE, {}});
  // The figure is eq.str whichever stat is named; the steps below only settle which stat's text
  // carries it.
  if (eq.str != 0) {
    const auto choices = rules::holy::need_choices(item_type);
    std::optional<std::string> drawn;
    if (!holy.is_null()) {
      // One branch is a temporary, so the conditional yields a copy, which the reference keeps
      // alive to the end of the block.
      const Json& need = ln.is_object() && ln.contains("need") ? ln["need"] : Json();
      if (need.is_string()) drawn = need.get<std::string>();
    }
    const bool named = drawn && std::any_of(rules::items::REQ_STATS.begin(), rules::items::REQ_STATS.end(),
                                            [&](const auto& s) { return s.key == *drawn; });
    std::string which;
    // While the stat is still open, the choices are joined with slashes: str, int and dex become
    // "str/int/dex". The result must equal a REQ_LINES key exactly, order included, or no row is
    // added.
    if (!choices.empty() && !named) {
      for (const auto c : choices) which += (which.empty() ? "" : "/") + std::string(c);
    } else {
      which = rules::holy::need_of(item_type, holy).value_or("str");
    }
    for (const auto& [key, text] : REQ_LINES) {
      if (key != which) continue;
      std::string line(text);
      // 3 is the length of "{n}". Each text in REQ_LINES must contain it, since replace throws
      // when find has no match.
      line.replace(line.find("{n}"), 3, std::to_string(eq.str));
      rows.push_back({line, WHITE, {}});
    }
  }
  rows.push_back({"Class: " + rules::items::wearer_name(eq), WHITE, {}});
  if (!rules::gems::no_sockets(item_type, holy)) {
    std::vector<std::int64_t> gems;
    // Zero entries are skipped, so a list of zeros counts as no gems and a Holy piece gets the
    // hint row instead.
    for (const auto g : seated) {
      if (g != 0) gems.push_back(g);
    }
    if (!gems.empty()) {
      rows.push_back({"Enhancement Slots", YELLOW, {}});
      for (const auto g : gems) rows.push_back({rules::gems::figure_label(g), YELLOW, {}});
    } else if (holy_piece) {
      rows.push_back({"Takes gems (Stone of Rainbow)", YELLOW, {}});
    }
  }
}

}  // namespace

std::int64_t price_of(std::int64_t item_type, std::optional<std::int64_t> price) {
  if (price) return *price;
  return 2 * static_cast<std::int64_t>(rules::items::get(item_type)->value);
}

std::vector<Row> lines_for(std::int64_t item_type, std::optional<std::int64_t> price, const QuestLogApi* log,
                           const std::vector<std::int64_t>& seated, const Json& holy, const Json& stone,
                           const Json& mark, const std::optional<std::string>& unit) {
  const auto item = rules::items::get(item_type);
  std::optional<rules::items::GemInfo> gem;
  // On failure gem stays empty and the item is treated as no gem: it keeps its catalog name and
  // gets no gem rows.
  try {
    gem = rules::items::gem_info(item_type);
  } catch (const std::exception& e) {
    note_once("gem", item_type, e);
  }
  std::vector<Row> rows;
  std::string name = item->name;
  if (gem) {
    try {
      name = rules::gems::label(item_type);
    } catch (const std::exception& e) {
      note_once("gem name", item_type, e);
    }
  }
  rows.push_back({name, WHITE, {}});
  wrapped(rows, item->desc, WHITE);
  if (log && item->quest) {
    group("treasure", item_type, rows, [&](auto& out) {
      if (const auto spot = log->treasure_mark(item_type)) out.push_back({"Marks " + *spot, GREEN, {}});
    });
  }
  group("restore", item_type, rows, [&](auto& out) {
    if (const auto block = rules::items::restore(item_type))
      out.push_back({rules::items::restore_label(*block), GREEN, {}});
  });
  group("use", item_type, rows, [&](auto& out) {
    if (const auto use = rules::items::use_label(item_type); use && !use->empty()) wrapped(out, *use, GREEN);
  });
  if (mark.is_object() && mark.contains("map")) {
    group("saved spot", item_type, rows, [&](auto& out) {
      const std::int64_t map = whole(mark["map"]);
      // Map 0 leaves the group empty without logging a failure.
      if (map == 0) return;
      // x 100 and y -4 show as (6, -1), both rounded down. A mark without x or y makes at() throw,
      // and the row is left out.
      out.push_back({"Spot saved at " + rules::zones::display_label(map_stem(map)) + ": (" +
                         std::to_string(floor_div(whole(mark.at("x")), 16)) + ", " +
                         std::to_string(floor_div(whole(mark.at("y")), 8)) + ")",
                     GREEN,
                     {}});
    });
  }
  group("shape", item_type, rows, [&](auto& out) {
    // Passed as a callback so that shape lines word their bonuses as the gear rows do.
    const auto bonus = [](const std::string& key, std::int64_t amount) {
      return rules::items::bonus_label(key, amount);
    };
    for (const std::string& line : rules::shapeshift::card_lines(item_type, bonus))
      out.push_back({line, GREEN, {}});
  });
  group("Carnelian", item_type, rows, [&](auto& out) {
    if (rules::holy::is_carnelian(item_type))
      out.push_back({rules::holy::carnelian_label(item_type), GREEN, {}});
  });
  group("stone", item_type, rows, [&](auto& out) {
    if (!rules::petres::is_saved_stone(item_type)) return;
    const Json& lines = stone.is_object() && stone.contains("lines") ? stone["lines"] : Json();
    if (lines.is_array()) {
      // An entry is a pair of key and amount. One malformed entry throws and drops the stone's
      // whole group, lines already made included.
      for (const Json& line : lines) {
        out.push_back(
            {rules::petres::line_label(line.at(0).get<std::string>(), whole(line.at(1))), GREEN, {}});
      }
    }
    if (stone.is_object() && core::truthy(stone.value("perfect", Json())))
      out.push_back({"Perfect", ORANGE, {}});
    if (!core::truthy(stone)) out.push_back({"Holds nothing", WHITE, {}});
  });
  group("Big Diamond", item_type, rows, [&](auto& out) {
    if (rules::holy::is_big_diamond(item_type))
      wrapped(out, rules::holy::big_diamond_label(item_type), GREEN);
  });
  if (gem) {
    group("gem", item_type, rows, [&](auto& out) {
      out.push_back({rules::gems::figure_label(item_type), GREEN, {}});
      out.push_back({"Imbue: " + rules::gems::slots_label(item_type), WHITE, {}});
    });
  }
  if (const auto eq = rules::items::equip_info(item_type)) {
    group("gear", item_type, rows, [&](auto& out) { gear_rows(out, item_type, *eq, seated, holy); });
  }
  // No price, no row. 12500 with the unit "gold" reads "[Price: 12,500 gold]".
  if (price) {
    std::string row = "[Price: " + commas(price_of(item_type, price));
    if (unit && !unit->empty()) row += " " + *unit;
    rows.push_back({row + "]", YELLOW, {}});
  }
  return rows;
}

std::vector<Row> lines_for(const ItemTip& tip, const QuestLogApi* log) {
  return lines_for(tip.item_type, tip.price, log, tip.seated, tip.holy, tip.stone, tip.mark, tip.unit);
}

}  // namespace ks2::client::ui::tooltip
