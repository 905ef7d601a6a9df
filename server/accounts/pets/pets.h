// A character's stored pets: the pet page in hatch order, the battle pet and the follow
// pet, hatching and releasing, the everyday upkeep (lock, nickname, the Defiler's picks,
// points, bars), the skill table, growing and ageing (level ceiling, life span, intimacy,
// the back-fill of old records), deaths and the loyalty and life-span stones, the reset
// stones, the resistance stones, the growth items, the point ladder and rebirth.
//
// Every operation finds the character through the store and the pet by uid in that
// character's own list, so no request reaches a pet its sender does not own. Pets are
// handed out as copies: adding or releasing a pet moves the others. A refusal writes and
// saves nothing; a change saves once. Every roll draws from the source passed (the calling
// thread's generator when none), in the order the rules give.
//
// The operations that spend a bag item (the use_* forms below) take the bag slot the
// request named, read the slot's item and its use effect, apply the change, and spend one
// through the ItemConsumer seam (the bag core's consume_item, BagConsumer) only when the
// change went through. A Magical Crystal's pair is rolled
// and held by the server (CrystalRolls) until it is put on a pet, saved into a blank
// Magical Stone or thrown away; a pair is never taken from a request.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/seam.h"
#include "rules/common/rng.h"
#include "rules/pets/life.h"
#include "rules/skills/row.h"
#include "server/accounts/bag/consume_seam.h"
#include "server/accounts/pets/selectors.h"
#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// The refusals of the pet operations' own.
inline constexpr std::string_view REFUSE_NO_SUCH_PET = "You have no such pet.";
inline constexpr std::string_view REFUSE_NO_PET_AT_ALL = "No pet.";
inline constexpr std::string_view REFUSE_NO_BATTLE_PET = "Set a pet to Battle first.";
inline constexpr std::string_view REFUSE_NOT_THAT_ITEM = "That item does not do that.";
inline constexpr std::string_view REFUSE_NO_CRYSTALS = " has no crystals to remove.";
inline constexpr std::string_view REFUSE_FULLY_LOYAL = " is fully loyal already.";
inline constexpr std::string_view REFUSE_NO_PET_POINTS = "Choose the points to spend first.";
inline constexpr std::string_view REFUSE_POINTS_SHORT = "The pet has not that many points to spend.";
inline constexpr std::string_view REFUSE_NO_SUCH_COMMAND = "Pets do not know that command.";
inline constexpr std::string_view REFUSE_NOT_IN_PLACE = "That pet is not in that place.";
inline constexpr std::string_view REFUSE_RETIRED = "A retired pet does not fight.";
inline constexpr std::string_view REFUSE_LOCKED = "A locked pet cannot be released.";

// The four attributes of a point buy, in the order of its counts.
inline constexpr std::array<std::string_view, 4> PET_POINT_ORDER{"vit", "int", "str", "dex"};

// A refusal text for the player, or nothing, and a copy of the pet (nothing when there is
// no pet).
struct PetAnswer {
  std::optional<std::string> refusal;
  std::optional<Json> pet;
};
// The same with the pet's life span after the call.
struct SpanAnswer {
  std::optional<std::string> refusal;
  std::optional<Json> pet;
  std::int64_t span = 0;
};
// A rebirth's reason code (rules::pets::REBORN_*) and the pet.
struct RebornAnswer {
  int reason = 0;
  std::optional<Json> pet;
};
// A pet the point ladder credited, and by how much.
struct Credited {
  Json pet;
  std::int64_t points = 0;
};
// A saved stone's slot, or the refusal.
struct StoneSaved {
  std::optional<std::string> refusal;
  std::optional<std::int64_t> slot;
};

// ---- the page, the battle pet and the follow pet

// Copies of the character's pets in hatch order; empty for no character.
Json pets_for(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id);
// The battle pet; nothing when none is set, it is gone, or it is retired.
std::optional<Json> active_pet(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id);
// The follow pet (retired or not); nothing when none is set or it is gone.
KS2_TEST_SEAM std::optional<Json> follow_pet(CharacterStore& store, std::string_view identity_hex,
                                             std::int64_t char_id);
