// The administration family: the developer's item grant (0x07/0x40), pet grant (0x05/0x14),
// level and experience set (0x05/0x15) and skill request (0x05/0x1A: the rank tier, talent
// points, the forging trade, and the balances of gold, Redeem Points, Forging EXP,
// Contribution and both ingots), and the same orders, with the administrator's character and
// pet rebirths, as command lines the developer character types in the chat, and for the
// server's operator (admin_order) as its own tools give them, with the operator's order over
// the whole store (store_order: the stored Holy pieces brought up to date); and the word filter's live
// list edited by the developer character's /addword and /removeword. Every order
// passes the administration gate (auth/admin) with the roster key the connection logged in
// under; anyone else is refused, logged, and nothing changes. Each order is the character
// store's administrator operation (accounts/bag, pets, growth, talent, forging, rebirth),
// answered with the table it changed as the store then holds it.
#include "server/auth/admin.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/log.h"
#include "core/text.h"
#include "proto/codes.h"
#include "proto/messages.h"
#include "proto/requests/bag.h"
#include "proto/requests/status_table.h"
#include "rules/chat/chat.h"
#include "rules/chat/filter.h"
#include "rules/forging/rules.h"
#include "rules/forging/wire.h"
#include "rules/gm.h"
#include "rules/items/catalog.h"
#include "rules/pets/pets.h"
#include "rules/stats/stats.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/character/rebirth.h"
#include "server/accounts/character/status_page.h"
#include "server/accounts/character/talent.h"
#include "server/accounts/crafting/forging.h"
#include "server/accounts/crafting/holy_upkeep.h"
#include "server/accounts/money/mall.h"
#include "server/accounts/pets/pets.h"
#include "server/accounts/prizes/redeem.h"
#include "server/accounts/store/record.h"
#include "server/accounts/store/services.h"
#include "server/serve/handlers/bag.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/families.h"
#include "server/serve/handlers/pets.h"
#include "server/world/chat.h"
#include "server/world/refusal_lines.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;
namespace sa = accounts;
namespace rq = proto::requests;
using core::Json;

// What an order did: the pushes the client reads, the line a command line is told, and
// whether the connection closes once they are out (a rebirth: the next log-in builds it).
struct Done {
  std::vector<Answer> out;
  std::string line;
  bool close = false;
  bool ok = true;  // false: refused, nothing changed
};
Done refused(std::string line) {
  return {{}, std::move(line), false, false};
}

bool allowed(const Session& s) {
  return auth::admin_allowed(auth::LoginIdentity(s.identity));
}

Answer status_push(sa::CharacterStore& store, const Json& c) {
  return {ns::OP_STATUS_TABLE, ns::SUB_STATUS_TABLE, sa::status_table_body(sa::status_figures(store, c))};
}
Answer skill_push(sa::CharacterStore& store, const Session& s, const Json& c) {
  return {
      ns::OP_STATUS_TABLE, ns::SUB_SKILL_TABLE,
      sa::skill_table_body(c, sa::skill_bill_bar(store, c), sa::talent_for(store, s.identity, *s.character))};
}

// ---- the orders, each inside the loop

// An item grant stops where the bag does: into any slot, what the bag's room takes; into a
// named slot, what one slot holds of the type. The line says how many went in.
Done grant_item(sa::CharacterStore& store, const Session& s, std::int64_t type, std::int64_t qty,
                std::uint32_t slot) {
  if (qty < 1 || !rules::items::exists(type))
    return refused(fmt::format("There is no item {} to give.", type));
  std::int64_t given = 0;
  if (slot == ns::SLOT_ANY) {
    const auto added = sa::add_item(store, s.identity, *s.character, type, qty, false);
    given = added ? added->landed : 0;
  } else {
    const std::int64_t most =
        rules::items::is_stackable(type) ? std::max<std::int64_t>(1, rules::items::max_stack(type)) : 1;
    given = std::min(qty, most);
    if (!sa::set_slot(store, s.identity, *s.character, slot, type, given)) given = 0;
  }
  if (given < 1) return refused(fmt::format("Item {} found no room in the bag.", type));
  core::log::audit(serve_log())
      ->warn("ADMIN item {} x{} (of {} asked) given to character {}", type, given, qty, *s.character);
  std::string line = fmt::format("Item {} x{} is in the bag.", type, given);
  if (given < qty)
    line =
        fmt::format("Item {} x{} is in the bag; it had no room for the other {}.", type, given, qty - given);
  return {stored_bag(store, s), std::move(line)};
}

