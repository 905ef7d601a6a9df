#include "core/json.h"

#include <cmath>

#include "core/error.h"
#include "core/files.h"

namespace ks2::core {

Json parse_json(std::string_view text, Bom bom) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (text.substr(0, 3) == kBom) {
    if (bom == Bom::Reject) throw DecodeError("unexpected UTF-8 byte-order mark");
    text.remove_prefix(3);
  }
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    throw DecodeError(e.what());
  }
}

Json read_json_file(const std::filesystem::path& path, Bom bom) { return parse_json(read_file(path), bom); }

std::optional<Json> try_read_json_file(const std::filesystem::path& path, Bom bom) {
  try {
    return read_json_file(path, bom);
  } catch (const Error&) {
    return std::nullopt;
  }
}

bool truthy(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      return false;
    case Json::value_t::boolean:
      return v.get<bool>();
    case Json::value_t::number_integer:
      return v.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned:
      return v.get<std::uint64_t>() != 0;
    case Json::value_t::number_float:
      return v.get<double>() != 0.0;
    case Json::value_t::string:
      return !v.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object:
    case Json::value_t::binary:
      return !v.empty();
  }
  return false;
}

std::optional<std::int64_t> as_whole(const Json& v) {
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
    if (d < -9.2233720368547758e18 || d >= 9.2233720368547758e18) return std::nullopt;
    return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

Json sorted_keys(const Json& v) {
  if (v.is_object()) {
    nlohmann::json as_map = nlohmann::json::object();  // std::map keeps keys sorted by bytes
    for (auto it = v.begin(); it != v.end(); ++it) as_map[it.key()] = nullptr;
    Json out = Json::object();
    for (auto it = as_map.begin(); it != as_map.end(); ++it) out[it.key()] = sorted_keys(v.at(it.key()));
    return out;
  }
  if (v.is_array()) {
    Json out = Json::array();
    for (const auto& e : v) out.push_back(sorted_keys(e));
    return out;
  }
  return v;
}

std::string dump_json(const Json& v, const DumpOptions& options) {
  const Json& src = v;
  if (options.sort_keys) {
    return sorted_keys(src).dump(options.indent, ' ', options.ascii, Json::error_handler_t::replace);
  }
  return src.dump(options.indent, ' ', options.ascii, Json::error_handler_t::replace);
}

}  // namespace ks2::core
