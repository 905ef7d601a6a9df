// The request router: one table from (operation, sub-operation) to a row, filled by each
// family's rows(). A row says the shortest body its reader takes, the stage of the
// conversation it is served in, what it asks of the NPC the character talks to (the talk
// and reach gate as an attribute of the row) and the handler. `dispatch` checks the
// length, the stage and the gate before the handler runs; a request any of them stops is
// answered with the row's own refusal (where its family's protocol has one) and logged,
// and the handler never sees it. While the character store cannot be written
// (CharacterStore::writable), every request whose row changes stored state, at any stage (a
// registration, a new character, a change in play), is refused so too, with the save failure
// for its reason (`unsaved_refusal`); the rows that only read (the bag, the tables, the lists)
// or write bookkeeping nobody is answered for (the log-ins, the choice of a character) are
// served on.
//
// A row without a handler is a pair its family knows and does not serve: it is logged
// once and answered with the family's refusal. A pair with no row at all is logged once
// and answered with nothing; the caller may hand it to older code while the families
// move here one by one.
#pragma once

#include <any>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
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
// The requests whose rows read their body once, into these, for the handler and for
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
// A row's reader that keeps what its family's wire parses of the body (`read_by<parse_request>`,
// an optional that is empty for a body that does not read), for the row's serve to refuse its
// own way.
template <auto Parse>
Request read_by(core::ByteView body) {
  return read_as(Parse(body));
}
// The family's request its row read as a T; nothing when the row read none (a body too
// short, one that did not read) or another type.
template <class T>
const T* asked_if(const Request& request) {
  const auto* a = std::get_if<Asked>(&request);
  return a ? std::any_cast<T>(&a->value) : nullptr;
}
// What `read_by` kept of a T, when the body parsed; nothing for one that did not or was not
// read (too short).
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
// serve or handler, which refuses it its own way). What it throws is logged and answered
// with the row's refusal, as a handler's is.
using AskOf = std::function<std::optional<NpcAsk>(const Request& request)>;
// A row's refusal of a request its checks stopped, from what its row read (std::monostate
// where it read nothing): the answers its family's protocol has for it (none: nothing is
// answered).
enum class Routed : std::uint8_t;
using Refusal = std::function<std::vector<Answer>(Routed why, const Request& request)>;
using Handler = std::function<void(Session&, Context&, const proto::QKFrame&)>;

// Reads a row's request from a body at least the row's shortest; throws core::DecodeError
// for one that does not read.
using Reader = Request (*)(core::ByteView body);
// Serves a request its row read.
using Serve = void (*)(Session&, Context&, const Request&);

struct Row {
  std::uint16_t op = 0;
  std::uint16_t sub = 0;
  // The shortest body the row's reader takes; the protocol table's when it has a longer one.
  std::size_t min_body = 0;
  Stage stage = Stage::World;
  AskOf npc;  // empty: the row asks nothing of an NPC
  Refusal refuse;
  Handler handler;  // empty (and no `serve`): the family knows the pair and does not serve it
  // A row that reads its body reads it once with `read` (a watched request, or its family's
  // own with `read_as`) and is served by `serve` with what it read, in place of `handler`;
  // its NPC check and its refusal are handed the same reading.
  Reader read = nullptr;
  Serve serve = nullptr;
  // A second stage the row is served in too (the roster's requests come in the world as
  // well, when the player goes back to the character choice); nothing: `stage` alone.
  std::optional<Stage> also{};
  // The handler waits for work done off the loop's thread (a password or PIN hashed on the
  // hashing threads, another connection letting its account go): the program serves the
  // row's requests off the loop, each store access a hand-off of its own, so that the loop
  // answers other players meanwhile. Every other row may be served as one piece of the
  // loop's work.
  bool off_loop = false;
  // The request may change stored state: refused while the store cannot be written, and
  // its change put back and refused when the pass's record could not be written. A row that
  // only reads what the stores hold says false (`reading`).
  bool changes = true;
  // Refused for a failed write (Routed::UNSAVED), the request is answered with
  // `unsaved_refusal`: the row's refusal for UNSAVED, or what `unsaved` reads of the stores
  // where it is set (a window whose answer shows what the store holds); and, unless the row
  // says its refusal's text tells the save failure itself (`tells_unsaved`), the System
  // line of it (NOT_KEPT_LINE), so that every such refusal means the same thing to the
  // player. `unsaved` runs where the row's serve would (off the loop for an off-loop row).
  bool tells_unsaved = false;
  std::vector<Answer> (*unsaved)(Session&, Context&, const Request&) = nullptr;

  bool served_in(Stage s) const { return s == stage || (also && s == *also); }
  bool serves() const { return handler || (read && serve); }
};

// `r` as a row that only reads stored state (Row::changes).
inline Row reading(Row r) {
  r.changes = false;
  return r;
}

// Why a request was or was not served.
enum class Routed : std::uint8_t {
  SERVED,    // the handler ran
  SHORT,     // the body is shorter than the row takes
  STAGE,     // not in the stage the row is served in
  NPC,       // no NPC in reach that the character talks to offers it
  UNSERVED,  // the row has no handler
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

class Router {
 public:
  Router() = default;
  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;

  // Adds a family's rows. A pair added twice throws core::ValueError: one row a pair.
  void add(std::vector<Row> rows);
  const Row* find(std::uint16_t op, std::uint16_t sub) const;
  // Whether the request's row waits off the loop (Row::off_loop); a pair with no row does not.
  bool off_loop(const proto::QKFrame& f) const {
    const Row* r = find(f.opcode, f.subop);
    return r != nullptr && r->off_loop;
  }
  // Every row, in the order of its pair.
  KS2_TEST_SEAM std::vector<const Row*> rows() const;

  // The frame's request as its row reads it, once: what `dispatch` hands the row's `serve`
  // and the owning program hands whatever watches the request. Nothing (std::monostate)
  // for a pair with no row or no reader, a body shorter than the row takes or one that does
  // not read (logged, counted as the lines of the request: the caller opens its scope).
  Request read(const proto::QKFrame& f) const;
  // Serves one request; its answers (the handler's or the refusal) go to `ctx.out`. What
  // the handler throws is logged and answered with the row's refusal. The first form reads
  // the request itself; the second is handed what `read` gave for the same frame.
  KS2_TEST_SEAM Routed dispatch(Session& s, Context& ctx, const proto::QKFrame& f);
  Routed dispatch(Session& s, Context& ctx, const proto::QKFrame& f, const Request& request);

  // Whether a request the server drops (its stage, its length, no row or a body that does
  // not read) may be logged now: a peer can send them at will, so at most once a minute for
  // its address (the server's clock), the line then telling in `held` what was held back.
  bool tell_dropped(const Session& s, const Context& ctx, std::string& held);

 private:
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
