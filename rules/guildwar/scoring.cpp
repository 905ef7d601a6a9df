/*
 * Keeps a match's points and decides its winner. The record-level `score` and `settle` hold the
 * rules, and their MatchAt forms run them through `change_match` on the stored match. Points go
 * through `points`, which throws on a malformed score before anything is written. `result_line`
 * reads the winner that `settle` stored, so it belongs after it.
 */
#include "rules/guildwar/scoring.h"

#include <limits>

#include "core/error.h"
#include "rules/announcements.h"

namespace ks2::rules::guildwar {

namespace {

using core::Json;

std::pair<std::int64_t, std::int64_t> points(const Json& m) {
  const Json& s = core::member(m, "score");
  if (s.is_array() && s.size() == 2)
    if (const auto b = core::as_whole(s[0]), r = core::as_whole(s[1]); b && r) return {*b, *r};
  throw core::DecodeError("a match's score is not two whole numbers");
}

std::int64_t seed_of(const Json& seeds, std::int64_t guild) {
  if (!seeds.is_object()) return NO_SEED;
  // Seeds are keyed by the guild id as decimal text; an absent or unreadable seed counts as 99,
  // behind seeds 1 to 16.
  const auto it = seeds.find(std::to_string(guild));
  if (it == seeds.end()) return NO_SEED;
  return core::as_whole(*it).value_or(NO_SEED);
}

std::string name_of(const Json& m, const char* key) {
  const Json& v = core::member(m, key);
  return v.is_string() ? v.get<std::string>() : std::string{};
}

}  // namespace

void score(Json& m, std::int64_t team) {
  auto [b, r] = points(m);
  std::int64_t& side = team == BLUE ? b : r;
  // Tested before adding, since signed overflow is undefined; the throw leaves the record as it
  // was.
  if (side == std::numeric_limits<std::int64_t>::max())
    throw core::ValueError("a match's score cannot grow further");
  side += 1;
  m["score"] = Json::array({b, r});
  // Written only while null, so later points never change who scored first.
  if (core::member(m, "first").is_null()) m["first"] = team == BLUE ? "blue" : "red";
}

void score(const MatchAt& at, std::int64_t team) {
  change_match(at, [&](Json& m) {
    score(m, team);
    return true;
  });
}

std::pair<std::int64_t, std::int64_t> team_score(const Json& m, std::int64_t team) {
  const auto [b, r] = points(m);
  return team == BLUE ? std::pair{b, r} : std::pair{r, b};
}

std::pair<std::int64_t, std::int64_t> settle(Json& m) {
  const auto [b, r] = points(m);
  // Both ids are read before any write, so a throw cannot leave a half-decided match.
  const std::int64_t blue = whole_member(m, "blue", std::nullopt, "a match's blue");
  const std::int64_t red = whole_member(m, "red", std::nullopt, "a match's red");
  bool blue_won;
  const Json& first = core::member(m, "first");
  // At 3:3 with `first` "red", Red wins; at 0:0 with Blue seeded 5 and Red 12, Blue wins.
  if (b != r)
    blue_won = b > r;
  else if (core::truthy(first))
    blue_won = first == "blue";
  else {
    const Json& seeds = core::member(m, "seed");
    // `<=` gives Blue the match when neither guild has a seed (99 against 99).
    blue_won = seed_of(seeds, blue) <= seed_of(seeds, red);
  }
  const std::pair<std::int64_t, std::int64_t> out = blue_won ? std::pair{blue, red} : std::pair{red, blue};
  m["winner"] = out.first;
  m["loser"] = out.second;
  return out;
}

std::pair<std::int64_t, std::int64_t> settle(const MatchAt& at) {
  std::pair<std::int64_t, std::int64_t> out;
  change_match(at, [&](Json& m) {
    out = settle(m);
    return true;
  });
  return out;
}

std::string result_line(const Json& m) {
  const std::int64_t blue = whole_member(m, "blue", std::nullopt, "a match's blue");
  // Called only for its check: it throws when `red` is not a whole number.
  whole_member(m, "red", std::nullopt, "a match's red");
  // A missing winner reads as 0, which would name Red the winner, so the match must be settled
  // first.
  const bool blue_won = whole_member(m, "winner", 0, "a match's winner") == blue;
  const auto [b, r] = points(m);
  const std::string bn = name_of(m, "blue_name"), rn = name_of(m, "red_name");
  return announcements::line("war_result", {{"winner", blue_won ? bn : rn},
                                            {"loser", blue_won ? rn : bn},
                                            {"w", std::to_string(blue_won ? b : r)},
                                            {"l", std::to_string(blue_won ? r : b)}});
}

std::string pairing_line(std::int64_t round_no, std::string_view a, std::string_view b) {
  // The round number is an index from 0, so 2 is the Semi-Finals and 3 the Finals.
  const char* key = round_no == 2 ? "war_pairing_semi" : round_no == 3 ? "war_pairing_final" : "war_pairing";
  return announcements::line(key, {{"a", std::string(a)}, {"b", std::string(b)}});
}

std::int64_t enemy(std::int64_t team) {
  return team == BLUE ? RED : BLUE;
}

}  // namespace ks2::rules::guildwar
