// Restoratives out of combat: which bag item tops a bar up, drinking for one HUD groove,
// the automatic potion that fills the bars after a fight, and the notice of a timed use.
//
// Nothing is predicted: a drink is only a use request (0x07/0x05); the bars move when the
// server's vitals and pet pushes arrive. Every function reads the session's fields as
// they stand; only AutoPot keeps state between calls. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "client/net/session.h"
#include "core/seam.h"
#include "rules/items/effects.h"

namespace ks2::client::world::potions {

using Inventory = std::map<std::uint32_t, net::session::Stack>;

inline constexpr std::array<std::string_view, 2> BARS{"hp", "mp"};

// A HUD groove: the bar it shows and whether it is the battle pet's.
struct Groove {
  std::string_view name;
  std::string_view bar;
  bool pet = false;
};
inline constexpr std::array<Groove, 4> GROOVES{
    {{"php", "hp", false}, {"pmp", "mp", false}, {"hp", "hp", true}, {"mp", "mp", true}}};

inline constexpr std::string_view NO_PET = "No pet is set to Battle.";
inline constexpr std::string_view NO_STATUS = "Nothing to heal yet.";
inline constexpr std::string_view NOT_SENT = "Not connected: nothing was used.";
inline constexpr std::string_view TEAR_MEMBER_NOTICE =
    "Only the party leader's ward keeps the monsters away. Yours lasts until you walk alone or lead.";

// What the block lands on the bar before any cap: points + max_bar x percent div 100.
std::int64_t restore_points(const rules::items::RestoreBlock& block, std::string_view bar,
                            std::int64_t max_bar);
// The smallest item that covers `missing`, else the largest; ties to the cheaper item,
// then to the first slot met: the slots in `order` (the order they came into the bag) first,
// then any others by number.
std::optional<std::uint32_t> choose(const Inventory& inventory, std::string_view bar, std::int64_t missing,
                                    std::int64_t max_bar, std::span<const std::uint32_t> order = {});
// The item that restores the most of the bar; ties to the cheaper, then the lower slot.
std::optional<std::uint32_t> strongest(const Inventory& inventory, std::string_view bar,
                                       std::int64_t max_bar);

struct BarState {
  std::int64_t current = 0, maximum = 0, target = 0;
  friend bool operator==(const BarState&, const BarState&) = default;
};
// The bar as the session knows it; nothing before the status table (the character) or
// without a battle pet (the pet).
std::optional<BarState> bar_state(const net::Session& session, std::string_view bar, bool pet);

using Notify = std::function<void(std::string_view)>;
// Tops the groove's bar up once from the bag. True only when the use went out to the
// server; false when it stopped, having said why through `notify` when one is given.
// Throws std::invalid_argument for a groove that is not one of GROOVES.
bool drink(net::Session& session, std::string_view groove, const Notify& notify = {});
// The notice-box line for a timed item the server reports used.
std::string timed_use_notice(rules::items::ItemType item_type, const net::Session& session,
                             std::uint32_t char_id);

// The automatic potion (F2): after a fight, or when a maximum rises out of combat, the
// bars under THRESHOLD percent are filled from the bag, one item per SETTLE.
class AutoPot {
 public:
  static constexpr int THRESHOLD = 90;
  static constexpr double SETTLE = 0.35;
  static constexpr int MAX_DRINKS = 24;
  // Seconds a drink's answer (its bag push, ahead of the bars it moves) is awaited before
  // the next step: past it, the server refused or lost the use and the top-up is over.
  static constexpr double ANSWER_WAIT = 10.0;
  static constexpr std::string_view OFF = "off", BOTH = "both", CHAR = "char";
  static constexpr std::array<std::string_view, 3> CYCLE{OFF, BOTH, CHAR};
  static std::string_view mode_text(std::string_view mode);

  explicit AutoPot(bool enabled = false) : mode(enabled ? BOTH : OFF) {}

  bool enabled() const { return mode != OFF; }
  bool pets() const { return mode == BOTH; }
  KS2_TEST_SEAM bool busy() const { return _pending; }

  // The next mode of CYCLE; off drops a running top-up.
  std::string_view toggle();
  // Asks for a top-up (nothing while disabled); with a session, asks for the status
  // table first.
  void request(net::Session* session = nullptr);
  // One frame: notices a rising maximum and runs at most one step of a top-up. The bar
  // drunk for on a frame whose use went out (`drunk` then names the item type); nothing
  // otherwise. A use that could not be sent ends the top-up without counting. The slots of
  // `held` (staged in a trade, a gift or a shop's listing) are never drunk from. A step
  // waits for the server's answer to the drink before it (so that the bars it reads hold
  // that drink's heal), and at least SETTLE after it.
  std::optional<std::string_view> tick(net::Session& session, double dt, bool in_battle,
                                       const std::set<std::int64_t>& held = {});
  // The line the world shows for a drink of the top-up: "Auto-pot: drank a Red Potion (HP)."
  // for its first, and for the n-th the count too: "...(HP); 3 bottles so far."
  static std::string drank_line(std::string_view item_name, std::string_view bar, bool pet, int count = 1);

  std::string_view mode;
  bool _pending = false;
  std::set<std::pair<std::string_view, bool>> _bars;
  double _wait = 0.0;
  int _drinks = 0;
  std::optional<std::pair<std::int64_t, std::int64_t>> _last_max;
  // The item type and groove of the last drink that went out.
  std::optional<std::uint32_t> drunk;
  bool drunk_for_pet = false;
  // The bag slot of the last drink while its answer is awaited, and how long it still is.
  std::optional<std::uint32_t> _unanswered;
  double _answer_left = 0.0;
};

}  // namespace ks2::client::world::potions
