#include "server/accounts/money/vault.h"

#include <algorithm>
#include <string>

#include "core/error.h"
#include "core/log.h"
#include "rules/bank.h"
#include "rules/guilds/bank.h"
#include "rules/guilds/store.h"
#include "rules/items/seam.h"
#include "rules/trade.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/moves.h"
#include "server/accounts/store/crossings.h"

namespace ks2::server::accounts {

namespace bank = rules::bank;
namespace seam = rules::items_seam;
namespace guilds = rules::guilds;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

bool is_piece(const Json& entry) {
  return !seam::is_stackable(number_at(entry, "type")) || seam::has_state(entry);
}

// A row's count as the Vault and the bag show it (shown_qty): a piece's own qty, 1 when
// missing; a damaged count (2.5, text, past the wire's largest) moves as it is shown.
std::int64_t piece_count(const Json& entry) {
  return shown_qty(entry);
}

// A plain stack's count for a move: held to 1..the stack.
std::int64_t held_count(std::int64_t asked, std::int64_t have) {
  return std::max<std::int64_t>(1, std::min(asked, have));
}

std::optional<std::string> lowest_free(const Json& items) {
  return lowest_free_key(items, bank::VAULT_SLOTS);
}

// The slot a client names, when it holds an entry.
Json* entry_at(Json& items, std::int64_t slot) {
  if (!items.is_object()) return nullptr;
  const auto it = items.find(std::to_string(slot));
  if (it == items.end() || !it->is_object()) return nullptr;
  return &*it;
}

// What a put does to the vault's items: the count moved (0: nothing fits), writing `items`.
struct PutPlan {
  std::int64_t type = 0;
  std::int64_t moved = 0;
  bool piece = false;
};
PutPlan put_into(Json& items, const Json& entry, std::int64_t qty) {
  PutPlan p{number_at(entry, "type"), 0, is_piece(entry)};
  if (p.piece) {
    const auto key = lowest_free(items);
    if (!key) return p;
    items[*key] = sound_row(entry);
    p.moved = piece_count(entry);
    return p;
  }
  const std::int64_t have = piece_count(entry);
  if (have < 1) return p;  // a stored stack of no count moves nothing
  p.moved = stack_into(items, p.type, held_count(qty, have), bank::VAULT_SLOTS);
  return p;
}

// The bag after a put of `moved` from `slot`.
void settle_bag_after_put(Json& inv, std::int64_t slot, const PutPlan& p) {
  const std::string key = std::to_string(slot);
  if (p.piece || piece_count(inv[key]) - p.moved <= 0) {
    inv.erase(key);
  } else {
    inv[key]["qty"] = piece_count(inv[key]) - p.moved;
  }
}

std::string place(const std::optional<GuildVault>& guild) {
  return guild ? "Guild Vault of guild " + std::to_string(guild->guild_id) : std::string("Vault");
}

// The guild's record in the document when the character is one of its members, judged from
// the character's own record; null otherwise.
const Json* member_guild(const Json& doc, const Json& character, std::int64_t guild_id) {
  const Json* g = guilds::doc::guild_of_char(doc, guilds::character_of(character));
  if (!g) return nullptr;
  const Json* same = guilds::doc::find(doc, guild_id);
  return same == g ? g : nullptr;
}

// A copy of the guild's bank; nothing when the character is no member of it.
std::optional<Json> guild_bank_copy(const GuildVault& guild, const Json& character) {
  return guild.store.read([&](const Json& doc) -> std::optional<Json> {
    const Json* g = member_guild(doc, character, guild.guild_id);
    if (!g) return std::nullopt;
    Json record = *g;
    return guilds::doc::bank_of(record);
  });
}

// Writes the guild's bank (a copy changed by the move) with one log line; true when the
// guild store has it on disk. A write that fails keeps the change pending, or, in a store
// that writes answered changes at its loop pass's end, puts it back.
bool write_guild_bank(const GuildVault& guild, const Json& character, const Json& bank_record,
                      const guilds::BankMove& move, std::string_view crossing = {}) {
  const bool stored = guild.store.edit([&](Json& doc, bool& changed) {
    Json* g = guilds::doc::find(doc, guild.guild_id);
    if (!g) return false;
    if (!crossing.empty()) note_crossing(doc, crossing);
    g = guilds::doc::find(doc, guild.guild_id);
    Json& b = guilds::doc::bank_of(*g);
    b["items"] = bank_record["items"];
    b["gold"] = bank_record["gold"];
    if (!move.act.empty()) guilds::doc::note_bank(*g, guilds::character_of(character), move);
    changed = true;
    return true;
  });
  if (!stored) return false;
  if (!guild.store.flush()) {
    logger()->error("bank: guild {} bank write failed", guild.guild_id);
    return false;
  }
  return true;
}

// Puts the guild's bank back as it was before a move whose giving write failed.
void restore_guild_bank(const GuildVault& guild, const Json& before) {
  guild.store.edit([&](Json& doc, bool& changed) {
    Json* g = guilds::doc::find(doc, guild.guild_id);
    if (!g) return;
    (*g)["bank"] = before;
    changed = true;
  });
}

// Commits the character's record (a give-back of a move the guild's bank did not take); false
// (logged) when it cannot. Not a whole write: a pass put back later goes back to the record
// with the crossing's note, which the settling of crossings gives back once writes are taken.
bool write_characters(CharacterStore& store, std::string_view identity_hex) {
  try {
    store.save(identity_hex);
    store.commit();
    return true;
  } catch (const std::exception& e) {
    logger()->error("bank: the character store's write failed: {}", e.what());
    return false;
  }
}

// The character's side of a move with the guild's bank (what it gave for a put or deposit,
// what it got for a take or withdrawal), on disk with a note of the crossing
// (store_crossings.h) before the guild store is written: its token, or nothing (logged) when
// the record could not be written, its note gone again.
std::optional<std::string> given_with_note(CharacterStore& store, std::string_view identity_hex,
                                           std::int64_t char_id, const CrossingSide& side) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return std::nullopt;
  std::string token = open_crossing(*c, side);
  store.save(identity_hex);
  try {
    store.commit();
  } catch (const std::exception& e) {
    logger()->error("bank: the character store's write failed: {}", e.what());
    if (Json* r = store.record(identity_hex, char_id)) close_crossing(*r, token, true);
    return std::nullopt;
  }
  crossing_step(store, "given");
  return token;
}

