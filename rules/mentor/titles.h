// The title rules of the game server: look-ups by id in the titles table (read through
// rules/titles.h, re-read when the file changes), the achievement ("feat") rules, a Master's
// graduation titles, the choice of the titles a character is shown, and the titles body
// (0x05/0x21) with its reader.
//
// A character record is the character store's JSON object; the members read here are
// "titles" (ids held, in the order earned), "title" (the id worn), "feats" (counter key ->
// count), "quests" (id text -> {"state": ...}), "reborn", "level" and "hurricane".
// Safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/json.h"
#include "proto/messages.h"

namespace ks2::rules::mentor {

inline constexpr std::int64_t TOP_TIER = 5;
// The numbers are the protocol's (proto/messages.def); OP_TABLE_05 is the status family's
// operation, which carries the titles.
inline constexpr auto OP_TABLE_05 = proto::OP_STATUS_TABLE;
using proto::SUB_TITLES;
using proto::SUB_WEAR_TITLE;
// A feat counter newer than the achievement it counts, and the older counter its count
// starts from.
inline constexpr std::pair<std::string_view, std::string_view> FEAT_BACKFILL{"pets_caught", "quest:32"};

bool title_exists(std::int64_t title_id);
// The row's "name"; empty for an id the table lacks.
std::string title_name(std::int64_t title_id);
// The row's "tier" (0 without one, and for an id the table lacks).
std::int64_t title_tier(std::int64_t title_id);
// The row's "family" when not empty, else its "name".
std::string title_family(std::int64_t title_id);
std::string title_ladder(std::int64_t title_id);

// The graduation titles earned with `count` graduated Disciples, ascending.
std::vector<std::int64_t> titles_for_graduations(std::int64_t count);
// Whether the character meets a feat rule: "hurricane" gates; then "count" (with "at")
// decides, else "done", else "reborn" and "level"; a rule with none of them is not met.
bool feat_met(const core::Json& character, const core::Json& rule);
// Every achievement title the character has earned, held or not, ascending.
std::vector<std::int64_t> feat_titles(const core::Json& character);
// The held titles the title window lists, in the order of `held`: the best tier of each
// family (ties all listed; no tier counts as 1) and always the worn one.
std::vector<std::int64_t> shown_titles(const std::vector<std::int64_t>& held, std::int64_t worn = 0);
// The world's line ("title_tier_top") for each of `earned`, titles `name` just took, that
// stands at TOP_TIER, in the order of `earned`.
std::vector<std::string> top_tier_lines(std::string_view name, const std::vector<std::int64_t>& earned);

// u32 worn (0 unless held and in the table), u32 N, N x u32 shown ids.
core::Bytes titles_body(const core::Json& character);
// (worn, ids): (0, none) under 8 bytes; the ids only when all N are there (8 + 4N counted
// in 64 bits); bytes after them ignored.
std::pair<std::uint32_t, std::vector<std::uint32_t>> parse_titles(core::ByteView body);

}  // namespace ks2::rules::mentor
