#include "tools/devserver/survival.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <iterator>

#include "client/net/session_consts.h"
#include "core/bytes.h"
#include "core/log.h"
#include "rules/survival/survival.h"
#include "rules/survival/wire.h"
#include "server/accounts/daily.h"
#include "server/accounts/growth.h"
#include "server/accounts/record.h"
#include "server/accounts/rumors.h"
#include "tools/devserver/satchel.h"

namespace ks2::devserver {

namespace {

namespace sv = rules::survival;
namespace sa = server::accounts;
using core::Json;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

using Spot = std::array<std::int64_t, 3>;  // map number, x, y

// What one request came to: the run as it stands after, the state's flags and code, the
// lines the character is told, whether the bag changed and where the character was set.
struct Answer {
  std::optional<sv::Run> run;
  std::uint32_t flags = 0;
  std::uint32_t code = sv::CODE_OK;
  std::vector<std::string> lines;
  bool bag = false;
  std::optional<Spot> moved;
};

std::optional<sv::Run> stored_run(const Json& character) {
  const Json* r = sa::field(character, SURVIVAL_RUN_FIELD);
  if (!r || !r->is_object() || sa::int_field(*r, "start") <= 0) return std::nullopt;
  const Json* full = sa::field(*r, "full");
  return sv::Run{sa::int_field(*r, "start"), sa::int_field(*r, "won"),
                 full && full->is_boolean() && full->get<bool>()};
}

void keep_run(Json& character, const sv::Run& run) {
  character[std::string(SURVIVAL_RUN_FIELD)] =
      Json{{"start", run.start}, {"won", run.won}, {"full", run.full}};
}

// The box after a won round: the choice, and whether going on leads to the next tier's
// warden or only the claim is left.
std::uint32_t box_flags(const std::optional<sv::Run>& run) {
  if (!run || run->won <= 0) return 0;
  if (run->won >= sv::LAST_ROUND) return sv::FLAG_OFFER | sv::FLAG_LAST;
  const auto tier = sv::tier_of_round(run->won);
  return sv::FLAG_OFFER | (tier && tier->last == run->won ? sv::FLAG_TIER_END : 0);
}

// The spot a tier's record sets a carried-on run down at; nothing when it names none.
std::optional<Spot> arrival(const sv::Tier& tier) {
  const Json& a = tier.arrival;
  if (!a.is_object()) return std::nullopt;
  std::int64_t map = 0;
  if (const Json* m = sa::field(a, "map"); m && m->is_number_integer()) {
    map = m->get<std::int64_t>();
  } else if (m && m->is_string()) {
    // A map stem: "Map002" is map 2.
    const std::string stem = m->get<std::string>();
    if (stem.starts_with("Map")) std::from_chars(stem.data() + 3, stem.data() + stem.size(), map);
  }
  if (map <= 0) return std::nullopt;
  return Spot{map, sa::int_field(a, "x"), sa::int_field(a, "y")};
}

// The fresh runs begun today from `pc`, on every stored character.
std::int64_t pc_runs_today(sa::CharacterStore& store, std::string_view pc, const std::string& day) {
  std::int64_t n = 0;
  store.each_record([&](const std::string&, Json& c) {
    const Json* today = sa::field(c, "survival_daily");
    if (!today || !today->is_object() || sa::text_field(*today, "day") != day) return;
    const Json* runs = sa::field(*today, "pc_runs");
    if (!runs || !runs->is_array()) return;
    for (const Json& r : *runs) {
      if (r.is_array() && r.size() == 2 && r[1].is_string() && r[1].get<std::string>() == pc) ++n;
    }
  });
  return n;
}

class Work {
 public:
  Work(sa::CharacterStore& store, const StoredCharacter& who, std::string_view pc, Json& c)
      : store_(store), who_(who), pc_(pc), name_(sa::text_field(c, "name")) {}

