// One server-side fight: its members and spectators (members.h), the monster units, the
// rosters (roster.h) and target picks, the round's orders (orders.h), the round driver and
// its 32-byte events (event.h), the fight records, the acknowledgements and settlement
// (store.h). What a battle reads from outside is services.h; what it is built from,
// setup.h.
//
// The battle owns every monster unit (a member owns its character's unit and every pet it
// fielded), so a unit pointer stays valid for the life of the battle, whatever joins or
// leaves; the rosters are lists of those pointers and compare units by identity.
//
// A battle reads the outside world only through BattleServices (the store's derived
// stats, holy-set lines, sheets) and the skill and pet rules; monster
// instances arrive as the encounter rules make them. Every draw goes through the injected
// rules::rng::Source. A battle is driven by one caller at a time on the event loop; it is
// neither copied nor moved. Log lines go to "ks2.combat".
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/json.h"
#include "core/seam.h"
#include "rules/common/rng.h"
#include "rules/fight_wire.h"
#include "server/combat/constants.h"
#include "server/combat/event.h"
#include "server/combat/held.h"
#include "server/combat/marks.h"
#include "server/combat/members.h"
#include "server/combat/orders.h"
#include "server/combat/roster.h"
#include "server/combat/round_state.h"
#include "server/combat/services.h"
#include "server/combat/setup.h"
#include "server/combat/store.h"
#include "server/combat/units.h"
#include "server/combat/windows.h"
#include "server/loop.h"

namespace ks2::server::combat {

class Battle {
 public:
  static constexpr std::uint32_t PER_UNIT = 1;
  static constexpr std::uint32_t TURN_DONE = 0;
  static constexpr std::uint32_t TURN_WAIT = 1;

  // Builds the fight. Throws core::ValueError "a battle needs at least one monster" with
  // no monster and no challenged side, and core::ValueError for a record or instance
  // that does not build. `services` and `rng` outlive the battle.
  Battle(const BattleServices& services, rules::rng::Source& rng, BattleSetup setup);
  Battle(const Battle&) = delete;
  Battle& operator=(const Battle&) = delete;

  // ---- What the world reads: the set-up's figures and the state of the fight.
  bool pvp() const { return pvp_; }
  bool wild() const { return wild_; }
  const std::vector<Json>& enemy_defs() const { return enemy_defs_; }
  std::int64_t round() const { return round_; }
  // The fighters of the starting side and, in a duel, of the challenged side.
  const std::vector<std::unique_ptr<Member>>& members() const { return members_; }
  const std::vector<std::unique_ptr<Member>>& foes() const { return foes_; }
  // The bag uses spent, in order, and the units that joined since the last join body.
  const std::vector<std::pair<std::int64_t, std::int64_t>>& used_items() const { return used_items_; }
  const UnitList& joined() const { return joined_; }

  // ---- The parts.
  // The fighters' connections and the spectators (its `conns`, `watchers` and
  // `watch_queue`), kept by the caller through the seats' own calls.
  Windows& windows() { return windows_; }
  const Windows& windows() const { return windows_; }
  // The open round and the events between rounds (its `pending_events`, `turn_queue`,
  // `turn_events`, `turn_orders`, `waiting`, `released`, `round_end`, `segment`,
  // `turn_timer`, `pause_seg` and `go_ready`).
  const RoundState& round_state() const { return round_state_; }

  // ---- The handlers' marks (its `pk`, `war`, `survival`, `quest_fight` and
  // `countdowns`): set by the connection handlers before the first round, all at once.
  const Marks& marks() const { return marks_; }
  void mark(Marks given) { marks_ = std::move(given); }

  // ---- Roster queries.
  Member& leader() const { return *members_.front(); }
  Unit& player() const { return *leader().unit; }
  KS2_TEST_SEAM Unit* pet() const { return leader().pet; }
  KS2_TEST_SEAM const std::optional<Json>& pet_def() const { return leader().pet_def; }
  std::vector<Member*> fighters() const;
  Side enemies() const;
  KS2_TEST_SEAM UnitList living_enemies() const;
  UnitList allies() const;
  std::vector<std::uint32_t> disloyal_pets(const std::optional<UnitList>& units = std::nullopt) const;
  Member* member_for(std::int64_t char_id) const;

