// The battle's sound cues: the length of generated RIFF/WAVE blobs read off their chunk
// headers (the 10-second cap included), and the swing, item and cast chains queued on the
// scene clock and played, in order, through the recording outlet as the clock is stepped.
#include <gtest/gtest.h>

#include <cmath>

#include "client/world/battle/effects.h"
#include "client/world/battle/skill_fx_tuning.h"
#include "core/files.h"
#include "tests/client/world/battle/battle_fixture.h"

namespace ks2::client::world::battle {
namespace {

using namespace test_fixture;

// Shifting out one byte at a time gives little-endian order on any host: 44100 is 0xAC44 and
// becomes 44 AC 00 00.
std::string u32le(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}
// The declared size is separate from the body, so a case can claim more bytes than it holds. An
// odd body gets a pad byte that the size does not count: "abc" declares 3 and takes 8 + 3 + 1 = 12
// bytes.
std::string chunk(std::string_view id, std::uint32_t declared, std::string body) {
  return std::string(id) + u32le(declared) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}
// The rate goes in twice, as samples and as bytes a second, so a blob's length is its data size
// divided by rate. The explicit lengths of 4 are needed because the literals contain zero bytes,
// where a plain string would end.
std::string fmt(std::uint32_t rate) {
  std::string body =
      std::string("\x01\x00\x01\x00", 4) + u32le(rate) + u32le(rate) + std::string("\x01\x00\x08\x00", 4);
  return chunk("fmt ", 16, body);
}
// The outer size counts the four letters of the form as well as the chunks.
std::string riff(const std::string& chunks, std::string_view form = "WAVE") {
  return "RIFF" + u32le(static_cast<std::uint32_t>(4 + chunks.size())) + std::string(form) + chunks;
}
// A plain PCM blob of `seconds` at 1000 bytes a second (its samples really there).
std::string wav(double seconds) {
  const auto n = static_cast<std::uint32_t>(std::lround(seconds * 1000));
  return riff(fmt(1000) + chunk("data", n, std::string(n, '\x80')));
}

TEST(WaveSeconds, ChunkWalks) {
  struct Case {
    const char* name;
    std::string blob;
    double seconds;
  };
  // 22050 bytes at 44100 a second make the 0.5 seconds that most cases expect.
  const std::string data = chunk("data", 22050, std::string(22050, '\0'));
  // A result of 0.0 stands for a length that could not be worked out, and the format must come
  // before the data. In the case with two data chunks the first gives 500 / 1000 = 0.5, while the
  // second would give 22.05 and be capped.
  const std::vector<Case> cases{
      {"plain 44-byte header", riff(fmt(44100) + data), 0.5},
      {"odd chunk and its pad byte", riff(fmt(44100) + chunk("LIST", 3, "abc") + data), 0.5},
      {"padded format chunk",
       riff(chunk("fmt ", 18,
                  std::string("\x01\x00\x01\x00", 4) + u32le(44100) + u32le(44100) + std::string(6, '\0')) +
            data),
       0.5},
      {"no WAVE form: the header is not read", riff(fmt(44100) + data, "XXXX"), 0.5},
      {"cut short: the declared size counts", riff(fmt(44100) + chunk("data", 22050, "")), 0.5},
      {"two data chunks: the first", riff(fmt(1000) + chunk("data", 500, std::string(500, '\0')) + data),
       0.5},
      {"data before fmt", riff(data + fmt(44100)), 0.0},
      {"byte rate 0", riff(fmt(0) + data), 0.0},
      {"no data chunk", riff(fmt(44100)), 0.0},
      {"tiny", std::string("RIFF\x04\0\0\0WAVEfmt", 15), 0.0},
      {"empty", "", 0.0},
      {"cut inside the byte rate", riff("fmt " + u32le(16) + std::string("\x01\x00\x01\x00\x44", 5)), 0.0},
      {"4 GB declared: capped", riff(fmt(44100) + "data" + u32le(0xFFFFFFFFu)), WAVE_SECONDS_MAX},
      {"a 4 GB chunk before data is walked in 64 bits", riff(fmt(44100) + "JUNK" + u32le(0xFFFFFFFFu) + data),
       0.0},
  };
  // In the last case 32-bit arithmetic would wrap: 8 header bytes + 0xFFFFFFFF + 1 pad byte comes
  // to 8, exactly where the real data chunk starts, and 0.5 would come out in place of 0.0.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(_wave_seconds(c.blob), c.seconds) << c.name;
}

// Arms the sound chains through the scene's internals and compares what is queued. Both units are
// looked up in the scene made for the case, and the cast table comes from that case's own file.
class SoundCues : public BattleFixture {
 protected:
  void SetUp() override {
    s = scene();
    skill_fx::set_fx_file(dir.path() / "skill_fx.json");
    hero = probe(*s)._unit_by_id(ME);
    monster = probe(*s)._unit_by_id(900);
    // A fatal failure here skips the test body, so the cases can dereference both units and their
    // sprites without checking.
    ASSERT_TRUE(hero && hero->sprite && monster && monster->sprite);
  }
  // The type of the number decides its meaning: an int such as 2 is a frame, a double such as 0.35
  // is seconds, and NoCue leaves the place to the chain.
  SoundCue cue(Cue c, const std::string& name, double seconds) {
    return {c, name, std::make_shared<const std::string>(wav(seconds))};
  }
  // The due times queued, relative to the clock at arming.
  std::vector<std::pair<std::string, double>> events() const {
    std::vector<std::pair<std::string, double>> out;
    for (const TimedSound& t : probe(*s)._pending_sounds())
      out.emplace_back(t.key, t.due - probe(*s)._clock());
    return out;
  }
  void expect(const std::vector<std::pair<std::string, double>>& want) const {
    const auto got = events();
    // Must be fatal, as the loop indexes got by the size of want.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i].first, want[i].first) << i;
      EXPECT_NEAR(got[i].second, want[i].second, 1e-9) << want[i].first;
    }
  }
  // Replaces the whole file, leaving json as the cue row for key 3. The invalidate makes sure the
  // new table is read even when a test writes several in quick succession.
  void cast_table(const std::string& json) {
    core::write_atomic(dir.path() / "skill_fx.json", R"({"cast_cues": {"3": )" + json + "}}");
    skill_fx::invalidate();
  }
  std::unique_ptr<BattleScene> s;
  Unit* hero = nullptr;
  Unit* monster = nullptr;
};

TEST_F(SoundCues, SwingChains) {
  BattleSprite& spr = *monster->sprite;
  const double impact = _impact_time(spr);
  // Frames in cues count from 1 and frame_start counts from 0, so index 1 is where frame 2 begins.
  const double f2 = spr.frame_start(spr.attack, 1, "attack");
  struct Case {
    const char* name;
    std::vector<std::pair<Cue, double>> wavs;
    std::vector<double> at;
  };
  // A cue with no number starts when the blob before it ends, or on the impact if it is first.
  // With a cue at 0.35 lasting 0.1, the next starts at 0.45.
  const std::vector<Case> cases{
      {"two unnumbered: on the impact, then chained",
       {{NoCue{}, 0.3}, {NoCue{}, 0.2}},
       {impact, impact + 0.3}},
      {"frame 1 then unnumbered: chained after the frame's blob", {{1, 0.25}, {NoCue{}, 0.1}}, {0.0, 0.25}},
      {"frame 0 counts as unnumbered", {{0, 0.1}}, {impact}},
      {"frame 2 on its frame as the swing plays", {{2, 0.1}, {NoCue{}, 0.1}}, {f2, f2 + 0.1}},
      {"seconds", {{0.35, 0.1}, {NoCue{}, 0.1}}, {0.35, 0.45}},
      {"the same blob twice plays twice", {{NoCue{}, 0.2}, {NoCue{}, 0.2}}, {impact, impact + 0.2}},
  };
  for (const Case& c : cases) {
    // The cases share one scene and one sprite, so what the last one queued and listed has to go
    // first.
    probe(*s)._pending_sounds().clear();
    spr.attack_wavs.clear();
    std::vector<std::pair<std::string, double>> want;
    for (std::size_t i = 0; i < c.wavs.size(); ++i) {
      spr.attack_wavs.push_back(cue(c.wavs[i].first, "swing" + std::to_string(i), c.wavs[i].second));
      want.emplace_back("swing" + std::to_string(i), c.at[i]);
    }
    // The table gives times in cue order, but the queue is held in order of due time. The stable
    // sort keeps cues with equal times in the order they were listed.
    std::stable_sort(want.begin(), want.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    probe(*s)._arm_swing_sounds(monster);
    SCOPED_TRACE(c.name);
    expect(want);
  }
}

TEST_F(SoundCues, ItemChains) {
  BattleSprite& spr = *hero->sprite;
  spr.item_wavs = {cue(3, "three", 0.2), cue(1, "one", 0.1), cue(NoCue{}, "none", 0.1)};
  spr.bound = false;
  probe(*s)._arm_item_sounds(hero);
  // When the sprite is not bound, the frame numbers only set the order: 1, then 3, then the
  // unnumbered one, each starting as the last ends (0.1, then 0.1 + 0.2 = 0.3).
  expect({{"one", 0.0}, {"three", 0.1}, {"none", 0.3}});
  probe(*s)._pending_sounds().clear();
  spr.bound = true;
  probe(*s)._arm_item_sounds(hero);
  // When bound, the listed order stands, so "three" plays first and moves "one" to 0.2.
  expect({{"three", 0.0}, {"one", 0.2}, {"none", 0.3}});
  probe(*s)._pending_sounds().clear();
  spr.item_wavs = {cue(NoCue{}, "a", 0.5), cue(1.2, "b", 0.3), cue(NoCue{}, "c", 0.1)};
  probe(*s)._arm_item_sounds(hero);
  // A cue in seconds keeps its own time and does not wait for the chain: "b" starts at 1.2 though
  // "a" ended at 0.5, and "c" follows at 1.2 + 0.3.
  expect({{"a", 0.0}, {"b", 1.2}, {"c", 1.5}});
}

TEST_F(SoundCues, CastTables) {
  BattleSprite& spr = *hero->sprite;
  spr.bound = false;
  const double end = spr.cast_duration();
  // A cast without length would make the scaling at the end of this test meaningless.
  ASSERT_GT(end, 0.0);
  spr.wavs_by_label = {{"mc3-1", {"named", std::make_shared<const std::string>(wav(0.1))}}};
  spr.cast_wavs = {cue(NoCue{}, "c1", 0.01), cue(NoCue{}, "c2", 0.01), cue(NoCue{}, "c3", 0.01),
                   cue(NoCue{}, "c4", 0.01)};

  cast_table(R"([0.0, {"at": 0.05, "blob": "MC3_1"}, 0.3])");
  probe(*s)._arm_cast_sounds(hero);
  // The label matches despite its capitals and underscore. Once a row names a blob, the rows
  // without one queue nothing, and the sprite's own cast_wavs are not used.
  expect({{"named", std::max(0.0, spr._retime_cue(0.05))}});

  probe(*s)._pending_sounds().clear();
  cast_table(R"([{"at": 0.05, "blob": "missing"}])");
  probe(*s)._arm_cast_sounds(hero);
  // A name that is not found leaves the cast silent instead of falling back to cast_wavs.
  expect({});

  // Two unlabelled rows over four blobs: the rest chain after them.
  probe(*s)._pending_sounds().clear();
  cast_table("[0.0, 0.02]");
  probe(*s)._arm_cast_sounds(hero);
  const double r0 = std::max(0.0, spr._retime_cue(0.0));
  const double r1 = std::max(0.0, spr._retime_cue(0.02));
  expect({{"c1", r0}, {"c2", r1}, {"c3", r1 + 0.01}, {"c4", r1 + 0.02}});

  // The same chain pushed past the bank's end is scaled onto it.
  probe(*s)._pending_sounds().clear();
  spr.cast_wavs = {cue(NoCue{}, "c1", end), cue(NoCue{}, "c2", end), cue(NoCue{}, "c3", 0.01)};
  cast_table("[0.0]");
  probe(*s)._arm_cast_sounds(hero);
  // Unscaled, the three would start at r0, r0 + end and r0 + 2 * end. Multiplying by k puts the
  // last start on the end of the cast and keeps the proportions between them.
  const double k = end / (r0 + 2 * end);
  expect({{"c1", r0 * k}, {"c2", (r0 + end) * k}, {"c3", end}});
}

TEST_F(SoundCues, FittingAChain) {
  const double end = hero->sprite->cast_duration();
  const auto fit = [&](std::vector<double> at) {
    std::vector<CastCue> c;
    for (double a : at) c.push_back({a, "k", nullptr});
    std::vector<double> out;
    for (const CastCue& x : probe(*s)._fit_cast_chain(hero, c)) out.push_back(x.at);
    return out;
  };
  EXPECT_EQ(fit({end * 5}), (std::vector<double>{end * 5})) << "one cue is never scaled";
  EXPECT_EQ(fit({0.0, end * 2}), (std::vector<double>{0.0, end}));
  // The factor comes from the last cue listed: 2 * end must become end, so all are halved and the
  // first still lies past the end. If the last listed is within the cast, as in the next check,
  // nothing is scaled.
  EXPECT_EQ(fit({end * 3, end * 2}), (std::vector<double>{end * 1.5, end}))
      << "the last listed, not the latest";
  EXPECT_EQ(fit({end * 3, end / 2}), (std::vector<double>{end * 3, end / 2}))
      << "the last listed, not the latest";
  EXPECT_EQ(fit({0.0, end / 2}), (std::vector<double>{0.0, end / 2}));
}

TEST_F(SoundCues, AMonsterCastPlaysLikeAStretchedSwing) {
  BattleSprite& spr = *monster->sprite;
  // The timing below holds only for a monster whose cast uses the same bank as its attack.
  ASSERT_EQ(spr.cast, spr.attack);
  const double k = spr.cast_duration() / (spr.attack_duration() != 0.0 ? spr.attack_duration() : 1.0);
  // The impact is a fixed share of the cast, but no later than the start of the frame at index
  // IMPACT_CAP_FRAMES.
  const double impact =
      std::min(spr.cast_duration() * IMPACT_AT, spr.frame_start(spr.cast, IMPACT_CAP_FRAMES, "cast"));
  spr.cast_wavs = {cue(NoCue{}, "first", 0.01), cue(0.01, "timed", 0.01)};
  probe(*s)._arm_cast_sounds(monster);
  // The untimed cue lands on the impact, while the one in seconds is stretched by k like the
  // swing. Which comes first depends on the sprite's lengths, hence the sort.
  std::vector<std::pair<std::string, double>> want{{"first", impact}, {"timed", 0.01 * k}};
  std::stable_sort(want.begin(), want.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });
  expect(want);
}

TEST_F(SoundCues, TheQueuePlaysInOrderOnTheClock) {
  // The blobs may be null because the recording outlet is checked by key alone.
  probe(*s)._queue_sounds({{0.2, "late", nullptr}, {0.0, "now", nullptr}, {0.2, "late2", nullptr}});
  probe(*s)._queue_sounds({{0.2, "later-queued", nullptr}, {0.0, "now2", nullptr}});
  EXPECT_TRUE(rec.sounds.empty());
  // Queueing plays nothing by itself; a step of zero is enough to release what is already due.
  s->update(0.0);
  EXPECT_EQ(rec.sounds, (std::vector<std::string>{"now", "now2"}));
  s->update(0.1);
  EXPECT_EQ(rec.sounds.size(), 2u);
  s->update(0.1);
  // Cues due at the same time play in the order they were queued, across both calls, so
  // "later-queued" comes after "late2".
  EXPECT_EQ(rec.sounds, (std::vector<std::string>{"now", "now2", "late", "late2", "later-queued"}));
  EXPECT_TRUE(probe(*s)._pending_sounds().empty());
}

}  // namespace
}  // namespace ks2::client::world::battle
