/*
 * Decides whether a character may take a quest or leave its current stage, going by the stored
 * entry and the QuestAsk handed in, then pays and shares the result. An advance passes its gates
 * first, and each refusal returns before advance_quest is called. After that call come errand
 * stones, the party's share, the round pay and the completion's rewards, in that order. The party
 * helpers make one store call for each other member through members_who and answer those for whom
 * it succeeded. Payouts reach the pet, guild and Deific stores through the table of pointers and
 * callbacks that QuestNeighbours wires up.
 */
#include "server/accounts/quests/desk.h"

#include <algorithm>

#include "core/error.h"
#include "core/log.h"
#include "rules/deific/board.h"
#include "rules/deific/rounds.h"
#include "rules/guilds/record.h"
#include "rules/guilds/standing.h"
#include "rules/guilds/store.h"
#include "rules/npcgate.h"
#include "rules/quests/definitions.h"
#include "rules/quests/errands.h"
#include "rules/quests/kinds.h"
#include "rules/quests/picks.h"
#include "rules/quiz.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/character/daily.h"
#include "server/accounts/money/vault.h"
#include "server/accounts/quests/giveup.h"
#include "server/accounts/store/record.h"

namespace ks2::server::accounts {

namespace {

namespace qw = rules::quests;
namespace deific = rules::deific;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.quests");
}

// Whether the entry's current stage is a question stop, and the pick right for it.
std::optional<bool> judged_answer(const Json& entry, std::int64_t stage, std::int64_t answer) {
  // No pick stays empty, which keeps "nothing answered" apart from a wrong answer.
  if (answer == 0) return std::nullopt;
  const Json& parcels = core::member(entry, "parcels");
  // The range test comes before the index: with three parcels, stage 3 makes this false and the
  // element is never read.
  const bool asks = parcels.is_array() && stage >= 0 && stage < static_cast<std::int64_t>(parcels.size()) &&
                    rules::quiz::is_code(parcels[static_cast<std::size_t>(stage)]);
  return asks && rules::quiz::correct(parcels[static_cast<std::size_t>(stage)], Json(answer));
}

// Each of `members` but the character itself, found in the store, for whom `take` (its
// identity, its id) answered true.
template <class Take>
std::vector<std::int64_t> members_who(CharacterStore& store, std::int64_t char_id,
                                      const std::vector<std::int64_t>& members, Take take) {
  // The answer keeps the order of `members`. One the store does not find is skipped without a log
  // line, just as one that `take` turns down.
  std::vector<std::int64_t> took;
  for (const std::int64_t m : members) {
    if (m == char_id) continue;
    const auto found = store.record_by_id(Json(m));
    if (found && take(found->first, m)) took.push_back(m);
  }
  return took;
}

// Character `id`'s entry of quest `quest_id` while it is under way; null otherwise.
const Json* active_entry(CharacterStore& store, std::int64_t id, std::int64_t quest_id) {
  // The pointer reaches into the stored record, so use it before the next call that writes the
  // store, or look it up again afterwards.
  const auto found = store.record_by_id(Json(id));
  const Json* entry = found ? quest_entry(*found->second, quest_id) : nullptr;
  return entry && text_field(*entry, "state") == QUEST_ACTIVE ? entry : nullptr;
}
// False also for a character without an active entry, so a leader who never took the quest or has
// finished it is in step with nobody.
bool on_stage(CharacterStore& store, std::int64_t id, std::int64_t quest_id, std::int64_t stage) {
  const Json* entry = active_entry(store, id, quest_id);
  return entry && int_field(*entry, "stage") == stage;
}

}  // namespace

bool accept_at_npc(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                   std::int64_t quest_id, const QuestAsk& ask, const AcceptArgs& args) {
  // A quest without a definition skips both gates below and is left to accept_quest to judge.
  const std::optional<Json> def = qw::quest_def(quest_id);
  if (def && ask.in_party && qw::is_solo(*def)) {
    logger()->info("quest {} refused for character {}: it must be done alone and it is in a party", quest_id,
                   char_id);
    return false;
  }
  // A quest that comes by itself may be asked for anywhere; any other only from the NPC
  // whose dialogue offers it.
  if (def && !core::truthy(core::member(*def, "auto_accept"))) {
    // Talking to no NPC leaves `offers` null, which is refused like an NPC that lacks the offer.
    // For quest 12 the set must hold the offer "accept" with the argument list {12}.
    const auto offers = ask.npc ? rules::npcgate::offers(*ask.npc) : nullptr;
    if (!offers || !offers->contains(rules::npcgate::Offer("accept", {quest_id}))) {
      logger()->info("quest {} refused for character {}: no NPC it talks to offers it", quest_id, char_id);
      return false;
    }
  }
  return accept_quest(store, identity_hex, char_id, quest_id, args);
}

