// The character's bag, worn set, purse and Vault as the character store holds them: every
// bag request, purchase, sale, Vault move, trade and letter the client asks for is carried
// out by the server library's store operations on the stored record, on the core's loop
// thread, and answered from the record as it stands after. A refusal is the store
// operation's own and changes nothing.
//
// Nothing the client names is taken on trust: a slot is looked up in the stored bag (an
// empty slot, one outside the bag, a count above the stack or a purse short of the gold is
// refused by the operation), the price of a purchase comes from the development world's
// shop table, never from the request, and a PIN is tested against the stored hash.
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
#include "rules/trade.h"
#include "server/accounts/letters.h"
#include "server/accounts/trade.h"
#include "tools/devserver/core.h"
#include "tools/devserver/items.h"
#include "tools/devserver/reply.h"
#include "tools/devserver/satchel.h"
#include "tools/devserver/trade.h"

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
// its creation gave), and its Vault's stacks, saved gold and PIN.
struct StartingKit {
  Bag bag;
  std::optional<std::int64_t> gold;
  Bag vault;
  std::int64_t saved = 0;
  std::optional<std::string> pin;
  std::int64_t redeem_points = 0;
};
// The record member that marks a character given its starting kit.
inline constexpr std::string_view KIT_FIELD = "dev_kit";
// Writes the kit into the stored record of `who` once, at its first entry: its bag, gold,
// Vault and Redeem Points are the kit's from then on. False when there is no such character or it had
// its kit already. On the store's loop thread.
bool seed_kit(server::accounts::CharacterStore& store, const StoredCharacter& who, const StartingKit& kit);

// Sable as a stored character of her own identity, made on first use with `gold` and
// `bag`; topped up to them again when what she holds has gone below. On the loop thread.
StoredCharacter ensure_visitor(server::accounts::CharacterStore& store, std::int64_t gold, const Bag& bag);

class StoreBag {
 public:
  StoreBag(ServerCore& core, StoredCharacter who) : core_(core), who_(std::move(who)) {}

  const StoredCharacter& who() const { return who_; }
  ServerCore& core() { return core_; }

  // The stored bag, worn set, seated gems and the gold in hand; empty for a character gone.
  Bag bag();
  Worn worn();
  // The gems seated in the stored pieces, by bag slot.
  Seated seated();
  std::int64_t gold();

  // The bag dump (0x07/0x01), the worn set (0x07/0x43) and the seated gems.
  std::vector<Reply> dump(const Seated* crafted = nullptr);
  // A bag request (the satchel's: dump, use, wear, take off, split, sort, move). A drop,
  // a quest item thrown away and the uses the store knows are the request layer's.
  std::vector<Reply> handle(const proto::QKFrame& f, const Seated* crafted = nullptr);

  // A sack request (0x07/0x55) on the stored record, answered with the sack's state: an
  // open shows the sack's stored rows; a put moves the bag stack into the sack and a take
  // moves a row back into the bag, each followed by the bag push. A refusal is the item
  // rules' sack code with nothing moved; a put of more than the stack holds is refused.
  std::vector<Reply> sack(const proto::QKFrame& f, const Seated* crafted = nullptr);

  // A purchase from row `row` of the development shop `shop` (0x0A/0x01 body: u16 count,
  // u16 row) at the shop table's price, and a sale to the Buyer (u16 count, u16 bag slot).
  std::vector<Reply> buy(core::ByteView body, std::optional<std::int64_t> shop);
  std::vector<Reply> sell(core::ByteView body);

  // A Vault request (0x07/0x57) on the stored vault and PIN, made at `now` by a character
  // on map `map`; the answer is its state push. The visit stays open until the client
  // closes it, the character leaves the map it opened on, or VISIT_SECONDS pass after its
  // opening; MAX_FAILURES wrong PINs, counted on the stored record, lock the bank until
  // the character enters the world again, with no more derivations. The PIN's own requests
  // are server/serve's vault_pin (hashed off the loop).
  std::vector<Reply> bank(const proto::QKFrame& f, std::int64_t map = 0,
                          Clock::time_point now = Clock::now());
  bool vault_open() const { return vault_open_; }
  // Whether wrong PINs locked the bank, and one more wrong PIN counted, on the stored
  // record: the Vault's and a pet unlock's, since both try the Vault's PIN.
  bool bank_locked() const;
  // Who the connection's character is, as the request layer's PIN tries ask.
  server::serve::Session serve_session() const;
  // The Vault's state push with an answer code.
  Reply bank_state(std::uint32_t code);
  // The Guild Bank's state push (FLAG_GUILD) of the character's stored guild with an answer
  // code: its saved gold and Vault, none out of a guild.
  Reply guild_bank_state(std::uint32_t code);
  bool guild_vault_open() const { return guild_open_; }

  // Settles a trade with `other`: what each side offers leaves its stored bag and purse and
  // lands in the other's, or nothing moves.
  server::accounts::TradeAnswer settle(const StoredCharacter& other, std::int64_t my_gold,
                                       const std::vector<rules::trade::Pair>& mine, std::int64_t their_gold,
                                       const std::vector<rules::trade::Pair>& theirs);

  // A letter posted with the Mail of `mail_slot`, the stack of `item_slot` and `gold`; and
  // an attachment of a letter in the character's own box collected into the bag.
  server::accounts::Posted post(rules::postbox::Postbox& box, std::int64_t mail_slot,
                                std::optional<std::int64_t> item_slot, std::int64_t gold,
                                const server::accounts::LetterText& letter);
  std::optional<std::vector<std::int64_t>> collect(rules::postbox::Postbox& box, std::int64_t letter_id,
                                                   std::int64_t index);

  // What the development server's other keepers (the practice fight's potions, the
  // crafters, the errands) changed in their copy since it was read from the record
  // (`base`, and the purse moved by `gold_delta`) written into it: a slot whose stack they
  // changed takes the new count (an entry keeps its state while its type stays), a slot
  // they emptied is emptied, the stored gold moves by the delta. Slots they left alone
  // and the gold the store itself paid in between (a settled fight) stand. Saves once
  // when anything changed.
  void write_back(const Bag& bag, const Bag& base, std::int64_t gold_delta);

  // Lands what waits in the owed-item queue where the bag has room: (type, count) landed.
  std::vector<std::pair<std::int64_t, std::int64_t>> deliver_owed();

 private:
  std::vector<Reply> bag_answer(std::optional<std::string> refusal, const Seated* crafted);
  // A Guild Bank request (the request's fourth word REQ_GUILD) on the stored guild the
  // character is a member of, with its bag and purse: opened only at a guild banker, and
  // only by a member, and by one member of a guild at a time; the PIN, the log and their
  // changes are the head's. The visit lasts GUILD_VISIT_SECONDS on the map it opened on;
  // membership is tested again on every move.
  std::vector<Reply> guild_bank(const rules::bank::Request& q, std::int64_t map, Clock::time_point now);
  // Ends the character's Guild Bank visit, giving the guild's bank back to its other members.
  void end_guild_visit();

  ServerCore& core_;
  StoredCharacter who_;
  bool vault_open_ = false;
  std::int64_t visit_map_ = 0;          // where the open visit began
  Clock::time_point visit_at_{};        // and when
  bool guild_open_ = false;             // the Guild Bank's visit
  std::int64_t guild_visit_guild_ = 0;  // of this guild
  std::int64_t guild_visit_map_ = 0;
  Clock::time_point guild_visit_at_{};
};

}  // namespace ks2::devserver
