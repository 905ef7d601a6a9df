// The request router: one table from (operation, sub-operation) to a row, each family's
// rows one line apiece (handlers/families.cpp lists the families). A row says how its
// request is read and served (its way: the body's codec, then a typed serve of what it
// read), the stage of the conversation it is served in, its refusal, its flags and, where
// it has one, what it asks of the NPC the character talks to (the talk and reach gate as an
// attribute of the row). Its shortest body is the protocol table's (proto/messages.def).
// `dispatch` checks the length, the stage and the gate before the serve runs; a request any
// of them stops is answered with the row's own refusal (where its family's protocol has one)
// and logged, and the serve never sees it. While the character store cannot be written
// (CharacterStore::writable), every request whose row changes stored state, at any stage (a
// registration, a new character, a change in play), is refused so too, with the save failure
// for its reason (`unsaved_refusal`); the rows that only read (the bag, the tables, the lists)
// or write bookkeeping nobody is answered for (the log-ins, the choice of a character) are
// served on.
//
// A row whose way is NOT_SERVED is a pair its family knows and does not serve: it is logged
// once and answered with the family's refusal. A pair with no row at all is logged once
// and answered with nothing.
#pragma once

#include <any>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/bytes.h"
#include "core/error.h"
#include "core/line_limit.h"
#include "core/paced.h"
#include "core/seam.h"
#include "proto/qkframe.h"
#include "rules/bank.h"
#include "rules/npcgate.h"
#include "server/serve/context.h"
#include "server/serve/session.h"

