/*
 * Runs the Survival Test for a party's leader: it starts or carries on a run, pays out its bank,
 * and settles each round when its fight ends. A request is checked, then answered by a short-lived
 * worker that rolls the next fight or pays the claim, and the answer carries the run back to the
 * caller. A begun round does not write the run here; the run is stored when a round is won and
 * removed when it is lost or claimed. A separate mark on the record names the fight being fought,
 * and the end of the round clears it.
 */
#include "server/accounts/character/survival.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <utility>

#include "core/log.h"
#include "rules/rumors/rumors.h"
#include "rules/survival/wire.h"
#include "server/accounts/character/daily.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/character/rumors.h"
#include "server/accounts/store/record.h"
#include "server/combat/constants.h"

namespace ks2::server::accounts {

namespace {

namespace sv = rules::survival;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

using Spot = std::array<std::int64_t, 3>;  // map number, x, y

bool announced(std::int64_t round) {
  return std::ranges::find(sv::ANNOUNCED_ROUNDS, round) != sv::ANNOUNCED_ROUNDS.end();
}

// Writes the three keys that stored_survival_run reads back; "full" has to be a boolean there to
// count as true. Changes the record without saving it.
void keep_run(Json& character, const sv::Run& run) {
  character[std::string(SURVIVAL_RUN_FIELD)] =
      Json{{"start", run.start}, {"won", run.won}, {"full", run.full}};
}

// The spot a tier's record sets a carried-on run down at; nothing when it names none.
std::optional<Spot> arrival(const sv::Tier& tier) {
  // The map may be given as a number or as a stem. Anything else leaves it at 0, which counts as
  // no spot.
  const Json& a = tier.arrival;
  if (!a.is_object()) return std::nullopt;
  std::int64_t map = 0;
  if (const Json* m = field(a, "map"); m && m->is_number_integer()) {
    map = m->get<std::int64_t>();
  } else if (m && m->is_string()) {
    // A map stem: "Map002" is map 2.
    const std::string stem = m->get<std::string>();
    // from_chars stops at the first character that is not a digit and leaves the number at 0 when
    // there is none, so "Map" alone names no spot.
    if (stem.starts_with("Map")) std::from_chars(stem.data() + 3, stem.data() + stem.size(), map);
  }
  if (map <= 0) return std::nullopt;
  return Spot{map, int_field(a, "x"), int_field(a, "y")};
}

// The fresh runs begun today from `pc`, on every stored character.
std::int64_t pc_runs_today(CharacterStore& store, std::string_view pc, const std::string& day) {
  // Walks all stored records, because runs from one PC may belong to different characters. A
  // record whose "survival_daily" is of another day adds nothing.
  std::int64_t n = 0;
  store.each_record([&](const std::string&, Json& c) {
    const Json* today = field(c, "survival_daily");
    if (!today || !today->is_object() || text_field(*today, "day") != day) return;
    const Json* runs = field(*today, "pc_runs");
    if (!runs || !runs->is_array()) return;
    for (const Json& r : *runs) {
      // An entry counts when it is a pair whose second part is this PC; entries of another form
      // are passed over.
      if (r.is_array() && r.size() == 2 && r[1].is_string() && r[1].get<std::string>() == pc) ++n;
    }
  });
  return n;
}

// The operations of a single request. It keeps references to the store and the asker, so it must
// not outlive either; the leader's name is copied because the record may move while the request is
// served.
class Work {
 public:
  Work(CharacterStore& store, const SurvivalAsker& who, const Json& c, rules::rng::Source* random)
      : store_(store), who_(who), name_(text_field(c, "name")), random_(random) {}

