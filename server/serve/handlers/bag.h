// The bag's pushes as the client reads them after a change, shared by the bag, shop and
// Vault rows: the bag dump (0x07/0x01), the worn set (0x07/0x43) and the gems seated in
// the stored pieces, read from the stored record inside the loop.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "server/accounts/store/store.h"
#include "server/serve/context.h"
#include "server/serve/session.h"
#include "server/world/trades.h"

namespace ks2::server::serve {

// The pushes of the session's character as the store holds it, what its owed-item queue
// has room for landed first; none for a character gone. Inside `ctx.call`.
std::vector<Answer> stored_bag(accounts::CharacterStore& store, const Session& s);
// A use's answer: the slots it changed (0x07/0x04, from which the client reads what was
// used up) and then `stored_bag`. Inside `ctx.call`.
std::vector<Answer> used_bag(accounts::CharacterStore& store, const Session& s,
                             const std::vector<std::int64_t>& changed);
// The gold in hand push (0x0d/0x04) of the stored character. Inside `ctx.call`.
std::vector<Answer> stored_gold(accounts::CharacterStore& store, const Session& s);
// What a step of the world's trades reaches (server/world/trades.h): the store, the players
// in play, a side's bag and gold pushes as the store holds them after a settlement, and the
// friend store whose blocks keep two players from dealing (null: none judged). Inside
// `ctx.call`; it holds references to them.
world::TradeReach trade_reach(accounts::CharacterStore& store, world::Players& players,
                              rules::friends::FriendStore* friends = nullptr);
// Why a service asked of the talked-to NPC is not served, for the log: no NPC talked to,
// one out of reach, or one whose dialogue does not offer `what`.
std::string talk_refusal(const Context& ctx, const combat::ConnView& view, std::string_view what);
// The refusal of a bag request (0x07/0x44): the line the notice box shows.
Answer bag_refusal_line(std::string_view why);

}  // namespace ks2::server::serve
