// The caps that keep a hostile server from growing the session's mirror without bound,
// and the capped lists they bound: the poll list and the helpers that fill and drain it.
// Every family of the mirror (the headers beside this one) builds its lists from these.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/capped_list.h"

namespace ks2::client::net::session {

inline constexpr std::size_t POLL_LIST_MAX = 1000;       // unread entries of any poll list
inline constexpr std::size_t FIGHT_EVENTS_MAX = 20000;   // unread fight messages
inline constexpr std::size_t FIGHT_EVENTS_RESERVE = 64;  // of them, kept for fight starts and ends
inline constexpr std::size_t PENDING_USES_MAX = 64;      // item uses awaiting the server
inline constexpr std::size_t INVENTORY_SLOTS_MAX = 4096;
inline constexpr std::size_t PLAYERS_MAX = 4096;
inline constexpr std::size_t PLAYERS_BYTES = std::size_t{8} << 20;  // the players' records together
inline constexpr std::size_t PET_SKILL_TABLES_MAX = 256;
inline constexpr std::size_t SPAWN_SETS_MAX = 1024;
inline constexpr std::size_t TRADE_ASKS_HELD = 16;  // our trade asks not yet taken by the world

// Byte budgets beside the counts: a server that sends the largest bodies cannot make a
// list hold more than this.
inline constexpr std::size_t POLL_LIST_BYTES = std::size_t{1} << 20;     // any poll list
inline constexpr std::size_t FIGHT_EVENTS_BYTES = std::size_t{8} << 20;  // unread fight messages

// A poll list: unread one-shot answers, oldest first.
template <class T>
using PollList = core::CappedList<T, POLL_LIST_MAX, POLL_LIST_BYTES>;

// Appends `entry` to a capped list, dropping the oldest entries past its caps.
template <class T, std::size_t N, std::size_t B>
void push_capped(core::CappedList<T, N, B>& list, std::type_identity_t<T> entry) {
  list.push(std::move(entry));
}

// Appends `entry` to a short list the client keeps of its own requests, dropping the
// oldest entries so that at most `cap` remain.
template <class T>
void push_capped(std::vector<T>& list, std::type_identity_t<T> entry, std::size_t cap) {
  if (cap == 0) return;
  if (list.size() >= cap)
    list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - cap + 1));
  list.push_back(std::move(entry));
}

// The poll swap: the whole list, leaving an empty one.
template <class T, std::size_t N, std::size_t B>
std::vector<T> take_all(core::CappedList<T, N, B>& list) {
  return list.take_all();
}

}  // namespace ks2::client::net::session