  // Takes the copied record and goes through its checks in order: whether this warden may start
  // the run, the party's gates, and the building of the fight. The daily counts are noted only
  // after these have passed.
  SurvivalAnswer start(const Json& c, std::int64_t npc) {
    SurvivalAnswer a{stored_survival_run(c)};
    const auto [allowed, from, round] = sv::may_start_here(a.run, npc);
    // The run is left as it was, and the answer shows the box that belongs to it.
    if (!allowed) {
      a.flags = survival_box_flags(a.run);
      const std::int64_t next = sv::next_round(a.run);
      const auto tier = sv::tier_of_round(next);
      // A run that must carry on at another warden is at the wrong one here; any other
      // run goes on from its box.
      const bool elsewhere = !sv::tier_of_npc(npc) || (a.run && tier && tier->first == next);
      a.code = elsewhere ? sv::CODE_WRONG_NPC : sv::CODE_RUNNING;
      logger()->info("survival start of character {} at NPC {} refused: code {}", who_.character, npc,
                     a.code);
      return a;
    }
    // Read before the new run is put into the answer below, after which the two cases could no
    // longer be told apart.
    const bool fresh = !a.run;
    if (auto why = gate(c, round, fresh)) {
      a.code = sv::CODE_GATE;
      a.lines.push_back(std::move(*why));
      logger()->info("survival start of character {} at round {} refused at the gate: {}", who_.character,
                     round, a.lines.back());
      return a;
    }
    // The round's pack before anything is spent: a fight that does not build changes nothing.
    if (!roll(a, c, round)) return a;
    // A start with no entry kind is not counted against a daily limit. The kind is settled once
    // and noted for the whole party.
    if (const auto kind = sv::entry_kind(round, fresh)) {
      note_survival_run(store_, who_.identity, who_.character, *kind);
      // The party list may name the leader too, who was counted just above; skipping that entry
      // keeps one start from counting twice.
      for (const SurvivalMember& m : who_.party)
        if (m.character != who_.character && store_.peek(m.identity, m.character))
          note_survival_run(store_, m.identity, m.character, *kind);
    }
    // The new run begins with no round won and exists only in the answer until
    // survival_round_ended stores a win.
    if (fresh) {
      const double now = store_.now();
      // The run's name joins the character and the time in milliseconds: character 7 at 1000.5
      // seconds gives "7-1000500".
      note_survival_pc_run(store_, who_.identity, who_.character,
                           fmt::format("{}-{}", who_.character, static_cast<std::int64_t>(now * 1000)),
                           who_.pc);
      // A fresh Senior run of a character that has stood through the Junior test banks the
      // whole ladder.
      a.run = sv::Run{from, 0, from == 11 && sv::junior_done(record())};
    }
    logger()->info("character {} {} the Survival Test at round {}", who_.character,
                   fresh ? "starts" : "carries on", round);
    return begin(std::move(a), round);
  }

  // Going on with the stored run `run`.
  SurvivalAnswer go_on(const sv::Run& run) {
    SurvivalAnswer a{run};
    const std::int64_t next = sv::next_round(a.run);
    // A run without a won round has nothing to go on from, and one past the last round can only be
    // claimed. Both get their box back unchanged.
    if (a.run->won <= 0 || next > sv::LAST_ROUND) {
      a.flags = survival_box_flags(a.run);
      a.code = sv::CODE_RUNNING;
      return a;
    }
    // A run crosses into a new tier through that tier's warden, so here no fight is rolled and the
    // record is not changed.
    const auto tier = sv::tier_of_round(next);
    if (tier && tier->first == next) {
      // The next round is the next tier's: its warden starts it, and the run is set down
      // beside it.
      a.flags = sv::FLAG_TIER_END;
      a.moved = arrival(*tier);
      logger()->info("character {} goes on to round {} at NPC {}", who_.character, next, tier->npc);
      return a;
    }
    if (!roll(a, record(), next)) return a;
    return begin(std::move(a), next);
  }

