#include "tools/devserver/roster.h"

#include <algorithm>
#include <cstdlib>

#include "core/crypto.h"
#include "core/json.h"

namespace ks2::devserver {

std::string dev_password() {
  const char* set = std::getenv(PASSWORD_ENV);
  return set && *set ? std::string(set) : std::string(DEV_PASSWORD);
}


namespace {

using core::Json;

constexpr std::size_t TOKENS_KEPT = 5;

Json record(const Hero& h) {
  return Json{{"id", h.id},   {"name", h.name}, {"cls", h.cls}, {"gender", h.gender}, {"level", h.level},
              {"map", h.map}, {"x", h.x},       {"y", h.y},      {"spare", h.spare}};
}

template <class T>
T number(const Json& rec, const char* key, T fallback) {
  const Json& v = core::member(rec, key);
  if (!v.is_number_integer()) return fallback;
  const std::int64_t n = v.get<std::int64_t>();
  if (n < 0 || n > 0xFFFFFFFFLL) return fallback;
  return static_cast<T>(n);
}

std::optional<Hero> hero_of(const Json& rec) {
  Hero h;
  h.id = number<std::uint32_t>(rec, "id", 0);
  const Json& name = core::member(rec, "name");
  if (h.id == 0 || !name.is_string()) return std::nullopt;
  h.name = name.get<std::string>();
  h.cls = number<int>(rec, "cls", 0) % 4;
  h.gender = number<int>(rec, "gender", 0) % 2;
  h.level = std::max(1, number<int>(rec, "level", 1));
  h.map = number<std::uint32_t>(rec, "map", SPAWN_MAP);
  h.x = number<std::uint32_t>(rec, "x", SPAWN_X);
  h.y = number<std::uint32_t>(rec, "y", SPAWN_Y);
  h.spare = core::member(rec, "spare").is_boolean() && core::member(rec, "spare").get<bool>();
  return h;
}

// The development characters a fresh state starts with.
void fill(Json& doc) {
  if (!doc.contains("heroes") || !doc["heroes"].is_array()) {
    Hero spare{1003, "Spare", 3, 1, 1};
    spare.spare = true;
    doc["heroes"] =
        Json::array({record({1001, "ZarEdir", 2, 1, 12}), record({1002, "Tomlin", 0, 0, 3}), record(spare)});
  }
  if (!doc.contains("tokens") || !doc["tokens"].is_array()) doc["tokens"] = Json::array();
}

}  // namespace

Roster::Roster(const fs::path& file)
    : store_(rules::store::Options{.path = file,
                                   .logger = "ks2.devserver",
                                   .fill_defaults = fill,
                                   .dump = {.indent = 2, .ascii = true}}) {}

std::vector<Hero> Roster::heroes() {
  return store_.read([](const Json& doc) {
    std::vector<Hero> out;
    for (const Json& rec : doc["heroes"]) {
      if (auto h = hero_of(rec)) out.push_back(std::move(*h));
    }
    return out;
  });
}

std::optional<Hero> Roster::hero(std::uint32_t id) {
  for (Hero& h : heroes()) {
    if (h.id == id) return h;
  }
  return std::nullopt;
}

Hero Roster::add(std::string_view name, int cls, int gender) {
  return store_.change([&](Json& doc) {
    std::uint32_t top = 1000;
    for (const Json& rec : doc["heroes"]) top = std::max(top, number<std::uint32_t>(rec, "id", 0));
    Hero h{top + 1, std::string(name), cls, gender, 1};
    doc["heroes"].push_back(record(h));
    return h;
  });
}

bool Roster::rename(std::uint32_t id, std::string_view name) {
  return store_.change([&](Json& doc) {
    for (Json& rec : doc["heroes"]) {
      if (number<std::uint32_t>(rec, "id", 0) != id) continue;
      rec["name"] = std::string(name);
      return true;
    }
    return false;
  });
}

bool Roster::remove(std::uint32_t id) {
  return store_.change([&](Json& doc) {
    Json& list = doc["heroes"];
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (number<std::uint32_t>(*it, "id", 0) != id) continue;
      list.erase(it);
      return true;
    }
    return false;
  });
}

bool Roster::place(std::uint32_t id, std::uint32_t map, std::uint32_t x, std::uint32_t y) {
  return store_.change([&](Json& doc) {
    for (Json& rec : doc["heroes"]) {
      if (number<std::uint32_t>(rec, "id", 0) != id) continue;
      rec["map"] = map;
      rec["x"] = x;
      rec["y"] = y;
      return true;
    }
    return false;
  });
}

bool Roster::set_level(std::uint32_t id, int level) {
  return store_.change([&](Json& doc) {
    for (Json& rec : doc["heroes"]) {
      if (number<std::uint32_t>(rec, "id", 0) != id) continue;
      rec["level"] = std::max(1, level);
      return true;
    }
    return false;
  });
}

void Roster::keep_token(const std::string& digest) {
  store_.change([&](Json& doc) {
    Json& list = doc["tokens"];
    list.push_back(digest);
    while (list.size() > TOKENS_KEPT) list.erase(list.begin());
  });
}

bool Roster::knows_token(const std::string& digest) {
  return store_.read([&](const Json& doc) {
    bool found = false;
    for (const Json& t : doc["tokens"]) {
      if (t.is_string() && core::crypto::equal_constant_time(t.get<std::string>(), digest)) found = true;
    }
    return found;
  });
}

}  // namespace ks2::devserver
