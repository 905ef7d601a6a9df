/*
 * Picks the piece of gear a find pays and words the hint of where Zadud hides. A roll first tries
 * its rare chance, then falls back to the plain pool fitted to the character. For a hint,
 * zadud_part and zadud_decoy give the part of the map and a second map name, zadud_hint_line puts
 * them into the sentence, and zadud_hint_body and parse_zadud_hint carry it over the wire.
 * Randomness comes from the caller's source, or from the default one when none is passed.
 */
#include "rules/events/zadud.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "core/text.h"
#include "rules/events/labels.h"
#include "rules/gems/sockets.h"
#include "rules/items/catalog.h"
#include "rules/items/upgrade.h"
#include "rules/treasure.h"

namespace ks2::rules::events {

namespace {

using core::Json;

// With `zero_is_unset` a stored 0 also gives the fallback: roll_zadud reads the level this way, so
// level 0 counts as 1, while class, gender and reborn keep their 0.
std::int64_t figure(const Json& record, std::string_view key, std::int64_t fallback, bool zero_is_unset) {
  const Json& v = core::member(record, key);
  if (v.is_null()) return fallback;
  const auto n = read_int(v);
  if (!n) throw TableError("the character's " + std::string(key) + " is not a whole number: " + literal(v));
  return zero_is_unset && *n == 0 ? fallback : *n;
}

// An absent rare_chance and an empty one differ: without the key the chance is 0.005, one find in
// 200, while a key that holds 0 or another falsy value turns rare finds off.
double chance_of(const Json& gear) {
  if (!gear.is_object() || !gear.contains("rare_chance")) return 0.005;
  const Json& v = gear.at("rare_chance");
  if (!core::truthy(v)) return 0.0;
  const auto x = read_real(v);
  if (!x) throw TableError("the gear block's rare_chance is not a number: " + literal(v));
  return *x;
}

bool fits(const std::optional<std::int64_t>& want, std::int64_t have) {
  return !want || *want == have;
}

// The search resumes behind the inserted text, so a replacement that itself contains the mark is
// not filled again and cannot loop for ever.
void fill(std::string& text, std::string_view mark, std::string_view with) {
  for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + with.size()))
    text.replace(at, mark.size(), with);
}

}  // namespace

