/*
 * Moves gold, bag stacks and pets between two stored characters in one step that either completes
 * or changes nothing. The plain trade, the confirmed session and the one-way gift all end in one
 * shared routine, which differs between callers only in an extra per-side test. That routine first
 * tests both sides, then looks both records up again, tests pet room, lets the trade rules move
 * gold and stacks, and only then hands pets across and saves. Refusals carry the index of the side
 * at fault, 0 or 1.
 */
#include "server/accounts/money/trade.h"

#include <algorithm>
#include <array>
#include <limits>
#include <set>

#include "core/log.h"
#include "server/accounts/bag/bag.h"

namespace ks2::server::accounts {

std::optional<std::uint32_t> offer_refusal(const CharacterStore& store, std::string_view identity_hex,
                                           std::int64_t char_id, std::int64_t gold,
                                           const std::vector<rules::trade::Pair>& stacks) {
  const core::Json* c = store.peek(identity_hex, char_id);
  if (!c) return rules::trade::NOTICE_BAD_OFFER;
  return rules::trade::check_offer(*c, gold, stacks);
}

namespace {

namespace trade = rules::trade;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

TradeAnswer refused(trade::Notice why, int who) {
  return {why, who, {}};
}

// A repeated uid, as in 4, 7, 4, must be caught early because the pet room test counts list
// entries, so a double would seem to free two places.
bool names_a_pet_twice(const std::vector<std::int64_t>& uids) {
  std::set<std::int64_t> seen;
  for (std::int64_t uid : uids)
    if (!seen.insert(uid).second) return true;
  return false;
}

// A missing or non-array pet list counts as zero.
std::int64_t pet_count(const Json& character) {
  const Json* pets = field(character, "pets");
  return pets && pets->is_array() ? static_cast<std::int64_t>(pets->size()) : 0;
}

// The checks of one side against its record now; `extra` is the session's own test.
template <class Extra>
std::optional<trade::Notice> side_refusal(const Json& c, const TradeSide& s, Extra&& extra) {
  // The first failing test picks the notice, so this order decides what is reported when several
  // fail.
  if (const auto why = trade::check_offer(c, s.gold, s.pairs)) return why;
  if (extra(c)) return trade::NOTICE_BAD_OFFER;
  if (names_a_pet_twice(s.pets)) return trade::NOTICE_BAD_OFFER;
  return trade::check_pets(c, s.pets);
}

template <class Extra>
TradeAnswer settle(CharacterStore& store, const std::vector<TradeSide>& sides, PetMoves* pets,
                   Extra&& extra) {
  if (sides.size() != 2) return refused(trade::NOTICE_BAD_OFFER, 0);
  // Side 0 is tested completely before side 1, so when both are at fault the answer names side 0.
  for (int i = 0; i < 2; ++i) {
    const TradeSide& s = sides[static_cast<std::size_t>(i)];
    const Json* c = store.record(s.identity_hex, s.char_id);
    if (!c) return refused(trade::NOTICE_NOT_HERE, i);
    if (const auto why = side_refusal(*c, s, [&](const Json& ch) { return extra(i, ch); }))
      return refused(*why, i);
  }
  // Looked up again together: no pointer is kept across another lookup's backfill.
  std::array<Json*, 2> chars{store.record(sides[0].identity_hex, sides[0].char_id),
                             store.record(sides[1].identity_hex, sides[1].char_id)};
  // Equal pointers mean both sides name one character, which cannot trade with itself; the second
  // side is blamed.
  if (chars[0] == chars[1]) return refused(trade::NOTICE_NOT_HERE, 1);
  for (int i = 0; i < 2; ++i) {
    const auto me = static_cast<std::size_t>(i);
    // Pets given away free their places first: a side holding 5 that gives 2 and gets 1 ends with
    // 4, so a full side can still swap one for one.
    const std::int64_t after = pet_count(*chars[me]) - static_cast<std::int64_t>(sides[me].pets.size()) +
                               static_cast<std::int64_t>(sides[1 - me].pets.size());
    if (after > MAX_PETS) return refused(trade::NOTICE_PETS_FULL, i);
  }

  // Gold and stacks: the rules' settlement, both bags or neither. The pets cross below.
  std::array<trade::Side, 2> rs;
  // The offered pets are not passed on here, which is why their room had to be tested above.
  for (std::size_t i = 0; i < 2; ++i)
    rs[i] = trade::Side{chars[i], sides[i].gold, sides[i].pairs, {}, open_slots(store, chars[i])};
  const trade::Settlement done =
      trade::settle(rs[0], rs[1], static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max()));
  // This is the last refusal; pets leave their records only after it, since nothing below puts one
  // back.
  if (done.why) return refused(*done.why, done.who);

