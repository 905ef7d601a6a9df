// The game's containers and drops in a stored bag: the God's Chest (its toll pool and egg
// rolls), the Sealed Box, the Gold Box, and a won wild fight's Gold Box and Rumor Scroll.
// Every draw comes from the injected random source (the thread's generator when none), in
// a fixed order; tests force a drop by scripting that source, harnesses from outside by
// KS2_GOLD_BOX_FORCE or KS2_RUMOR_DROP_FORCE holding exactly "1" (read at every roll).
//
// An opening tests room before the container is spent: the God's Chest each prize alone
// against the bag as it stands (what does not fit beside the others waits in the owed-item
// queue), the Sealed Box every prize together on a copy. The container and its key are
// spent together or not at all; a refusal spends nothing and writes nothing. Only bag keys
// that name a slot are read (bag_keys.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/common/rng.h"
#include "rules/treasure_dig.h"
#include "server/accounts/prizes/tolls.h"
#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

inline constexpr std::string_view REFUSE_NOT_A_CHEST = "That is not a chest.";
inline constexpr std::string_view REFUSE_NO_MASTER_KEY = "You have no Master Key.";
inline constexpr std::string_view REFUSE_NO_ROOM_INSIDE = "Your bag has no room for what is inside.";
inline constexpr std::string_view REFUSE_NOT_A_SEALED_BOX = "That is not a Sealed Box.";
inline constexpr std::string_view REFUSE_SEALED_SHUT =
    "The box is sealed shut. It opens with an Anti-Hypno +5 gem.";
inline constexpr std::string_view REFUSE_NOT_A_GOLD_BOX = "That is not a Gold Box.";
inline constexpr std::string_view REFUSE_BOX_EMPTY = "The box is empty.";

struct ChestOpened {
  std::optional<std::string> refusal;
  Stacks stacks;         // what landed, by type
  std::int64_t egg = 0;  // the egg's type, or 0
  bool key_spent = false;
};
// `how`: 0 uses a held Master Key, else breaks the chest; CHEST_USE_KEY needs a key;
// CHEST_BREAK keeps the key.
ChestOpened open_gods_chest(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                            std::int64_t slot, rules::rng::Source* rng = nullptr, std::int64_t how = 0);

// One Sealed Box's prizes for the character (at most one); reads only.
std::vector<rules::treasure::Prize> roll_sealed_box(const Json& character, rules::rng::Source* rng = nullptr);
// The first bag slot key, in stored order, holding the Anti-Hypno +5 gem.
std::optional<std::string> sealed_box_key_slot(const Json& character);
struct BoxOpened {
  std::optional<std::string> refusal;
  Stacks prizes;  // what landed
  Stacks rare;    // those of its prizes drawn from a pool marked to be told to everyone
};
// Rolls the box, tests room for every prize, then spends box and gem and lands the prizes;
// spends nothing when they do not all fit.
BoxOpened open_sealed_box(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                          std::int64_t slot, rules::rng::Source* rng = nullptr);

// The gear ids 600..919 whose name ends in " +1" .. " +10", ascending.
std::vector<std::int64_t> gold_box_pieces();
// (refusal or nothing, the piece or 0).
std::pair<std::optional<std::string>, std::int64_t> open_gold_box(CharacterStore& store,
                                                                  std::string_view identity_hex,
                                                                  std::int64_t char_id, std::int64_t slot,
                                                                  rules::rng::Source* rng = nullptr);
// A won wild fight's drops: (the item, how many landed in the bag: 1, or 0 when it waits in
// the owed-item queue), or nothing when nothing dropped or there is no such character.
std::optional<std::pair<std::int64_t, std::int64_t>> roll_gold_box(CharacterStore& store,
                                                                   std::string_view identity_hex,
                                                                   std::int64_t char_id,
                                                                   rules::rng::Source* rng = nullptr);
std::optional<std::pair<std::int64_t, std::int64_t>> roll_rumor_drop(CharacterStore& store,
                                                                     std::string_view identity_hex,
                                                                     std::int64_t char_id,
                                                                     rules::rng::Source* rng = nullptr);
// Both of a won wild fight's drops, the Gold Box's roll first: the items that dropped (in
// the bag, or waiting in the owed-item queue).
std::vector<std::int64_t> wild_win_drops(CharacterStore& store, std::string_view identity_hex,
                                         std::int64_t char_id, rules::rng::Source* rng = nullptr);

}  // namespace ks2::server::accounts
