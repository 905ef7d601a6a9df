/*
 * Draws and advances the Guild War bracket, kept as JSON in the war store. draw turns the
 * registrations into round 0, form_round pairs the winners of one round into the next, and both
 * build their matches through make_match. match_of finds a guild's live match and returns with it
 * the MatchAt that change_match needs to edit that match. The edit callbacks report whether they
 * changed the document.
 */
#include "rules/guildwar/bracket.h"

#include <utility>

#include "core/error.h"

namespace ks2::rules::guildwar {

namespace {

using core::Json;

// `rng`, or a fresh generator from the system's entropy kept for the call.
struct CallSource {
  explicit CallSource(rng::Source* given) : given_(given) {}
  // Made on first use and then kept, so the matches of one call draw from one sequence. A given
  // source is borrowed and has to outlive the call.
  rng::Source& get() {
    if (given_) return *given_;
    if (!own_) own_.emplace(rng::Pcg64Source::from_entropy());
    return *own_;
  }
  rng::Source* given_;
  std::optional<rng::Pcg64Source> own_;
};

Entrant registration(const Json& r) {
  const Json& name = core::member(r, "name");
  if (!name.is_string()) throw core::DecodeError("a registration's name is not a text");
  return Entrant{whole_member(r, "guild", std::nullopt, "a registration's guild"), name.get<std::string>()};
}

std::vector<Json> as_round(const Json& round) {
  return std::vector<Json>(round.begin(), round.end());
}

const Json& rounds_of(const Json& d) {
  const Json& rounds = core::member(d, "rounds");
  if (!rounds.is_array()) throw core::DecodeError("the Guild War store's rounds are not a list");
  return rounds;
}

}  // namespace

std::string_view team_name(std::int64_t team) {
  return team == BLUE ? "Blue" : team == RED ? "Red" : "";
}

std::string_view test_name(std::int64_t team) {
  return team == BLUE ? "Blue Test" : team == RED ? "Red Test" : "";
}

std::int64_t whole_member(const Json& m, std::string_view key, std::optional<std::int64_t> fallback,
                          std::string_view what) {
  const Json& v = core::member(m, key);
  if (v.is_null() && fallback) return *fallback;
  if (const auto n = core::as_whole(v)) return *n;
  throw core::DecodeError(std::string(what) + " is not a whole number");
}

Json make_match(const std::optional<Entrant>& a, const std::optional<Entrant>& b, const Json& seeds,
                rng::Source& rng) {
  std::vector<Entrant> sides;
  for (const auto* e : {&a, &b})
    if (*e) sides.push_back(**e);
  Json m{{"blue", 0},
         {"red", 0},
         {"blue_name", ""},
         {"red_name", ""},
         {"score", Json::array({0, 0})},
         {"first", nullptr},
         {"winner", 0},
         {"loser", 0},
         {"bye", sides.size() == 1},
         {"seed", seeds}};
  if (sides.size() == 2) {
    // The shuffle only decides who is Blue and who is Red; the caller has already fixed the
    // pairing. A lone side draws nothing from rng.
    rng.shuffle(sides);
    m["blue"] = sides[0].guild;
    m["blue_name"] = sides[0].name;
    m["red"] = sides[1].guild;
    m["red_name"] = sides[1].name;
  } else if (sides.size() == 1) {
    // A bye is settled at once: the lone side sits in Blue as the winner and red stays 0, so live
    // is false for the match and entrant passes the guild on to the next round.
    m["blue"] = sides[0].guild;
    m["blue_name"] = sides[0].name;
    m["winner"] = sides[0].guild;
  }
  return m;
}

std::optional<std::vector<Json>> draw(std::optional<double> epoch, rng::Source* rng) {
  CallSource source(rng);
  std::optional<std::vector<Json>> out;
  edit_doc(epoch, [&](Json& d) {
    std::vector<Entrant> drawn;
    for (const Json& r : core::member(d, "registered")) {
      if (drawn.size() == SLOTS) break;
      drawn.push_back(registration(r));
    }
    // A bracket needs two guilds. With fewer, the stored rounds are emptied and the caller gets
    // nothing, although the document has changed.
    if (drawn.size() < 2) {
      d["rounds"] = Json::array();
      return true;
    }
    Json seeds = Json::object();
    for (std::size_t i = 0; i < drawn.size(); ++i)
      seeds[std::to_string(drawn[i].guild)] = static_cast<std::int64_t>(i + 1);
    std::array<std::optional<Entrant>, SLOTS> slot;
    for (std::size_t j = 0; j < SLOTS; ++j) {
      const auto seed = static_cast<std::size_t>(SEED_ORDER[j]);
      // Seeds count from 1, drawn from 0. With 3 guilds, seed 3 takes drawn[2], while a slot meant
      // for seed 4 stays empty and make_match gives a lone opponent a bye.
      if (seed <= drawn.size()) slot[j] = drawn[seed - 1];
    }
    Json round = Json::array();
    for (std::size_t k = 0; k < SLOTS / 2; ++k)
      round.push_back(make_match(slot[2 * k], slot[2 * k + 1], seeds, source.get()));
    d["rounds"] = Json::array({round});
    out = as_round(round);
    return true;
  });
  return out;
}

std::optional<Entrant> entrant(const Json& m) {
  const std::int64_t winner = whole_member(m, "winner", 0, "a match's winner");
  if (winner == 0) return std::nullopt;
  const bool blue = winner == whole_member(m, "blue", 0, "a match's blue");
  const Json& name = core::member(m, blue ? "blue_name" : "red_name");
  return Entrant{winner, name.is_string() ? name.get<std::string>() : std::string{}};
}

std::optional<std::vector<Json>> form_round(std::int64_t r, rng::Source* rng, std::optional<double> epoch) {
  CallSource source(rng);
  std::optional<std::vector<Json>> out;
  edit_doc(epoch, [&](Json& d) {
    const Json& rounds = rounds_of(d);
    if (r < 0 || r >= ROUNDS) return false;
    const auto n = static_cast<std::int64_t>(rounds.size());
    // A round already stored is returned as it is, so asking again does not reshuffle its teams.
    if (r < n) {
      out = as_round(rounds[static_cast<std::size_t>(r)]);
      return false;
    }
    // Rounds form in order: with 2 stored, only r = 2 gets past here. Round 0 has no earlier
    // winners and comes from draw.
    if (r > n || r == 0) return false;
    const Json& before = rounds[static_cast<std::size_t>(r - 1)];
    if (!before.is_array()) throw core::DecodeError("a Guild War round is not a list");
    const Json seeds = before.empty() ? Json::object() : core::member(before[0], "seed");
    Json round = Json::array();
    // Neighbours meet: the winners of matches 0 and 1 form match 0, those of 2 and 3 match 1. A
    // match with winner 0 sends nobody, which gives the other winner a bye, so the earlier round
    // has to be decided before this call.
    for (std::size_t k = 0; 2 * k + 1 < before.size(); ++k)
      round.push_back(make_match(entrant(before[2 * k]), entrant(before[2 * k + 1]),
                                 seeds.is_object() ? seeds : Json::object(), source.get()));
    // before refers into d, so its last use has to come before this push, which may move the
    // stored rounds.
    d["rounds"].push_back(round);
    out = as_round(round);
    return true;
  });
  return out;
}

bool live(const Json& m) {
  const auto side = [&](const char* key) {
    const auto n = core::as_whole(core::member(m, key));
    return n && *n != 0;
  };
  return side("blue") && side("red");
}

std::optional<MatchOf> match_of(std::int64_t r, std::int64_t guild_id, std::optional<double> epoch) {
  const Json d = doc(epoch);
  const Json& rounds = rounds_of(d);
  if (r < 0 || r >= static_cast<std::int64_t>(rounds.size())) return std::nullopt;
  const Json& round = rounds[static_cast<std::size_t>(r)];
  for (std::size_t k = 0; k < round.size(); ++k) {
    const Json& m = round[k];
    // Past this test blue and red are both whole numbers other than 0, so byes are skipped and the
    // whole_member calls below find valid values.
    if (!live(m)) continue;
    std::uint32_t team = 0;
    if (whole_member(m, "blue", std::nullopt, "a match's blue") == guild_id)
      team = BLUE;
    else if (whole_member(m, "red", std::nullopt, "a match's red") == guild_id)
      team = RED;
    if (team == 0) continue;
    const auto index = static_cast<std::int64_t>(k);
    // The week goes into the MatchAt so that change_match refuses the edit once the store holds
    // another week's bracket.
    return MatchOf{index, m, team, MatchAt{core::member(d, "week").get<std::string>(), r, index}};
  }
  return std::nullopt;
}

std::int64_t instance(std::int64_t r, std::int64_t k) {
  // Round 0, match 0 gives 1; round 1, match 2 gives 103. The numbers stay distinct while a round
  // has at most 100 matches.
  return 1 + 100 * r + k;
}

void change_match(const MatchAt& at, const std::function<bool(Json&)>& f) {
  war_store().edit([&](Json& d, bool& changed) {
    const Json& week = core::member(d, "week");
    const Json& rounds = core::member(d, "rounds");
    if (!week.is_string() || week.get<std::string>() != at.week || !rounds.is_array() || at.round < 0 ||
        at.round >= static_cast<std::int64_t>(rounds.size()) ||
        !rounds[static_cast<std::size_t>(at.round)].is_array() || at.index < 0 ||
        at.index >= static_cast<std::int64_t>(rounds[static_cast<std::size_t>(at.round)].size()))
      throw core::NotFoundError("the Guild War store holds no match " + std::to_string(at.index) +
                                " of round " + std::to_string(at.round) + " in the week of " + at.week);
    Json& stored = d["rounds"][static_cast<std::size_t>(at.round)][static_cast<std::size_t>(at.index)];
    // f works on a copy, so changes it drops by returning false or throwing do not reach the
    // stored match.
    Json work = stored;
    if (f(work)) {
      stored = std::move(work);
      changed = true;
    }
  });
}

}  // namespace ks2::rules::guildwar
