#include "client/world/battle/preloader.h"

#include <algorithm>
#include <chrono>
#include <charconv>
#include <cmath>
#include <map>

#include "client/assets/vexa.h"
#include "client/assets/vfs.h"
#include "client/world/battle/geometry.h"
#include "client/world/battle/sprite.h"
#include "core/error.h"
#include "core/log.h"
#include "rules/common/data_dir.h"

#if defined(__linux__)
#include <pthread.h>
#endif

namespace ks2::client::world::battle {

namespace {

auto logger() { return core::log::get("ks2.battle"); }

// A JSON number cut toward zero, or a text that holds an integer; ValueError otherwise.
std::int64_t integer(const core::Json& v, std::string_view what) {
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (std::isfinite(d) && std::fabs(d) < 9.2e18) return static_cast<std::int64_t>(d);
  } else if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    std::string_view t = s;
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    std::int64_t out = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
    if (ec == std::errc() && end == t.data() + t.size() && !t.empty()) return out;
  }
  throw core::ValueError(std::string(what) + " is not an integer: " + core::dump_json(v));
}

double steady_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::optional<core::Json> _read(std::string_view name) {
  return core::try_read_json_file(rules::data_dir::file(name));
}

std::vector<std::int64_t> wild_files(std::int64_t map_number) {
  const auto encounters = _read("encounters.json");
  const auto monsters = _read("monsters.json");
  if (!encounters || !monsters || !core::truthy(*encounters) || !core::truthy(*monsters)) return {};
  if (!encounters->is_object()) return {};
  const core::Json& rows = monsters->is_object() ? core::member(*monsters, "monsters") : *monsters;
  if (!rows.is_array()) return {};
  std::map<std::int64_t, std::int64_t> sheet_of;
  for (const auto& row : rows) {
    if (!row.is_object() || !row.contains("id")) continue;
    const core::Json& file = core::member(row, "file");
    sheet_of[integer(row["id"], "a species id")] = core::truthy(file) ? integer(file, "a battle sheet") : 0;
  }
  const core::Json& zones = core::member(*encounters, "zones");
  if (!zones.is_array()) return {};
  std::vector<std::int64_t> out;
  for (const auto& zone : zones) {
    if (!zone.is_object()) continue;
    const std::int64_t map = zone.contains("map") ? integer(zone["map"], "a zone's map") : -1;
    const bool enabled = zone.contains("enabled") ? core::truthy(zone["enabled"]) : true;
    if (map != map_number || !enabled) continue;
    const core::Json& species = core::member(zone, "monsters");
    if (!species.is_array()) continue;
    for (const auto& id : species) {
      const auto it = sheet_of.find(integer(id, "a species id"));
      const std::int64_t sheet = it == sheet_of.end() ? 0 : it->second;
      if (sheet != 0 && std::find(out.begin(), out.end(), sheet) == out.end()) out.push_back(sheet);
    }
  }
  return out;
}

Preloader::Preloader(assets::loader::AssetStore& store) : Preloader(store, Options{}) {}

Preloader::Preloader(assets::loader::AssetStore& store, Options options)
    : assets(store), options_(std::move(options)), install_(store.install()) {
  _packed = options_.packed ? *options_.packed : install_.node() != nullptr;
  if (!options_.unpack) options_.unpack = [](const assets::vfs::ArtPath& p) { assets::vfs::unpack_ahead(p); };
  if (!options_.clock) options_.clock = steady_seconds;
}

Preloader::~Preloader() {
  if (_worker.joinable()) {
    _worker.request_stop();
    _worker.join();
  }
}

std::string Preloader::rel_of(std::int64_t file) { return battle_sheet(file); }

bool Preloader::ready(const std::string& path) const {
  std::lock_guard lock(ready_mu_);
  return _ready.contains(path);
}

void Preloader::want(std::int64_t file, int side, std::optional<int> facing) {
  Job job{file, side, facing};
  if (file == 0 || _seen.contains(job)) return;
  _seen.insert(job);
  _sheets.push_back(job);
  std::string path = rel_of(file);
  if (!_packed) {
    std::lock_guard lock(ready_mu_);
    _ready.insert(std::move(path));
    return;
  }
  {
    std::lock_guard lock(todo_mu_);
    _todo.push_back(std::move(path));
  }
  todo_cv_.notify_one();
  if (!_worker.joinable()) {
    _worker = std::jthread([this](std::stop_token stop) { _unpack_loop(stop); });
#if defined(__linux__)
    pthread_setname_np(_worker.native_handle(), "preload-unpack");
#endif
  }
}

void Preloader::want_map(std::int64_t map_number) {
  std::vector<std::int64_t> files;
  try {
    files = wild_files(map_number);
  } catch (const std::exception& e) {
    logger()->warn("the wild table of map {} cannot be used for preloading ({}); its battle art loads when a "
                   "fight needs it; check data/encounters.json and data/monsters.json",
                   map_number, e.what());
    return;
  }
  for (std::int64_t f : files) want(f, 1, std::nullopt);
}

std::optional<Preloader::Job> Preloader::_next_sheet() {
  std::lock_guard lock(ready_mu_);
  for (auto it = _sheets.begin(); it != _sheets.end(); ++it) {
    if (_ready.contains(rel_of(std::get<0>(*it)))) {
      Job job = *it;
      _sheets.erase(it);
      return job;
    }
  }
  return std::nullopt;
}

int Preloader::steps(double budget) {
  const double deadline = options_.clock() + budget;
  int count = 0;
  while (count == 0 || options_.clock() < deadline) {
    if (!_frames.empty()) {
      auto [path, index] = std::move(_frames.front());
      _frames.pop_front();
      ++count;
      try {
        assets.frame_anchored(path, index, assets::vexa::UI_HUE_ROTATION, false, ART_SCALE);
      } catch (const std::exception&) {
        // The fight decodes it again and reports what fails.
      }
      continue;
    }
    auto job = _next_sheet();
    if (!job) break;
    ++count;
    try {
      BattleSprite sprite(assets, std::get<0>(*job), std::get<1>(*job), std::get<2>(*job));
      for (int i = sprite.stance.start; i < sprite.stance.start + sprite.stance.count; ++i) {
        _frames.emplace_back(sprite.rel, i);
      }
    } catch (const std::exception&) {
      // A sheet that cannot be opened is left to the fight, which shows a placeholder.
    }
  }
  return count;
}

void Preloader::_unpack_loop(std::stop_token stop) {
  while (true) {
    std::string path;
    {
      std::unique_lock lock(todo_mu_);
      if (!todo_cv_.wait(lock, stop, [&] { return !_todo.empty(); })) return;
      path = std::move(_todo.front());
      _todo.pop_front();
    }
    try {
      options_.unpack(install_ / path);
    } catch (const std::exception& e) {
      logger()->debug("{} was not unpacked ahead ({}); it is read from the pack when needed", path, e.what());
    }
    std::lock_guard lock(ready_mu_);
    _ready.insert(std::move(path));
  }
}

}  // namespace ks2::client::world::battle