  // ---- Fight records: the bodies of operation 0x0c that say who is on the field and who
  // watches, little-endian (records.cpp). They read the current state and change nothing;
  // a figure that does not fit its field throws core::ValueError and no body is made.
  // FightStart (0x21): u32 fight_bg, u32 count, the records of the allies then the enemies.
  // `mirror` for a window of a duel's challenged side (each slot handed across the field).
  core::Bytes start_body(bool mirror = false) const;
  // Join (0x27): u32 round, u32 count, the records of `joined` in order.
  core::Bytes join_body(bool mirror = false) const;
  // Answers `joined` and empties it: the caller takes the list once every window has been
  // sent its join body, so that a later body does not repeat earlier arrivals.
  UnitList take_joined();
  // Refusal (0x25): the four u32 reason, row, cmd, skill id.
  static core::Bytes refuse_body(std::uint32_t reason, std::uint32_t row, std::uint32_t cmd,
                                 std::uint32_t skill_id);
  static core::Bytes refuse_body(const Refusal& r) { return refuse_body(r.reason, r.row, r.cmd, r.skill_id); }
  // Spectators (0x2A): u32 count, then per spectator u32 char_id, file, reborn and the
  // 32-byte name field, in the order they were let in, closing or not.
  core::Bytes watchers_body() const;

  // ---- Order filing, pauses and acknowledgements (orders.cpp). The caller (the
  // connection handlers) owns the sockets and every clock; these only read and write the
  // battle's, members' and spectators' fields. `char_id` is always the connection's own
  // character id, never a value read from a body.
  //
  // The filing path of one action frame: finds the fighter (a spectator, an unknown id or
  // a member that is out files nothing), checks its rows (`check_rows`; the order checks of
  // the round rules run behind it), then files: between rounds with `submit`, in a round
  // with `refile`, where a frame from the waited unit's own window is also its GO
  // (`go_ready` set). `per_unit` is the frame's PER_UNIT bit, kept on the member.
  Filing file_action(std::int64_t char_id, std::span<const std::uint32_t> words, bool per_unit = false);
  // The order checks of one frame that passed `check_rows`, before anything is spent: an
  // item row's bag slot holds enough of a restorative (both rows drinking from one slot
  // need two), a capture is not in a duel, a CHANGE names a pet that may take the field,
  // a skill is in the catalog and the unit's own and, aimed at the enemy, finds one
  // standing. A down or missing unit's row passes unread, and a refused character row
  // leaves the pet's row unread. `member` nothing: the leader. `item_types`, when given,
  // receives the type each checked item slot holds. Reads the store, writes nothing.
  std::optional<Refusal> validate(const Order& order, const Member* member = nullptr,
                                  std::map<std::int64_t, std::int64_t>* item_types = nullptr) const;
  // The unit the round may take without stopping before it again.
  void release(Unit* unit) { round_state_.release(unit); }
  bool in_round() const { return round_state_.in_round(); }
  // Every active fighter has an order filed or is away.
  bool ready() const;
  // The char_id of each active fighter with no order that is not away, in fighters order.
  std::vector<std::int64_t> waiting_on() const;
  // Every live per-unit member but the waited unit's owner, and every watching spectator,
  // has played up to the pause (round, pause_seg).
  bool pause_played() const;
  // Every live member and watching spectator has acknowledged `round`.
  bool all_played() const;
  // As waiting_ack, the live members among them only when per-unit.
  std::vector<std::int64_t> end_waiting() const;
  // Names waiting_ack(), then raises every live window's `acked` to `round`.
  std::vector<std::int64_t> give_up_acks();
  // A window's round acknowledgement (0x26 with the round alone): its `acked` becomes
  // `round_no` (never lowered). False when no fighter or spectator has that id.
  bool ack_round(std::int64_t char_id, std::int64_t round_no);
  // A window's pause acknowledgement (0x26 with round and segment): its `seg_played`
  // becomes the pair. From the waited unit's own window for the current pause it is also
  // the unit's GO on the order already filed (`go_ready` set). Answers whether the waited
  // unit may now be released (its GO is in and `pause_played` holds).
  bool ack_pause(std::int64_t char_id, std::int64_t round_no, std::int64_t seg);
  // The connection dropped and the fighter fights on: `away`, not per-unit, and `latest`
  // a copy of its order (else latest, else DEFAULT_ORDER) with one-off rows made attacks.
  void go_away(Member& m);
  // The member escapes: `fled`, no order, a CMD_FLEE event queued for the others' next
  // frame; answers the escaper's own 40-byte round body (round + 1, one event).
  core::Bytes flee(Member& m);
  // That member's FightEnd, built by _war_end, _pvp_end or _finish_member (payout 0), and
  // the member settled; `done` receives it once a save holding the pay is on disk (with no
  // store: at once), nothing when the member was settled before, its pay could not be
  // written or the save failed.
  void finish_one(Member& m, std::uint32_t end_mode, std::function<void(std::optional<core::Bytes>)> done);