  RecordPetMoves own;
  PetMoves& mover = pets ? *pets : own;
  std::array<std::vector<Json>, 2> leaving;
  // Both sides' pets are taken out before any is placed, so no lookup by uid meets a pet that has
  // just arrived.
  for (std::size_t i = 0; i < 2; ++i)
    for (std::int64_t uid : sides[i].pets)
      if (auto pet = mover.take_pet(*chars[i], uid)) leaving[i].push_back(std::move(*pet));
  for (std::size_t i = 0; i < 2; ++i) {
    Json& to = *chars[1 - i];
    for (Json& pet : leaving[i]) {
      // Name and species are read before the pet is moved from, for the audit line.
      const std::string name = text_field(pet, "name");
      const std::string species = text_field(pet, "species");
      const std::int64_t uid = mover.place_pet(to, std::move(pet));
      core::log::audit(logger())->info("settle_trade: pet {} (species {}) -> char {} as uid {}", repr(name),
                                       species, text_field(to, "id"), uid);
    }
  }

  TradeAnswer out;
  for (std::size_t i = 0; i < 2; ++i) out.changed[sides[i].char_id] = done.changed[i];
  store.touch(sides[1].identity_hex);
  store.save(sides[0].identity_hex);
  return out;
}

}  // namespace

TradeAnswer settle_trade(CharacterStore& store, const std::vector<TradeSide>& sides, PetMoves* pets) {
  return settle(store, sides, pets, [](int, const Json&) { return false; });
}

TradeAnswer settle_session(CharacterStore& store, trade::Trade& session, const Trader& first,
                           const Trader& second, PetMoves* pets) {
  if (session.done) return refused(trade::NOTICE_BAD_OFFER, 0);
  if (!session.both_confirmed()) return refused(trade::NOTICE_NOT_LOCKED, 0);
  const std::array<const trade::Offer*, 2> offers{&session.offer(session.first()),
                                                  &session.offer(session.second())};
  // Offers follow the session's own order, so the caller must pass its traders in that same order.
  std::vector<TradeSide> sides;
  for (std::size_t i = 0; i < 2; ++i) {
    const Trader& t = i == 0 ? first : second;
    sides.push_back({t.identity_hex, t.char_id, offers[i]->gold, offers[i]->items, offers[i]->pets});
  }
  TradeAnswer out = settle(store, sides, pets, [&](int i, const Json& c) {
    return offers[static_cast<std::size_t>(i)]->changed_since_lock(c);
  });
  // A refusal leaves the session unsettled, so it can be tried again.
  if (!out.why) session.done = true;
  return out;
}

TradeAnswer give_to_player(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                           std::string_view to_identity, std::int64_t to_id, std::int64_t gold,
                           const std::vector<trade::Pair>& pairs) {
  // The giver is side 0 and the receiver side 1, so a receiver without room is reported as 1.
  return settle_trade(store, {{std::string(identity_hex), char_id, gold, pairs, {}},
                              {std::string(to_identity), to_id, 0, {}, {}}});
}

}  // namespace ks2::server::accounts
