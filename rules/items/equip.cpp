/*
 * Decides who may wear a piece of equipment and words the refusal. can_equip gets the equip block
 * through equip_info, then checks race and gender, level and one stat in that order, returning the
 * first refusal. Nothing here keeps state between calls.
 */
#include "rules/items/equip.h"

#include <algorithm>

namespace ks2::rules::items {

namespace {

template <std::size_t N>
std::string named(const std::array<std::string_view, N>& names, std::int64_t v, std::string_view other) {
  // The sign is tested before the cast, since a negative value would turn into a huge index.
  if (v >= 0 && static_cast<std::uint64_t>(v) < N) return std::string(names[static_cast<std::size_t>(v)]);
  return std::string(other) + std::to_string(v);
}

const ReqStat& req_stat(const std::optional<std::string>& need) {
  if (need) {
    for (const ReqStat& r : REQ_STATS) {
      if (r.key == *need) return r;
    }
  }
  return REQ_STATS[0];
}

}  // namespace

std::optional<std::size_t> doll_index(std::string_view slot) {
  auto it = std::find(EQUIP_SLOTS.begin(), EQUIP_SLOTS.end(), slot);
  if (it == EQUIP_SLOTS.end()) return std::nullopt;
  return static_cast<std::size_t>(it - EQUIP_SLOTS.begin());
}

std::shared_ptr<const Equip> equip_info(ItemType type) {
  EntryPtr entry = get(type);
  if (!entry->equip) return nullptr;
  // Points at the equip block but shares ownership of the whole entry, so the block lives as long
  // as the caller holds it.
  return std::shared_ptr<const Equip>(entry, &*entry->equip);
}

bool is_gear(ItemType type) {
  return get(type)->equip.has_value();
}

std::string wearer_name(const Equip& eq) {
  std::string out;
  if (eq.class_byte) out = named(CLASS_NAMES, *eq.class_byte, "class ");
  if (eq.gender) {
    if (!out.empty()) out += ' ';
    out += named(GENDER_NAMES, *eq.gender, "gender ");
  }
  return out.empty() ? "Any race" : out;
}

std::optional<std::string> can_equip(ItemType type, const Wearer& w) {
  const ReqStat& stat = req_stat(w.need);
  const auto eq = equip_info(type);
  if (!eq) return "not equipment";
  if ((eq->class_byte && *eq->class_byte != w.class_byte) || (eq->gender && *eq->gender != w.gender_byte)) {
    return wearer_name(*eq) + " only";
  }
  // A piece with no level asks for level 1.
  const std::int64_t needed = eq->level.value_or(1);
  if (w.level < needed && w.reborn < 1) return "requires level " + std::to_string(needed);
  std::optional<std::int64_t> figure;
  // When attrs lacks the stat, the figure stays empty and the requirement passes; strength is not
  // a fallback.
  if (w.attrs) {
    if (auto it = w.attrs->find(stat.key); it != w.attrs->end()) figure = it->second;
  } else if (stat.key == "str") {
    figure = w.strength;
  }
  if (figure && eq->str != 0 && *figure < eq->str) {
    std::string text(stat.refusal);
    // Relies on every refusal text holding "{n}": 30 gives "requires 30 Strength".
    text.replace(text.find("{n}"), 3, std::to_string(eq->str));
    return text;
  }
  return std::nullopt;
}

}  // namespace ks2::rules::items
