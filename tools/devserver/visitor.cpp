#include "tools/devserver/visitor.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "core/codec.h"
#include "core/json.h"
#include "proto/wire.h"
#include "rules/charnames.h"
#include "rules/chat/chat.h"
#include "rules/common/servertime.h"
#include "rules/stats/stats.h"
#include "server/serve/actors.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;
namespace sw = server::world;

constexpr int VISITOR_CLASS = 2;  // a Mage
constexpr int VISITOR_GENDER = 1;
constexpr int VISITOR_LEVEL = 14;
// Where she walks: a stretch west and a little north of the character's spot.
constexpr std::int64_t WEST = 220, NORTH = 40, STRIDE = 10, LEG = 12;

void latin1_field(core::ByteWriter& w, std::string_view text, std::size_t width) {
  w.fixed_str(core::codec::to_latin1(text), width);
}

// How the party state lists someone of the script.
sw::PartyCard card(std::int64_t id, std::string_view name, int cls, int gender, int level) {
  return {id, cls, gender, level, 0, rules::stats::sprite_file(cls, gender, 0), std::string(name)};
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

Visitor::Visitor(Host host, Clock::time_point now, Clock::duration delay, std::optional<VisitorWorld> world)
    : host_(std::move(host)), next_(now + delay) {
  if (world && world->players && world->call) {
    world_ = std::move(*world);
    return;
  }
  own_ = std::make_unique<sw::Players>();
  own_->enter({.character = host_.id, .name = host_.name, .spot = {host_.map, host_.x, host_.y}});
  own_->enter({.character = VISITOR_ID, .name = std::string(VISITOR_NAME)});
  world_ = {own_.get(), [](const std::function<void()>& work) { work(); }};
}

core::Bytes Visitor::presence(int step) const {
  const sw::Parties& parties = world_.players->parties();
  const sw::Party* party = parties.party_of(VISITOR_ID);
  const std::uint32_t flags = !party                          ? 0
                              : party->leader() == VISITOR_ID ? ns::PRESENCE_LEADER
                                                              : ns::PRESENCE_MEMBER;
  const std::int64_t along = step % (2 * LEG) < LEG ? step % (2 * LEG) : 2 * LEG - step % (2 * LEG);
  core::ByteWriter w;
  w.u32(VISITOR_ID).u32(host_.map);
  w.u32(at_least_0(std::int64_t{host_.x} - WEST + along * STRIDE))
      .u32(at_least_0(std::int64_t{host_.y} - NORTH));
  w.u32(static_cast<std::uint32_t>(rules::stats::sprite_file(VISITOR_CLASS, VISITOR_GENDER, 0)));
  w.u32(VISITOR_LEVEL).u32(0).u32(flags).u32(at_least_0(party ? party->id : 0));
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
  on_loop([&] {
    if (step == VISITOR_STEPS || (formed_ && server::serve::actor_party_alone(*world_.players, VISITOR_ID))) {
      end_party();  // the script's end, or everyone else left her party
    }
    if (step != VISITOR_STEPS) {
      if (step == VISITOR_INVITE_STEP) form_party();
      out.push_back({ns::OP_WORLD, ns::SUB_PLAYER_HERE, presence(step)});
    }
    if (own_) {
      // Her own players: what the party told the character comes with the beat.
      for (sw::Push& p : own_->take(host_.id)) out.push_back({p.op, p.sub, std::move(p.body)});
      (void)own_->take(VISITOR_ID);
    }
  });
  if (step == VISITOR_STEPS) {
    out.push_back({ns::OP_WORLD, ns::SUB_PLAYER_GONE, core::ByteWriter().u32(VISITOR_ID).take()});
    return out;
  }
  std::ranges::move(chat_beat(step, host_), std::back_inserter(out));
  return out;
}

void Visitor::form_party() {
  sw::Players& players = *world_.players;
  const sw::PartyCard sable = card(VISITOR_ID, VISITOR_NAME, VISITOR_CLASS, VISITOR_GENDER, VISITOR_LEVEL);
  const sw::PartyCard host = card(host_.id, host_.name, host_.cls, host_.gender, host_.level);
  if (host_.leads) {
    const std::array applicants{card(APPLICANT_ID, APPLICANT_NAME, 1, 1, 9)};
    formed_ = server::serve::actor_party_join(players, sable, host, applicants);
  } else {
    formed_ = server::serve::actor_party_lead(players, sable, host);
  }
}

void Visitor::end_party() {
  // She disbands the party she leads, or leaves the character's; one the character left is
  // hers alone, ended all the same.
  if (std::exchange(formed_, std::nullopt)) server::serve::actor_party_end(*world_.players, VISITOR_ID);
}

}  // namespace ks2::devserver
