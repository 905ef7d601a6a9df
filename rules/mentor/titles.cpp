/*
 * Answers title questions from the titles table and a character's JSON record, and writes and
 * reads the titles body. The look-ups by id share row_of and the lenient readers text_at and
 * int_at, so a missing row or member gives a default instead of an error. feat_titles tries
 * feat_met on each row that has a rule. titles_body filters the held ids against the table, checks
 * the worn one, lets shown_titles choose by family and tier, and writes the result in the layout
 * parse_titles reads.
 */
#include "rules/mentor/titles.h"

#include <algorithm>
#include <map>

#include "rules/announcements.h"
#include "rules/common/table_value.h"
#include "rules/titles.h"

namespace ks2::rules::mentor {

namespace {

using core::Json;

// The pointer goes into the table itself, so a caller must keep the table in a local for as long
// as it uses the row.
const Json* row_of(const titles::Table& t, std::int64_t id) {
  const auto it = t.by_id.find(id);
  return it == t.by_id.end() ? nullptr : &it->second;
}

// Accepts a null row, which lets callers pass row_of's result straight in. A value that is not a
// string comes back as its JSON text, so the number 7 reads as "7".
std::string text_at(const Json* row, std::string_view key) {
  if (!row || !row->is_object()) return {};
  const auto it = row->find(key);
  if (it == row->end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// A member read as an integer (its integer part); `fallback` when absent, empty or not one.
std::int64_t int_at(const Json& obj, std::string_view key, std::int64_t fallback) {
  if (!obj.is_object()) return fallback;
  const auto it = obj.find(key);
  if (it == obj.end() || it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty()))
    return fallback;
  return table_value::integer_part(*it).value_or(fallback);
}

// Clamps instead of wrapping: -1 becomes 0 and anything above the 32-bit range becomes its
// maximum.
std::uint32_t u32_of(std::int64_t v) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, UINT32_MAX));
}

}  // namespace

bool title_exists(std::int64_t title_id) {
  return row_of(*titles::all_titles(), title_id) != nullptr;
}

std::string title_name(std::int64_t title_id) {
  const auto t = titles::all_titles();
  return text_at(row_of(*t, title_id), "name");
}

std::int64_t title_tier(std::int64_t title_id) {
  const auto t = titles::all_titles();
  const Json* row = row_of(*t, title_id);
  // int_at takes a reference, so the null row must be dealt with here.
  return row ? int_at(*row, "tier", 0) : 0;
}

std::string title_family(std::int64_t title_id) {
  const auto t = titles::all_titles();
  const Json* row = row_of(*t, title_id);
  std::string family = text_at(row, "family");
  return family.empty() ? text_at(row, "name") : family;
}

std::string title_ladder(std::int64_t title_id) {
  const auto t = titles::all_titles();
  return text_at(row_of(*t, title_id), "ladder");
}

std::vector<std::int64_t> titles_for_graduations(std::int64_t count) {
  const auto t = titles::all_titles();
  std::vector<std::int64_t> out;
  for (const auto& [id, row] : t->by_id) {
    const std::int64_t need = int_at(row, "graduations", 0);
    // A need of 0 marks a title that has nothing to do with graduations; without that test every
    // such title would be given out. With needs of 1, 5 and 10, a count of 6 earns the first two.
    if (need != 0 && need <= count) out.push_back(id);
  }
  return out;  // the map keeps ids ascending
}

bool feat_met(const Json& ch, const Json& rule) {
  if (!rule.is_object()) return false;
  // This can only refuse. A rule holding nothing but "hurricane" passes here and is then turned
  // down further below for lack of a deciding member.
  if (rule.contains("hurricane") && int_at(ch, "hurricane", 0) < int_at(rule, "hurricane", 0)) return false;
  if (const auto count = rule.find("count"); count != rule.end()) {
    const Json feats =
        ch.is_object() && ch.contains("feats") && ch["feats"].is_object() ? ch["feats"] : Json::object();
    std::int64_t sum = 0;
    if (count->is_array())
      for (const auto& key : *count)
        if (key.is_string()) sum += int_at(feats, key.get_ref<const std::string&>(), 0);
    // The listed counters are added together: counts of 3 and 4 meet an "at" of 7. Without "at", a
    // sum of 1 is enough.
    return sum >= int_at(rule, "at", 1);
  }
  if (const auto done = rule.find("done"); done != rule.end()) {
    const Json quests =
        ch.is_object() && ch.contains("quests") && ch["quests"].is_object() ? ch["quests"] : Json::object();
    if (!done->is_array()) return false;
    // Each listed quest must be done, and the first one that is not ends the check; an empty list
    // is therefore met. An entry that does not read as a number fails the rule.
    for (const auto& q : *done) {
      const std::optional<std::int64_t> id = table_value::integer_part(q);
      if (!id) return false;
      // Quests are keyed by id text, so the number is turned back into text for the search.
      const auto it = quests.find(std::to_string(*id));
      if (it == quests.end() || !it->is_object() || it->value("state", Json()) != "done") return false;
    }
    return true;
  }
  // Without this test a rule with no known member would be met by everyone, since the defaults
  // below compare 0 with 0 and 1 with 1.
  if (!rule.contains("reborn") && !rule.contains("level")) return false;
  // Both parts must hold on their own. A rule of level 50 is not met at level 10, however high the
  // character's "reborn" is.
  return int_at(ch, "reborn", 0) >= int_at(rule, "reborn", 0) &&
         int_at(ch, "level", 1) >= int_at(rule, "level", 1);
}

