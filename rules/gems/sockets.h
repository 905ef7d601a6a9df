// Sockets: where a gem or diamond may be seated, which pieces take no gem (the Armor of
// Dreams, and a Holy Set piece no Stone of Rainbow has struck), the imbue rule that
// seats a gem or lets it replace the weakest gem of a full piece, and the socket bonus a
// worn set's seated gems add. Pure rules: nothing here keeps state or changes what it is
// handed.
//
// A seated list is a JSON list of gem item ids in the order seated. The worn set's lists
// are a record of doll slot name -> list, the worn map a record of doll slot name -> item
// id, the Holy lines docs a record of doll slot name -> lines doc; null stands for a map
// not given.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "rules/gems/table.h"

namespace ks2::rules::gems {

inline constexpr std::array<std::string_view, 3> GEM_SLOTS{"helmet", "armor", "necklace"};
inline constexpr std::array<std::string_view, 2> DIAMOND_SLOTS{"necklace", "weapon"};
inline constexpr std::array<std::string_view, 2> DIAMOND_BOOT_SLOTS{"necklace", "boots"};
inline constexpr std::array<std::string_view, 2> BOOT_DIAMONDS{"Purple", "Gold"};
inline constexpr Int AOD_FIRST = 9100;
inline constexpr Int AOD_END = 9200;

inline constexpr std::string_view REFUSE_NOT_GEAR = "That is not a piece of gear.";
inline constexpr std::string_view REFUSE_AOD = "The Armor of Dreams takes no gem.";
inline constexpr std::string_view REFUSE_HOLY =
    "The Holy Set takes no gem until a Stone of Rainbow strikes its lines.";
inline constexpr std::string_view REFUSE_NOT_GEM = "That is not a gem.";
inline constexpr std::string_view REFUSE_WRONG_SLOT = "That gem does not go into that piece.";
inline constexpr std::string_view REFUSE_NO_ROOM = "Every socket holds a gem of that grade or better.";

// The doll slots a gem or diamond may be seated in; empty for anything else.
std::vector<std::string_view> slots_for(Int item_type);
// Those slots for a card: "Helmet, Armor, Necklace"; empty for anything else.
std::string slots_label(Int item_type);
bool is_aod(Int item_type);
bool is_holy(Int item_type);
// Whether a Stone of Rainbow has struck the lines doc (or the bag entry carrying it as
// "holy").
bool rainbowed(const core::Json& lines);
// The Armor of Dreams, or a Holy Set piece whose lines are not struck.
bool no_sockets(Int item_type, const core::Json& lines = nullptr);
// Whether some gem can go into the piece.
bool takes_gems(Int piece_type, const core::Json& lines = nullptr);

struct Imbued {
  std::vector<Int> sockets;     // always a new list
  std::optional<Int> replaced;  // the gem that stood in the replaced socket
  std::optional<std::string_view> refusal;
  friend bool operator==(const Imbued&, const Imbued&) = default;
};
// Seats `gem_type` in `piece_type`, whose seated list is `sockets` (a list or null). On a
// refusal the list comes back as given. A piece has Rules::socket_count() sockets (at most
// SOCKETS_MAX, what the sockets push carries). Throws core::ValueError for a seated entry
// that is not a whole number.
Imbued imbue(const core::Json& sockets, Int gem_type, Int piece_type, const core::Json& lines = nullptr);

// Bonus key -> the summed amounts of the gems that count. `worn` null: every slot counts;
// given: a slot whose worn piece has no sockets counts nothing. Only the first SOCKETS_MAX
// gems of a list count, as only those reach the client.
std::map<std::string, Int> socket_bonus(const core::Json& sockets, const core::Json& worn = nullptr,
                                        const core::Json& holy = nullptr);

}  // namespace ks2::rules::gems
