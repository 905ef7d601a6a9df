/*
 * Answers questions about survival rounds from a table read out of a data file: which tier a round
 * or an npc belongs to, which fight a round uses, and what a run has banked. parse_table turns the
 * file's bytes into a Table, table() holds the one reader that calls it, and data() hands out a
 * shared snapshot that the lookups read. The daily counts take a separate path: built-in figures
 * with an environment variable laid over them, read once and kept under a mutex.
 */
#include "rules/survival/survival.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "core/error.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/common/data_dir.h"
#include "rules/common/table_file.h"
#include "rules/common/table_value.h"

namespace ks2::rules::survival {

namespace {

using core::Json;

// The member `key` when it is present and neither null nor empty (an empty text, list or
// object), else null.
const Json* given(const Json& doc, const char* key) {
  auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return nullptr;
  // A number or boolean counts as given even when 0 or false, so "tiers": 0 reaches the caller's
  // type check and is refused, while "tiers": [] leaves the default.
  if ((it->is_string() || it->is_array() || it->is_object()) && it->empty()) return nullptr;
  return &*it;
}

std::vector<std::int64_t> whole_list(const Json& v, const char* what, std::int64_t low, std::int64_t high) {
  if (!v.is_array()) throw core::DecodeError(std::string(what) + " is not a list");
  std::vector<std::int64_t> out;
  out.reserve(v.size());
  for (const Json& x : v) out.push_back(table_value::require_whole(x, what, low, high));
  return out;
}

// A null member reads 0; any other value has to pass require_whole, with `what` naming it in the
// error.
std::int64_t whole_member(const Json& record, const char* key, const char* what) {
  const Json& v = core::member(record, key);
  return v.is_null() ? 0 : table_value::require_whole(v, what);
}

Tier tier_of(const Json& v) {
  if (!v.is_object()) throw core::DecodeError("a tier is not an object");
  Tier t;
  if (const Json& key = core::member(v, "key"); !key.is_null()) {
    if (!key.is_string()) throw core::DecodeError("a tier's key is not text");
    t.key = key.get<std::string>();
  }
  if (const Json& name = core::member(v, "name"); !name.is_null()) {
    if (!name.is_string()) throw core::DecodeError("a tier's name is not text");
    t.name = name.get<std::string>();
  }
  t.npc = whole_member(v, "npc", "a tier's npc");
  // The order of first and last is not checked: a tier whose first lies above its last matches no
  // round in tier_of_round.
  t.first = whole_member(v, "first", "a tier's first round");
  t.last = whole_member(v, "last", "a tier's last round");
  t.arrival = core::member(v, "arrival");
  return t;
}

// The table's reader: it holds the design's `_cache` (the file's stamp with the table).
table_file::TableFile<Table>& table() {
  static table_file::TableFile<Table> t(
      {.name = std::string(DATA_FILE), .logger = "ks2.survival"}, [] { return data_path(); }, parse_table);
  return t;
}

// Kinds the environment variable does not name keep these counts: "low:7,pc:3" gives junior 10,
// low 7, ultimate 5 and pc 3.
struct Daily {
  std::map<std::string, std::int64_t> runs{{"junior", 10}, {"low", 5}, {"ultimate", 5}};
  std::int64_t pc = 10;
};

// The daily counts with KS2_SURVIVAL_DAILY laid over them; a value that does not read as
// kind:count pieces is a configuration error.
Daily read_daily() {
  Daily out;
  const char* v = std::getenv("KS2_SURVIVAL_DAILY");
  if (v == nullptr || *v == '\0') return out;
  for (const std::string& piece : core::text::split(v, ",")) {
    // Blank pieces are skipped, so a trailing comma is accepted.
    if (core::text::strip(piece).empty()) continue;
    const std::vector<std::string> parts = core::text::split(piece, ":");
    std::optional<std::int64_t> count;
    std::string kind;
    // Any other number of parts, as in "low:5:1", leaves `count` unset and ends in the throw
    // below.
    if (parts.size() == 2) {
      count = table_value::integer_text(parts[1]);
      kind = core::text::strip(parts[0]);
    }
    if (!count.has_value() || kind.empty())
      throw core::ValueError(
          fmt::format("KS2_SURVIVAL_DAILY must be kind:count pieces separated by commas, not '{}'", v));
    if (kind == "pc") {
      out.pc = *count;
    } else {
      // The kind is not checked against the built-in ones: a new name adds an entry, and a
      // repeated one keeps its last count.
      out.runs[kind] = *count;
    }
  }
  return out;
}

std::mutex g_daily_mu;
std::optional<Daily> g_daily;

// The lock covers the first read; the returned reference outlives it because the value is not
// replaced until testing::reset. If read_daily throws, nothing is stored and the next call tries
// again.
const Daily& daily() {
  std::lock_guard lock(g_daily_mu);
  if (!g_daily) g_daily = read_daily();
  return *g_daily;
}

}  // namespace

const std::map<std::string, std::int64_t>& DAILY_RUNS() {
  return daily().runs;
}
std::int64_t PC_DAILY_RUNS() {
  return daily().pc;
}

std::filesystem::path data_path() {
  return data_dir::file(DATA_FILE);
}

std::shared_ptr<const Table> data() {
  return table().get();
}

Table parse_table(std::string_view bytes) {
  if (!core::text::valid_utf8(bytes)) throw core::DecodeError("not valid UTF-8");
  const Json doc = core::parse_json(bytes);
  if (!doc.is_object()) throw core::DecodeError("the top level is not an object");
  Table t;
  if (const Json* tiers = given(doc, "tiers")) {
    if (!tiers->is_array()) throw core::DecodeError("tiers is not a list");
    for (const Json& v : *tiers) t.tiers.push_back(tier_of(v));
  }
  // Looked up without given(), so an explicit null goes to require_whole instead of counting as
  // missing.
  if (auto it = doc.find("first_fight"); it != doc.end()) {
    t.first_fight = table_value::require_whole(*it, "first_fight", 0, UINT32_MAX);
  }
  if (const Json* bank = given(doc, "bank")) t.bank = whole_list(*bank, "bank", 0, BANK_MAX);
  if (const Json* bonus = given(doc, "bonus")) {
    if (!bonus->is_object()) throw core::DecodeError("bonus is not an object");
    t.bonus_through = whole_member(*bonus, "through", "bonus through");
    if (const Json& f = core::member(*bonus, "factor"); !f.is_null()) {
      const double factor = table_value::require_real(f, "bonus factor");
      // A factor of 0 is stored as 1.0, the value bank_for treats as no bonus.
      t.bonus_factor = factor == 0.0 ? 1.0 : factor;
    }
  }
  if (const Json* scrolls = given(doc, "scrolls"))
    t.scrolls = whole_list(*scrolls, "scrolls", INT64_MIN, INT64_MAX);
  return t;
}

std::vector<Tier> tiers() {
  return data()->tiers;
}

// Both ends are inclusive; where tiers overlap, the first in file order wins.
std::optional<Tier> tier_of_round(std::int64_t n) {
  for (const Tier& t : data()->tiers) {
    if (t.first <= n && n <= t.last) return t;
  }
  return std::nullopt;
}

std::optional<Tier> tier_of_npc(std::int64_t npc_id) {
  for (const Tier& t : data()->tiers) {
    if (t.npc == npc_id) return t;
  }
  return std::nullopt;
}

// The environment variable is read on each call and, when not blank, gives the same fight for
// every round. Otherwise rounds count up from first_fight: with 500, round 3 is fight 502.
std::int64_t fight_for(std::int64_t n) {
  if (const char* v = std::getenv("KS2_SURVIVAL_FIGHT")) {
    const std::string text = core::text::strip(v);
    if (!text.empty()) {
      const std::optional<std::int64_t> fight = table_value::integer_text(text);
      if (!fight) throw core::ValueError("KS2_SURVIVAL_FIGHT: not an integer: '" + text + "'");
      return *fight;
    }
  }
  return data()->first_fight + n - 1;
}

namespace {
// The bank list holds running totals by 1-based round. Rounds past its end read the last entry,
// and round 0 or below reads 0, which lets bank_for subtract the total before round 1.
std::int64_t ladder_of(const Table& t, std::int64_t n) {
  if (n <= 0 || t.bank.empty()) return 0;
  const auto i =
      static_cast<std::size_t>(std::min<std::int64_t>(n, static_cast<std::int64_t>(t.bank.size())));
  return t.bank[i - 1];
}
}  // namespace

std::int64_t ladder(std::int64_t n) {
  return ladder_of(*data(), n);
}

// With a bank of 10, 30, 60, 100, start 2 and won 4, the base is 100 - 10 = 90, or 100 when
// `full`. With bonus_through 3 and factor 1.5, rounds 2 to 3 earned 60 - 10 = 50, so 25 more is
// added: 115, or 125 when `full`.
std::int64_t bank_for(std::int64_t start, std::int64_t won, bool full) {
  if (won < start) return 0;
  const std::shared_ptr<const Table> t = data();  // one table for the whole sum
  const std::int64_t base = full ? ladder_of(*t, won) : ladder_of(*t, won) - ladder_of(*t, start - 1);
  std::int64_t bank = std::max<std::int64_t>(0, base);
  if (start <= t->bonus_through && t->bonus_factor != 1.0) {
    const double part =
        static_cast<double>(ladder_of(*t, std::min(won, t->bonus_through)) - ladder_of(*t, start - 1));
    const double bonus = std::nearbyint(part * (t->bonus_factor - 1.0));
    // A factor the ladder cannot carry is held to the ladder's bound.
    const auto bound = static_cast<double>(BANK_MAX);
    // The clamp must precede the cast, since converting a double outside the integer's range is
    // undefined. A factor below 1.0 makes the bonus negative and lowers the bank.
    bank += static_cast<std::int64_t>(std::clamp(bonus, -bound, bound));
  }
  return bank;
}

// A given `won` replaces the run's own count, so a caller can price a different result without
// changing the run.
std::int64_t run_bank(const std::optional<Run>& run, std::optional<std::int64_t> won) {
  if (!run) return 0;
  return bank_for(run->start, won ? *won : run->won, run->full);
}

bool junior_done(const Json& character) {
  if (core::member(character, "survival_junior") == Json(true)) return true;
  const Json& feats = core::member(character, "feats");
  return core::truthy(core::member(feats, "survival30"));
}

// Zero means there is no run. A run started at 11 with nothing won is still on 11; after winning
// 14 it is on 15.
std::int64_t next_round(const std::optional<Run>& run) {
  if (!run) return 0;
  return run->won != 0 ? run->won + 1 : run->start;
}

std::tuple<bool, std::int64_t, std::int64_t> may_start_here(const std::optional<Run>& run,
                                                            std::int64_t npc_id) {
  const std::optional<Tier> tier = tier_of_npc(npc_id);
  if (!tier) return {false, 0, 0};
  if (!run) return {true, tier->first, tier->first};
  const std::int64_t nxt = next_round(run);
  // A run may carry on at another npc only when its next round is exactly that tier's first. It
  // keeps its original start: start 1, won 10 and a tier from 11 give {true, 1, 11}.
  if (run->won != 0 && nxt == tier->first) return {true, run->start, nxt};
  return {false, 0, 0};
}

std::optional<std::string_view> entry_kind(std::int64_t n, bool fresh) {
  // Round 21 is an ultimate entry even for a run carried over from below, while a continued run at
  // 25 yields nothing. The names match the keys of the daily runs.
  if (n >= 21 && (fresh || n == 21)) return "ultimate";
  if (!fresh) return std::nullopt;
  return n <= 10 ? "junior" : "low";
}

std::int64_t reputation_cost(std::int64_t n) {
  if (n <= 0) return 0;
  // Relies on ascending tops: the first top at or above `n` sets the cost, and rounds beyond the
  // last top pay the last cost.
  for (const auto& [top, cost] : REPUTATION_COST) {
    if (top >= n) return cost;
  }
  return REPUTATION_COST.back().second;
}

std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> reputation_bands(std::int64_t first,
                                                                                   std::int64_t last) {
  std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> out;
  std::int64_t lo = 1;
  for (const auto& [top, cost] : REPUTATION_COST) {
    // Each band is clipped to the asked range and dropped when nothing is left: bands 1 to 10 and
    // 11 to 20 asked for 8 to 12 give 8 to 10 and 11 to 12.
    const std::int64_t a = std::max(lo, first);
    const std::int64_t b = std::min(top, last);
    if (a <= b) out.emplace_back(a, b, cost);
    lo = top + 1;
  }
  return out;
}

std::vector<std::int64_t> scroll_items() {
  return data()->scrolls;
}

std::pair<std::int64_t, std::int64_t> payout(std::int64_t bank, bool scroll, bool rumor,
                                             std::optional<bool> exp_rumor) {
  // Without its own setting, experience follows `rumor`. A bank of 100 with a scroll, `rumor` true
  // and `exp_rumor` false pays 200 gold and 100 experience; without a scroll the experience is 0.
  const bool own = exp_rumor.value_or(rumor);
  const std::int64_t gold = rumor ? bank * 2 : bank;
  const std::int64_t exp = !scroll ? 0 : (own ? bank * 2 : bank);
  return {gold, exp};
}

namespace testing {
// Drops both the table and the daily counts, so the environment variable is read again at next
// use. A reference obtained earlier from DAILY_RUNS must not be used afterwards.
void reset() {
  table().invalidate();
  std::lock_guard lock(g_daily_mu);
  g_daily.reset();
}
}  // namespace testing

}  // namespace ks2::rules::survival
