/*
 * Checks the writer side of the pet rows: record lays one stored pet out as PET_RECORD bytes, and
 * list_body joins several behind an 8-byte header with the battle pet's uid and the row count.
 * Expected values are read at literal offsets, so a shifted field is noticed at once. The fixture
 * supplies the species data and restores the process-wide folder, cache and packer.
 */
#include "rules/pets_record.h"

#include <gtest/gtest.h>

#include "core/bytes.h"
#include "rules/data_dir.h"
#include "rules/pets_stats.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::pets {
namespace {

using core::Json;

// The offset is not checked against the size of b, so callers must stay within the buffer.
std::uint32_t u32_at(const core::Bytes& b, std::size_t off) {
  return core::load_u32(b.data() + off);
}
std::uint64_t u64_at(const core::Bytes& b, std::size_t off) {
  return core::load_u64(b.data() + off);
}

// Species 7 is the only one in the data file, so its growth range and file number are known to the
// tests, and any other id counts as unknown.
class PetRow : public ::testing::Test {
 protected:
  PetRow() {
    dir_.write("pets.json", R"({"pets": [{"id": 7, "name": "Imp", "file": 31, "growth": [1.1, 1.3],
                                          "rates": {"str": 65, "vit": 92, "dex": 140, "int": 205}}]})");
    // Order matters: clearing the cache before changing the folder could let the old species data
    // be loaded again.
    data_dir::set(dir_.path());
    reset_cache();
  }
  ~PetRow() override {
    // Undoes the packer that EdgeFigures installs; otherwise the default tail bytes expected
    // elsewhere would depend on test order.
    set_defiler_pack(nullptr);
    data_dir::reset();
    reset_cache();
  }
  test::TempDir dir_;
};

TEST_F(PetRow, EveryFieldInPlace) {
  const Json pet{{"uid", 5},     {"species", 7},         {"name", "Spot"},  {"level", 3},
                 {"hp", 100},    {"mp", 20},             {"exp", 42},       {"lifespan", 9000},
                 {"unspent_points", 4}, {"allocated", {{"str", 2}}}, {"growth", 1.15}, {"locked", true}};
  // The two true arguments mark the pet as battle pet and as follower; together with "locked" they
  // give the three flags checked at offset 92.
  const core::Bytes row = record(pet, true, true);
  ASSERT_EQ(row.size(), PET_RECORD);
  const PetStats f = stats_for(pet);
  EXPECT_EQ(u32_at(row, 0), 5u);
  EXPECT_EQ(u32_at(row, 4), 7u);
  EXPECT_EQ(std::string(row.begin() + 8, row.begin() + 24), std::string("Spot") + std::string(12, '\0'));
  EXPECT_EQ(u32_at(row, 24), 3u);
  EXPECT_EQ(u32_at(row, 28), 31u);
  EXPECT_EQ(u32_at(row, 32), 100u);
  // Maxima and combat figures come from stats_for, so a change of formula does not break this
  // layout check.
  EXPECT_EQ(static_cast<Int>(u32_at(row, 36)), f.max_hp);
  EXPECT_EQ(u32_at(row, 40), 20u);
  EXPECT_EQ(static_cast<Int>(u32_at(row, 44)), f.max_mp);
  EXPECT_EQ(static_cast<Int>(u32_at(row, 48)), f.atk);
  EXPECT_EQ(static_cast<Int>(u32_at(row, 52)), f.spd);
  EXPECT_EQ(u32_at(row, 56), 42u);
  EXPECT_EQ(static_cast<Int>(u32_at(row, 60)), exp_to_next(3));
  EXPECT_EQ(u32_at(row, 64), 9000u);
  EXPECT_EQ(u32_at(row, 72), 4u);
  EXPECT_EQ(u32_at(row, 76), 3u);  // sta
  EXPECT_EQ(u32_at(row, 84), 5u);  // str
  EXPECT_EQ(u32_at(row, 92), FLAG_ACTIVE | FLAG_FOLLOW | FLAG_LOCKED);
  EXPECT_EQ(u32_at(row, 96), 1150u);
  // This is the 64-bit copy of the experience already seen as a u32 at offset 56.
  EXPECT_EQ(u64_at(row, 104), 42u);
  // A pet without stones still sends the whole stone area, 76 zero bytes, because rows have a
  // fixed length.
  EXPECT_EQ(core::Bytes(row.begin() + 120, row.begin() + 196), core::Bytes(petres::STONES_TAIL, 0));
  EXPECT_EQ(core::Bytes(row.end() - 4, row.end()), (core::Bytes{255, 0, 255, 0}));
}

