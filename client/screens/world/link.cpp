// The world screen's link over the app's session.
#include "client/screens/world/link.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>

#include "client/net/session.h"
#include "client/net/session/consts.h"
#include "client/net/session/readers.h"
#include "client/screens/world/quest_talk.h"
#include "client/shell/app.h"
#include "client/world/players.h"
#include "core/bytes.h"
#include "core/log.h"

namespace ks2::client::screens::world {
namespace {

namespace ns = net::session;

namespace cwp = ::ks2::client::world::players;

// The layer's look of one presence record.
cwp::Presence presence_of(const ns::RemotePlayer& p) {
  // The values go in by position, so their order must match the order in which Presence takes
  // them. Neighbours of the same type, such as the guild and spouse names, would swap without a
  // compile error. A field left out here would also escape the equality test in presence(), and a
  // change to it would not reach the figure.
  return cwp::Presence{p.id,         p.file,        p.name,       p.level,       p.reborn,   p.x,
                       p.y,          p.skill_total, p.title,      p.guild,       p.spouse,   p.pet_file,
                       p.pet_name,   p.pet_reborn,  p.pet_shiny,  p.shop,        p.party_id, p.is_leader(),
                       p.in_party(), p.is_gm(),     p.war_team(), p.in_battle(), p.cls,      p.gender};
}

// The development start (no server) walks the character with a pet of the development
// world's art, so that the follow rules show.
const FollowRow DEV_PET{1, 1, 203, "Pip", std::nullopt, 0};

// Each method fetches the session anew through s() and falls back to an empty, zero or false
// answer without one, so callers need no check of their own. State kept here is limited to what
// spares repeated work: the last versions handed out for quest picks and treasure, and two tables
// rebuilt when their keys change. Those tables are mutable because const readers fill them.
class SessionLink final : public WorldLink {
 public:
  explicit SessionLink(App& app) : app_(app) {}

  // Without a session nothing arrives.
  std::optional<std::vector<const ns::Route*>> take_arrivals() override {
    // An empty list says that nothing arrived. The base's nullopt would say that the link cannot
    // tell, and every taker would then look for itself on each call.
    if (!s()) return std::vector<const ns::Route*>{};
    return s()->take_arrivals();
  }
  bool in_party() const override { return s() && s()->in_party(); }
  bool vendor_open() const override { return s() && s()->vendor_mine.open; }
  std::uint32_t season_flags() const override { return s() ? s()->season_flags : 0; }
  std::optional<std::int64_t> level() const override {
    // The status record is optional apart from the session, so both are tested before the read.
    // The caller can thus tell an unknown level from a level of 0.
    if (!s() || !s()->vitals) return std::nullopt;
    return s()->vitals->level;
  }
  std::optional<std::int64_t> reborn() const override {
    if (!s() || !s()->vitals) return std::nullopt;
    return s()->vitals->reborn;
  }
  std::int64_t shape_file() const override { return s() ? s()->shape.file : 0; }
  std::int64_t skill_total() const override {
    std::int64_t total = 0;
    if (s()) {
      for (const auto& row : s()->skills) total += row.level;
    }
    return total;
  }
  bool developer_account() const override { return s() && s()->is_developer_account(); }