Done grant_pet(sa::CharacterStore& store, const Session& s, std::int64_t species) {
  const std::optional<Json> pet = sa::add_pet(store, s.identity, *s.character, species);
  if (!pet) return refused(fmt::format("No pet of species {} could be hatched.", species));
  core::log::audit(serve_log())
      ->warn("ADMIN pet of species {} hatched for character {}", species, *s.character);
  return {{stored_pets(store, s.identity, *s.character)},
          fmt::format("A pet of species {} is hatched (uid {}).", species, sa::int_field(*pet, "uid"))};
}

Done level_exp(sa::CharacterStore& store, const Session& s, std::uint32_t target, std::uint32_t mode,
               std::int64_t value, std::int64_t uid) {
  const bool level = mode == ns::ADMIN_MODE_LEVEL;
  if (mode != ns::ADMIN_MODE_LEVEL && mode != ns::ADMIN_MODE_EXP)
    return refused(fmt::format("There is no level mode {}.", mode));
  if (target == ns::ADMIN_TARGET_CHAR) {
    const std::optional<Json> c = level ? sa::admin_set_level(store, s.identity, *s.character, value)
                                        : sa::admin_adjust_exp(store, s.identity, *s.character, value);
    if (!c) return refused("The level was not changed.");
    return {{status_push(store, *c)},
            fmt::format("Level {}, experience {}.", sa::int_field(*c, "level"), sa::int_field(*c, "exp"))};
  }
  if (target != ns::ADMIN_TARGET_PET) return refused(fmt::format("There is no level target {}.", target));
  const std::optional<Json> pet = level
                                      ? sa::admin_set_pet_level(store, s.identity, *s.character, uid, value)
                                      : sa::admin_adjust_pet_exp(store, s.identity, *s.character, uid, value);
  if (!pet) return refused(fmt::format("No pet {} was changed.", uid));
  return {{stored_pets(store, s.identity, *s.character)},
          fmt::format("Pet {}: level {}, experience {}.", uid, sa::int_field(*pet, "level"),
                      sa::int_field(*pet, "exp"))};
}

// The stored member a balance order moves.
std::string_view balance_key(std::uint32_t mode) {
  switch (mode) {
    case ns::ADMIN_SKILL_GOLD:
      return "gold";
    case ns::ADMIN_SKILL_REDEEM:
      return "redeem_points";
    case ns::ADMIN_SKILL_FORGING:
      return "forging_exp";
    case ns::ADMIN_SKILL_CONTRIBUTION:
      return "contribution";
    case ns::ADMIN_SKILL_SILVER_INGOTS:
      return "silver_ingots";
    default:
      return "gold_ingots";
  }
}

// A signed figure grouped in threes: "+2,147,483,647", "-500".
std::string signed_grouped(std::int64_t v) {
  const std::string digits = core::text::grouped(v);
  return v < 0 ? digits : "+" + digits;
}

