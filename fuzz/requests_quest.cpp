// The quest family's request readers (proto/requests/quest.h) over arbitrary bytes: they
// never throw, read nothing under a body's head and no more gifts than the body holds or
// the request allows, and what they read writes again into a body that reads the same.
#include <cstdint>

#include "core/bytes.h"
#include "fuzz/check.h"
#include "proto/codes.h"
#include "proto/requests/quest.h"

using namespace ks2;
namespace rq = proto::requests;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const core::ByteView body(data, size);
  const auto action = rq::read_quest_action(body);
  check(!action == (size < rq::QUEST_ACTION_HEAD));
  if (action) check(rq::read_quest_action(core::ByteView(rq::quest_action_body(*action))) == action);
  const auto handed = rq::read_give_item(body);
  check(!handed == (size < rq::GIVE_ITEM_BODY));
  if (handed) check(rq::read_give_item(core::ByteView(rq::give_item_body(*handed))) == handed);
  const auto gifts = rq::read_give_to_npc(body);
  check(!gifts == (size < rq::GIVE_TO_NPC_HEAD));
  if (gifts) {
    check(!gifts->gifts.empty() && gifts->gifts.size() <= proto::MAX_GIFTS);
    check(gifts->gifts.size() <= (size - 4) / 4);
    check(rq::read_give_to_npc(core::ByteView(rq::give_to_npc_body(*gifts))) == gifts);
  }
  const auto unmute = rq::read_unmute(body);
  check(!unmute == (size < rq::WORD_BODY));
  if (unmute) check(rq::read_unmute(core::ByteView(rq::unmute_body(*unmute))) == unmute);
  const auto talk = rq::read_talk(body);
  check(!talk == (size < rq::WORD_BODY));
  if (talk) check(rq::read_talk(core::ByteView(rq::talk_body(*talk))) == talk);
  const auto quit = rq::read_quest_quit(body);
  check(!quit == (size < rq::WORD_BODY));
  if (quit) check(rq::read_quest_quit(core::ByteView(rq::quest_quit_body(*quit))) == quit);
  return 0;
}