  // Read again only when the event state moved (the world asks every frame).
  const ::ks2::client::world::npc::LiveEvents& live_events() const override {
    // The method returns a reference, so the empty answer needs an object that outlives the call.
    static const ::ks2::client::world::npc::LiveEvents none;
    if (!s() || s()->events.empty()) return none;
    // The session's address is part of the key because a version number only means something
    // within one session. Version 4 of a new session at another address must not match version 4
    // of the old one.
    const std::pair key{static_cast<const void*>(s()), s()->events_version};
    // The caller gets a reference to the member itself. Its contents change on a later call that
    // finds a new key, so a caller that needs the old state must copy it.
    if (live_for_ == key) return live_;
    live_.clear();
    live_for_ = key;
    for (const auto& [name, event] : s()->events) live_.emplace(name, event.live);
    return live_;
  }
  std::vector<SpawnSet> spawn_sets() const override {
    std::vector<SpawnSet> out;
    if (!s()) return out;
    // Copies one push into the link's own types, so the result holds no pointers into the
    // session's records and stays valid after the next push.
    const auto add = [&](const ns::EventSpawns& push) {
      SpawnSet set{push.event, push.map, {}};
      for (const auto& f : push.spawns) set.spawns.push_back({f.id, f.file, f.x, f.y, f.name});
      out.push_back(std::move(set));
    };
    // The keyed sets win over the single push, and the two are never merged. With two keyed sets
    // and a single push the result has two entries; with no keyed sets it has just the single
    // push; with neither it is empty.
    if (!s()->event_spawn_sets.empty()) {
      for (const auto& [key, push] : s()->event_spawn_sets) add(push);  // keys ascending
    } else if (s()->event_spawns) {
      add(*s()->event_spawns);
    }
    return out;
  }
  std::uint64_t spawns_version() const override { return s() ? s()->spawns_version : 0; }
  std::optional<std::int64_t> battle_pet_file() const override {
    if (!s()) return std::nullopt;
    const auto pet = s()->battle_pet();
    if (!pet) return std::nullopt;
    return pet->file;
  }
  std::vector<std::pair<std::uint32_t, std::int64_t>> party_sheets() const override {
    std::vector<std::pair<std::uint32_t, std::int64_t>> out;
    // The in_party() test stands in front of the dereference of party, here and in the other
    // methods that read the members.
    if (s() && s()->in_party()) {
      for (const auto& m : s()->party->members) out.emplace_back(m.id, m.file);
    }
    return out;
  }
  std::vector<FireworkRecord> take_fireworks() override {
    std::vector<FireworkRecord> out;
    if (!s()) return out;
    for (const auto& f : s()->poll_fireworks()) out.push_back({f.bank, double(f.x), double(f.y)});
    return out;
  }
  std::optional<std::string> take_ticker_line() override {
    return s() ? s()->ticker_queue.take_front() : std::nullopt;
  }
  std::uint64_t chat_version() const override { return s() ? s()->chat_version : 0; }
  // This asks the app's session directly, not s(), so a session whose real() is null can still
  // supply a chat log.
  net::session::ChatState* chat_log() override { return app_.session ? app_.session->chat() : nullptr; }
  bool say(std::uint32_t channel, std::string_view text, std::string_view target) override {
    return s() && s()->say(channel, text, target);
  }
  bool is_gm() const override { return s() && s()->server_time && s()->server_time->is_gm; }
  std::uint32_t active_pet_uid() const override { return s() ? s()->active_pet_uid : 0; }
  std::optional<net::session::ChatLine> last_chat_line() const override {
    if (!s() || s()->chat_lines.empty()) return std::nullopt;
    return s()->chat_lines.back();
  }
  std::optional<std::array<std::int64_t, 3>> server_location() const override {
    if (!s() || !s()->location) return std::nullopt;
    const auto& at = *s()->location;
    return std::array<std::int64_t, 3>{at.map, at.x, at.y};
  }
  std::optional<std::array<std::int64_t, 3>> take_relocation() override {
    if (!s()) return std::nullopt;
    const auto spot = s()->take_relocation();
    if (!spot) return std::nullopt;
    return std::array<std::int64_t, 3>{spot->map, spot->x, spot->y};
  }
  std::vector<net::session::FightEntry> take_fight_events() override {
    return s() ? s()->poll_fight_events() : std::vector<net::session::FightEntry>{};
  }
  std::size_t take_fights_given_up() override { return s() ? s()->take_fights_given_up() : 0; }
  void hold_spoils() override {
    // Holding only sets a flag, while the release goes through a session method. The two calls
    // belong together: a hold without a later release leaves the flag set.
    if (s()) s()->hold_spoils = true;
  }
  void release_spoils() override {
    if (s()) s()->release_spoils();
  }
  std::optional<net::session::QuestLog> take_quest_state() override {
    return s() ? s()->poll_quest_state() : std::nullopt;
  }
  std::optional<std::map<std::uint32_t, net::session::QuestPick>> take_quest_picks() override {
    // Compares for a difference, not for a higher number, so a version that drops also counts as
    // news. Pushes between two calls merge: if 3 was seen and the session is at 5, the caller gets
    // one copy of the newest picks, and the next call gets nothing. The counter starts at 0, so a
    // session still at version 0 reports nothing.
    if (!s() || s()->picks_version == picks_seen_) return std::nullopt;
    picks_seen_ = s()->picks_version;
    return s()->picks;
  }
  std::optional<std::map<std::uint32_t, net::session::TreasureSpot>> take_quest_treasure() override {
    if (!s() || s()->treasure_version == treasure_seen_) return std::nullopt;
    treasure_seen_ = s()->treasure_version;
    return s()->treasure;
  }
  double now() const override { return s() ? s()->clock() : 0.0; }
  // The pet record's sheet and species are read by the pet rows' reader, which is not
  // installed yet: until then no pet follows.
  std::optional<FollowRow> follow_pet() const override {
    // Tested before the session, so the development start shows its pet with no session, and shows
    // the same one if a session exists.
    if (app_.boot_world) return DEV_PET;
    if (!s()) return std::nullopt;
    const auto pet = s()->follow_pet();
    if (!pet) return std::nullopt;
    return FollowRow{pet->uid, pet->species, pet->file, pet->name, pet->growth, pet->reborn};
  }
  std::optional<PartyLine> party() const override {
    if (!s() || !s()->in_party()) return std::nullopt;
    PartyLine line;
    line.leader = s()->party_leader_id();
    for (const auto& m : s()->party->members) line.ids.push_back(m.id);
    return line;
  }
  std::uint64_t party_version() const override { return s() ? s()->party_version : 0; }
  std::uint32_t follow_target_id(std::uint32_t char_id) const override {
    return s() ? s()->follow_target_id(char_id) : 0;
  }
  std::vector<ns::PartyNotice> take_party_notices() override {
    return s() ? s()->poll_party_notices() : std::vector<ns::PartyNotice>{};
  }
  std::vector<std::string> take_equip_notices() override {
    return s() ? s()->poll_equip_notices() : std::vector<std::string>{};
  }
  std::optional<std::string> party_member_name(std::uint32_t id) const override {
    if (!s() || !s()->in_party()) return std::nullopt;
    const auto m = s()->party->member(id);
    // A member whose name is still empty is reported like a missing one, so the caller never shows
    // a blank name.
    if (!m || m->name.empty()) return std::nullopt;
    return m->name;
  }
  // Built again only when the table or our party moved; a record that reads the same
  // keeps its object, so its figure is not re-applied.
  const cwp::PresenceTable* presence() const override {
    if (!s()) return nullptr;
    // Outside a party the id is 0, which is also what the table then carries as its party id.
    const std::int64_t mine = s()->in_party() ? s()->party->id : 0;
    // The party id is in the key because it is stored in the table too. Joining or leaving a party
    // must rebuild the table even when players_version stays the same.
    const auto key = std::tuple{static_cast<const void*>(s()), s()->players_version, mine};
    if (presence_for_ == key) return &presence_;
    presence_for_ = key;
    std::unordered_map<std::int64_t, cwp::PresenceRef> kept;
    // The old references are moved out by id, which leaves empty ones in the list. The list must
    // therefore be cleared before anything reads it again.
    for (auto& [id, ref] : presence_.players) kept.emplace(id, std::move(ref));
    presence_.players.clear();
    for (const auto& [id, rec] : s()->players) {
      auto look = presence_of(rec);
      auto it = kept.find(id);
      // Compares the looks by value, not by address. If players 5 and 7 are listed and only 7
      // changed its title, 5 gets its old object back and 7 gets a new one, so only 7's figure is
      // applied again.
      if (it != kept.end() && it->second && *it->second == look) {
        presence_.players.emplace_back(id, std::move(it->second));
      } else {
        presence_.players.emplace_back(id, std::make_shared<const cwp::Presence>(std::move(look)));
      }
    }
    presence_.party_id = mine;
    // Grows by one per rebuild, even if every record kept its object. A reader that remembers the
    // last number can skip an unchanged table.
    ++presence_.version;
    return &presence_;
  }
  std::optional<WarLine> war() const override {
    // A stored war record with team 0 counts as no war, so the world draws no war line from it.
    if (!s() || !s()->war || s()->war->team == 0) return std::nullopt;
    const auto& w = *s()->war;
    return WarLine{w.phase,    w.team,     w.left,       w.own,      w.other,
                   w.carrying, w.own_name, w.other_name, s()->war_at};
  }
  std::int64_t title() const override { return s() ? s()->title : 0; }
  std::string guild_name() const override { return s() ? s()->guild_name() : std::string(); }
  std::string spouse_name() const override { return s() ? s()->spouse_name : std::string(); }
  std::string vendor_name() const override { return s() ? s()->vendor_mine.name : std::string(); }

