// The pack namespace: finding the packs, mounting base packs, overlays and hide lists,
// and reading members.
#include "client/assets/vfs.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

#include "client/platform/paths.h"
#include "core/error.h"
#include "core/json.h"
#include "core/log.h"
#include "core/text.h"

namespace ks2::client::assets::vfs {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.vfs");
}

std::string_view strip_slashes(std::string_view s) {
  while (!s.empty() && s.front() == '/') s.remove_prefix(1);
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return s;
}

// Splits at each "/" without dropping empty parts: "a/b" gives "a" and "b", "a//b" gives an empty
// middle part, and an empty text gives one empty part. The views point into the caller's text,
// which must outlive them.
std::vector<std::string_view> split_slash(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t p = s.find('/', start);
    parts.push_back(s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  return parts;
}

// Names a pack that cannot be opened, once per pack and reason for the whole run: the
// art root tries the opening again on later calls.
void said_once(const fs::path& pack, const std::string& why) {
  // Only the last reason is kept per pack, so the same reason stays quiet while a new one is
  // logged. The lock covers just this map; the logging happens after it is released.
  static std::mutex mu;
  static std::map<std::string, std::string> said;  // pack -> the reason named last
  {
    std::lock_guard lock(mu);
    std::string& last = said[pack.string()];
    if (last == why) return;
    last = why;
  }
  logger()->warn("{}: the pack cannot be opened and is left out ({}); its art is missing until it is mended",
                 pack.string(), why);
}

}  // namespace

fs::path REPO() {
  return paths::repo();
}

fs::path DEV_ROOT() {
  return REPO() / std::string(DEV_ROOT_NAME);
}

std::string overlay_name(std::string_view pack) {
  std::string out(pack);
  out += OVERLAY_SUFFIX;
  return out;
}

// Compares against the overlay names built from the known packs instead of cutting the suffix off,
// so a stem that merely ends in the suffix is not taken for an overlay.
std::optional<std::string> base_of(std::string_view stem) {
  for (const PackKind& k : PACKS) {
    if (overlay_name(k.name) == stem) return std::string(k.name);
  }
  return std::nullopt;
}

bool player_build() {
  return paths::player_build();
}

std::optional<fs::path> pack_dir() {
  const char* env = std::getenv("KS2_PACK_DIR");
  if (env && *env) return fs::path(env);
  if (!player_build()) return std::nullopt;
  return paths::install_root() / std::string(DATA_DIR_NAME);
}

// Keys keep inner slashes as they are: "/Art//X.PNG/" becomes "art//x.png". Lookups in files_ and
// dirs_ expect a key in this form.
std::string key_of(std::string_view name) {
  // Splitting at "/" and joining again with "/" leaves the stripped text as it was.
  return lower(strip_slashes(name));
}

// ---- Listing -----------------------------------------------------------------------

void Listing::add(const std::string& lower_name, std::string_view stored) {
  if (index_.contains(lower_name)) return;
  index_.emplace(lower_name, items_.size());
  items_.emplace_back(lower_name, std::string(stored));
}

bool Listing::remove(const std::string& lower_name) {
  auto it = index_.find(lower_name);
  if (it == index_.end()) return false;
  std::size_t at = it->second;
  index_.erase(it);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
  // Each entry behind the gap has moved down by one, so its stored position is renewed. Removing
  // "a" from a, b, c leaves b at 0 and c at 1, in the same order as before.
  for (std::size_t i = at; i < items_.size(); ++i) index_[items_[i].first] = i;
  return true;
}

// ---- PackFS ------------------------------------------------------------------------