  // ---- Settlement (settle.cpp). `finish_all` settles every fighter not yet settled and
  // not fled, each member's pay computed first and written as one store change (a member
  // whose change fails stays unsettled, for a retry), then asks one save holding it all;
  // `done` receives the FightEnd of every settled fighter by character id once that save
  // is on disk (with no store: at once), or the save's error and no bodies. A second call
  // pays nobody twice.
  struct Settled {
    std::optional<std::string> error;            // the save failed: send nothing yet
    std::map<std::int64_t, core::Bytes> bodies;  // every settled fighter's FightEnd
    std::vector<std::int64_t> unpaid;            // fighters whose pay could not be written
  };
  void finish_all(std::uint32_t end_mode, std::function<void(Settled)> done);
  // As finish_all; `done` receives the starting character's body, nothing when it fled,
  // was not paid or the save failed.
  KS2_BY_DESIGN void finish(std::uint32_t end_mode, std::function<void(std::optional<core::Bytes>)> done);

  // ---- The round driver (round.cpp). A round opens with `begin_round` and runs with
  // `continue_round` until it names no unit; a unit queued at the opening that is no longer
  // on the field when its turn comes (a caught monster, a recalled pet, a fighter gone) is
  // passed over like a fallen one. One call takes at most one pass over the queue.
  void begin_round();
  // Throws core::Error "continue_round with no round open" when no round is open.
  RoundStep continue_round();
  // One whole round on the filed orders, each pause released at once: the last frame.
  RoundStep resolve_orders();
  // The leader's order set to the eight figures, then resolve_orders().
  RoundStep resolve_round(std::uint32_t player_cmd, std::uint32_t target_id = 0, std::uint32_t pet_cmd = 0,
                          std::uint32_t pet_target_id = 0, std::uint32_t skill_id = 0,
                          std::uint32_t pet_skill_id = 0, std::uint32_t item_slot = 0,
                          std::uint32_t pet_item_slot = 0);

  KS2_TEST_SEAM void set_hooks(const TurnHooks* hooks);
  // The operations behind the default hooks (bag_turns.cpp). `item_turn` drinks one
  // restorative from `owner`'s bag on the ally `target_id` names (else the drinker): false,
  // nothing spent, when the slot no longer holds a restorative of the type checked at
  // filing. `recall_turn` takes the pet off the field; `change_turn` brings the pet `uid`
  // out (a change no longer allowed is a swing instead, warned); `capture_turn` throws the
  // net of `member` (nothing: the leader) at `tgt` and answers its event.
  bool item_turn(Unit& unit, Member& owner, std::int64_t slot, std::uint32_t target_id,
                 std::vector<EventRecord>& events);
  void recall_turn(Member& m, std::vector<EventRecord>& events);
  void change_turn(Member& m, Unit& actor, std::uint32_t row, std::int64_t uid,
                   std::vector<EventRecord>& events);
  EventRecord capture_turn(Unit& tgt, Member* member);

 private:
  // Tests, benchmarks and fuzz targets reach what follows through BattleProbe
  // (tests/support/combat_probe.h), and nothing else does.
  template <class B>
  friend class BattleProbe;
  // The services' default settlement of a member is the battle's own (`_settle`).
  friend class BattleServices;