  // ---- NPC answers, the mentor bond, quests and events
  bool connected() const override { return s() && s()->client.connected(); }
  bool request_enlist() override { return s() && s()->request_enlist(); }
  bool request_redeem(std::string_view pool, std::optional<std::int64_t> amount) override {
    return s() && s()->request_redeem(pool, amount);
  }
  std::vector<std::int64_t> take_enlist_reasons() override {
    std::vector<std::int64_t> out;
    if (s()) {
      for (const auto& a : s()->poll_enlist_acks()) out.push_back(a.reason);
    }
    return out;
  }
  std::vector<std::int64_t> take_redeem_reasons() override {
    std::vector<std::int64_t> out;
    // Polling empties the session's list, so each answer is handed out once. Only the reason codes
    // are passed on, in the order polled.
    if (s()) {
      for (const auto& a : s()->poll_redeem_acks()) out.push_back(a.reason);
    }
    return out;
  }
  bool request_reborn(std::int64_t pick) override { return s() && s()->request_reborn(pick); }
  std::vector<std::int64_t> take_reborn_reasons() override {
    std::vector<std::int64_t> out;
    if (s()) {
      for (const auto& a : s()->poll_reborn_acks()) out.push_back(a.reason);
    }
    return out;
  }
  std::uint64_t mentor_version() const override { return s() ? s()->mentor_version : 0; }
  net::session::MentorState mentor() const override {
    return s() ? s()->mentor : net::session::MentorState{};
  }
  std::vector<net::session::QuestQuit> take_quest_quits() override {
    std::vector<net::session::QuestQuit> out;
    if (s()) out = s()->quest_quits.take_all();
    return out;
  }
  std::uint64_t events_version() const override { return s() ? s()->events_version : 0; }
  std::uint64_t zadud_version() const override { return s() ? s()->zadud_version : 0; }
  std::uint64_t my_rumors_version() const override { return s() ? s()->my_rumors_version : 0; }
  bool has_my_rumors() const override { return s() && !s()->my_rumors.empty(); }
  std::vector<std::int64_t> guild_gods() const override {
    std::vector<std::int64_t> out;
    if (s()) {
      for (const std::uint32_t g : s()->guild_gods()) out.push_back(g);
    }
    return out;
  }
  core::Json event_view() const override {
    // Both calls are qualified on purpose. A bare event_view would find this member instead of the
    // free function, and a virtual call in the fallback would come back here without end.
    return s() ? screens::world::event_view(*s()) : WorldLink::event_view();
  }
  // Reading does not clear the answer, so it repeats on every call until the session itself
  // changes it.
  std::optional<bool> delete_answer() const override { return s() ? s()->deleted : std::nullopt; }

