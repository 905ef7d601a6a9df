// The translators' scan: prints the English catalogue of a source as JSON, for comparing
// an overlay with the current English and counting what is still untranslated; and checks
// a language's overlays against the English.
//
//   lang_scan [--root DIR] [--data DIR] [--places] SOURCE
//   lang_scan [--root DIR] [--data DIR] --check CODE
//
// SOURCE is one of the sources of translatable text ("ui", "server", "npcs", ...). The
// root is the source tree (its client/ folder is scanned for "ui", its rules/ and server/
// folders for "server"; its tools/map/zone_labels.json gives the maps' labels), the
// current folder by default; the data folder is <root>/data by default. With --places,
// "ui" and "server" print each line with the place it was first found instead of the
// line itself. With --check, every overlay of the language CODE (<data>/lang/CODE/
// <source>.json) is read against the English of its source: each translation that lacks
// a {value} slot of its English, or whose colour codes differ from it, is printed as
// "<source>: <key>: ...", and the exit status is 1 when there is any.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "core/files.h"
#include "core/json.h"
#include "rules/announcements.h"
#include "rules/common/data_dir.h"
#include "rules/items/catalog.h"
#include "rules/lang/check.h"
#include "rules/lang/english.h"
#include "rules/lang/lang.h"
#include "rules/lang/scan.h"

namespace {

namespace fs = std::filesystem;
namespace lang = ks2::rules::lang;

int usage() {
  std::cerr << "usage: lang_scan [--root DIR] [--data DIR] [--places] SOURCE\n"
               "       lang_scan [--root DIR] [--data DIR] --check CODE\n";
  return 2;
}

// Every overlay of `code` against the English of its source; 1 when any line is at fault.
int check(const std::string& code, const fs::path& data) {
  int status = 0;
  for (std::string_view source : lang::SOURCES) {
    const fs::path file = lang::overlay_path(code, source, data / "lang");
    std::error_code ec;
    if (!fs::exists(file, ec)) continue;
    const lang::DocumentPtr doc = lang::parse(ks2::core::read_file(file));
    const lang::Catalogue english = lang::english(source, data, true);
    for (const lang::OverlayFault& fault : lang::check_overlay(english, *doc)) {
      std::cout << source << ": " << lang::describe(fault) << "\n";
      status = 1;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path root = fs::current_path();
  std::optional<fs::path> data;
  std::optional<std::string> source;
  std::optional<std::string> check_code;
  bool places = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if ((arg == "--root" || arg == "--data") && i + 1 < argc) {
      (arg == "--root" ? root : data.emplace()) = argv[++i];
    } else if (arg == "--check" && i + 1 < argc && !check_code) {
      check_code = argv[++i];
    } else if (arg == "--places") {
      places = true;
    } else if (!arg.starts_with("--") && !source) {
      source = std::string(arg);
    } else {
      return usage();
    }
  }
  if (source.has_value() == check_code.has_value()) return usage();
  try {
    root = fs::absolute(root);
    lang::testing::set_root(root);
    lang::set_source_root(root);
    const fs::path folder = data ? fs::absolute(*data) : root / "data";
    ks2::rules::data_dir::set(folder);
    lang::set_item_catalog(ks2::rules::items::language_catalog);
    ks2::rules::announcements::offer_defaults_to_translators();
    if (check_code) return check(*check_code, folder);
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
