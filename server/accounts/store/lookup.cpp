// The character lookups and the id index of the character store.
#include <algorithm>
#include <iterator>

#include "core/error.h"
#include "core/text.h"
#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// Finds a roster through an index from identity to its position in the accounts object. The index
// is only a hint: it is checked on use and rebuilt here when it no longer fits the document.
Json* CharacterStore::roster_of(std::string_view identity_hex) const {
  // The index hands out places in the store's own document: the store's methods that
  // change nothing still find through it.
  Json* accts = const_cast<Json*>(field(doc_, ACCOUNTS));
  if (!accts || !accts->is_object()) return nullptr;
  auto& items = accts->get_ref<Json::object_t&>();
  // The key at the position must still match: after a removal shifted the entries, a stale
  // position gives null and not another account's roster.
  const auto at = [&](std::size_t i) -> Json* {
    if (i >= items.size()) return nullptr;
    auto& [key, roster] = *std::next(items.begin(), static_cast<std::ptrdiff_t>(i));
    return key == identity_hex ? &roster : nullptr;
  };
  // An equal size does not prove the index current (one identity removed and one added leave it
  // the same), so hits and misses are both checked again below.
  const bool fresh = identity_index_of_ == doc_gen_ && identity_index_over_ == accts &&
                     identity_index_.size() == items.size();
  if (fresh) {
    const auto hit = identity_index_.find(identity_hex);
    if (hit == identity_index_.end()) {
      // An identity added as another went since the index was built is still found.
      const auto it = std::ranges::find_if(items, [&](const auto& kv) { return kv.first == identity_hex; });
      if (it == items.end()) return nullptr;
    } else if (Json* r = at(hit->second)) {
      return r;
    }
  }
  identity_index_.clear();
  identity_index_.reserve(items.size());
  std::size_t i = 0;
  for (const auto& [key, roster] : items) identity_index_.emplace(key, i++);
  identity_index_of_ = doc_gen_;
  identity_index_over_ = accts;
  const auto hit = identity_index_.find(identity_hex);
  return hit == identity_index_.end() ? nullptr : at(hit->second);
}

// Calls `touch` even when the identity has no roster; a lookup that should not do so goes through
// `roster_of`, as `peek` does.
Json* CharacterStore::roster(std::string_view identity_hex) {
  touch(identity_hex);
  return roster_of(identity_hex);
}

// Answers a copy, so changes to it do not reach the store; an unknown identity gives an empty
// array.
Json CharacterStore::characters_for(std::string_view identity_hex) {
  const Json* r = roster(identity_hex);
  return r ? *r : Json::array();
}

Json* CharacterStore::record(std::string_view identity_hex, const Json& char_id) {
  Json* r = roster(identity_hex);
  if (!r) return nullptr;
  for (Json& c : *r) {
    // Plain equality: the text of a number finds nothing.
    const Json* id = field(c, "id");
    if (id && *id == char_id) return &ensure_level_fields(c);
  }
  return nullptr;
}

std::optional<Json> CharacterStore::find_character(std::string_view identity_hex, const Json& char_id) {
  const Json* r = record(identity_hex, char_id);
  if (!r) return std::nullopt;
  return *r;
}

// Files the address of each record under its id. When two records share an id, the later one in
// the document takes the entry.
void CharacterStore::index_ids() {
  id_index_.clear();
  if (const Json* accts = field(doc_, ACCOUNTS)) {
    for (const auto& [identity, roster] : accts->items()) {
      for (const Json& c : roster) {
        const Json* id = field(c, "id");
        const std::optional<std::int64_t> n = id ? integer_of(*id) : std::nullopt;
        if (n) id_index_[*n] = {identity, &c};
      }
    }
  }
  id_index_of_ = doc_gen_;
}

// Tries the index first, then scans every roster. A miss is not remembered, so an unknown id costs
// a full scan each time.
std::optional<std::pair<std::string, Json*>> CharacterStore::locate_by_id(std::int64_t want) {
  if (id_index_of_ != doc_gen_) index_ids();
  Json* accts = field(doc_, ACCOUNTS);
  if (!accts) return std::nullopt;
  const auto reads_as_want = [&](const Json& c) {
    const Json* id = field(c, "id");
    return id && integer_of(*id) == want;
  };
  // The filed pointer may dangle, since a roster that grew can have moved its records. It is
  // therefore never dereferenced: the record is reached through the roster, and its id is read
  // again because another record may now sit at that address.
  if (const auto hit = id_index_.find(want); hit != id_index_.end()) {
    const auto& [identity, ptr] = hit->second;
    if (Json* r = roster_of(identity); r && r->is_array()) {
      // Only the address is compared until the record is known to be in the roster.
      for (Json& c : *r) {
        if (&c == ptr && reads_as_want(c)) return std::pair<std::string, Json*>{identity, &c};
      }
    }
    // The entry is stale; the scan below files the id again at its present address if the record
    // still exists.
    id_index_.erase(hit);
  }
  for (auto& [identity, roster] : accts->items()) {
    for (Json& c : roster) {
      if (!reads_as_want(c)) continue;
      id_index_[want] = {identity, &c};
      return std::pair<std::string, Json*>{identity, &c};
    }
  }
  return std::nullopt;
}

