#include "tools/devserver/play.h"

#include <algorithm>

#include "client/net/session.h"
#include "client/net/session_consts.h"
#include "client/net/session_wire.h"
#include "client/version.h"
#include "core/crypto.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/charnames.h"
#include "rules/defiler/defiler.h"
#include "rules/guilds/wire.h"
#include "rules/npcsync.h"
#include "rules/bank.h"
#include "rules/petres.h"
#include "rules/stats/stats.h"
#include "tools/devserver/chat.h"
#include "tools/devserver/post.h"

namespace ks2::devserver {

namespace {

namespace ns = client::net::session;
namespace sync = rules::npcsync;
using client::net::QKFrame;

constexpr std::uint32_t ACCOUNT_ID = 1;
// The furthest spot a location save may name, in map pixels.
constexpr std::uint32_t MAP_EDGE = 200000;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

std::vector<Reply> one(std::uint16_t op, std::uint16_t sub, core::Bytes body = {}) {
  std::vector<Reply> out;
  out.push_back({op, sub, std::move(body)});
  return out;
}

// `n` short strings from the front of a body (u8 length, UTF-8 bytes), or nothing when
// the body ends before the n-th is whole.
std::optional<std::vector<std::string>> short_strings(core::ByteView body, std::size_t n) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (pos >= body.size()) return std::nullopt;
    const std::size_t len = body[pos++];
    if (body.size() - pos < len) return std::nullopt;
    out.push_back(ns::utf8_lossy(body.subspan(pos, len)));
    pos += len;
  }
  return out;
}

core::Bytes auth_ack(std::uint32_t code, std::uint32_t account, std::string_view text) {
  core::ByteWriter w;
  w.u32(code).u32(account);
  ns::put_str(w, text);
  return w.take();
}

// A fresh log-in token: 32 random bytes in URL-safe Base64 without padding.
std::string fresh_token() {
  static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  const std::string raw = core::crypto::random_bytes(32);
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (const char c : raw) {
    acc = (acc << 8) | static_cast<std::uint8_t>(c);
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out.push_back(ALPHABET[(acc >> bits) & 63]);
    }
  }
  if (bits > 0) out.push_back(ALPHABET[(acc << (6 - bits)) & 63]);
  return out;
}

std::uint32_t u32_at(core::ByteView body, std::size_t i) {
  return core::load_u32(body.data() + i * 4);
}

}  // namespace

Play::Play(Shared& shared) : shared_(shared), shop_(shared.world.dir()), quests_(shared.world.dir()) {
  workshop_.stock(satchel_.bag);
  satchel_.crafted = &workshop_.seated;
}

std::vector<Reply> Play::handle(const QKFrame& f, Clock::time_point now) {
  try {
    std::vector<Reply> out = dispatch(f, now);
    keep_in_store();
    return out;
  } catch (const std::exception& e) {
    logger()->warn("{} did not read ({}); dropped", f.to_string(), e.what());
    return {};
  }
}

