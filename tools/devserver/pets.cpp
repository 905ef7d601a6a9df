#include "tools/devserver/pets.h"

#include <algorithm>

#include "client/net/session_consts.h"
#include "core/log.h"
#include "rules/pets/names.h"
#include "rules/pets/record.h"
#include "rules/pets/stats.h"
#include "rules/skills/row.h"
#include "tools/devserver/shop.h"

namespace ks2::devserver {

namespace {

namespace ns = client::net::session;
namespace rb = rules::bank;
using core::Json;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

std::uint32_t whole(const Json& pet, const char* key) {
  const auto it = pet.find(key);
  return it != pet.end() && it->is_number() ? it->get<std::uint32_t>() : 0;
}

}  // namespace

DevPets::DevPets() {
  pets.push_back(Json{{"uid", DEV_HARE_UID}, {"species", 1}, {"name", "Meadow Hare"}, {"level", 12},
                      {"exp", 300}, {"lifespan", 320}, {"loyalty", 90}, {"unspent_points", 6},
                      {"growth", 1.1}, {"allocated", Json{{"vit", 4}, {"dex", 6}}}, {"intimacy", 400}});
  pets.push_back(Json{{"uid", DEV_FOX_UID}, {"species", 2}, {"name", "Ember Fox"}, {"level", 20}, {"exp", 1500},
                      {"lifespan", 280}, {"loyalty", 75}, {"unspent_points", 10}, {"growth", 1.25},
                      {"allocated", Json{{"str", 12}}}, {"eyes", 1}, {"bones", 2}, {"intimacy", 800}});
}

Json* DevPets::find(std::uint32_t uid) {
  for (Json& p : pets)
    if (whole(p, "uid") == uid) return &p;
  return nullptr;
}

Reply DevPets::list() const {
  std::vector<Json> shown = pets;
  for (Json& p : shown) {
    // A pet at full health and mana, whatever its figures came to.
    if (!p.contains("hp")) {
      try {
        const auto figures = rules::pets::stats_for(p);
        p["hp"] = figures.max_hp;
        p["mp"] = figures.max_mp;
      } catch (const std::exception& e) {
        logger()->warn("pet {}: its figures do not compute ({})", whole(p, "uid"), e.what());
      }
    }
  }
  const auto opt = [](std::optional<std::uint32_t> v) {
    return v ? std::optional<rules::pets::Int>(*v) : std::nullopt;
  };
  return {ns::OP_STATUS_TABLE, ns::SUB_PET_LIST, rules::pets::list_body(shown, opt(active), opt(follow))};
}

std::vector<Reply> DevPets::entry() const {
  std::vector<Reply> out{list()};
  if (active) out.push_back(skill_table(*active));
  return out;
}

std::vector<Reply> DevPets::points(core::ByteView body) {
  if (body.size() < 12) return {};
  core::ByteReader r(body);
  const std::uint32_t uid = r.u32();
  const std::array<const char*, 4> order{"vit", "int", "str", "dex"};
  std::array<std::uint32_t, 4> counts{};
  std::uint32_t sum = 0;
  for (auto& c : counts) sum += c = r.u16();
  Json* pet = find(uid);
  if (!pet) {
    logger()->info("pet points for {}: no such pet", uid);
    return {list()};
  }
  const std::uint32_t free = whole(*pet, "unspent_points");
  if (sum == 0 || sum > free) {
    logger()->info("pet points for {}: {} asked, {} free; refused", uid, sum, free);
    return {list()};
  }
  Json& allocated = (*pet)["allocated"];
  if (!allocated.is_object()) allocated = Json::object();
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (counts[i] != 0) allocated[order[i]] = whole(allocated, order[i]) + counts[i];
  }
  (*pet)["unspent_points"] = free - sum;
  pet->erase("hp");
  pet->erase("mp");
  return {list()};
}

