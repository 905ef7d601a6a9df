/*
 * Fills the loader's two decoder slots with the vexa sheet parser and the cursor reader. Each
 * AssetStore copies the registered set when it is built, so registration has to come first.
 */
#include "client/assets/decoders.h"

#include <memory>

#include "client/assets/cursor.h"
#include "client/assets/vexa/vexa.h"

namespace ks2::client::assets {

loader::Decoders sheet_and_cursor_decoders() {
  loader::Decoders d;
  d.open_sheet = [](const vfs::Buffer& bytes,
                    bool fill_enclosed) -> std::shared_ptr<const loader::SheetFile> {
    return std::make_shared<const vexa::MDAFile>(bytes, fill_enclosed);
  };
  d.load_ani = [](const vfs::ArtPath& path) { return cursor::load_ani(path); };
  return d;
}

void register_decoders() {
  loader::set_decoders(sheet_and_cursor_decoders());
}

}  // namespace ks2::client::assets