// A balance the skill request moves by `value` (signed): the store's own grant, the push
// the client reads it from (none for the two point balances, told by the line), the line.
Done balance_order(sa::CharacterStore& store, const Session& s, std::uint32_t mode, std::int64_t value) {
  const std::string_view id = s.identity;
  const std::int64_t ch = *s.character;
  // The balance before the order, so that the line says how far it moved: a balance stops
  // at its cap and at 0, whatever the order asks.
  const Json* held = store.record(id, ch);
  const std::int64_t before = held ? sa::int_field(*held, balance_key(mode)) : 0;
  const auto said = [&](std::string_view what, std::optional<std::int64_t> now,
                        std::vector<Answer> out) -> Done {
    if (!now) return refused("There is no such character.");
    const std::int64_t moved = *now - before;
    core::log::audit(serve_log())
        ->warn("ADMIN {} of character {} moved by {:+} (of {:+} asked) to {}", what, ch, moved, value, *now);
    std::string line = fmt::format("{}: {}.", what, core::text::grouped(*now));
    if (moved != value)
      line =
          fmt::format("{}: {} ({} of the {} asked: the balance goes no {}).", what, core::text::grouped(*now),
                      signed_grouped(moved), signed_grouped(value), value > moved ? "higher" : "lower");
    return {std::move(out), std::move(line)};
  };
  const auto pushed = [&](Answer (*push)(const Json&)) {
    const Json* c = store.record(id, ch);
    return c ? std::vector<Answer>{push(*c)} : std::vector<Answer>{};
  };
  switch (mode) {
    case ns::ADMIN_SKILL_GOLD: {
      const auto now = sa::grant_gold(store, id, ch, value);
      return said("Gold", now, stored_gold(store, s));
    }
    case ns::ADMIN_SKILL_REDEEM:
      return said("Redeem Points", sa::admin_grant_redeem(store, id, ch, value), {});
    case ns::ADMIN_SKILL_FORGING: {
      const auto now = sa::grant_forging_exp(store, id, ch, value);
      return said("Forging EXP", now, pushed([](const Json& c) -> Answer {
                    return {rules::forging::OP_QUEST, rules::forging::SUB_FORGING_STATE,
                            rules::forging::state_body(c)};
                  }));
    }
    case ns::ADMIN_SKILL_CONTRIBUTION:
      return said("Contribution", sa::grant_contribution(store, id, ch, value), {});
    default: {
      const bool silver = mode == ns::ADMIN_SKILL_SILVER_INGOTS;
      const auto both = sa::grant_ingots(store, id, ch, silver ? value : 0, silver ? 0 : value);
      const auto now = both ? std::optional(silver ? both->first : both->second) : std::nullopt;
      return said(
          silver ? "Silver Ingots" : "Gold Ingots", now, pushed([](const Json& c) -> Answer {
            const auto [si, go] = sa::ingots(c);
            return {ns::OP_STATUS, ns::SUB_INGOTS, core::ByteWriter().u32(word(si)).u32(word(go)).take()};
          }));
    }
  }
}

Done skill_order(sa::CharacterStore& store, const Session& s, std::uint32_t mode, std::int64_t value) {
  std::optional<Json> c;
  if (mode == ns::ADMIN_SKILL_TIER) {
    c = sa::admin_set_skill_tier(store, s.identity, *s.character, value);
  } else if (mode == ns::ADMIN_SKILL_TALENT) {
    c = sa::admin_grant_talent(store, s.identity, *s.character, value);
  } else if (mode == ns::ADMIN_SKILL_TRADE) {
    const std::string_view trade = value >= 0 && value <= std::numeric_limits<std::uint32_t>::max()
                                       ? rules::forging::type_of_code(static_cast<std::uint32_t>(value))
                                       : std::string_view{};
    c = sa::admin_set_forging_type(store, s.identity, *s.character, trade);
    if (!c) return refused(fmt::format("There is no forging trade {}.", value));
    return {{{rules::forging::OP_QUEST, rules::forging::SUB_FORGING_STATE, rules::forging::state_body(*c)}},
            fmt::format("The forging trade is {} now.", trade)};
  } else if (mode >= ns::ADMIN_SKILL_GOLD && mode <= ns::ADMIN_SKILL_GOLD_INGOTS) {
    return balance_order(store, s, mode, value);
  } else {
    world::refusal_line(*serve_log(), spdlog::level::info, *s.character,
                        "administration mode {} of character {} is not served", mode, *s.character);
    return refused(fmt::format("There is no administration mode {}.", mode));
  }
  if (!c) return refused(fmt::format("Administration mode {} with {} was refused.", mode, value));
  return {{skill_push(store, s, *c)},
          mode == ns::ADMIN_SKILL_TIER
              ? fmt::format("The rank tier {} is open.", value)
              : fmt::format("Talent points: {}.", sa::talent_for(store, s.identity, *s.character))};
}