// Throws when the id does not read as a whole number, but answers nullopt when no record has it.
// Only a record that was found is touched and has its level fields ensured.
std::optional<std::pair<std::string, Json*>> CharacterStore::record_by_id(const Json& char_id) {
  const std::optional<std::int64_t> want = integer_of(char_id);
  if (!want) throw core::ValueError("a character id is not a whole number: " + log_safe(char_id.dump()));
  auto hit = locate_by_id(*want);
  if (!hit) return std::nullopt;
  touch(hit->first);
  hit->second = &ensure_level_fields(*hit->second);
  return hit;
}

// Neither touches the identity nor ensures the level fields, so a caller must allow for their
// absence. It is not const because the lookup may mend the id index.
std::optional<std::pair<std::string, const Json*>> CharacterStore::peek_by_id(std::int64_t char_id) {
  const auto hit = locate_by_id(char_id);
  if (!hit) return std::nullopt;
  return std::pair<std::string, const Json*>{hit->first, hit->second};
}

const Json* CharacterStore::peek(std::string_view identity_hex, std::int64_t char_id) const {
  const Json* r = roster_of(identity_hex);
  if (!r || !r->is_array()) return nullptr;
  for (const Json& c : *r) {
    const Json* id = field(c, "id");
    if (id && *id == Json(char_id)) return &c;
  }
  return nullptr;
}

std::optional<Found> CharacterStore::find_character_by_id(const Json& char_id) {
  const auto hit = record_by_id(char_id);
  if (!hit) return std::nullopt;
  return Found{hit->first, *hit->second};
}

// The name index holds ids, not addresses, so its entries outlive a record that moves. It starts
// empty for each document generation and is filled one name at a time by the scan below.
std::optional<Found> CharacterStore::find_character_by_name(std::string_view name) {
  const std::string want = name_key(name);
  if (want.empty()) return std::nullopt;
  Json* accts = field(doc_, ACCOUNTS);
  if (!accts) return std::nullopt;
  if (name_index_of_ != doc_gen_) {
    name_index_.clear();
    name_index_of_ = doc_gen_;
  }
  // Example: a name is filed with id 7 and character 7 is then renamed. Its key no longer equals
  // `want`, so the entry is dropped and the scan looks for another bearer of the name.
  if (const auto hit = name_index_.find(want); hit != name_index_.end()) {
    // Still the name of the character found under it (no rename or deletion since).
    if (const auto at = locate_by_id(hit->second); at && name_key(text_field(*at->second, "name")) == want) {
      touch(at->first);
      return Found{at->first, ensure_level_fields(*at->second)};
    }
    name_index_.erase(hit);
  }
  for (auto& [identity, roster] : accts->items()) {
    for (Json& c : roster) {
      if (name_key(text_field(c, "name")) != want) continue;
      const Json* id = field(c, "id");
      // A record whose id is not a whole number is still answered but not filed, so each lookup of
      // its name scans again.
      if (const std::optional<std::int64_t> n = id ? integer_of(*id) : std::nullopt) name_index_[want] = *n;
      touch(identity);
      return Found{identity, ensure_level_fields(c)};
    }
  }
  return std::nullopt;
}

std::vector<Found> CharacterStore::all_characters() {
  touch_all();
  std::vector<Found> out;
  if (const Json* accts = field(doc_, ACCOUNTS))
    for (const auto& [identity, roster] : accts->items())
      for (const Json& c : roster) out.push_back({identity, c});
  return out;
}

// `f` may change a record in place but must not add or remove records or rosters, as the loops are
// still walking them.
void CharacterStore::each_record(const std::function<void(const std::string&, Json&)>& f) {
  touch_all();
  Json* accts = field(doc_, ACCOUNTS);
  if (!accts) return;
  for (auto& [identity, roster] : accts->items())
    for (Json& c : roster) f(identity, c);
}

}  // namespace ks2::server::accounts
