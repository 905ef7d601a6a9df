/*
 * Edits the stored guild records as characters found, apply to, join, climb, leave or inherit a
 * guild. Each rule is one lambda run by `store.edit`, which hands it the Json document and a
 * `changed` flag; the lambda finds the guild, tests the request, edits the record in place, sets
 * the flag and builds its answer. A character's data travels from `applicants` to `members` on
 * acceptance, and from `members` to `departed` when it leaves with a balance, which a later
 * acceptance restores. Pointers into a record go stale when keys are added or erased, so the order
 * of lookups and edits matters.
 */
#include "rules/guilds/membership.h"

#include <chrono>
#include <cmath>

#include "core/log.h"
#include "core/text.h"
#include "rules/guilds/gods.h"
#include "rules/guilds/ranks.h"
#include "rules/guilds/store.h"
#include "rules/guilds/upkeep.h"

namespace ks2::rules::guilds {

const std::string REFUSE_IN_GUILD = "You are already in a guild.";
// Built from the same constant that `found` tests, so the text follows a change of the limit; the
// sentence quoted beside the declaration in the header has to be edited by hand.
const std::string REFUSE_LEVEL_FOUND =
    "You must be level " + std::to_string(FOUND_LEVEL) + " to found a guild.";
const std::string REFUSE_GOLD_FOUND = "Founding a guild costs " + core::text::grouped(FOUND_GOLD) + " gold.";
const std::string REFUSE_NAME = "A guild's name is " + std::to_string(GUILD_NAME_MIN) + " to " +
                                std::to_string(GUILD_NAME_MAX) + " letters.";
const std::string REFUSE_NAME_TAKEN = "That name is taken.";
const std::string REFUSE_LEVEL_JOIN = "You must be level " + std::to_string(JOIN_LEVEL) + " to join a guild.";
const std::string REFUSE_NO_GUILD = "There is no such guild.";
const std::string REFUSE_APPLIED = "You have already applied there.";
const std::string NOT_IN_GUILD = "Not in a guild";
const std::string REFUSE_NOT_HEAD = "Only the guild's leader may do that.";
const std::string REFUSE_NOT_APPLICANT = "That character has not applied.";
const std::string REFUSE_APPLICANT_IN_GUILD = "That character is already in a guild.";
const std::string REFUSE_NO_RIGHT = "Your rank does not allow that.";
const std::string REFUSE_SELF = "Not on yourself.";
const std::string REFUSE_NOT_MEMBER = "That character is not in your guild.";
const std::string REFUSE_HEAD_TARGET = "The leader's rank is not yours to change.";
const std::string REFUSE_TOP = "That member cannot be promoted further.";
const std::string REFUSE_BOTTOM = "That member cannot be demoted further.";
const std::string REFUSE_HEAD_QUIT = "Transfer the guild's leadership before you leave it.";

namespace {

auto log() {
  return core::log::get("ks2.guilds");
}

// The empty guild is what makes `ok()` false. `quit` builds its refusals itself because its answer
// type carries one more field.
Outcome refused(const std::string& text) {
  return Outcome{std::nullopt, text};
}

// Takes the character's application out of every guild that holds one; whether any did.
bool drop_applications(core::Json& d, std::int64_t char_id) {
  bool any = false;
  // No early exit, since a character may have applications in several guilds. Only the inner
  // `applicants` maps shrink here, so the guild pointers being walked stay valid.
  for (core::Json* g : doc::sorted(d)) {
    const auto it = g->find("applicants");
    if (it != g->end() && it->is_object() && it->erase(key_of(char_id)) > 0) any = true;
  }
  return any;
}

// Whether any stored guild lists the character among its members.
bool member_anywhere(const core::Json& d, std::int64_t char_id) {
  // Looks at the stored members and not at a character's own `guild` field, which is updated
  // lazily and which `decide` may not have been given.
  for (const core::Json* g : doc::sorted(d))
    if (doc::entry(*g, "members", char_id)) return true;
  return false;
}

// The tests shared by the moves aimed at another member: the target's entry, or a refusal.
core::Json* member_target(core::Json& g, std::int64_t actor_id, std::int64_t target_id,
                          std::string& refusal) {
  // Tested first, so a head who aims at itself is told "Not on yourself." and not that the
  // leader's rank is out of reach.
  if (target_id == actor_id) {
    refusal = REFUSE_SELF;
    return nullptr;
  }
  core::Json* target = doc::entry(g, "members", target_id);
  if (!target) {
    refusal = REFUSE_NOT_MEMBER;
    return nullptr;
  }
  // The target's rank number is not consulted: whoever the record names as leader is protected,
  // whether it wears rank 0 or 1.
  if (doc::is_head(g, target_id)) {
    refusal = REFUSE_HEAD_TARGET;
    return nullptr;
  }
  return target;
}

// A move only the head makes, aimed at another member: the shared tests, then `act` with
// the guild record and the target's entry, which answers a refusal text or nothing.
template <class Act>
Outcome head_on_member(GuildStore& store, const Character& actor, std::int64_t target_id, Act&& act) {
  // Runs guild, head and target tests in that order, so `act` can rely on a target that is a
  // member, is not the actor and is not the head.
  return store.edit([&](core::Json& d, bool& changed) {
    core::Json* g = doc::guild_of_char(d, actor);
    if (!g) return refused(NOT_IN_GUILD);
    if (!doc::is_head(*g, actor.id)) return refused(REFUSE_NOT_HEAD);
    std::string refusal;
    core::Json* target = member_target(*g, actor.id, target_id, refusal);
    if (!target) return refused(refusal);
    // `act` must decide on a refusal before it edits anything: a refusal leaves `changed` false,
    // yet the document has already been handed over for editing.
    const std::optional<std::string> no = act(*g, *target);
    if (no) return refused(*no);
    changed = true;
    // Reads the record through `g` and not through `target`, which `act` may have erased or left
    // stale.
    return Outcome{guild_of(*g), {}};
  });
}

}  // namespace

std::int64_t whole_seconds(std::optional<double> now) {
  // The bound sits just under the largest 64-bit integer (about 9.22e18), because casting a double
  // outside the range is undefined. The cast drops the fraction, so 12.9 gives 12; NaN, infinities
  // and larger values fall through to the clock.
  if (now && std::isfinite(*now) && std::fabs(*now) < 9.2e18) return static_cast<std::int64_t>(*now);
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

core::Json member_entry(std::string_view name, std::int64_t rank, std::int64_t now) {
  core::Json m = core::Json::object();
  m["name"] = std::string(name);
  m["rank"] = rank;
  // Starts at 0 for newcomers; `decide` overwrites it when a `departed` balance exists.
  m["contribute"] = 0;
  m["service"] = 0;
  m["joined"] = now;
  m["online_seconds"] = 0;
  m["last_seen"] = now;
  return m;
}

void stash_balance(core::Json& record, std::int64_t char_id) {
  const core::Json* m = doc::entry(record, "members", char_id);
  const std::int64_t balance = m ? whole_at(*m, "contribute") : 0;
  // Also covers a character with no entry, whose balance was read as 0, so `m` is not null below.
  // A balance of 0 leaves an older `departed` entry as it was.
  if (balance <= 0) return;
  core::Json entry = core::Json::object();
  entry["name"] = text_at(*m, "name");
  entry["contribute"] = balance;
  // Replaces an earlier entry under the same key; balances are not added together.
  doc::map(record, "departed")[key_of(char_id)] = std::move(entry);
}

Outcome found(GuildStore& store, const Character& ch, std::string_view name, rules::rng::Source& rng,
              std::optional<double> now) {
  return store.edit([&](core::Json& d, bool& changed) {
    // The tests run from the character's own state to the name, and the first that fails picks the
    // text shown. Gold is only compared here, not taken.
    if (doc::guild_of_char(d, ch)) return refused(REFUSE_IN_GUILD);
    if (ch.level < FOUND_LEVEL) return refused(REFUSE_LEVEL_FOUND);
    if (ch.gold < FOUND_GOLD) return refused(REFUSE_GOLD_FOUND);
    if (!name_ok(name)) return refused(REFUSE_NAME);
    if (doc::named(d, name)) return refused(REFUSE_NAME_TAKEN);

    // A missing, zero or negative counter counts as 1, so the first guild gets id 1 and `next_id`
    // becomes 2.
    const std::int64_t id = std::max<std::int64_t>(whole_at(d, "next_id", 1), 1);
    const std::int64_t t = whole_seconds(now);
    // Keeps the fraction of a given `now` for the day key, while `created` and the member entry
    // use the whole seconds in `t`.
    const double moment = now.value_or(static_cast<double>(t));
    core::Json founder = core::Json::object();
    founder["id"] = ch.id;
    founder["name"] = ch.name;
    core::Json g = core::Json::object();
    g["id"] = id;
    g["name"] = clean_name(name);
    g["founder"] = founder;
    // Starts equal to `founder`, but `transfer` rewrites only `leader`, so the founder stays on
    // record after a hand-over.
    g["leader"] = founder;
    g["gold"] = 0;
    g["exp"] = 0;
    g["level"] = 1;
    g["war_exp"] = 0;
    g["online_seconds"] = 0;
    g["created"] = t;
    g["upkeep_day"] = day_key(moment);
    g["gods"] = core::Json::array({rng.randint(0, static_cast<std::int64_t>(GODS.size()) - 1)});
    g["message"] = core::Json::array({"Founded by " + ch.name + "."});
    // The founder must be listed as a member from the start: being named in `leader` alone does
    // not make it one.
    g["members"] = core::Json::object({{key_of(ch.id), member_entry(ch.name, RANK_GUILD_MASTER, t)}});
    g["applicants"] = core::Json::object();
    d["next_id"] = id + 1;
    doc::guilds(d)[key_of(id)] = std::move(g);
    drop_applications(d, ch.id);
    changed = true;
    // `g` was moved into the document, so the log line and the answer read the stored record.
    const core::Json& stored = *doc::find(d, id);
    log()->info("guild {} '{}' founded by {} ({})", id, text_at(stored, "name"), ch.name, ch.id);
    return Outcome{guild_of(stored), {}};
  });
}

Outcome apply(GuildStore& store, const Character& ch, std::int64_t guild_id, std::optional<double> now) {
  return store.edit([&](core::Json& d, bool& changed) {
    if (doc::guild_of_char(d, ch)) return refused(REFUSE_IN_GUILD);
    if (ch.level < JOIN_LEVEL) return refused(REFUSE_LEVEL_JOIN);
    core::Json* g = doc::find(d, guild_id);
    if (!g) return refused(REFUSE_NO_GUILD);
    // A second application is refused instead of overwriting the first, which keeps the original
    // `since`.
    if (doc::entry(*g, "applicants", ch.id)) return refused(REFUSE_APPLIED);
    core::Json a = core::Json::object();
    a["name"] = ch.name;
    a["since"] = whole_seconds(now);
    doc::map(*g, "applicants")[key_of(ch.id)] = std::move(a);
    changed = true;
    return Outcome{guild_of(*g), {}};
  });
}

Outcome decide(GuildStore& store, const Character& head, std::int64_t applicant_id, bool accept,
               const std::optional<Character>& applicant, std::optional<double> now) {
  return store.edit([&](core::Json& d, bool& changed) {
    core::Json* g = doc::guild_of_char(d, head);
    if (!g) return refused(NOT_IN_GUILD);
    if (!doc::entry(*g, "members", head.id) || !doc::is_head(*g, head.id)) return refused(REFUSE_NOT_HEAD);
    const core::Json* application = doc::entry(*g, "applicants", applicant_id);
    if (!application) return refused(REFUSE_NOT_APPLICANT);
    // Asked only on acceptance, so a head can still reject an applicant who has joined another
    // guild.
    if (accept && member_anywhere(d, applicant_id)) {
      // Joined elsewhere since applying: its applications are stale, every one of them.
      changed = drop_applications(d, applicant_id);
      return refused(REFUSE_APPLICANT_IN_GUILD);
    }
    // Copied before the erase below, which destroys the entry `application` points to.
    const std::string applied_name = text_at(*application, "name");
    doc::map(*g, "applicants").erase(key_of(applicant_id));
    changed = true;
    if (accept) {
      // The caller's character, when given, supplies the current name; otherwise the one written
      // at application time is used.
      const std::string name = applicant ? applicant->name : applied_name;
      core::Json entry = member_entry(name, RANK_SOLDIER, whole_seconds(now));
      // A returning member gets its old donation balance back.
      if (core::Json* back = doc::entry(*g, "departed", applicant_id)) {
        // A member who left with 500 starts again with 500, but with rank, service and online time
        // reset. The `departed` entry then goes, so the same balance cannot be paid back twice.
        entry["contribute"] = whole_at(*back, "contribute");
        (*g)["departed"].erase(key_of(applicant_id));
      }
      doc::map(*g, "members")[key_of(applicant_id)] = std::move(entry);
      // This guild's application is already gone; this clears those still waiting in other guilds.
      drop_applications(d, applicant_id);
    }
    return Outcome{guild_of(*g), {}};
  });
}

Outcome promote(GuildStore& store, const Character& actor, std::int64_t target_id) {
  return head_on_member(store, actor, target_id,
                        [](core::Json&, core::Json& target) -> std::optional<std::string> {
                          const std::int64_t rank = whole_at(target, "rank", RANK_SOLDIER);
                          // Lower numbers are higher ranks: a Senior (3) becomes Commander (2),
                          // and a Commander is refused. Ranks 0 and 1 are refused too, so no
                          // promotion reaches a head rank.
                          if (rank <= TOP_MEMBER_RANK) return REFUSE_TOP;
                          target["rank"] = rank - 1;
                          return std::nullopt;
                        });
}

Outcome demote(GuildStore& store, const Character& actor, std::int64_t target_id) {
  // Does not use `head_on_member`, because a Commander may demote as well.
  return store.edit([&](core::Json& d, bool& changed) {
    core::Json* g = doc::guild_of_char(d, actor);
    if (!g) return refused(NOT_IN_GUILD);
    const bool head = doc::is_head(*g, actor.id);
    const std::int64_t own = whole_at(*doc::entry(*g, "members", actor.id), "rank", RANK_SOLDIER);
    // Rights come from being head or from exactly rank 2; a member at 0 or 1 who is not the head
    // has none.
    if (!head && own != RANK_COMMANDER) return refused(REFUSE_NO_RIGHT);
    std::string refusal;
    core::Json* target = member_target(*g, actor.id, target_id, refusal);
    if (!target) return refused(refusal);
    const std::int64_t rank = whole_at(*target, "rank", RANK_SOLDIER);
    // A Commander (2) may move a Senior (3) down to 4, but not another Commander, since 2 <= 2.
    // The head skips this test.
    if (!head && rank <= own) return refused(REFUSE_NO_RIGHT);
    if (rank >= RANK_SOLDIER) return refused(REFUSE_BOTTOM);
    (*target)["rank"] = rank + 1;
    changed = true;
    return Outcome{guild_of(*g), {}};
  });
}

Outcome remove(GuildStore& store, const Character& actor, std::int64_t target_id) {
  return head_on_member(
      store, actor, target_id, [&](core::Json& g, core::Json&) -> std::optional<std::string> {
        stash_balance(g, target_id);  // may add `departed`: the members map is looked up again
        doc::map(g, "members").erase(key_of(target_id));
        return std::nullopt;
      });
}

QuitOutcome quit(GuildStore& store, const Character& ch) {
  return store.edit([&](core::Json& d, bool& changed) {
    core::Json* g = doc::guild_of_char(d, ch);
    if (!g) return QuitOutcome{std::nullopt, NOT_IN_GUILD, false};
    // A head may leave only when alone, so a guild that still has members is not left with a
    // leader outside it.
    if (doc::is_head(*g, ch.id) && doc::map(*g, "members").size() > 1)
      return QuitOutcome{std::nullopt, REFUSE_HEAD_QUIT, false};
    stash_balance(*g, ch.id);  // may add `departed`: look the members up again after it
    doc::map(*g, "members").erase(key_of(ch.id));
    changed = true;
    const bool disbanded = doc::map(*g, "members").empty();
    // Taken after the leaver is erased and before the guild is, so a disbanded guild's copy lists
    // no members but still supplies the id and name used below.
    Guild copy = guild_of(*g);
    if (disbanded) {
      doc::erase(d, copy.id);
      log()->info("guild {} '{}' disbanded: its last member left", copy.id, copy.name);
    }
    return QuitOutcome{std::move(copy), {}, disbanded};
  });
}

Outcome transfer(GuildStore& store, const Character& head, std::int64_t target_id) {
  return head_on_member(
      store, head, target_id, [&](core::Json& g, core::Json& target) -> std::optional<std::string> {
        core::Json leader = core::Json::object();
        leader["id"] = target_id;
        // Read before `leader` is assigned, since `target` may be stale afterwards.
        leader["name"] = text_at(target, "name");
        g["leader"] = std::move(leader);  // may add a key to the record: look entries up again
        (*doc::entry(g, "members", target_id))["rank"] = RANK_LEADER;
        // With a Guild Master (0) handing over to a Soldier (6), the target ends at 1 and the old
        // head at 2.
        if (core::Json* old = doc::entry(g, "members", head.id)) (*old)["rank"] = RANK_COMMANDER;
        return std::nullopt;
      });
}

std::optional<std::vector<std::int64_t>> disband(GuildStore& store, std::int64_t guild_id) {
  return store.edit([&](core::Json& d, bool& changed) -> std::optional<std::vector<std::int64_t>> {
    core::Json* g = doc::find(d, guild_id);
    if (!g) return std::nullopt;
    std::vector<std::int64_t> ids;
    // Collected before the erase. A stored guild with no members gives an empty list, which
    // differs from the nothing returned for an unknown id.
    for (const MemberEntry& m : guild_of(*g).members) ids.push_back(m.id);
    doc::erase(d, guild_id);
    changed = true;
    return ids;
  });
}

}  // namespace ks2::rules::guilds
