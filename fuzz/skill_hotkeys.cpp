// The skill hotkey table from any settings file: whatever its JSON shape, a scope's row
// reads as at most 34 keys, each a skill id above 0 on a label that can carry a skill
// (a letter, or a digit other than 1 and 2), no id twice.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>

#include "client/ui/skillkeys.h"
#include "core/json.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace sk = ks2::client::world::skillkeys;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ks2::core::Json doc = ks2::core::Json::parse(text, nullptr, false);
  if (doc.is_discarded()) return 0;
  std::vector<std::string> scopes{"local:Amber", ""};
  if (const auto table = doc.find("skill_hotkeys");
      doc.is_object() && table != doc.end() && table->is_object()) {
    for (const auto& [scope, row] : table->items()) scopes.push_back(scope);
  }
  for (const std::string& scope : scopes) {
    const sk::Row row = sk::_row(doc, scope);
    check(row.size() <= sk::MAX_ROW);
    check(scope.empty() ? row.empty() : true);
    std::set<std::int64_t> ids;
    for (const auto& [id, label] : row) {
      check(id > 0);
      check(ids.insert(id).second);
      check(label.size() == 1);
      const char c = label[0];
      check((c >= 'A' && c <= 'Z') || c == '0' || (c >= '3' && c <= '9'));
    }
  }
  return 0;
}