Done reborn(sa::CharacterStore& store, const Session& s, std::int64_t pick) {
  std::optional<std::int64_t> cls, gender;
  if (pick != 0) {
    const auto p = rules::stats::pick_from_code(pick);
    if (!p) return refused(fmt::format("There is no rebirth pick {}.", pick));
    cls = p->cls;
    gender = p->gender;
  }
  const Json* c = store.record(s.identity, *s.character);
  if (!c) return refused("There is no such character.");
  if (const auto why = sa::reborn_refusal(*c, cls, gender, true))
    return refused(fmt::format("The rebirth is refused: {}.", sa::reborn_word(*why)));
  const std::optional<Json> done = sa::admin_reborn_character(store, s.identity, *s.character, cls, gender);
  if (!done) return refused("The rebirth is refused.");
  core::log::audit(serve_log())
      ->warn("ADMIN character {} reborn ({})", *s.character, sa::int_field(*done, "reborn"));
  return {{{ns::OP_STATUS_TABLE, ns::SUB_CHAR_REBORN_ACK,
            core::ByteWriter()
                .u32(sa::reborn_code(std::nullopt))
                .u32(word(sa::int_field(*done, "reborn")))
                .u32(word(pick))
                .take()}},
          fmt::format("Reborn ({}). Log in again.", sa::int_field(*done, "reborn")),
          true};
}

Done pet_reborn(sa::CharacterStore& store, const Session& s, std::int64_t uid) {
  const sa::RebornAnswer a = sa::reborn_pet(store, s.identity, *s.character, uid, true);
  if (a.reason != rules::pets::REBORN_OK)
    return refused(fmt::format("The pet's rebirth is refused: {}.",
                               rules::pets::REBORN_REASONS[static_cast<std::size_t>(a.reason)]));
  const std::int64_t reborn = a.pet ? rules::pets::reborn_of(*a.pet) : 0;
  core::log::audit(serve_log())->warn("ADMIN pet {} of character {} reborn ({})", uid, *s.character, reborn);
  return {{{ns::OP_STATUS_TABLE, ns::SUB_PET_REBORN_ACK,
            core::ByteWriter().u32(0).u32(word(uid)).u32(word(reborn)).take()},
           stored_pets(store, s.identity, *s.character)},
          fmt::format("Pet {} is reborn ({}).", uid, reborn)};
}

// ---- the requests

// The refusal a connection outside the gate is told, logged with what it asked.
void refuse(const Session& s, Context& ctx, std::string_view what) {
  world::refusal_line(*serve_log(), spdlog::level::warn, s.character.value_or(0),
                      "{} of character {} refused: {} is no developer account", what, s.character.value_or(0),
                      s.identity);
  ctx.out.send(bag_refusal_line(ADMIN_REFUSED_LINE));
}

// Runs `order` behind the gate and sends what it did; a refusal of the order's own is
// logged and told on the notice box.
template <class Order>
void serve_order(Session& s, Context& ctx, std::string_view what, Order&& order) {
  if (!s.character) return;
  if (!allowed(s)) return refuse(s, ctx, what);
  Done done = ctx.call([&] { return order(ctx.characters); });
  if (done.out.empty()) {
    // A refusal, or a balance no push carries: the notice box says it.
    serve_log()->info("{} of character {}: {}", what, *s.character, done.line);
    ctx.out.send(bag_refusal_line(done.line));
    return;
  }
  ctx.out.send(std::move(done.out));
  if (done.close) ctx.out.close_after();
}