PackFS::PackFS(fs::path folder) : folder_(std::move(folder)) {
  // The root folder exists even with no members, so a listing of the key "" is found.
  dirs_[""];
  struct Pack {
    bool overlay;
    std::string lower_name;
    fs::path path;
  };
  std::vector<Pack> packs;
  std::error_code ec;
  // A missing or unreadable folder sets ec and ends the loop without throwing; with no pack
  // collected, that case ends in the NotFoundError below.
  for (auto it = fs::directory_iterator(folder_, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::error_code fec;
    if (!it->is_regular_file(fec)) continue;
    std::string name = it->path().filename().string();
    std::string lname = core::text::ascii_lower(name);
    if (!core::text::ends_with(lname, PACK_SUFFIX)) continue;
    std::string stem = name.substr(0, name.size() - PACK_SUFFIX.size());
    // The suffix is matched without regard to case, but base_of gets the stem as spelt on disk, so
    // only an exact overlay name sets the overlay flag.
    packs.push_back({base_of(stem).has_value(), lower(name), it->path()});
  }
  if (packs.empty()) {
    throw core::NotFoundError("no " + std::string(PACK_SUFFIX) + " files in " + folder_.string());
  }
  // False sorts before true, so base packs mount before overlays, and within each group the
  // lower-cased name decides. Later members replace earlier ones under the same key, so this order
  // settles which file wins and keeps the result independent of the directory's own order.
  std::sort(packs.begin(), packs.end(), [](const Pack& a, const Pack& b) {
    return std::tie(a.overlay, a.lower_name) < std::tie(b.overlay, b.lower_name);
  });
  // Hidden keys are gathered here and applied only after the last pack is indexed. A hide
  // therefore reaches files from any pack, including one the overlay itself brings.
  std::vector<std::string> hidden;
  std::size_t left_out = 0;
  for (const Pack& p : packs) {
    std::shared_ptr<zip::ZipArchive> archive;
    try {
      archive = zip::ZipArchive::open(p.path);
    } catch (const std::exception& e) {
      // One damaged pack costs only its own art: the others mount as usual.
      said_once(p.path, e.what());
      ++left_out;
      continue;
    }
    archives_.push_back(archive);
    for (const zip::ZipEntry& e : archive->entries()) {
      if (e.is_dir()) continue;
      // The info member never becomes a readable file, and its hide list counts only in an
      // overlay.
      if (e.name == INFO_MEMBER) {
        if (p.overlay) {
          auto keys = _hides(*archive, e);
          hidden.insert(hidden.end(), keys.begin(), keys.end());
        }
        continue;
      }
      _add(e.name, archive, e);
    }
  }
  if (archives_.empty()) {
    throw core::DecodeError("none of the " + std::to_string(packs.size()) + " packs in " + folder_.string() +
                            " could be opened");
  }
  for (const std::string& key : hidden) _remove(key);
  logger()->info("mounted {} packs of {} ({} files{})", archives_.size(), folder_.string(), files_.size(),
                 left_out ? ", " + std::to_string(left_out) + " damaged left out" : std::string());
}

PackFS::PackFS(fs::path folder, EmptyTag) : folder_(std::move(folder)) {
  dirs_[""];
}

std::shared_ptr<PackFS> PackFS::empty(fs::path folder) {
  return std::shared_ptr<PackFS>(new PackFS(std::move(folder), EmptyTag{}));
}

// A list that is absent, null or not an array hides nothing. If parsing or reading fails, the
// warning is logged, any keys gathered so far are dropped, and the pack's files still mount.
std::vector<std::string> PackFS::_hides(const zip::ZipArchive& archive, const zip::ZipEntry& entry) {
  std::vector<std::string> keys;
  try {
    core::Json info = core::parse_json(archive.read(entry));
    if (!info.is_object()) return {};
    auto it = info.find("hide");
    if (it == info.end() || it->is_null()) return {};
    if (!it->is_array()) return {};
    for (const auto& v : *it) {
      if (!v.is_string()) continue;  // an element that is no path hides nothing
      keys.push_back(key_of(v.get<std::string>()));
    }
  } catch (const std::exception& e) {
    logger()->warn("{}: hide list unreadable: {}", archive.path().string(), e.what());
    return {};
  }
  return keys;
}

void PackFS::_add(std::string_view name, const std::shared_ptr<zip::ZipArchive>& archive,
                  const zip::ZipEntry& entry) {
  std::string_view stripped = strip_slashes(name);
  std::vector<std::string_view> parts = split_slash(stripped);
  std::string key = lower(stripped);
  // Assignment, not insertion: a pack mounted later replaces the member, which is how an overlay
  // overrides its base.
  files_[key] = Member{archive, entry};
  // Every folder on the path is made and lists its child; the lower-cased path grows
  // part by part alongside.
  std::string parent_key;
  // For "Art/Ui/X.png" the root lists "Art", "art" lists "Ui" and "art/ui" lists "X.png". The last
  // part is the file, so it gets no entry in dirs_.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string lpart = lower(parts[i]);
    dirs_[parent_key].add(lpart, parts[i]);
    if (!parent_key.empty()) parent_key += '/';
    parent_key += lpart;
    if (i + 1 < parts.size()) dirs_.try_emplace(parent_key);
  }
}

