#include "tools/devserver/quests.h"

#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "proto/wire.h"
#include "rules/common/table_value.h"
#include "rules/npcgate.h"
#include "rules/quests/kinds.h"
#include "rules/quests/wire.h"
#include "rules/quiz.h"
#include "server/accounts/bag_counts.h"
#include "server/accounts/pet_exp_seam.h"
#include "server/accounts/quest_advance.h"
#include "server/accounts/quest_payout.h"
#include "server/accounts/record.h"
#include "server/accounts/redeem.h"
#include "tools/devserver/deific.h"
#include "tools/devserver/guild.h"

namespace ks2::devserver {

namespace ns = proto;
namespace qw = rules::quests;
namespace sa = server::accounts;
namespace tv = rules::table_value;
using core::Json;

namespace {

auto logger() {
  return core::log::get("ks2.devserver");
}

// The route of the development errand: Elder Maren, then Gossip Lin; the first stop wants
// a bought parcel (the errand's first "buy" item), the second asks a question.
constexpr std::int64_t ROUTE[] = {9001, 154};

Json stored_log(sa::CharacterStore& store, const StoredCharacter& who) {
  Json log = Json::object();
  for (auto& [id, entry] : sa::quest_state(store, who.identity, who.id))
    log[std::to_string(id)] = std::move(entry);
  return log;
}

// A quest's Deific points onto the week's board: the character's points this week. A board
// that cannot be written keeps the points for its next write; the payout goes on.
std::int64_t add_deific(rules::deific::Board& board, std::string_view identity, std::int64_t char_id,
                        std::string_view name, std::int64_t points) {
  try {
    return board.add_points(identity, char_id, name, points);
  } catch (const core::IoError& e) {
    logger()->error(
        "the Deific board could not be written ({}); {} points of character {} wait for its next write",
        e.what(), points, char_id);
    return board.place_of(char_id).first;
  }
}

}  // namespace

QuestBook::QuestBook(const std::filesystem::path& dir) {
  const auto path = dir / "data" / "quests.json";
  try {
    defs_ = qw::parse_defs(core::read_file(path));
  } catch (const core::Error& e) {
    logger()->warn("{} does not read ({}): no quests are played", path.string(), e.what());
  }
}

void QuestBook::attach(ServerCore& core, StoredCharacter who) {
  core_ = &core;
  who_ = std::move(who);
  fighting_ = 0;
  won_.reset();
  core.call([&] {
    sa::CharacterStore& store = core.characters();
    Json* c = store.record(who_.identity, who_.id);
    if (!c || sa::quest_entry(*c, FIRST_QUEST) || !qw::quest_def(defs_, FIRST_QUEST)) return;
    // The first entry: the first quest is under way.
    if (sa::accept_quest(store, who_.identity, who_.id, FIRST_QUEST)) {
      logger()->info("quest {} is under way for character {}", FIRST_QUEST, who_.id);
    }
  });
}

std::vector<Reply> QuestBook::table() const {
  const Json entries =
      core_ ? core_->call([&] { return stored_log(core_->characters(), who_); }) : Json::object();
  return {Reply{qw::OP_QUEST, qw::SUB_QUEST_STATE, qw::snapshot_body(entries)},
          Reply{qw::OP_QUEST, qw::SUB_QUEST_PICKS, qw::picks_body(entries)},
          Reply{qw::OP_QUEST, qw::SUB_QUEST_TREASURE, qw::treasure_body(entries)}};
}

void QuestBook::fighting(std::uint32_t fight) {
  fighting_ = fight;
  won_.reset();
}

void QuestBook::fight_won() {
  won_ = fighting_;
}

sa::AcceptArgs QuestBook::rolls(const Json& def) const {
  sa::AcceptArgs args;
  if (const Json& pick = core::member(def, "pick"); pick.is_object()) {
    const Json& npcs = core::member(pick, "npcs");
    const std::int64_t show = tv::integer_part(core::member(pick, "show")).value_or(3);
    Json suspects = Json::array();
    if (npcs.is_array()) {
      for (std::size_t i = 0; i < npcs.size() && static_cast<std::int64_t>(i) < show; ++i)
        suspects.push_back(npcs[i]);
    }
    if (suspects.size() > 1) args.pick = Json{{"target", suspects[1]}, {"suspects", suspects}};
  }
  if (const Json& jobs = core::member(core::member(def, "fetch"), "jobs"); jobs.is_array() && !jobs.empty()) {
    args.fetch =
        Json{{"job", 0}, {"item", core::member(jobs[0], "item")}, {"map", core::member(jobs[0], "map")}};
  }
  if (const Json& maps = core::member(core::member(def, "hunt"), "maps"); maps.is_array() && !maps.empty()) {
    args.hunt = Json{{"map", maps[0]}};
  }
  if (core::truthy(core::member(def, "treasure"))) args.treasure = Json{{"map", 1}, {"col", 40}, {"row", 60}};
  if (const Json& errand = core::member(def, "errand"); errand.is_object()) {
    const Json& buy = core::member(errand, "buy");
    Json parcels = Json::array();
    if (buy.is_array() && !buy.empty()) parcels = Json::array({buy[0], ERRAND_QUESTION});
    args.errand = Json{{"route", Json::array({ROUTE[0], ROUTE[1]})}, {"parcels", parcels}};
  }
  return args;
}

std::vector<Reply> QuestBook::act(core::ByteView body, const QuestWitness& seen) {
  if (body.size() < 8 || !core_) return {};
  core::ByteReader r(body);
  const std::uint32_t quest = r.u32(), action = r.u32();
  const std::uint32_t fight = r.remaining() >= 4 ? r.u32() : 0;
  const std::uint32_t answer = r.remaining() >= 4 ? r.u32() : 0;
  if (action == qw::ACTION_ACCEPT) return accept(quest, seen);
  if (action == qw::ACTION_ADVANCE) return advance(quest, fight, answer, seen);
  logger()->info("quest {}: action {} is not one the server plays; the table is sent as it is", quest,
                 action);
  return table();
}

std::vector<Reply> QuestBook::accept(std::int64_t quest, const QuestWitness& seen) {
  const Json* def = qw::quest_def(defs_, quest);
  if (def && seen.in_party && qw::is_solo(*def)) {
    logger()->info("quest {} refused: it must be done alone and the character is in a party", quest);
    return table();
  }
  // A quest that comes by itself may be asked for anywhere; any other only from the NPC
  // whose dialogue offers it, talked to in reach.
  if (def && !core::truthy(core::member(*def, "auto_accept"))) {
    const auto offers = seen.npc ? rules::npcgate::offers(*seen.npc) : nullptr;
    if (!offers || !offers->contains(rules::npcgate::Offer("accept", {quest}))) {
      logger()->info("quest {} refused: no NPC the character talks to offers it", quest);
      return table();
    }
  }
  const sa::AcceptArgs args = def ? rolls(*def) : sa::AcceptArgs{};
  const bool taken =
      core_->call([&] { return sa::accept_quest(core_->characters(), who_.identity, who_.id, quest, args); });
  if (taken) logger()->info("quest {} accepted", quest);
  return table();
}

std::vector<Reply> QuestBook::advance(std::int64_t quest, std::uint32_t fight, std::uint32_t answer,
                                      const QuestWitness& seen) {
  std::optional<Json> receipt, round_receipt;
  bool served = false;  // Deific points went onto the board
  core_->call([&] {
    sa::CharacterStore& store = core_->characters();
    Json* c = store.record(who_.identity, who_.id);
    const Json* entry = c ? sa::quest_entry(*c, quest) : nullptr;
    if (!entry || sa::text_field(*entry, "state") != sa::QUEST_ACTIVE) {
      logger()->info("quest {} refused: it is not under way", quest);
      return;
    }
    const std::int64_t stage = sa::int_field(*entry, "stage");
    const Json pick = core::member(*entry, "pick");
    const auto rule = seen.npc ? rules::npcgate::advance_rule(*seen.npc, quest, stage) : std::nullopt;
    if (!rule) {
      logger()->info("quest {} stage {} refused: no NPC the character talks to lets it on", quest, stage);
      return;
    }
    // An errand stop, a stage that names its NPC or a Deific round is left only at that NPC.
    const Json* def = qw::quest_def(defs_, quest);
    const auto round_at = deific_round_npc(def, *entry);
    if (const auto at = round_at ? round_at : sa::stage_npc(quest, *entry); at && at != seen.npc) {
      logger()->info("quest {} stage {} refused: it is left at NPC {}, not at NPC {}", quest, stage, *at,
                     *seen.npc);
      return;
    }
    sa::Seen saw;
    if (fight != 0) {
      if (won_ != fight || (!rule->fights.contains(fight) && !rule->fights.contains(0))) {
        logger()->info("quest {} stage {} refused: no win of fight {} that advances it was seen", quest,
                       stage, fight);
        return;
      }
      saw.won = true;
    } else {
      bool held = false;
      for (const auto& need : rule->plain) held = held || !need || sa::count_items(*c, Json(*need)) > 0;
      if (!held) {
        logger()->info(
            "quest {} stage {} refused: {}", quest, stage,
            rule->plain.empty() ? "only a fight's win lets it on" : "the item asked for is not held");
        return;
      }
    }
    // A question stop's pick, judged here against the server's answer key: the client
    // sends the pick, never a verdict. A stop that holds no question takes no pick.
    if (answer != 0) {
      const Json& parcels = core::member(*entry, "parcels");
      const bool asks = parcels.is_array() && stage >= 0 &&
                        stage < static_cast<std::int64_t>(parcels.size()) &&
                        rules::quiz::is_code(parcels[static_cast<std::size_t>(stage)]);
      saw.answered = asks && rules::quiz::correct(parcels[static_cast<std::size_t>(stage)], Json(answer));
    }
    const auto out = sa::advance_quest(store, who_.identity, who_.id, quest, saw);
    if (!out) return;
    if (saw.won) won_.reset();
    // The battle pet's share goes through the store's pet growth, the contribution onto the
    // stored balance, the Deific points onto the week's board of the state folder, the Guild
    // EXP to the stored guild the character is in.
    sa::GrowthPetExp pet_exp(store);
    sa::StoreContribution contribution(store);
    rules::deific::Board& board = core_->deific_board();
    const sa::PayoutNeighbours with{
        .contribution = &contribution,
        .pet_exp = &pet_exp,
        .deific_points =
            [&board](std::string_view identity, std::int64_t char_id, std::string_view name,
                     std::int64_t points) { return add_deific(board, identity, char_id, name, points); },
        .guild_exp = [&](const Json& c, std::int64_t amount) { return grant_guild_exp(*core_, c, amount); }};
    // A Deific round left is paid its round pay, the tenth too.
    if (round_at) round_receipt = pay_deific_round(store, with, who_.identity, who_.id, quest, def).to_json();
    if (*out == sa::AdvanceOutcome::completed) {
      const sa::RewardResult paid = sa::grant_rewards(store, with, who_.identity, who_.id, quest, pick);
      receipt = paid.to_json();
      served = paid.deific_points != 0;
      logger()->info("quest {} done: {} exp, {} gold, {} contribution and {} Deific points paid", quest,
                     paid.exp, paid.gold, paid.contribution, paid.deific_points);
    }
  });
  std::vector<Reply> replies = table();
  if (round_receipt)
    replies.push_back(Reply{qw::OP_QUEST, qw::SUB_QUEST_REWARD, qw::reward_body(quest, *round_receipt)});
  if (receipt) replies.push_back(Reply{qw::OP_QUEST, qw::SUB_QUEST_REWARD, qw::reward_body(quest, *receipt)});
  // The week's board as it stands now, so that the character's new points show.
  if (served)
    replies.push_back(Reply{ns::OP_WORLD, ns::SUB_DEIFIC_BOARD, core_->deific_board().body(who_.id)});
  return replies;
}

}  // namespace ks2::devserver