void item_grant(Session& s, Context& ctx, const rq::ItemGrant& q) {
  const std::int64_t type = q.type, qty = q.qty;
  const std::uint32_t slot = q.slot;
  serve_order(s, ctx, "the item grant",
              [&](sa::CharacterStore& st) { return grant_item(st, s, type, qty, slot); });
}

void pet_grant(Session& s, Context& ctx, const rq::PetGrant& q) {
  const std::int64_t species = q.species;
  serve_order(s, ctx, "the pet grant", [&](sa::CharacterStore& st) { return grant_pet(st, s, species); });
}

void level_set(Session& s, Context& ctx, const rq::LevelSet& q) {
  const std::uint32_t target = q.target, mode = q.mode;
  const std::int64_t value = q.value, uid = q.pet_uid;
  serve_order(s, ctx, "the level set",
              [&](sa::CharacterStore& st) { return level_exp(st, s, target, mode, value, uid); });
}

void skill_set(Session& s, Context& ctx, const rq::SkillSet& q) {
  const std::uint32_t mode = q.mode;
  const std::int64_t value = q.value;
  serve_order(s, ctx, "the administration skill request",
              [&](sa::CharacterStore& st) { return skill_order(st, s, mode, value); });
}

// ---- the command lines

// The whole numbers of a command's words; nothing when one does not read.
std::optional<std::vector<std::int64_t>> numbers(std::string_view rest) {
  std::vector<std::int64_t> out;
  for (const std::string& w : core::text::split_ws(rest)) {
    std::int64_t v = 0;
    const auto [end, err] = std::from_chars(w.data(), w.data() + w.size(), v);
    if (err != std::errc() || end != w.data() + w.size()) return std::nullopt;
    out.push_back(v);
  }
  return out;
}

// Each command as its usage line: the verb, then a <number> it needs or a [number] it may
// take, in order.
constexpr std::string_view USAGES[] = {
    "/item <type> [count] [slot]",
    "/pet <species>",
    "/level <level>",
    "/exp <amount>",
    "/petlevel <uid> <level>",
    "/petexp <uid> <amount>",
    "/tier <1, 2 or 4>",
    "/talent <amount>",
    "/trade <1 to 4>",
    "/gold <amount>",
    "/redeem <amount>",
    "/forging <amount>",
    "/contribution <amount>",
    "/silver <amount>",
    "/ingots <amount>",
    "/reborn [pick]",
    "/petreborn <uid>",
};
// The operator's order over the whole store that brings its Holy pieces up to date.
constexpr std::string_view HOLY_UPKEEP = "holy-upkeep";

std::string_view verb_of(std::string_view usage) {
  return usage.substr(1, usage.find(' ') - 1);
}

Done run_command(sa::CharacterStore& st, const Session& s, std::string_view verb,
                 const std::vector<std::int64_t>& n) {
  const auto at = [&](std::size_t i, std::int64_t fallback) { return i < n.size() ? n[i] : fallback; };
  if (verb == "item")
    return grant_item(st, s, n[0], at(1, 1),
                      n.size() > 2
                          ? static_cast<std::uint32_t>(std::clamp<std::int64_t>(n[2], 0, ns::SLOT_ANY))
                          : ns::SLOT_ANY);
  if (verb == "pet") return grant_pet(st, s, n[0]);
  if (verb == "level") return level_exp(st, s, ns::ADMIN_TARGET_CHAR, ns::ADMIN_MODE_LEVEL, n[0], 0);
  if (verb == "exp") return level_exp(st, s, ns::ADMIN_TARGET_CHAR, ns::ADMIN_MODE_EXP, n[0], 0);
  if (verb == "petlevel") return level_exp(st, s, ns::ADMIN_TARGET_PET, ns::ADMIN_MODE_LEVEL, n[1], n[0]);
  if (verb == "petexp") return level_exp(st, s, ns::ADMIN_TARGET_PET, ns::ADMIN_MODE_EXP, n[1], n[0]);
  if (verb == "tier") return skill_order(st, s, ns::ADMIN_SKILL_TIER, n[0]);
  if (verb == "talent") return skill_order(st, s, ns::ADMIN_SKILL_TALENT, n[0]);
  if (verb == "trade") return skill_order(st, s, ns::ADMIN_SKILL_TRADE, n[0]);
  static const std::pair<std::string_view, std::uint32_t> balances[] = {
      {"gold", ns::ADMIN_SKILL_GOLD},
      {"redeem", ns::ADMIN_SKILL_REDEEM},
      {"forging", ns::ADMIN_SKILL_FORGING},
      {"contribution", ns::ADMIN_SKILL_CONTRIBUTION},
      {"silver", ns::ADMIN_SKILL_SILVER_INGOTS},
      {"ingots", ns::ADMIN_SKILL_GOLD_INGOTS}};
  for (const auto& [name, mode] : balances)
    if (verb == name) return skill_order(st, s, mode, n[0]);
  if (verb == "reborn") return reborn(st, s, at(0, 0));
  return pet_reborn(st, s, n[0]);
}