  // ---- Fields, in the order the set-up sets them.
  bool pvp_;
  std::string identity_hex_;
  std::int64_t char_id_;
  bool wild_;
  std::vector<Json> enemy_defs_;
  std::int64_t fight_bg_ = 0;
  std::optional<Json> exp_bonus_;
  std::optional<Json> exp_band_;
  std::int64_t talent_above_ = 0;
  std::int64_t exp_above_ = 0;
  std::optional<Json> exp_share_;
  Json fixed_exp_ = 0;
  std::int64_t round_ = 0;
  std::vector<std::unique_ptr<Member>> members_;
  std::vector<std::unique_ptr<Member>> foes_;
  Windows windows_;
  std::optional<TimerHandle> timer_;
  std::optional<TimerHandle> ack_timer_;
  std::int64_t ending_ = 0;
  UnitList _monsters;
  std::map<std::uint32_t, Json> enemy_def_of_;
  std::vector<std::int64_t> captured_;
  UnitList joined_;
  std::vector<std::pair<std::int64_t, std::int64_t>> used_items_;
  RoundState round_state_;
  std::int64_t fight_id_ = 0;
  // The FightEnd bodies already built for settled fighters.
  std::map<std::int64_t, core::Bytes> settled_bodies_;

  // ---- Building units (no battle state touched).
  static std::unique_ptr<Member> _build_member(const BattleServices& services,
                                               const std::string& identity_hex, const Json& character,
                                               const std::optional<Json>& pet, std::int64_t index,
                                               std::int64_t side = 0);
  static std::unique_ptr<Unit> _pet_unit(const BattleServices& services, const Json& pet, std::int64_t index,
                                         const FigureMap& char_resists, std::int64_t side = 0);
  // The resistance map of a character: the ten elements, then drain, death, crit, pierce.
  static FigureMap _char_resists(const Json& character, const CharStats& derived);

  // ---- Roster steps.
  Member* _member_of(const Unit* unit) const;
  // (the side `unit` fights for, the side it fights against)
  std::pair<Side, Side> _sides_of(const Unit* unit) const;
  std::uint32_t _random_enemy_id(const Unit* actor = nullptr);
  bool _disobeys(const Unit& unit);
  void _note_falls();

  // ---- Target picks and the end check.
  Unit* _pick_target(std::uint32_t target_id, const Unit* actor = nullptr, bool stoned = false) const;
  Unit* _pick_named_ally(std::uint32_t target_id, bool revive = false, bool stoned = false,
                         const Unit* actor = nullptr) const;
  Unit* _pick_ally();
  Unit* _pick_anyone(const Unit* exclude = nullptr);
  std::uint32_t _check_end() const;

  // ---- The exp and gold rules of a won fight (payout.cpp), each off the recipient's own
  // level. Outside the band a recipient takes EXP_OUT_OF_BAND (or `exp_above` times its
  // multiplier above the ceiling); inside, the fixed figure, else the share of `need`,
  // else the raw payout times the starter boost, each times `multiplier` and rounded half
  // to even. A figure that does not read throws core::ValueError.
  bool _in_band(std::int64_t level) const;
  bool _above_band(std::int64_t level) const;
  double _exp_bonus(std::int64_t level) const;
  std::int64_t _exp_for(std::int64_t level, std::int64_t base_exp, double multiplier = 1.0,
                        std::optional<std::int64_t> need = std::nullopt) const;
  // The fight pays one of its flat figures (a share or a fixed figure).
  bool flat_payout() const;
  // The gold of a won wild fight at `level`: WILD_FIGHT_GOLD outside the band, else one
  // draw from WILD_GOLD_RANGE (from `rng`, else the battle's source).
  std::int64_t wild_gold(std::int64_t level, rules::rng::Source* rng = nullptr) const;

  // ---- The round event. Every field fits by type; only the status fields are clamped
  // (status id to 65535, status rounds to 0..65535), so packing never fails.
  static EventRecord _event(const Unit& src, const Unit& tgt, std::uint32_t cmd, std::int32_t damage = 0,
                            std::uint32_t flags = 0, std::uint32_t skill_id = 0, std::int64_t status_id = 0,
                            std::int64_t status_rounds = 0);

  // ---- Storage for units that join mid-fight.
  // Brings a pet of `m` onto the field, built from its record as stored now; the pet
  // becomes the member's and joins `joined`. Refused (logged, nullptr) when its unit id
  // clashes with another pet this member fielded.
  Unit* bring_pet(Member& m, const Json& pet_record);

