// Private to the item rules: what their table readers share. Every table is a
// table_file::TableFile (rules/common/table_file.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/log.h"
#include "core/seam.h"
#include "rules/common/table_file.h"
#include "rules/items/catalog.h"

namespace ks2::rules::items::detail {

// The bytes of a table file as its text, checked to be UTF-8 (core::DecodeError if not).
std::string_view table_text(std::string_view bytes);

// The options of the table in `file` (a data file name): logged "<path> unreadable: ..."
// through the item rules' logger.
table_file::Options table_options(std::string_view file);

// The entry of a type in CATALOG, else in `gear`, else in `imported`; null when none
// holds it. For readers that check many types against one pair of tables.
const EntryPtr* find_entry(ItemType type, const Catalog& gear, const Catalog& imported);

// The options of a table checked against the catalog (the shops, the mall): a missing
// file serves the last table read, and the table is built again when the gear or the
// imported table is replaced, so that an edit of either file rebuilds it too.
table_file::Options checked_options(std::string_view file);

// A table value as text: a text as it stands, anything else as its JSON.
std::string text_form(const core::Json& v);

// Forget the shops, the mall, the crystal grades and the quest items' source, as at start
// (the tests' reset).
KS2_TEST_SEAM void reset_shops();
KS2_TEST_SEAM void reset_mall();
KS2_TEST_SEAM void reset_crystals();
KS2_TEST_SEAM void reset_quests();

// The logger of the item rules.
std::shared_ptr<spdlog::logger> logger();

}  // namespace ks2::rules::items::detail
