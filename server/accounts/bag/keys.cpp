/*
 * Reads bag keys strictly and repairs bags that hold others. The repair walks every account's
 * characters, takes all stray entries out of a bag before it places the first one again, and logs
 * the collected lines once the whole document is done. `digits_of` serves both sides: the reader
 * adds the ban on leading zeros, the repair accepts them as a hint of the slot meant.
 */
#include "server/accounts/bag/keys.h"

#include <fmt/format.h>

#include "core/log.h"
#include "rules/items/seam.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/store/record.h"

namespace ks2::server::accounts {

namespace {

constexpr std::int64_t TOTAL = rules::items_seam::TOTAL_SLOTS;

// A key of digits alone read as a number ("07" is 7); nothing for any other text.
std::optional<std::int64_t> digits_of(std::string_view key) {
  // Six digits at most keep the sum below far from overflow; an empty key would otherwise read as
  // 0.
  if (key.empty() || key.size() > 6) return std::nullopt;
  std::int64_t n = 0;
  for (const char ch : key) {
    if (ch < '0' || ch > '9') return std::nullopt;
    n = n * 10 + (ch - '0');
  }
  return n;
}

// The bag of one character under slot keys; a line for each entry moved.
void settle(Json& character, std::vector<std::string>& lines) {
  Json* inv = field(character, "inventory");
  if (!inv || !inv->is_object()) return;
  // Copied out first, since erasing inside the walk would invalidate its iterator.
  std::vector<std::pair<std::string, Json>> stray;
  for (auto it = inv->begin(); it != inv->end(); ++it)
    if (!slot_of_key(it.key())) stray.emplace_back(it.key(), it.value());
  if (stray.empty()) return;
  for (const auto& [key, entry] : stray) inv->erase(key);
  const std::string id = text_field(character, "id");
  for (auto& [key, entry] : stray) {
    if (!entry.is_object()) {
      lines.push_back(fmt::format("character {}: bag key \"{}\" held no item ({}); dropped", id, key,
                                  entry.dump().substr(0, 40)));
      continue;
    }
    // Read before the entry is moved away, for the lines below.
    const std::string type = entry.contains("type") ? entry["type"].dump() : "?";
    std::optional<std::int64_t> to = digits_of(key);
    // With "07" and "007" both stray and slot 7 free, the first one met takes 7 and the other goes
    // to the lowest free slot; "200" lies past the bag and goes there too.
    if (to && (*to >= TOTAL || inv->contains(std::to_string(*to)))) to.reset();
    if (!to) to = _first_empty_slot(*inv, TOTAL);
    if (to) {
      (*inv)[std::to_string(*to)] = std::move(entry);
      lines.push_back(
          fmt::format("character {}: item {} under bag key \"{}\" moved to slot {}", id, type, key, *to));
      continue;
    }
    if (!entry.contains("qty")) entry["qty"] = 1;  // the queue hands over what it counts
    Json& owed = character["owed_items"];
    if (!owed.is_array()) owed = Json::array();
    owed.push_back(std::move(entry));
    lines.push_back(fmt::format(
        "character {}: item {} under bag key \"{}\" waits in the owed-item queue (the bag is full)", id, type,
        key));
  }
}

}  // namespace

std::optional<std::int64_t> slot_of_key(std::string_view key) {
  // The size test lets "0" itself through.
  if (key.size() > 1 && key.front() == '0') return std::nullopt;
  const auto n = digits_of(key);
  return n && *n < TOTAL ? n : std::nullopt;
}

std::vector<std::string> settle_bag_keys(Json& state) {
  std::vector<std::string> lines;
  Json* accounts = field(state, ACCOUNTS);
  if (!accounts || !accounts->is_object()) return lines;
  for (auto& [identity, roster] : accounts->items()) {
    if (!roster.is_array()) continue;
    for (Json& c : roster)
      if (c.is_object()) settle(c, lines);
  }
  for (const std::string& line : lines) core::log::get("ks2.accounts")->warn("{}", line);
  return lines;
}

}  // namespace ks2::server::accounts
