/*
 * Covers mining from crystal to prize. The crystals come from a cached table file that read_nodes
 * parses, and nearest_node picks one by its index in the map's list. roll_haul and roll_miner_gem
 * share the rates and gem_or_diamond, and draw from the source they are given, so changing the
 * order or number of draws changes what a seeded source yields. install hands this file's
 * is_big_find to the shared seam, and next_refill derives the refill times from the server's
 * clock.
 */
#include "rules/mines/mining.h"

#include <cmath>

#include "core/error.h"
#include "core/json.h"
#include "rules/common/data_dir.h"
#include "rules/common/servertime.h"
#include "rules/common/table_file.h"
#include "rules/gems/table.h"
#include "rules/mines/big_find.h"
#include "rules/mines/table.h"

namespace ks2::rules::mines {

namespace {

// Both ends are included, so 38001 to 38018 gives 18 types.
std::vector<std::int64_t> run(std::int64_t from, std::int64_t to) {
  std::vector<std::int64_t> out;
  for (std::int64_t t = from; t <= to; ++t) out.push_back(t);
  return out;
}

template <std::size_t N>
std::int64_t pick(rng::Source& r, const std::array<std::int64_t, N>& pool) {
  return pool[r.index(N)];
}

// Draws twice: first gem or diamond at even odds, then the kind. Both sets of diamond kinds form
// one index range, so a single draw covers them.
std::int64_t gem_or_diamond(std::int64_t grade, rng::Source& r) {
  if (r.random() < 0.5) return gems::item_for("gem", r.randrange(gems::GEM_KINDS_PER_GRADE), grade);
  return gems::item_for("diamond",
                        r.randrange(gems::DIAMOND_KINDS_PER_GRADE + gems::DIAMOND2_KINDS_PER_GRADE), grade);
}

using NodeMap = std::vector<std::pair<std::int64_t, std::vector<Crystal>>>;

// A file that does not read gives no crystals for its stamp (logged once); a missing file
// none; a file that cannot be read for a moment keeps the crystals read before.
// design name: _nodes_cache
table_file::TableFile<NodeMap>& nodes_table() {
  static table_file::TableFile<NodeMap> t(
      {.name = "mines.json", .logger = "ks2.mines"}, [] { return nodes_path(); },
      [](std::string_view bytes) {
        auto maps = read_nodes(core::parse_json(bytes));
        // read_nodes reports a bad shape by returning nothing; the throw turns that into the same
        // kind of failure as bytes that do not decode.
        if (!maps) throw core::DecodeError("not a crystal table");
        return std::move(*maps);
      });
  return t;
}

}  // namespace

const std::vector<std::int64_t>& coarse() {
  static const std::vector<std::int64_t> pool = run(38001, 38018);
  return pool;
}
const std::vector<std::int64_t>& delicate() {
  static const std::vector<std::int64_t> pool = run(38054, 38113);
  return pool;
}
const std::vector<std::int64_t>& perfect() {
  static const std::vector<std::int64_t> pool = [] {
    auto p = run(38114, 38150);
    // The pool is not one unbroken run: 37 types from 38114 to 38150, then 9 more in steps of 5
    // from 38160 to 38200, 46 in all.
    for (std::int64_t t = 38160; t <= 38200; t += 5) p.push_back(t);
    return p;
  }();
  return pool;
}

const Rates& rates_of(std::string_view) {
  // Every kind draws the same rates today; a kind without its own reads the regular ones.
  static const Rates same{};
  return same;
}

std::optional<NodeMap> read_nodes(const core::Json& doc) {
  if (!doc.is_object()) return std::nullopt;
  const auto it = doc.find("nodes");
  NodeMap out;
  if (it == doc.end() || it->is_null()) return out;
  if (!it->is_object()) return std::nullopt;
  for (const auto& [key, list] : it->items()) {
    // At most 18 digits keeps the number below 10^18, so the sum built up below cannot overflow 64
    // bits.
    if (key.empty() || key.size() > 18) return std::nullopt;
    std::int64_t map_no = 0;
    for (char c : key) {
      if (c < '0' || c > '9') return std::nullopt;
      map_no = map_no * 10 + (c - '0');
    }
    if (!list.is_array()) return std::nullopt;
    std::vector<Crystal> crystals;
    for (const auto& c : list) {
      // One bad crystal rejects the whole document, not just its own map.
      if (!c.is_object()) return std::nullopt;
      const auto x = c.find("x"), y = c.find("y");
      if (x == c.end() || y == c.end() || !x->is_number() || !y->is_number()) return std::nullopt;
      const double fx = x->get<double>(), fy = y->get<double>();
      if (!std::isfinite(fx) || !std::isfinite(fy)) return std::nullopt;
      crystals.push_back({fx, fy});
    }
    out.emplace_back(map_no, std::move(crystals));
  }
  return out;
}

std::filesystem::path nodes_path() {
  return data_dir::file("mines.json");
}

void reset_nodes() {
  nodes_table().invalidate();
}

std::vector<Crystal> nodes(std::int64_t map_no) {
  const auto table = nodes_table().get();
  // Returns a copy, so the caller's list does not change when the file is read again. If two keys
  // give the same number, such as "7" and "07", the first entry is used.
  for (const auto& [map, crystals] : *table)
    if (map == map_no) return crystals;
  return {};
}

std::optional<std::size_t> nearest_node(std::int64_t map_no, double x, double y) {
  std::optional<std::size_t> best;
  double best_d = REACH;
  const auto crystals = nodes(map_no);
  for (std::size_t i = 0; i < crystals.size(); ++i) {
    const double d = std::hypot(crystals[i].x - x, crystals[i].y - y);
    // Starting from REACH and accepting equality does two jobs: a crystal exactly 160 away still
    // counts, and the later of two equals wins. Distances of 200, 50 and 50 give index 2.
    if (d <= best_d) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

std::vector<std::int64_t> roll_haul(std::string_view kind, rng::Source* source) {
  rng::Source& r = rng::or_default(source);
  const Rates& rates = rates_of(kind);
  // The count is drawn before any item. It is a target for the filling loop and not a cap on the
  // three rare finds: with a count of 2 and all three hitting, the haul holds 3 items, still
  // within the upper limit of 4.
  const auto count = static_cast<std::size_t>(r.randint(HAUL[0], HAUL[1]));
  std::vector<std::int64_t> haul;
  if (r.random() < rates.big) haul.push_back(BIG_DIAMOND);
  if (r.random() < rates.dragon) haul.push_back(SUPER_DRAGON_STONE);
  if (r.random() < rates.top) {
    const std::int64_t grade = pick(r, TOP_GRADES);
    haul.push_back(gem_or_diamond(grade, r));
  }
  // Fills the places left. At the default rates a place is a gem or diamond half the time, a
  // perfect Carnelian 2.5% of the time (0.5 x 0.05), and coarse or delicate 23.75% each.
  while (haul.size() < count) {
    if (r.random() < 0.5) {
      const double u = r.random();
      const std::int64_t grade = u < rates.high ? pick(r, HIGH_GRADES) : pick(r, LOW_GRADES);
      haul.push_back(gem_or_diamond(grade, r));
    } else if (r.random() < rates.perfect) {
      haul.push_back(r.choice(perfect()));
    } else {
      const double u = r.random();
      haul.push_back(u < 0.5 ? r.choice(coarse()) : r.choice(delicate()));
    }
  }
  return haul;
}

std::int64_t roll_miner_gem(std::string_view kind, rng::Source* source) {
  rng::Source& r = rng::or_default(source);
  const Rates& rates = rates_of(kind);
  // The Miner has grade pools of its own, so outside the top draw a prize is grade 3 to 10, where
  // a swing can go down to grade 1.
  std::int64_t grade = 0;
  if (r.random() < rates.top) {
    grade = pick(r, TOP_GRADES);
  } else {
    const double u = r.random();
    grade = u < rates.high ? pick(r, MINER_HIGH_GRADES) : pick(r, MINER_LOW_GRADES);
  }
  return gem_or_diamond(grade, r);
}

bool is_big_find(std::int64_t item_type) {
  if (item_type == SUPER_DRAGON_STONE || item_type == BIG_DIAMOND) return true;
  const auto info = gems::gem_info(item_type);
  // The threshold is the first entry of TOP_GRADES, 10, so that array must keep its lowest grade
  // first. An item that is neither gem nor diamond has no info and is not announced.
  return info && info->grade >= TOP_GRADES[0];
}

void install() {
  // The name resolves to the function above, not to the one in big_find, which would call itself
  // through the installed rule.
  big_find::install(is_big_find);
}

double refill_seconds(std::string_view kind) {
  for (const auto& [name, minutes] : REFILL_MINUTES)
    if (name == kind) return static_cast<double>(minutes) * 60.0;
  return static_cast<double>(REFILL_SECONDS);
}

double next_refill(double now, std::string_view kind) {
  const servertime::Reading local = servertime::now(now);
  const double step = refill_seconds(kind);
  const double passed = local.hour * 3600.0 + local.minute * 60.0 + local.second + local.microsecond / 1e6;
  // What is left of the time since midnight after whole periods. For the contested kind at 02:00,
  // 7200 seconds less one period of 4500 leaves 2700, so the next mark is 1800 seconds away, at
  // 02:30. Exactly on a mark the rest is 0 and the answer is a full period later, never `now`
  // itself.
  const double m = passed - std::floor(passed / step) * step;
  return now + (step - m);
}

}  // namespace ks2::rules::mines
