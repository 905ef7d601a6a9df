// The Vault: the bank request (0x07/0x57) on the character's own stored Vault. Its PIN's
// requests go through vault_pin (hashed off the loop); an UNLOCK whose PIN is right (or
// that needs none) opens a visit, held on the stored record (server/accounts/money/vault), on the
// map the character stands on; the moves (gold deposited and withdrawn, stacks put and
// taken, the Sort) are served only while that visit stands, each by the store's own vault
// operation, and answered with the Vault's state push (0x07/0x58), then what else the move
// changed (the gold in hand, the bag). The jobs begun at a teller are served only at one of
// the bank's tellers, the NPC they name, in reach, talked to and offering the bank in its
// dialogue, or while a convenience store's bank visit runs; otherwise the state push says
// CODE_NOT_TELLER. In a fight nothing but the close is served
// (CODE_IN_BATTLE). Wrong PINs counted to the lock refuse every request with CODE_LOCKED.
//
// The Guild Bank (the request's REQ_GUILD word) rides the same pair on the stored guild
// of the character's guild store: its jobs are opened only at a guild banker the character
// talks to and only by a member; its visit is held on the guild's stored bank record, for
// one member at a time and GUILD_VISIT_SECONDS on its map; membership is tested again on
// every request; the PIN, its removal and the log are the head's (asking no old PIN). Its
// answers are its state push (FLAG_GUILD), the log's lines on System chat; a move that went
// through (gold, a stack, the Sort) sends the guild's other members in play the bank as it
// left it.
//
// The pet lock rides the same pair: a pet the character owns is locked behind its own
// Vault's PIN (server/accounts/pets/pets' set_pet_lock; none without a PIN), and unlocked only
// by that PIN, tried through vault_pin's one PIN try, so that a wrong one counts toward the
// bank's lock and a locked bank unlocks nothing. Its answers are the Vault's state push with
// the lock's code, then the pet table as the store holds it.
#include "rules/bank.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "core/error.h"
#include "core/log.h"
#include "proto/messages.h"
#include "rules/chat/chat.h"
#include "rules/guilds/bank.h"
#include "rules/guilds/store.h"
#include "rules/items/chests.h"
#include "rules/npcgate.h"
#include "rules/pets/record.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/money/bank_pin.h"
#include "server/accounts/money/guild_desk.h"
#include "server/accounts/money/vault.h"
#include "server/accounts/pets/pets.h"
#include "server/accounts/store/record.h"
#include "server/serve/handlers/bag.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/families.h"
#include "server/serve/handlers/pets.h"
#include "server/serve/handlers/vault_pin.h"
#include "server/world/chat.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;
namespace rb = rules::bank;
namespace sa = accounts;
using core::Json;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.serve");
}

// The jobs begun at a teller; closing and the moves of an open visit are none.
constexpr std::array<std::uint32_t, 5> AT_TELLER{rb::ACTION_UNLOCK, rb::ACTION_SET_PIN, rb::ACTION_CHANGE_PIN,
                                                 rb::ACTION_CLEAR_PIN, rb::ACTION_LOG};

Request read_bank(core::ByteView body) {
  return rb::parse_request(body);  // its PINs are never logged
}

// The Vault's state push of the stored record with an answer code. Inside the loop.
Answer state(sa::CharacterStore& store, const Session& s, std::uint32_t code) {
  const Json* c = store.record(s.identity, *s.character);
  const Json holder = c ? *c : Json::object();
  const std::uint32_t flags =
      (rb::has_pin(holder) ? rb::FLAG_HAS_PIN : 0) | (sa::vault_visit_held(holder) ? rb::FLAG_OPEN : 0);
  return {rb::OP_STATUS, rb::SUBOP_STATE,
          rb::state_body(code, flags, rb::saved_gold(holder), sa::counted_bag(rb::vault_of(holder)))};
}