  // The marks word of a unit's record: MARK_CROSS for a monster of a quest fight, else 0.
  std::uint32_t _marks(const Unit& u) const;

  // ---- Filing steps (orders.cpp).
  // The rows an order may carry: the character row's command one of PLAYER_COMMANDS, the
  // pet row's one of PET_COMMANDS or 0, each target 0 or the id of a unit of this battle
  // (a unit that went down since stays legal; a CHANGE's target is a pet uid and is left to
  // the order checks). A refusal is (REFUSE_NO_TARGET, row, cmd, 0); the character's row
  // is checked first and a refusal there leaves the pet's row unread.
  std::optional<Refusal> check_rows(const Order& order) const;
  // Whether `m`'s row may drink bag `slot`, given `already` uses granted from it to the
  // other row of the same frame: the bag-slot test of validate's item rows.
  bool _item_ok(const Member& m, std::int64_t slot, std::int64_t already = 0) const;
  // The slot's entry when it holds a restorative, else nothing.
  std::optional<BagEntry> _restorative(const Member& m, std::int64_t slot) const;
  // A living pet of `m` is on the field.
  static bool _pet_out(const Member& m);
  // The stored pet record row `row` of `m` may bring out for `uid`, or nothing: the
  // character's row needs the cell empty and the pet's row a pet out; the pet is on the
  // page, not retired, not the one out, and did not fall in this fight.
  std::optional<Json> _change_ok(const Member& m, std::uint32_t row, std::int64_t uid) const;
  // Files `words` (cut or padded to eight) as the fighter's `order` and `latest`; answers
  // `ready`, or false when no fighter has that id. It judges nothing.
  bool submit(std::int64_t char_id, std::span<const std::uint32_t> words);
  // Files `words` (cut or padded to eight) as the fighter's `latest` only.
  void refile(std::int64_t char_id, std::span<const std::uint32_t> words);
  // Those that have not acknowledged the round: live members in fighters order, then
  // watching spectators.
  std::vector<std::int64_t> waiting_ack() const;
  // Fighters not out, not away, with a connection (the spectators the gates wait on are
  // `Windows::watching`).
  std::vector<Member*> _live() const;
  // The FightEnd builders, through BattleServices::finish_member; nothing when the pay
  // could not be written.
  std::optional<core::Bytes> _war_end(Member& m, std::uint32_t end_mode);
  std::optional<core::Bytes> _pvp_end(Member& m, std::uint32_t end_mode);
  std::optional<core::Bytes> _finish_member(Member& m, std::uint32_t end_mode, std::int64_t base_exp);

  // ---- Settlement steps (settle.cpp).
  // One member's settlement of `kind`: its pay computed, written as one change, and its
  // FightEnd. Nothing when the store refused the change.
  std::optional<core::Bytes> _settle(Member& m, EndKind kind, std::uint32_t end_mode,
                                     std::int64_t base_exp) const;
  // The raw payout of a victory: every starting monster's exp, summed saturating.
  std::int64_t party_exp() const;
  // The pets' share of `m`'s pay, one per pet of `fought` in its order: only the pet out
  // at a victory earns exp (off its own level, products in double left to right, then
  // cut); every pet's bars, life span, intimacy and death toll are written. design name:
  // _finish_pet (the pets' share of the FightEnd; _pet_tail writes it).
  std::vector<PetPay> _pet_pay(const Member& m, std::uint32_t end_mode, std::int64_t base_exp) const;
  // The 28-byte pet tail of `m` after `paid`: the pet out at the end as stored, zeros
  // without one.
  rules::fight::PetOutcome _pet_tail(const Member& m, const std::vector<PetPay>& pay,
                                     const MemberPaid& paid) const;