// The command's usage line, or nothing when `verb` is none of the commands.
const std::string_view* usage_of(std::string_view verb) {
  const auto usage = std::ranges::find(USAGES, verb, verb_of);
  return usage == std::end(USAGES) ? nullptr : usage;
}

// Runs the command `verb` with the words of `rest` for the character of `s`: its usage line
// (refused) when the numbers do not fit it.
Done order_of(sa::CharacterStore& st, const Session& s, std::string_view verb, std::string_view usage,
              std::string_view rest) {
  const auto n = numbers(rest);
  const auto needed = static_cast<std::size_t>(std::ranges::count(usage, '<'));
  if (!n || n->size() < needed || n->size() > needed + std::ranges::count(usage, '['))
    return refused(fmt::format("Usage: {}", usage));
  return run_command(st, s, verb, *n);
}

// A typed command line: its verb (lower case, without the slash) and the words after it.
struct Typed {
  std::string verb;
  std::string rest;
};
std::optional<Typed> typed_command(const Session& s, std::string_view text) {
  const std::string line = core::text::strip(text);
  if (!s.character || line.size() < 2 || line[0] != '/') return std::nullopt;
  const std::string_view body = std::string_view(line).substr(1);
  const std::size_t gap = body.find_first_of(" \t");
  return Typed{core::text::lower(body.substr(0, gap)),
               std::string(gap == std::string_view::npos ? std::string_view{} : body.substr(gap))};
}

// The session's character is a developer character of a connection inside the gate. Inside
// the loop.
bool developer(const Session& s, Context& ctx) {
  const Json* c = ctx.characters.record(s.identity, *s.character);
  return c && rules::gm::is_gm_char(*c) && allowed(s);
}
std::vector<Answer> refused_command(const Session& s, std::string_view verb) {
  world::refusal_line(*serve_log(), spdlog::level::warn, *s.character,
                      "the command /{} of character {} refused: no developer character", verb, *s.character);
  return {world::chat::system_line(ADMIN_REFUSED_LINE)};
}

}  // namespace

std::optional<std::vector<Answer>> admin_command(Session& s, Context& ctx, std::string_view text) {
  const std::optional<Typed> typed = typed_command(s, text);
  const std::string_view* usage = typed ? usage_of(typed->verb) : nullptr;
  if (!usage) return std::nullopt;
  // Inside the loop: the developer character of a connection inside the gate only.
  if (!developer(s, ctx)) return refused_command(s, typed->verb);
  Done done = order_of(ctx.characters, s, typed->verb, *usage, typed->rest);
  serve_log()->info("the command /{} of character {}: {}", typed->verb, *s.character, done.line);
  done.out.push_back(world::chat::system_line(done.line));
  if (done.close) ctx.out.close_after();
  return std::move(done.out);
}

