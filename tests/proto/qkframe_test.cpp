#include "proto/qkframe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <span>

#include "core/error.h"

namespace ks2::proto {
namespace {

using core::Bytes;

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::string error_of(const Bytes& buf) {
  try {
    parse_frames(buf);
  } catch (const core::DecodeError& e) {
    return e.what();
  }
  return "";
}

TEST(QKFrame, BuildWritesTheHeaderFieldByField) {
  const Bytes hello = build(0x00, 0x02);
  EXPECT_EQ(hello, (Bytes{'Q', 'K', 0x08, 0x00, 0xFF, 0x7F, 0xFF, 0x7F, 0x02, 0x00, 0x00, 0x00}));
  const auto parsed = parse_frames(hello);
  ASSERT_EQ(parsed.frames.size(), 1u);
  EXPECT_EQ(parsed.frames[0], QKFrame(SERVER_ACK, 2, 0));
  EXPECT_TRUE(parsed.leftover.empty());

  const Bytes body = {1, 2, 3};
  const Bytes f = build(0x10, 0x03, body, 0x01020304);
  EXPECT_EQ(f, (Bytes{'Q', 'K', 11, 0, 4, 3, 2, 1, 3, 0, 0x10, 0, 1, 2, 3}));
  EXPECT_EQ(f, QKFrame(0x01020304, 0x03, 0x10, body).to_bytes());
  const std::pair<std::uint16_t, std::uint16_t> key{0x10, 0x03};
  EXPECT_EQ(QKFrame(1, 0x03, 0x10).key(), key);
}

TEST(QKFrame, TextFormForLogs) {
  EXPECT_EQ(QKFrame(SERVER_ACK, 0x07, 0x03).to_string(), "QKFrame(op=0x03 sub=0x07 ack=0x7fff7fff len=0)");
  EXPECT_EQ(QKFrame(5, 0x1a2, 0x13, Bytes(7)).to_string(), "QKFrame(op=0x13 sub=0x1a2 ack=0x00000005 len=7)");
}

TEST(QKFrame, BuildRefusesValuesThatDoNotFit) {
  EXPECT_NO_THROW(build(0xFFFF, 0xFFFF, {}, 0xFFFFFFFFll));
  const Bytes biggest(MAX_BODY, 0xAB);
  const Bytes built = build(1, 1, biggest);
  EXPECT_EQ(core::load_u16(built.data() + 2), 65535);
  EXPECT_EQ(parse_frames(built).frames.at(0).body, biggest);
  const Bytes too_big(MAX_BODY + 1, 0);
  EXPECT_THROW(build(1, 1, too_big), core::ValueError);
  EXPECT_THROW(QKFrame(0, 1, 1, too_big).to_bytes(), core::ValueError);
  EXPECT_THROW(build(-1, 0), core::ValueError);
  EXPECT_THROW(build(0x10000, 0), core::ValueError);
  EXPECT_THROW(build(0, 0x10000), core::ValueError);
  EXPECT_THROW(build(0, 0, {}, 0x100000000ll), core::ValueError);
  EXPECT_THROW(build(0, 0, {}, -1), core::ValueError);
}

TEST(QKFrame, IncompleteDataStaysInTheLeftover) {
  EXPECT_TRUE(parse_frames(Bytes{}).frames.empty());
  EXPECT_TRUE(parse_frames(Bytes{}).leftover.empty());
  // Fewer than 12 bytes go back unexamined, even without the magic.
  const Bytes eleven = {'x', 'y', 1, 2, 3, 4, 5, 6, 7, 8, 9};
  auto r = parse_frames(eleven);
  EXPECT_TRUE(r.frames.empty());
  EXPECT_EQ(r.leftover, eleven);
  // A whole header whose length promises more than is there.
  const Bytes f = build(3, 4, Bytes(20, 7));
  const Bytes part(f.begin(), f.end() - 1);
  r = parse_frames(part);
  EXPECT_TRUE(r.frames.empty());
  EXPECT_EQ(r.leftover, part);
}

TEST(QKFrame, CutsManyFramesAndResumesFromTheLeftover) {
  const Bytes a = build(1, 2, Bytes{9});
  const Bytes b = build(3, 4);
  const Bytes c = build(5, 6, Bytes(100, 1));
  const Bytes all = cat({a, b, c});
  const Bytes first(all.begin(), all.end() - 50);
  auto r = parse_frames(first);
  ASSERT_EQ(r.frames.size(), 2u);
  EXPECT_EQ(r.frames[0].opcode, 1);
  EXPECT_EQ(r.frames[1].opcode, 3);
  Bytes rest = r.leftover;
  rest.insert(rest.end(), all.end() - 50, all.end());
  r = parse_frames(rest);
  ASSERT_EQ(r.frames.size(), 1u);
  EXPECT_EQ(r.frames[0], QKFrame(SERVER_ACK, 6, 5, Bytes(100, 1)));
  EXPECT_TRUE(r.leftover.empty());
}

TEST(QKFrame, SplitAtEveryByteBoundaryGivesTheSameFrames) {
  const Bytes all = cat({build(1, 1, Bytes{1, 2, 3}), build(2, 2), build(0x13, 4, Bytes(40, 0x5A))});
  const auto whole = parse_frames(all).frames;
  ASSERT_EQ(whole.size(), 3u);
  for (std::size_t cut = 0; cut <= all.size(); ++cut) {
    auto r1 = parse_frames(core::ByteView(all).first(cut));
    Bytes next = r1.leftover;
    next.insert(next.end(), all.begin() + static_cast<std::ptrdiff_t>(cut), all.end());
    auto r2 = parse_frames(next);
    std::vector<QKFrame> got = r1.frames;
    got.insert(got.end(), r2.frames.begin(), r2.frames.end());
    EXPECT_EQ(got, whole) << "cut at " << cut;
    EXPECT_TRUE(r2.leftover.empty());
  }
}

TEST(QKFrame, FramingErrorsNameTheOffset) {
  const Bytes good = build(1, 2, Bytes{1, 2, 3, 4});
  // A good frame followed by a bad magic: the offset is the first frame's size, and the
  // first frame is lost with the call.
  Bytes bad = cat({good, Bytes{'A', 'B', '\n', 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}});
  EXPECT_EQ(error_of(bad), "not QK-framed data at offset 16: b'AB\\n\\xff'");

  struct Case {
    Bytes head;
    std::string literal;
  };
  const Case cases[] = {
      {{'a', '\'', 'b', 'c'}, "b\"a'bc\""},
      {{'a', '\'', '"', '\\'}, "b'a\\'\"\\\\'"},
      {{'\t', '\r', 0x7F, 0x20}, "b'\\t\\r\\x7f '"},
  };
  for (const Case& c : cases) {
    Bytes buf = c.head;
    buf.resize(12, 0);
    EXPECT_EQ(error_of(buf), "not QK-framed data at offset 0: " + c.literal);
  }
}

TEST(QKFrame, LengthBelowEightIsAFramingError) {
  for (std::uint16_t len : {0, 1, 4, 7}) {
    Bytes buf = {'Q', 'K', static_cast<std::uint8_t>(len), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    buf = cat({buf, build(1, 1)});
    EXPECT_EQ(error_of(buf), "bad QK frame length " + std::to_string(len) + " at offset 0");
  }
  // The same after a good frame: the offset counts from the start of the buffer.
  Bytes buf = cat({build(1, 1), Bytes{'Q', 'K', 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
  EXPECT_EQ(error_of(buf), "bad QK frame length 3 at offset 12");
}

TEST(QKFrame, CutFramesAppendsAndCountsWhatItUsed) {
  std::vector<QKFrame> out = {QKFrame(0, 0, 9)};
  const Bytes all = cat({build(1, 1), build(2, 2, Bytes{1}), Bytes{'Q', 'K'}});
  EXPECT_EQ(cut_frames(all, out), 25u);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].opcode, 9);
  EXPECT_EQ(out[2].body, Bytes{1});
}

// A cut of a few frames at a time takes them in order and leaves the rest as bytes, a bad
// header among the rest found once the cut reaches it.
TEST(QKFrame, CutFramesTakesAtMostTheFramesAskedFor) {
  const Bytes bad{'Q', 'K', 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes all = cat({build(1, 1), build(2, 2, Bytes{1}), build(3, 3, Bytes{2, 2}), bad});
  struct Case {
    std::size_t most;
    std::size_t used;
    std::size_t frames;
  };
  for (const Case& c : {Case{1, 12, 1}, Case{2, 25, 2}, Case{3, 39, 3}}) {
    std::vector<QKFrame> out;
    EXPECT_EQ(cut_frames(all, out, c.most), c.used) << c.most;
    ASSERT_EQ(out.size(), c.frames) << c.most;
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].opcode, i + 1) << c.most;
  }
  std::vector<QKFrame> out;
  EXPECT_THROW(cut_frames(core::ByteView(all).subspan(39), out, 1), core::DecodeError);
  EXPECT_THROW(cut_frames(all, out, 4), core::DecodeError);
  EXPECT_TRUE(out.empty());
}

// Feeds `stream` to a reader in reads of the given sizes (the last one repeated) and
// answers every frame it cut.
std::vector<QKFrame> read_in_pieces(FrameReader& reader, const Bytes& stream,
                                    std::vector<std::size_t> sizes) {
  std::vector<QKFrame> out;
  std::size_t at = 0;
  for (std::size_t i = 0; at < stream.size(); ++i) {
    const std::size_t want = std::min(sizes[std::min(i, sizes.size() - 1)], stream.size() - at);
    const std::span<std::uint8_t> room = reader.space();
    EXPECT_GE(room.size(), FrameReader::READ_SIZE);
    std::memcpy(room.data(), stream.data() + at, want);
    reader.commit(want, out);
    at += want;
  }
  return out;
}

TEST(FrameReader, FramesCutAcrossReadsMatchTheWholeStream) {
  Bytes stream;
  for (int i = 0; i < 3000; ++i) {
    const std::size_t len = (i % 97 == 0) ? 9000 : static_cast<std::size_t>(i % 41);
    const Bytes f = build(i % 300, i % 7, Bytes(len, static_cast<std::uint8_t>(i)));
    stream.insert(stream.end(), f.begin(), f.end());
  }
  const std::vector<QKFrame> whole = parse_frames(stream).frames;
  ASSERT_EQ(whole.size(), 3000u);
  // Full reads, reads that end inside a header or a long body, and a trickle of small
  // reads (cut from copies of their own size).
  const std::vector<std::vector<std::size_t>> plans = {
      {FrameReader::READ_SIZE}, {5, 65536, 11, 40000}, {7}, {1, 12, 13, 100}, {30000, 65536, 3}};
  for (const auto& plan : plans) {
    FrameReader reader;
    const std::vector<QKFrame> got = read_in_pieces(reader, stream, plan);
    EXPECT_EQ(got, whole) << "first read " << plan[0];
    EXPECT_EQ(reader.pending(), 0u);
  }
}

TEST(FrameReader, FramesOutliveTheirReaderAndCopiesOutliveTheirChunk) {
  // Big enough that the frames keep the chunk the reader read into.
  const Bytes big(40000, 0x11);
  const Bytes stream = cat({build(1, 1, big), build(2, 2, Bytes{1, 2, 3}), build(3, 3, Bytes(50, 0x33))});
  std::vector<QKFrame> frames;
  {
    FrameReader reader;
    const std::span<std::uint8_t> room = reader.space();
    std::memcpy(room.data(), stream.data(), stream.size() - 20);
    reader.commit(stream.size() - 20, frames);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(reader.pending(), 12u + 30u);  // the third frame waits for the rest
  }
  EXPECT_EQ(frames[0].body, big);
  // A copy owns its bytes: it stays whole when every frame of its chunk is gone.
  QKFrame kept = frames[1];
  QKFrame moved = std::move(frames[0]);
  frames.clear();
  EXPECT_EQ(kept.body, (Bytes{1, 2, 3}));
  EXPECT_EQ(moved.body, big);
  moved = kept;
  EXPECT_EQ(moved, kept);
}

TEST(FrameReader, ABadHeaderAfterGoodFramesAppendsNothing) {
  std::vector<QKFrame> out = {QKFrame(0, 0, 9)};
  const Bytes stream = cat({build(1, 1, Bytes(20, 1)), Bytes{'Q', 'X', 8, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
  FrameReader reader;
  const std::span<std::uint8_t> room = reader.space();
  std::memcpy(room.data(), stream.data(), stream.size());
  EXPECT_THROW(reader.commit(stream.size(), out), core::DecodeError);
  EXPECT_EQ(out.size(), 1u);
}

}  // namespace
}  // namespace ks2::proto
