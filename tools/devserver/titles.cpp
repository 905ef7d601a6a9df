/*
 * Hands a character its starting titles and builds the titles push, either from a record the
 * caller already holds or from one looked up in the store.
 */
#include "tools/devserver/titles.h"

#include "proto/wire.h"
#include "rules/mentor/titles.h"
#include "server/accounts/character/titles.h"
#include "tools/devserver/play.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;
namespace sa = server::accounts;

}  // namespace

bool seed_titles(sa::CharacterStore& store, const StoredCharacter& who) {
  return sa::hand_starting_titles(store, who.identity, who.id, {DEV_TITLES.begin(), DEV_TITLES.end()},
                                  DEV_WORN_TITLE);
}

Reply titles_reply(const core::Json& record) {
  return {ns::OP_STATUS_TABLE, ns::SUB_TITLES, rules::mentor::titles_body(record)};
}

std::optional<Reply> stored_titles(sa::CharacterStore& store, const StoredCharacter& who) {
  const core::Json* c = store.record(who.identity, who.id);
  // The lookup yields null for a character the store lacks, so this must come before the
  // dereference below.
  if (!c) return std::nullopt;
  return titles_reply(*c);
}

}  // namespace ks2::devserver