AdvancePaid advance_at_npc(CharacterStore& store, const PayoutNeighbours& with, std::string_view identity_hex,
                           std::int64_t char_id, std::int64_t quest_id, const QuestAsk& ask,
                           std::int64_t fight, std::int64_t answer) {
  AdvancePaid paid;
  Json* c = store.record(identity_hex, char_id);
  const Json* entry = c ? quest_entry(*c, quest_id) : nullptr;
  if (!entry || text_field(*entry, "state") != QUEST_ACTIVE) {
    logger()->info("quest {} of character {} refused: it is not under way", quest_id, char_id);
    return paid;
  }
  const std::int64_t stage = int_field(*entry, "stage");
  // A copy, because grant_rewards needs the pick at the very end, when advance_quest has already
  // rewritten the entry it stood in.
  const Json pick = core::member(*entry, "pick");
  // Without an NPC there is no rule, so past the refusal below `ask.npc` surely holds a value and
  // may be dereferenced.
  const auto rule = ask.npc ? rules::npcgate::advance_rule(*ask.npc, quest_id, stage) : std::nullopt;
  if (!rule) {
    logger()->info("quest {} stage {} refused: no NPC character {} talks to lets it on", quest_id, stage,
                   char_id);
    return paid;
  }
  // An errand stop, a stage that names its NPC or a Deific round is left only at that NPC.
  const std::optional<Json> def = qw::quest_def(quest_id);
  const Json* def_p = def ? &*def : nullptr;
  // Read before the advance, while the entry still carries the round being left. It also decides
  // further down whether round pay is due. When it is set it takes precedence over the stage's own
  // NPC; when neither names one, an NPC with a matching rule is enough.
  const auto round_at = deific_round_npc(def_p, *entry);
  if (const auto at = round_at ? round_at : stage_npc(quest_id, *entry); at && at != ask.npc) {
    logger()->info("quest {} stage {} refused: it is left at NPC {}, not at NPC {}", quest_id, stage, *at,
                   *ask.npc);
    return paid;
  }
  // On a party errand the leader makes the rounds: a member whose round is the leader's
  // moves with the leader's delivery, not by its own.
  const bool errand = def_p && qw::is_party_errand(*def_p);
  // With leader and member both on stage 2 the member is refused. With the leader on stage 3 and
  // the member on stage 2 the test fails, and the member may deliver by itself to catch up.
  if (errand && ask.in_party && !ask.leads && ask.leader && on_stage(store, *ask.leader, quest_id, stage)) {
    logger()->info("quest {} stage {} of character {} refused: its leader {} makes the rounds", quest_id,
                   stage, char_id, *ask.leader);
    paid.refusal = qw::PARTY_ERRAND_LINE;
    return paid;
  }
  Seen saw;
  if (fight != 0) {
    // The win must be marked at the current stage and also be listed by the rule. A 0 in `fights`
    // stands for whichever fight was won: {0} lets a marked win of fight 7 through, while {5}
    // refuses it.
    if (!dialogue_win_held(*entry, fight) || (!rule->fights.contains(fight) && !rule->fights.contains(0))) {
      logger()->info("quest {} stage {} refused: no win of fight {} that advances it was seen", quest_id,
                     stage, fight);
      return paid;
    }
    saw.won = true;
  } else {
    // One satisfied need is enough, and an empty optional is a need that asks for no item. An
    // empty `plain` list leaves `held` false, so such a stage cannot be left by a plain advance.
    bool held = false;
    for (const auto& need : rule->plain) held = held || !need || count_items(*c, Json(*need)) > 0;
    if (!held) {
      logger()->info(
          "quest {} stage {} refused: {}", quest_id, stage,
          rule->plain.empty() ? "only a fight's win lets it on" : "the item asked for is not held");
      return paid;
    }
  }
  // The client sends the pick, never a verdict; a stop that holds no question takes none.
  saw.answered = judged_answer(*entry, stage, answer);
  const Json before = *entry;  // the advance rewrites the entry
  // `entry` is not to be read after this call; what follows works from `before`, `stage`, `pick`
  // and `round_at`.
  paid.outcome = advance_quest(store, identity_hex, char_id, quest_id, saw);
  // An empty outcome means that the store moved nothing, so no stones, shares or pay may follow.
  if (!paid.outcome) return paid;
  // The errand outcome keeps the character at its stop with a new job, so the stop has not been
  // left and yields no stones yet.
  if (*paid.outcome != AdvanceOutcome::errand)
    land_errand_stones(store, identity_hex, char_id, quest_id, def_p, before);
  // On a party errand the leader makes the rounds: the errand its wrong answer made is the
  // whole party's.
  if (ask.leads && errand) {
    // A wrong answer hands the new stop to the members on `stage`; other outcomes move those
    // members along with the leader. Both helpers take the stage as it was before the advance,
    // since that is where the members still stand.
    paid.members = *paid.outcome == AdvanceOutcome::errand
                       ? share_errand_round(store, identity_hex, char_id, quest_id, stage, ask.party)
                       : carry_errand_round(store, char_id, quest_id, stage, saw.answered, ask.party);
    // The members on the errand that it left on another stop than the leader's.
    const Json* led = active_entry(store, char_id, quest_id);
    // Once the leader's entry is no longer active this is -1, which no stage of 0 or above equals,
    // so members still on the quest that were not moved are listed as out of step. With the leader
    // now at 4, a member at 3 is listed and one already at 4 is not.
    const std::int64_t at = led ? int_field(*led, "stage") : -1;
    for (const std::int64_t m : ask.party)
      if (std::ranges::find(paid.members, m) == paid.members.end() && m != char_id)
        if (const Json* theirs = active_entry(store, m, quest_id);
            theirs && int_field(*theirs, "stage") != at)
          paid.out_of_step.push_back(m);
  }
  // Paid whatever the outcome was, since a round was left either way. This goes to the mover
  // alone; the party is handed the next round below, not this pay.
  if (round_at) paid.round = pay_deific_round(store, with, identity_hex, char_id, quest_id, def_p);
  // Has to follow the advance, because the round to share is read back from the mover's entry as
  // the advance left it. A completed quest has no next round to hand on.
  if (*paid.outcome == AdvanceOutcome::advanced && def_p && core::member(*def_p, "deific").is_object())
    share_deific_round(store, identity_hex, char_id, quest_id, ask.party);
  if (*paid.outcome == AdvanceOutcome::completed) {
    count_completion(store, identity_hex, char_id, quest_id, def_p);
    paid.reward = grant_rewards(store, with, identity_hex, char_id, quest_id, pick);
    logger()->info(
        "quest {} done by character {}: {} exp, {} gold, {} contribution and {} Deific points paid", quest_id,
        char_id, paid.reward->exp, paid.reward->gold, paid.reward->contribution, paid.reward->deific_points);
  }
  return paid;
}