  // ---- The swing (swing.cpp). Draws, in order, through the injected source.
  struct Swing {
    EventRecord event;
    std::int64_t damage = 0;  // what the swing took, held to the event's 32-bit field
    bool landed = false;
  };
  // One swing of `src` at `tgt` (`hit` 0: plain or a Counter; else its 1-based place in a
  // string of `total`). Lowers tgt.hp.
  Swing _swing(Unit& src, Unit& tgt, std::int64_t hit = 0, std::int64_t total = 1, bool counter = false);
  bool _miss(const Unit& src, const Unit& tgt);
  std::int64_t _combo_hits(const Unit& src);
  double _gap(const Unit& src, const Unit& tgt) const;
  // The Melee Resistance points src's Pierce takes off tgt for this hit (0 or more).
  std::int64_t _pierce(const Unit& src, const Unit& tgt, std::int64_t resist);
  // One basic attack: guard, the swing or string, the Counter, then reflects and waking,
  // appended to `events`. Without a list a single plain swing with nothing appended.
  EventRecord _attack_event(Unit& src, Unit& tgt, std::vector<EventRecord>* events);
  // `target`'s Counter on `attacker`'s attack: (event, damage), or nothing.
  std::optional<std::pair<EventRecord, std::int64_t>> _counter(Unit& attacker, Unit& target);

  // ---- Reactions (reactions.cpp): reflects and mirrors, waking and revival, stances and
  // guards. Each status that comes off is reported with `_status_off`.
  void _reflect(Unit& attacker, Unit& target, std::int64_t damage, std::string_view element,
                std::uint32_t skill_id, std::vector<EventRecord>& events);
  // The percent target's worn reflect bounces for this hit, 0 when it does not fire.
  std::int64_t _worn_reflect(const Unit& target, std::string_view element);
  void _spend_mirror(Unit& unit, std::string_view element, std::vector<EventRecord>& events);
  void _shatter_mirrors(Unit& unit, std::int64_t status_id, std::vector<EventRecord>& events);
  void _wake(Unit& unit, std::int64_t damage, std::vector<EventRecord>& events);
  void _revived(Unit& unit, std::vector<EventRecord>& events);
  // The wear-off event of status `s` leaving `u`.
  static EventRecord _status_off(const Unit& u, const Status& s);
  // Arms `unit`'s stance for the round: DEF guards the ally `target_id` names, DODGE lays
  // the dodge stance, anything else leaves neither.
  void _set_stance(Unit& unit, std::uint32_t cmd, std::int64_t target_id = 0);
  // The unit on the field with that id, allies first, down units included; nothing for 0.
  Unit* _unit_with_id(std::int64_t uid) const;
  // The guard that steps in front of `tgt` against `src`'s swing, its guard spent.
  Unit* _take_guard(const Unit& src, const Unit& tgt);

  // The member whose window the round waits on before `unit` acts, or nothing.
  Member* _pauses_for(const Unit* unit) const;
  // One round frame: u32 round, u32 count, the events, u32 phase, u32 unit, u32 segment;
  // `segment` then rises by one. Throws core::ValueError for a round outside u32.
  core::Bytes _segment_body(const std::vector<EventRecord>& events, std::uint32_t phase,
                            std::uint32_t unit_id);

  // ---- The turns (turns.cpp). Each appends its events to the round's list.
  void _ally_turn(Unit& unit, std::uint32_t cmd, std::uint32_t target_id, std::uint32_t skill_id,
                  std::uint32_t fallback_target, std::vector<EventRecord>& events,
                  std::uint32_t item_slot = 0);
  // `unit`'s one-point shake of `ward`, a standing unit of its own side.
  void _nudge(Unit& unit, Unit& ward, std::vector<EventRecord>& events);
  void _monster_turn(Unit& unit, std::vector<EventRecord>& events);
  // The skill the monster casts this turn, or nothing for a swing. Weights that are not
  // above zero count as 0, and a list with none above zero picks evenly (warned once per
  // monster).
  std::shared_ptr<const Json> _monster_skill(Unit& unit);
  void _turn_start(Unit& unit, std::vector<EventRecord>& events);
  void _wear_off_disables(Unit& unit, std::vector<EventRecord>& events);
  void _turn_end(Unit& unit, std::vector<EventRecord>& events);
  // The item, recall, change and capture turns, through the hooks.
  bool _use_item(Unit& unit, Member& owner, std::int64_t slot, std::uint32_t target_id,
                 std::vector<EventRecord>& events);
  void _recall_pet(Member& m, std::vector<EventRecord>& events);
  void _change_pet(Member& m, Unit& actor, std::uint32_t row, std::uint32_t uid,
                   std::vector<EventRecord>& events);
  EventRecord _capture_event(Unit& tgt, Member* member, Unit& actor);

