#include "proto/servers.h"

#include <cmath>
#include <cstdlib>
#include <map>

#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "core/text.h"

namespace ks2::proto::servers {

namespace {

using core::Json;

// A member where text is expected: a string as it stands, a number in its decimal form;
// anything else is not text.
std::optional<std::string> as_text(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number()) return v.dump();
  return std::nullopt;
}

std::optional<std::string> member_text(const Json& obj, const char* name) {
  auto it = obj.find(name);
  if (it == obj.end()) return std::nullopt;
  return as_text(*it);
}

// A port: an integer, a real number cut to its integer part, or a text of decimal
// digits; it must lie in 1..65535.
std::optional<std::uint16_t> port_of(const Json& v) {
  constexpr std::int64_t kMax = 65535;
  std::int64_t n = 0;
  if (v.is_number_unsigned()) {
    std::uint64_t u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(kMax)) return std::nullopt;
    n = static_cast<std::int64_t>(u);
  } else if (v.is_number_integer()) {
    n = v.get<std::int64_t>();
  } else if (v.is_number_float()) {
    double d = std::trunc(v.get<double>());
    if (!std::isfinite(d) || d < 1 || d > static_cast<double>(kMax)) return std::nullopt;
    n = static_cast<std::int64_t>(d);
  } else if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    if (s.empty()) return std::nullopt;
    for (char c : s) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
      if (n > kMax) return std::nullopt;  // stops before it can overflow
    }
  } else {
    return std::nullopt;  // null, a boolean, a list or an object
  }
  if (n < 1 || n > kMax) return std::nullopt;
  return static_cast<std::uint16_t>(n);
}

// One entry of the list, or nothing when it is not a valid one.
std::optional<Server> entry_from(const Json& e) {
  if (!e.is_object()) return std::nullopt;
  auto key = member_text(e, "key");
  auto host = member_text(e, "host");
  if (!key || !host) return std::nullopt;
  std::uint16_t port = DEFAULT_PORT;
  if (auto it = e.find("port"); it != e.end()) {
    auto p = port_of(*it);
    if (!p) return std::nullopt;
    port = *p;
  }
  auto name = member_text(e, "name");
  if (!name || name->empty()) name = key;  // the key as written, its case kept
  std::optional<std::string> fingerprint;
  if (auto raw = member_text(e, "fingerprint")) {
    fingerprint = _clean_fp(*raw);
    if (!fingerprint && !raw->empty()) {
      core::log::get("ks2.client.net.servers")
          ->warn(
              "the fingerprint of server '{}' is not 64 hexadecimal digits ({}); the entry pins the "
              "certificate "
              "file instead",
              *key, *raw);
    }
  }
  return Server{core::text::lower(*key), std::move(*name), std::move(*host), port, std::move(fingerprint)};
}

}  // namespace

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.client.net.servers");
}

// The document, or why the text gives none.
Json doc_or_reason(std::string_view text, std::string& reason) {
  try {
    Json doc = core::parse_json(text);
    if (doc.is_object()) return doc;
    reason = "not a JSON object";
  } catch (const core::DecodeError& e) {
    reason = e.what();
  }
  return Json::object();
}

}  // namespace

Json parse_doc(std::string_view text) {
  std::string reason;
  return doc_or_reason(text, reason);
}

Json _doc(const fs::path& file) {
  std::string bytes;
  try {
    bytes = core::read_file(file);
  } catch (const core::NotFoundError&) {
    logger()->info("no server list at {}; using the built-in local server", file.string());
    return Json::object();
  } catch (const core::Error& e) {
    logger()->warn("server list {} unreadable ({}); using the built-in local server", file.string(),
                   e.what());
    return Json::object();
  }
  std::string reason;
  Json doc = doc_or_reason(bytes, reason);
  if (!reason.empty()) {
    logger()->warn("server list {} unreadable ({}); using the built-in local server", file.string(), reason);
  }
  return doc;
}

std::optional<std::string> _clean_fp(std::optional<std::string_view> raw) {
  if (!raw) return std::nullopt;
  std::string digits;
  for (char c : core::text::ascii_lower(*raw)) {  // no other letter lower-cases into a..f
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) digits.push_back(c);
  }
  if (digits.size() != 64) return std::nullopt;
  return digits;
}

std::vector<Server> servers_in(const Json& doc) {
  std::vector<Server> out;
  if (auto it = doc.find("servers"); it != doc.end() && it->is_array()) {
    for (const Json& e : *it) {
      if (auto s = entry_from(e)) out.push_back(std::move(*s));
    }
  }
  if (out.empty()) out.push_back(LOCAL);
  return out;
}

std::vector<Server> all_servers(const fs::path& file) {
  return servers_in(_doc(file));
}

Server pick_in(const Json& doc, const std::optional<std::string>& key,
               const std::optional<std::string>& env_choice) {
  std::vector<Server> list = servers_in(doc);
  std::map<std::string, std::size_t> by_key;
  for (std::size_t i = 0; i < list.size(); ++i) by_key[list[i].key] = i;  // a later entry wins
  // All three candidates are read before any is tried.
  const std::optional<std::string> candidates[] = {key, env_choice, member_text(doc, "default")};
  constexpr const char* FROM[] = {"--server", ENV_SERVER, "the list's default"};
  std::vector<std::string> passed;  // the candidates that named no entry
  for (std::size_t i = 0; i < std::size(candidates); ++i) {
    const auto& candidate = candidates[i];
    if (!candidate || candidate->empty()) continue;
    if (auto it = by_key.find(core::text::lower(*candidate)); it != by_key.end()) {
      for (const std::string& p : passed) {
        logger()->warn("{} names no server of the list; using '{}'", p, list[it->second].key);
      }
      return list[it->second];
    }
    passed.push_back(std::string(FROM[i]) + " '" + *candidate + "'");
  }
  for (const std::string& p : passed)
    logger()->warn("{} names no server of the list; using '{}'", p, list.front().key);
  return list.front();
}

Server pick(const std::optional<std::string>& key, const fs::path& file) {
  std::optional<std::string> env_choice;
  if (const char* v = std::getenv(ENV_SERVER)) env_choice = v;
  return pick_in(_doc(file), key, env_choice);
}

}  // namespace ks2::proto::servers