  Answer start(Json& c, std::int64_t npc) {
    Answer a{stored_run(c)};
    const auto [allowed, from, round] = sv::may_start_here(a.run, npc);
    if (!allowed) {
      a.flags = box_flags(a.run);
      const std::int64_t next = sv::next_round(a.run);
      const auto tier = sv::tier_of_round(next);
      // A run that must carry on at another warden is at the wrong one here; any other
      // run goes on from its box.
      const bool elsewhere = !sv::tier_of_npc(npc) || (a.run && tier && tier->first == next);
      a.code = elsewhere ? sv::CODE_WRONG_NPC : sv::CODE_RUNNING;
      logger()->info("survival start of character {} at NPC {} refused: code {}", who_.id, npc, a.code);
      return a;
    }
    const bool fresh = !a.run;
    if (auto why = gate(c, round, fresh)) {
      a.code = sv::CODE_GATE;
      a.lines.push_back(std::move(*why));
      logger()->info("survival start of character {} at round {} refused at the gate: {}", who_.id, round,
                     a.lines.back());
      return a;
    }
    if (const auto kind = sv::entry_kind(round, fresh))
      sa::note_survival_run(store_, who_.identity, who_.id, *kind);
    if (fresh) {
      const double now = store_.now();
      sa::note_survival_pc_run(store_, who_.identity, who_.id,
                               fmt::format("{}-{}", who_.id, static_cast<std::int64_t>(now * 1000)), pc_);
      // A fresh Senior run of a character that has stood through the Junior test banks the
      // whole ladder.
      a.run = sv::Run{from, 0, from == 11 && sv::junior_done(record())};
    }
    logger()->info("character {} {} the Survival Test at round {}", who_.id, fresh ? "starts" : "carries on",
                   round);
    return fight(a, round);
  }

  // Going on with the stored run `run`.
  Answer go_on(const sv::Run& run) {
    Answer a{run};
    const std::int64_t next = sv::next_round(a.run);
    if (a.run->won <= 0 || next > sv::LAST_ROUND) {
      a.flags = box_flags(a.run);
      a.code = sv::CODE_RUNNING;
      return a;
    }
    const auto tier = sv::tier_of_round(next);
    if (tier && tier->first == next) {
      // The next round is the next tier's: its warden starts it, and the run is set down
      // beside it.
      a.flags = sv::FLAG_TIER_END;
      a.moved = arrival(*tier);
      logger()->info("character {} goes on to round {} at NPC {}", who_.id, next, tier->npc);
      return a;
    }
    return fight(a, next);
  }

  // The claim of the stored run `run`.
  Answer claim(const Json& c, const sv::Run& run) {
    Answer a{run};
    const std::int64_t bank = sv::run_bank(a.run);
    const std::int64_t cost = sv::reputation_cost(a.run->won);
    const bool short_of = sa::int_field(c, "reputation") < cost;
    // The run ends before anything is paid: no store ever holds a run whose bank went out.
    record().erase(std::string(SURVIVAL_RUN_FIELD));
    store_.save(who_.identity);
    if (short_of) {
      a.lines.push_back(sv::short_line(cost));
      logger()->info("character {} claims {} gold after round {} short of {} Reputation: paid nothing",
                     who_.id, bank, a.run->won, cost);
    } else {
      if (cost > 0) sa::grant_reputation(store_, who_.identity, who_.id, -cost);
      const auto taken = sa::take_survival_scrolls(store_, who_.identity, who_.id, sv::scroll_items(), {});
      a.bag = taken.first;
      const auto paid = sv::payout(bank, taken.first, false);
      if (paid.first > 0) sa::grant_gold(store_, who_.identity, who_.id, paid.first);
      if (paid.second > 0) sa::grant_exp(store_, who_.identity, who_.id, paid.second);
      logger()->info(
          "character {} claims the Survival bank after round {}: {} gold, {} experience, {} Reputation",
          who_.id, a.run->won, paid.first, paid.second, cost);
    }
    a.code = sv::CODE_CLAIMED;
    return a;
  }

 private:
  Json& record() { return *store_.record(who_.identity, who_.id); }

