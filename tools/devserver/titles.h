// The titles a character holds and wears, on the character store: the development titles
// given once at a character's first entry, and the titles push (0x05/0x21) built by the
// title rules from the stored record, which goes with the first status table. Wearing one
// (0x05/0x22) is the request layer's (server/serve/handlers/titles.cpp). Everything runs
// on the core's loop thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/json.h"
#include "server/accounts/store/store.h"
#include "tools/devserver/core.h"
#include "tools/devserver/reply.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {

// Hands the development titles (DEV_TITLES, DEV_WORN_TITLE worn) to `who` once through the
// store's `hand_starting_titles`; false when there is no such character or it had them
// already. Saves.
bool seed_titles(server::accounts::CharacterStore& store, const StoredCharacter& who);
// The titles push of a stored record.
Reply titles_reply(const core::Json& record);
// The titles push of the stored character; nothing for one the store lacks.
std::optional<Reply> stored_titles(server::accounts::CharacterStore& store, const StoredCharacter& who);

}  // namespace ks2::devserver
