// The translators' scan: prints the English catalogue of a source as JSON, for comparing
// an overlay with the current English and counting what is still untranslated.
//
//   lang_scan [--root DIR] [--data DIR] [--places] SOURCE
//
// SOURCE is one of the sources of translatable text ("ui", "server", "npcs", ...). The
// root is the source tree (its client/ and rules/ folders are scanned for "ui" and
// "server"; its tools/map/zone_labels.json gives the maps' labels), the current folder
// by default; the data folder is <root>/data by default. With --places, "ui" and
// "server" print each line with the place it was first found instead of the line itself.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "rules/common/data_dir.h"
#include "rules/items/catalog.h"
#include "rules/lang/english.h"
#include "rules/lang/lang.h"
#include "rules/lang/scan.h"

namespace {

namespace fs = std::filesystem;
namespace lang = ks2::rules::lang;

int usage() {
  std::cerr << "usage: lang_scan [--root DIR] [--data DIR] [--places] SOURCE\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path root = fs::current_path();
  std::optional<fs::path> data;
  std::optional<std::string> source;
  bool places = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if ((arg == "--root" || arg == "--data") && i + 1 < argc) {
      (arg == "--root" ? root : data.emplace()) = argv[++i];
    } else if (arg == "--places") {
      places = true;
    } else if (!arg.starts_with("--") && !source) {
      source = std::string(arg);
    } else {
      return usage();
    }
  }
  if (!source) return usage();
  try {
    root = fs::absolute(root);
    lang::testing::set_root(root);
    lang::set_source_root(root);
    const fs::path folder = data ? fs::absolute(*data) : root / "data";
    ks2::rules::data_dir::set(folder);
    lang::set_item_catalog(ks2::rules::items::language_catalog);
    lang::Table catalogue;
    if (places && *source == "ui") {
      catalogue = lang::_ui_english(root);
    } else if (places && *source == "server") {
      catalogue = lang::_server_english(folder, root);
    } else {
      catalogue = lang::english(*source, folder, true);
    }
    ks2::core::Json out = ks2::core::Json::object();
    for (const auto& [key, value] : catalogue.entries()) out[key] = value;
    std::cout << ks2::core::dump_json(out, {.indent = 2, .ascii = false}) << "\n";
  } catch (const std::exception& e) {
    std::cerr << "lang_scan: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