// The Guild Bank's state push of the stored guild (none: an empty bank) with an answer code,
// as character `viewer` sees it. Inside the loop.
Answer guild_state(rules::guilds::GuildStore& guilds, std::int64_t viewer, std::optional<std::int64_t> guild,
                   std::uint32_t code) {
  const Json holder = guilds.read([&](const Json& doc) {
    const Json* g = guild ? rules::guilds::doc::find(doc, *guild) : nullptr;
    return g ? *g : Json::object();
  });
  const std::uint32_t flags = rb::FLAG_GUILD | (rb::has_pin(holder) ? rb::FLAG_HAS_PIN : 0) |
                              (sa::guild_visit_held(holder, viewer) ? rb::FLAG_OPEN : 0);
  return {rb::OP_STATUS, rb::SUBOP_STATE,
          rb::state_body(code, flags, rb::saved_gold(holder), sa::counted_bag(rb::vault_of(holder)))};
}

// The character's guild and standing in it, judged afresh on every request.
struct Standing {
  std::optional<std::int64_t> guild;
  bool head = false;
  bool has_pin = false;
  bool locked = false;
};

Standing guild_standing(Context& ctx, rules::guilds::GuildStore& guilds, const std::string& id,
                        std::int64_t me) {
  return ctx.call([&] {
    Standing out;
    const Json* c = ctx.characters.record(id, me);
    if (!c) return out;
    out.locked = sa::pin_locked(*c);
    out.guild = sa::bank_guild_of(guilds, *c);
    if (out.guild)
      guilds.read([&](const Json& doc) {
        const Json* g = rules::guilds::doc::find(doc, *out.guild);
        out.head = g && rules::guilds::doc::is_head(*g, me);
        out.has_pin = g && rb::has_pin(*g);
      });
    return out;
  });
}

// The unlock at a teller: the character's own lock, another member's visit, the guild's
// PIN; the answer's code.
std::uint32_t unlock_guild_bank(Session& s, Context& ctx, rules::guilds::GuildStore& guilds,
                                const Standing& st, std::int64_t gid, std::int64_t map, double now,
                                const rb::Request& q) {
  const std::int64_t me = *s.character;
  if (st.locked) return rb::CODE_LOCKED;
  if (ctx.call([&] { return sa::guild_visit_taken(guilds, gid, me, now); })) return rb::CODE_IN_USE;
  if (st.has_pin && q.pin.empty()) return rb::CODE_NEED_PIN;
  // A copy of the guild's bank, its PIN tried off the loop and a wrong one counted.
  const Json holder = ctx.call([&] {
    return guilds.read([&](const Json& doc) {
      const Json* g = rules::guilds::doc::find(doc, gid);
      Json out = Json::object();
      if (g && g->contains("bank")) out["bank"] = g->at("bank");
      return out;
    });
  });
  if (const auto no = bank_pin_tried(s, ctx, guild_bank_key(gid), holder, q.pin)) return *no;
  // Another member may have opened it while the PIN was tried.
  if (!ctx.call([&] { return sa::open_guild_visit(guilds, gid, me, map, now); })) return rb::CODE_IN_USE;
  return rb::CODE_OK;
}

