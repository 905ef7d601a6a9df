#include "rules/npcsync.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "core/crypto.h"
#include "core/error.h"

namespace ks2::rules::npcsync {
namespace {

using core::Bytes;
using Kind = Assembler::Result::Kind;

Bytes bytes(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

// Bytes that do not compress: the stream is a little longer than the file.
std::string noise(std::size_t n, unsigned seed = 1) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// A file whose zlib stream (level 9) is exactly `stream_len` bytes long.
std::string file_with_stream_length(std::size_t stream_len) {
  for (std::size_t n = stream_len - 64; n < stream_len; ++n) {
    std::string raw = noise(n, 7);
    uLongf len = compressBound(static_cast<uLong>(n));
    std::string out(len, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(raw.data()), n, 9);
    if (len == stream_len) return raw;
  }
  ADD_FAILURE() << "no file with a stream of " << stream_len << " bytes";
  return "";
}

Bytes head(std::uint16_t part, std::uint16_t parts, const std::string& raw_digest) {
  core::ByteWriter w;
  w.u16(part).u16(parts).bytes(raw_digest);
  return w.take();
}

TEST(NpcSyncWire, ServedNames) {
  for (auto name : FILES) EXPECT_TRUE(served(name));
  EXPECT_TRUE(served("lang/es/npcs.json"));
  EXPECT_TRUE(served("lang/zh/titles.json"));
  for (auto name :
       {"npcs.json", "items.json", "lang/en/npcs.json", "../skill_fx.json", "", "lang/es/x.json"}) {
    EXPECT_FALSE(served(name)) << name;
  }
}

TEST(NpcSyncWire, HaveBodies) {
  const std::string d = digest("abc");
  EXPECT_EQ(d, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_TRUE(have_body("").empty());
  EXPECT_EQ(have_body(d), bytes(d));
  EXPECT_EQ(have_body(d + "extra"), bytes(d));
  EXPECT_EQ(have_body("\xc3\xa9"
                      "ab"),
            bytes("ab"));
  EXPECT_EQ(parse_have({}), "");
  EXPECT_EQ(parse_have(have_body(d)), d);

  std::string upper = d;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  EXPECT_EQ(parse_have(bytes(" " + upper + "\r\n")), d);
  EXPECT_EQ(parse_have(bytes(d.substr(1))), "");
  EXPECT_EQ(parse_have(bytes(d + "0")), "");
  EXPECT_EQ(parse_have(bytes("g" + d.substr(1))), "");
}

TEST(NpcSyncWire, HaveFileBodies) {
  const std::string d = digest("x");
  const Bytes body = have_file_body("status_fx.json", d);
  EXPECT_EQ(body[0], 14);
  EXPECT_EQ(parse_have_file(body), std::make_pair(std::string("status_fx.json"), d));
  EXPECT_EQ(parse_have_file(have_file_body("lang/es/npcs.json", "")),
            std::make_pair(std::string("lang/es/npcs.json"), std::string()));
  const std::pair<std::string, std::string> none;
  EXPECT_EQ(parse_have_file({}), none);
  EXPECT_EQ(parse_have_file(have_file_body("items.json", d)), none);
  EXPECT_EQ(parse_have_file(have_file_body("lang/en/npcs.json", d)), none);
  // A length byte longer than the body gives the shorter name.
  Bytes cut = {200};
  for (char c : std::string("skill_fx.json")) cut.push_back(static_cast<std::uint8_t>(c));
  EXPECT_EQ(parse_have_file(cut).first, "skill_fx.json");

  EXPECT_THROW(have_file_body(std::string(256, 'a'), ""), core::ValueError);
  EXPECT_THROW(have_file_body("caf\xc3\xa9", ""), core::ValueError);
}

TEST(NpcSyncWire, CurrentAnswerIsOneHead) {
  const auto bodies = data_bodies("hello", true);
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0], head(0, 0, core::crypto::sha256("hello")));
  Assembler a;
  const auto r = a.feed(bodies[0]);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, Kind::Current);
  EXPECT_EQ(r->value, digest("hello"));