  // The claim of the stored run `run`: the leader and each member on its map are paid.
  SurvivalAnswer claim(const Json& c, const sv::Run& run) {
    // Works in passes over the same list: gather the payees, take the cost and the scroll from
    // each, look for one rumour, then pay. The rumour must be known before the first payment
    // because it changes what each paid member gets.
    SurvivalAnswer a{run};
    const std::int64_t bank = sv::run_bank(a.run);
    const std::int64_t cost = sv::reputation_cost(a.run->won);
    // The run ends before anything is paid: no store ever holds a run whose bank went out.
    record().erase(std::string(SURVIVAL_RUN_FIELD));
    store_.save(who_.identity);
    // Holds copies of identity and name, so nothing here points into records that the grants below
    // change.
    struct Payee {
      std::string identity;
      std::int64_t id = 0;
      std::string name;
      bool paid = false;
      bool scroll = false;
      std::vector<std::string> lines;
      bool bag = false;
    };
    std::vector<Payee> payees;
    // The leader has to be first: the rumour search starts with this entry, and the answer's own
    // lines are taken from the front.
    payees.push_back({who_.identity, who_.character, name_});
    for (const SurvivalMember& m : who_.party) {
      // The leader's own entry and members the store does not hold are left out, so nobody is paid
      // twice.
      const Json* r = m.character == who_.character ? nullptr : store_.peek(m.identity, m.character);
      if (r) payees.push_back({m.identity, m.character, text_field(*r, "name")});
    }
    for (Payee& p : payees) {
      const Json* r = p.id == who_.character ? &c : store_.peek(p.identity, p.id);
      // A member short of Reputation gets a line and no pay, while the others are still paid. The
      // run has already ended, so a leader who is short cannot claim it again later.
      if (!r || int_field(*r, "reputation") < cost) {
        p.lines.push_back(sv::short_line(cost));
        logger()->info(
            "character {} is short of {} Reputation at the Survival claim after round {}: paid nothing", p.id,
            cost, a.run->won);
        continue;
      }
      p.paid = true;
      if (cost > 0) grant_reputation(store_, p.identity, p.id, -cost);
      // The scrolls are taken before the payout is worked out, because it depends on whether this
      // member had one. The same result tells the caller that the bag changed.
      const auto taken = take_survival_scrolls(store_, p.identity, p.id, sv::scroll_items(), {});
      p.scroll = taken.first;
      p.bag = taken.first;
    }
    // One believed Survival rumour of a paid member comes true (the leader's first): every
    // paid member's gold doubles, and its spreader's experience.
    const Payee* spreader = nullptr;
    // Stops at the first rumour found, so those of later members are not taken.
    for (const Payee& p : payees)
      if (p.paid && take_rumor(store_, p.identity, p.id, rules::rumors::SURVIVAL_RUMOR)) {
        spreader = &p;
        break;
      }
    bool any_paid = false;
    for (const Payee& p : payees) {
      if (!p.paid) continue;
      any_paid = true;
      // The bank is not divided: each paid member's share is worked out from the whole of it. The
      // last two arguments say whether a rumour came true and whether this member is its spreader.
      const auto paid = sv::payout(bank, p.scroll, spreader != nullptr, spreader == &p);
      if (paid.first > 0) grant_gold(store_, p.identity, p.id, paid.first);
      if (paid.second > 0) grant_exp(store_, p.identity, p.id, paid.second);
      logger()->info(
          "character {} is paid the Survival bank of character {}'s run after round {}: {} gold, {} "
          "experience, "
          "{} Reputation{}",
          p.id, who_.character, a.run->won, paid.first, paid.second, cost,
          spreader ? " (doubled by a rumour)" : "");
    }
    // Nobody hears of the win when no member could pay the cost.
    if (any_paid && announced(a.run->won)) a.announced.push_back(sv::win_line(name_, a.run->won, bank));
    if (spreader) a.announced.push_back(sv::rumor_line(spreader->name));
    // The lines are moved out of the payees, so the front entry is spent after this and the loop
    // below starts at the second.
    a.lines = std::move(payees.front().lines);
    a.bag = payees.front().bag;
    for (std::size_t i = 1; i < payees.size(); ++i)
      a.members.push_back({payees[i].identity, payees[i].id, std::move(payees[i].lines), payees[i].bag});
    a.code = sv::CODE_CLAIMED;
    return a;
  }

 private:
  // Looks the record up on each call instead of keeping a reference, since other store calls may
  // move it. The dereference relies on survival_request having found the character.
  Json& record() { return *store_.record(who_.identity, who_.character); }

