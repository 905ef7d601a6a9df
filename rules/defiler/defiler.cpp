/*
 * Turns a pet's stored picks into bonus figures, labels and wire bytes, and judges whether a new
 * pick may be set. Picks are stored by row key while requests and the packed tail carry row
 * indexes, so the code converts between the two through the guild rows table. Stored picks are
 * read leniently: one whose row is missing or unknown adds nothing. `install` plugs the packing,
 * unpacking and bonus functions into the pet rules.
 */
#include "rules/defiler/defiler.h"

#include <algorithm>

#include "rules/pets/fight.h"
#include "rules/pets/record.h"

namespace ks2::rules::defiler {

namespace {

using core::Json;

bool in_rows(Int row) {
  return row >= 0 && row < static_cast<Int>(ROW_COUNT);
}

// The row index a stored pick names, or nothing.
std::optional<std::size_t> row_of(const Json& pick) {
  const Json& row = core::member(pick, "row");
  if (!row.is_string()) return std::nullopt;
  return row_index(row.get<std::string>());
}

// Anything but the text "dmg" is the rate half, a missing part included, which is how `unpack`
// leaves a pick on a single row.
Int half_of(const Json& pick) {
  const Json& part = core::member(pick, "part");
  return part.is_string() && part.get<std::string>() == "dmg" ? PART_DMG : PART_RATE;
}

}  // namespace

std::optional<std::size_t> row_index(std::string_view key) {
  return guilds::row_index(key);
}

std::string _pet_key(std::string_view key) {
  // The design's `_PET_KEY`: a pet's line key for a resistance row's key, the key less
  // its "res_" (crit and pierce named as such first).
  if (key == "res_crit") return "crit";
  if (key == "res_pierce") return "pierce";
  if (key.starts_with("res_")) return std::string(key.substr(4));
  return std::string(key);
}

// A null species, or one whose tier is not a text, is not eligible. The match is exact, so "Deity"
// with a capital fails.
bool eligible(const Json* spec) {
  if (!spec) return false;
  const Json& tier = core::member(*spec, "tier");
  if (!tier.is_string()) return false;
  const std::string t = tier.get<std::string>();
  return std::find(TIERS.begin(), TIERS.end(), t) != TIERS.end();
}

// The range is tested first, so a row outside the table answers false and is never used as an
// index.
bool is_pair(Int row) {
  return in_rows(row) && guilds::ROWS[static_cast<std::size_t>(row)].pair();
}

// A pet's field is read with core::member (design name: _get; a null pet gives the default).
Json picks_of(const Json* pet) {
  if (!pet) return Json::object();
  const Json& defiled = core::member(*pet, "defiled");
  return defiled.is_object() ? defiled : Json::object();
}

// The part counts on a pair row only; a single row takes its first key whatever the part. `at`
// throws std::out_of_range for a row outside the table, a negative one included, as the cast makes
// it huge. A Minor pick on combo_count gives 2, on another key 15.
std::pair<std::string, Int> pick_figure(Int slot, Int row, Int part) {
  const auto& r = guilds::ROWS.at(static_cast<std::size_t>(row));
  const std::string_view name = r.pair() && part != PART_RATE ? r.keys[1] : r.keys[0];
  const std::size_t s = slot == MINOR ? 1 : 0;
  return {_pet_key(name), name == "combo_count" ? COMBO_COUNT[s] : FIGURES[s]};
}

std::vector<std::pair<std::string, Int>> bonus_of(const Json* pet) {
  std::vector<std::pair<std::string, Int>> out;
  const Json picks = picks_of(pet);
  for (std::size_t s = 0; s < SLOT_NAMES.size(); ++s) {
    const Json& pick = core::member(picks, SLOT_NAMES[s]);
    if (!core::truthy(pick)) continue;
    const auto row = row_of(pick);
    if (!row) continue;
    auto picked = pick_figure(static_cast<Int>(s), static_cast<Int>(*row), half_of(pick));
    // Refers into `picked`, so it is good only until the text is moved out below. Should a Major
    // and a Minor lead to the same key, they share one entry: 30 + 15 = 45.
    const auto& key = picked.first;
    auto it = std::find_if(out.begin(), out.end(), [&key](const auto& kv) { return kv.first == key; });
    if (it == out.end())
      out.emplace_back(std::move(picked.first), picked.second);
    else
      it->second += picked.second;
  }
  return out;
}

std::string part_label(Int row, Int part) {
  const auto& r = guilds::ROWS.at(static_cast<std::size_t>(row));
  if (!r.pair()) return std::string(r.label);
  std::string_view head = r.label, tail = "Dmg";
  // A label such as "Critical Rate/Dmg" splits into "Critical" and "Dmg", and the chosen half is
  // joined on again. A pair label without " Rate/" is kept whole, with "Rate" or "Dmg" after it.
  if (const auto at = r.label.find(" Rate/"); at != std::string_view::npos) {
    head = r.label.substr(0, at);
    tail = r.label.substr(at + 6);
  }
  return std::string(head) + " " + std::string(part == PART_RATE ? std::string_view("Rate") : tail);
}

std::string pick_label(Int slot, Int row, Int part) {
  const auto [key, figure] = pick_figure(slot, row, part);
  const bool percent = key.ends_with("_rate") || key == "hit" || key == "dodge";
  return "+" + std::to_string(figure) + (percent ? "%" : "") + " " + part_label(row, part);
}

std::optional<std::string_view> refusal(const Json* spec, const Json* pet, Int slot, Int row, Int part) {
  if (!pet || pet->is_null()) return REFUSE_NO_PET;
  if (!eligible(spec)) return REFUSE_TIER;
  if ((slot != MAJOR && slot != MINOR) || !in_rows(row)) return REFUSE_ROW;
  if (is_pair(row) && part != PART_RATE && part != PART_DMG) return REFUSE_ROW;
  const Json picks = picks_of(pet);
  // `1 - slot` names the other slot only because the slot was checked above. Rows alone are
  // compared, so the two halves of one pair row cannot be shared between Major and Minor. The pick
  // already in the asked slot is not looked at, so it may be replaced.
  const Json& other = core::member(picks, SLOT_NAMES[static_cast<std::size_t>(1 - slot)]);
  if (core::truthy(other)) {
    const Json& other_row = core::member(other, "row");
    if (other_row.is_string() &&
        other_row.get<std::string>() == guilds::ROWS[static_cast<std::size_t>(row)].key)
      return REFUSE_SAME;
  }
  return std::nullopt;
}

core::Bytes request_body(std::uint32_t pet_uid, std::uint32_t slot, std::uint32_t row, std::uint32_t part) {
  // The order must match the offsets 0, 4, 8 and 12 in `parse_request`.
  core::ByteWriter w;
  w.u32(pet_uid).u32(slot).u32(row).u32(part);
  return w.take();
}

std::optional<Request> parse_request(core::ByteView body) {
  if (body.size() < REQUEST_SIZE) return std::nullopt;
  const std::uint8_t* p = body.data();
  return Request{core::load_u32(p), core::load_u32(p + 4), core::load_u32(p + 8), core::load_u32(p + 12)};
}

std::array<std::uint8_t, TAIL> pack(const Json* pet) {
  std::array<std::uint8_t, TAIL> out{};
  const Json picks = picks_of(pet);
  for (std::size_t s = 0; s < SLOT_NAMES.size(); ++s) {
    const Json& pick = core::member(picks, SLOT_NAMES[s]);
    const auto row = row_of(pick);
    // A slot takes two bytes, so the Minor's row is byte 2 and its part byte 3. Rows stay far
    // below 255, which leaves NO_ROW free to mean an unset slot.
    out[2 * s] = row ? static_cast<std::uint8_t>(*row) : static_cast<std::uint8_t>(NO_ROW);
    out[2 * s + 1] = static_cast<std::uint8_t>(half_of(pick));
  }
  return out;
}

Json unpack(const std::array<std::uint8_t, TAIL>& tail) {
  Json out = Json::object();
  for (std::size_t s = 0; s < SLOT_NAMES.size(); ++s) {
    const Int row = tail[2 * s];
    if (!in_rows(row)) continue;  // NO_ROW, or a byte that names no row
    Json pick{{"row", std::string(guilds::ROWS[static_cast<std::size_t>(row)].key)}};
    // The part is stored on pair rows only. A tail of 3, 1, 255, 0 gives a Major alone, with "dmg"
    // if row 3 is a pair.
    if (is_pair(row)) pick["part"] = tail[2 * s + 1] == PART_DMG ? "dmg" : "rate";
    out[std::string(SLOT_NAMES[s])] = std::move(pick);
  }
  return out;
}

void install() {
  pets::set_defiler_pack([](const Json& pet) { return pack(&pet); });
  // The 4 spelled out here has to stay equal to TAIL for `unpack` to accept the array.
  pets::set_defiler_unpack([](const std::array<std::uint8_t, 4>& bytes) { return unpack(bytes); });
  pets::set_defiler_bonus([](const Json* pet) { return bonus_of(pet); });
}

}  // namespace ks2::rules::defiler