// The crossing's note dropped once the guild store holds its side (or gave it back).
void drop_note(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
               std::string_view token, bool given_back = false) {
  if (Json* c = store.record(identity_hex, char_id)) close_crossing(*c, token, given_back);
  store.save(identity_hex);
}

}  // namespace

Json& _bank(Json& character) {
  Json& b = character["bank"];
  if (!b.is_object()) b = Json::object();
  if (!b.contains("items")) b["items"] = Json::object();
  if (!b.contains("gold")) b["gold"] = 0;
  return b;
}

std::optional<Json> _vault_holder(const Json& character, const std::optional<GuildVault>& guild) {
  if (guild) return guild_bank_copy(*guild, character);
  Json copy = character;
  return _bank(copy);
}

BankMoved bank_put(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                   std::int64_t bag_slot, std::int64_t qty, const std::optional<GuildVault>& guild) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {bank::CODE_NOTHING, {}};
  Json* inv = field(*c, "inventory");
  const Json* entry =
      inv && bag_slot >= 0 && bag_slot < seam::TOTAL_SLOTS ? entry_at(*inv, bag_slot) : nullptr;
  if (!entry) return {bank::CODE_NOTHING, {}};
  if (!bank::accepts(number_at(*entry, "type"))) return {bank::CODE_NOT_ACCEPTED, {}};
  std::optional<Json> holder = guild ? guild_bank_copy(*guild, *c) : std::optional<Json>(_bank(*c));
  if (!holder) return {bank::CODE_NOTHING, {}};
  Json& items = (*holder)["items"];
  if (!items.is_object()) items = Json::object();
  const PutPlan p = put_into(items, *entry, qty);
  if (p.moved <= 0) return {bank::CODE_VAULT_FULL, {}};
  const std::size_t held = items.size();  // the log's count, read before the items move on
  const std::string line = fmt::format("bank_put: id={} {} x {} into the {} ({}/{})", char_id, p.moved,
                                       p.type, place(guild), held, bank::VAULT_SLOTS);
  if (!guild) {
    _bank(*c)["items"] = std::move(items);
    settle_bag_after_put((*c)["inventory"], bag_slot, p);
    store.save(identity_hex);
  } else {
    // The giving side, the bag, is written first, with a note of the crossing.
    const Json bag_before = (*c)["inventory"];
    settle_bag_after_put((*c)["inventory"], bag_slot, p);
    const auto token = given_with_note(store, identity_hex, char_id,
                                       {.to = CROSS_TO_GUILD, .bag_before = bag_before, .line = line});
    if (!token) {
      c = store.record(identity_hex, char_id);
      (*c)["inventory"] = bag_before;
      store.save(identity_hex);
      return {bank::CODE_NOTHING, {}};
    }
    c = store.record(identity_hex, char_id);
    if (!write_guild_bank(*guild, *c, *holder, {"put", p.type, p.moved, 0}, *token) &&
        !guild->store.pending()) {
      // The guild store put its change back: the stack goes back to the bag, none of it
      // lost (a store that keeps the change pending writes it with its next save).
      c = store.record(identity_hex, char_id);
      (*c)["inventory"] = bag_before;
      drop_note(store, identity_hex, char_id, *token, true);
      write_characters(store, identity_hex);
      return {bank::CODE_NOTHING, {}};
    }
    crossing_step(store, "taken");
    drop_note(store, identity_hex, char_id, *token);
  }
  core::log::audit(logger())->info("{}", line);
  return {bank::CODE_OK, {bag_slot}};
}

