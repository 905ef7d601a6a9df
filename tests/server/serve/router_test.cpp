/*
 * Sends frames through a Router and pins down three things: the Routed outcome, the answers left
 * in the outbox, and what a row's reader, NPC check, serve and refusal are each given. Most tests
 * go through the rig's `ask`, which empties the outbox, dispatches the frame and returns what went
 * out; the reading tests also call `read` and `dispatch` directly. The rig's session and Context
 * are shared by the cases of a test, so a case that depends on stage or talk has to set them
 * before it asks. Rows hold plain functions, so a test row that must report back writes to static
 * locals.
 */
#include "server/serve/router.h"

#include <gtest/gtest.h>

#include <tuple>
#include <type_traits>
#include <variant>

#include "core/error.h"
#include "rules/bank.h"
#include "rules/forging/refusals.h"
#include "rules/forging/wire.h"
#include "rules/gems/wire.h"
#include "rules/holy/wire.h"
#include "server/serve/handlers/families.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
namespace gems = rules::gems;
namespace holy = rules::holy;
namespace forging = rules::forging;

// The rig with a router that holds the crafting rows and nothing else, so other pairs are free for
// a test to add. gtest builds a new fixture for each test, so a row added in one test is not there
// in the next.
struct RouterTest : ServeRig {
  void SetUp() override {
    ServeRig::SetUp();
    router.add(crafting_rows());
  }
  Router router;
};

// Takes the body by value, so the caller's full body stays usable for the later cases of the same
// table. A length above the body's own would pad it instead of cutting it.
core::Bytes cut(core::Bytes b, std::size_t n) {
  b.resize(n);
  return b;
}

