#include "tools/devserver/visitor.h"

#include <algorithm>
#include <iterator>

#include "core/codec.h"
#include "core/json.h"
#include "proto/wire.h"
#include "rules/charnames.h"
#include "rules/chat/chat.h"
#include "rules/common/servertime.h"
#include "rules/stats/stats.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;

constexpr int VISITOR_CLASS = 2;  // a Mage
constexpr int VISITOR_GENDER = 1;
constexpr int VISITOR_LEVEL = 14;
// Where she walks: a stretch west and a little north of the character's spot.
constexpr std::int64_t WEST = 220, NORTH = 40, STRIDE = 10, LEG = 12;

void latin1_field(core::ByteWriter& w, std::string_view text, std::size_t width) {
  w.fixed_str(core::codec::to_latin1(text), width);
}

// One 40-byte party row.
void party_row(core::ByteWriter& w, std::uint32_t id, std::string_view name, int cls, int gender, int level) {
  w.u32(id).u32(static_cast<std::uint32_t>(cls)).u32(static_cast<std::uint32_t>(gender));
  w.u32(static_cast<std::uint32_t>(level)).u32(0);
  w.u32(static_cast<std::uint32_t>(rules::stats::sprite_file(cls, gender, 0)));
  w.bytes(rules::charnames::encode(name, 16));
}

// The party push of no party: the form the server sends when a party ends for someone.
Reply no_party() {
  return {ns::OP_WORLD, ns::SUB_PARTY_STATE, core::Bytes(16, 0)};
}

std::uint32_t at_least_0(std::int64_t v) {
  return static_cast<std::uint32_t>(std::max<std::int64_t>(0, v));
}

// Her chat, beat by beat: the server's clock first, then a line on each channel the chat
// window shows (a face, a blinking word, an item link whose record goes just ahead of
// its line, a whisper and a long line that wraps).
constexpr std::uint32_t LINK_ID = 4242;
constexpr std::int64_t LINKED_ITEM = 7003;  // the development world's Practice Sword

Reply say(std::uint32_t channel, std::string_view text, std::uint32_t to = 0) {
  return {ns::OP_CHAT, ns::SUB_CHAT_LINE,
          rules::chat::line_body(channel, VISITOR_ID, VISITOR_NAME, text, to, 0, 0)};
}

std::vector<Reply> chat_beat(int step, const Host& host) {
  namespace chat = rules::chat;
  switch (step) {
    case 1:
      return {{ns::OP_CHAT, ns::SUB_CHAT_TIME, rules::servertime::body()}};
    case 2:
      return {say(chat::LOCAL, "Hello there #12 #Sfancy#N meeting you here #05")};
    case 3: {
      const std::string item = core::Json{
          {"type", LINKED_ITEM},
          {"qty", 1},
          {"gems", core::Json::array()},
          {"holy",
           core::Json::array()}}.dump();
      return {
          {ns::OP_CHAT, ns::SUB_CHAT_LINK,
           chat::link_body(LINK_ID, chat::LINK_ITEM,
                           core::ByteView(reinterpret_cast<const std::uint8_t*>(item.data()), item.size()))},
          say(chat::WORLD, "#YSelling#N a #L4242[Practice Sword]#e, cheap! Whisper me.")};
    }
    case 6:
      return {say(chat::PARTY, "Welcome to the party #21")};
    case 7:
      return {say(chat::PM, "Psst, the mill at the river hides a chest.", host.id)};
    case 8: {
      std::string long_line = "A long story: ";
      while (long_line.size() < 200) long_line += "the river runs past the mill and on to the sea, ";
      long_line.resize(200);
      return {say(chat::LOCAL, long_line)};
    }
    default:
      return {};
  }
}

}  // namespace

Visitor::Visitor(Host host, Clock::time_point now, Clock::duration delay)
    : host_(std::move(host)), next_(now + delay) {}

core::Bytes Visitor::presence(int step) const {
  const std::int64_t along = step % (2 * LEG) < LEG ? step % (2 * LEG) : 2 * LEG - step % (2 * LEG);
  core::ByteWriter w;
  w.u32(VISITOR_ID).u32(host_.map);
  w.u32(at_least_0(std::int64_t{host_.x} - WEST + along * STRIDE))
      .u32(at_least_0(std::int64_t{host_.y} - NORTH));
  w.u32(static_cast<std::uint32_t>(rules::stats::sprite_file(VISITOR_CLASS, VISITOR_GENDER, 0)));
  w.u32(VISITOR_LEVEL).u32(0).u32(party_ ? ns::PRESENCE_LEADER : 0).u32(party_ ? VISITOR_PARTY : 0);
  w.u32(VISITOR_CLASS).u32(VISITOR_GENDER).u32(0);
  w.bytes(rules::charnames::encode(VISITOR_NAME, 16));
  w.u32(12).u32(VISITOR_TITLE);  // skill total, title
  latin1_field(w, VISITOR_GUILD, 16);
  w.u32(0).u32(0);  // no pet walks beside her
  latin1_field(w, "", 16);
  w.bytes(rules::charnames::encode("", 16));  // no spouse
  w.u32(0);
  latin1_field(w, "", 24);  // no shop
  return w.take();
}