BankMoved bank_take(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                    std::int64_t vault_slot, std::int64_t qty, const std::optional<GuildVault>& guild) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {bank::CODE_NOTHING, {}};
  std::optional<Json> holder = guild ? guild_bank_copy(*guild, *c) : std::optional<Json>(_bank(*c));
  if (!holder) return {bank::CODE_NOTHING, {}};
  const Json holder_before = *holder;
  Json& items = (*holder)["items"];
  Json* entry = entry_at(items, vault_slot);
  if (!entry) return {bank::CODE_NOTHING, {}};
  const std::int64_t type = number_at(*entry, "type");
  const bool piece = is_piece(*entry);
  const std::int64_t have = piece_count(*entry);
  if (!piece && have < 1) return {bank::CODE_NOTHING, {}};  // a stack of no count gives nothing
  const std::int64_t count = piece ? piece_count(*entry) : held_count(qty, have);
  const Json empty = Json::object();
  const Json* inv = field(*c, "inventory");
  const Json& bag = inv && inv->is_object() ? *inv : empty;
  const std::int64_t limit = open_slots(store, c);
  std::optional<std::int64_t> piece_slot;
  if (piece) {
    piece_slot = _first_empty_slot(bag, limit);
    if (!piece_slot) return {bank::CODE_BAG_FULL, {}};
  } else if (!bag_room(bag, type, count, limit)) {
    return {bank::CODE_BAG_FULL, {}};
  }
  const Json moving = sound_row(*entry);
  const std::string key = std::to_string(vault_slot);
  if (piece || have - count <= 0) {
    items.erase(key);
  } else {
    (*entry)["qty"] = have - count;
  }
  if (guild) {
    // The bag takes the stack with a note of the crossing before the guild's bank lets it go:
    // a kill between them takes it out of the bag again at the next start.
    const Json bag_before = bag;
    Json after = bag_before;
    std::optional<std::vector<std::int64_t>> put;
    try {
      // The trade rules' put reads a whole count: a piece stored without one carries its one.
      Json carried = moving;
      carried["qty"] = count;
      put = rules::trade::put_into(after, piece ? carried : Json{{"type", type}, {"qty", count}}, limit);
    } catch (const core::ValueError& e) {
      logger()->warn("bank_take: id={} the guild's stack does not read: {}", char_id, e.what());
    }
    if (!put) return {bank::CODE_BAG_FULL, {}};
    (*c)["inventory"] = std::move(after);
    const std::string line =
        fmt::format("bank_take: id={} {} x {} out of the {}", char_id, count, type, place(guild));
    const auto token = given_with_note(store, identity_hex, char_id,
                                       {.to = CROSS_TO_GUILD, .bag_before = bag_before, .line = line});
    c = store.record(identity_hex, char_id);
    if (!token) {
      (*c)["inventory"] = bag_before;
      store.save(identity_hex);
      return {bank::CODE_NOTHING, {}};
    }
    if (!write_guild_bank(*guild, *c, *holder, {"take", type, count, 0}, *token)) {
      restore_guild_bank(*guild, holder_before);
      c = store.record(identity_hex, char_id);
      (*c)["inventory"] = bag_before;
      drop_note(store, identity_hex, char_id, *token, true);
      write_characters(store, identity_hex);
      return {bank::CODE_NOTHING, {}};
    }
    crossing_step(store, "taken");
    drop_note(store, identity_hex, char_id, *token);
    core::log::audit(logger())->info("{}", line);
    return {bank::CODE_OK, *put};
  }
  _bank(*c)["items"] = std::move(items);
  std::vector<std::int64_t> slots;
  if (piece) {
    (*c)["inventory"][std::to_string(*piece_slot)] = moving;
    slots.push_back(*piece_slot);
    store.save(identity_hex);
  } else {
    store.save(identity_hex);
    const auto added = add_item(store, identity_hex, char_id, type, count);
    if (added) slots = added->changed_slots;
  }
  core::log::audit(logger())->info("bank_take: id={} {} x {} out of the {}", char_id, count, type,
                                   place(guild));
  return {bank::CODE_OK, slots};
}

