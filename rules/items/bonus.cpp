/*
 * Labels bonus keys and sums what worn gear, seated gems and Holy pieces add. equip_bonus starts
 * from zeroes, adds each piece's own block, then the sums answered by the gem and Holy hooks. The
 * hooks are shared state behind one mutex: they are copied under the lock and the copy is called
 * after its release, so a hook can call back into these functions without deadlock.
 */
#include "rules/items/bonus.h"

#include <mutex>

#include "rules/common/table_value.h"
#include "rules/items/detail.h"
#include "rules/items/equip.h"

namespace ks2::rules::items {

namespace {

std::mutex g_hooks_mu;
GemRules g_gems;
HolyBonus g_holy;
HolyLinesReader g_holy_lines;

GemRules gem_rules() {
  std::lock_guard lock(g_hooks_mu);
  return g_gems;
}

HolyBonus holy_bonus() {
  std::lock_guard lock(g_hooks_mu);
  return g_holy;
}

// Null, an empty record and a value that is no record all count as nothing given, and the hook is
// then not asked.
bool given(const core::Json& v) {
  return v.is_object() && !v.empty();
}

// Adds every amount of a sum the gem or Holy rules answered; an amount that is not a
// number is logged and skipped, the others still count.
void add_sum(stats::BonusMap& sum, const core::Json& part, std::string_view source) {
  if (!part.is_object()) {
    if (!part.is_null()) detail::logger()->warn("the {} sum is not a record; nothing added", source);
    return;
  }
  for (const auto& [key, amount] : part.items()) {
    const auto n = table_value::integer_part(amount, {.booleans = true});
    if (!n) {
      detail::logger()->warn("the {} sum's {} is not a number ({}); skipped", source, key,
                             detail::text_form(amount));
      continue;
    }
    // Keys are not checked against BONUS_KEYS here, unlike those of a piece's own block, so a hook
    // can bring in new ones.
    sum[key] += static_cast<double>(*n);
  }
}

}  // namespace

// The row belongs to a table that lives as long as the program, so the pointer can be kept.
const BonusKey* bonus_key(std::string_view key) {
  for (const BonusKey& k : BONUS_KEYS) {
    if (k.key == key) return &k;
  }
  return nullptr;
}

std::string_view bonus_name(std::string_view key) {
  const BonusKey* k = bonus_key(key);
  // For an unknown key the result views the caller's own text and is valid only as long as that
  // text is.
  return k ? k->name : key;
}

bool is_percent_key(std::string_view key) {
  const BonusKey* k = bonus_key(key);
  return k && k->percent;
}

std::string bonus_label(std::string_view key, std::int64_t amount) {
  // A negative amount brings its minus from to_string; zero is shown as "+0".
  std::string out = amount >= 0 ? "+" : "";
  out += std::to_string(amount);
  if (is_percent_key(key)) out += '%';
  out += ' ';
  out += bonus_name(key);
  return out;
}

stats::BonusMap equip_bonus(const core::Json& worn, const core::Json& sockets, const core::Json& holy) {
  stats::BonusMap sum;
  for (const BonusKey& k : BONUS_KEYS) sum.set(k.key, 0);
  if (worn.is_object()) {
    for (const auto& [slot, item] : worn.items()) {
      const auto type = table_value::integer_part(item);
      if (!type) continue;
      const auto eq = equip_info(*type);
      if (!eq) continue;
      for (const auto& [key, amount] : eq->bonus) {
        if (bonus_key(key)) sum[key] += amount;
      }
    }
  }
  if (given(sockets)) {
    // Calling an empty std::function throws, so the hook is tested first; unset, it adds nothing.
    if (auto socket_bonus = gem_rules().socket_bonus) add_sum(sum, socket_bonus(sockets, worn, holy), "gem");
  }
  if (given(holy)) {
    if (auto bonus_of = holy_bonus()) add_sum(sum, bonus_of(holy), "Holy Set");
  }
  return sum;
}

// Replaces the three gem hooks together: a member left empty in `rules` clears the one set before.
void set_gem_rules(GemRules rules) {
  std::lock_guard lock(g_hooks_mu);
  g_gems = std::move(rules);
}

void set_holy_bonus(HolyBonus bonus_of) {
  std::lock_guard lock(g_hooks_mu);
  g_holy = std::move(bonus_of);
}

void set_holy_lines_reader(HolyLinesReader reader) {
  std::lock_guard lock(g_hooks_mu);
  g_holy_lines = std::move(reader);
}

HolyPieces read_holy_lines(core::ByteView body) {
  HolyLinesReader reader;
  {
    std::lock_guard lock(g_hooks_mu);
    reader = g_holy_lines;
  }
  return reader ? reader(body) : HolyPieces{};
}

std::optional<GemInfo> gem_info(ItemType type) {
  auto f = gem_rules().gem_info;
  return f ? f(type) : std::nullopt;
}

bool is_stardust(ItemType type) {
  auto f = gem_rules().is_stardust;
  return f && f(type);
}

}  // namespace ks2::rules::items
