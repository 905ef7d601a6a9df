/*
 * Supplies the development passwords and the characters a state starts from. A saved file is taken
 * from text to JSON to one checked record at a time. The built-in characters stand in when the
 * file is absent or its document cannot be used.
 */
#include "tools/devserver/roster.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "core/error.h"
#include "core/files.h"
#include "core/json.h"
#include "core/log.h"

namespace ks2::devserver {

std::string dev_password() {
  const char* set = std::getenv(PASSWORD_ENV);
  return set && *set ? std::string(set) : std::string(DEV_PASSWORD);
}

std::string gm_password() {
  const char* set = std::getenv(GM_PASSWORD_ENV);
  return set ? std::string(set) : std::string();
}

namespace {

using core::Json;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

template <class T>
T number(const Json& rec, const char* key, T fallback) {
  const Json& v = core::member(rec, key);
  if (!v.is_number_integer()) return fallback;
  const std::int64_t n = v.get<std::int64_t>();
  // A number outside 32 unsigned bits counts as a missing one: -1 or 4294967296 gives the
  // fallback.
  if (n < 0 || n > 0xFFFFFFFFLL) return fallback;
  return static_cast<T>(n);
}

std::optional<Hero> hero_of(const Json& rec) {
  Hero h;
  h.id = number<std::uint32_t>(rec, "id", 0);
  const Json& name = core::member(rec, "name");
  // An unusable id has become 0 by now, so one test drops missing, negative and zero ids.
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

}  // namespace

fs::path aside(const fs::path& file) {
  return core::aside_path(file);
}

std::vector<Hero> dev_heroes() {
  Hero spare{1003, "Spare", 3, 1, 1};
  spare.spare = true;
  return {{1001, "ZarEdir", 2, 1, 12}, {1002, "Tomlin", 0, 0, 3}, spare};
}

std::vector<Hero> second_heroes() {
  return {{1011, "Orrin", 2, 0, 12}};
}

std::vector<Hero> read_saves(const fs::path& file) {
  std::string text;
  try {
    // Only an absent file is handled here; another read error leaves the function with the file
    // still in place.
    text = core::read_file(file);
  } catch (const core::NotFoundError&) {
    return dev_heroes();
  }
  try {
    const Json doc = Json::parse(text);
    const Json& list = core::member(doc, "heroes");
    if (!list.is_array()) throw core::DecodeError("no list of characters");
    std::vector<Hero> out;
    for (const Json& rec : list) {
      // A bad record is skipped alone, so a list of nothing but bad ones gives an empty result,
      // not the built-in characters.
      if (auto h = hero_of(rec)) out.push_back(std::move(*h));
    }
    return out;
  } catch (const std::exception& e) {
    const fs::path kept = aside(file);
    std::error_code ec;
    // The error code keeps a failed rename from throwing; the log then names the original path.
    fs::rename(file, kept, ec);
    logger()->error("{} does not read ({}); kept as {}: the development characters start again",
                    file.string(), e.what(), ec ? file.string() : kept.string());
    return dev_heroes();
  }
}

}  // namespace ks2::devserver
