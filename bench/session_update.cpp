// Session::update on a burst of pushes: a full bag and its deltas, chat lines and link
// snapshots past their caps (so every line cuts the history and every link evicts the
// oldest), notices, vitals and fight messages. Reports microseconds per frame
// ("us_per_frame") for one session that has been at its caps from the start; and on a
// fight's burst (start, rounds, spectators, end), against keeping the bodies as sent; chat
// lines pushed into a full list against an empty one; and a second of other players'
// presence pushes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "client/net/qkclient.h"
#include "client/net/session.h"
#include "core/log.h"
#include "rules/chat/chat.h"

namespace {

using namespace ks2::client::net;
using namespace ks2::client::net::session;
using ks2::core::Bytes;

// A 64-byte item snapshot as the server sends one behind a chat link.
Bytes item_snapshot() {
  const std::string json = R"({"type": 900, "name": "Oak Staff", "level": 12, "note": "sturdy"})";
  return Bytes(json.begin(), json.end());
}

QKFrame frame(std::uint16_t op, std::uint16_t sub, Bytes body) {
  return QKFrame(SERVER_ACK, sub, op, std::move(body));
}

Bytes bag_body(std::uint32_t slots, std::uint32_t salt) {
  ks2::core::ByteWriter w;
  w.u32(slots);
  for (std::uint32_t i = 0; i < slots; ++i)
    w.u32(i).u32(0).u32(1 + (i + salt) % 99).u32(1000 + i).u32(0).u32(0);
  return w.take();
}

// One burst: a whole bag of 120 slots, 20 deltas, 400 chat lines, 100 links, 10 ticker
// lines and notices, 20 vitals and 20 fight rounds.
std::vector<QKFrame> burst() {
  std::vector<QKFrame> out;
  out.push_back(frame(OP_STATUS, SUB_INVENTORY, bag_body(120, 0)));
  for (std::uint32_t i = 0; i < 20; ++i) out.push_back(frame(OP_STATUS, SUB_INVENTORY_DELTA, bag_body(1, i)));
  for (std::uint32_t i = 0; i < 400; ++i) {
    out.push_back(
        frame(OP_CHAT, SUB_CHAT_LINE,
              ks2::rules::chat::line_body(CHAT_WORLD, 7, "Speaker", "line number " + std::to_string(i))));
    if (i % 4 == 0)
      out.push_back(frame(OP_CHAT, SUB_CHAT_LINK, ks2::rules::chat::link_body(i, 1, item_snapshot())));
  }
  for (std::uint32_t i = 0; i < 10; ++i) {
    out.push_back(frame(OP_CHAT, SUB_CHAT_TICKER, Bytes(40, 'a')));
    out.push_back(frame(OP_CHAT, SUB_CHAT_NOTICE, Bytes(40, 'b')));
  }
  for (std::uint32_t i = 0; i < 20; ++i) {
    out.push_back(frame(OP_VITALS, SUB_VITALS_HP, Bytes{1, 2, 3, 4}));
    out.push_back(frame(OP_ACTION, SUB_FIGHT_ROUND, Bytes(200, 3)));
  }
  return out;
}

void BM_SessionUpdateBurst(benchmark::State& state) {
  ks2::core::log::set_level(spdlog::level::off);
  QKClient offline("127.0.0.1", 1);
  Session s(offline);
  // Fill every capped list first, so the timed bursts run at the caps.
  std::vector<QKFrame> fill;
  for (std::uint32_t i = 0; i < CHAT_MAX_LINES; ++i) {
    fill.push_back(frame(OP_CHAT, SUB_CHAT_LINE, ks2::rules::chat::line_body(CHAT_WORLD, 7, "Filler", "x")));
  }
  for (std::uint32_t i = 0; i < CHAT_LINKS_MAX; ++i) {
    fill.push_back(
        frame(OP_CHAT, SUB_CHAT_LINK, ks2::rules::chat::link_body(100000 + i, 1, item_snapshot())));
  }
  s.update(fill);
  const std::vector<QKFrame> frames = burst();
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    s.update(frames);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    (void)s.poll_fight_events();
    benchmark::DoNotOptimize(s.chat_version);
  }
  const double total = static_cast<double>(state.iterations()) * static_cast<double>(frames.size());
  state.counters["us_per_frame"] = seconds * 1e6 / total;
  state.counters["frames_per_burst"] = static_cast<double>(frames.size());
  state.counters["chat_lines"] = static_cast<double>(s.chat_lines.size());
  state.counters["chat_links"] = static_cast<double>(s.chat_links.size());
}
BENCHMARK(BM_SessionUpdateBurst)->Unit(benchmark::kMillisecond);