  // The refusal line of a start at `round`, naming every member of the party on the map
  // that fails the first gate any fails, or nothing when all may take it.
  std::optional<std::string> gate(const Json& c, std::int64_t round, bool fresh) {
    // Holds copies of the leader's record and of each stored member's, so that one test can be run
    // over the whole party.
    std::vector<std::pair<std::string, Json>> party{{name_, c}};
    for (const SurvivalMember& m : who_.party)
      if (const Json* r = m.character == who_.character ? nullptr : store_.peek(m.identity, m.character))
        party.emplace_back(text_field(*r, "name"), *r);
    const auto failing = [&](const auto& fails) {
      std::vector<std::string> names;
      for (const auto& [name, r] : party)
        if (fails(r)) names.push_back(name);
      return names;
    };
    // The gates are asked in a fixed order and the first to fail gives the line. If one member is
    // below the level and another has used up the day's runs, only the level is mentioned.
    if (auto n = failing([](const Json& r) { return int_field(r, "level") < sv::MIN_LEVEL; }); !n.empty())
      return sv::level_line(n);
    // Asked only of a new run that starts above round 1; a run being carried on is not asked
    // again.
    if (fresh && round > 1)
      if (auto n = failing([](const Json& r) { return !sv::junior_done(r); }); !n.empty())
        return sv::junior_line(n);
    if (const auto kind = sv::entry_kind(round, fresh)) {
      const auto& caps = sv::DAILY_RUNS();
      const auto cap = caps.find(std::string(*kind));
      // A kind without an entry in the table has no daily limit.
      if (cap != caps.end()) {
        const double now = store_.now();
        // The cap is the number of runs allowed: with a cap of 2, a member who has made 1 run
        // passes and one who has made 2 is named.
        if (auto n =
                failing([&](const Json& r) { return survival_runs_today(r, *kind, now) >= cap->second; });
            !n.empty())
          return sv::runs_line(n, *kind);
      }
    }
    // Limits new runs by the leader's PC alone, so the line names the leader and not the party.
    if (fresh && pc_runs_today(store_, who_.pc, survival_day(store_.now())) >= sv::PC_DAILY_RUNS())
      return sv::pc_line({name_});
    return std::nullopt;
  }

  // The pack of round `round`'s authored fight, for a character of `c`'s level; false,
  // with the answer a refusal, when it does not build.
  bool roll(SurvivalAnswer& a, const Json& c, std::int64_t round) {
    // Declared outside the try so the log lines can name the fight; it stays 0 when the lookup
    // itself throws.
    std::int64_t fight = 0;
    try {
      fight = sv::fight_for(round);
      a.party = combat::roll_scripted_fight(fight, int_field(c, "level"), random_);
    } catch (const std::exception& e) {
      logger()->error("Survival round {} (fight {}): {}", round, fight, e.what());
      a.party.clear();
    }
    // A thrown error and an empty pack end in the same refusal, because the handler above clears
    // the pack.
    if (!a.party.empty()) return true;
    logger()->error("Survival round {} of character {} is not fought: its fight {} does not build", round,
                    who_.character, fight);
    a.flags = survival_box_flags(a.run);
    a.code = sv::CODE_BUSY;
    return false;
  }

  // Round `round` begun: the run as it stands until the fight's end, and the milestone
  // round's word to everyone.
  SurvivalAnswer begin(SurvivalAnswer a, std::int64_t round) {
    // The flags are cleared because a fight now opens in place of the box.
    a.round = round;
    a.flags = 0;
    if (announced(round)) a.announced.push_back(sv::challenge_line(name_, round));
    logger()->info("character {} fights Survival round {} against {} monsters", who_.character, round,
                   a.party.size());
    return a;
  }