namespace ks2::server::serve {

// What a request asks of the NPC the character talks to.
struct NpcAsk {
  std::string what;                   // the service, for the log
  rules::npcgate::Offer offer;        // what the NPC's dialogue must offer
  std::optional<std::int64_t> named;  // the NPC the request names, which must be the one talked to
  // The named NPC need not be talked to, only stand in reach of the character (a give with
  // the bag's give cursor, which opens no conversation).
  bool in_reach_only = false;
};
// The requests whose rows read their body once, into these, for the serve and for
// whatever else watches the request (the owning program's scripts): nobody reads such a
// frame's body again.
struct TradeAsk {
  std::int64_t other = 0;  // the character asked
  friend bool operator==(const TradeAsk&, const TradeAsk&) = default;
};
struct StallBrowse {
  std::uint32_t seller = 0;  // the character whose stall is browsed
  friend bool operator==(const StallBrowse&, const StallBrowse&) = default;
};
struct NpcTalk {
  std::int64_t npc = 0;  // the NPC a conversation opens with
  friend bool operator==(const NpcTalk&, const NpcTalk&) = default;
};
// A family's own request, which only its row looks into (its NPC check, its serve and its
// refusal): put in by the row's reader with `read_as`, taken out by `asked` as the type the
// reader put in. The router never names a family's type.
struct Asked {
  std::any value;
};
// Nothing read: the pair has no row, its row no reader, or the body did not read.
using Request = std::variant<std::monostate, TradeAsk, StallBrowse, NpcTalk, rules::bank::Request, Asked>;

template <class T>
Request read_as(T value) {
  return Asked{std::any(std::move(value))};
}
// The family's request its row read as a T; nothing when the row read none (a body too
// short, one that did not read) or another type.
template <class T>
const T* asked_if(const Request& request) {
  const auto* a = std::get_if<Asked>(&request);
  return a ? std::any_cast<T>(&a->value) : nullptr;
}
// What a way whose serve takes the codec's optional kept of a T, when the body parsed; nothing for one that
// did not or was not read (too short).
template <class T>
const T* parsed(const Request& request) {
  const auto* read = asked_if<std::optional<T>>(request);
  return read && *read ? &**read : nullptr;
}
// The family's request where the row's reader put one in (its serve): throws
// core::DecodeError when not.
template <class T>
const T& asked(const Request& request) {
  const T* t = asked_if<T>(request);
  if (!t) throw core::DecodeError("the request was not read as its row reads it");
  return *t;
}

// Reads what the request asks of the NPC, from what its row read (std::monostate for a row
// with no reader); nothing when it asks nothing (a request that did not read goes on to its
// serve, which refuses it its own way). What it throws is logged and answered with the row's
// refusal, as a serve's is. A plain function: it holds nothing between two requests.
using AskOf = std::optional<NpcAsk> (*)(const Request& request);
// A row's refusal of a request its checks stopped, from what its row read (std::monostate
// where it read nothing): the answers its family's protocol has for it (none: nothing is
// answered). A plain function, named in its family's file.
enum class Routed : std::uint8_t;
using Refusal = std::vector<Answer> (*)(Routed why, const Request& request);

// Reads a row's request from a body at least the row's shortest; throws core::DecodeError
// for one that does not read.
using Reader = Request (*)(core::ByteView body);
// Serves a request its row read.
using Serve = void (*)(Session&, Context&, const Request&);
// What a store's window reads for a request refused for a failed write (Row::unsaved).
using UnsavedAnswer = std::vector<Answer> (*)(Session&, Context&, const Request&);

// How a row's request is read and served: `by<Read, Serve>`, `bodiless<Serve>`, or
// NOT_SERVED for a pair the family knows and does not serve.
struct Way {
  Reader read = nullptr;
  Serve serve = nullptr;
};
KS2_TEST_SEAM inline constexpr Way NOT_SERVED{};

namespace detail {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T, class V>
struct is_alternative;
template <class T, class... A>
struct is_alternative<T, std::variant<A...>> : std::bool_constant<(std::is_same_v<T, A> || ...)> {};

// The request type a serve takes as its third parameter.
template <class F>
struct serve_arg;
template <class T>
struct serve_arg<void (*)(Session&, Context&, const T&)> {
  using type = T;
};

// Nothing to read: the body of a request that says all by its pair.
struct Bodiless {};

// A request the router names (a watched one) goes in as itself, any other as the family's.
template <class T>
Request put(T value) {
  if constexpr (is_alternative<T, Request>::value) {
    return Request(std::move(value));
  } else {
    return read_as(std::move(value));
  }
}

// What a serve or an NPC check of a T is handed of the request its way read.
template <class T>
const T& taken(const Request& request) {
  if constexpr (is_alternative<T, Request>::value) {
    const T* t = std::get_if<T>(&request);
    if (!t) throw core::DecodeError("the request was not read as its row reads it");
    return *t;
  } else {
    return asked<T>(request);
  }
}

template <auto Read, class T>
Request read_into(core::ByteView body) {
  auto got = Read(body);
  using Got = decltype(got);
  if constexpr (std::is_same_v<Got, Request>) {
    return got;
  } else if constexpr (is_optional<Got>::value && !std::is_same_v<Got, T>) {
    // A serve of the plain request: a body that does not read is not served.
    static_assert(std::is_same_v<typename Got::value_type, T>, "the serve takes what the codec reads");
    if (!got) return {};
    return put<T>(std::move(*got));
  } else {
    static_assert(std::is_same_v<Got, T>, "the serve takes what the codec reads");
    return put<T>(std::move(got));
  }
}

template <auto S>
void serve_as(Session& s, Context& ctx, const Request& request) {
  using T = typename serve_arg<decltype(S)>::type;
  if constexpr (std::is_same_v<T, Request>) {
    S(s, ctx, request);
  } else {
    S(s, ctx, taken<T>(request));
  }
}

template <auto S>
void serve_bodiless(Session& s, Context& ctx, const Request&) {
  S(s, ctx);
}
inline Request read_bodiless(core::ByteView) {
  return read_as(Bodiless{});
}

// The request type an NPC check takes.
template <class F>
struct ask_arg;
template <class T>
struct ask_arg<std::optional<NpcAsk> (*)(const T&)> {
  using type = T;
};

template <auto F>
std::optional<NpcAsk> ask_as(const Request& request) {
  using T = typename ask_arg<decltype(F)>::type;
  if constexpr (std::is_same_v<T, Request>) {
    return F(request);
  } else {
    return F(taken<T>(request));
  }
}

}  // namespace detail

// The row's way: the body read once by `Read` (the codec: `std::optional<T>(ByteView)`,
// `T(ByteView)` or one that gives a Request), then served by `Serve` (`void(Session&,
// Context&, const T&)`) with what it read. A serve that takes the codec's optional itself
// is handed a body that does not read too, to refuse its own way; one that takes the plain
// T never sees it (the router answers the row's refusal).
template <auto Read, auto Serve>
inline constexpr Way by{&detail::read_into<Read, typename detail::serve_arg<decltype(Serve)>::type>,
                        &detail::serve_as<Serve>};
// The way of a request whose pair says all: `Serve` is `void(Session&, Context&)`, whatever
// the body holds.
template <auto Serve>
inline constexpr Way bodiless{&detail::read_bodiless, &detail::serve_bodiless<Serve>};
// A row's NPC check of the request its way read (`std::optional<NpcAsk>(const T&)`, T what
// the way's serve takes).
template <auto F>
inline constexpr AskOf asks = &detail::ask_as<F>;

// A row's flags.
using Flags = std::uint8_t;
// None: the request may change stored state, and is served on the loop.
inline constexpr Flags CHANGES = 0;
// The request only reads what the stores hold: served while the store cannot be written.
inline constexpr Flags READS_ONLY = 1u << 0;
// The serve waits for work done off the loop's thread (a password or PIN hashed on the
// hashing threads, another connection letting its account go): the program serves the
// row's requests off the loop, each store access a hand-off of its own, so that the loop
// answers other players meanwhile. Every other row may be served as one piece of the
// loop's work.
inline constexpr Flags OFF_LOOP = 1u << 1;
// The row's refusal for Routed::UNSAVED tells the save failure itself: no System line
// (NOT_KEPT_LINE) goes with it.
inline constexpr Flags TELLS_UNSAVED = 1u << 2;

// One request of the table, one line: the pair, how it is read and served, the stage it is
// served in, its refusal and its flags; then, where a row has them, what it asks of an NPC,
// a second stage and the window a failed write's refusal reads. The shortest body is the
// protocol table's (proto/messages.def), set by Router::add: no row writes it.
struct Row {
  std::uint16_t op = 0;
  std::uint16_t sub = 0;
  Way way{};
  Stage stage = Stage::World;
  // The row's refusal of a request its checks stopped (none: nothing is answered).
  Refusal refuse = nullptr;
  Flags flags = CHANGES;
  AskOf npc = nullptr;  // none: the row asks nothing of an NPC
  // A second stage the row is served in too (the roster's requests come in the world as
  // well, when the player goes back to the character choice); nothing: `stage` alone.
  std::optional<Stage> also{};
  // Refused for a failed write (Routed::UNSAVED), the request is answered with
  // `unsaved_refusal`: the row's refusal for UNSAVED, or what `unsaved` reads of the stores
  // where it is set (a window whose answer shows what the store holds); and, unless the row
  // says its refusal's text tells the save failure itself (TELLS_UNSAVED), the System line
  // of it (NOT_KEPT_LINE), so that every such refusal means the same thing to the player.
  // `unsaved` runs where the row's serve would (off the loop for an off-loop row).
  UnsavedAnswer unsaved = nullptr;
  // The shortest body, from the protocol table: set by Router::add.
  std::size_t min_body = 0;

