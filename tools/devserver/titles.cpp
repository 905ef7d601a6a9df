#include "tools/devserver/titles.h"

#include "proto/wire.h"
#include "rules/mentor/titles.h"
#include "server/accounts/titles.h"
#include "tools/devserver/play.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;
namespace sa = server::accounts;

}  // namespace

bool seed_titles(sa::CharacterStore& store, const StoredCharacter& who) {
  core::Json* c = store.record(who.identity, who.id);
  if (!c || sa::field(*c, TITLES_FIELD)) return false;
  (*c)[std::string(TITLES_FIELD)] = true;
  // The first title is worn unless the character wears one of the world's table already.
  if (!rules::mentor::title_exists(sa::worn_title(*c))) (*c)["title"] = 0;
  for (const std::uint32_t id : DEV_TITLES) sa::grant_title_in(*c, id, id == DEV_WORN_TITLE);
  store.save(who.identity);
  return true;
}

Reply titles_reply(const core::Json& record) {
  return {ns::OP_STATUS_TABLE, ns::SUB_TITLES, rules::mentor::titles_body(record)};
}

std::optional<Reply> stored_titles(sa::CharacterStore& store, const StoredCharacter& who) {
  const core::Json* c = store.record(who.identity, who.id);
  if (!c) return std::nullopt;
  return titles_reply(*c);
}

}  // namespace ks2::devserver
