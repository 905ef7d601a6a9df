/*
 * Pins the byte layout of a pet row in both directions. The writer side turns a stored JSON pet
 * into PET_RECORD bytes with record, and list_body puts an 8-byte header (battle pet uid, row
 * count) before such rows; read_record and read_list_body turn the bytes back into values. The
 * writer tests read at literal offsets, so moving a field in writer and reader alike still fails
 * here. The tests share process-wide state, namely the data folder, the species cache and the
 * Defiler hooks, which has to be put back after use.
 */
#include "rules/pets/record.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/bytes.h"
#include "rules/common/data_dir.h"
#include "rules/pets/stats.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::pets {
namespace {

using core::Json;

// Works on a bare pointer, so no length is checked here: off + 4 must lie inside b. That is why a
// test that reads many fields asserts the buffer size first.
std::uint32_t u32_at(const core::Bytes& b, std::size_t off) {
  return core::load_u32(b.data() + off);
}
std::uint64_t u64_at(const core::Bytes& b, std::size_t off) {
  return core::load_u64(b.data() + off);
}

// Gives each test a data folder holding a single species, 7, with file 31 and a growth range of
// 1.1 to 1.3. A pet of another species therefore falls back to the empty entry.
class PetRow : public ::testing::Test {
 protected:
  PetRow() {
    dir_.write("pets.json", R"({"pets": [{"id": 7, "name": "Imp", "file": 31, "growth": [1.1, 1.3],
                                          "rates": {"str": 65, "vit": 92, "dex": 140, "int": 205}}]})");
    // The folder is switched before the cache is dropped, so the next lookup loads this pets.json
    // and not species kept from an earlier test.
    data_dir::set(dir_.path());
    reset_cache();
  }
  // Runs even when an ASSERT has ended the test early, so a packer set inside a test cannot leak
  // into the next one. The body finishes before dir_ is destroyed, so the folder setting is
  // dropped while dir_ still exists.
  ~PetRow() override {
    set_defiler_pack(nullptr);
    data_dir::reset();
    reset_cache();
  }
  test::TempDir dir_;
};

// Gives each input its own value where it can, so that two swapped fields show up. Figures the
// stats rules derive are compared with stats_for on the same pet, which keeps this test about
// position and not about formulas.
TEST_F(PetRow, EveryFieldInPlace) {
  const Json pet{{"uid", 5},
                 {"species", 7},
                 {"name", "Spot"},
                 {"level", 3},
                 {"hp", 100},
                 {"mp", 20},
                 {"exp", 42},
                 {"lifespan", 9000},
                 {"unspent_points", 4},
                 {"allocated", {{"str", 2}}},
                 {"growth", 1.15},
                 {"locked", true}};
  const core::Bytes row = record(pet, true, true);
  ASSERT_EQ(row.size(), PET_RECORD);
  const PetStats f = stats_for(pet);
  EXPECT_EQ(u32_at(row, 0), 5u);
  EXPECT_EQ(u32_at(row, 4), 7u);
  // The name field is 16 bytes wide: four letters, then NUL padding to the end, so no stale bytes
  // may follow a short name.
  EXPECT_EQ(std::string(row.begin() + 8, row.begin() + 24), std::string("Spot") + std::string(12, '\0'));
  EXPECT_EQ(u32_at(row, 24), 3u);
  // The pet itself stores no file number; 31 comes from the species row.
  EXPECT_EQ(u32_at(row, 28), 31u);
  EXPECT_EQ(u32_at(row, 32), 100u);
  EXPECT_EQ(static_cast<Int>(u32_at(row, 36)), f.max_hp);
  EXPECT_EQ(u32_at(row, 40), 20u);
  EXPECT_EQ(static_cast<Int>(u32_at(row, 44)), f.max_mp);
  EXPECT_EQ(static_cast<Int>(u32_at(row, 48)), f.atk);
  EXPECT_EQ(static_cast<Int>(u32_at(row, 52)), f.spd);
  EXPECT_EQ(u32_at(row, 56), 42u);
  EXPECT_EQ(static_cast<Int>(u32_at(row, 60)), exp_to_next(3));
  EXPECT_EQ(u32_at(row, 64), 9000u);
  EXPECT_EQ(u32_at(row, 72), 4u);
  // An attribute is the level plus the points allocated to it: sta has none and stays at 3, while
  // str gets 3 + 2 = 5.
  EXPECT_EQ(u32_at(row, 76), 3u);  // sta
  EXPECT_EQ(u32_at(row, 84), 5u);  // str
  EXPECT_EQ(u32_at(row, 92), FLAG_ACTIVE | FLAG_FOLLOW | FLAG_LOCKED);
  // Growth travels as thousandths in an integer: 1.15 becomes 1150.
  EXPECT_EQ(u32_at(row, 96), 1150u);
  // Experience is sent twice, as a u32 at 56 and as a u64 here. The two agree for as long as the
  // value fits 32 bits.
  EXPECT_EQ(u64_at(row, 104), 42u);
  EXPECT_EQ(core::Bytes(row.begin() + 120, row.begin() + 196), core::Bytes(petres::STONES_TAIL, 0));
  // With no Defiler packer installed the last four bytes hold this fixed pattern, not zeros.
  EXPECT_EQ(core::Bytes(row.end() - 4, row.end()), (core::Bytes{255, 0, 255, 0}));
}