std::vector<std::int64_t> zadud_pieces(std::int64_t class_byte, std::int64_t gender_byte, std::int64_t level,
                                       std::int64_t reborn) {
  // Each slot's (line, id) pairs, the slots in the order they first occur.
  std::vector<std::pair<std::string, std::vector<std::pair<std::int64_t, std::int64_t>>>> slots;
  for (const auto& [t, entry] : *items::gear()) {
    // Both ends belong to the range. A piece that lacks a class or a gender is skipped below,
    // unlike in the holy pool, where a missing one fits anybody.
    if (t < 600 || t > 919 || !entry->equip) continue;
    const items::Equip& eq = *entry->equip;
    if (!eq.class_byte || !eq.gender || *eq.class_byte != class_byte || *eq.gender != gender_byte) continue;
    const std::int64_t line = eq.level && *eq.level != 0 ? *eq.level : 1;
    auto it = std::find_if(slots.begin(), slots.end(), [&](const auto& s) { return s.first == eq.slot; });
    if (it == slots.end()) it = slots.insert(slots.end(), {eq.slot, {}});
    it->second.emplace_back(line, t);
  }
  std::vector<std::int64_t> out;
  for (const auto& [slot, pieces] : slots) {
    std::optional<std::int64_t> chosen;
    std::int64_t lowest = pieces.front().first;
    for (const auto& [line, id] : pieces) {
      lowest = std::min(lowest, line);
      if ((reborn >= 1 || line <= level) && (!chosen || line > *chosen)) chosen = line;
    }
    const std::int64_t pick = chosen.value_or(lowest);
    // Pieces that share the picked line all enter the pool, so a slot can add more than one id.
    for (const auto& [line, id] : pieces)
      if (line == pick) out.push_back(id);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::int64_t> zadud_rare_pieces(std::string_view kind, std::int64_t class_byte,
                                            std::int64_t gender_byte) {
  std::vector<std::int64_t> out;
  if (kind != "aod" && kind != "holy") return out;
  for (const auto& [t, entry] : *items::gear()) {
    // This pool looks at neither class nor gender.
    if (kind == "aod") {
      if (gems::is_aod(t) && items::aod_plus(t) == 1) out.push_back(t);
      continue;
    }
    const Json& set = core::member(entry->record, "set");
    const Json& tier = core::member(entry->record, "tier");
    // A tier that is absent or does not read counts as 0, which leaves the piece out and throws
    // nothing.
    if (!set.is_string() || set.get<std::string>() != "holy" ||
        (tier.is_null() ? 0 : read_int(tier).value_or(0)) != 1)
      continue;
    if (!entry->equip ||
        (fits(entry->equip->class_byte, class_byte) && fits(entry->equip->gender, gender_byte)))
      out.push_back(t);
  }
  std::sort(out.begin(), out.end());
  return out;
}

PrizePiece roll_zadud(const Entry& spec, const Json& character, rng::Source* rng) {
  rng::Source& src = rng::or_default(rng);
  const Json& gear_v = core::member(spec, "gear");
  const Json gear = core::truthy(gear_v) ? gear_v : Json::object();
  const std::int64_t class_byte = figure(character, "class", 0, false);
  const std::int64_t gender_byte = figure(character, "gender", 0, false);
  double chance = chance_of(gear);
  // Set after chance_of has run, so a rare_chance that is no number still throws with the switch
  // on.
  if (const char* env = std::getenv("KS2_ZADUD_RARE"); env && std::string_view(env) == "1") chance = 1.0;
  if (src.random() < chance) {
    const Json& rare_v = core::member(gear, "rare");
    // With no weights given, both kinds are equally likely.
    const Json rare = core::truthy(rare_v) ? rare_v : Json{{"aod", 1}, {"holy", 1}};
    if (!rare.is_object()) throw TableError("the gear block's rare is not an object");
    std::vector<std::string> kinds;
    std::vector<double> weights;
    for (const auto& [kind, w] : rare.items()) {
      const auto x = read_real(w);
      if (!x) throw TableError("a rare weight is not a number: " + literal(w));
      // Kinds of zero or negative weight are dropped from both lists together: the index drawn
      // from `weights` has to point at the same kind in `kinds`.
      if (*x > 0.0) {
        kinds.push_back(kind);
        weights.push_back(*x);
      }
    }
    // One kind is drawn and no other is tried: when its pool is empty, the find goes on to the
    // plain pool below.
    if (!kinds.empty()) {
      const auto pool = zadud_rare_pieces(kinds[src.weighted_index(weights)], class_byte, gender_byte);
      if (!pool.empty()) return {src.choice(pool), true};
    }
  }
  const auto pool = zadud_pieces(class_byte, gender_byte, figure(character, "level", 1, true),
                                 figure(character, "reborn", 0, false));
  // Piece 0 means that no gear fits, so the caller has to check for it before paying.
  if (pool.empty()) return {0, false};
  return {src.choice(pool), false};
}

std::string zadud_part(std::int64_t map_no, std::int64_t x, std::int64_t y) {
  const treasure::Grid g = treasure::walk_for(map_no);
  // Without a grid there is no size to measure against, so the sign of y alone decides and "east"
  // or "west" cannot come out.
  if (!g) return y >= 0 ? "lower" : "upper";
  // The floor of 1 keeps an empty grid from dividing by zero. On a map 1000 wide and 500 high the
  // point (900, 300) gives dx 0.4 and dy 0.1, so "east"; (500, 400) gives 0 and 0.3, so "lower".
  const double w = std::max<double>(1.0, static_cast<double>(g->cols()) * g->cell_w());
  const double h = std::max<double>(1.0, static_cast<double>(g->rows()) * g->cell_h());
  const double dx = static_cast<double>(x) / w - 0.5, dy = static_cast<double>(y) / h - 0.5;
  if (std::abs(dy) >= std::abs(dx)) return dy >= 0 ? "lower" : "upper";
  return dx >= 0 ? "east" : "west";
}

std::int64_t zadud_decoy(const Entry& spec, std::int64_t real_map, rng::Source* rng) {
  rng::Source& src = rng::or_default(rng);
  const std::string own = map_label(real_map);
  std::vector<std::int64_t> pool;
  const Json& spawn = core::member(spec, "spawn");
  const Json& maps = core::member(spawn, "maps");
  if (maps.is_array()) {
    for (const Json& m : maps) {
      const auto n = read_int(m);
      if (!n) throw TableError("a map of the spawn pool is not a whole number: " + literal(m));
      // The labels are compared as well as the numbers, since two maps can share one name and the
      // hint would then name the same place twice.
      if (*n != real_map && map_label(*n) != own) pool.push_back(*n);
    }
  }
  return pool.empty() ? 0 : src.choice(pool);
}

std::string zadud_hint_line(std::uint32_t state, std::int64_t real_map, std::int64_t decoy,
                            std::string_view part, bool real_first) {
  const auto row = std::ranges::find(ZADUD_HINT_LINES, state, [](const auto& r) { return r.first; });
  if (row == ZADUD_HINT_LINES.end())
    throw core::ValueError("no hint line for state " + std::to_string(state));
  if (state != HINT_SEEN) return std::string(row->second);
  std::string first = map_label(real_map);
  // A decoy of 0, which zadud_decoy returns for an empty pool, makes the line name the real map in
  // both places.
  std::string second = decoy != 0 ? map_label(decoy) : first;
  if (!real_first) std::swap(first, second);
  std::string line(row->second);
  fill(line, "{part}", part);
  fill(line, "{first}", first);
  fill(line, "{second}", second);
  return line;
}

core::Bytes zadud_hint_body(std::int64_t state, std::string_view line) {
  // The cut keeps the u16 count equal to the bytes that follow. It may fall inside a character,
  // which parse_zadud_hint then repairs.
  const std::size_t n = std::min<std::size_t>(line.size(), 0xFFFF);
  core::ByteWriter w;
  w.u32(core::checked_u32(state, "state")).u16(static_cast<std::uint16_t>(n)).bytes(line.substr(0, n));
  return w.take();
}

std::optional<ZadudHint> parse_zadud_hint(core::ByteView body) {
  // Six bytes are the u32 state and the u16 count; an empty line is valid.
  if (body.size() < 6) return std::nullopt;
  core::ByteReader r(body);
  ZadudHint out;
  out.state = r.u32();
  const std::size_t want = r.u16();  // read before what remains is measured
  out.line = core::text::to_valid_utf8(r.str(std::min(want, r.remaining())));
  return out;
}

}  // namespace ks2::rules::events