// Only file keys have an effect; a folder's key or an unknown one returns at once. The loop then
// climbs from the file to the root, dropping folders that became empty.
void PackFS::_remove(const std::string& key) {
  if (files_.erase(key) == 0) return;
  std::vector<std::string_view> parts = split_slash(key);
  for (std::size_t i = parts.size(); i >= 1; --i) {
    std::string here;
    for (std::size_t j = 0; j < i; ++j) here += (j ? "/" : "") + std::string(parts[j]);
    if (i < parts.size()) {
      auto it = dirs_.find(here);
      // A folder that still has children ends the climb, since its parents must go on listing it.
      if (it != dirs_.end() && !it->second.empty()) return;
      if (it != dirs_.end()) dirs_.erase(it);
    }
    // The parent is the path without its last part and slash: "art/ui" less "ui" gives "art". At
    // the first part the parent is the root, "".
    std::string parent = i == 1 ? std::string() : here.substr(0, here.size() - parts[i - 1].size() - 1);
    auto pit = dirs_.find(parent);
    if (pit != dirs_.end()) pit->second.remove(std::string(parts[i - 1]));
  }
}

// The reference stays valid for the life of the namespace, because files_ is not changed after
// construction.
const PackFS::Member& PackFS::member(const std::string& key) const {
  auto it = files_.find(key);
  if (it == files_.end()) throw core::NotFoundError("pack:/" + key);
  return it->second;
}

std::string PackFS::read(const std::string& key) {
  const Member& m = member(key);
  // Prefetched bytes are taken before _lock is asked for, so such a read does not wait for another
  // thread's archive read. An unknown key has already thrown by then.
  if (auto held = _ahead_take(key)) return std::move(*held);
  std::lock_guard lock(_lock);
  return m.archive->read(m.entry);
}

// Hands the bytes over and forgets them, so a second read of the same key goes to the archive.
std::optional<std::string> PackFS::_ahead_take(const std::string& key) {
  std::lock_guard lock(ahead_mu_);
  auto it = _ahead.find(key);
  if (it == _ahead.end()) return std::nullopt;
  std::string bytes = std::move(it->second);
  _ahead.erase(it);
  return bytes;
}

void PackFS::_ahead_put(const std::string& key, std::string bytes) {
  std::lock_guard lock(ahead_mu_);
  _ahead[key] = std::move(bytes);
}

// Answered from the index alone, with no archive read and no lock.
std::uint64_t PackFS::size(const std::string& key) const {
  return member(key).entry.size;
}

bool PackFS::_ahead_holds(const std::string& key) {
  std::lock_guard lock(ahead_mu_);
  return _ahead.contains(key);
}

std::size_t PackFS::_ahead_size() {
  std::lock_guard lock(ahead_mu_);
  return _ahead.size();
}

}  // namespace ks2::client::assets::vfs
