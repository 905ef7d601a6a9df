/*
 * Checks the rule for pet nicknames, the bytes of a rename message in both directions, and the
 * repair of species names that were cut too short. The parts meet where a parsed name goes back
 * through the nickname rule, so a name that could not be decoded is refused there. Only the repair
 * test reads a species table, which it writes to a temporary directory.
 */
#include "rules/pets/names.h"

#include <gtest/gtest.h>

#include "rules/common/data_dir.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::pets {
namespace {

using core::Json;
using R = std::optional<std::string>;

TEST(PetNames, NicknameRule) {
  EXPECT_EQ(
      NICK_SHAPE_LINE,
      "A pet's name is 3 to 15 English letters or digits, starting with a letter; a - _ or single space may "
      "stand between them.");
  // The species' own name passes even when its shape would not, either whole, as Ox does, or cut
  // to 15. The cut counts characters, not bytes: the accepted accented name has 15 characters but
  // more bytes in UTF-8. The whole 19-character name is refused.
  const struct {
    const char* name;
    const char* species;
    R refusal;
  } cases[] = {
      {"Ab", "", NICK_SHAPE_LINE},
      {"Abcdefghijklmnop", "", NICK_SHAPE_LINE},
      {"Caf\u00e9", "", NICK_SHAPE_LINE},
      {"9lives", "", NICK_SHAPE_LINE},
      {"-Rex", "", NICK_SHAPE_LINE},
      {"Rex-", "", NICK_SHAPE_LINE},
      {"Re--x", "", NICK_SHAPE_LINE},
      {"Re  x", "", NICK_SHAPE_LINE},
      {"Re-x_y z", "", std::nullopt},
      {"Rex", "", std::nullopt},
      {"Ox", "Ox", std::nullopt},  // the species' own name is always allowed
      {"Crème Brûlée Dr", "Crème Brûlée Dragon", std::nullopt},
      {"Crème Brûlée Dragon", "Crème Brûlée Dragon", NICK_SHAPE_LINE},
      {"Ox", "", NICK_SHAPE_LINE},
  };
  for (const auto& c : cases) EXPECT_EQ(nickname_refusal(c.name, c.species), c.refusal) << c.name;
}

TEST(PetNames, RenameMessage) {
  auto bytes = [](std::initializer_list<int> list) {
    core::Bytes out;
    for (int b : list) out.push_back(static_cast<std::uint8_t>(b));
    return out;
  };
  core::Bytes rex = bytes({7, 0, 0, 0, 0x52, 0x65, 0x78});
  // The body is always 20 bytes: the uid in 4 bytes, lowest first, then a 16-byte name field
  // padded with zeros.
  rex.resize(20, 0);
  EXPECT_EQ(rename_body(7, "Rex"), rex);
  core::Bytes accented = rex;
  // The accented letter takes two bytes in UTF-8 but goes out as a single question mark, so the x
  // after it keeps its position.
  accented[5] = 0x3F;
  EXPECT_EQ(rename_body(7, "R\u00e9x"), accented);
  const core::Bytes long_name = rename_body(1, "Abcdefghijklmnopqrst");
  // The name is cut to 15 bytes, which leaves the last byte of the field as its closing NUL.
  EXPECT_EQ(std::string(long_name.begin() + 4, long_name.end()), std::string("Abcdefghijklmno") + '\0');
  EXPECT_EQ(rename_body(1, ""), bytes({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // The uid must fit 32 unsigned bits; -1 and 2 to the power 32 lie just outside on either side.
  EXPECT_THROW(rename_body(-1, "Rex"), core::ValueError);
  EXPECT_THROW(rename_body(0x100000000LL, "Rex"), core::ValueError);

  EXPECT_EQ(parse_rename(rex), (std::pair<std::uint32_t, std::string>{7, "Rex"}));
  EXPECT_EQ(parse_rename(accented)->second, "R?x");
  // One byte short of 20 is no message at all, whereas the extra byte added further down is
  // accepted.
  EXPECT_EQ(parse_rename(core::Bytes(rex.begin(), rex.end() - 1)), std::nullopt);
  core::Bytes high = rex;
  high[5] = 0xE9;
  // The high byte costs the whole name, not just one letter: R and x are gone too, and a single
  // U+FFFD remains.
  EXPECT_EQ(parse_rename(high)->second, "\xEF\xBF\xBD");
  EXPECT_EQ(nickname_refusal(parse_rename(high)->second), NICK_SHAPE_LINE);
  core::Bytes after_nul = rex;
  after_nul[8] = 0xFF;  // past the first NUL: ignored
  after_nul.push_back(0x41);
  EXPECT_EQ(parse_rename(after_nul)->second, "Rex");
}

TEST(PetNames, RestoringNamesCutAtTheOldCap) {
  test::TempDir dir;
  dir.write("pets.json", R"({"pets": [{"id": 1, "name": "Thunderclap Drake"}, {"id": 2, "name": "Imp"}]})");
  data_dir::set(dir.path());
  // The cache is dropped after the directory changes, so that the next lookup reads the table just
  // written.
  reset_cache();
  // This is the species name cut at 13 characters. It is lengthened to the 15-character cut only
  // if it matches that short form exactly and the record has no nick mark; the cases below each
  // break one condition.
  Json pet{{"species", 1}, {"name", "Thunderclap D"}};
  EXPECT_TRUE(restore_name(pet));
  EXPECT_EQ(pet["name"], "Thunderclap Dra");
  EXPECT_FALSE(restore_name(pet)) << "a second run changes nothing";
  Json named{{"species", 1}, {"name", "Thunderclap D"}, {"nick", true}};
  EXPECT_FALSE(restore_name(named));
  Json other{{"species", 1}, {"name", "Sparky"}};
  EXPECT_FALSE(restore_name(other));
  // Imp is shorter than the old cut, so it never lost anything.
  Json short_species{{"species", 2}, {"name", "Imp"}};
  EXPECT_FALSE(restore_name(short_species));
  Json unknown{{"species", 9}, {"name", "Thunderclap D"}};
  EXPECT_FALSE(restore_name(unknown));
  Json not_a_record = Json::array();
  EXPECT_FALSE(restore_name(not_a_record));
  data_dir::reset();
  reset_cache();
}

}  // namespace
}  // namespace ks2::rules::pets