// The head's jobs: the bank's log, sent as System lines, and its PIN set, changed or
// removed; the answer's code, nothing when the log's lines were the answer.
std::optional<std::uint32_t> guild_head_job(const Session& s, Context& ctx, rules::guilds::GuildStore& guilds,
                                            const Standing& st, std::int64_t me, std::int64_t gid,
                                            const rb::Request& q) {
  if (!st.head) return rb::CODE_NOT_HEAD;
  if (q.action == rb::ACTION_LOG) {
    const auto lines = ctx.call([&] {
      return guilds.read([&](const Json& doc) {
        const Json* g = rules::guilds::doc::find(doc, gid);
        return g && g->contains("bank") ? rb::log_lines((*g)["bank"]) : std::vector<std::string>{};
      });
    });
    if (lines.empty()) return rb::CODE_LOG_EMPTY;
    for (const std::string& l : lines)
      ctx.out.send(ns::OP_CHAT, ns::SUB_CHAT_LINE,
                   rules::chat::line_body(rules::chat::SYSTEM, 0, "System", l));
    return std::nullopt;
  }
  if (q.action == rb::ACTION_CLEAR_PIN) {
    ctx.call([&] { rules::guilds::set_bank_pin(guilds, gid, std::nullopt); });
    logger()->info("character {} removes the Guild Bank PIN of guild {}", me, gid);
    return rb::CODE_GUILD_PIN_CLEARED;
  }
  const std::optional<Json> record = bank_pin_made(s, ctx, q.new_pin);
  if (!record) return rb::CODE_BAD_PIN;
  ctx.call([&] { rules::guilds::set_bank_pin(guilds, gid, *record); });
  logger()->info("character {} sets the Guild Bank PIN of guild {}", me, gid);
  return rb::CODE_GUILD_PIN_SET;
}

// A move in the open guild vault (gold, an item, the sort), on the loop: the answers to
// send; `moved` tells whether the bank changed.
std::vector<Answer> guild_vault_move(const Session& s, Context& ctx, rules::guilds::GuildStore& guilds,
                                     std::int64_t gid, const rb::Request& q, bool& moved) {
  const std::string& id = s.identity;
  const std::int64_t me = *s.character;
  const sa::GuildVault vault{guilds, gid};
  return ctx.call([&] {
    sa::CharacterStore& store = ctx.characters;
    std::vector<Answer> a;
    switch (q.action) {
      case rb::ACTION_DEPOSIT:
      case rb::ACTION_WITHDRAW: {
        const std::uint32_t code = sa::bank_gold(store, id, me, q.a, q.action == rb::ACTION_DEPOSIT, vault);
        moved = code == rb::CODE_OK;
        a.push_back(guild_state(guilds, *s.character, gid, code));
        if (code == rb::CODE_OK) std::ranges::move(stored_gold(store, s), std::back_inserter(a));
        return a;
      }
      case rb::ACTION_PUT:
      case rb::ACTION_TAKE: {
        const sa::BankMoved put = q.action == rb::ACTION_PUT ? sa::bank_put(store, id, me, q.a, q.b, vault)
                                                             : sa::bank_take(store, id, me, q.a, q.b, vault);
        a.push_back(guild_state(guilds, *s.character, gid, put.code));
        moved = put.code == rb::CODE_OK;
        if (moved) std::ranges::move(stored_bag(store, s), std::back_inserter(a));
        return a;
      }
      case rb::ACTION_SORT: {
        const std::uint32_t code = sa::bank_sort(store, id, me, vault);
        moved = code == rb::CODE_OK;
        a.push_back(guild_state(guilds, *s.character, gid, code));
        return a;
      }
      default:
        a.push_back(guild_state(guilds, *s.character, gid, rb::CODE_NOTHING));
        return a;
    }
  });
}

// The guild's other members in play see its bank as the move left it.
void show_guild_bank_to_members(Context& ctx, rules::guilds::GuildStore& guilds, std::int64_t gid,
                                std::int64_t me) {
  ctx.call([&] {
    for (const std::int64_t other : ctx.players->all()) {
      if (other == me || sa::guild_of_member(guilds, other) != gid) continue;
      logger()->info("character {} is sent the Guild Bank of guild {} after the move of character {}", other,
                     gid, me);
      ctx.players->push(other, guild_state(guilds, other, gid, rb::CODE_OK));
    }
  });
}