  // ---- Casting (cast.cpp). Amounts are worked in double and 64 bits, capped as the rules
  // say, and held to the event's field before a bar changes.
  // The whole cast: the bill, the targets, the size, each target's effect, then the cast's
  // own CMD_SKILL records ahead of the reactions they set off.
  void _cast(Unit& caster, const Json& skill, Unit* primary, std::vector<EventRecord>& events);
  // The units one cast reaches, in resolution order, at most `count`.
  UnitList _skill_targets(const Unit& caster, const Json& skill, Unit* primary, std::int64_t count) const;
  // One target's effect of a cast of size `mag`.
  void _apply_skill(Unit& caster, const Json& skill, Unit& tgt, std::int64_t mag,
                    std::vector<EventRecord>& events);
  // Every status but Stun and Enhance off `tgt`, and its guard.
  void _stun_strip(Unit& tgt, std::vector<EventRecord>& events);
  // When `status_id` is a debuff, every other debuff off `tgt`.
  void _displace(Unit& tgt, std::int64_t status_id, std::vector<EventRecord>& events);
  // The share of the target's maximum HP each tick of the caster's Poison takes, before
  // resistance and the cap.
  double _poison_share(const Unit& caster, const Unit& tgt, const Json& skill, std::int64_t level) const;

  void build_monsters(std::vector<Json> instances);
  // The status path of _apply_skill: the bite, the refusal roll, the duration, the
  // magnitude, what the landing clears, the status and its event.
  void _land_status(Unit& caster, const Json& skill, Unit& tgt, std::int64_t mag,
                    std::vector<EventRecord>& events, std::uint32_t sid, std::string_view kind,
                    const std::string& element, std::int64_t resist, const Json& block,
                    std::int64_t status_id, std::int64_t level);
  // Whether `unit` stands on either side's roster now.
  bool on_field(const Unit* unit) const {
    auto is = [&](Unit* u) { return u == unit; };
    return each_ally(is) || each_enemy(is);
  }
  // One row's turn for a member's unit, on the order standing for it.
  void member_turn(Unit& unit, Member& m, std::vector<EventRecord>& events);

  // Walk a side without building a list: `f(unit)` answers true to stop; the walk answers
  // whether it was stopped. The allies are each member's units (members that are out left
  // out); the enemies are the monster list, then in a duel the challenged side likewise.
  template <class F>
  bool each_ally(F&& f) const {
    for (const auto& m : members_) {
      if (m->out()) continue;
      if (f(m->unit) || (m->pet && f(m->pet))) return true;
    }
    return false;
  }
  template <class F>
  bool each_enemy(F&& f) const {
    for (Unit* u : _monsters) {
      if (f(u)) return true;
    }
    if (!pvp_) return false;
    for (const auto& m : foes_) {
      if (m->out()) continue;
      if (f(m->unit) || (m->pet && f(m->pet))) return true;
    }
    return false;
  }
  // Whether any unit this battle fielded (either side, down, out or captured) has that id.
  bool _knows_unit(std::uint32_t id) const;
  bool _target_ok(std::uint32_t cmd, std::uint32_t target) const;
  // Whether `unit` is one of the enemies (the very unit).
  bool in_enemies(const Unit* unit) const;
  // Whether `who` stands on the side `of` fights for (the first list of _sides_of(of)),
  // without building the lists.
  bool on_side_of(const Unit* who, const Unit* of) const {
    return each_of_side(of, false, [&](Unit* u) { return u == who; });
  }
  // Walk the side `actor` fights against (`against`) or for.
  template <class F>
  bool each_of_side(const Unit* actor, bool against, F&& f) const {
    const bool enemy_side = actor != nullptr && in_enemies(actor);
    return enemy_side == against ? each_ally(f) : each_enemy(f);
  }

  Marks marks_;
  const BattleServices* services_;
  rules::rng::Source* rng_;
  std::vector<std::unique_ptr<Unit>> monster_units_;  // every monster unit, captured ones included
  const TurnHooks* hooks_ = nullptr;                  // nothing: the stand-in hooks
  std::vector<const Unit*> weights_warned_;           // monsters whose weights were warned of
};

}  // namespace ks2::server::combat