// Each case names one field by offset and the number expected there, so a new edge needs only a
// new line in the table.
TEST_F(PetRow, EdgeFigures) {
  struct Case {
    const char* what;
    Json pet;
    std::size_t off;
    std::uint64_t want;
    // Set when the field at off is eight bytes long; the default reads four.
    bool wide = false;
  };
  // Growth is rounded to the nearest thousandth with halves going to the even neighbour: 1000.5
  // gives 1000 and 1001.5 gives 1002. Truncating would turn the second into 1001. A pet without
  // growth takes the low end of its species' range, 1.1, hence 1100; the empty entry stands for
  // 1.0.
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
    // Both branches of the conditional widen to 64 bits, so u32 and u64 fields compare against the
    // same want.
    EXPECT_EQ(c.wide ? u64_at(row, c.off) : u32_at(row, c.off), c.want) << c.what;
  }
  // Of the 20 letters 15 are kept, because the sixteenth byte is reserved for the closing NUL.
  const core::Bytes named = record({{"name", "Abcdefghijklmnopqrst"}});
  EXPECT_EQ(std::string(named.begin() + 8, named.begin() + 24), std::string("Abcdefghijklmno") + '\0');
  // The accented letter takes two bytes in UTF-8 but becomes a single '?', so the NUL follows at
  // the fifth byte.
  const core::Bytes accented = record({{"name", "Caf\u00e9"}});
  EXPECT_EQ(std::string(accented.begin() + 8, accented.begin() + 13), std::string("Caf?") + '\0');
  EXPECT_FALSE(is_locked(nullptr));
  // Installed last because it changes the tail of each row built from here on; the fixture's
  // destructor removes it.
  set_defiler_pack([](const Json&) { return std::array<std::uint8_t, 4>{1, 2, 3, 4}; });
  const core::Bytes picked = record(Json::object());
  EXPECT_EQ(core::Bytes(picked.end() - 4, picked.end()), (core::Bytes{1, 2, 3, 4}));
}