// One table across the crafting rows: a body too short, a request out of its stage, one
// away from its NPC (out of reach, or at an NPC that does not offer it, or naming another
// NPC) and a good one, which reaches the library's operation (here its refusal of an empty
// slot or of a character without a trade).
TEST_F(RouterTest, LengthStageAndNpcAreCheckedBeforeTheHandler) {
  // Slots with nothing in them: a request that passes every check is still refused by the
  // operation, which proves the handler was reached while the character's state stays as it was.
  const std::vector<std::int64_t> empty_slots{40, 41};
  const core::Bytes gem =
      gems::request_body(gems::SERVICE_CONVERT, GEM_MASTER, std::vector<std::int64_t>{40});
  // Names the NPC at (6000, 6000), who does offer gems; the session stands at (1650, 1250), so
  // distance is what refuses it, not a missing offer.
  const core::Bytes gem_far =
      gems::request_body(gems::SERVICE_CONVERT, FAR_NPC, std::vector<std::int64_t>{40});
  const core::Bytes roll = holy::request_body(ENCHANTER, 40, empty_slots);
  const core::Bytes craft = forging::request_body(forging::CRAFT, FORGER, 605);
  struct Case {
    const char* name;
    std::uint16_t op, sub;
    core::Bytes body;
    Stage stage;
    std::int64_t talk;
    Routed want;
    std::optional<std::string> text;  // the result's words; nothing: no answer
  };
  // The holy roll names empty slots as well and is refused in the same words, so both served cases
  // share this text.
  const std::string served_gem(accounts::REFUSE_NOT_IN_BAG);
  // Each refused case is wrong in one respect and right in the others, so its outcome points at
  // one check. For example, "gem at the roster" has a whole body and the right NPC, and fails on
  // the stage alone.
  const Case cases[] = {
      {"gem, 19 bytes", gems::OP_STATUS, gems::SUB_GEM_REQUEST, cut(gem, 19), Stage::World, GEM_MASTER,
       Routed::SHORT, "That request does not read."},
      {"gem at the roster", gems::OP_STATUS, gems::SUB_GEM_REQUEST, gem, Stage::Roster, GEM_MASTER,
       Routed::STAGE, std::nullopt},
      {"gem out of reach", gems::OP_STATUS, gems::SUB_GEM_REQUEST, gem_far, Stage::World, FAR_NPC,
       Routed::NPC, std::string(NOT_WORKED_HERE)},
      {"gem naming another NPC", gems::OP_STATUS, gems::SUB_GEM_REQUEST, gem_far, Stage::World, GEM_MASTER,
       Routed::NPC, std::string(NOT_WORKED_HERE)},
      {"gem at the enchanter", gems::OP_STATUS, gems::SUB_GEM_REQUEST, gem, Stage::World, ENCHANTER,
       Routed::NPC, std::string(NOT_WORKED_HERE)},
      {"gem, served", gems::OP_STATUS, gems::SUB_GEM_REQUEST, gem, Stage::World, GEM_MASTER, Routed::SERVED,
       served_gem},
      {"holy, 23 bytes", holy::OP_STATUS, holy::SUB_HOLY_ROLL, cut(roll, 23), Stage::World, ENCHANTER,
       Routed::SHORT, "That request does not read."},
      {"holy in the hello", holy::OP_STATUS, holy::SUB_HOLY_ROLL, roll, Stage::Hello, ENCHANTER,
       Routed::STAGE, std::nullopt},
      {"holy at the gem master", holy::OP_STATUS, holy::SUB_HOLY_ROLL, roll, Stage::World, GEM_MASTER,
       Routed::NPC, std::string(NOT_WORKED_HERE)},
      {"holy, served", holy::OP_STATUS, holy::SUB_HOLY_ROLL, roll, Stage::World, ENCHANTER, Routed::SERVED,
       served_gem},
      {"forge, 11 bytes", forging::OP_QUEST, forging::SUB_FORGE_REQUEST, cut(craft, 11), Stage::World, FORGER,
       Routed::SHORT, "That request does not read."},
      {"forge before the world", forging::OP_QUEST, forging::SUB_FORGE_REQUEST, craft, Stage::Identity,
       FORGER, Routed::STAGE, std::nullopt},
      {"forge talking to nobody far", forging::OP_QUEST, forging::SUB_FORGE_REQUEST,
       forging::request_body(forging::CRAFT, FAR_NPC, 605), Stage::World, FAR_NPC, Routed::NPC,
       std::string(NOT_WORKED_HERE)},
      {"forge, served", forging::OP_QUEST, forging::SUB_FORGE_REQUEST, craft, Stage::World, FORGER,
       Routed::SERVED, std::string(rules::forging::REFUSE_NOT_FORGER)},
  };
  for (const Case& c : cases) {
    session.stage = c.stage;
    session.talk = c.talk;
    // Taken afresh for each case, after the session is set, so the comparison below covers this
    // one request.
    const core::Json before = live();
    Routed why{};
    const auto out = ask(router, c.op, c.sub, c.body, &why);
    EXPECT_EQ(why, c.want) << c.name;
    EXPECT_EQ(live(), before) << c.name << ": nothing moves";
    if (!c.text) {
      // A request out of its stage gets no answer at all, so there is no result to parse and the
      // case ends here.
      EXPECT_TRUE(out.empty()) << c.name;
      continue;
    }
    // Must stop the test on failure, since the next line takes the first answer and an empty list
    // has none.
    ASSERT_EQ(out.size(), 1u) << c.name;
    // One parser reads the results of all three crafts; what differs is the code, which is the
    // forging one for OP_QUEST and the gem one for the rest.
    const auto r = gems::parse_result(out.front().body);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->text, *c.text) << c.name;
    EXPECT_EQ(r->code, c.op == forging::OP_QUEST ? forging::REFUSED : gems::GEM_REFUSED) << c.name;
  }
}

// While npcs.json does not parse, a request the NPC gate checks is refused as one no NPC
// in reach offers, never left unanswered.
TEST_F(RouterTest, ADamagedNpcFileRefusesTheGatedRequests) {
  // Replaces the rig's good NPC file with JSON that breaks off in the middle of an object.
  put("npcs.json", R"({"npcs": [{"id": 342,)");
  // Each request names the NPC the session talks to, from the World stage left by SetUp and in
  // reach. With the rig's own file these would pass the gate, so the damaged file is the sole
  // cause of the refusal.
  const struct {
    const char* name;
    std::uint16_t op, sub;
    core::Bytes body;
    std::int64_t talk;
  } cases[] = {
      {"gem", gems::OP_STATUS, gems::SUB_GEM_REQUEST,
       gems::request_body(gems::SERVICE_CONVERT, GEM_MASTER, std::vector<std::int64_t>{40}), GEM_MASTER},
      {"holy", holy::OP_STATUS, holy::SUB_HOLY_ROLL,
       holy::request_body(ENCHANTER, 40, std::vector<std::int64_t>{41, 42}), ENCHANTER},
      {"forge", forging::OP_QUEST, forging::SUB_FORGE_REQUEST,
       forging::request_body(forging::CRAFT, FORGER, 605), FORGER},
  };
  for (const auto& c : cases) {
    session.talk = c.talk;
    Routed why{};
    const auto out = ask(router, c.op, c.sub, c.body, &why);
    EXPECT_EQ(why, Routed::NPC) << c.name;
    ASSERT_EQ(out.size(), 1u) << c.name;
    const auto r = gems::parse_result(out.front().body);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->text, NOT_WORKED_HERE) << c.name;
  }
}