std::vector<std::int64_t> note_dialogue_win(CharacterStore& store, std::string_view identity_hex,
                                            std::int64_t char_id, std::int64_t fight) {
  std::vector<std::int64_t> marked;
  Json* c = store.record(identity_hex, char_id);
  if (!c || fight == 0) return marked;
  // Items are gathered during the loop and handed over after the save, so no add_item writes the
  // store while `entry` still points into the record.
  rules::npcgate::Gifts due;
  for (const auto& [quest, gifts] : rules::npcgate::fight_wins(fight)) {
    // An entry holds one mark, and a win of another fight replaces it. Winning fight 7 at stage 2
    // stores fight 7 with stage 2; when the entry reaches stage 3 the mark no longer counts,
    // though nothing erases it.
    Json* entry = quest_entry(*c, quest);
    if (!entry || text_field(*entry, "state") != QUEST_ACTIVE) continue;
    // The win page's items go with the first win at the stage, not with every one after it.
    if (!dialogue_win_held(*entry, fight)) due.insert(due.end(), gifts.begin(), gifts.end());
    (*entry)["won"] = Json{{"fight", fight}, {"stage", int_field(*entry, "stage")}};
    marked.push_back(quest);
  }
  if (!marked.empty()) {
    // One save covers the marks of all the quests, and it comes before the items are handed over.
    store.save(identity_hex);
    logger()->info("character {} won dialogue fight {}: marked on quests {}", char_id, fight,
                   core::Json(marked).dump());
  }
  // Into the bag, or the owed-item queue when it is full (told at the next entry).
  for (const auto& [type, qty] : due) {
    // A failed hand-over is logged and the loop goes on to the next item; the marks stay as saved.
    if (!handed(add_item(store, identity_hex, char_id, type, qty)))
      logger()->warn("character {}: item {} x{} of dialogue fight {}'s win page was not handed over", char_id,
                     type, qty, fight);
  }
  return marked;
}

