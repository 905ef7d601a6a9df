#include "tools/devserver/guild.h"

#include <atomic>
#include <system_error>
#include <utility>

#include "client/net/session_consts.h"
#include "core/log.h"
#include "rules/guilds/membership.h"
#include "rules/guilds/ranks.h"
#include "rules/guilds/records.h"

namespace ks2::devserver {

namespace ns = client::net::session;
namespace guilds = rules::guilds;

namespace {

auto logger() { return core::log::get("ks2.devserver"); }

guilds::Settings settings_at(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);  // a fresh guild every conversation
  guilds::Settings s;
  s.path = file;
  s.save_delay = 0;
  return s;
}

// "<stem>.<n><extension>" beside `file`, n counted across the process: two conversations
// of one character never share a store file (nor clear each other's unfinished writes).
fs::path own_file(const fs::path& file) {
  static std::atomic<std::uint64_t> next{0};
  return file.parent_path() / (file.stem().string() + "." + std::to_string(++next) + file.extension().string());
}

// The character's fellows: four members and one applicant (the last).
struct Fellow {
  std::int64_t id;
  DevGuild::Person person;
  int promotions;
};
const Fellow FELLOWS[] = {
    {9101, {"Brannoch", 44, 1, 0, 0}, 4},      {9102, {"Ysolde", 38, 2, 1, 7200}, 1},
    {9103, {"Quill", 33, 3, 0, 90000}, 0},     {9104, {"Tamsin", 36, 0, 1, 0}, 0},
    {9105, {"Wren", 31, 2, 0, 0}, -1},
};

}  // namespace

DevGuild::OwnFile::~OwnFile() {
  std::error_code ec;
  fs::remove(path, ec);
}

DevGuild::DevGuild(const fs::path& file, std::uint32_t hero, Person me)
    : file_{own_file(file)}, store_(settings_at(file_.path)), hero_(hero) {
  people_[hero_] = std::move(me);
  for (const Fellow& f : FELLOWS) people_[f.id] = f.person;
  // Founded for the character whatever its level and purse: the development world's head.
  guilds::Character founder = character(hero_);
  founder.level = guilds::FOUND_LEVEL;
  founder.gold = guilds::FOUND_GOLD;
  const auto founded = guilds::found(store_, founder, DEV_GUILD_NAME, rng_);
  if (!founded.ok()) {
    logger()->warn("the development guild was not founded: {}", founded.refusal);
    return;
  }
  people_[hero_].guild = founded.guild->id;
  for (const Fellow& f : FELLOWS) {
    guilds::apply(store_, character(f.id), founded.guild->id);
    if (f.promotions < 0) continue;
    if (guilds::decide(store_, character(hero_), f.id, true).ok()) people_[f.id].guild = founded.guild->id;
    for (int i = 0; i < f.promotions; ++i) guilds::promote(store_, character(hero_), f.id);
  }
}

guilds::Character DevGuild::character(std::int64_t id) const {
  const auto it = people_.find(id);
  if (it == people_.end()) return {id, "", 1, 0, std::nullopt};
  return {id, it->second.name, it->second.level, 0, it->second.guild};
}

std::vector<Reply> DevGuild::pushes() {
  const guilds::GuildState state = guilds::state_of(store_, guild_id(), hero_, std::nullopt, &rng_);
  std::vector<Reply> out{{ns::OP_GUILD, ns::SUB_GUILD_STATE, guilds::state_body(state)}};
  guilds::Roster roster;
  if (const auto g = guilds::get(store_, guild_id())) {
    roster.id = static_cast<std::uint32_t>(g->id);
    const auto record = [&](std::int64_t id, const guilds::MemberEntry& entry) {
      const auto it = people_.find(id);
      const Person p = it == people_.end() ? Person{} : it->second;
      return guilds::member_record(id, entry, p.level, p.cls, p.gender, id == hero_ ? 0 : p.offline);
    };
    for (const auto& m : g->members) roster.members.push_back(record(m.id, m));
    for (const auto& a : g->applicants) roster.applicants.push_back(record(a.id, {.id = a.id, .name = a.name}));
  }
  out.push_back({ns::OP_GUILD, ns::SUB_GUILD_ROSTER, guilds::roster_body(roster)});
  return out;
}

Reply DevGuild::result(std::uint32_t action, std::uint32_t arg, const std::string& refusal) const {
  const guilds::Result r{refusal.empty() ? guilds::OK : guilds::REFUSED, action, arg,
                         refusal.empty() ? std::string("Done.") : refusal};
  return {ns::OP_GUILD, ns::SUB_GUILD_RESULT, guilds::result_body(r)};
}

std::optional<std::vector<Reply>> DevGuild::handle(const guilds::Request& request) {
  const std::int64_t target = request.arg;
  const guilds::Character me = character(hero_);
  std::string refusal;
  switch (request.action) {
    case guilds::ACTION_ACCEPT:
    case guilds::ACTION_REJECT: {
      const bool accept = request.action == guilds::ACTION_ACCEPT;
      const auto o = guilds::decide(store_, me, target, accept);
      refusal = o.refusal;
      if (o.ok() && accept && people_.contains(target)) people_[target].guild = o.guild->id;
      break;
    }
    case guilds::ACTION_PROMOTE: refusal = guilds::promote(store_, me, target).refusal; break;
    case guilds::ACTION_DEMOTE: refusal = guilds::demote(store_, me, target).refusal; break;
    case guilds::ACTION_TRANSFER: refusal = guilds::transfer(store_, me, target).refusal; break;
    case guilds::ACTION_REMOVE: {
      const auto o = guilds::remove(store_, me, target);
      refusal = o.refusal;
      if (o.ok() && people_.contains(target)) people_[target].guild.reset();
      break;
    }
    case guilds::ACTION_QUIT: {
      const auto o = guilds::quit(store_, me);
      refusal = o.refusal;
      if (o.ok()) people_[hero_].guild.reset();
      break;
    }
    default:
      return std::nullopt;
  }
  logger()->info("guild request {} ({}): {}", guilds::action_name(request.action), target,
                 refusal.empty() ? "done" : refusal);
  std::vector<Reply> out{result(request.action, request.arg, refusal)};
  for (Reply& r : pushes()) out.push_back(std::move(r));
  return out;
}

}  // namespace ks2::devserver