// The same of a record as it stands (a look that marks nothing), valid as long as the record.
const Json* follow_pet(const Json& character);
// Hatches a pet of the species onto the end of the page under the next uid (never reused)
// and answers it; the first pet becomes the battle pet. Nothing for no character or
// species, and for a page of MAX_PETS (logged). `roll_points` spends a capture's points at
// random; `max_growth` hatches at the top of the growth range.
std::optional<Json> add_pet(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                            std::int64_t species_id, std::int64_t level = 1, bool roll_points = false,
                            bool max_growth = false, rules::rng::Source* rng = nullptr);
// The record member that marks a character handed its starting pets.
inline constexpr std::string_view STARTING_PETS_FIELD = "dev_pets";
// Puts `pets` (whole pet records, under the uids they carry) on the page of the stored
// character once, as records of today's shape (the growth remap's tag and a rebirth count
// where they lack them) with their bars full, `battle` the battle pet when it names one of
// them and no pet follows; the uid counter goes past them. A record without a uid of 1 or more, one
// whose uid is taken, and any past MAX_PETS are left out (logged). A page that holds pets
// already keeps its own (the mark is set all the same). False for a missing character, one
// marked already, or a page that held pets. Saves.
bool hand_starting_pets(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                        const std::vector<Json>& pets, std::optional<std::int64_t> battle);
// Nothing clears. Refused (nothing) for no character, no such pet or, for Battle, a retired
// pet. Answers the character record.
std::optional<Json> set_active_pet(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                                   std::optional<std::int64_t> uid);
std::optional<Json> set_follow_pet(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                                   std::optional<std::int64_t> uid);
// Releases the pet unless it is locked (the lock is what the bank PIN guards: an unlocked
// pet goes without one); clears Battle and Follow where they name it. Answers the character
// record; nothing when refused.
std::optional<Json> release_pet(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                                std::int64_t uid);
// The uid the next pet of the live `character` takes: its counter (1 when absent), raised
// past every uid a pet on its page holds, so that a record stored before the counter
// existed (it reads 1 while holding pets from uid 1 up) never names a pet twice.
std::int64_t next_pet_uid(const Json& character);
// Takes pet `uid` off the live character's page and clears Battle and Follow where they
// name it; the pet's record, or nothing (nothing changed) when the page holds no such pet.
// Saves nothing: the caller's operation does.
std::optional<Json> take_pet_record(Json& character, std::int64_t uid);

// ---- upkeep

// Locks the pet, or unlocks it when the owner's bank PIN checks. The pet; nothing when the
// character or the pet is missing or the PIN is wrong (nothing changes).
std::optional<Json> set_pet_lock(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                                 std::int64_t uid, bool locked,
                                 std::optional<std::string_view> pin = std::nullopt);
// Unlocks the pet once the caller has checked the owner's bank PIN (off the store's loop,
// the hash being slow). The pet; nothing when the character or the pet is missing.
std::optional<Json> unlock_checked_pet(CharacterStore& store, std::string_view identity_hex,
                                       std::int64_t char_id, std::int64_t uid);
PetAnswer rename_pet(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                     std::int64_t uid, std::string_view name);
// The Defiler's pick on `slot` (0 Major, 1 Minor) of row `row` for pet `uid` (0: the
// battle pet); on a pair row part 1 is the damage part and any other the rate part.
PetAnswer set_pet_defile(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                         std::int64_t uid, std::int64_t slot, std::int64_t row, std::int64_t part);
// Spends a whole point buy, one count for each attribute of PET_POINT_ORDER: all of it,
// or (refused) none when it spends nothing or more than the pet's unspent points.
PetAnswer spend_pet_points(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                           std::int64_t uid, const std::array<std::int64_t, 4>& counts);
// The pet command `command` (proto's PET_CMD_*) on pet `uid`: Battle and Follow put it in
// that place; standing down and unfollowing clear the place only when it holds that pet;
// a release is release_pet's (refused for a locked pet). A command the
// pets do not know is refused; nothing changes on a refusal.
PetAnswer command_pet(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                      std::int64_t uid, std::uint32_t command);
// The pet a request names by uid, 0 naming the battle pet; nothing when the character has
// no such pet (or no battle pet for 0).
std::optional<Json> named_pet(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                              std::int64_t uid);
// Spends `count` (1 or more) unspent points into `stat`; nothing for an unknown stat
// (logged), a count below 1, no pet, or fewer unspent points than the count.
std::optional<Json> allocate_pet_point(CharacterStore& store, std::string_view identity_hex,
                                       std::int64_t char_id, std::int64_t uid, std::string_view stat,
                                       std::int64_t count = 1);