  bool served_in(Stage s) const { return s == stage || (also && s == *also); }
  bool serves() const { return way.read && way.serve; }
  bool reads() const { return way.read != nullptr; }
  // The request may change stored state: refused while the store cannot be written, and
  // its change put back and refused when the pass's record could not be written.
  bool changes() const { return (flags & READS_ONLY) == 0; }
  bool off_loop() const { return (flags & OFF_LOOP) != 0; }
  bool tells_unsaved() const { return (flags & TELLS_UNSAVED) != 0; }
};

// Why a request was or was not served.
enum class Routed : std::uint8_t {
  SERVED,    // the serve ran (or threw, or the body did not read: refused all the same)
  SHORT,     // the body is shorter than the row takes
  STAGE,     // not in the stage the row is served in
  NPC,       // no NPC in reach that the character talks to offers it
  UNSERVED,  // the row is NOT_SERVED
  UNSAVED,   // a changing request while the store takes no writes, or one whose record was not written
  BUSY,      // a changing request past its connection's change pace (change_pace.h)
  NO_ROW,    // no row: nothing answered
};

// The answers of a request refused for a failed write (Row::tells_unsaved), from the row's
// refusal; `unsaved_refusal(row, s, ctx, request)` reads the stores where the row says so.
std::vector<Answer> unsaved_refusal(const Row& row, const Request& request);
std::vector<Answer> unsaved_refusal(const Row& row, Session& s, Context& ctx, const Request& request);

// What the log lines a request of `s` makes are counted under (core::log::Paced): its account
// once it logged in, else its address, then among every stranger's too; at the server's clock.
core::log::Paced::Mark pace_mark(const Session& s, const Context& ctx);

// A frame's row, found once, and its request as that row read it: what the router, the
// connection and whatever watches the request are handed, so that none looks either up again.
struct Incoming {
  const Row* row = nullptr;  // null: no row serves the pair
  Request request;           // std::monostate: the row reads nothing, or the body did not read
};

class Router {
 public:
  Router() = default;
  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;