void guild_bank(Session& s, Context& ctx, const rb::Request& q) {
  if (!ctx.stores.guilds) {
    logger()->warn("Guild Bank action {} of character {}: this server keeps no guild store", q.action,
                   *s.character);
    return;
  }
  rules::guilds::GuildStore& guilds = *ctx.stores.guilds;
  const std::int64_t me = *s.character;
  const Standing st = guild_standing(ctx, guilds, s.identity, me);
  const auto answer = [&](std::uint32_t code) {
    if (code != rb::CODE_OK && code != rb::CODE_NEED_PIN)
      logger()->info("Guild Bank action {} of character {} refused: code {}", q.action, me, code);
    ctx.out.send(ctx.call([&] { return guild_state(guilds, *s.character, st.guild, code); }));
  };
  if (q.action == rb::ACTION_CLOSE) {
    if (st.guild) ctx.call([&] { sa::close_guild_visit(guilds, *st.guild, me); });
    return answer(rb::CODE_OK);
  }
  if (s.fight) return answer(rb::CODE_IN_BATTLE);
  // The jobs begun at an NPC name it: only a guild banker the character talks to serves them.
  const combat::ConnView view = ctx.view(s);
  if (std::ranges::find(AT_TELLER, q.action) != AT_TELLER.end() &&
      (std::ranges::find(rb::GUILD_BANKERS, std::int64_t{q.a}) == rb::GUILD_BANKERS.end() ||
       !ctx.gate.allowed_from(view, q.a, rules::npcgate::Offer("bank")))) {
    logger()->info("the Guild Bank (action {}) of character {} refused: {}", q.action, me,
                   talk_refusal(ctx, view, "the Guild Bank"));
    return answer(rb::CODE_NOT_GUILD_BANKER);
  }
  if (!st.guild) return answer(rb::CODE_NOT_MEMBER);
  const std::int64_t gid = *st.guild;
  const std::int64_t map = view.enc_map.value_or(0);
  const double now = ctx.clock.now();
  switch (q.action) {
    case rb::ACTION_UNLOCK:
      return answer(unlock_guild_bank(s, ctx, guilds, st, gid, map, now, q));
    case rb::ACTION_SET_PIN:
    case rb::ACTION_CHANGE_PIN:
    case rb::ACTION_CLEAR_PIN:
    case rb::ACTION_LOG:
      if (const auto code = guild_head_job(s, ctx, guilds, st, me, gid, q)) answer(*code);
      return;
    default:
      break;
  }
  if (ctx.call([&] { return sa::guild_visit(guilds, gid, me, map, now); }) != sa::Visit::OPEN)
    return answer(rb::CODE_CLOSED);
  bool moved = false;  // the bank changed
  ctx.out.send(guild_vault_move(s, ctx, guilds, gid, q, moved));
  if (!moved || !ctx.players) return;
  show_guild_bank_to_members(ctx, guilds, gid, me);
}

// The pet table push of the stored character. Inside the loop.
Answer pet_table(sa::CharacterStore& store, const Session& s) {
  return stored_pets(store, s.identity, *s.character);
}

// A pet locked, or unlocked by the Vault's PIN (its wrong tries counted with the bank's).
void pet_lock(Session& s, Context& ctx, const rb::Request& q) {
  const std::int64_t me = *s.character;
  logger()->info("pet {} action {} of character {}", q.a, q.action, me);  // the PIN is never logged
  // What the stored record answers before the PIN is tried; nothing: the PIN is to try.
  const std::optional<std::uint32_t> held = ctx.call([&]() -> std::optional<std::uint32_t> {
    const Json* c = ctx.characters.record(s.identity, me);
    const Json page = sa::pets_for(ctx.characters, s.identity, me);
    const bool owned = std::any_of(page.begin(), page.end(), [&](const Json& p) {
      return p.is_object() && sa::int_field(p, "uid") == std::int64_t{q.a};
    });
    if (!c || !owned) return rb::CODE_NO_PET;
    if (!rb::has_pin(*c)) return rb::CODE_PET_NO_PIN;
    if (q.action == rb::ACTION_PET_LOCK) {
      sa::set_pet_lock(ctx.characters, s.identity, me, q.a, true);
      return rb::CODE_PET_LOCKED;
    }
    if (sa::pin_locked(*c)) return rb::CODE_LOCKED;
    return std::nullopt;
  });
  std::uint32_t code = rb::CODE_NO_PET;
  if (held) {
    code = *held;
  } else if (const auto no = vault_pin_tried(s, ctx, q.pin)) {
    code = *no;
  } else if (ctx.call(
                 [&] { return sa::unlock_checked_pet(ctx.characters, s.identity, me, q.a).has_value(); })) {
    code = rb::CODE_PET_UNLOCKED;
  }
  if (code != rb::CODE_PET_LOCKED && code != rb::CODE_PET_UNLOCKED)
    logger()->info("pet {} action {} of character {} refused: code {}", q.a, q.action, me, code);
  ctx.out.send(ctx.call([&] {
    return std::vector<Answer>{state(ctx.characters, s, code), pet_table(ctx.characters, s)};
  }));
}

