/*
 * Decides whether two characters may marry and words the answers the player reads. The pair test
 * yields a result code, and that code is the index into one table of texts, whose {name} mark is
 * filled with the partner's name. The vows and the one-sided divorce text go through the same
 * filling step. Marriages, blocks and points are read from the friend store the caller passes in.
 */
#include "rules/marriage/rules.h"

#include <array>

#include "core/text.h"
#include "rules/friends/bonds.h"
#include "rules/friends/lists.h"

namespace ks2::rules::marriage {

namespace {

// Indexed by result code, so the order must follow the constants in the header: entry 7 answers
// PARTNER_MARRIED. An empty entry marks a code without a line.
constexpr std::array<std::string_view, 17> LINES{
    "",
    "You need a Ring for Engagement.",
    "Form a party with the one you wish to marry -- the two of you alone.",
    "Your partner must stand here in the Cathedral with you.",
    "You and {name} have not yet reached the pinnacle of friendship.",
    "Only a man and a woman may be wed here.",
    "You are already married.",
    "{name} is already married.",
    "Speak to Ruzero Duzezuz in the Cathedral.",
    "Not in a fight.",
    "There is no wedding to celebrate right now.",
    "You have already celebrated this wedding.",
    "You are not married.",
    "For a mutual parting, {name} must be in your party.",
    "",
    "",
    "{name} has ended your marriage.",
};

// Replaces the first {name} only; 6 is the length of that mark. The inserted name is not searched
// again.
std::string fill(std::string_view text, std::string_view name) {
  const auto at = text.find("{name}");
  if (at == std::string_view::npos) return std::string(text);
  std::string out(text.substr(0, at));
  out.append(name).append(text.substr(at + 6));
  return out;
}

}  // namespace

std::int64_t spouse_title(std::int64_t gender) {
  return gender != 0 ? WIFE_TITLE : HUSBAND_TITLE;
}

std::string line(std::int64_t code, std::string_view name) {
  if (code < 0 || code >= static_cast<std::int64_t>(LINES.size())) return {};
  const std::string_view text = LINES[static_cast<std::size_t>(code)];
  if (text.empty()) return {};
  return fill(text, name.empty() ? std::string_view("your partner") : name);
}

std::string vows(std::string_view partner) {
  return fill(VOWS, partner);
}

std::string divorce_alone_line(std::string_view partner) {
  return fill(DIVORCE_ALONE_LINE, partner);
}

std::int64_t refusal(friends::FriendStore& store, const Person& me, const Person& partner,
                     std::int64_t ring_count) {
  // The first failing test decides the code, so a married partner of the same gender gives
  // PARTNER_MARRIED.
  if (ring_count <= 0) return NO_RING;
  if (friends::spouse_of(store, me.id)) return MARRIED;
  if (friends::spouse_of(store, partner.id)) return PARTNER_MARRIED;
  if (me.gender == partner.gender) return SAME_GENDER;
  if (friends::blocked_either(store, me.id, partner.id) ||
      friends::relation(store, me.id, partner.id) == friends::NONE ||
      friends::friendship(store, me.id, partner.id) < friends::FRIENDSHIP_MAX)
    return NOT_CLOSE;
  return OK;
}

std::optional<std::uint32_t> divorce_kind(const core::Json& value) {
  // get_ref throws on a value of another type, so this test must come first.
  if (!value.is_string()) return std::nullopt;
  return core::text::lower(core::text::strip(value.get_ref<const std::string&>())) == "mutual"
             ? DIVORCE_MUTUAL
             : DIVORCE_ONE_SIDED;
}

}  // namespace ks2::rules::marriage
