// A guild's life beside its desks, on the guild store of the Context (`stores.guilds`) and
// the character store: what a member's entry and time in play bank on its guild (its
// roster name and ranks brought in line, `last_seen`, the online time of the Reputation,
// the upkeep's warning of a purse under the floor), what the server's clock charges every
// guild once per reset day (the daily upkeep, a guild under the floor two charges running
// disbanded and its members' records stripped of it) and turns once per week (the Titan
// board's holder paid), the Guild Shop's purchase for Service Rate behind the shop's War
// EXP locks and the weekly potions, the gods' challenge and fight, the Quester's guild
// quests and the Vedor Ive's run counted on the Titan board, and the guild blessing a
// member's stats count.
//
// Each one works on the stores inside the Context's `call` (the notes below say which take
// it themselves); what a member in play is told goes to it through the players in play
// (`ctx.players->push`).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/announcements.h"
#include "server/accounts/bag/gear.h"
#include "server/accounts/money/guild_desk.h"
#include "server/accounts/money/shop.h"
#include "server/serve/context.h"
#include "server/serve/session.h"

namespace ks2::server::serve {

// The refusal of a guild request on a server that keeps no guild store.
inline constexpr std::string_view NO_GUILD_ROLLS = "The guild rolls are not kept here.";

// The character's entry into the world: its guild's copy of its name matched to its
// record, a second Guild Master stood down (re-titled), its `last_seen` stamped; the
// upkeep's warning line when its guild's purse is under the floor. Inside the loop.
std::optional<Answer> guild_entry_seen(Context& ctx, std::string_view identity, std::int64_t char_id);
// Banks `seconds` online on the character's guild (its Reputation) and stamps `last_seen`.
// Inside the loop.
void guild_online(Context& ctx, std::string_view identity, std::int64_t char_id, std::int64_t seconds);

// What one look at the clock did to the guilds.
struct GuildDay {
  std::string day;                         // the reset day it charged
  std::vector<std::int64_t> charged;       // the guilds charged for that day
  std::vector<std::int64_t> disbanded;     // the guilds the charge took off the store
  std::optional<std::int64_t> titan_paid;  // the guild whose week on the Titan board was paid
};
// Charges every guild's upkeep for the reset day of the clock's now (a day charged already,
// or one earlier than the last charged, charges nothing), strips a disbanded guild from its
// members' records, tells the members in play its warning or its end, and closes the Titan
// board's week when it turned, paying its holder. Takes the loop itself.
GuildDay guild_days(Context& ctx);

// A purchase of `qty` of row `row` of the war shop `shop_id` (the Guild Shop) for the
// member's Service Rate: refused out of a guild, below the row's War EXP, and for a War
// Fighter Potion the account bought already this war week or past its weekly number. A
// purchase is on disk before it is answered (the guild store written, the character's
// record committed, `line` written before either); one the disk refuses is put back and
// refused. The refusal, or nothing once bought. Inside the loop.
std::optional<std::string> guild_shop_buy(Context& ctx, std::string_view identity, std::int64_t char_id,
                                          std::int64_t shop_id, std::int64_t row, std::int64_t qty,
                                          const accounts::PurchaseLine& line = {});

// What a god challenge or a god fight answered: the refusal (empty once done) and what the
// character is sent beside the guild result (a fight's opening).
struct GodAnswer {
  std::string refusal;
  std::vector<Answer> out;
  bool done() const { return refusal.empty(); }
};
// The head's challenge of the god `arg` names (its index + 1; 0 names none): refused out
// of a guild, to any but the head, as the guild rules' `challenge_refusal` says, while the
// head holds a challenge, and as `god_fight_refusal` says (a god held, the level's cap, the day's losses, a
// god not ready); else the challenge quest is taken with the god's NPC as its target. Takes the loop itself.
GodAnswer god_challenge(Session& s, Context& ctx, std::uint32_t arg);
// A fight of the character's guild against `god` (its index), fought by the asker and the
// members of its party in play beside it: refused in a fight, when the head holds no
// challenge or one of another god, when the head is not among those fighters, when one of
// them is not of the guild, and as `god_fight_refusal` says; else the god's fight begins,
// whose win adds the god to the guild and closes the head's challenge quest, and whose loss
// counts against the day's losses. Takes the loop itself.
GodAnswer god_fight_request(Session& s, Context& ctx, std::uint32_t god);

// A guild quest at the Quester (rules/guilds' ACTION_QUEST_ASSIGN, ACTION_QUEST_DROP),
// answered as a god request is, with the character's quest table once done. The hand-out
// is refused out of a guild, in a fight, while a guild quest is held, once the day's guild
// quests (the quest rules' GUILD_DAILY_CAP) are used up, when none fits the level, and
// when the accept finds no room for what the quest lends; a hand-out counts on the day's
// guild quests. The give-up is refused when none is held, and takes back what it lent.
// Takes the loop itself.
GodAnswer guild_quest_request(Session& s, Context& ctx, std::uint32_t action);

// What the headquarters' door or a sweep answered: whether it was done, the guild result's
// text (the refusal, or the line of what was done) and what the character is sent beside it.
struct HqAnswer {
  bool done = false;
  std::string text;
  std::vector<Answer> out;
};
// The headquarters door (rules/guilds' ACTION_ENTER_HQ): a member of a guild in play and in
// no fight is placed at the headquarters' spawn (HQ_MAP, HQ_SPAWN) and sent there by the
// location push; one in no guild is refused with REFUSE_HQ_MEMBERS, one in a fight with
// REFUSE_FIGHT, a prisoner with the prison's line. The way out is the headquarters' own
// (an NPC's teleport to HQ_EXIT in the development world). Takes the loop itself.
HqAnswer enter_hq(Session& s, Context& ctx);
// The sweep (ACTION_SWEEP, or the Sweeper used from the bag) of the spot the character's
// active sweep quest stands on: within the quest's sweep reach of that spot the stage is
// left, answered SWEEP_NEXT while further sweep stages remain and SWEEP_DONE after the last,
// with the quest table; elsewhere refused with SWEEP_ELSEWHERE naming the spot's centre as
// "(x, y)" on its map. Refused out of a guild, in a fight, and without a sweep stage held
// (REFUSE_QUEST_NOT_HELD). Takes the loop itself.
HqAnswer hq_sweep(Session& s, Context& ctx);
// The door (`action` ACTION_ENTER_HQ) or a sweep (any other) answered as a guild request
// is: the guild result carrying `action` and `arg` with the answer's text, then what the
// answer sends beside it.
std::vector<Answer> hq_answers(Session& s, Context& ctx, std::uint32_t action, std::uint32_t arg);

// The run against the clock of a timed guild quest (the Vedor Ive): when the character's
// entry of `quest` is an active timed guild quest, the moment it was handed out. Inside
// the loop.
std::optional<double> titan_run_start(Context& ctx, std::string_view identity, std::int64_t char_id,
                                      std::int64_t quest);
// That run completed now (`started` as `titan_run_start` gave it): its time kept as the
// character's best when it is one, and for a character of a guild at the Titan's level
// (the guild rules' TITAN_LEVEL) counted on the week's Titan board with the party's
// members of the guild in play; a new best is told to the guild's members in play and to
// everyone, and a week the count closed pays its holder. Whether the run is the week's
// new best. Inside the loop.
bool titan_run_done(Context& ctx, std::string_view identity, std::int64_t char_id, std::int64_t quest,
                    double started);

// The line of announcement `key` (its speaker the line's own: the Guild Announcer for its
// keys) left for each member in play of guild `guild_id`. Inside the loop.
void tell_guild(Context& ctx, std::int64_t guild_id, std::string_view key,
                const rules::announcements::Values& values);

// What `viewer` sees of the guilds now (its guild state and roster), its guild's members in
// play counted online by the players in play. Inside the loop.
accounts::GuildView guild_view_of(Context& ctx, std::int64_t viewer);
// The roster of the character's guild left again for each other member in play: what a
// member's coming into play or leaving it moves. Nothing out of a guild. Inside the loop.
void tell_guild_roster(Context& ctx, std::int64_t char_id);

// A view's guild state (0x06/0x11) and roster (0x06/0x12) as answers.
std::vector<Answer> guild_view_answers(accounts::GuildView view);
// What every character in play but `except` sees of the guilds now (its state and roster),
// and the state and roster left for each whose view moved since `before`: the others a
// change of a guild's figures reaches. Inside the loop.
std::map<std::int64_t, accounts::GuildView> guild_views_in_play(Context& ctx, std::int64_t except);
void tell_guild_views_moved(Context& ctx, std::int64_t except,
                            const std::map<std::int64_t, accounts::GuildView>& before);

// A Hero Medal used from the bag, served on the item use's row (items.cpp; hero_medal.cpp):
// whether a type is one, and its use of the request's slot: the medal's gold donated to the
// user's guild (`accounts/hero_medals`), answered with the bag, the guild state and roster
// as stored, the other members in play left theirs, and the gift told to the guild's members
// in play by the Guild Announcer (`announcer_bestow`). Refused with the bag's refusal line
// out of a guild, with the medal kept. Takes the loop itself.
bool hero_medal(std::int64_t type);
void hero_medal_use(Session& s, Context& ctx, std::int64_t slot);

// The guild blessing the character store's stats count (`accounts::Services`'
// `guild_blessing`): the member's Major and Minor of its guild's gods' rows, by its
// donation balance (`rules/guilds/blessings`' `blessing_of`); none out of a guild or while
// `store` gives no guild store.
accounts::Blessing guild_blessing(std::function<rules::guilds::GuildStore*()> store);

}  // namespace ks2::server::serve