bool dialogue_win_held(const Json& entry, std::int64_t fight) {
  // A mark without a stage reads as -1 and so matches no stage of 0 or above. Fight 0 means "no
  // fight" to the callers and is never held.
  const Json& won = core::member(entry, "won");
  return won.is_object() && fight != 0 && int_field(won, "fight") == fight &&
         int_field(won, "stage", -1) == int_field(entry, "stage");
}

std::optional<std::int64_t> deific_round_npc(const Json* def, const Json& entry) {
  // An empty round object counts as no round, and a round left on an entry whose definition has no
  // Deific block is ignored.
  const Json& rnd = core::member(entry, "deific");
  if (!def || !core::member(*def, "deific").is_object() || !rnd.is_object() || rnd.empty())
    return std::nullopt;
  return deific::talk_npc(def, &rnd);
}

void land_errand_stones(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                        std::int64_t quest_id, const Json* def, const Json& before) {
  if (!def) return;
  const Json& route = core::member(before, "route");
  // The stop just left, not the one the entry stands on now. With a route of three stops, stages 0
  // to 2 may roll and stage 3 returns.
  const std::int64_t stage = int_field(before, "stage");
  // Only a stop of the run yields them; the talk after the last stop does not.
  if (!route.is_array() || stage < 0 || stage >= static_cast<std::int64_t>(route.size())) return;
  // Rolled on the entry as it stood before the advance; zero or less means that no stones land at
  // this stop.
  const std::int64_t qty = qw::roll_stone(*def, before, store.services().rng);
  if (qty <= 0) return;
  const Json& block = core::member(core::member(*def, "errand"), "stone");
  const std::int64_t item = integer_of(core::member(block, "item")).value_or(0);
  // Marked before the hand-over, so the run counts as having yielded its stones even when add_item
  // then fails or the definition names no item.
  note_errand_stone(store, identity_hex, char_id, quest_id, qty);
  if (item == 0 || !handed(add_item(store, identity_hex, char_id, item, qty))) {
    logger()->warn("character {}: the {} stones of quest {}'s errand (item {}) were not handed over", char_id,
                   qty, quest_id, item);
    return;
  }
  logger()->info("character {}: quest {}'s errand stones land at stop {}: {} x item {}", char_id, quest_id,
                 stage, qty, item);
}

void count_completion(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                      std::int64_t quest_id, const Json* def) {
  if (!def) return;
  // The seal and the daily count are independent, so one completion can add to both. A spec that
  // is no object, or an empty one, means the quest makes no seal.
  const Json seal = qw::seal_spec(*def);
  if (seal.is_object() && !seal.empty()) {
    const std::int64_t today = note_seal(store, identity_hex, char_id);
    logger()->info("character {} made seal {} of the day (quest {})", char_id, today, quest_id);
  }
  // A daily quest counted at its accept is not counted again.
  if (integer_of(core::member(*def, "daily")).value_or(0) != 0 && text_field(*def, "daily_at") != "accept")
    note_daily(store, identity_hex, char_id, quest_id);
}

std::vector<std::int64_t> share_deific_round(CharacterStore& store, std::string_view identity_hex,
                                             std::int64_t char_id, std::int64_t quest_id,
                                             const std::vector<std::int64_t>& members) {
  Json* c = store.record(identity_hex, char_id);
  const Json* entry = c ? quest_entry(*c, quest_id) : nullptr;
  if (!entry || !core::member(*entry, "deific").is_object()) return {};
  // Copied, because setting the round on each member writes the store while this value is still
  // being handed out.
  const Json rnd = (*entry)["deific"];
  std::vector<std::int64_t> took =
      members_who(store, char_id, members, [&](const std::string& identity, std::int64_t m) {
        return set_deific_round(store, identity, m, quest_id, rnd);
      });
  if (!took.empty())
    logger()->info("character {}'s Deific round of quest {} taken by its party: {}", char_id, quest_id,
                   Json(took).dump());
  return took;
}