std::vector<Reply> Play::dispatch(const QKFrame& f, Clock::time_point now) {
  const auto key = f.key();
  const auto is = [&](std::uint16_t op, std::uint16_t sub) { return key == std::pair{op, sub}; };
  const bool in_roster = stage_ == Stage::Roster || stage_ == Stage::World;
  if (is(ns::OP_HELLO, ns::SUB_HELLO) && stage_ == Stage::Hello) {
    stage_ = Stage::Account;
    std::vector<Reply> out = one(ns::OP_HELLO, ns::SUB_HELLO_MYSTERY);
    out.push_back({ns::OP_HELLO, ns::SUB_HELLO_ECHO, core::Bytes(f.body)});
    return out;
  }
  if ((is(ns::OP_AUTH, ns::SUB_AUTH_LOGIN) || is(ns::OP_AUTH, ns::SUB_AUTH_TOKEN_LOGIN)) && stage_ == Stage::Account) {
    return log_in(f, f.subop == ns::SUB_AUTH_TOKEN_LOGIN);
  }
  if (is(ns::OP_AUTH, ns::SUB_AUTH_TOKEN_ISSUE) && remember_) {
    remember_ = false;  // one token for each log-in by password
    const std::string token = fresh_token();
    shared_.roster.keep_token(core::crypto::sha256_hex(token));
    return one(ns::OP_AUTH, ns::SUB_AUTH_TOKEN_ACK, auth_ack(0, ACCOUNT_ID, token));
  }
  if (is(ns::OP_LOGIN, ns::SUB_LOGIN) && stage_ == Stage::Identity) {
    stage_ = Stage::Roster;
    return one(ns::OP_LOGIN, ns::SUB_MYSTERY_ACK);
  }
  if (in_roster) {
    if (is(ns::OP_WORLD, ns::SUB_CHARLIST)) {
      const std::vector<Hero> heroes = shared_.roster.heroes();
      core::ByteWriter w;
      w.u32(static_cast<std::uint32_t>(heroes.size()));
      for (const Hero& h : heroes) {
        w.u32(h.id).bytes(rules::charnames::encode(h.name, ns::CHAR_NAME_FIELD, false));
        w.zeros(3).u8(static_cast<std::uint8_t>(h.cls)).u8(static_cast<std::uint8_t>(h.gender));
        w.u16(static_cast<std::uint16_t>(std::min(h.level, 0xFFFF))).u8(0);
        w.u8(static_cast<std::uint8_t>(h.cls * 2 + h.gender + 1)).zeros(3);
      }
      return one(ns::OP_WORLD, ns::SUB_CHARLIST, w.take());
    }
    if (f.opcode == sync::OP_CONTENT) return sync(f);
    if (is(ns::OP_WORLD, ns::SUB_CREATE)) return create(f.body);
    if (is(ns::OP_WORLD, ns::SUB_CHARSELECT)) return select(f.body);
    if (is(ns::OP_WORLD, ns::SUB_CHAR_DELETE) && stage_ == Stage::Roster) {
      // From the roster every delete is refused; in the world the spare may go (answers.h).
      return one(ns::OP_WORLD, ns::SUB_CHAR_DELETE_ACK, core::ByteWriter().u32(0).take());
    }
  }
  if (stage_ == Stage::World) {
    if (auto out = stored_answer(f)) return std::move(*out);
    if (is(ns::OP_WORLD, ns::SUB_LOCATION_REQUEST)) return location(now);
    if (visitor_ && is(ns::OP_WORLD, ns::SUB_PARTY_LEAVE)) return visitor_->handle(f);
    if (is(ns::OP_WORLD, ns::SUB_LOCATION_SAVE)) return save_location(f.body);
    if (is(ns::OP_STATUS_TABLE, ns::SUB_STATUS_TABLE)) return status_after_fight();
    if (is(ns::OP_STATUS_TABLE, ns::SUB_STAT_POINT)) return spend_points(f.body);
    if (is(ns::OP_STATUS_TABLE, ns::SUB_WEAR_TITLE)) return wear_title(f.body);
    // The character's two pets (pets.cpp): the table, points, renames, commands, skills.
    if (is(ns::OP_STATUS_TABLE, ns::SUB_PET_LIST_REQUEST)) return {pets_.list()};
    if (is(ns::OP_STATUS_TABLE, ns::SUB_PET_POINTS)) return pets_.points(f.body);
    if (is(ns::OP_STATUS_TABLE, ns::SUB_PET_COMMAND)) return pets_.command(f.body);
    if (is(ns::OP_STATUS_TABLE, ns::SUB_PET_RENAME)) return pets_.rename(f.body);
    if (is(ns::OP_STATUS_TABLE, ns::SUB_PET_SKILL_REQUEST)) return pets_.skills(f.body);
    // A pet's lock rides the bank request, behind the Vault's PIN.
    if (is(ns::OP_STATUS, ns::SUB_BANK_REQUEST)) {
      const rules::bank::Request q = rules::bank::parse_request(f.body);
      if (DevPets::is_lock(q)) {
        std::vector<Reply> out{errands_.bank_state(pets_.lock(q, errands_.pin()))};
        out.push_back(pets_.list());
        return out;
      }
    }
    // The Defiler: the development pets are of no Deity or Saint, so a pick is read as the
    // game server reads it and refused with the rules' own words.
    if (is(ns::OP_STATUS_TABLE, ns::SUB_DEFILE)) {
      const auto req = rules::defiler::parse_request(f.body);
      if (!req) return {};
      const auto why = rules::defiler::refusal(nullptr, nullptr, req->slot, req->row, req->part);
      return one(ns::OP_STATUS_TABLE, ns::SUB_STONE_ACK,
                 rules::petres::ack_body(rules::petres::ACK_REFUSED, rules::defiler::ACTION_DEFILE, req->pet_uid,
                                         why.value_or(rules::defiler::REFUSE_NO_PET)));
    }
    // One bag per character, kept by the satchel (the dump, wear, take off, drop, split,
    // sort, moves and plain uses), with the purse of Gold Ingots after the dump; the
    // errands (potions, tickets and scrolls used, the Vault, the lottery, teleports) work
    // on the same bag. The development class's skills (shop); the first quest is under way.
    if (auto answer = item_uses_.handle(f, satchel_.bag, here())) {
      std::vector<Reply> out = std::move(*answer);
      std::ranges::move(satchel_.dump(), std::back_inserter(out));
      return out;
    }
    // The gem master's, the holy enchanter's and the forger's services on the same bag.
    if (Workshop::serves(f)) return workshop_.handle(f, satchel_.bag, [this] { return satchel_.dump(); });
    errands_.load_bag(satchel_.bag);
    if (Market::serves(f)) {
      std::vector<Reply> out = market_.handle(f, satchel_.bag, errands_.purse(), now);
      if (market_.bag_changed()) std::ranges::move(satchel_.dump(), std::back_inserter(out));
      return out;
    }
    if (trade_ && TradeDesk::serves(f)) return trade_->handle(f, satchel_.bag, [this] { return satchel_.dump(); });
    if (social_ && SocialDesk::serves(f)) return social_->handle(f);
    if (post_ && PostDesk::serves(f)) return post_->handle(f, satchel_.bag, [this] { return satchel_.dump(); });
    if (Satchel::serves(f) && !errands_.takes_use(f)) {
      std::vector<Reply> out = satchel_.handle(f);
      if (is(ns::OP_STATUS, ns::SUB_INVENTORY)) std::ranges::move(shop_.ingots(), std::back_inserter(out));
      return out;
    }
    if (auto answer = errands_.handle(f)) {
      satchel_.bag = errands_.bag_map();
      return std::move(*answer);
    }
    if (is(ns::OP_STATUS_TABLE, ns::SUB_SKILL_REQUEST)) return shop_.skill_table();
    if (is(ns::OP_STATUS_TABLE, ns::SUB_SKILL_UPGRADE)) return shop_.upgrade(f.body);
    if (is(ns::OP_STATUS, ns::SUB_MALL_BUY)) return shop_.mall_buy(f.body);
    if (visitor_ && is(ns::OP_WORLD, ns::SUB_PARTY_DECIDE)) return visitor_->handle(f);
    if (is(ns::OP_QUEST, ns::SUB_QUEST_REQUEST)) return quests_.table();
    if (NpcAnswers::refuses(f)) return quests_.table();
    if (auto answer = answers_.handle(f, shared_.roster, *hero_)) return std::move(*answer);
    if (is(ns::OP_QUEST, ns::SUB_QUEST_ACTION)) return quests_.act(f.body, visitor_ && visitor_->in_party());
    if (is(ns::OP_QUEST, ns::SUB_TALK)) return talk(f.body);
    if (is(ns::OP_GUILD, ns::SUB_GUILD_REQUEST)) return guild(f.body);
    if (is(ns::OP_GUILD, ns::SUB_GUILD_INFO)) return guild_ ? guild_->pushes() : std::vector<Reply>{};
    if (is(ns::OP_WORLD, ns::SUB_RENAME)) return rename(f.body);
    if (f.opcode == ns::OP_ACTION) return fight(f, now);
    if (is(ns::OP_CHAT, ns::SUB_CHAT_SAY) && hero_) {
      const auto me = shared_.roster.hero(*hero_);
      return answer_say(f.body, {*hero_, me ? me->name : std::string()});
    }
    if (is(ns::OP_VITALS, ns::SUB_VITALS_HEAL)) return heal();
  }
  logger()->info("{} is not served here or not in its turn; nothing answers it", f.to_string());
  return {};
}