// A fight's burst: a start with 20 fighters, 30 round frames of 20 events each (paused
// frames among them), a spectator list and the end. The baseline is keeping each body
// as sent (what the queue held before its entries were read); "read_vs_raw" is the
// ratio of the two.
std::vector<QKFrame> fight_burst() {
  std::vector<QKFrame> out;
  ks2::core::ByteWriter start;
  start.u32(3).u32(20);
  for (std::uint32_t i = 0; i < 20; ++i) {
    start.u32(i).u32(1000 + i).fixed_str("Fighter" + std::to_string(i), 32);
    start.u32(900).u32(1000).u32(12).u32(i % 3).u32(80).u32(50).u32(60).u32(9).u32(1).u32(0);
  }
  out.push_back(frame(OP_ACTION, SUB_FIGHT_START, start.take()));
  for (std::uint32_t round = 1; round <= 30; ++round) {
    ks2::core::ByteWriter w;
    w.u32(round).u32(20);
    for (std::uint32_t e = 0; e < 20; ++e) {
      w.u32(1000 + e).u32(1019 - e).u32(6).u32(120).u32(0).u32(500).u32(12).u16(0).u16(0);
    }
    w.u32(round % 3 == 0 ? ROUND_WAIT : ROUND_DONE).u32(round % 3 == 0 ? 1005 : 0).u32(round % 3);
    out.push_back(frame(OP_ACTION, SUB_FIGHT_ROUND, w.take()));
  }
  ks2::core::ByteWriter watchers;
  watchers.u32(8);
  for (std::uint32_t i = 0; i < 8; ++i) watchers.u32(2000 + i).u32(12).u32(0).fixed_str("Watcher", 32);
  out.push_back(frame(OP_ACTION, SUB_FIGHT_WATCHERS, watchers.take()));
  ks2::core::ByteWriter end;
  for (std::uint32_t i = 0; i < 16; ++i) end.u32(i);
  out.push_back(frame(OP_ACTION, SUB_FIGHT_END, end.take()));
  return out;
}

