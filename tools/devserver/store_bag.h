// The character's bag, worn set and purse as the character store holds them, for the
// development server's keepers that still work here: the letters are carried out by the
// server library's store operations on the stored record, on the core's loop thread, and
// answered from the record as it stands after. A refusal is the store
// operation's own and changes nothing. The bag's requests, the sacks, the shops, the own
// Vault and the Guild Bank are the request layer's rows (server/serve/handlers/bag.cpp,
// shop.cpp, bank.cpp).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "proto/qkframe.h"
#include "rules/bank.h"
#include "rules/postbox.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/money/letters.h"
#include "server/serve/router.h"
#include "tools/devserver/core.h"
#include "tools/devserver/items.h"
#include "tools/devserver/reply.h"
#include "tools/devserver/satchel.h"

namespace ks2::devserver {

// The mailbox of the letters the characters post, in the server's state folder.
inline constexpr std::string_view LETTERS_FILE = "letters.json";

// A character in the store: its login identity (hex roster key) and id.
struct StoredCharacter {
  std::string identity;
  std::int64_t id = 0;
};

using Worn = std::map<std::string, std::int64_t, std::less<>>;  // doll slot -> item type

// What a development character starts with: its bag and gold in hand (nothing: the gold
// its creation gave), and its Vault's stacks and saved gold (no PIN: its player sets one),
// handed by the store's `hand_starting_kit` at its first entry.
using StartingKit = server::accounts::StartingKit;

// Sable as a stored character of her own identity under her id in play (VISITOR_ID), made
// on first use with `gold` and `bag`; topped up to them again when what she holds has gone
// below, by the server library's `top_up_actor_bag` (server/serve/actors.h). On the loop
// thread.
StoredCharacter ensure_visitor(server::accounts::CharacterStore& store, std::int64_t gold, const Bag& bag);

class StoreBag {
 public:
  StoreBag(ServerCore& core, StoredCharacter who) : core_(core), who_(std::move(who)) {}

  const StoredCharacter& who() const { return who_; }
  ServerCore& core() { return core_; }

  // The stored bag, worn set and the gold in hand; empty for a character gone.
  Bag bag();
  Worn worn();
  std::int64_t gold();

  // The bag dump (0x07/0x01), the worn set (0x07/0x43) and the seated gems, as the request
  // layer pushes them from the store (with the gems `crafted` seats over the stored ones).
  std::vector<Reply> dump(const Seated* crafted = nullptr);
  // Who the connection's character is, as the request layer's PIN tries ask.
  server::serve::Session serve_session() const;

  // A letter posted with the Mail of `mail_slot`, the stack of `item_slot` and `gold`; and
  // an attachment of a letter in the character's own box collected into the bag.
  server::accounts::Posted post(rules::postbox::Postbox& box, std::int64_t mail_slot,
                                std::optional<std::int64_t> item_slot, std::int64_t gold,
                                const server::accounts::LetterText& letter);
  std::optional<std::vector<std::int64_t>> collect(rules::postbox::Postbox& box, std::int64_t letter_id,
                                                   std::int64_t index);

 private:
  ServerCore& core_;
  StoredCharacter who_;
};

}  // namespace ks2::devserver