std::optional<std::vector<Answer>> live_word_command(Session& s, Context& ctx, std::string_view text) {
  const std::optional<Typed> typed = typed_command(s, text);
  const bool add = typed && typed->verb == "addword";
  if (!add && (!typed || typed->verb != "removeword")) return std::nullopt;
  if (!ctx.call([&] { return developer(s, ctx); })) return refused_command(s, typed->verb);
  const std::string word = core::text::strip(typed->rest);
  if (word.empty())
    return std::vector{world::chat::system_line(fmt::format("Usage: /{} <word>", typed->verb))};
  // The file is written off the loop; the word filter reads it afresh at the next line.
  std::string told;
  try {
    const std::optional<std::string> refusal =
        add ? rules::chat::add_live_word(word) : rules::chat::remove_live_word(word);
    const std::string reduced = rules::chat::letters(word);
    told = refusal ? *refusal
                   : fmt::format("\"{}\" {} from the next line on.", reduced,
                                 add ? "counts as a listed word" : "no longer counts");
    core::log::audit(serve_log())
        ->warn("ADMIN live word {} \"{}\" by character {}: {}", add ? "added" : "removed", reduced,
               *s.character, refusal ? *refusal : "done");
  } catch (const core::Error& e) {
    serve_log()->error("the command /{} of character {} failed: {}", typed->verb, *s.character, e.what());
    told = "The word list was not changed: it could not be written.";
  }
  return std::vector{world::chat::system_line(told)};
}

std::optional<AdminOrder> admin_order(accounts::CharacterStore& store, std::int64_t character,
                                      std::string_view identity, std::string_view verb,
                                      std::string_view numbers_text) {
  const std::string v = core::text::lower(core::text::strip(verb));
  const std::string_view* usage = usage_of(v);
  if (!usage) return std::nullopt;
  const Session s{.identity = std::string(identity), .character = character};
  Done done = order_of(store, s, v, *usage, numbers_text);
  serve_log()->warn("the operator's order {} {} for character {}: {}", v, numbers_text, character, done.line);
  return AdminOrder{
      .out = std::move(done.out), .line = std::move(done.line), .close = done.close, .ok = done.ok};
}

std::vector<std::string_view> admin_order_usages() {
  return {std::begin(USAGES), std::end(USAGES)};
}

std::optional<StoreOrder> store_order(accounts::CharacterStore& store, std::string_view verb) {
  if (core::text::lower(core::text::strip(verb)) != HOLY_UPKEEP) return std::nullopt;
  const sa::HolyUpkeep done = sa::holy_upkeep(store);
  std::string text;
  for (const std::string& line : done.lines) text += line + "\n";
  if (done.refusal) return StoreOrder{text + *done.refusal + "\n", false};
  const auto pieces = [](std::int64_t n) { return fmt::format("{} piece{}", n, n == 1 ? "" : "s"); };
  if (done.changed > 0) text += pieces(done.changed) + " brought up to date\n";
  if (done.left > 0) text += pieces(done.left) + " left as they were\n";
  if (done.changed == 0) text += "nothing to change\n";
  return StoreOrder{std::move(text), true};
}

std::vector<std::string_view> store_order_verbs() {
  return {HOLY_UPKEEP};
}

std::span<const Row> admin_rows() {
  // Each serve passes the gate itself (serve_order); a request refused before it answers nothing.
  static const Row ROWS[] = {
      {ns::OP_STATUS, ns::SUB_ADMIN_GRANT, by<rq::read_item_grant, item_grant>, Stage::World},
      {ns::OP_STATUS_TABLE, ns::SUB_ADMIN_GRANT_PET, by<rq::read_pet_grant, pet_grant>, Stage::World},
      {ns::OP_STATUS_TABLE, ns::SUB_ADMIN_LEVEL_EXP, by<rq::read_level_set, level_set>, Stage::World},
      {ns::OP_STATUS_TABLE, ns::SUB_ADMIN_SKILL, by<rq::read_skill_set, skill_set>, Stage::World},
  };
  return ROWS;
}

}  // namespace ks2::server::serve