  // Adds a family's rows, each with the protocol table's shortest body for its pair. A pair
  // added twice throws core::ValueError: one row a pair.
  void add(std::span<const Row> rows);
  void add(const std::vector<Row>& rows) { add(std::span<const Row>(rows)); }
  const Row* find(std::uint16_t op, std::uint16_t sub) const;
  // Whether the request's row waits off the loop (Row::off_loop); a pair with no row does not.
  static bool off_loop(const Incoming& in) { return in.row != nullptr && in.row->off_loop(); }
  bool off_loop(const proto::QKFrame& f) const { return off_loop(Incoming{find(f.opcode, f.subop), {}}); }
  // Every row, in the order of its pair.
  KS2_TEST_SEAM std::vector<const Row*> rows() const;

  // The frame's row, and its request as that row reads it, once: what `dispatch` hands the
  // row's serve and the owning program hands whatever watches the request. The request is
  // nothing (std::monostate) for a pair with no row or a row with no reader, a body shorter
  // than the row takes or one that does not read (logged, counted as the lines of the
  // request: the caller opens its scope).
  Incoming read(const proto::QKFrame& f) const;
  // Serves one request; its answers (the serve's or the refusal) go to `ctx.out`. What
  // the serve throws is logged and answered with the row's refusal. The first form reads
  // the request itself; the second is handed what `read` gave for the same frame.
  KS2_TEST_SEAM Routed dispatch(Session& s, Context& ctx, const proto::QKFrame& f);
  Routed dispatch(Session& s, Context& ctx, const proto::QKFrame& f, const Incoming& in);

  // Whether a request the server drops (its stage, its length, no row or a body that does
  // not read) may be logged now: a peer can send them at will, so at most once a minute for
  // its address (the server's clock), the line then telling in `held` what was held back.
  bool tell_dropped(const Session& s, const Context& ctx, std::string& held);

 private:
  void keep(Row r);
  // Logs the pair once for the router's life; true the first time.
  bool first_time(std::uint16_t op, std::uint16_t sub);

  std::map<std::pair<std::uint16_t, std::uint16_t>, Row> rows_;  // read only once filled
  std::mutex logged_mutex_;                                   // connections dispatch on threads of their own
  std::set<std::pair<std::uint16_t, std::uint16_t>> logged_;  // the pairs logged as unserved
  core::LineLimit dropped_{std::chrono::minutes(1), 256};     // the lines of dropped requests, by address
};

// The router of every family built here (handlers/families.h).
Router& default_router();

}  // namespace ks2::server::serve