std::vector<std::int64_t> feat_titles(const Json& ch) {
  const auto t = titles::all_titles();
  std::vector<std::int64_t> out;
  for (const auto& [id, row] : t->by_id) {
    const auto feat = row.find("feat");
    // Rows without a rule are skipped before feat_met sees them.
    if (feat == row.end() || feat->is_null() || feat->empty()) continue;
    if (feat_met(ch, *feat)) out.push_back(id);
  }
  return out;
}

// Works in two passes, because a family's best rank is known only after every held title has been
// seen. For one family held at tiers 1, 3 and 3, both tier 3 titles are listed; the tier 1 title
// joins them only when it is the worn one.
std::vector<std::int64_t> shown_titles(const std::vector<std::int64_t>& held, std::int64_t worn) {
  // Each held id's family and rank, looked up once; a title without a tier ranks 1.
  std::vector<std::pair<std::string, std::int64_t>> of;
  of.reserve(held.size());
  std::map<std::string, std::int64_t> best;
  for (const std::int64_t id : held) {
    const std::int64_t tier = title_tier(id);
    auto& [family, rank] = of.emplace_back(title_family(id), tier != 0 ? tier : 1);
    // A family seen for the first time starts at 0, below the rank 1 of a title without a tier.
    std::int64_t& b = best[family];
    b = std::max(b, rank);
  }
  std::vector<std::int64_t> out;
  for (std::size_t i = 0; i < held.size(); ++i)
    if (held[i] == worn || of[i].second >= best[of[i].first]) out.push_back(held[i]);
  return out;
}

std::vector<std::string> top_tier_lines(std::string_view name, const std::vector<std::int64_t>& earned) {
  std::vector<std::string> out;
  for (const std::int64_t id : earned) {
    // An id the table lacks has tier 0 and so gives no line.
    if (title_tier(id) != TOP_TIER) continue;
    out.push_back(
        announcements::line("title_tier_top", {{"name", std::string(name)}, {"title", title_name(id)}}));
  }
  return out;
}

core::Bytes titles_body(const Json& ch) {
  std::vector<std::int64_t> held;
  if (ch.is_object())
    if (const auto it = ch.find("titles"); it != ch.end() && it->is_array())
      for (const auto& v : *it)
        if (const auto id = table_value::integer_part(v); id && title_exists(*id)) held.push_back(*id);
  std::int64_t worn = int_at(ch, "title", 0);
  // The held list has already lost the ids unknown to the table, so this one search checks both
  // that the title is held and that it exists.
  if (std::find(held.begin(), held.end(), worn) == held.end()) worn = 0;
  const std::vector<std::int64_t> shown = shown_titles(held, worn);
  core::ByteWriter w;
  // The worn id and the count make the 8-byte head that parse_titles expects. Two shown titles
  // give a body of 16 bytes.
  w.u32(u32_of(worn)).u32(static_cast<std::uint32_t>(shown.size()));
  for (const std::int64_t id : shown) w.u32(u32_of(id));
  return w.take();
}

std::pair<std::uint32_t, std::vector<std::uint32_t>> parse_titles(core::ByteView body) {
  if (body.size() < 8) return {0, {}};
  const std::uint64_t count = core::load_u32(body.data() + 4);
  std::vector<std::uint32_t> held;
  // Dividing the bytes present, instead of multiplying the claimed count, bounds the loop by the
  // real size. A 12-byte body claiming 2 ids has room for 1, so it yields the worn id and an empty
  // list.
  if ((body.size() - 8) / 4 >= count)
    for (std::uint64_t i = 0; i < count; ++i) held.push_back(core::load_u32(body.data() + 8 + 4 * i));
  return {core::load_u32(body.data()), std::move(held)};
}

}  // namespace ks2::rules::mentor