TEST_F(PetRow, EdgeFigures) {
  struct Case {
    const char* what;
    Json pet;
    std::size_t off;
    std::uint64_t want;
    bool wide = false;
  };
  // 5000000000 does not fit 32 bits: the field at 56 stops at 4294967295 while the one at 104
  // keeps the value whole. For growth, exact halves of a thousandth go to the even side.
  const Case cases[] = {
      {"no life span: retired", Json::object(), 92, FLAG_RETIRED},
      {"a negative life span is sent as 0", {{"lifespan", -20}}, 64, 0},
      {"life span 1 is not retired", {{"lifespan", 1}}, 92, 0},
      {"u32 exp clamped", {{"exp", 5000000000LL}}, 56, 4294967295u},
      {"u64 exp whole", {{"exp", 5000000000LL}}, 104, 5000000000u, true},
      {"growth 1.001", {{"growth", 1.001}}, 96, 1001},
      {"growth 1.0005", {{"growth", 1.0005}}, 96, 1000},
      {"growth 1.0015", {{"growth", 1.0015}}, 96, 1002},
      {"no growth: the species' low end", {{"species", 7}}, 96, 1100},
      {"unknown species: the empty entry", {{"species", 99}}, 96, 1000},
  };
  for (const Case& c : cases) {
    const core::Bytes row = record(c.pet);
    EXPECT_EQ(c.wide ? u64_at(row, c.off) : u32_at(row, c.off), c.want) << c.what;
  }
  // The name field always ends in NUL, which leaves room for 15 characters of a longer name.
  const core::Bytes named = record({{"name", "Abcdefghijklmnopqrst"}});
  EXPECT_EQ(std::string(named.begin() + 8, named.begin() + 24), std::string("Abcdefghijklmno") + '\0');
  const core::Bytes accented = record({{"name", "Caf\u00e9"}});
  EXPECT_EQ(std::string(accented.begin() + 8, accented.begin() + 13), std::string("Caf?") + '\0');
  EXPECT_FALSE(is_locked(nullptr));
  // The packer's four bytes replace the default pattern at the very end of the row.
  set_defiler_pack([](const Json&) { return std::array<std::uint8_t, 4>{1, 2, 3, 4}; });
  const core::Bytes picked = record(Json::object());
  EXPECT_EQ(core::Bytes(picked.end() - 4, picked.end()), (core::Bytes{1, 2, 3, 4}));
}

TEST_F(PetRow, ListBodies) {
  EXPECT_EQ(list_body({}, std::nullopt), (core::Bytes(8, 0)));
  // The third pet has no uid, so it can match neither the battle uid nor the follow uid.
  const std::vector<Json> pets{{{"uid", 1}, {"lifespan", 5}}, {{"uid", 2}, {"lifespan", 5}}, {{"lifespan", 5}}};
  const core::Bytes body = list_body(pets, 2, 2);
  ASSERT_EQ(body.size(), 8 + 3 * PET_RECORD);
  EXPECT_EQ(u32_at(body, 0), 2u);
  EXPECT_EQ(u32_at(body, 4), 3u);
  EXPECT_EQ(u32_at(body, 8 + 92), 0u);
  EXPECT_EQ(u32_at(body, 8 + PET_RECORD + 92), FLAG_ACTIVE | FLAG_FOLLOW);
  EXPECT_EQ(u32_at(body, 8 + 2 * PET_RECORD + 92), 0u) << "a pet without a uid matches nothing";
  // Uid 77 belongs to no listed pet, yet it stays in the header; no row gets the battle flag.
  const core::Bytes nobody = list_body(pets, 77);
  EXPECT_EQ(u32_at(nobody, 0), 77u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(u32_at(nobody, 8 + i * PET_RECORD + 92) & FLAG_ACTIVE, 0u);
}

// One damaged stored pet is left out and logged; the player gets the rest of the list.
TEST_F(PetRow, DamagedPetsAreLeftOut) {
  test::LogCapture log;
  // Only the first and last pets can be written; the three between have negative figures, a uid
  // beyond 32 bits and a level that is text.
  const std::vector<Json> pets{{{"uid", 1}, {"lifespan", 5}},
                               {{"uid", 2}, {"hp", -1}, {"exp", -5}},
                               {{"uid", 5000000000LL}},
                               {{"uid", 3}, {"level", "high"}},
                               {{"uid", 4}, {"lifespan", 5}}};
  const core::Bytes body = list_body(pets, 4);
  ASSERT_EQ(body.size(), 8 + 2 * PET_RECORD);
  // The count has to match the rows that follow, so it is 2 and the row of uid 4 directly follows
  // that of uid 1.
  EXPECT_EQ(u32_at(body, 4), 2u);
  EXPECT_EQ(u32_at(body, 8), 1u);
  EXPECT_EQ(u32_at(body, 8 + PET_RECORD), 4u);
  EXPECT_EQ(u32_at(body, 8 + PET_RECORD + 92), FLAG_ACTIVE);
  EXPECT_TRUE(log.contains("left out of the pet list", "ks2.pets"));
  // A direct call to record reports the damage by throwing; only the list swallows it and carries
  // on.
  EXPECT_THROW(record(pets[2]), core::ValueError);
  EXPECT_EQ(u32_at(list_body(pets, 5000000000LL), 0), 0u) << "a battle pet uid past 32 bits: no battle pet";
}

}  // namespace
}  // namespace ks2::rules::pets