std::vector<std::int64_t> accept_for_party(CharacterStore& store, std::string_view identity_hex,
                                           std::int64_t char_id, std::int64_t quest_id,
                                           const std::vector<std::int64_t>& members, rules::rng::Source* rng,
                                           std::optional<double> opening, std::string_view pc) {
  const std::optional<Json> def = qw::quest_def(quest_id);
  if (!def || !core::truthy(core::member(*def, "party_accept"))) return {};
  Json* c = store.record(identity_hex, char_id);
  // The character's own accept must have gone through first: its active entry is the source of the
  // rolls, and without one nobody else is given the quest.
  const Json* entry = c ? quest_entry(*c, quest_id) : nullptr;
  if (!entry || text_field(*entry, "state") != QUEST_ACTIVE) return {};
  const Json rolled = *entry;  // the members' accepts write the store
  // A key missing from the taker's entry stays unset in the arguments, and accept_quest then makes
  // that roll itself for each member.
  const auto roll = [&](const char* key) -> std::optional<Json> {
    const Json& v = core::member(rolled, key);
    return v.is_null() ? std::nullopt : std::optional<Json>(v);
  };
  AcceptArgs args{.pick = roll("pick"),
                  .treasure = roll("treasure"),
                  .fetch = roll("fetch"),
                  .hunt = roll("hunt"),
                  .deific = roll("deific"),
                  .rng = rng};
  // The run travels as one object. Parcels are added only beside a route, as they are matched to
  // its stops by index; parcels without a route are not passed on.
  if (const auto route = roll("route")) {
    Json run{{"route", *route}};
    if (const auto parcels = roll("parcels")) run["parcels"] = *parcels;
    args.errand = std::move(run);
  }
  // The three steps depend on their order: the finished entry has to go before the accept, and the
  // stamp needs the new entry that the accept creates. A refused member is not stamped and is left
  // out of the answer.
  std::vector<std::int64_t> took =
      members_who(store, char_id, members, [&](const std::string& identity, std::int64_t m) {
        // A member who finished the event quest in an earlier opening is offered it afresh,
        // as the taker was; the new entry is stamped with this opening.
        if (opening) clear_past_opening(store, identity, m, quest_id, *opening);
        if (!accept_quest(store, identity, m, quest_id, args)) return false;
        if (opening) mark_quest_opening(store, identity, m, quest_id, *opening, pc);
        return true;
      });
  if (!took.empty())
    logger()->info("quest {} taken by character {} for its party too: {}", quest_id, char_id,
                   Json(took).dump());
  return took;
}

std::vector<std::int64_t> share_errand_round(CharacterStore& store, std::string_view identity_hex,
                                             std::int64_t char_id, std::int64_t quest_id, std::int64_t stage,
                                             const std::vector<std::int64_t>& members) {
  Json* c = store.record(identity_hex, char_id);
  const Json* entry = c ? quest_entry(*c, quest_id) : nullptr;
  if (!entry) return {};
  // Read after the leader's advance, so these lists already hold the new stop. Both are indexed by
  // `stage`, hence the check against the shorter one: four stops with three parcels give nothing
  // at stage 3.
  const Json& route = core::member(*entry, "route");
  const Json& parcels = core::member(*entry, "parcels");
  if (!route.is_array() || !parcels.is_array() || stage < 0 ||
      stage >= static_cast<std::int64_t>(std::min(route.size(), parcels.size())))
    return {};
  // Taken out as plain numbers before the first member is written, so the callback needs nothing
  // from the leader's entry. A value that is no integer becomes 0.
  const std::int64_t stop = integer_of(route[static_cast<std::size_t>(stage)]).value_or(0);
  const std::int64_t parcel = integer_of(parcels[static_cast<std::size_t>(stage)]).value_or(0);
  return members_who(store, char_id, members, [&](const std::string& identity, std::int64_t m) {
    return adopt_errand_round(store, identity, m, quest_id, stage, stop, parcel);
  });
}

std::vector<std::int64_t> carry_errand_round(CharacterStore& store, std::int64_t char_id,
                                             std::int64_t quest_id, std::int64_t stage,
                                             std::optional<bool> answered,
                                             const std::vector<std::int64_t>& members) {
  // A member on another stage is passed over, as the leader's delivery was not for its stop. The
  // verdict is the leader's, not judged again, and a member counts as moved on whatever outcome
  // its advance gives.
  std::vector<std::int64_t> moved =
      members_who(store, char_id, members, [&](const std::string& identity, std::int64_t m) {
        Json* c = store.record(identity, m);
        const Json* entry = c ? quest_entry(*c, quest_id) : nullptr;
        if (!entry || text_field(*entry, "state") != QUEST_ACTIVE || int_field(*entry, "stage") != stage)
          return false;
        return advance_quest(store, identity, m, quest_id, Seen{.answered = answered, .carried = true})
            .has_value();
      });
  if (!moved.empty())
    logger()->info("character {}'s delivery on quest {} stage {} carried its party: {}", char_id, quest_id,
                   stage, Json(moved).dump());
  return moved;
}

