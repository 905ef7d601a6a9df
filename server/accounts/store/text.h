// The store file's text: the compact JSON every save writes, built from pieces so that a
// roster's text is made once and kept (store.cpp), and the checks a text read back passes.
// The public pair, `dumps` and `parse_store_text`, is declared in store.h.
#pragma once

#include <charconv>
#include <string>
#include <string_view>

#include "server/accounts/store/record.h"

namespace ks2::server::accounts::store_text {

// Appends `s` as a JSON string: everything outside printable ASCII as \u escapes.
void dump_string(std::string& out, std::string_view s);
// Appends the compact text of `v` (dumps' form).
void dump_to(std::string& out, const Json& v);
// Appends a whole number in its shortest text.
template <class N>
void append_number(std::string& out, N n) {
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
}
// Why a parsed document is no store document (not an object, a roster not a list ...);
// empty when it is one.
std::string check_document(const Json& doc);
// The document's top-level members but the accounts, as the text of an object not yet
// closed ("{" and the members).
std::string open_head_text(const Json& doc);
// Adds one roster, already encoded, to the accounts' members.
void join_roster(std::string& body, std::string_view identity, const std::string& text);
// Whether `a` and `b` encode to the same text.
bool same_json(const Json& a, const Json& b);
// open_head_text kept in `text` while the members (copied in `seen`) stay the same.
const std::string& kept_head_text(const Json& doc, Json& seen, std::string& text);
// The whole document: the head's text, then the accounts' members.
std::string join_document(std::string text, const std::string& body);

}  // namespace ks2::server::accounts::store_text
