#include "server/accounts/store/text.h"

#include <bit>
#include <charconv>
#include <cstdio>
#include <limits>

#include "core/error.h"
#include "core/text.h"

namespace ks2::server::accounts {

namespace {

void append_hex4(std::string& out, unsigned unit) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\u%04x", unit & 0xFFFFu);
  out += buf;
}

// Refuses integers that do not fit in 64 bits (the parser would keep them as reals, and
// the next save would write them back changed).
class WideIntegerCheck final : public nlohmann::json_sax<Json> {
 public:
  std::string problem;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t v) override {
    if (v > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max()))
      return fail(std::to_string(v));
    return true;
  }
  bool number_float(number_float_t, const string_t& s) override {
    if (s.find_first_of(".eE") == string_t::npos) return fail(s);
    return true;
  }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool fail(const std::string& text) {
    problem = "integer beyond 64 bits: " + text.substr(0, 40);
    return false;
  }
};

}  // namespace

namespace store_text {

void dump_string(std::string& out, std::string_view s) {
  out.push_back('"');
  // Most stored text is plain printable ASCII, which goes as it is.
  if (std::ranges::all_of(s, [](char ch) {
        const auto u = static_cast<unsigned char>(ch);
        return u >= 0x20 && u < 0x80 && ch != '"' && ch != '\\';
      })) {
    out += s;
    out.push_back('"');
    return;
  }
  const std::u32string cps = core::text::to_u32(core::text::to_valid_utf8(s));
  for (const char32_t c : cps) {
    switch (c) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\b':
        out += "\\b";
        break;
      case U'\f':
        out += "\\f";
        break;
      default:
        if (c >= 0x20 && c < 0x80) {
          out.push_back(static_cast<char>(c));
        } else if (c <= 0xFFFF) {  // a control character or one of the basic plane
          append_hex4(out, static_cast<unsigned>(c));
        } else {
          const unsigned v = static_cast<unsigned>(c) - 0x10000;
          append_hex4(out, 0xD800 + (v >> 10));
          append_hex4(out, 0xDC00 + (v & 0x3FF));
        }
    }
  }
  out.push_back('"');
}

void dump_to(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::object: {
      out.push_back('{');
      bool first = true;
      // The containers themselves, walked without the iteration proxies of `items()`.
      for (const auto& [k, item] : v.get_ref<const Json::object_t&>()) {
        if (!first) out.push_back(',');
        first = false;
        dump_string(out, k);
        out.push_back(':');
        dump_to(out, item);
      }
      out.push_back('}');
      break;
    }
    case Json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const Json& item : v.get_ref<const Json::array_t&>()) {
        if (!first) out.push_back(',');
        first = false;
        dump_to(out, item);
      }
      out.push_back(']');
      break;
    }
    case Json::value_t::string:
      dump_string(out, v.get_ref<const std::string&>());
      break;
    case Json::value_t::number_float: {
      const double d = v.get<double>();
      if (!std::isfinite(d)) throw core::ValueError("a stored number is not finite");
      out += v.dump();
      break;
    }
    case Json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      break;
    case Json::value_t::null:
      out += "null";
      break;
    case Json::value_t::number_integer:
      append_number(out, v.get<std::int64_t>());
      break;
    case Json::value_t::number_unsigned:
      append_number(out, v.get<std::uint64_t>());
      break;
    default:
      throw core::ValueError("a stored value has no JSON form");
  }
}

std::string check_document(const Json& doc) {
  if (!doc.is_object()) return "the document is not an object";
  if (const Json* n = field(doc, NEXT_ID); n && !n->is_number_integer())
    return "next_id is not a whole number";
  const Json* accts = field(doc, ACCOUNTS);
  if (!accts) return {};
  if (!accts->is_object()) return "accounts is not an object";
  for (const auto& [identity, roster] : accts->items()) {
    if (!roster.is_array())
      return "the roster of " + log_safe(core::text::prefix(identity, 16)) + "... is not a list";
    for (const Json& r : roster)
      if (!r.is_object())
        return "a character of " + log_safe(core::text::prefix(identity, 16)) + "... is not an object";
  }
  return {};
}

// The document's top-level members but the accounts, in its order, as the text of an
// object of them not yet closed ("{" and the members), read in place.
std::string open_head_text(const Json& doc) {
  std::string out = "{";
  for (const auto& [k, v] : doc.items()) {
    if (k == ACCOUNTS) continue;
    if (out.size() > 1) out.push_back(',');
    dump_string(out, k);
    out.push_back(':');
    dump_to(out, v);
  }
  return out;
}

// Adds one roster, already encoded, to the accounts' members.
void join_roster(std::string& body, std::string_view identity, const std::string& text) {
  if (!body.empty()) body.push_back(',');
  dump_string(body, identity);
  body.push_back(':');
  body += text;
}

// Whether `a` and `b` encode to the same text: the same types, members in the same order,
// numbers of the same kind and bits.
bool same_json(const Json& a, const Json& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Json::value_t::object: {
      if (a.size() != b.size()) return false;
      for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (i.key() != j.key() || !same_json(*i, *j)) return false;
      return true;
    }
    case Json::value_t::array: {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i)
        if (!same_json(a[i], b[i])) return false;
      return true;
    }
    case Json::value_t::number_float:
      return std::bit_cast<std::uint64_t>(a.get<double>()) == std::bit_cast<std::uint64_t>(b.get<double>());
    default:
      return a == b;
  }
}

// The document's top-level members but the accounts as text (`open_head_text`), kept with a
// copy of those members in `seen`: while they are the same (a change of a roster leaves them
// as they were), the text is the kept one, and its numbers (the exp tables' marks among them)
// are not written out again for every journal record.
const std::string& kept_head_text(const Json& doc, Json& seen, std::string& text) {
  bool same = seen.is_object();
  if (same) {
    auto kept = seen.begin();
    for (const auto& [k, v] : doc.items()) {
      if (k == ACCOUNTS) continue;
      if (kept == seen.end() || kept.key() != k || !same_json(*kept, v)) {
        same = false;
        break;
      }
      ++kept;
    }
    same = same && kept == seen.end();
  }
  if (!same) {
    seen = Json::object();
    for (const auto& [k, v] : doc.items())
      if (k != ACCOUNTS) seen[k] = v;
    text = open_head_text(doc);
  }
  return text;
}

// The whole document: the top-level members (`head_text`), then the accounts.
std::string join_document(std::string text, const std::string& body) {
  const std::string sep = text == "{}" ? "" : ",";
  text.pop_back();
  text += sep;
  text += "\"accounts\":{";
  text += body;
  text += "}}";
  return text;
}

}  // namespace store_text

std::string dumps(const Json& value) {
  std::string out;
  store_text::dump_to(out, value);
  return out;
}

Json parse_store_text(std::string_view text) {
  Json doc = core::parse_json(text);
  WideIntegerCheck check;
  Json::sax_parse(text, &check);
  if (!check.problem.empty()) throw core::DecodeError(check.problem);
  const std::string problem = store_text::check_document(doc);
  if (!problem.empty()) throw core::DecodeError(problem);
  return doc;
}

}  // namespace ks2::server::accounts
