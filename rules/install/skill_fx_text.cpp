/*
 * Turns a JSON document into indented text by one recursive walk that appends to a single string.
 * _document_text picks the line ending and starts dump_value at depth 0; containers recurse one
 * level deeper, strings go through dump_string and reals through real_text. A value without a JSON
 * form throws from inside the walk, so the partly built text is dropped and the caller gets none.
 */
#include "rules/install/skill_fx_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "core/error.h"

namespace ks2::rules::install::skill_fx {

namespace {

void dump_string(std::string& out, const std::string& s) {
  static constexpr char HEX[] = "0123456789abcdef";
  out += '"';
  for (char ch : s) {
    // Where char is signed, a UTF-8 byte would be negative and pass the c < 0x20 test below; the
    // cast keeps such bytes on the branch that copies them unchanged.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += HEX[c >> 4];
          out += HEX[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void dump_value(std::string& out, const Json& v, int depth, std::string_view eol) {
  const auto pad = [&](int d) { out.append(static_cast<std::size_t>(d) * 2, ' '); };
  switch (v.type()) {
    case Json::value_t::object:
      if (v.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      out += eol;
      for (auto it = v.begin(); it != v.end(); ++it) {
        pad(depth + 1);
        dump_string(out, it.key());
        out += ": ";
        dump_value(out, it.value(), depth + 1, eol);
        if (std::next(it) != v.end()) out += ',';
        out += eol;
      }
      pad(depth);
      out += '}';
      return;
    case Json::value_t::array:
      if (v.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      out += eol;
      for (std::size_t i = 0; i < v.size(); ++i) {
        pad(depth + 1);
        dump_value(out, v[i], depth + 1, eol);
        if (i + 1 < v.size()) out += ',';
        out += eol;
      }
      pad(depth);
      out += ']';
      return;
    case Json::value_t::string:
      dump_string(out, v.get_ref<const std::string&>());
      return;
    case Json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::null:
      out += "null";
      return;
    case Json::value_t::number_integer:
      out += std::to_string(v.get<std::int64_t>());
      return;
    case Json::value_t::number_unsigned:
      out += std::to_string(v.get<std::uint64_t>());
      return;
    case Json::value_t::number_float:
      out += real_text(v.get<double>());
      return;
    // Binary and discarded values of the JSON library end here.
    default:
      throw core::ValueError("skill_fx: a value that has no JSON form");
  }
}

}  // namespace

std::string real_text(double x) {
  if (!std::isfinite(x)) throw core::ValueError("skill_fx: a real that has no JSON form");
  char buf[64];
  // With no precision given, to_chars writes the fewest digits that read back. The scientific form
  // has exactly one digit before the point, so the exponent alone tells where the point goes
  // below.
  const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  std::string sign;
  // The sign is set aside so that the lengths below count digits only. Negative zero keeps its
  // sign and comes out as -0.0.
  if (sci[0] == '-') {
    sign = "-";
    sci.erase(0, 1);
  }
  const auto e = sci.find('e');
  std::string digits = sci.substr(0, e);
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  // The exponent text carries its sign, which stoi accepts: "+16" reads as 16 and "-05" as -5.
  const int exp = std::stoi(sci.substr(e + 1));
  if (exp < -4 || exp >= 16) {
    std::string out = sign + digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    const int a = std::abs(exp);
    out += exp < 0 ? "e-" : "e+";
    // The exponent gets at least two digits: 5 is written 05, while 100 stays 100.
    if (a < 10) out += '0';
    return out + std::to_string(a);
  }
  if (exp >= 0) {
    // With exp 2 there are three whole digits: digits "15" are padded to 150.0, and "12345" splits
    // into 123.45.
    const auto whole = static_cast<std::size_t>(exp) + 1;
    if (digits.size() <= whole) return sign + digits + std::string(whole - digits.size(), '0') + ".0";
    return sign + digits.substr(0, whole) + "." + digits.substr(whole);
  }
  // With exp -3 two zeros follow the point, so digits "15" become 0.0015.
  return sign + "0." + std::string(static_cast<std::size_t>(-exp - 1), '0') + digits;
}

std::string _document_text(const Json& doc, bool crlf) {
  const std::string_view eol = crlf ? "\r\n" : "\n";
  std::string out;
  dump_value(out, doc, 0, eol);
  out += eol;
  return out;
}

}  // namespace ks2::rules::install::skill_fx