std::optional<Json> bank_remove(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                                std::int64_t vault_slot, std::int64_t qty) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return std::nullopt;
  Json& items = _bank(*c)["items"];
  Json* entry = entry_at(items, vault_slot);
  if (!entry) return std::nullopt;
  const std::int64_t type = number_at(*entry, "type");
  const std::int64_t have = piece_count(*entry);
  const std::int64_t struck = qty <= 0 || seam::has_state(*entry) ? have : std::min(qty, have);
  if (struck >= have) {
    items.erase(std::to_string(vault_slot));
  } else {
    (*entry)["qty"] = have - struck;
  }
  store.save(identity_hex);
  core::log::audit(logger())->info("bank_remove: id={} {} x {} struck from the Vault", char_id, struck, type);
  return Json{{"type", type}, {"qty", struck}};
}

std::uint32_t bank_sort(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                        const std::optional<GuildVault>& guild) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return bank::CODE_NOTHING;
  std::optional<Json> holder = guild ? guild_bank_copy(*guild, *c) : std::optional<Json>(_bank(*c));
  if (!holder) return bank::CODE_NOTHING;
  const Json& items = (*holder)["items"];
  if (!items.is_object() || items.empty()) return bank::CODE_OK;
  const auto layout = _sorted_layout(items, bank::VAULT_SLOTS);
  if (!layout) {
    logger()->warn("bank_sort: id={} the counts would change -- nothing moved", char_id);
    return bank::CODE_NOTHING;
  }
  const std::size_t was = items.size();
  Json sorted = Json::object();
  for (std::size_t k = 0; k < layout->size(); ++k) sorted[std::to_string(k)] = (*layout)[k];
  if (guild) {
    (*holder)["items"] = std::move(sorted);
    write_guild_bank(*guild, *c, *holder, {"", 0, 0, 0});
  } else {
    _bank(*c)["items"] = std::move(sorted);
    store.save(identity_hex);
  }
  logger()->info("bank_sort: id={} {} entries in {} slots of the {}", char_id, was, layout->size(),
                 place(guild));
  return bank::CODE_OK;
}

