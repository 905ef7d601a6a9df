#include "tools/devserver/mentor.h"

#include <string>

#include "core/log.h"
#include "proto/wire.h"
#include "rules/mentor/pact.h"
#include "server/accounts/mentors.h"
#include "tools/devserver/titles.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;
namespace mentor = rules::mentor;
namespace sa = server::accounts;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

// On the loop's thread: what a pact move tells a side, its state and titles.
std::vector<Reply> moved(ServerCore& core, const StoredCharacter& who) {
  std::vector<Reply> out;
  if (auto s = mentor_state(core, who)) out.push_back(std::move(*s));
  if (auto t = stored_titles(core.characters(), who)) out.push_back(std::move(*t));
  return out;
}

void tell(ServerCore& core, const StoredCharacter& who) {
  for (Reply& r : moved(core, who)) core.friends().push(who.id, std::move(r));
}

}  // namespace

std::optional<Reply> mentor_state(ServerCore& core, const StoredCharacter& who) {
  sa::CharacterStore& store = core.characters();
  const core::Json* c = store.record(who.identity, who.id);
  if (!c) return std::nullopt;
  // The body is built from a copy: the Disciples' look-ups may move the live records.
  const core::Json record = *c;
  const auto level_of = [&store](std::int64_t id) -> std::optional<std::int64_t> {
    const auto hit = store.find_character_by_id(core::Json(id));
    if (!hit) return std::nullopt;
    return sa::int_field(hit->record, "level", 1);
  };
  return Reply{ns::OP_QUEST, ns::SUB_MENTOR_STATE, mentor::state_body(record, level_of)};
}

bool MentorDesk::serves(const proto::QKFrame& f) {
  return f.opcode == ns::OP_QUEST && f.subop == ns::SUB_ENLIST;
}

std::vector<Reply> MentorDesk::enlist() {
  return core_.call([&] {
    sa::CharacterStore& store = core_.characters();
    std::vector<sa::PartyMember> party;
    for (const std::int64_t id : core_.company().party_of(who_.id)) {
      if (id == who_.id) continue;
      if (const auto hit = store.find_character_by_id(core::Json(id))) party.emplace_back(hit->identity, id);
    }
    const sa::Enlisted got = sa::enlist_disciples(store, who_.identity, who_.id, party);
    const auto reason = static_cast<std::uint32_t>(got.reason);
    std::vector<std::string> names;
    for (const core::Json& d : got.disciples) names.push_back(sa::text_field(d, "name"));
    logger()->info("character {}: enlist at the officer with {} beside it: {}", who_.id, party.size(),
                   sa::enlist_word(got.reason));
    std::vector<Reply> out{{ns::OP_QUEST, ns::SUB_ENLIST_ACK, mentor::enlist_ack_body(reason, names)}};
    if (got.reason != sa::EnlistCode::ok) return out;
    for (Reply& r : moved(core_, who_)) out.push_back(std::move(r));
    for (const core::Json& d : got.disciples) {
      const std::int64_t id = sa::int_field(d, "id");
      if (const auto hit = store.find_character_by_id(core::Json(id))) tell(core_, {hit->identity, id});
    }
    return out;
  });
}

Reply MentorDesk::state() {
  return core_.call([&] {
    return mentor_state(core_, who_)
        .value_or(Reply{ns::OP_QUEST, ns::SUB_MENTOR_STATE, mentor::state_body(core::Json::object(), {})});
  });
}

void MentorDesk::level_changed() {
  core_.call([&] {
    for (const sa::Graduation& g : sa::mentor_graduations(core_.characters(), who_.identity, who_.id)) {
      logger()->info("character {} graduates from Master {}", who_.id, g.master_id);
      tell(core_, who_);
      tell(core_, {g.master_identity, g.master_id});
    }
  });
}

}  // namespace ks2::devserver