  void set_my_char_id(std::uint32_t id) override {
    if (s()) s()->my_char_id = id;
  }
  void forget_players() override {
    if (s()) s()->forget_players();
  }

  void report_position(std::uint32_t char_id, std::int64_t x, std::int64_t y) override {
    // The coordinates are passed on without a clamp at this point: 70000 leaves here as 70000.0.
    if (s()) s()->report_position(char_id, static_cast<double>(x), static_cast<double>(y));
  }
  void save_location(std::int64_t map_number, std::int64_t x, std::int64_t y) override {
    if (s()) s()->save_location(map_number, static_cast<double>(x), static_cast<double>(y));
  }
  std::uint64_t take_gold_moves() override { return s() ? s()->poll_gold_moves() : 0; }
  std::vector<net::session::QuestReward> take_quest_rewards() override {
    return s() ? s()->poll_quest_rewards() : std::vector<net::session::QuestReward>{};
  }
  std::vector<net::session::UsedItem> take_used_items() override {
    return s() ? s()->poll_used_items() : std::vector<net::session::UsedItem>{};
  }
  void delete_character(std::uint32_t char_id) override {
    if (s()) s()->delete_character(char_id);
  }
  void request_inventory() override {
    if (s()) s()->request_inventory();
  }
  void request_status() override {
    if (s()) s()->request_status();
  }
  void request_pets() override {
    if (s()) s()->request_pets();
  }
  void set_allow_challenge(bool allow) override {
    if (s()) s()->set_allow_challenge(allow);
  }
  void friend_settings(bool allow_add, bool refuse_msg) override {
    if (s()) s()->friend_settings(allow_add, refuse_msg);
  }
  void request_skills() override {
    if (s()) s()->request_skills();
  }
  void request_quests() override {
    if (s()) s()->request_quests();
  }