// Tells two outcomes apart: a pair no row has gives NO_ROW and silence, while a row without a
// serve gives UNSERVED and whatever its refusal returns.
TEST_F(RouterTest, APairWithoutARowIsAnsweredByNothing) {
  Routed why{};
  EXPECT_TRUE(ask(router, 0x07, 0xEE, {}, &why).empty());
  EXPECT_EQ(why, Routed::NO_ROW);
  // A row the family knows and does not serve answers its refusal.
  router.add({Row{.op = 0x07, .sub = 0xEF, .refuse = [](Routed, const Request&) {
                    return std::vector<Answer>{{0x07, 0x44, core::Bytes{1}}};
                  }}});
  const auto out = ask(router, 0x07, 0xEF, {}, &why);
  EXPECT_EQ(why, Routed::UNSERVED);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out.front().sub, 0x44);
}

// A pair can be added once per router. SetUp has already added the crafting rows, so adding them
// again throws.
TEST_F(RouterTest, OneRowAPair) {
  EXPECT_THROW(router.add(crafting_rows()), core::ValueError);
  Router r;
  // A row's shortest body is the protocol table's: no row writes one of its own.
  Row own{.op = forging::OP_QUEST, .sub = proto::SUB_FORGE_RESULT};
  // `add` overwrites this with the protocol table's length for the pair, so the row found below
  // has 16, not 1.
  own.min_body = 1;
  r.add({own});
  EXPECT_EQ(r.find(forging::OP_QUEST, proto::SUB_FORGE_RESULT)->min_body, 16u);
}

// Sends before it throws, so the outbox is not empty when the exception leaves the handler; the
// other order would not show whether the router drops it.
void sends_then_throws(Session&, Context& ctx) {
  ctx.out.send(0x07, 0x01);
  throw core::ValueError("broken");
}

// Puts the outcome's number in the answer's single body byte.
std::vector<Answer> refused_with_why(Routed why, const Request&) {
  return {{0x07, 0x44, core::Bytes{static_cast<std::uint8_t>(why)}}};
}

// The exception does not reach the caller of `dispatch`. Of the two possible answers, 0x01 from
// the handler and 0x44 from the refusal, just 0x44 goes out.
TEST_F(RouterTest, AServeThatThrowsIsAnsweredWithTheRefusal) {
  Router r;
  r.add({Row{0x07, 0xF0, bodiless<sends_then_throws>, Stage::World, refused_with_why}});
  const auto out = ask(r, 0x07, 0xF0, {});
  ASSERT_EQ(out.size(), 1u) << "what the handler sent before it threw does not go";
  EXPECT_EQ(out.front().sub, 0x44);
}

