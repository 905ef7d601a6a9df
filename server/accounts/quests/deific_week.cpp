#include "server/accounts/quests/deific_week.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/error.h"
#include "core/log.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/prizes/events.h"
#include "server/accounts/quests/deific_items.h"
#include "server/accounts/store/record.h"

namespace ks2::server::accounts {

namespace {

namespace deific = rules::deific;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

std::string tier_name(std::int64_t tier) {
  const auto it = deific::TIER_NAMES.find(tier);
  return it != deific::TIER_NAMES.end() ? std::string(it->second) : fmt::format("tier {}", tier);
}

// The Deific title of `char_id` set to `title` (0 takes the family off); whether it changed.
bool retitle(CharacterStore& store, std::int64_t char_id, std::int64_t title) {
  const auto found = store.find_character_by_id(Json(char_id));
  if (!found) {
    logger()->info("the Deific week: character {} is gone; its title is not moved", char_id);
    return false;
  }
  return set_deific_title(store, found->identity, char_id, title);
}

// The holders the close replaced lose the family unless they hold it again; the new holders
// take their tier's title. Read from the board, so a close whose write failed still moves
// the titles it made in memory.
std::vector<std::int64_t> move_titles(CharacterStore& store, deific::Board& board) {
  const std::vector<deific::Holder> now = board.titled();
  std::vector<std::int64_t> changed;
  for (const deific::Holder& h : board.titled_before()) {
    const bool again =
        std::ranges::any_of(now, [&](const deific::Holder& n) { return n.char_id == h.char_id; });
    if (!again && retitle(store, h.char_id, 0)) changed.push_back(h.char_id);
  }
  for (const deific::Holder& h : now) {
    const auto title = deific::TITLES.find(h.tier);
    if (title != deific::TITLES.end() && retitle(store, h.char_id, title->second))
      changed.push_back(h.char_id);
  }
  return changed;
}

}  // namespace

std::optional<DeificClose> turn_deific_week(CharacterStore& store, deific::Board& board, double now) {
  DeificClose out;
  try {
    auto closed = board.turn(now);
    if (!closed) return std::nullopt;
    out.titled = std::move(*closed);
  } catch (const core::IoError& e) {
    // The close stands in memory (a second look closes nothing) and is written with the
    // board's next change; its titles are moved now all the same.
    logger()->error("the Deific week's close is not written yet: {}", e.what());
  }
  out.retitled = move_titles(store, board);
  logger()->info("the Deific week closed: {} titled, {} character(s) retitled", out.titled.size(),
                 out.retitled.size());
  return out;
}

std::string deific_titled_line(const deific::Titled& t) {
  return fmt::format("{} is the {} of the week on the Deific board.", t.name.empty() ? "A fighter" : t.name,
                     tier_name(t.tier));
}

std::string deific_prize_line(const deific::Titled& t) {
  const Json prize = deific::prize(t.tier);
  return fmt::format("Your Deific prize as {}: {} gold and {} contribution.", tier_name(t.tier),
                     number_at(prize, "gold"), number_at(prize, "contribution"));
}

std::vector<deific::Titled> pay_deific_owed(CharacterStore& store, deific::Board& board,
                                            std::string_view identity_hex, std::int64_t char_id) {
  std::vector<deific::Titled> paid;
  for (const deific::Titled& t : board.owed_for(char_id)) {
    const Json* c = store.record(identity_hex, char_id);
    if (c == nullptr) return paid;
    if (deific::needs_room(t.tier) &&
        !bag_room(core::member(*c, "inventory"), deific::ROOM_PROBE, 1, open_slots(store, c))) {
      logger()->info("character {}: its Deific prize of week {} waits for room in the bag", char_id, t.week);
      continue;
    }
    // Struck (and saved) first: a prize is never paid without being marked handed over.
    try {
      if (!board.settle_owed(t)) continue;
    } catch (const core::IoError& e) {
      logger()->error("character {}: its Deific prize of week {} cannot be struck now: {}", char_id, t.week,
                      e.what());
      continue;
    }
    if (!grant_event_rewards(store, identity_hex, char_id, deific::prize(t.tier))) {
      logger()->error("character {}: its Deific prize of week {} found no character to pay", char_id, t.week);
      continue;
    }
    logger()->info("character {}: the Deific prize of tier {} (week {}) is handed over", char_id, t.tier,
                   t.week);
    paid.push_back(t);
  }
  return paid;
}

}  // namespace ks2::server::accounts