  bool in_trade() const override { return s() && s()->in_trade(); }
  bool friend_mail_waiting() const override { return s() && !s()->friend_mail.empty(); }
  bool guild_applicants_waiting() const override { return s() && s()->guild_applicants_waiting(); }
  bool party_applicants_waiting() const override {
    // Tests the party record itself instead of in_party(), since the list of applicants is read
    // from that record.
    return s() && s()->party && !s()->party->applicants.empty();
  }
  bool party_create() override { return s() && s()->party_create(); }
  bool party_apply(std::int64_t leader_id) override { return s() && s()->party_apply(leader_id); }
  bool trade_ask(std::int64_t char_id) override { return s() && s()->trade_ask(char_id); }
  // The range test comes before the call. Cut to 32 bits, 4294967301 would become 5 and name
  // another character; here it answers false and nothing is sent.
  bool challenge(std::int64_t char_id) override { return s() && is_u32(char_id) && s()->challenge(char_id); }
  bool watch(std::int64_t char_id) override { return s() && is_u32(char_id) && s()->watch(char_id); }
  bool friend_add(std::int64_t char_id) override { return s() && s()->friend_add(char_id); }

 private:
  // Character ids are u32 on the wire; another value names nobody and sends nothing.
  static bool is_u32(std::int64_t id) { return id >= 0 && id <= 0xFFFFFFFFLL; }
  // Null both when the app has no session and when its session has no real one behind it. The
  // pointer is looked up on each call and not stored, so the link follows a session that is
  // replaced or dropped while the world is up.
  net::Session* s() const { return app_.session ? app_.session->real() : nullptr; }
  // Held by reference, so the app must outlive the link.
  App& app_;
  mutable ::ks2::client::world::npc::LiveEvents live_;
  std::uint64_t picks_seen_ = 0, treasure_seen_ = 0;
  // Empty until the first build, so the first call with events cannot match. The session pointer
  // serves only for comparison and is never followed, so it may outlast its session.
  mutable std::optional<std::pair<const void*, std::uint64_t>> live_for_;  // session, version
  mutable cwp::PresenceTable presence_;
  mutable std::optional<std::tuple<const void*, std::uint64_t, std::int64_t>>
      presence_for_;  // session, version, party
};

}  // namespace

// The caller owns the link. It can be made before a session exists, because the session is looked
// up at each use.
std::unique_ptr<WorldLink> session_link(App& app) {
  return std::make_unique<SessionLink>(app);
}

}  // namespace ks2::client::screens::world
