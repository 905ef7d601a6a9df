#include "client/net/npcsync.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "client/net/session/seams.h"
#include "client/platform/paths.h"
#include "core/files.h"
#include "core/peer_log.h"
#include "rules/lang/lang.h"
#include "rules/npcsync.h"

namespace ks2::client::net::npcsync {

namespace wire = rules::npcsync;

namespace {

std::mutex g_mu;
Readers g_readers;
std::function<std::string()> g_scope;

Readers readers() {
  std::lock_guard lock(g_mu);
  return g_readers;
}

// What the server sent (its names, what its files hold) reaches the log escaped, and a
// flood of refused files one line a while.
const core::log::PeerLog& logger() {
  static const core::log::PeerLog log("ks2.npcsync", "synced files");
  return log;
}

constexpr std::string_view NPCS_NAME = "npcs.json";

// One piece of a file name: anything but letters, digits, ".", "-" and "_" becomes "_",
// so no piece can name a folder or climb out of one.
std::string safe_piece(std::string_view s) {
  std::string out;
  for (char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == '_';
    out += ok ? c : '_';
  }
  return out;
}

std::string held_digest_of(const fs::path& path, std::string_view name,
                           const std::function<void()>& put_in_use) {
  if (!enabled()) return "";
  std::optional<std::string> raw = core::try_read_file(path);
  if (!raw) return "";
  // A held copy that does not read is neither used nor offered: the server sends its
  // file again, and meanwhile the table in use stays.
  if (const auto why = trouble(name, *raw)) {
    logger().warn("the held copy {} does not read ({}); it is not used and the server's file is asked again",
                  path.filename().string(), *why);
    return "";
  }
  put_in_use();
  return wire::digest(*raw);
}

// The bytes of a held copy on the disk; 0 for none (or anything but a file).
std::uintmax_t size_on_disk(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return 0;
  const std::uintmax_t n = fs::file_size(path, ec);
  return ec ? 0 : n;
}

// Every held copy this server may have: the NPC file, the named files and the overlays of
// every language (a player may have used another before).
std::vector<fs::path> held_paths() {
  std::vector<fs::path> out{cache_path()};
  for (const std::string_view name : wire::FILES) out.push_back(file_cache_path(name));
  for (const auto& language : rules::lang::LANGUAGES) {
    for (const std::string& name : rules::lang::overlay_names(language.code))
      out.push_back(file_cache_path(name));
  }
  return out;
}

// The line that tells the player a file was not kept for want of room, and what to do.
std::string room_notice() {
  return "Not all of the server's files were saved: this server's copies would take more than " +
         std::to_string(MAX_HELD >> 20) + " MiB of your disk. Remove the files ending in _" +
         safe_piece(scope()) + ".json from " + paths::user_dir().string() +
         ", then log in again. If this line comes back, the server sends more than this client keeps: "
         "tell the server's keepers.";
}

std::optional<std::string> save(const fs::path& path, std::string_view raw, std::string_view name,
                                const std::function<void()>& put_in_use) {
  // What this server holds besides the copy this file replaces, counted on the disk.
  const std::uintmax_t all = held_bytes();
  const std::uintmax_t others = all - std::min(all, size_on_disk(path));
  if (others + raw.size() > MAX_HELD) {
    logger().warn(
        "the server's {} ({} bytes) is not kept: this server's copies would take {} bytes, past the {} "
        "this client keeps for one server; the one in use stays. Remove the files ending in _{}.json "
        "from {} and log in again",
        name, raw.size(), others + raw.size(), MAX_HELD, safe_piece(scope()), paths::user_dir().string());
    return room_notice();
  }
  // A file that does not read is never held: the one in use stays.
  if (const auto why = trouble(name, raw)) {
    logger().warn("the server's {} does not read ({}); it is not kept, the one in use stays", name, *why);
    return std::nullopt;
  }
  try {
    core::write_atomic(path, raw);
  } catch (const std::exception& e) {
    logger().warn("could not save the server's {}: {}", name, e.what());
    return std::nullopt;
  }
  put_in_use();
  logger().info("using the server's {} ({} bytes)", name, raw.size());
  return std::nullopt;
}

}  // namespace

void set_readers(Readers r) {
  std::lock_guard lock(g_mu);
  g_readers = std::move(r);
}

void set_scope_source(std::function<std::string()> source) {
  std::lock_guard lock(g_mu);
  g_scope = std::move(source);
}

std::string scope() {
  std::function<std::string()> source;
  {
    std::lock_guard lock(g_mu);
    source = g_scope;
  }
  std::string s = source ? source() : std::string();
  return s.empty() ? "local" : s;
}

bool enabled() {
  if (paths::player_build()) return true;
  const char* v = std::getenv("KS2_NPC_SYNC");
  return v != nullptr && std::string_view(v) == "1";
}

fs::path cache_path() {
  return paths::user_dir() / ("npcs_" + safe_piece(scope()) + ".json");
}

fs::path file_cache_path(std::string_view name) {
  std::string_view stem = name;
  if (stem.ends_with(".json")) stem.remove_suffix(5);
  return paths::user_dir() / (safe_piece(stem) + "_" + safe_piece(scope()) + ".json");
}

std::uintmax_t held_bytes() {
  std::uintmax_t total = 0;
  for (const fs::path& path : held_paths()) total += size_on_disk(path);
  return total;
}

void drop_other_languages() {
  if (!enabled()) return;
  std::size_t files = 0;
  std::uintmax_t bytes = 0;
  for (const auto& language : rules::lang::LANGUAGES) {
    for (const std::string& name : rules::lang::overlay_names(language.code)) {
      if (wanted(name)) continue;
      // Only the copy under the exact name this store writes, and only a plain file there:
      // never a link (nor what it points at), a folder or any other file.
      const fs::path path = file_cache_path(name);
      std::error_code ec;
      const fs::file_status st = fs::symlink_status(path, ec);
      if (st.type() == fs::file_type::not_found) continue;
      const std::uintmax_t n = size_on_disk(path);
      if (ec || st.type() != fs::file_type::regular) {
        logger().warn(
            "left {} of the server's {}: it is not a plain file this client wrote; its {} bytes "
            "still count for this server",
            path.filename().string(), name, n);
        continue;
      }
      // A link put there meanwhile is itself removed, never what it points at.
      const bool gone = fs::remove(path, ec);
      if (ec) {
        logger().warn("could not remove {} ({}); its {} bytes still count for this server. Remove it from {}",
                      path.filename().string(), ec.message(), n, paths::user_dir().string());
        continue;
      }
      if (!gone) continue;  // another run removed it first
      ++files;
      bytes += n;
    }
  }
  if (files > 0) {
    logger().info(
        "removed {} of the server's overlay copies ({} bytes): they are of a language this client "
        "does not use; the overlays of the one it uses come at the log-in",
        files, bytes);
  }
}

bool wanted(std::string_view name) {
  if (std::find(wire::FILES.begin(), wire::FILES.end(), name) != wire::FILES.end()) return true;
  if (!rules::lang::is_overlay_name(name)) return false;
  const std::vector<std::string> own = rules::lang::overlay_names(session::language());
  return std::find(own.begin(), own.end(), name) != own.end();
}

std::optional<std::string> trouble(std::string_view name, std::string_view raw) {
  const Readers r = readers();
  std::function<std::optional<std::string>(std::string_view)> check;
  if (name == NPCS_NAME) {
    check = r.npcs_trouble;
  } else if (rules::lang::is_overlay_name(name)) {
    check = r.overlay_trouble;
  } else if (const auto it = r.files.find(name); it != r.files.end()) {
    check = it->second.trouble;
  }
  if (!check) return std::string("no reader of this program checks it");
  return check(raw);
}

std::string held_digest() {
  const fs::path path = cache_path();
  return held_digest_of(path, NPCS_NAME, [&] { use(path); });
}

std::string held_file_digest(std::string_view name) {
  if (!wanted(name)) return "";
  const fs::path path = file_cache_path(name);
  return held_digest_of(path, name, [&] { use_file(name, path); });
}

std::optional<std::string> apply(std::string_view raw) {
  if (!enabled()) return std::nullopt;
  const fs::path path = cache_path();
  return save(path, raw, NPCS_NAME, [&] { use(path); });
}

std::optional<std::string> apply_file(std::string_view name, std::string_view raw) {
  if (!enabled() || !wire::served(name)) return std::nullopt;
  // Another language's overlay is never written: nothing of this client reads it.
  if (!wanted(name)) {
    refused(name, "it is an overlay of a language this client does not use");
    return std::nullopt;
  }
  const fs::path path = file_cache_path(name);
  return save(path, raw, name, [&] { use_file(name, path); });
}

void refused(std::string_view name, std::string_view why) {
  logger().warn("the server's {} is refused ({}); it is not kept, the one in use stays", name, why);
}

void use(const fs::path& path) {
  const Readers r = readers();
  if (!r.set_npcs_path) return;
  if (r.npcs_path && r.npcs_path() == path) return;  // same file: the reader sees its new time
  r.set_npcs_path(path);
}

void use_file(std::string_view name, const fs::path& path) {
  const Readers r = readers();
  if (rules::lang::is_overlay_name(name)) {
    std::string_view source = name.substr(name.rfind('/') + 1);
    source.remove_suffix(5);  // ".json"
    if (r.use_overlay) r.use_overlay(source, path);
    return;
  }
  if (auto it = r.files.find(name); it != r.files.end() && it->second.use) it->second.use(path);
}

}  // namespace ks2::client::net::npcsync