std::vector<Answer> unsaved_state(Session& s, Context& ctx, const rb::Request* q);

void bank(Session& s, Context& ctx, const rb::Request& q) {
  if (q.guild()) {
    logger()->info("Guild Bank action {} of character {}", q.action, *s.character);
    return guild_bank(s, ctx, q);
  }
  const auto answer = [&](std::uint32_t code) {
    ctx.out.send(ctx.call([&] { return state(ctx.characters, s, code); }));
  };
  logger()->info("bank action {} of character {}", q.action, *s.character);
  // No bank job is served in a fight; the visit may still be closed.
  if (s.fight && q.action != rb::ACTION_CLOSE) return answer(rb::CODE_IN_BATTLE);
  if (q.action == rb::ACTION_PET_LOCK || q.action == rb::ACTION_PET_UNLOCK) return pet_lock(s, ctx, q);
  const combat::ConnView view = ctx.view(s);
  // A convenience store's running bank visit serves as a teller wherever the character stands.
  const bool visiting = s.visiting(ctx.clock.now()) == rules::items::CONVENIENCE_BANK;
  if (std::ranges::find(AT_TELLER, q.action) != AT_TELLER.end() && !visiting &&
      (std::ranges::find(rb::TELLERS, std::int64_t{q.a}) == rb::TELLERS.end() ||
       !ctx.gate.allowed_from(view, q.a, rules::npcgate::Offer("bank")))) {
    logger()->info("the Vault (action {}) of character {} refused: {}", q.action, *s.character,
                   talk_refusal(ctx, view, "the bank"));
    return answer(rb::CODE_NOT_TELLER);
  }
  const std::int64_t map = view.enc_map.value_or(0);
  const double now = ctx.clock.now();
  const auto [visit, locked] = ctx.call([&] {
    const sa::Visit v = sa::vault_visit(ctx.characters, s.identity, *s.character, map, now);
    const Json* c = ctx.characters.record(s.identity, *s.character);
    return std::pair{v, c && sa::pin_locked(*c)};
  });
  if (locked) {
    ctx.call([&] { sa::close_vault_visit(ctx.characters, s.identity, *s.character); });
    return answer(rb::CODE_LOCKED);
  }
  if (const auto code = vault_pin(s, ctx, q)) {
    // An opening starts the visit afresh: one refused leaves none open.
    if (q.action == rb::ACTION_UNLOCK)
      ctx.call([&] {
        if (*code == rb::CODE_OK) {
          sa::open_vault_visit(ctx.characters, s.identity, *s.character, map, now);
        } else {
          sa::close_vault_visit(ctx.characters, s.identity, *s.character);
        }
      });
    return answer(*code);
  }
  if (q.action == rb::ACTION_CLOSE) {
    ctx.call([&] { sa::close_vault_visit(ctx.characters, s.identity, *s.character); });
    return answer(rb::CODE_OK);
  }
  if (visit != sa::Visit::OPEN) return answer(rb::CODE_CLOSED);
  const std::string& id = s.identity;
  const std::int64_t me = *s.character;
  // The move is one piece of the loop's work: when the pass's record (or the move's line in the
  // audit file) cannot be written, the pass puts it back and its answer becomes the refusal.
  std::uint64_t ticket = 0;
  std::vector<Answer> out = ctx.call([&] {
    sa::CharacterStore& store = ctx.characters;
    ticket = store.keep_before(id);
    std::vector<Answer> a;
    switch (q.action) {
      case rb::ACTION_DEPOSIT:
      case rb::ACTION_WITHDRAW: {
        const std::uint32_t code = sa::bank_gold(store, id, me, q.a, q.action == rb::ACTION_DEPOSIT);
        a.push_back(state(store, s, code));
        if (code == rb::CODE_OK) std::ranges::move(stored_gold(store, s), std::back_inserter(a));
        return a;
      }
      case rb::ACTION_PUT:
      case rb::ACTION_TAKE: {
        const sa::BankMoved moved = q.action == rb::ACTION_PUT ? sa::bank_put(store, id, me, q.a, q.b)
                                                               : sa::bank_take(store, id, me, q.a, q.b);
        a.push_back(state(store, s, moved.code));
        if (moved.code == rb::CODE_OK) std::ranges::move(stored_bag(store, s), std::back_inserter(a));
        return a;
      }
      case rb::ACTION_SORT:
        a.push_back(state(store, s, sa::bank_sort(store, id, me)));
        return a;
      default:
        a.push_back(state(store, s, rb::CODE_NOTHING));
        return a;
    }
  });
  // The call's answer comes once its pass is over, the pass's record appended or put back.
  if (ticket != 0 && ctx.characters.undone(ticket)) {
    logger()->warn("bank action {} of character {} was not written; put back and refused", q.action, me);
    out = unsaved_state(s, ctx, &q);
    out.push_back(world::chat::system_line(NOT_KEPT_LINE));
  }
  ctx.out.send(std::move(out));
}