  const auto files = file_bodies("anim_speed.json", "hello", true);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].size(), 1 + 15 + HEAD_LEN);
  const auto [name, data] = split_file(files[0]);
  EXPECT_EQ(name, "anim_speed.json");
  EXPECT_EQ(data, bodies[0]);
  EXPECT_EQ(split_file(file_bodies("lang/es/items.json", "hi", false)[0]).first, "lang/es/items.json");
  EXPECT_EQ(split_file({}).first, "");
}

TEST(NpcSyncWire, ThreePartsInAnyOrderRebuildTheFile) {
  testing::clear_packed();
  const std::string raw = file_with_stream_length(2 * CHUNK + 1);
  const auto bodies = data_bodies(raw, false);
  ASSERT_EQ(bodies.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(core::load_u16(bodies[i].data()), i);
    EXPECT_EQ(core::load_u16(bodies[i].data() + 2), 3);
  }
  EXPECT_EQ(bodies[0].size() - HEAD_LEN, CHUNK);
  EXPECT_EQ(bodies[1].size() - HEAD_LEN, CHUNK);
  EXPECT_EQ(bodies[2].size() - HEAD_LEN, 1u);

  std::vector<int> order = {0, 1, 2};
  do {
    Assembler a;
    EXPECT_FALSE(a.feed(bodies[order[0]]));
    EXPECT_FALSE(a.feed(bodies[order[1]]));
    const auto r = a.feed(bodies[order[2]]);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, Kind::File);
    EXPECT_EQ(r->value, raw);
    EXPECT_EQ(a.held_parts(), 0u);
  } while (std::next_permutation(order.begin(), order.end()));

  // A part fed twice counts once.
  Assembler a;
  EXPECT_FALSE(a.feed(bodies[2]));
  EXPECT_FALSE(a.feed(bodies[2]));
  EXPECT_FALSE(a.feed(bodies[0]));
  const auto r = a.feed(bodies[1]);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->value, raw);
}

