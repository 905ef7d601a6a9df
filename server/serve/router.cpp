#include "server/serve/router.h"

#include <fmt/format.h>

#include <cmath>
#include <string_view>

#include "core/error.h"
#include "core/log.h"
#include "core/paced.h"
#include "proto/messages.h"
#include "rules/common/table_file.h"
#include "server/auth/addresses.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/families.h"
#include "server/world/chat.h"

namespace ks2::server::serve {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.serve");
}

// Why the gate refused: the NPC the session holds, and what it lacks.
std::string gate_reason(const Context& ctx, const combat::ConnView& view, const NpcAsk& ask) {
  if (!view.talk) return "the character talks to no NPC";
  const auto rec = rules::npcgate::npc(*view.talk);
  const std::string npc = rec && !rec->name.empty() ? fmt::format("NPC {} ({})", *view.talk, rec->name)
                                                    : fmt::format("NPC {}", *view.talk);
  if (!ctx.gate.talking_to(view)) return npc + " is not in reach of the character";
  if (ask.named && *ask.named != *view.talk)
    return fmt::format("the request names NPC {}, the character talks to {}", *ask.named, npc);
  return fmt::format("{} does not offer {}", npc, ask.offer.text());
}

// Why a request to an NPC it names, that need only stand in reach, was refused.
std::string reach_reason(const Context& ctx, const combat::ConnView& view, const NpcAsk& ask) {
  const auto rec = rules::npcgate::npc(*ask.named);
  const std::string npc = rec && !rec->name.empty() ? fmt::format("NPC {} ({})", *ask.named, rec->name)
                                                    : fmt::format("NPC {}", *ask.named);
  if (!ctx.gate.near(view, *ask.named)) return npc + " is not in reach of the character";
  return fmt::format("{} does not offer {}", npc, ask.offer.text());
}

void refuse(const Row& row, Routed why, Context& ctx, const Request& request) {
  if (row.refuse) ctx.out.send(row.refuse(why, request));
}

std::vector<Answer> told_unsaved(const Row& row, std::vector<Answer> out) {
  if (!row.tells_unsaved()) out.push_back(world::chat::system_line(NOT_KEPT_LINE));
  return out;
}

}  // namespace

std::vector<Answer> unsaved_refusal(const Row& row, const Request& request) {
  return told_unsaved(row, row.refuse ? row.refuse(Routed::UNSAVED, request) : std::vector<Answer>{});
}

std::vector<Answer> unsaved_refusal(const Row& row, Session& s, Context& ctx, const Request& request) {
  if (!row.unsaved) return unsaved_refusal(row, request);
  return told_unsaved(row, row.unsaved(s, ctx, request));
}

void Router::keep(Row r) {
  const proto::Message* m = proto::find_message(r.op, r.sub);
  r.min_body = m ? m->min_body : 0;  // the protocol table's alone
  const auto key = std::pair{r.op, r.sub};
  if (!r.way.read != !r.way.serve)
    throw core::ValueError("the row of " + proto::describe_pair(r.op, r.sub) + " reads without serving");
  if (rows_.contains(key)) throw core::ValueError("two rows for " + proto::describe_pair(r.op, r.sub));
  rows_.emplace(key, r);
}

void Router::add(std::span<const Row> rows) {
  for (const Row& r : rows) keep(r);
}

const Row* Router::find(std::uint16_t op, std::uint16_t sub) const {
  const auto it = rows_.find({op, sub});
  return it == rows_.end() ? nullptr : &it->second;
}

std::vector<const Row*> Router::rows() const {
  std::vector<const Row*> out;
  out.reserve(rows_.size());
  for (const auto& [pair, row] : rows_) out.push_back(&row);
  return out;
}

bool Router::first_time(std::uint16_t op, std::uint16_t sub) {
  const std::lock_guard lock(logged_mutex_);
  return logged_.insert({op, sub}).second;
}

bool Router::tell_dropped(const Session& s, const Context& ctx, std::string& held) {
  using LineClock = core::LineLimit::Clock;
  const auto at = LineClock::time_point(std::chrono::milliseconds(std::llround(ctx.clock.now() * 1000.0)));
  const auto n = dropped_.let(s.peer, at);
  if (!n) return false;
  if (*n > 0) held = fmt::format(" ({} more from {} since the last line)", *n, s.peer);
  return true;
}

Incoming Router::read(const proto::QKFrame& f) const {
  Incoming in{find(f.opcode, f.subop), {}};
  const Row* row = in.row;
  if (!row || !row->reads() || f.body.size() < row->min_body) return in;
  try {
    in.request = row->way.read(f.body);
  } catch (const std::exception& e) {
    logger()->info("{} of {} bytes does not read ({})", proto::describe_pair(f.opcode, f.subop),
                   f.body.size(), e.what());
  }
  return in;
}

Routed Router::dispatch(Session& s, Context& ctx, const proto::QKFrame& f) {
  const core::log::Paced paced(pace_mark(s, ctx));  // the reader's line is the request's
  return dispatch(s, ctx, f, read(f));
}