// A request refused for a failed write: the Vault's (or the Guild Bank's) state push of
// what the store holds, the request not accepted, so that the window stops waiting (the
// router adds the System line of the save failure). `q`: the request as it read, if it did.
std::vector<Answer> unsaved_state(Session& s, Context& ctx, const rb::Request* q) {
  if (!s.character) return {};
  if (q && q->guild()) {
    if (!ctx.stores.guilds) return {};
    rules::guilds::GuildStore& guilds = *ctx.stores.guilds;
    return {ctx.call([&] {
      const Json* c = ctx.characters.record(s.identity, *s.character);
      const std::optional<std::int64_t> guild = c ? sa::bank_guild_of(guilds, *c) : std::nullopt;
      return guild_state(guilds, *s.character, guild, rb::CODE_NOT_ACCEPTED);
    })};
  }
  return {ctx.call([&] { return state(ctx.characters, s, rb::CODE_NOT_ACCEPTED); })};
}
std::vector<Answer> bank_unsaved(Session& s, Context& ctx, const Request& request) {
  return unsaved_state(s, ctx, std::get_if<rb::Request>(&request));
}

}  // namespace

void bank_entry(Session& s, Context& ctx) {
  if (!s.character) return;
  ctx.out.send(ctx.call([&] { return state(ctx.characters, s, rb::CODE_OK); }));
}

// The teller's gate is the serve's: its refusal is the state push of the stored Vault. A PIN
// tried or set is hashed on the hashing threads, and the serve waits for it off the loop. A
// request refused for a failed write is answered with the window's state as stored.
std::span<const Row> bank_rows() {
  static const Row ROWS[] = {
      {rb::OP_STATUS, rb::SUBOP_REQUEST, by<read_bank, bank>, Stage::World, nullptr, OFF_LOOP, nullptr,
       std::nullopt, bank_unsaved},
  };
  return ROWS;
}

}  // namespace ks2::server::serve