// The requests that the owning program's scripts watch are read once, by their rows: the
// router hands the same reading to the row's serve and to whoever asks `read`.
TEST_F(RouterTest, AWatchedRequestIsReadOnceByItsRow) {
  const Router& all = default_router();
  // QKFrame takes the sub before the op; this helper takes them in the usual order and swaps them,
  // so the cases read like the rows.
  const auto frame = [](std::uint16_t op, std::uint16_t sub, core::Bytes body) {
    return proto::QKFrame(proto::SERVER_ACK, sub, op, body);
  };
  const core::Bytes bank = rules::bank::request_body(rules::bank::ACTION_PUT, 3, 2, {}, {}, true);
  struct Case {
    const char* what;
    proto::QKFrame f;
    Request want;
  };
  // An empty `want` is a default-made Request, meaning nothing was read. The short trade ask has 2
  // bytes where its number needs 4: its row is still found, but the request stays empty.
  const Case cases[] = {
      {"a trade ask", frame(proto::OP_WORLD, proto::SUB_TRADE_ASK, core::ByteWriter().u32(77).take()),
       TradeAsk{77}},
      {"a stall browsed", frame(proto::OP_WORLD, proto::SUB_VENDOR_BROWSE, core::ByteWriter().u32(9).take()),
       StallBrowse{9}},
      {"a talk", frame(proto::OP_QUEST, proto::SUB_TALK, core::ByteWriter().u32(3001).take()), NpcTalk{3001}},
      {"a Guild Bank put", frame(proto::OP_STATUS, proto::SUB_BANK_REQUEST, bank),
       rules::bank::parse_request(core::ByteView(bank))},
      {"a trade ask too short", frame(proto::OP_WORLD, proto::SUB_TRADE_ASK, core::Bytes{1, 2}), {}},
      {"no row", frame(0x7F, 0x7F, core::Bytes(4, 0)), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Incoming in = all.read(c.f);
    EXPECT_EQ(in.row, all.find(c.f.opcode, c.f.subop)) << "the row found is the pair's";
    const Request& got = in.request;
    // Has to stop the test when the alternatives differ, because std::get below would throw on a
    // `want` that holds another type.
    ASSERT_EQ(got.index(), c.want.index());
    std::visit(
        [&](const auto& a) {
          using T = std::decay_t<decltype(a)>;
          const T& want = std::get<T>(c.want);
          // The lambda is compiled for every alternative of Request, and `if constexpr` drops the
          // branches that do not fit, so a type needs no == unless it reaches the last one.
          if constexpr (std::is_same_v<T, Asked>) {
            ADD_FAILURE() << "a watched request is read as one the router names";
          } else if constexpr (std::is_same_v<T, rules::bank::Request>) {
            EXPECT_EQ(std::tuple(a.action, a.a, a.b, a.c), std::tuple(want.action, want.a, want.b, want.c));
          } else {
            EXPECT_TRUE(a == want);
          }
        },
        got);
  }
  // A row that reads nothing (a pair its family knows and does not serve) reads as nothing.
  Router unread;
  unread.add({Row{proto::OP_WORLD, proto::SUB_TRADE_ACTION, NOT_SERVED}});
  const Incoming none = unread.read(frame(proto::OP_WORLD, proto::SUB_TRADE_ACTION, core::Bytes(4, 0)));
  // The row is found although the request is empty, so a caller must test the row, not the
  // request, to learn whether the pair is known.
  EXPECT_EQ(none.row, unread.find(proto::OP_WORLD, proto::SUB_TRADE_ACTION));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(none.request));
  // A row that reads is served with what it read.
  Router r;
  // Static because the row's functions are plain pointers: a lambda that captures cannot become
  // one, while a static local is used without capture.
  static std::uint32_t served = 0;
  // The initialiser runs once per process, so a repeated run would otherwise start with the 12 of
  // the run before.
  served = 0;
  r.add({Row{.op = 0x07,
             .sub = 0xF1,
             .way = {[](core::ByteView b) -> Request { return StallBrowse{core::ByteReader(b).u32()}; },
                     [](Session&, Context&, const Request& q) { served = std::get<StallBrowse>(q).seller; }},
             .stage = Stage::World}});
  (void)ask(r, 0x07, 0xF1, core::ByteWriter().u32(12).take());
  EXPECT_EQ(served, 12u);
  // A reader without a serve is turned down when the row is added, not when a request arrives.
  EXPECT_THROW(
      r.add({Row{.op = 0x07, .sub = 0xF2, .way = {[](core::ByteView) -> Request { return {}; }, nullptr}}}),
      core::ValueError);
}