std::vector<Reply> Play::log_in(const QKFrame& f, bool token) {
  const std::uint32_t refuse = token ? REFUSE_TOKEN : REFUSE_LOGIN;
  const std::string_view refuse_text = token ? REFUSE_TOKEN_TEXT : REFUSE_LOGIN_TEXT;
  const auto fields = short_strings(f.body, 5);
  const auto answer = [&](std::uint32_t code, std::string_view text) {
    return one(ns::OP_AUTH, ns::SUB_AUTH_LOGIN_ACK, auth_ack(code, code == 0 ? ACCOUNT_ID : 0, text));
  };
  if (!fields) {
    logger()->warn("a log-in whose fields do not read was refused");
    return answer(refuse, refuse_text);
  }
  const std::string& account = (*fields)[0];
  const std::string& secret = (*fields)[1];
  if (!client::version::supported((*fields)[2])) {
    logger()->info("a log-in from client version '{}' was refused: too old", (*fields)[2]);
    return answer(REFUSE_VERSION, REFUSE_VERSION_TEXT);
  }
  const bool named = core::text::ascii_lower(core::text::strip(account)) == DEV_ACCOUNT;
  const bool right = token ? shared_.roster.knows_token(core::crypto::sha256_hex(secret))
                           : core::crypto::equal_constant_time(secret, dev_password());
  if (!named || !right) {
    logger()->info("a log-in {} was refused", token ? "by token" : "by password");
    return answer(refuse, refuse_text);
  }
  stage_ = Stage::Identity;
  remember_ = !token;
  return answer(0, "");
}