  // The refusal line of a start at `round`, or nothing when the character may take it.
  std::optional<std::string> gate(const Json& c, std::int64_t round, bool fresh) {
    const std::vector<std::string> names{name_};
    if (sa::int_field(c, "level") < sv::MIN_LEVEL) return sv::level_line(names);
    if (fresh && round > 1 && !sv::junior_done(c)) return sv::junior_line(names);
    if (const auto kind = sv::entry_kind(round, fresh)) {
      const auto& caps = sv::DAILY_RUNS();
      const auto cap = caps.find(std::string(*kind));
      if (cap != caps.end() && sa::survival_runs_today(c, *kind, store_.now()) >= cap->second)
        return sv::runs_line(names, *kind);
    }
    if (fresh && pc_runs_today(store_, pc_, sa::survival_day(store_.now())) >= sv::PC_DAILY_RUNS())
      return sv::pc_line(names);
    return std::nullopt;
  }

  // Round `round` fought: with no scripted fight in the world it is won at once.
  Answer fight(Answer a, std::int64_t round) {
    a.run->won = round;
    if (round == 10) sa::note_survival_junior(store_, who_.identity, who_.id);
    keep_run(record(), *a.run);
    store_.save(who_.identity);
    a.flags = box_flags(a.run);
    logger()->info("character {} wins Survival round {}: the bank holds {}", who_.id, round,
                   sv::run_bank(a.run));
    return a;
  }

  sa::CharacterStore& store_;
  const StoredCharacter& who_;
  std::string_view pc_;
  std::string name_;
};

Reply state(const Answer& a) {
  return {sv::OP_WORLD, sv::SUB_SURVIVAL_STATE, sv::state_body(a.run, a.flags, a.code)};
}

}  // namespace

bool SurvivalDesk::serves(const client::net::QKFrame& f) {
  return f.opcode == sv::OP_WORLD && f.subop == sv::SUB_SURVIVAL_REQUEST;
}

std::vector<Reply> SurvivalDesk::handle(core::ByteView body, bool busy, bool follower) {
  const auto q = sv::parse_request(body);
  if (!q) {
    logger()->info("a Survival request of {} bytes does not read; nothing answers it", body.size());
    return {};
  }
  const std::uint32_t action = q->first, npc = q->second;
  const StoredCharacter& who = bag_.who();
  const std::optional<Answer> a = bag_.core().call([&]() -> std::optional<Answer> {
    auto& store = bag_.core().characters();
    Json* c = store.record(who.identity, who.id);
    if (!c) return std::nullopt;
    Work work(store, who, pc_, *c);
    const auto run = stored_run(*c);
    if (follower) {
      logger()->info("Survival action {} of character {} refused: it does not lead its party", action,
                     who.id);
      return Answer{run, box_flags(run), sv::CODE_NOT_LEADER};
    }
    if (busy || (action != sv::ACTION_START && action != sv::ACTION_CONTINUE && action != sv::ACTION_CLAIM)) {
      logger()->info("Survival action {} of character {} refused: {}", action, who.id,
                     busy ? "a fight runs" : "no such action");
      return Answer{run, box_flags(run), sv::CODE_BUSY};
    }
    if (action == sv::ACTION_START) return work.start(*c, npc);
    if (!run) return Answer{std::nullopt, 0, sv::CODE_NO_RUN};
    return action == sv::ACTION_CONTINUE ? work.go_on(*run) : work.claim(*c, *run);
  });
  if (!a) return {};
  std::vector<Reply> out{state(*a)};
  for (const std::string& line : a->lines) out.push_back(bag_refusal(line));
  if (a->bag) std::ranges::move(bag_.dump(), std::back_inserter(out));
  if (a->moved) {
    core::ByteWriter w;
    w.u32(static_cast<std::uint32_t>((*a->moved)[0]))
        .u32(static_cast<std::uint32_t>((*a->moved)[1]))
        .u32(static_cast<std::uint32_t>((*a->moved)[2]));
    out.push_back({client::net::session::OP_WORLD, client::net::session::SUB_LOCATION_STATE, w.take()});
  }
  return out;
}

std::optional<Reply> SurvivalDesk::entry() {
  const StoredCharacter& who = bag_.who();
  const auto run = bag_.core().call([&]() -> std::optional<sv::Run> {
    const Json* c = bag_.core().characters().record(who.identity, who.id);
    return c ? stored_run(*c) : std::nullopt;
  });
  if (!run) return std::nullopt;
  return state(Answer{run, box_flags(run)});
}

}  // namespace ks2::devserver
