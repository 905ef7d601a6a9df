// The quest family's requests of plain figures (0x04), one writer and one reader each, so
// that the client that writes them and the server that reads them share one layout (the
// forge, rumour and redeem requests, which carry the rules' own records and names, are
// those rules' `wire`). Little-endian u32 throughout.
//
//   0x04/0x32 QUEST_ACTION  u32 quest, u32 action; then u32 fight where a fight or an
//                           answer is given, then u32 answer where one is (not 0)
//   0x04/0x33 GIVE_ITEM     u32 item type, u32 quantity
//   0x04/0x35 GIVE_TO_NPC   u32 NPC, then up to MAX_GIFTS (u32 bag slot, u32 quantity); an
//                           empty place is (GIFT_EMPTY, 0); the older form ends after the
//                           first slot, its quantity 1
//   0x04/0x42 UNMUTE        u32 NPC
//   0x04/0x46 TALK          u32 NPC
//   0x04/0x47 QUEST_QUIT    u32 quest
//   0x04/0x30 QUEST_REQUEST and 0x04/0x39 ENLIST carry no body.
//
// Every reader answers nothing for a body under its fixed head, reads the optional fields
// only when whole, ignores bytes past what it reads and never throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/bytes.h"

namespace ks2::proto::requests {

struct QuestAction {
  std::uint32_t quest = 0, action = 0;
  std::uint32_t fight = 0;   // the fight the step was played in (0: none)
  std::uint32_t answer = 0;  // the answer picked in the conversation (0: none)
  friend bool operator==(const QuestAction&, const QuestAction&) = default;
};
inline constexpr std::size_t QUEST_ACTION_HEAD = 8;
core::Bytes quest_action_body(const QuestAction& action);
std::optional<QuestAction> read_quest_action(core::ByteView body);

struct GiveItem {
  std::uint32_t item = 0, quantity = 0;
  friend bool operator==(const GiveItem&, const GiveItem&) = default;
};
inline constexpr std::size_t GIVE_ITEM_BODY = 8;
core::Bytes give_item_body(const GiveItem& give);
std::optional<GiveItem> read_give_item(core::ByteView body);

struct GiveToNpc {
  std::uint32_t npc = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> gifts;  // (bag slot, quantity), at most MAX_GIFTS
  friend bool operator==(const GiveToNpc&, const GiveToNpc&) = default;
};
inline constexpr std::size_t GIVE_TO_NPC_HEAD = 8;  // the NPC and the first bag slot
// Writes the first MAX_GIFTS pairs, each whole.
core::Bytes give_to_npc_body(const GiveToNpc& give);
std::optional<GiveToNpc> read_give_to_npc(core::ByteView body);

// The requests of one word.
struct Unmute {
  std::uint32_t npc = 0;
  friend bool operator==(const Unmute&, const Unmute&) = default;
};
struct Talk {
  std::uint32_t npc = 0;
  friend bool operator==(const Talk&, const Talk&) = default;
};
struct QuestQuit {
  std::uint32_t quest = 0;
  friend bool operator==(const QuestQuit&, const QuestQuit&) = default;
};
inline constexpr std::size_t WORD_BODY = 4;
core::Bytes unmute_body(const Unmute& unmute);
std::optional<Unmute> read_unmute(core::ByteView body);
core::Bytes talk_body(const Talk& talk);
std::optional<Talk> read_talk(core::ByteView body);
core::Bytes quest_quit_body(const QuestQuit& quit);
std::optional<QuestQuit> read_quest_quit(core::ByteView body);

}  // namespace ks2::proto::requests
