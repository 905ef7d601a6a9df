// The quest log's requests on the stored log: the table asked for (0x04/0x31: the
// snapshot, the picks and the treasure spots, always read from the store), an accept or an
// advance through the talked-to NPC's dialogue (0x04/0x32) on server/accounts/quests/desk,
// judged from what the server saw (the NPC in reach of the held spot, the party the world
// record holds, the stored bag, a dialogue fight's win marked on the log) and answered with
// the table as the store then holds it (a refusal: as it stands), the receipts of what an
// advance paid (a seal, a daily quest's completion, an errand's stones and the Deific round
// the party's other members in play take are the quest desk's), the week's Deific board when points went onto
// it and the guild state of each member in play when Guild EXP moved. A quest the party takes together
// taken by one member is taken by the other members in play (a member in a fight left out)
// with its rolls, and a party errand's
// leader answering wrong sends them on its new errand, its delivery carrying them along: each told
// its own table (a member in step with its leader delivering by itself is refused with the
// quest rules' PARTY_ERRAND_LINE, the members out of step with the leader's delivery told
// PARTY_STEP_LINE, both on System lines). An event quest
// is stamped with the live opening of its event at the accept, and one finished in an earlier
// opening is struck off before the table is read or the quest accepted (for each member a
// party accept takes it for too), so the event offers it afresh. And the give-up (0x04/0x47):
// the character store's quit (quest_giveup), refused in a fight, answered with the fresh snapshot and the
// quit answer (0x04/0x48: the quest and the quit code, whose line the quest rules hold).
//
// The content sync (0x13: the NPC file and the synced data files the program read at
// start-up, `Context::content`) answers whether the client's copy is current, else the
// file in parts; served at the roster and in the world.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/log.h"
#include "proto/requests/quest.h"
#include "proto/wire.h"
#include "rules/deific/board.h"
#include "rules/events/table.h"
#include "rules/guilds/records.h"
#include "rules/guilds/store.h"
#include "rules/lang/lang.h"
#include "rules/npcsync.h"
#include "rules/quests/definitions.h"
#include "rules/quests/kinds.h"
#include "rules/quests/wire.h"
#include "server/accounts/quests/desk.h"
#include "server/accounts/quests/giveup.h"
#include "server/accounts/store/record.h"
#include "server/serve/entry.h"
#include "server/serve/handlers/families.h"
#include "server/serve/handlers/guild_life.h"
#include "server/serve/handlers/quest_steps.h"
#include "server/talkgate.h"
#include "server/world/chat.h"