std::vector<Reply> Play::create(core::ByteView body) {
  const auto refuse = [](std::string_view text) {
    return one(ns::OP_WORLD, ns::SUB_CREATE_REFUSED, ns::pack_str(text));
  };
  if (body.size() < 25) return refuse(rules::charnames::NOT_ALLOWED_LINE);
  const std::string name = rules::charnames::decode(body.subspan(8, 15));
  const int cls = body[23], gender = body[24];
  const std::vector<Hero> heroes = shared_.roster.heroes();
  std::vector<std::string> names;
  for (const Hero& h : heroes) names.push_back(h.name);
  if (cls > 3 || gender > 1) return refuse(rules::charnames::NOT_ALLOWED_LINE);
  if (auto why = rules::charnames::refusal(name, names)) return refuse(*why);
  if (rules::charnames::taken(name, names)) return refuse(rules::charnames::TAKEN_LINE);
  if (heroes.size() >= ROSTER_MAX) return refuse(ROSTER_FULL_TEXT);
  const Hero h = shared_.roster.add(name, cls, gender);
  logger()->info("character {} ({}) created", h.id, h.name);
  return {};  // the client asks for the list again
}

std::vector<Reply> Play::select(core::ByteView body) {
  if (body.size() < 4) return {};
  const std::uint32_t id = u32_at(body, 0);
  if (!shared_.roster.hero(id)) return one(ns::OP_WORLD, ns::SUB_SELECT_REFUSED, ns::pack_str(NOT_YOURS_TEXT));
  hero_ = id;
  spent_.clear();
  worn_title_ = DEV_WORN_TITLE;
  titles_sent_ = false;
  npc_.reset();
  fight_.reset();
  visitor_.reset();
  trade_.reset();
  social_.reset();
  mail_due_.reset();
  pets_ = DevPets();
  pets_sent_ = false;
  market_ = Market();
  guild_.reset();
  stage_ = Stage::World;
  return {};
}