void BM_SessionUpdateFight(benchmark::State& state) {
  ks2::core::log::set_level(spdlog::level::off);
  QKClient offline("127.0.0.1", 1);
  Session s(offline);
  const std::vector<QKFrame> frames = fight_burst();
  double read_seconds = 0;
  double raw_seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    s.update(frames);
    read_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(s.poll_fight_events());

    start = std::chrono::steady_clock::now();
    std::vector<Bytes> raw;
    raw.reserve(frames.size());
    for (const QKFrame& f : frames) raw.push_back(f.body);
    benchmark::DoNotOptimize(raw.data());
    raw_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double total = static_cast<double>(state.iterations()) * static_cast<double>(frames.size());
  state.counters["us_per_frame"] = read_seconds * 1e6 / total;
  state.counters["read_vs_raw"] = raw_seconds > 0 ? read_seconds / raw_seconds : 0;
}
BENCHMARK(BM_SessionUpdateFight)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// Chat lines pushed into a session whose list is at its cap (every line drops the
// oldest) next to one whose list is empty, alternating inside each iteration. "ratio" is
// the full list's time per line over the empty one's: 1 when a line costs the same however
// full the list is (lower is better).
void BM_ChatLineFullVsEmpty(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  ks2::core::log::set_level(spdlog::level::off);
  QKClient offline("127.0.0.1", 1);
  Session full(offline);
  Session empty(offline);
  std::vector<QKFrame> fill;
  for (std::uint32_t i = 0; i < CHAT_MAX_LINES; ++i) {
    fill.push_back(frame(OP_CHAT, SUB_CHAT_LINE, ks2::rules::chat::line_body(CHAT_WORLD, 7, "Filler", "x")));
  }
  full.update(fill);
  std::vector<QKFrame> lines;
  for (std::uint32_t i = 0; i < 200; ++i) {
    lines.push_back(
        frame(OP_CHAT, SUB_CHAT_LINE,
              ks2::rules::chat::line_body(CHAT_WORLD, 7, "Speaker", "line number " + std::to_string(i))));
  }
  Clock::duration at_cap{}, from_empty{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    full.update(lines);
    const auto t1 = Clock::now();
    empty.update(lines);
    const auto t2 = Clock::now();
    at_cap += t1 - t0;
    from_empty += t2 - t1;
    state.PauseTiming();
    empty.chat_lines.take_all();
    state.ResumeTiming();
  }
  state.counters["lines_held"] = static_cast<double>(full.chat_lines.size());
  state.counters["ratio"] =
      static_cast<double>(at_cap.count()) / static_cast<double>(std::max<Clock::rep>(1, from_empty.count()));
}
BENCHMARK(BM_ChatLineFullVsEmpty)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// One second's worth of other players on a busy map: 1,000 presence pushes, 200 players
// each reported five times as they walk (whole 156-byte records with names, guilds and
// shops), and the gone pushes of 20 of them. "budget_share" is the time of the second's
// pushes over one second of the main loop (lower is better); "read_vs_raw" compares it
// with keeping each body as sent under its id, in the same iteration.
std::vector<QKFrame> presence_second() {
  std::vector<QKFrame> out;
  for (std::uint32_t step = 0; step < 5; ++step) {
    for (std::uint32_t id = 1; id <= 200; ++id) {
      ks2::core::ByteWriter w;
      w.u32(id).u32(3).u32(100 + step * 4).u32(200 + id).u32(41).u32(12).u32(1).u32(id % 3);
      w.u32(id / 5).u32(2).u32(1).u32(0);
      w.fixed_str("Walker" + std::to_string(id), 16).u32(55).u32(9).fixed_str("Fenwick Guild", 16);
      w.u32(203).u32(2).fixed_str("Pip", 16).fixed_str("Rook", 16).u32(1).fixed_str("Wares", 24);
      out.push_back(frame(OP_WORLD, SUB_PLAYER_HERE, w.take()));
    }
  }
  for (std::uint32_t id = 181; id <= 200; ++id) {
    out.push_back(frame(OP_WORLD, SUB_PLAYER_GONE, Bytes{static_cast<std::uint8_t>(id), 0, 0, 0}));
  }
  return out;
}

void BM_PresencePushes(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  ks2::core::log::set_level(spdlog::level::off);
  QKClient offline("127.0.0.1", 1);
  Session s(offline);
  const std::vector<QKFrame> frames = presence_second();
  Clock::duration read{}, raw{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    s.update(frames);
    const auto t1 = Clock::now();
    std::map<std::uint32_t, Bytes> kept;
    for (const QKFrame& f : frames) {
      const std::uint32_t id = ks2::core::load_u32(f.body.data());
      if (f.subop == SUB_PLAYER_HERE) {
        kept[id] = f.body;
      } else {
        kept.erase(id);
      }
    }
    benchmark::DoNotOptimize(kept.size());
    const auto t2 = Clock::now();
    read += t1 - t0;
    raw += t2 - t1;
    benchmark::DoNotOptimize(s.players_version);
    state.PauseTiming();
    s.forget_players();
    state.ResumeTiming();
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["budget_share"] = std::chrono::duration<double>(read).count() / iterations;
  state.counters["read_vs_raw"] =
      static_cast<double>(read.count()) / static_cast<double>(std::max<Clock::rep>(1, raw.count()));
  state.counters["players"] = static_cast<double>(s.players.size());
}
BENCHMARK(BM_PresencePushes)->Unit(benchmark::kMicrosecond);

}  // namespace
