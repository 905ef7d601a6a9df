/*
 * Answers questions about rank, headship and membership, checks guild names, orders rosters and
 * repairs outdated ranks. Most functions work on a `Guild` copy the caller already holds and
 * accept null as "no guild"; `of_char`, `applied_to` and `settle_ranks` go to the store, and only
 * the last one edits it. Headship is read from `leader` and rank from the member entry, two
 * separate facts that `may_approve` and `settle_ranks` bring together.
 */
#include "rules/guilds/ranks.h"

#include <algorithm>

#include "core/text.h"
#include "rules/guilds/records.h"
#include "rules/guilds/store.h"

namespace ks2::rules::guilds {

std::string_view rank_name(std::int64_t rank) {
  // The sign is tested before the cast, which would turn a negative rank into a huge index.
  // RANK_NONE (255) falls out of range and gives an empty name.
  return rank >= 0 && rank < static_cast<std::int64_t>(RANKS.size()) ? RANKS[static_cast<std::size_t>(rank)]
                                                                     : std::string_view();
}

std::int64_t title_id(std::int64_t rank) {
  return rank >= 0 && rank < static_cast<std::int64_t>(RANKS.size()) ? TITLE_BASE + rank : 0;
}

std::array<std::int64_t, 7> title_ids() {
  // The size must match `RANKS`: a longer array would end in zeros from `title_id`.
  std::array<std::int64_t, 7> ids{};
  for (std::size_t r = 0; r < ids.size(); ++r) ids[r] = title_id(static_cast<std::int64_t>(r));
  return ids;
}

std::optional<Guild> of_char(GuildStore& store, const Character& ch) {
  // Answers without reading the store when the character claims no guild; 0 counts as none.
  if (!ch.guild || *ch.guild == 0) return std::nullopt;
  return store.read([&](const core::Json& d) -> std::optional<Guild> {
    const core::Json* g = doc::guild_of_char(d, ch);
    if (!g) return std::nullopt;
    return guild_of(*g);
  });
}

std::int64_t rank_of(const Guild* guild, std::int64_t char_id) {
  const MemberEntry* m = guild ? guild->member(char_id) : nullptr;
  return m ? m->rank : RANK_NONE;
}

std::int64_t head_id(const Guild& guild) {
  return guild.leader.id;
}

bool is_head(const Guild* guild, std::int64_t char_id) {
  // Does not ask for a member entry; `may_approve` adds that test.
  return guild && head_id(*guild) == char_id;
}

bool is_founder(const Guild* guild, std::int64_t char_id) {
  return guild && guild->founder.id == char_id;
}

bool may_approve(const Guild* guild, std::int64_t char_id) {
  return guild && guild->member(char_id) && is_head(guild, char_id);
}

std::vector<std::int64_t> approver_ids(const Guild& guild) {
  if (may_approve(&guild, head_id(guild))) return {head_id(guild)};
  return {};
}

std::vector<Guild> applied_to(GuildStore& store, std::int64_t char_id) {
  std::vector<Guild> out;
  // The list belongs to this call, so its guilds can be moved out instead of copied.
  for (Guild& g : all_guilds(store))
    if (g.has_applicant(char_id)) out.push_back(std::move(g));
  return out;
}

std::int64_t head_rank(const Guild&, std::int64_t) {
  return RANK_LEADER;
}

std::string clean_name(std::string_view name) {
  return core::text::join(core::text::split_ws(name), " ");
}

bool name_ok(std::string_view name) {
  // Length is counted in code points after cleaning, so accented letters count once however many
  // bytes they take, and "Red   Fox" counts as 7.
  const std::u32string cps = core::text::to_u32(clean_name(name));
  if (cps.size() < GUILD_NAME_MIN || cps.size() > GUILD_NAME_MAX) return false;
  for (const char32_t c : cps) {
    if (!core::text::is_printable(c)) return false;
    const std::string_view cat = core::text::category(c);
    const bool letter = cat == "Lu" || cat == "Ll" || cat == "Lt" || cat == "Lm" || cat == "Lo";
    if (!letter && !core::text::is_numeric(c) && c != U' ' && c != U'\'' && c != U'-') return false;
  }
  // The length test above guarantees a first character. This test turns away a leading hyphen or
  // apostrophe, which the loop lets through.
  const char32_t first = cps.front();
  return core::text::is_alpha(first) || core::text::is_numeric(first);
}

namespace {
template <class Row, class Rank>
std::vector<Row> sorted_roster(std::vector<Row> rows, Rank rank) {
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(rows.size());
  // Lower-cased once per row here, not again in each comparison.
  for (std::size_t i = 0; i < rows.size(); ++i) keys.emplace_back(core::text::lower(rows[i].name), i);
  std::vector<std::size_t> order(rows.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts indices, because the comparison reads `rows` and they must stay in place until the order
  // is settled. Bob (2), Amy (6) and ann (2) come out as ann, Bob, Amy; equal rank and name keep
  // their incoming order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const std::int64_t ra = rank(rows[a]), rb = rank(rows[b]);
    if (ra != rb) return ra < rb;
    // Lower-cased names, code point by code point: UTF-8 bytes sort as their code points do.
    return keys[a].first < keys[b].first;
  });
  std::vector<Row> out;
  out.reserve(rows.size());
  for (const std::size_t i : order) out.push_back(std::move(rows[i]));
  return out;
}
}  // namespace

std::vector<Member> roster_order(std::vector<Member> members) {
  return sorted_roster(std::move(members), [](const Member& m) { return static_cast<std::int64_t>(m.rank); });
}

std::vector<std::int64_t> settle_ranks(GuildStore& store, std::int64_t guild_id) {
  return store.edit([&](core::Json& d, bool& changed) {
    std::vector<std::int64_t> moved;
    core::Json* g = doc::find(d, guild_id);
    if (!g) return moved;
    for (auto& [k, m] : doc::map(*g, "members").items()) {
      const std::optional<std::int64_t> id = id_of_key(k);
      if (!id || !m.is_object()) continue;
      // A missing rank reads as Soldier and is left alone, as is a Leader (1) who is not the head.
      if (whole_at(m, "rank", RANK_SOLDIER) == RANK_GUILD_MASTER && !doc::is_head(*g, *id)) {
        m["rank"] = RANK_COMMANDER;
        moved.push_back(*id);
      }
    }
    // Once a guild is settled, another call moves nobody and asks for no save.
    changed = !moved.empty();
    return moved;
  });
}

}  // namespace ks2::rules::guilds