std::vector<Reply> Play::location(Clock::time_point now) {
  const auto h = hero_ ? shared_.roster.hero(*hero_) : std::nullopt;
  if (!h) return {};
  if (shared_.visitor_after) {
    // The account's second character leads the scripted party, with an applicant waiting.
    const auto heroes = shared_.roster.heroes();
    const bool leads = heroes.size() > 1 && heroes[1].id == h->id;
    visitor_ = std::make_unique<Visitor>(Host{h->id, h->name, h->cls, h->gender, h->level, h->map, h->x, h->y, leads},
                                         now, *shared_.visitor_after);
  }
  trade_ = std::make_unique<TradeDesk>(shared_.trade_after ? std::optional(now + *shared_.trade_after) : std::nullopt);
  social_ = std::make_unique<SocialDesk>(shared_.friend_after ? std::optional(now + *shared_.friend_after) : std::nullopt);
  // A letter and a friend message wait at every entry (with the location, or later).
  mail_due_ = now + shared_.mail_after;
  post_ = std::make_unique<PostDesk>(h->id, h->name);
  hook_store();
  std::vector<Reply> out =
      one(ns::OP_WORLD, ns::SUB_LOCATION_STATE, core::ByteWriter().u32(h->map).u32(h->x).u32(h->y).take());
  std::ranges::move(answers_.entry_pushes(), std::back_inserter(out));
  out.push_back(purse_.figure());
  market_.entered(h->map, h->x, h->y, now);
  out.push_back(post_->lists());
  if (!pets_sent_) {
    pets_sent_ = true;
    std::ranges::move(pets_.entry(), std::back_inserter(out));
    std::ranges::move(workshop_.entry(satchel_.bag), std::back_inserter(out));
  }
  if (!guild_) {
    // The character heads a guild with members and an applicant waiting.
    guild_ = std::make_unique<DevGuild>(shared_.roster.path().parent_path() / ("guild-" + std::to_string(h->id) + ".json"),
                                        h->id, DevGuild::Person{h->name, h->level, static_cast<std::uint32_t>(h->cls),
                                                                static_cast<std::uint32_t>(h->gender)});
    std::ranges::move(guild_->pushes(), std::back_inserter(out));
  }
  std::ranges::move(tick(now), std::back_inserter(out));
  return out;
}

std::vector<Reply> Play::save_location(core::ByteView body) {
  if (body.size() < 12 || !hero_) return {};
  const std::uint32_t map = u32_at(body, 0), x = u32_at(body, 1), y = u32_at(body, 2);
  if (!shared_.world.has_map(map) || x > MAP_EDGE || y > MAP_EDGE) {
    logger()->warn("a location save on map {} at ({}, {}) names no place of the world; not saved", map, x, y);
    return {};
  }
  shared_.roster.place(*hero_, map, x, y);
  return {};
}

std::vector<Reply> Play::talk(core::ByteView body) {
  npc_.reset();
  if (body.size() < 4) return {};
  const std::uint32_t id = u32_at(body, 0);
  const WorldNpc* npc = shared_.world.npc(id);
  const auto h = hero_ ? shared_.roster.hero(*hero_) : std::nullopt;
  if (!npc || !h || npc->map != h->map) {
    logger()->info("talk with NPC {}: no such NPC in the character's zone", id);
    return {};
  }
  npc_ = id;
  logger()->info("talk with NPC {} ({})", id, npc->name);
  return {};
}

std::vector<Reply> Play::guild(core::ByteView body) {
  const auto request = rules::guilds::parse_request(body);
  if (!request) return {};
  if (request->action != rules::guilds::ACTION_LIST && guild_) {
    if (auto answer = guild_->handle(*request)) return std::move(*answer);
  }
  if (request->action != rules::guilds::ACTION_LIST) {
    logger()->info("guild request {} ({}) is not played by the development server", request->action, request->arg);
    return {};
  }
  // Two guilds open to join, so that the join window has rows to pick, listed as the guild
  // rules list stored guilds.
  const auto guild = [](std::int64_t id, std::int64_t level, int members, std::string name, std::string leader,
                        std::string message) {
    rules::guilds::Guild g;
    g.id = id;
    g.level = level;
    g.name = std::move(name);
    g.leader = {id * 100, std::move(leader)};
    g.message = {std::move(message)};
    for (int m = 0; m < members; ++m) g.members.push_back({.id = id * 100 + m});
    return g;
  };
  const std::vector<rules::guilds::Guild> guilds{
      guild(1, 2, 7, "Amber Wardens", "Tomlin", "Keepers of the Amberfield road. All are welcome."),
      guild(2, 1, 3, "Harrow Lanterns", "Odile", "We light the way east."),
  };
  return one(ns::OP_GUILD, ns::SUB_GUILD_LIST, rules::guilds::list_body(guilds, hero_.value_or(0)));
}