std::optional<std::string> quest_event(std::int64_t quest_id) {
  const std::optional<Json> def = qw::quest_def(quest_id);
  if (!def || !core::truthy(core::member(*def, "event"))) return std::nullopt;
  const rules::npcgate::Offer accept("accept", {quest_id});
  // Kept in a local so that the same index serves the whole loop.
  const rules::npcgate::IndexPtr idx = rules::npcgate::index();
  // The first match in the index's order wins. An NPC that offers the quest but has no event is
  // passed over, so it cannot hide one that belongs to an event.
  for (const auto& [npc, rec] : idx->npcs)
    if (!rec.event.empty() && rec.offers.contains(accept)) return rec.event;
  return std::nullopt;
}

RewardResult pay_deific_round(CharacterStore& store, const PayoutNeighbours& with,
                              std::string_view identity_hex, std::int64_t char_id, std::int64_t quest_id,
                              const Json* def) {
  const Json* c = store.record(identity_hex, char_id);
  // Must be worked out before the round is noted, as it compares the rounds already left today.
  // With two doubled rounds, counts 0 and 1 pay double and count 2 does not; noting first would
  // double just one round. A missing record is never doubled.
  const bool doubled = c && deific_rounds_today(*c, store.now()) < deific::doubled_rounds(def);
  const std::int64_t today = note_deific_round(store, identity_hex, char_id);
  RewardResult paid =
      pay_rewards(store, with, identity_hex, char_id, quest_id, deific::round_rewards(def, doubled));
  logger()->info("Deific round {} of the day left by character {}{}: {} exp, {} contribution, {} talent",
                 today, char_id, doubled ? " (paid double)" : "", paid.exp, paid.contribution, paid.talent);
  return paid;
}

QuestNeighbours::QuestNeighbours(CharacterStore& store, rules::deific::Board* board,
                                 rules::guilds::GuildStore* guilds)
    : contribution_(store), pet_exp_(store) {
  // These pointers lead to members of this same object, and the guild callback captures `this`.
  // That is why copying is deleted, and why the object must outlive each payout made through
  // with().
  with_.contribution = &contribution_;
  with_.pet_exp = &pet_exp_;
  with_.rounds = &rounds_;
  // Without a board the callback stays unset. With one, the board is captured as a bare pointer
  // and must live as long as the callback may be called.
  if (board) {
    with_.deific_points = [board](std::string_view identity, std::int64_t char_id, std::string_view name,
                                  std::int64_t points) {
      // A failed write must not break off the payout halfway, so the error ends here and the
      // answer comes from the board's place_of instead.
      try {
        return board->add_points(identity, char_id, name, points);
      } catch (const core::IoError& e) {
        logger()->error(
            "the Deific board could not be written ({}); {} points of character {} wait for its next write",
            e.what(), points, char_id);
        return board->place_of(char_id).first;
      }
    };
  }
  if (guilds) {
    with_.guild_exp = [this, guilds](const Json& c, std::int64_t amount) -> std::optional<std::int64_t> {
      rules::guilds::Character ch = rules::guilds::character_of(c);
      // Replaces whatever guild character_of filled in, so the EXP goes to the guild that
      // bank_guild_of finds in the guild store.
      ch.guild = bank_guild_of(*guilds, c);
      const auto g = rules::guilds::grant_exp(*guilds, ch, amount);
      // Nothing granted leaves guild_paid_ as it was. After several grants it holds the guild of
      // the last one.
      if (!g) return std::nullopt;
      logger()->info("{} Guild EXP for {} ({} now) from character {}", amount, g->name, g->exp, ch.id);
      guild_paid_ = g->id;
      return g->id;
    };
    // A step of the character store's save cycle, which may run after the guild store ended (a
    // stop): the store's end wrote what it held, and the step has nothing left to write.
    with_.flush_guilds = [guilds, alive = guilds->alive()] {
      // Has to come before `guilds` is touched, since that pointer dangles once the guild store
      // has ended.
      if (alive.expired()) return;
      // A false answer becomes an exception, so the save cycle that runs this step learns that the
      // guild data was not written.
      if (!guilds->flush())
        throw core::IoError("guilds.json could not be written; it is tried again at its next save", 0);
    };
  }
}

}  // namespace ks2::server::accounts