std::optional<Json> set_pet_vitals(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                                   std::int64_t uid, std::optional<std::int64_t> hp = std::nullopt,
                                   std::optional<std::int64_t> mp = std::nullopt);
std::optional<Json> heal_pet(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                             std::int64_t uid);

// ---- the skill table

// The skill table (the 0x05/0x1E body) of a stored pet record: its uid, its skill level
// (rules::skills::pet_skill_level), the ceiling of its rebirth count, its rebirth count and
// the count of rows, then one row for every skill the battle engine fields the pet with
// (rules::skills::pet_loadout over its species) in listing order (rules::skills::pet_rows),
// each at that level with no price and the MP a cast bills from the pet's bar. A skill
// whose row does not write (an entry without a name) is left out and logged.
core::Bytes pet_skill_body(const Json& pet);
// The skill table of pet `uid` of the character, 0 naming the battle pet; nothing when the
// character has no such pet (or no battle pet for 0).
std::optional<core::Bytes> pet_skill_table(CharacterStore& store, std::string_view identity_hex,
                                           std::int64_t char_id, std::int64_t uid);
// The rows of that table, read back as the battle engine fields them; nothing when the
// character has no such pet.
std::optional<std::vector<rules::skills::SkillRow>> pet_skill_rows(CharacterStore& store,
                                                                   std::string_view identity_hex,
                                                                   std::int64_t char_id, std::int64_t uid);

// ---- growing and ageing (experience itself: grant_pet_exp, server/accounts/character/growth.h)

std::int64_t pet_level_ceiling(CharacterStore& store, const Json& character, const Json& pet);
// Takes `amount` (below 0 counts 0; by default one battle's) off the life span, never below
// 0; a battle pet that retires stands down (logged).
std::optional<Json> spend_pet_lifespan(CharacterStore& store, std::string_view identity_hex,
                                       std::int64_t char_id, std::int64_t uid,
                                       std::int64_t amount = rules::pets::LIFESPAN_PER_BATTLE);
// Adds `amount` (below 0 counts 0; nothing: straight to the maximum) up to MAX_INTIMACY,
// never lowering it; an old record's loyalty and intimacy are split first.
std::optional<Json> grant_pet_intimacy(CharacterStore& store, std::string_view identity_hex,
                                       std::int64_t char_id, std::int64_t uid,
                                       std::optional<std::int64_t> amount);
// Bringing old pet records up to the current shape: normalise_pets, server/accounts/pets/selectors.h.

// ---- deaths, loyalty and life span

std::optional<Json> pet_died(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                             std::int64_t uid, std::int64_t deaths = 1, bool stand_down = true);
PetAnswer restore_pet_loyalty(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                              std::int64_t uid);
// `kind` "phoenix" or "super".
SpanAnswer grant_pet_lifespan(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                              std::int64_t uid, std::string_view kind, rules::rng::Source* rng = nullptr);

// ---- reset stones, resistance stones, growth items, the point ladder and rebirth

// `kind` a key of rules::pets::RESET_STONES.
PetAnswer reset_pet(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                    std::int64_t uid, std::string_view kind, rules::rng::Source* rng = nullptr);
// `kind` "eye" or "bone".
PetAnswer grant_pet_growth(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                           std::int64_t uid, std::string_view kind);
std::vector<Credited> settle_pet_points(CharacterStore& store, std::string_view identity_hex,
                                        std::int64_t char_id);
RebornAnswer reborn_pet(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                        std::int64_t uid, bool admin = false);

// The blank Magical Stone a saved stone goes into: find_blank_stone, server/accounts/pets/selectors.h.

// The crystal pairs the server rolled, one per character, held until put on a pet, saved
// or thrown away. Lives on the server's loop beside the store.
class CrystalRolls {
 public:
  // Holds `pair` (grade, name, lines, perfect) for the character, replacing one held.
  void hold(std::int64_t char_id, Json pair);
  const Json* held(std::int64_t char_id) const;
  // Throws the held pair away; false when none was held.
  bool drop(std::int64_t char_id);

 private:
  friend PetAnswer add_pet_stone(CharacterStore&, CrystalRolls&, std::string_view, std::int64_t,
                                 std::int64_t);
  friend StoneSaved save_pet_stone(CharacterStore&, CrystalRolls&, std::string_view, std::int64_t);
  std::map<std::int64_t, Json> held_;
};

