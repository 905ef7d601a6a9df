#include "tools/devserver/survival.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <mutex>
#include <set>
#include <utility>

#include "core/bytes.h"
#include "core/log.h"
#include "proto/wire.h"
#include "rules/rumors/rumors.h"
#include "rules/survival/survival.h"
#include "rules/survival/wire.h"
#include "server/accounts/daily.h"
#include "server/accounts/growth.h"
#include "server/accounts/record.h"
#include "server/accounts/rumors.h"
#include "server/combat/constants.h"
#include "server/combat/encounters.h"
#include "tools/devserver/chat.h"
#include "tools/devserver/core.h"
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

// The backdrop of the rounds' fights: the development world's field.
constexpr std::int64_t SURVIVAL_FIGHT_BG = 1;

// What one request came to: the run as it stands after, the state's flags and code, the
// lines the character is told, whether the bag changed and where the character was set.
struct Answer {
  std::optional<sv::Run> run;
  std::uint32_t flags = 0;
  std::uint32_t code = sv::CODE_OK;
  std::vector<std::string> lines;
  bool bag = false;
  std::optional<Spot> moved;
  // A round to fight, with the pack its authored fight rolled.
  std::optional<std::int64_t> round;
  server::combat::Party party;
};

// The rounds whose fights run, by server and character: until its end comes, a request of
// the character (from a new connection after its last one dropped) is refused as busy.
class RoundsInFlight {
 public:
  bool holds(const ServerCore& core, std::int64_t id) {
    std::lock_guard lock(mu_);
    return rounds_.contains({&core, id});
  }
  void hold(const ServerCore& core, std::int64_t id) {
    std::lock_guard lock(mu_);
    rounds_.insert({&core, id});
  }
  void release(const ServerCore& core, std::int64_t id) {
    std::lock_guard lock(mu_);
    rounds_.erase({&core, id});
  }

 private:
  std::mutex mu_;
  std::set<std::pair<const ServerCore*, std::int64_t>> rounds_;  // guarded by mu_
};

RoundsInFlight& in_flight() {
  static RoundsInFlight rounds;
  return rounds;
}

bool announced(std::int64_t round) {
  return std::ranges::find(sv::ANNOUNCED_ROUNDS, round) != sv::ANNOUNCED_ROUNDS.end();
}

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
  Work(ServerCore& core, const StoredCharacter& who, std::string_view pc, Json& c)
      : core_(core), store_(core.characters()), who_(who), pc_(pc), name_(sa::text_field(c, "name")) {}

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
    // The round's pack before anything is spent: a fight that does not build changes nothing.
    if (!roll(a, c, round)) return a;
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
    return begin(std::move(a), round);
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
    if (!roll(a, record(), next)) return a;
    return begin(std::move(a), next);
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
      // The character's own believed Survival rumour comes true on a paid claim: its gold,
      // and its experience with it, are doubled.
      const bool rumor = sa::take_rumor(store_, who_.identity, who_.id, rules::rumors::SURVIVAL_RUMOR);
      const auto paid = sv::payout(bank, taken.first, rumor, rumor);
      if (paid.first > 0) sa::grant_gold(store_, who_.identity, who_.id, paid.first);
      if (paid.second > 0) sa::grant_exp(store_, who_.identity, who_.id, paid.second);
      logger()->info(
          "character {} claims the Survival bank after round {}: {} gold, {} experience, {} Reputation{}",
          who_.id, a.run->won, paid.first, paid.second, cost, rumor ? " (doubled by its rumour)" : "");
      if (announced(a.run->won)) announce(core_.friends(), sv::win_line(name_, a.run->won, bank));
      if (rumor) announce(core_.friends(), sv::rumor_line(name_));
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

  // The pack of round `round`'s authored fight, for a character of `c`'s level; false,
  // with the answer a refusal, when it does not build.
  bool roll(Answer& a, const Json& c, std::int64_t round) {
    std::int64_t fight = 0;
    try {
      fight = sv::fight_for(round);
      a.party = server::combat::roll_scripted_fight(fight, sa::int_field(c, "level"), &core_.random());
    } catch (const std::exception& e) {
      logger()->error("Survival round {} (fight {}): {}", round, fight, e.what());
      a.party.clear();
    }
    if (!a.party.empty()) return true;
    logger()->error("Survival round {} of character {} is not fought: its fight {} does not build", round,
                    who_.id, fight);
    a.flags = box_flags(a.run);
    a.code = sv::CODE_BUSY;
    return false;
  }

  // Round `round` begun: the run as it stands until the fight's end, and the milestone
  // round's word to everyone.
  Answer begin(Answer a, std::int64_t round) {
    a.round = round;
    a.flags = 0;
    if (announced(round)) announce(core_.friends(), sv::challenge_line(name_, round));
    logger()->info("character {} fights Survival round {} against {} monsters", who_.id, round,
                   a.party.size());
    return a;
  }

  ServerCore& core_;
  sa::CharacterStore& store_;
  const StoredCharacter& who_;
  std::string_view pc_;
  std::string name_;
};

