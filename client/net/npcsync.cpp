#include "client/net/npcsync.h"

#include <cstdlib>
#include <mutex>
#include <optional>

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

void save(const fs::path& path, std::string_view raw, std::string_view name,
          const std::function<void()>& put_in_use) {
  // A file that does not read is never held: the one in use stays.
  if (const auto why = trouble(name, raw)) {
    logger().warn("the server's {} does not read ({}); it is not kept, the one in use stays", name, *why);
    return;
  }
  try {
    core::write_atomic(path, raw);
  } catch (const std::exception& e) {
    logger().warn("could not save the server's {}: {}", name, e.what());
    return;
  }
  put_in_use();
  logger().info("using the server's {} ({} bytes)", name, raw.size());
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
  if (!wire::served(name)) return "";
  const fs::path path = file_cache_path(name);
  return held_digest_of(path, name, [&] { use_file(name, path); });
}

void apply(std::string_view raw) {
  if (!enabled()) return;
  const fs::path path = cache_path();
  save(path, raw, NPCS_NAME, [&] { use(path); });
}

void apply_file(std::string_view name, std::string_view raw) {
  if (!enabled() || !wire::served(name)) return;
  const fs::path path = file_cache_path(name);
  save(path, raw, name, [&] { use_file(name, path); });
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
