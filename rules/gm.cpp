#include "rules/gm.h"

#include "core/error.h"
#include "core/text.h"
#include "rules/chat/chat.h"
#include "rules/common/table_file.h"

namespace ks2::rules::gm {

namespace {

std::set<std::string> read_accounts(std::string_view bytes) {
  const core::Json doc = core::parse_json(bytes);
  if (!doc.is_object()) throw core::DecodeError("the top level is not an object");
  std::set<std::string> out;
  const auto it = doc.find("accounts");
  if (it == doc.end()) return out;
  if (!it->is_array()) throw core::DecodeError("accounts is not a list");
  for (const auto& entry : *it) {
    if (!entry.is_string()) continue;  // an account name is text
    std::string name = core::text::lower(core::text::strip(entry.get<std::string>()));
    if (!name.empty()) out.insert(std::move(name));
  }
  return out;
}

table_file::TableFile<std::set<std::string>>& accounts_table() {
  static table_file::TableFile<std::set<std::string>> table({.name = "gms.json", .logger = "ks2.gm"},
                                                            [] { return chat::paths().gms; }, read_accounts);
  return table;
}

}  // namespace

bool is_gm_char(const core::Json& character) {
  if (!character.is_object() || character.empty()) return false;
  auto it = character.find("gm");
  return it != character.end() && it->is_boolean() && it->get<bool>();
}

std::set<std::string> gm_accounts() {
  return *accounts_table().get();
}

bool is_gm_account(std::string_view name) {
  const std::string folded = core::text::lower(core::text::strip(name));
  if (folded.empty()) return false;
  return gm_accounts().count(folded) > 0;
}

stats::ResistanceRows resistance_rows() { return stats::resistances(0); }

}  // namespace ks2::rules::gm
