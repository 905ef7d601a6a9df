// The titles family: a held title worn, or the worn one taken off with 0 (0x05/0x22), by the
// character store's own operation (server/accounts/character/titles), answered with the titles push
// (0x05/0x21) the title rules build from the stored record. A title the character does not
// hold, one the table lacks, or any but the Cheater's on a character marked a Cheater is
// refused by the operation and the push tells the worn title as it stays.
#include "rules/mentor/titles.h"

#include <cstdint>
#include <optional>

#include "core/bytes.h"
#include "core/log.h"
#include "proto/messages.h"
#include "proto/requests/status_table.h"
#include "server/accounts/character/titles.h"
#include "server/serve/handlers/families.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;
namespace sa = accounts;
namespace rq = proto::requests;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.serve");
}

void wear(Session& s, Context& ctx, const rq::WearTitle& q) {
  const std::uint32_t id = q.title;
  const std::optional<Answer> push = ctx.call([&]() -> std::optional<Answer> {
    sa::CharacterStore& store = ctx.characters;
    if (!sa::wear_title(store, s.identity, *s.character, id))
      logger()->info("character {} may not wear title {}; the worn one stays", *s.character, id);
    const core::Json* c = store.record(s.identity, *s.character);
    if (!c) return std::nullopt;
    return Answer{rules::mentor::OP_TABLE_05, ns::SUB_TITLES, rules::mentor::titles_body(*c)};
  });
  if (push) ctx.out.send(*push);
}

}  // namespace

// A title refused before the store was asked answers nothing.
std::span<const Row> title_rows() {
  static const Row ROWS[] = {
      {rules::mentor::OP_TABLE_05, ns::SUB_WEAR_TITLE, by<rq::read_wear_title, wear>, Stage::World},
  };
  return ROWS;
}

}  // namespace ks2::server::serve