// A row with an NPC check reads its body once: the check, the handler and the refusal all
// take what the row's reader gave, whether the router reads the frame itself or is handed
// what `read` gave the owning program.
TEST_F(RouterTest, ARowWithAnNpcCheckReadsItsBodyOnce) {
  // The row's own request type, unknown to the router: `read_as` packs it into a Request, and
  // `asked` or `asked_if` takes it out again.
  struct Counted {
    std::int64_t npc = 0;
    std::uint32_t count = 0;
  };
  // `reads` counts calls of the reader and `seen` logs the other steps in the order they run; both
  // are static for the plain functions below and are cleared before each case.
  static int reads = 0;
  static std::vector<std::string> seen;
  // A pair whose shortest body in the protocol table is 8 bytes.
  constexpr std::uint16_t OP = proto::OP_WORLD, SUB = proto::SUB_EVENT_FIGHT;
  Router r;
  r.add({Row{.op = OP,
             .sub = SUB,
             .way = {[](core::ByteView b) -> Request {
                       ++reads;
                       core::ByteReader in(b);
                       Counted q;
                       q.npc = in.u32();
                       q.count = in.u32();
                       return read_as(q);
                     },
                     [](Session&, Context&, const Request& got) {
                       seen.push_back("served " + std::to_string(asked<Counted>(got).count));
                     }},
             .stage = Stage::World,
             .refuse = [](Routed why, const Request& got) -> std::vector<Answer> {
               // The refusal also runs for a body too short to read, when there is no Counted to
               // take, so it asks with `asked_if` and handles null.
               const auto* q = asked_if<Counted>(got);
               seen.push_back(q ? "refusal " + std::to_string(q->count)
                                : std::string("refusal of nothing read"));
               return {{0x07, 0x44, core::Bytes{static_cast<std::uint8_t>(why)}}};
             },
             .npc = [](const Request& got) -> std::optional<NpcAsk> {
               const auto& q = asked<Counted>(got);
               seen.push_back("check " + std::to_string(q.npc));
               // The NPC comes from the body just read, so the gate compares what the client named
               // with whom the session is talking to.
               return NpcAsk{"a counted request", rules::npcgate::Offer("gems"), q.npc};
             }}});
  const auto body = [](std::int64_t npc, std::uint32_t count) {
    return core::ByteWriter().u32(static_cast<std::uint32_t>(npc)).u32(count).take();
  };
  struct Case {
    const char* what;
    core::Bytes body;
    bool handed;  // the owning program read the frame first and hands the reading on
    Routed want;
    int want_reads;
    std::vector<std::string> want_seen;
  };
  const Case cases[] = {
      {"served",
       body(GEM_MASTER, 5),
       false,
       Routed::SERVED,
       1,
       {"check " + std::to_string(GEM_MASTER), "served 5"}},
      {"served, read by the owner first",
       body(GEM_MASTER, 6),
       true,
       Routed::SERVED,
       1,
       {"check " + std::to_string(GEM_MASTER), "served 6"}},
      {"refused at the gate",
       body(ENCHANTER, 7),
       false,
       Routed::NPC,
       1,
       {"check " + std::to_string(ENCHANTER), "refusal 7"}},
      {"refused at the gate, read by the owner first",
       body(ENCHANTER, 8),
       true,
       Routed::NPC,
       1,
       {"check " + std::to_string(ENCHANTER), "refusal 8"}},
      {"too short to read", core::Bytes(7, 0), false, Routed::SHORT, 0, {"refusal of nothing read"}},
  };
  // Stays the same for all cases, so the NPC in the body decides: GEM_MASTER passes and ENCHANTER
  // is refused.
  session.talk = GEM_MASTER;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reads = 0;
    seen.clear();
    const proto::QKFrame f(proto::SERVER_ACK, SUB, OP, c.body);
    // In a handed case `r.read(f)` already brings `reads` to 1, so a dispatch that read the body
    // again would make it 2. `ask` cannot stand in here, as it has no way to pass a reading on.
    const Routed why = c.handed ? r.dispatch(session, *ctx, f, r.read(f)) : r.dispatch(session, *ctx, f);
    // Drops the refusal's answer so the outbox is empty for the next case; the answers themselves
    // are not compared here.
    ctx->out.take();
    EXPECT_EQ(why, c.want);
    // The short body has 7 bytes against the pair's 8, so the length check ends the request before
    // the reader is called and the count stays 0.
    EXPECT_EQ(reads, c.want_reads);
    EXPECT_EQ(seen, c.want_seen);
  }
}

}  // namespace
}  // namespace ks2::server::serve
