/*
 * Turns JSON text into ordered documents and back, with lenient lookups and conversions between.
 * parse_json feeds the library's event parser into OrderedBuilder, which grows the tree in place:
 * key picks the member slot, place fills it, and a stack of frames tracks the open containers.
 * Library exceptions leave parsing as DecodeError, so the try_ reader needs to catch only Error.
 */
#include "core/json.h"

#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/error.h"
#include "core/files.h"

namespace ks2::core {

namespace {

// Builds an ordered document in one linear pass. The ordered object type finds a key by
// scanning its members, so the library's own parser costs the square of an object's size;
// here each large object gets a key index while it is being read. A repeated key keeps
// its first place and its last value, as the library's parser does.
class OrderedBuilder : public nlohmann::json_sax<Json> {
 public:
  explicit OrderedBuilder(Json& root) : root_(root) {}

  bool null() override { return put(Json(nullptr)); }
  bool boolean(bool v) override { return put(Json(v)); }
  bool number_integer(number_integer_t v) override { return put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(Json(v)); }
  bool string(string_t& v) override { return put(Json(std::move(v))); }
  bool binary(binary_t& v) override { return put(Json::binary(std::move(v))); }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }

  bool key(string_t& k) override {
    // The parser reports a key only inside an object, so a frame is open and its node is an
    // object.
    Frame& f = frames_.back();
    auto& members = *f.node->get_ptr<Json::object_t*>();
    auto& list = static_cast<Json::object_t::Container&>(members);
    std::size_t at = list.size();
    // Small objects are scanned. At the 17th key `list` holds 16 members, so the index is built
    // from them and then kept up with each new key.
    if (f.index.empty() && list.size() < kIndexFrom) {
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].first == k) {
          at = i;
          break;
        }
      }
    } else {
      if (f.index.empty()) {
        for (std::size_t i = 0; i < list.size(); ++i) f.index.emplace(list[i].first, i);
      }
      // The index takes its own copy of `k`, which is why `k` can still be moved into the list
      // below. A repeated key yields its old position.
      auto [it, inserted] = f.index.try_emplace(k, list.size());
      at = it->second;
    }
    if (at == list.size()) list.emplace_back(std::move(k), nullptr);
    // Taken after the append, which may reallocate the list, and valid until the next key event.
    slot_ = &list[at].second;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    throw DecodeError(e.what());
  }

 private:
  static constexpr std::size_t kIndexFrom = 16;

  // An open container and, for a large object, the position of each key. `node` stays valid
  // because only the innermost container grows.
  struct Frame {
    Json* node;
    std::unordered_map<std::string, std::size_t> index;
  };

  // Stores a value where the document stands now: the root, the next array element or
  // the member whose key was just read. Containers stay open (and so never move) until
  // their last child is placed.
  Json* place(Json&& v) {
    if (frames_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Json* top = frames_.back().node;
    if (top->is_array()) {
      auto& items = *top->get_ptr<Json::array_t*>();
      items.push_back(std::move(v));
      return &items.back();
    }
    *slot_ = std::move(v);
    return slot_;
  }
  bool put(Json&& v) {
    place(std::move(v));
    return true;
  }
  bool open(Json&& container) {
    // Checked before placing: 256 open containers are allowed and the 257th throws.
    if (frames_.size() >= MAX_JSON_DEPTH) {
      throw DecodeError("JSON nested deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels");
    }
    frames_.push_back({place(std::move(container)), {}});
    return true;
  }
  bool close() {
    frames_.pop_back();
    return true;
  }

  Json& root_;
  std::vector<Frame> frames_;
  Json* slot_ = nullptr;
};

}  // namespace

Json parse_json(std::string_view text) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (text.substr(0, 3) == kBom) throw DecodeError("unexpected UTF-8 byte-order mark");
  Json root;
  OrderedBuilder builder(root);
  try {
    // A DecodeError thrown by the builder is not a library exception, so it passes the catch below
    // unchanged.
    Json::sax_parse(text.begin(), text.end(), &builder);
  } catch (const nlohmann::json::exception& e) {
    throw DecodeError(e.what());
  }
  return root;
}

Json read_json_file(const std::filesystem::path& path) {
  return parse_json(read_file(path));
}

std::optional<Json> try_read_json_file(const std::filesystem::path& path) {
  try {
    return read_json_file(path);
  } catch (const Error&) {
    return std::nullopt;
  }
}

const Json& member(const Json& record, std::string_view key) {
  // One shared null, so a reference can be returned for a missing member too. A found member is a
  // reference into `record` and lives no longer than it.
  static const Json none;
  if (!record.is_object()) return none;
  const auto it = record.find(key);
  return it == record.end() ? none : *it;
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
      // NaN differs from 0.0 and so counts as true.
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
  // Tested first, because is_number_integer also holds for unsigned values, and those above
  // INT64_MAX must give nothing.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float()) {
    double d = v.get<double>();
    // 3.0 gives 3, while 2.5, infinity and NaN give nothing.
    if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
    // The bounds are -2^63, which fits, and 2^63, which does not; converting a value outside them
    // would be undefined behaviour.
    if (d < -9.2233720368547758e18 || d >= 9.2233720368547758e18) return std::nullopt;
    return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

// The map serves only to sort the keys; the values are then copied recursively into an ordered
// object in that order. Array elements keep their places.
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
  // Only this branch copies the document; otherwise members are written in the order they are
  // stored.
  if (options.sort_keys) {
    return sorted_keys(src).dump(options.indent, ' ', options.ascii, Json::error_handler_t::replace);
  }
  return src.dump(options.indent, ' ', options.ascii, Json::error_handler_t::replace);
}

}  // namespace ks2::core