std::vector<Reply> Play::rename(core::ByteView body) {
  const auto answer = [](bool accepted, std::string_view text) {
    core::ByteWriter w;
    w.u8(accepted ? 1 : 0);
    const std::string cut(text.substr(0, 255));
    w.u8(static_cast<std::uint8_t>(cut.size())).bytes(cut);
    return one(ns::OP_WORLD, ns::SUB_RENAME_ANSWER, w.take());
  };
  if (!hero_) return {};
  const std::string name = rules::charnames::decode(body.subspan(0, std::min<std::size_t>(body.size(), 16)));
  std::vector<std::string> names;
  for (const Hero& h : shared_.roster.heroes()) {
    if (h.id != *hero_) names.push_back(h.name);
  }
  if (auto why = rules::charnames::refusal(name, names)) return answer(false, *why);
  if (rules::charnames::taken(name, names)) return answer(false, rules::charnames::TAKEN_LINE);
  shared_.roster.rename(*hero_, name);
  logger()->info("character {} renamed {}", *hero_, name);
  return answer(true, "");
}

std::vector<Reply> Play::fight(const QKFrame& f, Clock::time_point now) {
  if (f.subop == ns::SUB_FIGHT_ACTION) return fight_ ? drink(fight_->order(f.body, now)) : std::vector<Reply>{};
  if (f.subop == ns::SUB_FIGHT_ACK) {
    if (watched_ && !watched_->over()) return watched_->ack(f.body, now);
    return fight_ ? drink(fight_->ack(f.body, now)) : std::vector<Reply>{};
  }
  if (f.subop != ns::SUB_FIGHT_REQUEST || f.body.size() < 4) return {};
  const std::uint32_t id = u32_at(f.body, 0);
  const WorldNpc* npc = npc_ ? shared_.world.npc(*npc_) : nullptr;
  if ((fight_ && !fight_->over()) || (watched_ && !watched_->over())) {
    logger()->info("fight {} refused: a fight is running", id);
    return {};
  }
  if (!npc || npc->fights.count(id) == 0) {
    logger()->info("fight {} refused: no NPC the character talks to offers it", id);
    return {};
  }
  const auto me = figures();
  if (!me) return {};
  if (id == WATCH_FIGHT) {
    watched_ = std::make_unique<WatchedFight>(*me, now, shared_.round_wait);
    logger()->info("{} ({}) lets the character watch a practice bout", npc->id, npc->name);
    return watched_->start();
  }
  const bool staging = id == STAGING_FIGHT;
  const bool lose = !staging && practice_fights_++ % 2 == 1;
  fight_ = std::make_unique<PracticeFight>(*me, now, shared_.round_wait, lose);
  level_gained_ = false;
  crystal_rolled_ = false;
  if (staging) fight_->stage_every_blow();
  fight_->restores = [this](std::uint32_t slot) -> std::int32_t {
    const auto it = satchel_.bag.find(slot);
    if (it == satchel_.bag.end() || it->second.second <= 0 || it->second.first < 0) return 0;
    return potion_restores(static_cast<std::uint32_t>(it->second.first));
  };
  fight_->pet_named = [this](std::uint32_t uid) { return pets_.name_of(uid); };
  logger()->info("practice fight {} of {} ({}) starts", id, npc->id, npc->name);
  return fight_->opening();
}

std::vector<Reply> Play::drink(std::vector<Reply> out) {
  gain_level();
  if (const auto me = figures()) purse_.after_fight(out, me->level);
  // The end of a practice fight brings a Magical Crystal's roll, once.
  if (shared_.crystal_after_fight && fight_ && fight_->over() && !crystal_rolled_ && social_) {
    crystal_rolled_ = true;
    std::ranges::move(social_->fight_over(), std::back_inserter(out));
  }
  const auto slot = fight_ ? fight_->take_drunk() : std::nullopt;
  if (!slot) return out;
  const auto it = satchel_.bag.find(*slot);
  if (it == satchel_.bag.end()) return out;
  logger()->info("the character drinks item {} from bag slot {} in the fight", it->second.first, *slot);
  if (--it->second.second <= 0) satchel_.bag.erase(it);
  std::ranges::move(satchel_.dump(), std::back_inserter(out));
  return out;
}

void Play::gain_level() {
  if (!fight_ || !fight_->won() || level_gained_ || !hero_) return;
  level_gained_ = true;
  firework_due_ = true;
  const auto h = shared_.roster.hero(*hero_);
  if (!h) return;
  shared_.roster.set_level(h->id, h->level + static_cast<int>(PRACTICE_LEVELS));
  logger()->info("character {} reaches level {}", h->id, h->level + static_cast<int>(PRACTICE_LEVELS));
}