std::uint32_t bank_gold(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                        std::int64_t amount, bool deposit, const std::optional<GuildVault>& guild) {
  Json* c = store.record(identity_hex, char_id);
  if (!c || amount <= 0) return bank::CODE_NOTHING;
  std::optional<Json> holder = guild ? guild_bank_copy(*guild, *c) : std::optional<Json>(_bank(*c));
  if (!holder) return bank::CODE_NOTHING;
  const Json holder_before = *holder;
  const std::int64_t purse = number_at(*c, "gold");
  const std::int64_t saving = number_at(*holder, "gold");
  std::int64_t new_purse = 0;
  std::int64_t new_saving = 0;
  if (deposit) {
    if (purse < amount) return bank::CODE_NO_GOLD;
    if (__builtin_add_overflow(saving, amount, &new_saving)) return bank::CODE_NOTHING;
    new_purse = purse - amount;
  } else {
    if (saving < amount) return bank::CODE_NO_SAVINGS;
    if (__builtin_add_overflow(purse, amount, &new_purse) || new_purse > bank::PURSE_MAX)
      return bank::CODE_PURSE_FULL;
    new_saving = saving - amount;
  }
  (*holder)["gold"] = new_saving;
  const guilds::BankMove move{deposit ? "deposit" : "withdraw", 0, 0, amount};
  const std::string line =
      fmt::format("bank_gold: id={} {} {} (purse {}, saved {}){}", char_id, deposit ? "deposit" : "withdraw",
                  amount, new_purse, new_saving, guild ? " in the " + place(guild) : std::string());
  if (!guild) {
    (*c)["gold"] = new_purse;
    _bank(*c)["gold"] = new_saving;
    store.save(identity_hex);
  } else if (deposit) {
    (*c)["gold"] = new_purse;
    const auto token =
        given_with_note(store, identity_hex, char_id, {.to = CROSS_TO_GUILD, .gold = -amount, .line = line});
    if (!token) {
      c = store.record(identity_hex, char_id);
      (*c)["gold"] = purse;
      store.save(identity_hex);
      return bank::CODE_NOTHING;
    }
    c = store.record(identity_hex, char_id);
    if (!write_guild_bank(*guild, *c, *holder, move, *token) && !guild->store.pending()) {
      // The guild store put its change back: the gold goes back to the purse, none of it
      // lost (a store that keeps the change pending writes it with its next save).
      c = store.record(identity_hex, char_id);
      (*c)["gold"] = purse;
      drop_note(store, identity_hex, char_id, *token, true);
      write_characters(store, identity_hex);
      return bank::CODE_NOTHING;
    }
    crossing_step(store, "taken");
    drop_note(store, identity_hex, char_id, *token);
  } else {
    // The purse takes the gold with a note of the crossing before the guild's bank lets it
    // go: a kill between them takes it out of the purse again at the next start.
    (*c)["gold"] = new_purse;
    const auto token =
        given_with_note(store, identity_hex, char_id, {.to = CROSS_TO_GUILD, .gold = amount, .line = line});
    if (!token) {
      c = store.record(identity_hex, char_id);
      (*c)["gold"] = purse;
      store.save(identity_hex);
      return bank::CODE_NOTHING;
    }
    c = store.record(identity_hex, char_id);
    if (!write_guild_bank(*guild, *c, *holder, move, *token)) {
      restore_guild_bank(*guild, holder_before);
      c = store.record(identity_hex, char_id);
      (*c)["gold"] = purse;
      drop_note(store, identity_hex, char_id, *token, true);
      write_characters(store, identity_hex);
      return bank::CODE_NOTHING;
    }
    crossing_step(store, "taken");
    drop_note(store, identity_hex, char_id, *token);
  }
  core::log::audit(logger())->info("{}", line);
  return bank::CODE_OK;
}

bool open_vault_visit(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                      std::int64_t map, double now) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return false;
  _bank(*c)["visit"] = Json{{"map", map}, {"until", now + static_cast<double>(bank::VISIT_SECONDS)}};
  store.save(identity_hex);
  return true;
}

void close_vault_visit(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id) {
  Json* c = store.record(identity_hex, char_id);
  if (!c || !vault_visit_held(*c)) return;
  (*c)["bank"].erase("visit");
  store.save(identity_hex);
}

bool vault_visit_held(const Json& character) {
  const Json* b = field(character, "bank");
  const Json* v = b && b->is_object() ? field(*b, "visit") : nullptr;
  return v && v->is_object();
}

