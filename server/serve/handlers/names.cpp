// The names family: a player's rename of the character in play (0x03/0xCA, a 16-byte name
// field) at an NPC that offers it. The name rules' checks (its shape, the names in use and
// the old names still held, the cooldown since the last rename, the rename quest done, the
// price in the purse) and the rename itself with its price are the character store's
// operation (server/accounts/character/renames), which tells the friend and guild stores, the mailbox
// and the boards the new name. The answer (0x03/0xCB) is a u8 accepted flag and the line as
// a u8 count and that many bytes; a rename that went through first tells the stored purse
// (0x0d/0x04) and then asks for the connection to close, so that the player logs in again
// under the new name.
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "core/bytes.h"
#include "core/log.h"
#include "proto/messages.h"
#include "rules/charnames.h"
#include "rules/charnames_wire.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/character/renames.h"
#include "server/serve/handlers/families.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;
namespace charnames = rules::charnames;
using core::Json;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.serve");
}

Answer answer(bool accepted, std::string_view line) {
  const std::string cut(line.substr(0, 255));
  return {
      ns::OP_WORLD, ns::SUB_RENAME_ANSWER,
      core::ByteWriter().u8(accepted ? 1 : 0).u8(static_cast<std::uint8_t>(cut.size())).bytes(cut).take()};
}

void rename(Session& s, Context& ctx, const charnames::RenameRequest& asked) {
  const std::string& name = asked.name;
  std::optional<std::int64_t> gold;
  const accounts::Renamed r = ctx.call([&] {
    accounts::Renamed done =
        accounts::rename_player(ctx.characters, ctx.stores, s.identity, *s.character, name);
    if (const Json* c = ctx.characters.record(s.identity, *s.character); c && !done.refusal)
      gold = accounts::number_at(*c, "gold");
    return done;
  });
  if (r.refusal) {
    logger()->info("rename of character {} to '{}' refused: {}", *s.character, name, *r.refusal);
    ctx.out.send(answer(false, *r.refusal));
    return;
  }
  logger()->info("character {} renamed from '{}' to '{}'; the connection closes for the new log-in",
                 *s.character, r.old_name, name);
  // The purse the price left, as stored; then the answer, and the player logs in again.
  if (gold)
    ctx.out.send(ns::OP_VITALS, ns::SUB_VITALS_GOLD,
                 core::ByteWriter()
                     .u32(static_cast<std::uint32_t>(
                         std::clamp<std::int64_t>(*gold, 0, std::numeric_limits<std::uint32_t>::max())))
                     .take());
  ctx.out.send(answer(true, fmt::format(fmt::runtime(charnames::RENAMED_LINE), fmt::arg("name", name))));
  ctx.out.close_after();
}

std::optional<NpcAsk> rename_ask(const Request&) {
  return NpcAsk{"a rename", rules::npcgate::Offer("rename"), std::nullopt};
}

std::vector<Answer> rename_refusal(Routed why, const Request&) {
  return {answer(false, why == Routed::NPC ? NOT_WORKED_HERE : "That name does not read.")};
}

}  // namespace

std::span<const Row> name_rows() {
  static const Row ROWS[] = {
      {ns::OP_WORLD, ns::SUB_RENAME, by<charnames::read_rename, rename>, Stage::World, rename_refusal,
       CHANGES, rename_ask},
  };
  return ROWS;
}

}  // namespace ks2::server::serve