TEST(NpcSyncWire, SetsThatDoNotAddUpAreDropped) {
  const std::string raw = "{\"npcs\": []}";
  const std::string d = core::crypto::sha256(raw);
  const auto good = data_bodies(raw, false);
  ASSERT_EQ(good.size(), 1u);
  const Bytes data(good[0].begin() + HEAD_LEN, good[0].end());
  const auto with = [&](std::uint16_t part, std::uint16_t parts, const std::string& dg, const Bytes& tail) {
    Bytes b = head(part, parts, dg);
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  Assembler a;
  // Short bodies are ignored and keep what was collected.
  EXPECT_FALSE(a.feed(with(1, 3, d, data)));
  EXPECT_FALSE(a.feed(Bytes(35, 0)));
  EXPECT_EQ(a.held_parts(), 1u);
  // Parts 1, 2, 3 of a set of 3: the third completes the count, part 0 is missing.
  EXPECT_FALSE(a.feed(with(2, 3, d, data)));
  EXPECT_FALSE(a.feed(with(3, 3, d, data)));
  EXPECT_EQ(a.held_parts(), 0u);
  // A current answer in the middle of a collection empties it.
  EXPECT_FALSE(a.feed(with(0, 2, d, data)));
  EXPECT_EQ(a.feed(head(0, 0, d))->kind, Kind::Current);
  EXPECT_EQ(a.held_parts(), 0u);
  // The wrong digest, or a stream that does not inflate: nothing, and empty again.
  EXPECT_FALSE(a.feed(with(0, 1, core::crypto::sha256("other"), data)));
  EXPECT_FALSE(a.feed(with(0, 1, d, Bytes{1, 2, 3, 4})));
  Bytes truncated(data.begin(), data.end() - 3);
  EXPECT_FALSE(a.feed(with(0, 1, d, truncated)));
  EXPECT_EQ(a.held_parts(), 0u);
  EXPECT_EQ(a.feed(good[0])->value, raw);
}

// Each set the assembler drops without a file says why, once: a digest that does not match,
// a stream that does not inflate, a part missing, a part past the bound, more than the
// budget; a set still collecting, a current answer and a file say nothing.
TEST(NpcSyncWire, EachDroppedSetSaysWhyOnce) {
  const std::string raw = "{\"npcs\": []}";
  const std::string d = core::crypto::sha256(raw);
  const auto good = data_bodies(raw, false);
  const Bytes data(good[0].begin() + HEAD_LEN, good[0].end());
  const auto with = [&](std::uint16_t part, std::uint16_t parts, const std::string& dg, const Bytes& tail) {
    Bytes b = head(part, parts, dg);
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  Bytes big = head(0, MAX_PARTS, d);
  big.resize(HEAD_LEN + 65000, 0xAA);
  const struct Case {
    const char* name;
    std::vector<Bytes> bodies;
    std::optional<std::string> why;
  } cases[] = {
      {"a file", {good[0]}, std::nullopt},
      {"a current answer", {head(0, 0, d)}, std::nullopt},
      {"a set still collecting", {with(1, 3, d, data)}, std::nullopt},
      {"the wrong digest", {with(0, 1, core::crypto::sha256("other"), data)}, "its digest does not match"},
      {"a stream that does not inflate",
       {with(0, 1, d, Bytes{1, 2, 3, 4})},
       "it does not inflate within 64 MiB"},
      {"parts past the last",
       {with(1, 2, d, data), with(2, 2, d, data)},
       "part 0 of 2 is missing (parts past the last came instead)"},
      {"a part past the bound",
       {head(MAX_PARTS, 2, d)},
       "part 1024 of 2 is past the 1024 parts a file may have"},
      {"more than the budget", std::vector<Bytes>(MAX_PACKED / 65000 + 1, big),
       "its parts pass the 32 MiB the sync holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Assembler a;
    std::uint16_t n = 0;
    for (Bytes b : c.bodies) {
      if (c.bodies.size() > 2) {  // the budget's parts, each a number of its own
        b[0] = static_cast<std::uint8_t>(n);
        b[1] = static_cast<std::uint8_t>(n >> 8);
        ++n;
      }
      a.feed(b);
    }
    EXPECT_EQ(a.take_refusal(), c.why);
    EXPECT_EQ(a.take_refusal(), std::nullopt) << "said once";
  }
}

TEST(NpcSyncWire, AssemblerCapsWhatAHostileServerCanMakeItHold) {
  Assembler a;
  const std::string d(32, '\0');
  // Part numbers and counts beyond the cap are refused outright.
  EXPECT_FALSE(a.feed(head(0, MAX_PARTS + 1, d)));
  EXPECT_FALSE(a.feed(head(MAX_PARTS, 2, d)));
  EXPECT_EQ(a.held_parts(), 0u);
  // Collected data beyond MAX_PACKED drops the collection.
  Bytes big = head(0, MAX_PARTS, d);
  big.resize(HEAD_LEN + 65000, 0xAA);
  std::size_t fed = 0;
  for (std::uint16_t i = 0; fed + 65000 <= MAX_PACKED; ++i, fed += 65000) {
    big[0] = static_cast<std::uint8_t>(i);
    big[1] = static_cast<std::uint8_t>(i >> 8);
    EXPECT_FALSE(a.feed(big));
  }
  EXPECT_GT(a.held_bytes(), MAX_PACKED - 65000);
  big[0] = 0xFF;
  big[1] = 0x03;
  EXPECT_FALSE(a.feed(big));
  EXPECT_EQ(a.held_parts(), 0u);
  EXPECT_EQ(a.held_bytes(), 0u);

  // A small stream that would inflate beyond MAX_FILE is refused.
  const auto feed_all = [](const std::string& raw) {
    uLongf len = compressBound(static_cast<uLong>(raw.size()));
    std::string stream(len, '\0');
    compress2(reinterpret_cast<Bytef*>(stream.data()), &len, reinterpret_cast<const Bytef*>(raw.data()),
              raw.size(), 1);
    stream.resize(len);
    const std::string dg = core::crypto::sha256(raw);
    const std::size_t parts = (stream.size() + CHUNK - 1) / CHUNK;
    Assembler b;
    std::optional<Assembler::Result> r;
    for (std::size_t i = 0; i < parts; ++i) {
      Bytes body = head(static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(parts), dg);
      const std::string_view slice = std::string_view(stream).substr(i * CHUNK, CHUNK);
      body.insert(body.end(), slice.begin(), slice.end());
      r = b.feed(body);
    }
    return r;
  };
  EXPECT_FALSE(feed_all(std::string(MAX_FILE + 1, 'a')));
  const auto r = feed_all(std::string(MAX_FILE, 'a'));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->value.size(), MAX_FILE);
}

// Many names at once cannot hold more than one budget between them.
TEST(NpcSyncWire, AssemblersOfOneConnectionShareOneBudget) {
  auto budget = std::make_shared<SharedBudget>();
  const std::string d(32, '\0');
  Bytes big = head(0, MAX_PARTS, d);
  big.resize(HEAD_LEN + 65000, 0xAA);
  std::vector<Assembler> names;
  for (int n = 0; n < 8; ++n) names.emplace_back(budget);
  const std::size_t per_name = MAX_PACKED / 8 / 65000 + 2;  // together past the budget
  std::size_t held = 0;
  for (Assembler& a : names) {
    for (std::uint16_t i = 0; i < per_name; ++i) {
      big[0] = static_cast<std::uint8_t>(i);
      big[1] = static_cast<std::uint8_t>(i >> 8);
      EXPECT_FALSE(a.feed(big));
    }
  }
  for (const Assembler& a : names) held += a.held_bytes();
  EXPECT_EQ(held, budget->held);
  EXPECT_LE(budget->held, MAX_PACKED);
  names.clear();  // what they held goes back to the budget
  EXPECT_EQ(budget->held, 0u);
}

// A stream inflates about a thousand times its size: the assemblers of one connection
// inflate MAX_OUTPUT in all, whether one answer comes again and again or many names come
// once each; an assembler of another connection starts afresh.
TEST(NpcSyncWire, OneConnectionInflatesAtMostMaxOutputInAll) {
  const std::string raw(MAX_OUTPUT / 4, ' ');
  const auto bodies = data_bodies(raw, false);
  std::size_t sent = 0;
  for (const Bytes& b : bodies) sent += b.size();
  EXPECT_LT(sent * 500, raw.size()) << "the amplification the bound is for";
  const struct Case {
    const char* name;
    bool one_name;
  } cases[] = {{"the same answer again and again", true}, {"one answer for each of many names", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto budget = std::make_shared<SharedBudget>();
    std::vector<Assembler> names;
    for (int i = 0; i < 5; ++i) names.emplace_back(budget);
    std::size_t files = 0;
    std::optional<std::string> why;
    for (int i = 0; i < 5; ++i) {
      Assembler& a = names[c.one_name ? 0 : i];
      std::optional<Assembler::Result> r;
      for (const Bytes& b : bodies) r = a.feed(b);
      files += r && r->kind == Kind::File && r->value == raw;
      if (auto w = a.take_refusal()) why = w;
      EXPECT_LE(budget->inflated, MAX_OUTPUT);
    }
    EXPECT_EQ(files, 4u);
    EXPECT_EQ(why, "the connection's files pass the 128 MiB the sync inflates for one connection");
    EXPECT_EQ(budget->held, 0u);
    Assembler fresh;
    std::optional<Assembler::Result> r;
    for (const Bytes& b : bodies) r = fresh.feed(b);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value.size(), raw.size());
  }
}

TEST(NpcSyncWire, ServerKeepsAtMostSixteenCompressedStreams) {
  testing::clear_packed();
  for (int i = 0; i < 16; ++i) data_bodies("file " + std::to_string(i), false);
  EXPECT_EQ(testing::packed_size(), 16u);
  data_bodies("file 3", false);  // known: reused
  EXPECT_EQ(testing::packed_size(), 16u);
  data_bodies("file 16", false);  // a 17th: the map is emptied first
  EXPECT_EQ(testing::packed_size(), 1u);
  data_bodies("file 16", true);  // a current answer compresses nothing
  EXPECT_EQ(testing::packed_size(), 1u);
}

}  // namespace
}  // namespace ks2::rules::npcsync