namespace ks2::server::serve {

namespace {

namespace qw = rules::quests;
using core::Json;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.serve");
}

Answer quit_answer(std::uint32_t quest, std::uint32_t code) {
  return {qw::OP_QUEST, qw::SUB_QUEST_QUIT_ANSWER, core::ByteWriter().u32(quest).u32(code).take()};
}

std::string quest_name(std::int64_t quest) {
  const std::optional<Json> def = qw::quest_def(quest);
  if (def && def->contains("name") && (*def)["name"].is_string()) return (*def)["name"].get<std::string>();
  return "quest " + std::to_string(quest);
}

Json stored_log(Context& ctx, const Session& s) {
  Json log = Json::object();
  for (auto& [id, entry] : accounts::quest_state(ctx.characters, s.identity, *s.character))
    log[std::to_string(id)] = std::move(entry);
  return log;
}

// The snapshot, the picks and the treasure spots of the log `entries`.
void send_table(Context& ctx, const Json& entries) {
  ctx.out.send(qw::OP_QUEST, qw::SUB_QUEST_STATE, qw::snapshot_body(entries));
  ctx.out.send(qw::OP_QUEST, qw::SUB_QUEST_PICKS, qw::picks_body(entries));
  ctx.out.send(qw::OP_QUEST, qw::SUB_QUEST_TREASURE, qw::treasure_body(entries));
}

// The start of the live opening of the event an event quest belongs to; nothing while that
// event is closed, and for any other quest. The opening tells one opening from another.
std::optional<double> live_opening(std::int64_t quest) {
  const std::optional<std::string> key = accounts::quest_event(quest);
  if (!key) return std::nullopt;
  const auto events = rules::events::events();
  const auto it = events->find(*key);
  if (it == events->end()) return std::nullopt;
  const auto open = talkgate::event_window(*it, std::nullopt);
  return open ? std::optional<double>(open->first) : std::nullopt;
}

// Every event quest the character finished in another opening of its event than the live
// one struck off its log, so that the event offers it afresh. Inside the loop.
void offer_event_quests_afresh(Context& ctx, const Session& s) {
  const Json* c = ctx.characters.record(s.identity, *s.character);
  if (!c) return;
  const Json& log = core::member(*c, "quests");
  if (!log.is_object()) return;
  std::vector<std::int64_t> done;
  for (const auto& [key, entry] : log.items()) {
    const std::optional<std::int64_t> quest = accounts::integer_of(Json(key));
    if (quest && accounts::text_field(entry, "state") == accounts::QUEST_DONE) done.push_back(*quest);
  }
  for (const std::int64_t quest : done)
    if (const std::optional<double> open = live_opening(quest))
      accounts::clear_past_opening(ctx.characters, s.identity, *s.character, quest, *open);
}

void table(Session& s, Context& ctx) {
  send_table(ctx, ctx.call([&] {
    settle_quest_bag(ctx, s);  // a needed item gone another way sends its quest back
    offer_event_quests_afresh(ctx, s);
    return stored_log(ctx, s);
  }));
  ctx.out.send(ctx.call([&] { return forging_state(ctx, s); }));
}

// What the server saw of the character: the NPC talked to in reach of the held spot (the
// talk stands anywhere with the gate off) and the party the world record holds it in. A
// member standing in a fight is no member the step carries, as one out of play is not: its
// log and bag are the fight's until it is over (its quests are not given up there either),
// so it is neither handed the quest, its rounds nor its errand's stops, and catches up on
// its own once the fight is over.
accounts::QuestAsk seen(const Session& s, Context& ctx) {
  const combat::ConnView view = ctx.view(s);
  accounts::QuestAsk ask{.npc = talkgate::enforced() ? ctx.gate.talking_to(view) : view.talk};
  if (ctx.players) {
    ctx.call([&] {
      const world::Player* p = ctx.players->find(*s.character);
      ask.in_party = p && p->party.has_value();
      ask.leads = ask.in_party && *p->party == p->character;
      if (ask.in_party) ask.leader = *p->party;
      // The others take the Deific round the character's advance rolls.
      if (ask.in_party)
        for (const std::int64_t m : ctx.players->in_party(*p->party)) {
          if (m == *s.character) continue;
          if (const world::Player* o = ctx.players->find(m); o && o->fight) {
            logger()->info("character {} of the party of character {} fights: the quest step leaves it out",
                           m, *s.character);
            continue;
          }
          ask.party.push_back(m);
        }
    });
  }
  return ask;
}

// The guild state of each member in play of `guild`, as each sees it: the others' left for
// their connections, the session's own answered.
std::optional<Answer> tell_guild(Session& s, Context& ctx, std::int64_t guild) {
  std::optional<Answer> mine;
  if (!ctx.stores.guilds) return mine;
  const auto g = rules::guilds::get(*ctx.stores.guilds, guild);
  if (!g) return mine;
  for (const auto& m : g->members) {
    const bool own = m.id == *s.character;
    if (!own && !(ctx.players && ctx.players->find(m.id))) continue;
    Answer a{proto::OP_GUILD, proto::SUB_GUILD_STATE,
             rules::guilds::state_body(
                 rules::guilds::state_of(*ctx.stores.guilds, guild, m.id, std::nullopt, &ctx.random))};
    if (own)
      mine = std::move(a);
    else
      ctx.players->push(m.id, std::move(a));
  }
  return mine;
}

// The gold the stored character holds (0 for one the store lacks).
std::int64_t purse_of(Context& ctx, std::string_view identity, std::int64_t id) {
  const Json* c = ctx.characters.peek(identity, id);
  return c ? accounts::int_field(*c, "gold") : 0;
}

void act(Session& s, Context& ctx, const proto::requests::QuestAction& asked) {
  const std::uint32_t quest = asked.quest, action = asked.action;
  const std::uint32_t fight = asked.fight, answer = asked.answer;
  if (action != qw::ACTION_ACCEPT && action != qw::ACTION_ADVANCE) {
    logger()->info("quest {}: action {} is not one the server plays; the table is sent as it is", quest,
                   action);
    table(s, ctx);
    return;
  }
  const accounts::QuestAsk ask = seen(s, ctx);
  accounts::AdvancePaid paid;
  bool told_board = false;
  std::optional<Answer> guild;
  std::vector<Answer> steps;          // what the left stage pays besides the completion
  std::vector<std::int64_t> members;  // the other members whose log the request changed
  Json entries;
  // The purse before the request: a pay that moved it is told at once, so that the bag's
  // figure never lags the gold the store holds.
  std::int64_t gold_before = 0;
  std::optional<Answer> gold;
  ctx.call([&] {
    gold_before = purse_of(ctx, s.identity, *s.character);
    if (action == qw::ACTION_ACCEPT) {
      offer_event_quests_afresh(ctx, s);
      // What the accept rolls, it rolls with the server's random source.
      const accounts::AcceptArgs args{.rng = &ctx.random};
      if (accounts::accept_at_npc(ctx.characters, s.identity, *s.character, quest, ask, args)) {
        logger()->info("quest {} accepted by character {}", quest, *s.character);
        const std::optional<double> open = live_opening(quest);
        // An event quest is stamped with the opening it was taken in and the address it was
        // taken from (an opening's runs are counted by it).
        if (open)
          accounts::mark_quest_opening(ctx.characters, s.identity, *s.character, quest, *open, s.peer);
        // A quest the party takes together is the other members' too, with these rolls (and,
        // for an event quest, offered afresh to a member who finished it in an earlier opening).
        members = accounts::accept_for_party(ctx.characters, s.identity, *s.character, quest, ask.party,
                                             &ctx.random, open, s.peer);
      }
    } else {
      accounts::QuestNeighbours with(ctx.characters, ctx.stores.deific, ctx.stores.guilds);
      // A timed guild quest's run ends with its last stage: counted on the Titan board.
      const std::optional<double> run_from = titan_run_start(ctx, s.identity, *s.character, quest);
      const Json before = quest_before(ctx, s, quest);
      paid = accounts::advance_at_npc(ctx.characters, with.with(), s.identity, *s.character, quest, ask,
                                      fight, answer);
      steps = stage_pay(ctx, with.with(), s, quest, before, paid.outcome);
      if (run_from && paid.outcome == accounts::AdvanceOutcome::completed)
        titan_run_done(ctx, s.identity, *s.character, quest, *run_from);
      told_board = paid.reward && paid.reward->deific_points != 0 && ctx.stores.deific;
      if (const auto paid_to = with.guild_paid()) guild = tell_guild(s, ctx, *paid_to);
      members = paid.members;
      // A party errand's members the leader's delivery left behind make their own rounds.
      if (ctx.players)
        for (const std::int64_t m : paid.out_of_step)
          ctx.players->push(m, world::chat::system_line(qw::PARTY_STEP_LINE));
    }
    entries = stored_log(ctx, s);
    if (purse_of(ctx, s.identity, *s.character) != gold_before)
      gold = gold_figure(ctx, s.identity, *s.character);
    // Each member whose log changed sees its own table, and its purse as the pay left it.
    for (const std::int64_t m : members)
      if (const auto found = ctx.characters.record_by_id(Json(m)); found && ctx.players) {
        for (Answer& a : quest_table(ctx.characters, found->first, m)) ctx.players->push(m, std::move(a));
        ctx.players->push(m, gold_figure(ctx, found->first, m));
      }
  });
  send_table(ctx, entries);
  ctx.out.send(ctx.call([&] { return forging_state(ctx, s); }));
  if (paid.refusal) ctx.out.send(world::chat::system_line(*paid.refusal));
  if (paid.round)
    ctx.out.send(qw::OP_QUEST, qw::SUB_QUEST_REWARD, qw::reward_body(quest, paid.round->to_json()));
  if (paid.reward) {
    const Json receipt = paid.reward->to_json();
    ctx.out.send(qw::OP_QUEST, qw::SUB_QUEST_REWARD, qw::reward_body(quest, receipt));
    // The rolls marked for announcing, told to everyone in play.
    ctx.call([&] { tell_finds(ctx.characters, ctx.players, s.identity, *s.character, *paid.reward); });
  }
  // The purse the pay moved, after its receipt.
  if (gold) ctx.out.send(std::move(*gold));
  ctx.out.send(std::move(steps));
  // The week's board as it stands now, so that the character's new points show.
  if (told_board) {
    ctx.out.send(proto::OP_WORLD, proto::SUB_DEIFIC_BOARD,
                 ctx.call([&] { return ctx.stores.deific->body(*s.character); }));
  }
  if (guild) ctx.out.send(std::move(*guild));
}

// The synced file of that name the program read at start-up; nothing for none.
const std::string* content_file(Context& ctx, const std::string& name) {
  if (!ctx.content) return nullptr;
  const auto it = ctx.content->find(name);
  return it == ctx.content->end() ? nullptr : &it->second;
}

// The client's digest of the NPC file: the answer that its copy is current, else the file
// in parts.
void have(Session&, Context& ctx, const std::string& digest) {
  namespace sync = rules::npcsync;
  const std::string* raw = content_file(ctx, "npcs.json");
  if (!raw) return;
  const bool current = digest == sync::digest(*raw);
  for (core::Bytes& b : sync::data_bodies(*raw, current))
    ctx.out.send(sync::OP_CONTENT, sync::SUB_DATA, std::move(b));
}

// The client's name and digest of a named file: the same for that file.
void have_file(Session&, Context& ctx, const std::pair<std::string, std::string>& asked) {
  namespace sync = rules::npcsync;
  const auto& [name, held] = asked;
  const std::string* raw = name.empty() || !sync::served(name) ? nullptr : content_file(ctx, name);
  // An overlay of a language this server has no translation of goes out with nothing
  // translated, so that a translation taken off the server empties the player's copy.
  static const std::string empty_overlay = "{}";
  if (!raw && !name.empty() && rules::lang::is_overlay_name(name)) raw = &empty_overlay;
  if (!raw) {
    logger()->info("content file \"{}\" is not one this server serves; nothing is sent", name);
    return;
  }
  for (core::Bytes& b : sync::file_bodies(name, *raw, held == sync::digest(*raw)))
    ctx.out.send(sync::OP_CONTENT, sync::SUB_FILE, std::move(b));
}

void quit(Session& s, Context& ctx, const proto::requests::QuestQuit& asked) {
  const std::uint32_t quest = asked.quest;
  std::uint32_t code = qw::QUIT_IN_BATTLE;
  Json entries = ctx.call([&] {
    if (!s.fight) code = accounts::quit_quest(ctx.characters, s.identity, *s.character, quest);
    return stored_log(ctx, s);
  });
  logger()->info("character {} gives quest {} up: {}", *s.character, quest,
                 qw::quit_line(code, quest_name(quest)));
  // The table as the store reports it (a finished streak keeps its round), with the picks
  // and spots behind it, so the given-up quest's marks go too; then the answer.
  send_table(ctx, entries);
  ctx.out.send(quit_answer(quest, code));
}

// A give-up too short to read is told the quest is not under way; nothing else is answered.
std::vector<Answer> quit_refusal(Routed why, const Request&) {
  if (why != Routed::SHORT) return {};
  return {quit_answer(0, qw::QUIT_NOT_ACTIVE)};
}

}  // namespace

std::span<const Row> quest_rows() {
  namespace rq = proto::requests;
  namespace sync = rules::npcsync;
  static const Row ROWS[] = {
      {qw::OP_QUEST, qw::SUB_QUEST_QUIT, by<rq::read_quest_quit, quit>, Stage::World, quit_refusal},
      {qw::OP_QUEST, qw::SUB_QUEST_REQUEST, bodiless<table>, Stage::World},
      {qw::OP_QUEST, qw::SUB_QUEST_ACTION, by<rq::read_quest_action, act>, Stage::World},
      {sync::OP_CONTENT, sync::SUB_HAVE, by<sync::parse_have, have>, Stage::Roster, nullptr, READS_ONLY,
       nullptr, Stage::World},
      {sync::OP_CONTENT, sync::SUB_HAVE_FILE, by<sync::parse_have_file, have_file>, Stage::Roster, nullptr,
       READS_ONLY, nullptr, Stage::World},
  };
  return ROWS;
}

}  // namespace ks2::server::serve