std::vector<Reply> DevPets::command(core::ByteView body) {
  if (body.size() < 8) return {};
  core::ByteReader r(body);
  const std::uint32_t uid = r.u32(), cmd = r.u32();
  Json* pet = find(uid);
  if (!pet) return {list()};
  switch (cmd) {
    case ns::PET_CMD_BATTLE:
      if (whole(*pet, "lifespan") > 0) active = uid;
      break;
    case ns::PET_CMD_STAND_DOWN:
      if (active == uid) active.reset();
      break;
    case ns::PET_CMD_RELEASE:
      if (rules::pets::is_locked(pet)) {
        logger()->info("release of pet {}: it is locked; refused", uid);
        break;
      }
      std::erase_if(pets, [&](const Json& p) { return whole(p, "uid") == uid; });
      if (active == uid) active.reset();
      if (follow == uid) follow.reset();
      break;
    case ns::PET_CMD_FOLLOW:
      follow = uid;
      break;
    case ns::PET_CMD_UNFOLLOW:
      if (follow == uid) follow.reset();
      break;
    default:
      break;
  }
  return {list()};
}

std::vector<Reply> DevPets::rename(core::ByteView body) {
  const auto req = rules::pets::parse_rename(body);
  if (!req) return {};
  const auto& [uid, name] = *req;
  Json* pet = find(uid);
  const auto notice = [](std::string_view line) {
    return Reply{ns::OP_CHAT, ns::SUB_CHAT_NOTICE, core::Bytes(line.begin(), line.end())};
  };
  if (!pet) return {list(), notice("There is no such pet.")};
  const std::string kind = rules::pets::species_name_of(whole(*pet, "species"));
  if (const auto why = rules::pets::nickname_refusal(name, kind)) return {list(), notice(*why)};
  (*pet)["name"] = name;
  return {list(), notice("The pet is now called " + name + ".")};
}

std::vector<DevSkill> dev_pet_skills(std::uint32_t uid) {
  std::vector<DevSkill> rows{{1, 1, rules::skills::SIDE_CODE_ENEMY, "Spark", DEV_PET_SKILL_LEVEL, 0}};
  if (uid == DEV_FOX_UID) {
    rows.push_back({3, 2, rules::skills::SIDE_CODE_SELF, "Ward", DEV_PET_SKILL_LEVEL, 0});
  } else {
    rows.push_back({2, 1, rules::skills::SIDE_CODE_ALLY, "Mend", DEV_PET_SKILL_LEVEL, 0});
  }
  return rows;
}

Reply DevPets::skill_table(std::uint32_t uid) const {
  const std::vector<DevSkill> rows = dev_pet_skills(uid);
  core::ByteWriter w;
  w.u32(uid).u32(DEV_PET_SKILL_LEVEL).u32(DEV_PET_SKILL_CAP).u32(0).u32(static_cast<std::uint32_t>(rows.size()));
  for (const DevSkill& s : rows) skill_row(w, s, 0, 0, 0);
  return {ns::OP_STATUS_TABLE, ns::SUB_PET_SKILL_TABLE, w.take()};
}

std::vector<Reply> DevPets::skills(core::ByteView body) const {
  if (body.size() < 4) return {};
  std::uint32_t uid = core::load_u32(body.data());
  if (uid == 0) {
    if (!active) return {};
    uid = *active;
  }
  const bool owned = std::any_of(pets.begin(), pets.end(), [&](const Json& p) { return whole(p, "uid") == uid; });
  if (!owned) return {};
  return {skill_table(uid)};
}

std::optional<std::string> DevPets::name_of(std::uint32_t uid) const {
  for (const Json& p : pets) {
    if (whole(p, "uid") != uid) continue;
    const auto it = p.find("name");
    return it != p.end() && it->is_string() ? it->get<std::string>() : std::string("Pet");
  }
  return std::nullopt;
}

bool DevPets::is_lock(const rb::Request& q) {
  return q.action == rb::ACTION_PET_LOCK || q.action == rb::ACTION_PET_UNLOCK;
}

std::uint32_t DevPets::lock(const rb::Request& q, const std::optional<std::string>& pin) {
  Json* pet = find(q.a);
  logger()->info("pet {} action {}", q.a, q.action);  // the PIN is never logged
  if (!pet) return rb::CODE_NO_PET;
  if (!pin) return rb::CODE_PET_NO_PIN;
  if (q.action == rb::ACTION_PET_LOCK) {
    (*pet)["locked"] = true;
    return rb::CODE_PET_LOCKED;
  }
  if (q.pin != *pin) return rb::CODE_WRONG_PIN;
  pet->erase("locked");
  return rb::CODE_PET_UNLOCKED;
}

}  // namespace ks2::devserver
