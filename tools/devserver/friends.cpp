/*
 * Gives the development world's people their cards and their places on a character's tabs, and
 * plays Sable's own beats through the friend rules. Seeding and the welcome each leave a mark in
 * the friend store, which makes them happen once for a character; the befriending goes by the code
 * the add returns. Those three enter the loop thread through core.call, while seat_world_people
 * touches the store directly and must already run there.
 */
#include "tools/devserver/friends.h"

#include <utility>

#include "core/log.h"
#include "proto/wire.h"
#include "rules/friends/lists.h"
#include "rules/friends/messages.h"
#include "rules/friends/wire.h"
#include "server/world/friends.h"
#include "tools/devserver/core.h"
#include "tools/devserver/visitor.h"

namespace ks2::devserver {

namespace {

namespace fr = rules::friends;
namespace wf = server::world::friends;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

// The development world's marks on the friend store: which characters were given its people
// and Sable's first message (the store's table of a program's own marks).
constexpr std::string_view MARKS = "dev_world";

wf::Reach reach(ServerCore& core) {
  return {core.characters(), core.friends().store(), core.players()};
}

Reply reply(server::world::Push p) {
  return {p.op, p.sub, std::move(p.body)};
}

}  // namespace

FriendBook::FriendBook(fr::Settings settings, server::world::Players& players)
    : store_(std::move(settings)), players_(players) {}

void FriendBook::push(std::int64_t char_id, Reply r) {
  players_.push(char_id, {r.opcode, r.subop, std::move(r.body)});
}

void seat_world_people(ServerCore& core) {
  fr::FriendStore& store = core.friends().store();
  wf::keep_card(store, {VISITOR_ID, std::string(VISITOR_NAME), 12, 0, VISITOR_ID % 4, VISITOR_ID % 2,
                        VISITOR_TITLE, std::string(VISITOR_GUILD)});
  wf::keep_card(store, {GUEST_ID, std::string(GUEST_NAME), 12, 0, GUEST_ID % 4, GUEST_ID % 2, 0, {}});
  wf::keep_card(store, {BLOCKED_ID, std::string(BLOCKED_NAME), 12, 0, BLOCKED_ID % 4, BLOCKED_ID % 2, 0, {}});
  // The check keeps a repeated call from entering her a second time.
  if (!core.players().in_play(VISITOR_ID))
    core.players().enter({.character = VISITOR_ID, .name = std::string(VISITOR_NAME)});
}

void seed_friends(ServerCore& core, std::int64_t me) {
  core.call([&] {
    fr::FriendStore& store = core.friends().store();
    if (fr::has_mark(store, MARKS, me, "seeded")) return;
    fr::add(store, me, VISITOR_ID);
    // The sides are swapped on purpose: Tamsin lists the character, which makes her its guest and
    // not its buddy.
    fr::add(store, GUEST_ID, me);
    fr::block(store, me, BLOCKED_ID);
    // Set after the adds and the block, so if one of them throws, the character stays unmarked and
    // a later call tries again.
    fr::set_mark(store, MARKS, me, "seeded");
    logger()->info("character {} is given the development world's friends", me);
  });
}

// While the character blocks Sable no mark is set, so the message can still come after the block
// is lifted.
void visitor_welcome(ServerCore& core, std::int64_t me) {
  core.call([&] {
    fr::FriendStore& store = core.friends().store();
    if (!fr::has_mark(store, MARKS, me, "welcomed") && !fr::blocks(store, me, VISITOR_ID)) {
      fr::post(store, me, VISITOR_ID, VISITOR_NAME, WELCOME_TEXT);
      fr::set_mark(store, MARKS, me, "welcomed");
    }
  });
}

// The lists are built after the add, so the frame that follows the notice already shows it.
std::vector<Reply> visitor_befriends(ServerCore& core, std::int64_t me, std::string_view my_name) {
  return core.call([&]() -> std::vector<Reply> {
    const std::int64_t code = fr::add(core.friends().store(), VISITOR_ID, me);
    if (code != fr::ADDED) {
      logger()->info("{} does not add character {}: {}", VISITOR_NAME, me, fr::line(code, my_name));
      return {};
    }
    logger()->info("{} adds the character as a friend", VISITOR_NAME);
    return {
        {proto::OP_WORLD, proto::SUB_FRIEND_NOTICE,
         fr::notice_body({static_cast<std::uint32_t>(fr::ADDED_YOU), VISITOR_ID, std::string(VISITOR_NAME)})},
        reply(wf::lists_push(reach(core), me))};
  });
}

}  // namespace ks2::devserver
