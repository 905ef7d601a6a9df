#include "core/codec.h"

#include <fmt/format.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <cstdint>
#include <memory>

#include "core/error.h"
#include "core/text.h"

namespace ks2::core::codec {

namespace {

struct ConverterDeleter {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterDeleter>;

Converter open_gbk() {
  UErrorCode err = U_ZERO_ERROR;
  Converter c(ucnv_open("windows-936-2000", &err));
  if (U_FAILURE(err) || !c) throw Error(std::string("GBK converter unavailable: ") + u_errorName(err));
  return c;
}

// The calling thread's own converter (ICU converters are not thread-safe), opened at its
// first use: opening one takes ICU's one global lock, which hundreds of threads decoding
// names at once would queue on.
UConverter* thread_gbk() {
  thread_local const Converter c = open_gbk();
  return c.get();
}

bool ascii(std::string_view s) {
  for (const char ch : s)
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  return true;
}

// Code page 936 as ICU knows it carries more than GBK: the euro sign at the single
// byte 0x80, U+F8F5 at 0xFF and the user-defined areas (private-use characters). None
// of those is a GBK character: the game's names are coded in plain GBK, in which the
// byte 0x80 is no character.
bool outside_gbk(char32_t c) {
  return c == 0x20AC || (c >= 0xE000 && c <= 0xF8FF);
}

// One GBK character at `p` (`n` bytes left, the first byte 0x80 or above): its code
// point, or nothing when the lead byte and the byte after it form no GBK character.
std::optional<char32_t> gbk_pair(UConverter* conv, const char* p, std::size_t n) {
  auto lead = static_cast<unsigned char>(p[0]);
  if (lead < 0x81 || lead > 0xFE || n < 2) return std::nullopt;
  auto trail = static_cast<unsigned char>(p[1]);
  if (trail < 0x40 || trail == 0x7F || trail > 0xFE) return std::nullopt;
  UChar out[4];
  UErrorCode err = U_ZERO_ERROR;
  ucnv_resetToUnicode(conv);
  int32_t len = ucnv_toUChars(conv, out, 4, p, 2, &err);
  if (U_FAILURE(err) || len != 1 || out[0] == 0xFFFD || outside_gbk(out[0])) return std::nullopt;
  return static_cast<char32_t>(out[0]);
}

}  // namespace

std::string to_gbk(std::string_view utf8, Errors errors) {
  if (errors == Errors::Strict && !text::valid_utf8(utf8)) throw ValueError("text is not valid UTF-8");
  if (ascii(utf8)) return std::string(utf8);  // every ASCII character is its own GBK byte
  const std::u32string cps = text::to_u32(utf8);
  UConverter* const conv = thread_gbk();
  std::string out;
  out.reserve(utf8.size());
  UErrorCode cb_err = U_ZERO_ERROR;
  ucnv_setFromUCallBack(conv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &cb_err);
  for (char32_t c : cps) {
    UChar src[2];
    int32_t n = 0;
    if (c >= 0x10000) {
      src[n++] = static_cast<UChar>(0xD7C0 + (c >> 10));
      src[n++] = static_cast<UChar>(0xDC00 | (c & 0x3FF));
    } else {
      src[n++] = static_cast<UChar>(c);
    }
    char buf[16];
    UErrorCode err = U_ZERO_ERROR;
    ucnv_resetFromUnicode(conv);
    int32_t len = ucnv_fromUChars(conv, buf, sizeof buf, src, n, &err);
    bool ok = U_SUCCESS(err) && len > 0 && !(c == 0xFFFD) && !outside_gbk(c);
    if (ok) {
      out.append(buf, static_cast<std::size_t>(len));
      continue;
    }
    switch (errors) {
      case Errors::Strict:
        throw ValueError(fmt::format("character U+{:04X} has no GBK code", static_cast<std::uint32_t>(c)));
      case Errors::Replace:
        out.push_back('?');
        break;
      case Errors::Ignore:
        break;
    }
  }
  return out;
}

std::string from_gbk(std::string_view gbk, Errors errors) {
  // Position by position: an ASCII byte is itself; a lead byte and the byte after it
  // that form a GBK character give it; anything else is bad for that single byte, and
  // decoding resumes at the next byte.
  if (ascii(gbk)) return std::string(gbk);
  UConverter* const conv = thread_gbk();
  UErrorCode err = U_ZERO_ERROR;
  ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  std::u32string cps;
  cps.reserve(gbk.size());
  std::size_t i = 0;
  while (i < gbk.size()) {
    auto b = static_cast<unsigned char>(gbk[i]);
    if (b < 0x80) {
      cps.push_back(b);
      ++i;
      continue;
    }
    if (auto c = gbk_pair(conv, gbk.data() + i, gbk.size() - i)) {
      cps.push_back(*c);
      i += 2;
      continue;
    }
    switch (errors) {
      case Errors::Strict:
        throw DecodeError("bytes are not valid GBK");
      case Errors::Replace:
        cps.push_back(0xFFFD);
        break;
      case Errors::Ignore:
        break;
    }
    ++i;
  }
  return text::from_u32(cps);
}

std::string to_latin1(std::string_view utf8, Errors errors) {
  if (errors == Errors::Strict && !text::valid_utf8(utf8)) throw ValueError("text is not valid UTF-8");
  std::string out;
  for (char32_t c : text::to_u32(utf8)) {
    if (c <= 0xFF && !(c == 0xFFFD)) {
      out.push_back(static_cast<char>(c));
    } else if (errors == Errors::Strict) {
      throw ValueError("character has no Latin-1 code");
    } else if (errors == Errors::Replace) {
      out.push_back('?');
    }
  }
  return out;
}

std::string to_ascii(std::string_view utf8, Errors errors) {
  const bool valid = text::valid_utf8(utf8);
  if (errors == Errors::Strict && !valid) throw ValueError("text is not valid UTF-8");
  std::string out;
  out.reserve(utf8.size());
  for (char32_t c : text::to_u32(valid ? std::string(utf8) : text::to_valid_utf8(utf8))) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (errors == Errors::Strict) {
      throw ValueError("character has no ASCII code");
    } else if (errors == Errors::Replace) {
      out.push_back('?');
    }
  }
  return out;
}

std::string from_ascii(std::string_view ascii) {
  std::string out;
  out.reserve(ascii.size());
  for (unsigned char b : ascii) {
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else {
      out += "\xEF\xBF\xBD";
    }
  }
  return out;
}

std::string from_latin1(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size() * 2);
  for (unsigned char b : latin1) out += text::from_code_point(b);
  return out;
}

std::string from_cp437(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  std::size_t plain = 0;
  while (plain < cp437.size() && static_cast<unsigned char>(cp437[plain]) < 0x80) ++plain;
  if (plain == cp437.size()) return std::string(cp437);  // ASCII is the same in both
  UErrorCode err = U_ZERO_ERROR;
  Converter conv(ucnv_open("ibm-437", &err));
  if (U_FAILURE(err) || !conv)
    throw Error(std::string("code page 437 converter unavailable: ") + u_errorName(err));
  std::u16string u16(cp437.size() + 1, u'\0');
  int32_t n =
      ucnv_toUChars(conv.get(), reinterpret_cast<UChar*>(u16.data()), static_cast<int32_t>(u16.size()),
                    cp437.data(), static_cast<int32_t>(cp437.size()), &err);
  if (U_FAILURE(err)) throw DecodeError("bytes are not valid code page 437");
  std::u32string cps(u16.begin(), u16.begin() + n);  // the set lies wholly in the BMP
  return text::from_u32(cps);
}

}  // namespace ks2::core::codec