Reply state(const Answer& a) {
  return {sv::OP_WORLD, sv::SUB_SURVIVAL_STATE, sv::state_body(a.run, a.flags, a.code)};
}

// The end of round `round` of `run` (the run as it stood when the round began) on the
// loop's thread: `end` the fight's end mode, 0 for a fight cancelled with nothing paid.
// The state it leaves is told with the character's next pushes.
void round_ended(ServerCore& core, const StoredCharacter& who, sv::Run run, std::int64_t round,
                 std::uint32_t end) {
  in_flight().release(core, who.id);
  auto& store = core.characters();
  if (!store.record(who.identity, who.id)) {
    logger()->info("Survival round {} of character {} ended, but the character is no longer stored", round,
                   who.id);
    return;
  }
  Answer told;
  if (end == server::combat::END_VICTORY) {
    run.won = round;
    if (round == 10) sa::note_survival_junior(store, who.identity, who.id);
    keep_run(*store.record(who.identity, who.id), run);
    store.save(who.identity);
    told = Answer{run, box_flags(run)};
    logger()->info("character {} wins Survival round {}: the bank holds {}", who.id, round,
                   sv::run_bank(run));
  } else if (end == server::combat::END_DEFEAT || end == server::combat::END_FLED) {
    store.record(who.identity, who.id)->erase(std::string(SURVIVAL_RUN_FIELD));
    store.save(who.identity);
    told = Answer{std::nullopt, 0, sv::CODE_LOST};
    logger()->info("character {} {} Survival round {}: the run ends and its bank of {} is lost", who.id,
                   end == server::combat::END_FLED ? "flees" : "falls in", round, sv::run_bank(run, run.won));
  } else {
    const auto stood = stored_run(*store.record(who.identity, who.id));
    told = Answer{stood, box_flags(stood)};
    logger()->info("Survival round {} of character {} was cancelled: the run stands as it was", round,
                   who.id);
  }
  core.friends().push(who.id, state(told));
}

}  // namespace

bool SurvivalDesk::serves(const proto::QKFrame& f) {
  return f.opcode == sv::OP_WORLD && f.subop == sv::SUB_SURVIVAL_REQUEST;
}

std::vector<Reply> SurvivalDesk::handle(core::ByteView body, bool busy, bool follower, FieldFights& field,
                                        Clock::time_point now) {
  const auto q = sv::parse_request(body);
  if (!q) {
    logger()->info("a Survival request of {} bytes does not read; nothing answers it", body.size());
    return {};
  }
  const std::uint32_t action = q->first, npc = q->second;
  const StoredCharacter& who = bag_.who();
  ServerCore& core = bag_.core();
  // A round begun is held from the answer on, so that no other request of the character
  // comes between.
  const auto held = [&](Answer answer) {
    if (answer.round) in_flight().hold(core, who.id);
    return answer;
  };
  std::optional<Answer> a = core.call([&]() -> std::optional<Answer> {
    Json* c = core.characters().record(who.identity, who.id);
    if (!c) return std::nullopt;
    Work work(core, who, pc_, *c);
    const auto run = stored_run(*c);
    if (follower) {
      logger()->info("Survival action {} of character {} refused: it does not lead its party", action,
                     who.id);
      return Answer{run, box_flags(run), sv::CODE_NOT_LEADER};
    }
    const bool fighting = busy || in_flight().holds(core, who.id);
    if (fighting ||
        (action != sv::ACTION_START && action != sv::ACTION_CONTINUE && action != sv::ACTION_CLAIM)) {
      logger()->info("Survival action {} of character {} refused: {}", action, who.id,
                     fighting ? "a fight runs" : "no such action");
      return Answer{run, box_flags(run), sv::CODE_BUSY};
    }
    if (action == sv::ACTION_START) return held(work.start(*c, npc));
    if (!run) return Answer{std::nullopt, 0, sv::CODE_NO_RUN};
    return action == sv::ACTION_CONTINUE ? held(work.go_on(*run)) : work.claim(*c, *run);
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
    out.push_back({proto::OP_WORLD, proto::SUB_LOCATION_STATE, w.take()});
  }
  if (a->round) {
    FightTerms terms;
    terms.wild = false;
    terms.fight_bg = SURVIVAL_FIGHT_BG;
    terms.settled = [&core, who, run = *a->run, round = *a->round](std::uint32_t end) {
      round_ended(core, who, run, round, end);
    };
    std::ranges::move(field.begin({who.identity, who.id}, std::move(a->party), std::move(terms), now),
                      std::back_inserter(out));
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
