// The mailbox store over an arbitrary file: a document that does not read is moved aside,
// one that reads is normalised, and every operation and listing then works on it without
// a crash; a listing always fits one frame and reads back.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/bytes.h"
#include "core/error.h"
#include "core/log.h"
#include "fuzz/check.h"
#include "rules/postbox.h"
#include "rules/postbox_wire.h"

using namespace ks2;
using namespace ks2::rules;
namespace fs = std::filesystem;

static fs::path g_dir;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_dir = fs::temp_directory_path() / ("ks2_fuzz_postbox_" + std::to_string(::getpid()));
  fs::create_directories(g_dir);
  core::log::get("ks2.postbox")->set_level(spdlog::level::off);
  core::log::get("ks2.store")->set_level(spdlog::level::off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::error_code ec;
  fs::remove_all(g_dir, ec);
  fs::create_directories(g_dir);
  const fs::path path = g_dir / "postbox.json";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  postbox::Postbox box(path, 0.0, {.sync = false});
  for (std::int64_t id : {7, 1, 0}) {
    try {
      const auto letters = box.box(id, 1700000000.0);
      const core::Bytes listing = postbox::box_body(letters, true);
      check(listing.size() <= postbox::FRAME_BODY_MAX);
      postbox::parse_box(core::ByteView(listing));
    } catch (const core::ValueError&) {
      // A stored letter whose figures the wire cannot carry is refused by the builder.
    }
    box.unopened(id);
    box.mark_open(id, 1, 1700000000.0);
    box.delete_letter(id, 1);
  }
  try {
    const core::Json l =
        box.post(7, 9, "A", "s", "t", core::Json::array({{{"kind", 2}, {"qty", 5}}}), 1700000000.0);
    check(box.letter(7, l["id"].get<std::int64_t>()).has_value());
  } catch (const postbox::BoxFullError&) {
  }
  return 0;
}