// Puts the character's held pair on the pet as a stone taken straight off a crystal; the
// pair is used up only when it went on. Refused with rules::petres::REFUSE_NOTHING when no
// pair is held (a repeated add of one roll).
PetAnswer add_pet_stone(CharacterStore& store, CrystalRolls& rolls, std::string_view identity_hex,
                        std::int64_t char_id, std::int64_t uid);
// Saves the held pair into one blank Magical Stone of the bag; the pair is used up only when
// it was saved.
StoneSaved save_pet_stone(CharacterStore& store, CrystalRolls& rolls, std::string_view identity_hex,
                          std::int64_t char_id);

// ---- the uses of bag items on a pet (see the header's note)

// A reset stone (use effect pet_reset) in `slot`.
PetAnswer use_reset_stone(CharacterStore& store, ItemConsumer& bag, std::string_view identity_hex,
                          std::int64_t char_id, std::int64_t uid, std::int64_t slot,
                          rules::rng::Source* rng = nullptr);
// A Stone of Loyalty (pet_loyalty).
PetAnswer use_loyalty_stone(CharacterStore& store, ItemConsumer& bag, std::string_view identity_hex,
                            std::int64_t char_id, std::int64_t uid, std::int64_t slot);
// A Phoenix or Super Phoenix Stone (pet_lifespan).
SpanAnswer use_lifespan_stone(CharacterStore& store, ItemConsumer& bag, std::string_view identity_hex,
                              std::int64_t char_id, std::int64_t uid, std::int64_t slot,
                              rules::rng::Source* rng = nullptr);
// A Didori Daz or a Dragon Bone (pet_growth).
PetAnswer use_growth_item(CharacterStore& store, ItemConsumer& bag, std::string_view identity_hex,
                          std::int64_t char_id, std::int64_t uid, std::int64_t slot);
// A saved Magical Stone (pet_stone): its pair goes on the pet as a stone not taken directly.
PetAnswer use_saved_stone(CharacterStore& store, ItemConsumer& bag, std::string_view identity_hex,
                          std::int64_t char_id, std::int64_t uid, std::int64_t slot);
// The action of the pet-stone answer (0x05/0x25) that answers the use of `item_type`: a
// Magical Crystal's roll, a saved Magical Stone, a growth item, a reset stone, a life span
// stone or a loyalty stone on a pet; nothing for any other item.
std::optional<std::uint32_t> pet_action(std::int64_t item_type);
// The words of that answer once the use went through, on the pet as it now stands.
std::string pet_action_line(std::uint32_t action, const Json& pet);
// A Magical Crystal (pet_crystal): rolls a pair of its grade, spends the crystal and holds
// the pair for the character. The refusal, or nothing and the pair.
struct CrystalRolled {
  std::optional<std::string> refusal;
  std::optional<Json> pair;
};
CrystalRolled roll_crystal(CharacterStore& store, ItemConsumer& bag, CrystalRolls& rolls,
                           std::string_view identity_hex, std::int64_t char_id, std::int64_t slot,
                           rules::rng::Source* rng = nullptr);

// The pair waiting for its pick is kept on the stored character too (this member), so a
// reconnect, or a restarted server, offers it again; add_pet_stone and save_pet_stone take
// it from there when `rolls` holds none, and clear it once it is used.
inline constexpr std::string_view CRYSTAL_ROLL_FIELD = "crystal_roll";
// roll_crystal, with the pair rolled also kept on the stored character (saved).
CrystalRolled roll_kept_crystal(CharacterStore& store, ItemConsumer& bag, CrystalRolls& rolls,
                                std::string_view identity_hex, std::int64_t char_id, std::int64_t slot,
                                rules::rng::Source* rng = nullptr);
// The pair waiting for the character's pick: the one `rolls` holds, else the one the stored
// character keeps (then held in `rolls` too); null when none waits.
const Json* waiting_crystal_roll(CharacterStore& store, CrystalRolls& rolls, std::string_view identity_hex,
                                 std::int64_t char_id);
// Throws the waiting pair away, held and stored; false when none waited.
bool drop_crystal_roll(CharacterStore& store, CrystalRolls& rolls, std::string_view identity_hex,
                       std::int64_t char_id);

}  // namespace ks2::server::accounts
