// The chat vocabulary the client and the game server share: the chat family's numbers,
// the eight channels, the limits and delays of a line, the lines the server sends about
// chat, the SAY / LINE / LINK bodies, link tokens, line cleaning, colour-code stripping
// and the blink limit, Local reach and the world-find rules.
//
// The word filter lives in rules/chat/filter.h, the moderators in rules/chat/moderators.h and
// the mutes in rules/chat/mute.h; all share this namespace.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/bytes.h"
#include "core/seam.h"
#include "proto/codes.h"
#include "proto/messages.h"
#include "proto/records.h"

namespace re2 {
class RE2;
}

namespace ks2::rules::chat {

// ---- Family numbers --------------------------------------------------------------

// The numbers are the protocol's (proto/messages.def).
using proto::OP_CHAT;
// The chat family's sub-operations under the chat rules' names: thin aliases of the
// protocol's SUB_CHAT_* (which the readers and writers use).
KS2_BY_DESIGN inline constexpr auto SUB_SAY = proto::SUB_CHAT_SAY;
KS2_BY_DESIGN inline constexpr auto SUB_LINE = proto::SUB_CHAT_LINE;
KS2_BY_DESIGN inline constexpr auto SUB_TIME = proto::SUB_CHAT_TIME;
KS2_BY_DESIGN inline constexpr auto SUB_TICKER = proto::SUB_CHAT_TICKER;
KS2_BY_DESIGN inline constexpr auto SUB_LINK = proto::SUB_CHAT_LINK;
KS2_BY_DESIGN inline constexpr auto SUB_NOTICE = proto::SUB_CHAT_NOTICE;
// Family 0x04: the Unmute NPC's request and the player's mute state.
using proto::SUB_MUTE_STATE;
using proto::SUB_UNMUTE_REQUEST;

inline constexpr std::uint32_t LINK_ITEM = 1;
inline constexpr std::uint32_t LINK_PET = 2;
inline constexpr int MAX_LINKS = 3;

// ---- Channels --------------------------------------------------------------------

inline constexpr std::uint32_t LOCAL = proto::CHAT_LOCAL;
inline constexpr std::uint32_t PARTY = proto::CHAT_PARTY;
inline constexpr std::uint32_t WORLD = proto::CHAT_WORLD;
inline constexpr std::uint32_t MARKET = proto::CHAT_MARKET;
inline constexpr std::uint32_t GUILD = proto::CHAT_GUILD;
inline constexpr std::uint32_t PM = proto::CHAT_PM;
inline constexpr std::uint32_t GM = proto::CHAT_GM;
inline constexpr std::uint32_t SYSTEM = proto::CHAT_SYSTEM;

// Channel number to display name, in channel order.
inline constexpr std::array<std::pair<std::uint32_t, std::string_view>, 8> NAMES = {{
    {LOCAL, "Local"},
    {PARTY, "Party"},
    {WORLD, "World"},
    {MARKET, "Market"},
    {GUILD, "Guild"},
    {PM, "PM"},
    {GM, "GM"},
    {SYSTEM, "System"},
}};
// Every channel, in number order.
KS2_BY_DESIGN inline constexpr std::array<std::uint32_t, 8> CHANNELS = {LOCAL, PARTY, WORLD, MARKET,
                                                                        GUILD, PM,    GM,    SYSTEM};
// The display name of a channel, or nothing for a number that is no channel.
std::optional<std::string_view> channel_name(std::int64_t channel);

inline constexpr std::uint32_t FLAG_BUBBLE = proto::CHAT_FLAG_BUBBLE;
inline constexpr std::size_t MAX_BYTES = 240;
inline constexpr std::size_t NAME_WIDTH = proto::CHAT_NAME_WIDTH;

struct Reach {
  std::int64_t x;
  std::int64_t y;
};
inline constexpr Reach LOCAL_RANGE = {420, 320};

// ---- Delays and the flood rule ---------------------------------------------------

inline constexpr double RATE_SECONDS = 1.5;
inline constexpr double WORLD_SECONDS = 3.0;
inline constexpr double MARKET_SECONDS = 15.0;
inline constexpr std::array<std::pair<std::uint32_t, double>, 2> CHANNEL_SECONDS = {{
    {WORLD, WORLD_SECONDS},
    {MARKET, MARKET_SECONDS},
}};
// The least time between two lines of one sender on `channel`.
double channel_seconds(std::int64_t channel);
inline constexpr int FLOOD_STRIKES = 6;
inline constexpr double FLOOD_WINDOW = 20.0;

// A muted sender's lines on these channels are refused.
inline constexpr std::array<std::uint32_t, 3> MUTED_CHANNELS = {LOCAL, WORLD, MARKET};

// ---- Player-facing lines ---------------------------------------------------------

inline constexpr std::string_view NO_PARTY = "You are not in a party.";
inline constexpr std::string_view NO_GUILD = "Not in a guild";
inline constexpr std::string_view NO_TARGET =
    "Right-click a name in the chat window to set a whisper target.";
inline constexpr std::string_view NOT_ONLINE = "{name} is not online.";
inline constexpr std::string_view NOT_GM = "Only a Game Moderator can speak on the System channel.";
// A moderator's command line typed by one who is no moderator: refused, never said.
inline constexpr std::string_view NOT_GM_COMMAND = "Only a Game Moderator can use /{verb}.";
inline constexpr std::string_view NO_GM_ONLINE =
    "No Game Moderator is online right now. Your message was logged.";
// A line too soon again inside a wait it was already told: the short form.
inline constexpr std::string_view TOO_FAST = "Chat too fast. Please wait.";
inline constexpr std::string_view TOO_FAST_WAIT =
    "Too fast, please wait {seconds} seconds before sending another message.";
inline constexpr std::string_view MUTED = "You are muted. Speak to Unmute in Dezuruvovi to get unmuted.";
inline constexpr std::string_view MUTED_FLOOD = "You have been muted for flooding the chat.";
inline constexpr std::string_view MUTED_SLUR = "You have been muted for using a slur.";
inline constexpr std::string_view MUTED_BY_GM = "You have been muted by a Game Moderator.";
inline constexpr std::string_view UNMUTED_BY_GM = "You have been unmuted by a Game Moderator.";
inline constexpr std::string_view UNMUTE_NOT_MUTED = "You are not muted.";
inline constexpr std::string_view UNMUTE_WAIT = "You must wait {left} before you can be unmuted.";
inline constexpr std::string_view UNMUTE_FEE = "Unmute costs {fee} gold. You do not have it.";
inline constexpr std::string_view UNMUTE_GM_ONLY =
    "Only a Game Moderator can unmute you now. Plead your case on the GM channel.";
inline constexpr std::string_view UNMUTE_OK = "You are unmuted. {fee} gold paid.";
inline constexpr std::string_view GM_NO_SUCH = "{name} is not online.";
inline constexpr std::string_view GM_MUTED = "{name} is muted.";
inline constexpr std::string_view GM_UNMUTED = "{name} is unmuted.";
inline constexpr std::string_view GM_PIN_CLEARED = "{name}'s bank PIN is cleared.";
inline constexpr std::string_view GM_NO_CHARACTER = "There is no character named {name}.";

// ---- Files -----------------------------------------------------------------------

// The files the chat rules read. Each path is the environment variable's value when it
// is set and not empty, else the default file in the data folder; settled on first use
// and kept for the life of the process.
struct Paths {
  std::filesystem::path gms;         // KS2_GMS_PATH, data/gms.json (design name: GMS_PATH)
  std::filesystem::path slurs;       // KS2_SLURS_PATH, data/slurs.json (design name: SLURS_PATH)
  std::filesystem::path slurs_live;  // KS2_SLURS_LIVE_PATH, data/slurs_live.json (SLURS_LIVE_PATH)
};
const Paths& paths();

// ---- Bodies ----------------------------------------------------------------------

// What a line may carry: printable characters only (the ASCII space aside, separators,
// controls, format, private-use and unassigned characters go), no blanks at the ends,
// at most MAX_BYTES bytes of UTF-8, never cut inside a character.
std::string clean(std::string_view text);

struct Say {
  std::uint32_t channel = 0;
  std::string target;
  std::string text;
  friend bool operator==(const Say&, const Say&) = default;
};

struct Line {
  std::uint32_t channel = 0;
  std::uint32_t from_id = 0;
  std::string from_name;
  std::uint32_t to_id = 0;
  std::uint32_t stamp = 0;
  std::uint32_t flags = 0;
  std::string text;
  friend bool operator==(const Line&, const Line&) = default;
};

struct Link {
  std::uint32_t link_id = 0;
  std::uint32_t kind = 0;
  core::Bytes payload;
  friend bool operator==(const Link&, const Link&) = default;
};

// Numbers outside 0 to 4294967295 throw core::ValueError rather than wrap.
core::Bytes say_body(std::int64_t channel, std::string_view text, std::string_view target = "");
std::optional<Say> parse_say(core::ByteView body);
core::Bytes line_body(std::int64_t channel, std::int64_t from_id, std::string_view from_name,
                      std::string_view text, std::int64_t to_id = 0, std::int64_t stamp = 0,
                      std::int64_t flags = 0);
std::optional<Line> parse_line(core::ByteView body);
core::Bytes link_body(std::int64_t link_id, std::int64_t kind, core::ByteView payload);
std::optional<Link> parse_link(core::ByteView body);

// ---- Link tokens -----------------------------------------------------------------

// Draft (input line), said (SAY text) and resolved (LINE text) tokens.
inline constexpr std::string_view DRAFT_LINK_RE = R"(#[IP]\[([^\]#]{0,40})\]#[eE])";
inline constexpr std::string_view SAY_LINK_RE = R"(#([IP])(\d{1,9})\[([^\]#]{0,40})\]#[eE])";
inline constexpr std::string_view LINE_LINK_RE = R"(#L(\d{1,9})\[([^\]#]{0,40})\]#[eE])";
// The compiled patterns (UTF-8, a character at a time; \d is the ASCII digits).
const re2::RE2& draft_link_re();
const re2::RE2& say_link_re();
const re2::RE2& line_link_re();

// A line's text with its resolved and draft tokens as plain "[" name "]".
std::string plain_links(std::string_view text);

// ---- Colour codes and blinking ---------------------------------------------------

inline constexpr int BLINK_RUNS = 1;
inline constexpr int BLINK_MAX_CHARS = 20;
inline constexpr std::array<std::uint32_t, 2> NO_BLINK_CHANNELS = {WORLD, MARKET};

// True when `text` holds a code ('#' and one of YGRBWEPONS, either case) at byte `i`: the
// test the design writes as the pattern CODE_RE, made here without a pattern.
bool code_at(std::string_view text, std::size_t i);
// The text with every code taken out.
std::string strip_codes(std::string_view text);
// The text with its blinking held to one run of at most twenty shown characters, and
// none on World and Market.
std::string limit_blink(std::int64_t channel, std::string_view text);

// ---- Local reach, world finds, the congratulation line ---------------------------

struct Position {
  double x = 0;
  double y = 0;
};
// Is `b` within Local reach of `a`; an absent position is never within reach.
bool in_local_range(const std::optional<Position>& a, const std::optional<Position>& b);

// Finds never told to everyone, and the lowest grade of a gem or diamond whose find is.
inline constexpr std::array<std::int64_t, 9> QUIET_FINDS = {31014, 38114, 38300, 49190, 49197,
                                                            81013, 82009, 82028, 84028};
inline constexpr int WORLD_GEM_GRADE = 12;
// Whether a find of `item_type` named `item_name` is worth a line to everyone online: not
// a quiet find, no Mystical Fruit, and a gem or diamond only from WORLD_GEM_GRADE up.
bool world_find(std::int64_t item_type, std::string_view item_name);
std::string congrats_line(std::string_view name, std::string_view item_name, std::int64_t qty);

namespace testing {
// Forgets the settled paths and mute wait scale so the next use reads the environment.
void reload_settings();
}  // namespace testing

}  // namespace ks2::rules::chat
