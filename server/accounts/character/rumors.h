// Rumours on the spreader's own record ("rumors": item type as decimal text -> its record
// {"spread", "heard", "believers", "believed", "fights_left"}): spreading one for a Rumor
// Scroll, the listeners' votes, spending a believed one (a task's payout or a doubled
// fight), expiry, and the list a listener may still be told. Beside them the survival
// claim's take of its scrolls and the mark of the highest hurricane beaten.
//
// Which item is which rumour, its title, fight count, threshold and hour are the rumours
// rules' (rules/rumors/rumors.h). A malformed stored record (a "heard" that is not a list)
// is neither heard nor counted, never a crash.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// Spends the Rumor Scroll `item` from `slot` and spreads its rumour: a rumours CODE_*.
// A slot that does not hold the scroll `item` is refused with CODE_NOT_YET.
std::uint32_t spread_rumor(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                           std::int64_t slot, std::int64_t item);
// One listener's vote: (CODE_VOTED or CODE_GONE, whether this vote made it come true).
std::pair<std::uint32_t, bool> hear_rumor(CharacterStore& store, std::int64_t voter_id,
                                          std::int64_t spreader_id, std::int64_t item, bool believe);
bool rumor_believed(const Json* character, std::int64_t item);
// Strikes a believed rumour of `item`: true when one was spent.
bool take_rumor(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                std::int64_t item);
// The wins a believed fight rumour of `item` would leave once one more is doubled (0: it
// would be struck), or nothing when the character holds no believed rumour of it.
std::optional<std::int64_t> rumor_fights_after(const Json* character, std::int64_t item);
// One doubled win of a believed fight rumour: the wins left (0: struck), or nothing.
std::optional<std::int64_t> spend_rumor_fight(CharacterStore& store, std::string_view identity_hex,
                                              std::int64_t char_id, std::int64_t item);
// A believed vanity rumour comes true at once: its title is the spreader's and the rumour
// is spent. The spreader's name when it came true; nothing for a rumour that gives no
// title, a spreader not in the store, or a title the world's table lacks (logged; the
// rumour waits believed).
std::optional<std::string> vanity_come_true(CharacterStore& store, std::int64_t spreader_id,
                                            std::int64_t item);
// Strikes every unbelieved rumour past its hour, saving once: (spreader id, item) struck.
// The store's watch (CharacterStore::rumor_watch) makes it cheap: nothing is walked until
// the earliest hour can have ended, and then only the characters holding rumours.
std::vector<std::pair<std::int64_t, std::int64_t>> expire_rumors(CharacterStore& store,
                                                                 std::optional<double> now = std::nullopt);

// One rumour of the store as a listener's list reads it. `record` points at the stored
// record: a row is good for the loop turn it was taken in (a vote in between is seen), and
// is never kept past it.
struct RumorRow {
  double spread = 0.0;
  std::int64_t spreader = 0;
  std::int64_t item = 0;
  std::string name;
  const Json* record = nullptr;
};
using RumorPool = std::vector<RumorRow>;
// Every rumour of the store, oldest first (ties by spreader, then item): one walk of the
// characters holding rumours. The rumours' operations here are the writers of "rumors".
RumorPool rumor_pool(CharacterStore& store);
struct Hearable {
  std::int64_t spreader = 0;
  std::int64_t item = 0;
  std::string name;
  friend bool operator==(const Hearable&, const Hearable&) = default;
};
// What the voter may still be told, oldest first; from `pool` when given (even empty).
std::vector<Hearable> hearable_rumors(CharacterStore& store, std::int64_t voter_id,
                                      std::optional<double> now = std::nullopt,
                                      const RumorPool* pool = nullptr);

// Raises the highest hurricane beaten to `n`: true when it moved.
bool clear_hurricane(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                     std::int64_t n);
// Takes one Survival Scroll (of `scrolls`) and one Rumor Scroll (of `rumors`), each on its
// own: (a Survival Scroll was taken, a Rumor Scroll was taken).
std::pair<bool, bool> take_survival_scrolls(CharacterStore& store, std::string_view identity_hex,
                                            std::int64_t char_id, const std::vector<std::int64_t>& scrolls,
                                            const std::vector<std::int64_t>& rumors);

}  // namespace ks2::server::accounts