  CharacterStore& store_;
  const SurvivalAsker& who_;
  std::string name_;
  rules::rng::Source* random_;
};

}  // namespace

std::optional<sv::Run> stored_survival_run(const Json& character) {
  const Json* r = field(character, SURVIVAL_RUN_FIELD);
  // A start of 0 or less means no run, as does a value that is not an object.
  if (!r || !r->is_object() || int_field(*r, "start") <= 0) return std::nullopt;
  const Json* full = field(*r, "full");
  return sv::Run{int_field(*r, "start"), int_field(*r, "won"),
                 full && full->is_boolean() && full->get<bool>()};
}

std::uint32_t survival_box_flags(const std::optional<sv::Run>& run) {
  if (!run || run->won <= 0) return 0;
  // Tested before the tier's end, so the last round shows its own flag and not the tier's as well.
  if (run->won >= sv::LAST_ROUND) return sv::FLAG_OFFER | sv::FLAG_LAST;
  const auto tier = sv::tier_of_round(run->won);
  return sv::FLAG_OFFER | (tier && tier->last == run->won ? sv::FLAG_TIER_END : 0);
}

std::optional<std::int64_t> survival_round_fight(const Json& character) {
  const Json* r = field(character, SURVIVAL_ROUND_FIELD);
  // A mark without a positive fight number reads as no round being fought.
  if (!r || !r->is_object() || int_field(*r, "fight") <= 0) return std::nullopt;
  return int_field(*r, "fight");
}

void hold_survival_round(CharacterStore& store, std::string_view identity, std::int64_t character,
                         std::int64_t round, std::int64_t fight) {
  // For a missing character nothing is written; otherwise the mark replaces an earlier one and is
  // saved at once.
  Json* c = store.record(identity, character);
  if (!c) return;
  (*c)[std::string(SURVIVAL_ROUND_FIELD)] = Json{{"round", round}, {"fight", fight}};
  store.save(identity);
}

std::optional<SurvivalAnswer> survival_request(CharacterStore& store, const SurvivalAsker& who,
                                               std::uint32_t action, std::int64_t npc,
                                               rules::rng::Source* random) {
  const Json* c = store.record(who.identity, who.character);
  if (!c) return std::nullopt;
  const Json record = *c;  // the operations below may move the live record
  // The worker gets the copy, so the name and level it reads stay valid while the live record
  // changes under it.
  Work work(store, who, record, random);
  const auto run = stored_survival_run(record);
  // Refusals go from the general to the particular: a follower first, then a running fight or an
  // unknown action, then a missing run. Each of these leaves the record as it was.
  if (who.follower) {
    logger()->info("Survival action {} of character {} refused: it does not lead its party", action,
                   who.character);
    return SurvivalAnswer{run, survival_box_flags(run), sv::CODE_NOT_LEADER};
  }
  const bool fighting = who.busy;
  if (fighting ||
      (action != sv::ACTION_START && action != sv::ACTION_CONTINUE && action != sv::ACTION_CLAIM)) {
    logger()->info("Survival action {} of character {} refused: {}", action, who.character,
                   fighting ? "a fight runs" : "no such action");
    return SurvivalAnswer{run, survival_box_flags(run), sv::CODE_BUSY};
  }
  // Sent on before the test for a run, since a start is the one action that needs none.
  if (action == sv::ACTION_START) return work.start(record, npc);
  if (!run) return SurvivalAnswer{std::nullopt, 0, sv::CODE_NO_RUN};
  return action == sv::ACTION_CONTINUE ? work.go_on(*run) : work.claim(record, *run);
}

std::optional<SurvivalAnswer> survival_round_ended(CharacterStore& store, std::string_view identity,
                                                   std::int64_t character, sv::Run run, std::int64_t round,
                                                   std::uint32_t end,
                                                   const std::vector<SurvivalMember>& beside) {
  Json* c = store.record(identity, character);
  // Cleared before the result is looked at, so each way of ending below saves the record without
  // the mark.
  if (c) c->erase(std::string(SURVIVAL_ROUND_FIELD));  // the round is let go
  if (!c) {
    logger()->info("Survival round {} of character {} ended, but the character is no longer stored", round,
                   character);
    return std::nullopt;
  }
  if (end == combat::END_VICTORY) {
    // The run comes from the caller, as a fresh one is not in the store yet; this win is what
    // first puts it there.
    run.won = round;
    // Winning round 10 marks the Junior test as done for the leader and for those beside it, which
    // later lets them start above round 1.
    if (round == 10) {
      note_survival_junior(store, identity, character);
      for (const SurvivalMember& m : beside) note_survival_junior(store, m.identity, m.character);
    }
    // Looked up again because the Junior notes just above go through the store and may have moved
    // the record.
    keep_run(*store.record(identity, character), run);
    store.save(identity);
    logger()->info("character {} wins Survival round {}: the bank holds {}", character, round,
                   sv::run_bank(run));
    return SurvivalAnswer{run, survival_box_flags(run)};
  }
  if (end == combat::END_DEFEAT || end == combat::END_FLED) {
    // Removing the run also drops its bank, since the bank is worked out from the run and is not
    // stored on its own.
    c->erase(std::string(SURVIVAL_RUN_FIELD));
    store.save(identity);
    logger()->info("character {} {} Survival round {}: the run ends and its bank of {} is lost", character,
                   end == combat::END_FLED ? "flees" : "falls in", round, sv::run_bank(run, run.won));
    return SurvivalAnswer{std::nullopt, 0, sv::CODE_LOST};
  }
  store.save(identity);
  // Reads the stored run, not the one passed in: a carried-on run keeps its last won round, and a
  // fresh run leaves nothing behind. The daily counts noted at the start are not taken back here.
  const auto stood = stored_survival_run(*c);
  logger()->info("Survival round {} of character {} was cancelled: the run stands as it was", round,
                 character);
  return SurvivalAnswer{stood, survival_box_flags(stood)};
}

}  // namespace ks2::server::accounts