// Field f of row i sits at 8 + i * PET_RECORD + f, and the checks below spell that sum out. The
// second and third arguments are the uids of the battle pet and of the following pet.
TEST_F(PetRow, ListBodies) {
  // Without pets the body is the header alone, and a missing battle pet is written as uid 0.
  EXPECT_EQ(list_body({}, std::nullopt), (core::Bytes(8, 0)));
  // A positive life span keeps FLAG_RETIRED out of the rows, so the flags can be compared with 0
  // exactly.
  const std::vector<Json> pets{
      {{"uid", 1}, {"lifespan", 5}}, {{"uid", 2}, {"lifespan", 5}}, {{"lifespan", 5}}};
  const core::Bytes body = list_body(pets, 2, 2);
  ASSERT_EQ(body.size(), 8 + 3 * PET_RECORD);
  EXPECT_EQ(u32_at(body, 0), 2u);
  EXPECT_EQ(u32_at(body, 4), 3u);
  EXPECT_EQ(u32_at(body, 8 + 92), 0u);
  EXPECT_EQ(u32_at(body, 8 + PET_RECORD + 92), FLAG_ACTIVE | FLAG_FOLLOW);
  EXPECT_EQ(u32_at(body, 8 + 2 * PET_RECORD + 92), 0u) << "a pet without a uid matches nothing";
  // The header carries the uid it was given even when no listed pet has it; only the row flags
  // depend on a match.
  const core::Bytes nobody = list_body(pets, 77);
  EXPECT_EQ(u32_at(nobody, 0), 77u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(u32_at(nobody, 8 + i * PET_RECORD + 92) & FLAG_ACTIVE, 0u);
}

// One damaged stored pet is left out and logged; the player gets the rest of the list.
TEST_F(PetRow, DamagedPetsAreLeftOut) {
  // Has to exist before list_body runs, or the message would not be captured.
  test::LogCapture log;
  const std::vector<Json> pets{{{"uid", 1}, {"lifespan", 5}},
                               {{"uid", 2}, {"hp", -1}, {"exp", -5}},
                               {{"uid", 5000000000LL}},
                               {{"uid", 3}, {"level", "high"}},
                               {{"uid", 4}, {"lifespan", 5}}};
  const core::Bytes body = list_body(pets, 4);
  ASSERT_EQ(body.size(), 8 + 2 * PET_RECORD);
  // The header counts the rows written, 2, and not the 5 pets passed in; a reader relying on the
  // larger number would run past the body.
  EXPECT_EQ(u32_at(body, 4), 2u);
  EXPECT_EQ(u32_at(body, 8), 1u);
  // The rows close up: uid 4 was fifth in the input and is the second row here.
  EXPECT_EQ(u32_at(body, 8 + PET_RECORD), 4u);
  EXPECT_EQ(u32_at(body, 8 + PET_RECORD + 92), FLAG_ACTIVE);
  EXPECT_TRUE(log.contains("left out of the pet list", "ks2.pets"));
  // The same pet makes record throw when it is called directly. Leaving a pet out is the list's
  // doing, so callers of record have to handle the error themselves.
  EXPECT_THROW(record(pets[2]), core::ValueError);
  // Cutting 5000000000 to its low 32 bits would give 705032704, which could name some other pet.
  EXPECT_EQ(u32_at(list_body(pets, 5000000000LL), 0), 0u) << "a battle pet uid past 32 bits: no battle pet";
}

// A stone line stored with a third element is read as its pair: the pet stays in the list.
TEST_F(PetRow, AStoneLineOfThreeElementsKeepsThePet) {
  const Json stones = Json::parse(R"([{"grade": 9, "lines": [["crit_rate", 18, "x"]], "perfect": false}])");
  const std::vector<Json> pets{{{"uid", 1}, {"lifespan", 5}, {"stones", stones}}};
  const core::Bytes body = list_body(pets, 1);
  ASSERT_EQ(body.size(), 8 + PET_RECORD);
  EXPECT_EQ(u32_at(body, 4), 1u);
  // Built again as a lone row, so the offsets below count from the row's start without the 8-byte
  // header.
  const core::Bytes row = record(pets[0]);
  EXPECT_EQ(u32_at(row, 120), 1u) << "one stone in the tail";
  // A stone line takes two bytes, key then value: crit_rate goes out as key 2, followed by its
  // value 18.
  EXPECT_EQ(row[124], 0x02);
  EXPECT_EQ(row[125], 18);
}

// ---- the reader

void put_u32(core::Bytes& b, std::size_t off, std::uint32_t v) {
  // Overwrites four bytes in place and never grows the buffer, so off + 4 must not pass its end.
  // Going through ByteWriter keeps the patch in the byte order the rows use.
  core::ByteWriter w;
  w.u32(v);
  std::copy(w.data().begin(), w.data().end(), b.begin() + static_cast<std::ptrdiff_t>(off));
}
// The eight-byte counterpart, needed for the full experience at offset 104.
void put_u64(core::Bytes& b, std::size_t off, std::uint64_t v) {
  core::ByteWriter w;
  w.u64(v);
  std::copy(w.data().begin(), w.data().end(), b.begin() + static_cast<std::ptrdiff_t>(off));
}

// Writes a pet with every optional part filled and reads it back. Comparing with the input values
// shows what survives the trip, including experience too large for the u32 field.
TEST_F(PetRow, TheReaderReadsBackWhatTheWriterWrites) {
  const Json pet{
      {"uid", 5},
      {"species", 7},
      {"name", "Spot"},
      {"level", 3},
      {"hp", 100},
      {"mp", 20},
      {"exp", 5'000'000'000LL},
      {"lifespan", 9000},
      {"unspent_points", 4},
      {"allocated", {{"str", 2}}},
      {"growth", 1.15},
      {"locked", true},
      {"reborn", 1},
      {"growth_items", {{"eye", 1}, {"bone", 3}}},
      {"stones",
       Json::array(
           {Json{{"grade", 4}, {"lines", Json::array({Json::array({"fire", 12})})}, {"perfect", true}}})}};
  const core::Bytes row = record(pet, true, true);
  const auto read = read_record(row);
  ASSERT_TRUE(read.has_value());
  const PetStats f = stats_for(pet);
  EXPECT_EQ(read->uid, 5u);
  EXPECT_EQ(read->species, 7u);
  EXPECT_EQ(read->name, "Spot");
  EXPECT_EQ(read->level, 3u);
  EXPECT_EQ(read->file, 31u);
  EXPECT_EQ(read->hp, 100);
  EXPECT_EQ(read->max_hp, f.max_hp);
  EXPECT_EQ(read->mp, 20);
  EXPECT_EQ(read->atk, static_cast<std::uint32_t>(f.atk));
  EXPECT_EQ(read->exp, 5'000'000'000u);  // the u64 copy, past what the u32 holds
  EXPECT_EQ(read->lifespan, 9000u);
  EXPECT_EQ(read->points, 4u);
  EXPECT_EQ(read->str_, 3u + 2u);
  EXPECT_EQ(read->attr("str"), read->str_);
  EXPECT_EQ(read->flags, FLAG_ACTIVE | FLAG_FOLLOW | FLAG_LOCKED);
  EXPECT_TRUE(read->active() && read->following() && read->locked() && !read->retired());
  EXPECT_DOUBLE_EQ(read->growth, 1.15);
  EXPECT_EQ(read->reborn, 1u);
  ASSERT_EQ(read->stones.size(), 1u);
  // The stored stone had no "direct" key; the reader adds it as false, so the text is not
  // identical to what was stored.
  EXPECT_EQ(read->stones[0].dump(), R"({"grade":4,"lines":[["fire",12]],"perfect":true,"direct":false})");
  EXPECT_EQ(read->dragon_eyes, 1u);
  EXPECT_EQ(read->dragon_bones, 3u);
  // The pair is ordered eyes first, then bones.
  EXPECT_EQ(read->growth_items(), (GrowthCounts{1, 3}));
  EXPECT_EQ(growth_item_counts(read->as_record()), read->growth_items());
  EXPECT_EQ(read->defiled, Json::object());
  // Not every attribute in the row can be asked for by name: "sta" throws instead of returning 0.
  EXPECT_THROW((void)read->attr("sta"), core::NotFoundError);
  // A row short by a single byte yields an empty optional, not an exception or a partly filled
  // pet.
  EXPECT_FALSE(read_record(core::ByteView(row).first(PET_RECORD - 1)));
  // What the pet rules read by name survives the trip.
  const Json back = read->as_record();
  // stones_of takes a pointer, so the record is kept in a named variable that outlives the call.
  EXPECT_EQ(petres::stones_of(&back).size(), 1u);
  EXPECT_EQ(reborn_of(back), 1);
  EXPECT_EQ(growth_item_counts(back), (GrowthCounts{1, 3}));
}

// Each case patches a blank row and tests one property of the result, which reaches byte patterns
// the writer would not produce.
TEST_F(PetRow, OddRowsRead) {
  struct Case {
    const char* what;
    std::function<void(core::Bytes&)> patch;
    std::function<bool(const Pet&)> holds;
  };
  // Flags 5 is 1 + 4, the battle and follow bits. A stone count of 12 is cut to the 9 stones read,
  // so the reader never walks beyond the stone area on the word of the count.
  const Case cases[] = {
      {"a name with no NUL keeps all 16 characters",
       [](core::Bytes& b) { std::fill(b.begin() + 8, b.begin() + 24, std::uint8_t{'a'}); },
       [](const Pet& p) { return p.name == std::string(16, 'a'); }},
      {"a name whose first byte is NUL is empty",
       [](core::Bytes& b) {
         // The 'x' behind the NUL proves that reading stops at the first NUL instead of skipping
         // zeros.
         b[8] = 0;
         b[9] = 'x';
       },
       [](const Pet& p) { return p.name.empty(); }},
      {"a name byte past ASCII reads as its Latin-1 character",
       [](core::Bytes& b) {
         b[8] = 0xE9;
         b[9] = 0;
       },
       [](const Pet& p) { return p.name == "\u00e9"; }},
      {"growth 1150", [](core::Bytes& b) { put_u32(b, 96, 1150); },
       [](const Pet& p) { return p.growth == 1.15; }},
      {"growth 0", [](core::Bytes& b) { put_u32(b, 96, 0); }, [](const Pet& p) { return p.growth == 0.0; }},
      {"the u64 experience supersedes the clamped one",
       [](core::Bytes& b) {
         put_u32(b, 56, 0xFFFFFFFF);
         put_u64(b, 104, 5'000'000'000);
       },
       [](const Pet& p) { return p.exp == 5'000'000'000u; }},
      {"negative hp and mp arrive negative",
       [](core::Bytes& b) {
         // The cast wraps -5 to 0xFFFFFFFB; the reader must take the same 32 bits as signed to get
         // -5 back.
         put_u32(b, 32, static_cast<std::uint32_t>(-5));
         put_u32(b, 40, static_cast<std::uint32_t>(-1));
       },
       [](const Pet& p) { return p.hp == -5 && p.mp == -1; }},
      {"flags 5: battle and follow", [](core::Bytes& b) { put_u32(b, 92, 5); },
       [](const Pet& p) { return p.active() && p.following() && !p.retired() && !p.locked(); }},
      {"a stone count of 12 gives at most 9 stones", [](core::Bytes& b) { put_u32(b, 120, 12); },
       [](const Pet& p) { return p.stones.size() == 9; }},
      {"a stone line past the line keys is dropped",
       [](core::Bytes& b) {
         // Two key and value pairs follow: key 200 is unknown and its line goes, while key 0 with
         // value 7 stays as "hit". The stone itself is kept.
         put_u32(b, 120, 1);
         b[124] = 200;
         b[125] = 5;
         b[126] = 0;
         b[127] = 7;
       },
       [](const Pet& p) { return p.stones.size() == 1 && p.stones[0]["lines"].dump() == R"([["hit",7]])"; }},
      {"Defiler bytes all 255 give no picks",
       [](core::Bytes& b) { std::fill(b.begin() + 208, b.end(), 255); },
       [](const Pet& p) { return p.defiled == Json::object(); }},
  };
  for (const Case& c : cases) {
    core::Bytes row(PET_RECORD, 0);
    // An all-zero row would read as growth 0, so a plain 1.0 is set first. The patch comes
    // afterwards and can still replace it, as the growth cases do.
    put_u32(row, 96, 1000);
    c.patch(row);
    const auto pet = read_record(row);
    // Has to stop the test here, since the next line dereferences the optional.
    ASSERT_TRUE(pet.has_value()) << c.what;
    EXPECT_TRUE(c.holds(*pet)) << c.what;
  }
}

TEST_F(PetRow, ListBodiesReadWholeRowsAndLeaveOutOneThatCannotBeRead) {
  // Seven bytes cannot hold the header, so the result is uid 0 and no rows although the bytes
  // themselves are not zero.
  EXPECT_EQ(read_list_body(core::Bytes(7, 1)), (std::pair<std::uint32_t, std::vector<Pet>>{0, {}}));
  const core::Bytes empty = list_body({}, 7);
  EXPECT_EQ(read_list_body(empty).first, 7u);
  EXPECT_TRUE(read_list_body(empty).second.empty());
  const std::vector<Json> pets{Json{{"uid", 1}, {"lifespan", 5}}, Json{{"uid", 2}, {"lifespan", 5}},
                               Json{{"uid", 3}, {"lifespan", 5}}};
  const core::Bytes body = list_body(pets, 2, 3);
  const auto [active, read] = read_list_body(body);
  EXPECT_EQ(active, 2u);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_TRUE(read[1].active());
  EXPECT_TRUE(read[2].following());
  // A count past what the body holds, and trailing bytes: the whole rows only.
  core::Bytes cut(body.begin(), body.end() - 100);
  // The header still says 3, but the third row has lost its last 100 bytes, so two whole rows
  // remain.
  EXPECT_EQ(read_list_body(cut).second.size(), 2u);
  core::Bytes overstated = body;
  put_u32(overstated, 4, 1000);
  // The count is only an upper limit: 1000 announced rows give the 3 that are present.
  EXPECT_EQ(read_list_body(overstated).second.size(), 3u);
  // A row whose picks the Defiler rules cannot read is left out, logged; the rest arrive.
  set_defiler_unpack([](const std::array<std::uint8_t, 4>& b) -> Json {
    // Only a first byte of 9 fails. The untouched rows carry the default pattern, which starts
    // with 255, and are read as having no picks.
    if (b[0] == 9) throw core::ValueError("no Defiler row 9");
    return Json::object();
  });
  core::Bytes damaged = body;
  // The Defiler bytes start at 208 within a row, so this hits the second pet alone.
  damaged[8 + PET_RECORD + 208] = 9;
  const auto survivors = read_list_body(damaged).second;
  // Cleared before the ASSERT below, which could leave the test early. The fixture's destructor
  // resets only the packer, so a forgotten unpacker would reach later tests.
  set_defiler_unpack(nullptr);
  ASSERT_EQ(survivors.size(), 2u);
  EXPECT_EQ(survivors[0].uid, 1u);
  EXPECT_EQ(survivors[1].uid, 3u);
}

}  // namespace
}  // namespace ks2::rules::pets