std::vector<Reply> Play::heal() {
  const WorldNpc* npc = npc_ ? shared_.world.npc(*npc_) : nullptr;
  const auto me = table_figures();
  if (!npc || !npc->heals || !me) {
    logger()->info("heal refused: no NPC the character talks to heals");
    return {};
  }
  errands_.set_max_hp(me->max_hp);
  errands_.heal();
  std::vector<Reply> out = one(ns::OP_VITALS, ns::SUB_VITALS_HP, core::ByteWriter().i32(me->max_hp).take());
  out.push_back({ns::OP_VITALS, ns::SUB_VITALS_MP, core::ByteWriter().i32(me->max_mp).take()});
  return out;
}

std::optional<Figures> Play::table_figures() {
  auto me = figures();
  const auto h = hero_ ? shared_.roster.hero(*hero_) : std::nullopt;
  if (!me || !h) return me;
  rules::stats::Allocation allocated;
  for (const std::string_view key : rules::stats::ATTRS) {
    const auto it = spent_.find(std::string(key));
    allocated[std::string(key)] = BASE_POINTS + (it == spent_.end() ? 0 : it->second);
  }
  const auto st = rules::stats::compute_stats(h->cls, me->level, 0, allocated, {}, h->gender);
  me->max_hp = static_cast<std::int32_t>(std::min<std::int64_t>(st.max_hp, INT32_MAX));
  me->max_mp = static_cast<std::int32_t>(std::min<std::int64_t>(st.max_mp, INT32_MAX));
  me->atk = static_cast<std::uint32_t>(std::clamp<std::int64_t>(st.atk, 0, UINT32_MAX));
  me->spd = static_cast<std::uint32_t>(std::clamp<std::int64_t>(st.spd, 0, UINT32_MAX));
  return me;
}

std::vector<Reply> Play::status() {
  const auto me = table_figures();
  if (!me) return {};
  namespace d = ns::detail;
  core::ByteWriter body;
  body.zeros(d::ST_BODY + d::ST_TAIL);
  const auto put = [&](std::size_t at, std::uint32_t v) { body.patch_u32(at, v); };
  const std::uint32_t stat = BASE_POINTS + me->level;
  put(d::ST_LEVEL, me->level);
  put(d::ST_HP_MAX, static_cast<std::uint32_t>(me->max_hp));
  errands_.set_max_hp(me->max_hp);
  put(d::ST_HP_CUR, static_cast<std::uint32_t>(errands_.hp()));
  put(d::ST_MP_MAX, static_cast<std::uint32_t>(me->max_mp));
  put(d::ST_MP_CUR, static_cast<std::uint32_t>(me->max_mp));
  put(d::ST_ATK, me->atk);
  put(d::ST_SPD, me->spd);
  put(d::ST_LEVEL_EXP, 100 * me->level);
  const std::pair<std::size_t, std::string_view> totals[] = {
      {d::ST_STA, "vit"}, {d::ST_INT, "int"}, {d::ST_STR, "str"}, {d::ST_AGI, "dex"}};
  std::uint32_t spent = 0;
  for (const auto& [at, key] : totals) {
    const auto it = spent_.find(std::string(key));
    const std::uint32_t n = it == spent_.end() ? 0 : it->second;
    put(at, stat + n);
    spent += n;
  }
  put(d::ST_POINTS, DEV_FREE_POINTS - spent);
  put(d::ST_BODY + 8, 100 * me->level);  // the wide tail: exp 0, the level's need
  std::vector<Reply> out = one(ns::OP_STATUS_TABLE, ns::SUB_STATUS_TABLE, body.take());
  if (!titles_sent_) {
    titles_sent_ = true;
    out.push_back(titles());
  }
  return out;
}

std::vector<Reply> Play::spend_points(core::ByteView body) {
  if (body.size() < ns::STAT_POINT_BODY || !hero_) return {};
  std::uint32_t left = DEV_FREE_POINTS;
  for (const auto& [key, n] : spent_) left -= n;
  for (const auto& [key, offset] : ns::detail::STAT_POINT_SLOTS) {
    const std::uint32_t asked = core::load_u16(body.data() + offset);
    const std::uint32_t take = std::min(asked, left);
    if (asked > take) logger()->info("{} of {} {} points refused: {} left", asked - take, asked, key, left);
    if (take == 0) continue;
    spent_[std::string(key)] += take;
    left -= take;
  }
  return status();
}