Visit vault_visit(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                  std::int64_t map, double now) {
  Json* c = store.record(identity_hex, char_id);
  if (!c || !vault_visit_held(*c)) return Visit::NONE;
  const Json& v = (*c)["bank"]["visit"];
  const Json* until = field(v, "until");
  const bool timely = until && until->is_number() && now <= until->get<double>();
  const Visit state = number_at(v, "map") != map ? Visit::MOVED : timely ? Visit::OPEN : Visit::EXPIRED;
  if (state != Visit::OPEN) {
    (*c)["bank"].erase("visit");
    store.save(identity_hex);
    logger()->info("the Vault visit of character {} is over: {}", char_id,
                   state == Visit::MOVED ? "it left the map" : "its time ran out");
  }
  return state;
}

std::optional<std::int64_t> bank_guild_of(guilds::GuildStore& guilds, const Json& character) {
  return guilds.read([&](const Json& doc) -> std::optional<std::int64_t> {
    const Json* g = guilds::doc::guild_of_char(doc, guilds::character_of(character));
    if (!g) return std::nullopt;
    return number_at(*g, "id");
  });
}

namespace {

// The guild record's visit when it is an object; null otherwise.
const Json* visit_of(const Json& guild_record) {
  const Json* b = field(guild_record, "bank");
  const Json* v = b && b->is_object() ? field(*b, "visit") : nullptr;
  return v && v->is_object() ? v : nullptr;
}

bool timely(const Json& visit, double now) {
  const Json* until = field(visit, "until");
  return until && until->is_number() && now <= until->get<double>();
}

}  // namespace

bool guild_visit_held(const Json& guild_record, std::int64_t member) {
  const Json* v = visit_of(guild_record);
  return v && number_at(*v, "member") == member;
}

bool guild_visit_taken(guilds::GuildStore& guilds, std::int64_t guild_id, std::int64_t member, double now) {
  return guilds.read([&](const Json& doc) {
    const Json* g = guilds::doc::find(doc, guild_id);
    const Json* v = g ? visit_of(*g) : nullptr;
    return v && number_at(*v, "member") != member && timely(*v, now);
  });
}

bool open_guild_visit(guilds::GuildStore& guilds, std::int64_t guild_id, std::int64_t member,
                      std::int64_t map, double now) {
  return guilds.edit([&](Json& doc, bool& changed) {
    Json* g = guilds::doc::find(doc, guild_id);
    if (!g) return false;
    const Json* v = visit_of(*g);
    if (v && number_at(*v, "member") != member && timely(*v, now)) return false;
    guilds::doc::bank_of(*g)["visit"] = Json{
        {"member", member}, {"map", map}, {"until", now + static_cast<double>(bank::GUILD_VISIT_SECONDS)}};
    changed = true;
    logger()->info("character {} opens the Guild Bank of guild {}", member, guild_id);
    return true;
  });
}

void close_guild_visit(guilds::GuildStore& guilds, std::int64_t guild_id, std::int64_t member) {
  guilds.edit([&](Json& doc, bool& changed) {
    Json* g = guilds::doc::find(doc, guild_id);
    if (!g || !guild_visit_held(*g, member)) return;
    (*g)["bank"].erase("visit");
    changed = true;
  });
}

Visit guild_visit(guilds::GuildStore& guilds, std::int64_t guild_id, std::int64_t member, std::int64_t map,
                  double now) {
  return guilds.edit([&](Json& doc, bool& changed) {
    Json* g = guilds::doc::find(doc, guild_id);
    if (!g || !guild_visit_held(*g, member)) return Visit::NONE;
    const Json& v = (*g)["bank"]["visit"];
    const Visit state = number_at(v, "map") != map ? Visit::MOVED
                        : timely(v, now)           ? Visit::OPEN
                                                   : Visit::EXPIRED;
    if (state != Visit::OPEN) {
      (*g)["bank"].erase("visit");
      changed = true;
      logger()->info("the Guild Bank visit of character {} in guild {} is over: {}", member, guild_id,
                     state == Visit::MOVED ? "it left the map" : "its time ran out");
    }
    return state;
  });
}

}  // namespace ks2::server::accounts
