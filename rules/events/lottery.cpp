/*
 * Rolls a lottery ticket and turns the result into bytes and back. roll_grid settles the tier
 * first, by odds or by request, then draws candidate grids until grid_tier reads one as that tier,
 * so the picture follows the outcome and never decides it. pick_prizes takes the same tier to the
 * pools in the entry's block, and prize_label names what was drawn. lottery_body and parse_lottery
 * are two halves of one layout and have to change together. No state is kept between calls besides
 * constant defaults, and the draws come from the rng source handed in, or the default one.
 */
#include "rules/events/lottery.h"

#include <algorithm>
#include <limits>

#include "core/log.h"
#include "core/text.h"
#include "rules/events/wire.h"

namespace ks2::rules::events {

namespace {

using core::Json;

// The entry's `lottery` block: an empty object when unset.
const Json& block_of(const Entry& spec) {
  // Static because the function returns a reference, which has to outlive the call.
  static const Json empty = Json::object();
  const Json& b = core::member(spec, "lottery");
  if (!core::truthy(b)) return empty;
  if (!b.is_object()) throw TableError("the lottery block is not an object");
  return b;
}

// A member of the block that must be an object when set.
const Json& object_member(const Json& block, std::string_view key) {
  static const Json empty = Json::object();
  const Json& v = core::member(block, key);
  if (!core::truthy(v)) return empty;
  if (!v.is_object()) throw TableError("the lottery block's " + std::string(key) + " is not an object");
  return v;
}

// A value that core::truthy rejects falls back just like a missing one; only a set value that does
// not read as a number throws.
std::int64_t int_member(const Json& block, std::string_view key, std::int64_t fallback) {
  const Json& v = core::member(block, key);
  if (!core::truthy(v)) return fallback;
  const auto n = read_int(v);
  if (!n) throw TableError("the lottery block's " + std::string(key) + " is not a number: " + literal(v));
  return *n;
}

// Unlike int_member, only null falls back here, so a written 0 is kept: an egg_chance of 0 really
// means no extra egg.
double real_member(const Json& block, std::string_view key, double fallback) {
  const Json& v = core::member(block, key);
  if (v.is_null()) return fallback;
  const auto x = read_real(v);
  if (!x) throw TableError("the lottery block's " + std::string(key) + " is not a number: " + literal(v));
  return *x;
}

std::int64_t face(std::int64_t faces, rng::Source& rng) {
  return rng.randint(1, faces);
}

// Cells are row-major: row 1 covers indexes 3, 4 and 5, while column 1 in paint_col covers 1, 4
// and 7.
void paint_row(Grid& g, std::int64_t r, std::int64_t f) {
  for (int c = 0; c < GRID; ++c) g[static_cast<std::size_t>(r * GRID + c)] = f;
}
void paint_col(Grid& g, std::int64_t c, std::int64_t f) {
  for (int r = 0; r < GRID; ++r) g[static_cast<std::size_t>(r * GRID + c)] = f;
}

// The pool of a tier: the list under its decimal text (a table keyed by numbers is written
// with the same text keys); empty otherwise.
const Json& pool_of(const Json& pools, std::int64_t tier) {
  static const Json empty = Json::array();
  const Json& v = core::member(pools, std::to_string(tier));
  return core::truthy(v) && v.is_array() ? v : empty;
}

// A value of the wrong type counts as an empty list here and in pool_of, instead of throwing as
// object_member does; pick_prizes deals with the empty case.
const Json& eggs_of(const Json& block) {
  static const Json empty = Json::array();
  const Json& v = core::member(block, "eggs");
  return core::truthy(v) && v.is_array() ? v : empty;
}

bool is_egg(const Json& entry) {
  return core::truthy(core::member(entry, "egg"));
}

}  // namespace

const std::map<std::int64_t, double>& TIER_ODDS_DEFAULT() {
  // These sum to 0.171, so with no odds in the block a ticket wins nothing with chance 0.829.
  static const std::map<std::int64_t, double> odds{{1, 0.15}, {2, 0.02}, {3, 0.001}};
  return odds;
}

std::optional<Entry> lottery_event() {
  const auto table = events();
  for (const auto& [key, entry] : table->items()) {
    if (core::truthy(core::member(entry, "lottery"))) return entry;
  }
  return std::nullopt;
}

std::map<std::int64_t, double> lottery_odds(const Entry& spec) {
  std::map<std::int64_t, double> out = TIER_ODDS_DEFAULT();
  for (const auto& [key, value] : object_member(block_of(spec), "odds").items()) {
    const auto chance = read_real(value);
    const auto tier = read_int(Json(key));
    // An unreadable pair is skipped, which leaves the default for that tier standing. Odds of
    // {"2": 0.05} give 0.15, 0.05 and 0.001 for tiers 1, 2 and 3. Other tier numbers may enter the
    // map, but roll_tier looks up only 3, 2 and 1.
    if (!chance || !tier) continue;
    out[*tier] = std::max(0.0, *chance);
  }
  return out;
}

// The floor of 2 is needed because with a single face any grid would be nine alike, and roll_grid
// could never find one for tiers 0 to 2.
std::int64_t lottery_faces(const Entry& spec) {
  const std::int64_t n = int_member(block_of(spec), "faces", FACES_DEFAULT);
  // A face goes out as a u32: a table asking for more faces is held to what the wire carries.
  return std::clamp<std::int64_t>(n, 2, std::numeric_limits<std::uint32_t>::max());
}

int grid_lines(const Grid& cells) {
  // Has to come before the lookups below, which index the vector without a bounds check.
  if (cells.size() != static_cast<std::size_t>(GRID * GRID)) return 0;
  const auto at = [&](int r, int c) { return cells[static_cast<std::size_t>(r * GRID + c)]; };
  int lines = 0;
  for (int r = 0; r < GRID; ++r) lines += at(r, 0) == at(r, 1) && at(r, 1) == at(r, 2);
  for (int c = 0; c < GRID; ++c) lines += at(0, c) == at(1, c) && at(1, c) == at(2, c);
  return lines;
}

int grid_tier(const Grid& cells) {
  if (cells.size() != static_cast<std::size_t>(GRID * GRID)) return 0;
  // Tested before the lines are counted: nine alike also make six lines, which would otherwise
  // read as tier 2.
  if (std::all_of(cells.begin(), cells.end(), [&](std::int64_t f) { return f == cells[0]; })) return 3;
  const int lines = grid_lines(cells);
  return lines >= 2 ? 2 : lines;
}

// Adds the chances up from the rarest tier. With the defaults the edges are 0.001, 0.021 and
// 0.171, so a draw of 0.02 gives tier 2, 0.1 gives tier 1 and 0.5 gives 0. Chances are not scaled:
// once the higher tiers add up to 1, the lower ones can no longer be reached.
int roll_tier(const std::map<std::int64_t, double>& odds, rng::Source* rng) {
  const double r = rng::or_default(rng).random();
  double edge = 0.0;
  for (int tier : {3, 2, 1}) {
    const auto it = odds.find(tier);
    edge += it == odds.end() ? 0.0 : it->second;
    if (r < edge) return tier;
  }
  return 0;
}

Grid _grid_for(int tier, std::int64_t faces, rng::Source& rng) {
  Grid g(static_cast<std::size_t>(GRID * GRID));
  // Drawn for tier 3 as well, although that grid is then replaced. Skipping it would shift the
  // later draws of a seeded source.
  for (auto& cell : g) cell = face(faces, rng);
  if (tier == 3) return Grid(g.size(), face(faces, rng));
  if (tier == 0) return g;
  if (tier == 1) {
    const bool row = rng.random() < 0.5;
    const std::int64_t at = rng.randrange(GRID);
    const std::int64_t f = face(faces, rng);
    row ? paint_row(g, at, f) : paint_col(g, at, f);
    return g;
  }
  // Two lines: two rows or two columns, each of its own face, or a row and a column of one.
  const std::size_t shape = rng.index(3);
  // Parallel lines share no cell, so each can have its own face. A row and a column cross in one
  // cell, so they need a common face or the second painted would break the first.
  if (shape < 2) {
    const auto two = rng.sample_indexes(GRID, 2);
    for (const std::size_t at : two) {
      const std::int64_t f = face(faces, rng);
      shape == 0 ? paint_row(g, static_cast<std::int64_t>(at), f)
                 : paint_col(g, static_cast<std::int64_t>(at), f);
    }
    return g;
  }
  const std::int64_t f = face(faces, rng);
  paint_row(g, rng.randrange(GRID), f);
  paint_col(g, rng.randrange(GRID), f);
  return g;
}

// The tier is fixed before the loop and no retry changes it; only the grid is drawn again. A
// requested tier skips the odds and the roll, and is clamped, so 7 becomes 3 and -1 becomes 0.
std::pair<int, Grid> roll_grid(const Entry& spec, rng::Source* rng, std::optional<std::int64_t> tier) {
  rng::Source& src = rng::or_default(rng);
  const std::int64_t faces = lottery_faces(spec);
  const int t =
      static_cast<int>(std::clamp<std::int64_t>(tier ? *tier : roll_tier(lottery_odds(spec), &src), 0, 3));
  // A candidate can miss its tier because the random fill may complete a further line beside the
  // painted ones. The cap keeps the loop finite when few faces make such accidents common.
  for (int attempt = 0; attempt < 200; ++attempt) {
    Grid cells = _grid_for(t, faces, src);
    if (grid_tier(cells) == t) return {t, std::move(cells)};
  }
  return {t, _grid_for(t, faces, src)};
}

// Draws one entry from the tier's pool, then perhaps an extra egg. Entries are copied into the
// result, so it does not depend on the spec afterwards. A tier of 0 or less returns before the
// block is read or a number drawn.
std::vector<Json> pick_prizes(const Entry& spec, std::int64_t tier, rng::Source* rng) {
  if (tier <= 0) return {};
  rng::Source& src = rng::or_default(rng);
  const Json& block = block_of(spec);
  const Json& pools = object_member(block, "prizes");
  const Json& pool = pool_of(pools, tier);
  const Json& eggs = eggs_of(block);
  std::vector<Json> out;
  if (!pool.empty()) {
    const Json& drawn = pool[src.index(pool.size())];
    if (is_egg(drawn)) {
      if (eggs.empty()) {
        core::log::get(LOGGER)->warn("lottery: an egg prize with no egg pool");
        return {};
      }
      out.push_back(eggs[src.index(eggs.size())]);
    } else {
      out.push_back(drawn);
    }
  } else {
    // Not the end of the matter: the egg_with step below can still pay an egg for a tier without a
    // pool.
    core::log::get(LOGGER)->warn("lottery: tier {} has no prize pool", tier);
  }
  // An unset egg_with reads as 0, which cannot match because tier is above 0 here.
  if (eggs.empty() || int_member(block, "egg_with", 0) != tier) return out;
  // One egg entry anywhere in the pool rules out the extra egg, even when another entry was drawn,
  // so a ticket never pays two eggs.
  if (std::any_of(pool.begin(), pool.end(), is_egg)) return out;
  if (src.random() < real_member(block, "egg_chance", 1.0)) out.push_back(eggs[src.index(eggs.size())]);
  return out;
}

// No prizes give an empty text; a labelled prize followed by one without a label gives "Potion and
// ?".
std::string prize_label(const std::vector<Json>& prizes) {
  std::string out;
  for (const Json& p : prizes) {
    if (!out.empty()) out += " and ";
    const Json& label = core::member(p, "label");
    out += label.is_null() ? std::string("?") : text_of(label);
  }
  return out;
}

// Three u32 figures take 12 bytes and a face takes 4, so the label of a nine-face grid starts at
// byte 48. parse_lottery relies on exactly this order.
core::Bytes lottery_body(std::int64_t slot, std::int64_t tier, const std::vector<std::int64_t>& cells,
                         std::string_view label) {
  core::ByteWriter w;
  w.u32(core::checked_u32(slot, "slot")).u32(core::checked_u32(tier, "tier"));
  w.u32(core::checked_u32(static_cast<std::int64_t>(cells.size()), "count"));
  for (const std::int64_t c : cells) w.u32(core::checked_u32(c, "face"));
  w.bytes(_pstr(label));
  return w.take();
}

std::optional<Lottery> parse_lottery(core::ByteView body) {
  if (body.size() < 12) return std::nullopt;
  core::ByteReader r(body);
  Lottery out;
  out.slot = r.u32();
  out.tier = r.u32();
  const std::uint64_t count = r.u32();
  // Measured in 64 bits: an answer too short for the faces it counts is no answer.
  if (static_cast<std::uint64_t>(body.size()) - 12 < 4 * count) return std::nullopt;
  // Reserved only after the length test, so the count is bounded by bytes really present. A
  // 48-byte body can hold 9 faces, since 36 bytes follow the figures; a count of 10 would need 40
  // and is turned down.
  out.faces.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) out.faces.push_back(r.u32());
  // The label is optional: a body that ends right after the faces parses with an empty one.
  if (r.has(1)) {
    const std::size_t len = r.u8();  // read before what remains is measured
    out.label = core::text::to_valid_utf8(r.str(std::min(len, r.remaining())));
  }
  return out;
}

}  // namespace ks2::rules::events