Reply Play::titles() const {
  core::ByteWriter w;
  w.u32(worn_title_).u32(static_cast<std::uint32_t>(DEV_TITLES.size()));
  for (const std::uint32_t id : DEV_TITLES) w.u32(id);
  return {ns::OP_STATUS_TABLE, ns::SUB_TITLES, w.take()};
}

std::vector<Reply> Play::wear_title(core::ByteView body) {
  if (body.size() < 4 || !hero_) return {};
  const std::uint32_t id = u32_at(body, 0);
  if (id == 0 || std::find(DEV_TITLES.begin(), DEV_TITLES.end(), id) != DEV_TITLES.end()) {
    worn_title_ = id;
  } else {
    logger()->info("wear title {}: not held; the worn title stays {}", id, worn_title_);
  }
  return {titles()};
}

std::vector<Reply> Play::sync(const QKFrame& f) {
  std::vector<Reply> out;
  if (f.subop == sync::SUB_HAVE) {
    const auto raw = shared_.world.table("npcs.json");
    if (!raw) return out;
    const bool current = sync::parse_have(f.body) == sync::digest(*raw);
    for (core::Bytes& b : sync::data_bodies(*raw, current)) out.push_back({sync::OP_CONTENT, sync::SUB_DATA, std::move(b)});
  } else if (f.subop == sync::SUB_HAVE_FILE) {
    const auto [name, held] = sync::parse_have_file(f.body);
    const auto raw = name.empty() ? std::nullopt : shared_.world.table(name);
    if (!raw) return out;
    for (core::Bytes& b : sync::file_bodies(name, *raw, held == sync::digest(*raw))) {
      out.push_back({sync::OP_CONTENT, sync::SUB_FILE, std::move(b)});
    }
  }
  return out;
}

std::vector<Reply> Play::tick(Clock::time_point now) {
  std::vector<Reply> out = fight_ ? drink(fight_->tick(now)) : std::vector<Reply>{};
  if (watched_) std::ranges::move(watched_->tick(now), std::back_inserter(out));
  if (visitor_) std::ranges::move(visitor_->tick(now), std::back_inserter(out));
  if (trade_) std::ranges::move(trade_->tick(now), std::back_inserter(out));
  std::ranges::move(market_.tick(now), std::back_inserter(out));
  if (social_) std::ranges::move(social_->tick(now), std::back_inserter(out));
  if (mail_due_ && now >= *mail_due_) {
    mail_due_.reset();
    const auto epoch = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count();
    std::ranges::move(entry_mail(static_cast<std::uint32_t>(epoch)), std::back_inserter(out));
  }
  keep_in_store();
  return out;
}

std::optional<Clock::time_point> Play::due() const {
  std::optional<Clock::time_point> at = fight_ ? fight_->due() : std::nullopt;
  if (const auto w = watched_ ? watched_->due() : std::nullopt) at = at ? std::min(*at, *w) : *w;
  if (const auto v = visitor_ ? visitor_->due() : std::nullopt) at = at ? std::min(*at, *v) : *v;
  if (const auto t = trade_ ? trade_->due() : std::nullopt) at = at ? std::min(*at, *t) : *t;
  if (const auto t = social_ ? social_->due() : std::nullopt) at = at ? std::min(*at, *t) : *t;
  if (mail_due_) at = at ? std::min(*at, *mail_due_) : *mail_due_;
  if (const auto m = market_.due()) at = at ? std::min(*at, *m) : *m;
  return at;
}

std::array<std::int64_t, 3> Play::here() {
  const auto h = hero_ ? shared_.roster.hero(*hero_) : std::nullopt;
  if (!h) return {0, 0, 0};
  return {h->map, h->x, h->y};
}

std::optional<Figures> Play::figures() {
  const auto h = hero_ ? shared_.roster.hero(*hero_) : std::nullopt;
  if (!h) return std::nullopt;
  return figures_for(h->id, h->name, h->cls, h->gender, h->level);
}

}  // namespace ks2::devserver