core::log::Paced::Mark pace_mark(const Session& s, const Context& ctx) {
  const auto at = core::log::Paced::at_seconds(ctx.clock.now());
  if (s.account) return {.key = fmt::format("account {}", *s.account), .at = at};
  return {.key = fmt::format("address {}", auth::normal_ip(s.peer)), .at = at, .stranger = true};
}

Routed Router::dispatch(Session& s, Context& ctx, const proto::QKFrame& f, const Incoming& in) {
  const Request& request = in.request;
  // Every line a request makes, here or on the loop, counts for the one who sent it (a few
  // KiB a minute at most, core::log::Paced), whatever it sends.
  const core::log::Paced paced(pace_mark(s, ctx));
  // One look at each data table's file for the whole request: a bag's answer asks the item
  // tables once for each item in it, a step's presence record the skills' table, and each
  // look at a file unwatched is a query of the file system on the loop's thread. An edit
  // of a table is seen by the next request.
  const rules::table_file::Pass one_look;
  const Row* row = in.row;
  if (!row) {
    if (first_time(f.opcode, f.subop))
      logger()->info("no row serves {}; it is answered elsewhere or not at all",
                     proto::describe_pair(f.opcode, f.subop));
    return Routed::NO_ROW;
  }
  if (!row->served_in(s.stage)) {
    if (std::string held; tell_dropped(s, ctx, held))
      logger()->info("{} comes at the {} stage, served at the {} stage; dropped{}",
                     proto::describe_pair(f.opcode, f.subop), stage_name(s.stage), stage_name(row->stage),
                     held);
    return Routed::STAGE;
  }
  if (!row->serves()) {
    if (first_time(f.opcode, f.subop))
      logger()->info("{} is not served here; refused", proto::describe_pair(f.opcode, f.subop));
    refuse(*row, Routed::UNSERVED, ctx, request);
    return Routed::UNSERVED;
  }
  if (f.body.size() < row->min_body) {
    if (std::string held; tell_dropped(s, ctx, held))
      logger()->info("{} of {} bytes is shorter than the {} it takes; refused{}",
                     proto::describe_pair(f.opcode, f.subop), f.body.size(), row->min_body, held);
    refuse(*row, Routed::SHORT, ctx, Request{});
    return Routed::SHORT;
  }
  if (row->changes() && !ctx.characters.writable()) {
    // Nothing answered as done that the disk may not keep, at every stage (a registration, a
    // new character, a change in play): refused until the store's folder takes writes again
    // (the players in play were told, and the store logged the failed write once; a line for
    // each request refused meanwhile would flood the log). What only reads is served on.
    logger()->debug("{} refused: the character store cannot be written just now",
                    proto::describe_pair(f.opcode, f.subop));
    std::vector<Answer> out;
    try {
      out = unsaved_refusal(*row, s, ctx, request);
    } catch (const std::exception& e) {
      logger()->warn("{}'s refusal did not read the stores ({})", proto::describe_pair(f.opcode, f.subop),
                     e.what());
      out = unsaved_refusal(*row, request);
    }
    ctx.out.send(std::move(out));
    return Routed::UNSAVED;
  }
  const auto unserved = [&](std::string_view why) {
    logger()->warn("{} could not be served ({}); refused", proto::describe_pair(f.opcode, f.subop), why);
    ctx.out.take();
    refuse(*row, Routed::SERVED, ctx, request);
    return Routed::SERVED;
  };
  // A row that reads is checked and served with what it read, nothing else.
  if (row->reads() && std::holds_alternative<std::monostate>(request))
    return unserved("the body does not read");
  if (row->npc) {
    std::optional<NpcAsk> asked;
    try {
      asked = row->npc(request);
    } catch (const std::exception& e) {
      return unserved(e.what());
    }
    if (const auto& ask = asked) {
      const combat::ConnView view = ctx.view(s);
      // The NPC index that does not build (a damaged npcs.json) offers nothing: the request
      // gets the gate's refusal, as one no NPC in reach offers.
      std::string why;
      try {
        if (ask->in_reach_only && ask->named) {
          if (!ctx.gate.offers_near(view, *ask->named, ask->offer)) why = reach_reason(ctx, view, *ask);
        } else {
          const bool ok = ask->named ? ctx.gate.allowed_from(view, *ask->named, ask->offer)
                                     : ctx.gate.allowed(view, ask->offer);
          if (!ok) why = gate_reason(ctx, view, *ask);
        }
      } catch (const std::exception& e) {
        why = fmt::format("the NPC index does not read ({})", e.what());
      }
      if (!why.empty()) {
        logger()->info("{} refused: {}", ask->what, why);
        refuse(*row, Routed::NPC, ctx, request);
        return Routed::NPC;
      }
    }
  }
  try {
    row->way.serve(s, ctx, request);
  } catch (const std::exception& e) {
    return unserved(e.what());
  }
  return Routed::SERVED;
}

Router& default_router() {
  struct Filled : Router {
    Filled() { add_families(*this); }
  };
  static Filled router;
  return router;
}

}  // namespace ks2::server::serve
