// Installs the sprite-sheet and cursor decoders into the asset store's registry. The
// application calls it once at start-up, before the first AssetStore is built.
#pragma once

#include "client/assets/loader.h"

namespace ks2::client::assets {

// The decoders of this tree: MDAFile for sheets, cursor::load_ani for cursors.
loader::Decoders sheet_and_cursor_decoders();
// loader::set_decoders(sheet_and_cursor_decoders()).
void register_decoders();

}  // namespace ks2::client::assets
