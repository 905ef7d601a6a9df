#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "client/app.h"

namespace ks2::client {
namespace {

using Args = std::vector<std::string>;
using Size = std::optional<std::pair<int, int>>;

TEST(FlagValue, ReadsTheFirstDecidingArgument) {
  struct Case {
    Args args;
    const char* name;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {{}, "--size", std::nullopt},
      {{"--size", "1024x768"}, "--size", "1024x768"},
      {{"--size=1024x768"}, "--size", "1024x768"},
      {{"--size"}, "--size", std::nullopt},                  // last, nothing after it
      {{"--size="}, "--size", ""},                           // empty value
      {{"--server", "--lang", "de"}, "--server", "--lang"},  // the next argument whatever it is
      {{"--server", "--lang", "de"}, "--lang", "de"},
      {{"--account", "alice", "--account", "bob"}, "--account", "alice"},
      {{"--account=bob", "--account", "alice"}, "--account", "bob"},
      {{"--sizes=3"}, "--size", std::nullopt},  // another option's name
      {{"x", "--size", "--size=5"}, "--size", "--size=5"},
      {{"--world=1"}, "--world", "1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(flag_value(c.args, c.name), c.want) << c.name << " in " << c.args.size() << " args";
  }
}

TEST(ParseSize, AcceptsTwoNumbersJoinedByXOrComma) {
  struct Case {
    std::optional<std::string> value;
    Size want;
  };
  const std::vector<Case> cases = {
      {"1024x768", std::pair{1024, 768}},
      {"1024 X 768", std::pair{1024, 768}},
      {"1024,768", std::pair{1024, 768}},
      {"  1024x768 \t", std::pair{1024, 768}},
      {"1000x1000", std::pair{1000, 1000}},
      {"1024x", std::nullopt},
      {"big", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
      {"10x20x30", std::nullopt},
      {"-1024x768", std::nullopt},
      {"1024 768", std::nullopt},
      {"99999999999999999999999x1", std::pair{1000000000, 1}},  // no overflow; refused by the size rule
  };
  for (const Case& c : cases) EXPECT_EQ(parse_size(c.value), c.want) << c.value.value_or("<none>");
}

TEST(WindowSize, KeepsFourToThreeAndAtLeast800) {
  struct Case {
    Size asked;
    gfx::Size want;
  };
  const std::vector<Case> cases = {
      {std::nullopt, {800, 600}},
      {std::pair{1024, 768}, {1024, 768}},
      {std::pair{1600, 900}, {1600, 1200}},
      {std::pair{640, 480}, {800, 600}},
      {std::pair{1000, 1}, {1000, 750}},
      {std::pair{799, 2000}, {800, 600}},
      {std::pair{801, 1}, {801, 600}},
      {std::pair{1920, 1080}, {1920, 1440}},
      {std::pair{1000000000, 1}, {800, 600}},  // beyond any window: refused
  };
  for (const Case& c : cases) EXPECT_EQ(window_size(c.asked), c.want);
}

TEST(CommandLine, MapsOptionsOntoTheApplication) {
  Launch l = read_command_line({"--size", "1024 X 768", "--world", "--account=", "--char", "2", "--password",
                                " ", "--lang", "", "--server=", "--admin"});
  EXPECT_EQ(l.options.size, (std::pair{1024, 768}));
  EXPECT_TRUE(l.options.boot_world);
  EXPECT_EQ(l.options.auto_account, std::nullopt);  // empty counts as absent
  EXPECT_EQ(l.options.auto_char, "2");
  EXPECT_EQ(l.options.auto_password, " ");
  EXPECT_EQ(l.lang, "");  // handed on as the empty text
  EXPECT_EQ(l.server, "");
  EXPECT_TRUE(l.admin);

  Launch plain = read_command_line({"--world=1", "--admin=yes"});
  EXPECT_FALSE(plain.options.boot_world);  // a flag counts only as a bare argument
  EXPECT_FALSE(plain.admin);
  EXPECT_EQ(plain.options.size, std::nullopt);
  EXPECT_EQ(plain.server, std::nullopt);
}

}  // namespace
}  // namespace ks2::client
