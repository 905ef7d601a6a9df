// What the talk asks of the session, cut by concern: what its pages read, the queues of
// the server's answers, and one interface per family of requests its choices send (the
// page's own, the services at an NPC, the social ones, the items and events). Each part of
// the talk holds the interfaces it uses; `TalkLink` is all of them at once, the one thing
// the session's side and the tests' fakes implement. Every request sends nothing while the
// connection is not up.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/ui/npc_window.h"
#include "core/json.h"
#include "rules/survival/wire.h"

namespace ks2::client::world::talk {

using core::Json;

// ---- What the pages read of the session ---------------------------------------------------

struct Rumor {
  std::int64_t char_id = 0;
  std::int64_t item = 0;
  std::string name;
};
struct MyRumor {
  std::int64_t item = 0, believers = 0, left = 0;
};
// A timed quest's records: the world record and this character's best, whole seconds (0: none).
struct QuestRecord {
  std::int64_t best = 0;
  std::string name;
  std::int64_t own = 0;
};
// The guild as the placeholders read it: `g` the guild state's figures (level, exp,
// exp_next, balance, major, minor, god_cap, god_losses; absent keys read as their
// defaults), `me` the character's roster row (contribute, service).
struct GuildView {
  bool in_guild = false;
  std::string name;
  std::int64_t rank = 255;
  Json g = Json::object();
  Json me = Json::object();
  std::vector<std::int64_t> gods;  // god indices, in the order won
};

// A hand-over's answer: the outcome code, the NPC that answered, the item and a detail.
struct GiveResult {
  std::int64_t result = 0, npc = 0, item = 0, detail = 0;
};

// What opening and filling a page reads, and the talk's opening request.
class PageLink {
 public:
  virtual ~PageLink() = default;
  virtual bool connected() const { return false; }
  virtual std::vector<Rumor> rumors() const { return {}; }
  virtual std::vector<MyRumor> my_rumors() const { return {}; }
  virtual bool in_party() const { return false; }
  virtual bool wedding_live() const { return false; }
  virtual std::int64_t spouse_id() const { return 0; }
  virtual std::string zadud_hint() const { return {}; }
  virtual std::map<std::int64_t, QuestRecord> records() const { return {}; }
  virtual GuildView guild() const { return {}; }
  // What the dialogue conditions test besides the quest log (bag, worn set, forging,
  // mute, mentor, guild), as one record: the conditions' module reads it.
  virtual Json condition_state() const { return Json::object(); }
  // 0x04/0x46: a conversation with the NPC is open.
  virtual void talk(std::int64_t npc_id) {}
};

// The answer queues, each taken whole (the session's list is emptied), oldest first, and
// the counters of the pushes behind page placeholders.
class AnswerLink {
 public:
  virtual ~AnswerLink() = default;
  virtual std::vector<std::pair<bool, std::string>> take_rename_answers() { return {}; }
  virtual std::vector<ui::ServiceAnswer> take_guild_results() { return {}; }
  virtual std::vector<ui::ServiceAnswer> take_forge_results() { return {}; }
  virtual std::vector<ui::ServiceAnswer> take_gem_results() { return {}; }
  virtual std::vector<std::pair<std::int64_t, std::string>> take_shop_notices() { return {}; }
  virtual std::vector<std::pair<std::int64_t, std::string>> take_sell_notices() { return {}; }
  virtual std::vector<GiveResult> take_give_results() { return {}; }
  virtual std::vector<std::int64_t> take_pet_reborn_reasons() { return {}; }
  // The rumour answers' codes and the Survival Test's states received since the last take.
  virtual std::vector<std::uint32_t> take_rumor_codes() { return {}; }
  virtual std::vector<rules::survival::State> take_survival() { return {}; }
  virtual std::int64_t guild_version() const { return 0; }
  virtual std::int64_t forging_version() const { return 0; }
  virtual std::int64_t mute_version() const { return 0; }
};

// ---- What the choices ask -------------------------------------------------------------------

// A page's own requests: the hand-over, the heal, a fight, a quest given up.
class QuestLink {
 public:
  virtual ~QuestLink() = default;
  // 0x04/0x33: the NPC handed this over.
  virtual void give_item(std::int64_t item_type, std::int64_t qty) {}
  virtual void request_heal(bool party) {}
  virtual void request_fight(std::int64_t fight_id) {}
  virtual void quit_quest(std::int64_t quest_id) {}
};

// The services at an NPC: the guild, the doubled experience, the gold ingots, the forge.
class ServiceLink {
 public:
  virtual ~ServiceLink() = default;
  // 0x06/0x13: u32 action, u32 argument, the text NUL-terminated; false when not sent.
  virtual bool guild_request(std::int64_t action, std::int64_t arg = 0, std::string_view text = {}) {
    return false;
  }
  virtual void dom_double(std::int64_t npc_id, std::int64_t hours) {}
  virtual void buy_gold_ingots(std::int64_t npc_id, std::int64_t count) {}
  // 0x04/0x40: u32 service, u32 NPC id, u32 argument; false when not sent.
  virtual bool forge_request(std::int64_t service, std::int64_t npc_id, std::int64_t arg) { return false; }
};

// Social, rumour, pet and character requests.
class SocialLink {
 public:
  virtual ~SocialLink() = default;
  virtual void survival_request(std::int64_t action, std::int64_t npc_id) {}
  virtual void divorce(std::int64_t npc_id, std::int64_t kind) {}
  virtual void marry(std::int64_t npc_id) {}
  virtual void celebrate(std::int64_t npc_id) {}
  // Also drops the voted rumour from the session's list at once.
  virtual void vote_rumor(std::int64_t char_id, std::int64_t item, bool believe, std::int64_t npc_id) {}
  virtual void trade_answer(std::int64_t asker_id, std::int64_t verdict) {}
  virtual void pet_stone_choice(std::int64_t action, std::int64_t pet_uid) {}
  virtual void request_unmute(std::int64_t npc_id) {}
  virtual void request_pet_defile(std::int64_t slot, std::int64_t row, std::int64_t part) {}
  virtual bool request_pet_reborn(std::int64_t uid) { return false; }
};

// Items, lotteries and events.
class ItemLink {
 public:
  virtual ~ItemLink() = default;
  // The bag (slot -> item type); a use (false when not sent); a disposal.
  virtual std::map<std::int64_t, std::int64_t> bag() const { return {}; }
  virtual bool use_item(std::int64_t slot, std::int64_t target = 0) { return false; }
  virtual void dispose(std::int64_t slot, std::int64_t qty, bool confirm) {}
  // The state record (with its `id`) of a live event by its key; nothing when the server
  // named none.
  virtual std::optional<Json> event_state(std::string_view key) const { return std::nullopt; }
  virtual void event_fight(std::int64_t event_id, std::int64_t spawn_id) {}
  virtual void event_request(std::int64_t event_id, std::int64_t action) {}
  virtual void gamble(std::int64_t stake, std::int64_t npc_id) {}
  virtual void claim_ticket(std::int64_t slot) {}
};

// The session as the whole talk sees it: every interface above.
class TalkLink : public PageLink,
                 public AnswerLink,
                 public QuestLink,
                 public ServiceLink,
                 public SocialLink,
                 public ItemLink {};

}  // namespace ks2::client::world::talk