std::vector<Reply> Visitor::tick(Clock::time_point now) {
  std::vector<Reply> out;
  while (!gone() && now >= next_) {
    for (Reply& r : beat()) out.push_back(std::move(r));
    next_ += VISITOR_STEP;
  }
  return out;
}

std::optional<Clock::time_point> Visitor::due() const {
  if (gone()) return std::nullopt;
  return next_;
}

std::vector<Reply> Visitor::beat() {
  std::vector<Reply> out;
  const int step = step_++;
  if (step == VISITOR_STEPS) {
    out = end_party();
    out.push_back({ns::OP_WORLD, ns::SUB_PLAYER_GONE, core::ByteWriter().u32(VISITOR_ID).take()});
    return out;
  }
  if (step == VISITOR_INVITE_STEP) party_ = true;
  out.push_back({ns::OP_WORLD, ns::SUB_PLAYER_HERE, presence(step)});
  if (step == VISITOR_INVITE_STEP) {
    applicant_ = host_.leads;
    out.push_back(party_state());
    out.push_back(
        {ns::OP_WORLD, ns::SUB_PARTY_NOTICE, core::ByteWriter().u32(ns::NOTICE_JOINED).u32(0).take()});
  }
  std::ranges::move(chat_beat(step, host_), std::back_inserter(out));
  return out;
}

Reply Visitor::party_state() const {
  core::ByteWriter w;
  const std::uint32_t leader = host_.leads ? host_.id : VISITOR_ID;
  w.u32(VISITOR_PARTY).u32(leader).u32(joined_ ? 3 : 2);
  if (host_.leads) {
    party_row(w, host_.id, host_.name, host_.cls, host_.gender, host_.level);
    party_row(w, VISITOR_ID, VISITOR_NAME, VISITOR_CLASS, VISITOR_GENDER, VISITOR_LEVEL);
  } else {
    party_row(w, VISITOR_ID, VISITOR_NAME, VISITOR_CLASS, VISITOR_GENDER, VISITOR_LEVEL);
    party_row(w, host_.id, host_.name, host_.cls, host_.gender, host_.level);
  }
  if (joined_) party_row(w, APPLICANT_ID, APPLICANT_NAME, 1, 1, 9);
  w.u32(applicant_ ? 1 : 0);
  if (applicant_) party_row(w, APPLICANT_ID, APPLICANT_NAME, 1, 1, 9);
  return {ns::OP_WORLD, ns::SUB_PARTY_STATE, w.take()};
}

std::vector<Reply> Visitor::end_party() {
  std::vector<Reply> out;
  if (!party_) return out;
  party_ = false;
  out.push_back(no_party());
  out.push_back(
      {ns::OP_WORLD, ns::SUB_PARTY_NOTICE, core::ByteWriter().u32(ns::NOTICE_DISBANDED).u32(0).take()});
  return out;
}

std::vector<Reply> Visitor::handle(const proto::QKFrame& f) {
  if (!party_ || gone()) return {};
  if (f.key() == std::pair{ns::OP_WORLD, ns::SUB_PARTY_DECIDE}) {
    // Only the leader decides, and only about someone who applied.
    if (!host_.leads || f.body.size() < 8) return {};
    const std::uint32_t who = core::load_u32(f.body.data()), verdict = core::load_u32(f.body.data() + 4);
    if (verdict == ns::DECIDE_CLEAR || (applicant_ && who == APPLICANT_ID)) {
      if (applicant_ && verdict == ns::DECIDE_ACCEPT) joined_ = true;
      applicant_ = false;
      return {party_state()};
    }
    return {};
  }
  if (f.key() != std::pair{ns::OP_WORLD, ns::SUB_PARTY_LEAVE}) return {};
  // The character leaves: it is in no party, and she leads nobody.
  party_ = false;
  std::vector<Reply> out;
  out.push_back(no_party());
  out.push_back({ns::OP_WORLD, ns::SUB_PLAYER_HERE, presence(std::max(0, step_ - 1))});
  return out;
}

}  // namespace ks2::devserver
