// A title worn through the router on a real character store: a held title is worn and kept
// on the record, 0 takes it off, a title not held (or one the table lacks) leaves the worn
// one as it was, and a body too short or a request out of the world reaches no handler.
// The answer is read back with the title rules' own reader.
#include "rules/mentor/titles.h"

#include <gtest/gtest.h>

#include "core/bytes.h"
#include "proto/messages.h"
#include "rules/titles.h"
#include "server/serve/handlers/families.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using core::Json;
namespace ns = proto;

struct TitleWear : ServeRig {
  Router router;
  void SetUp() override {
    ServeRig::SetUp();
    put_json("titles.json", Json::parse(R"({"titles": [
      {"id": 1, "name": "Master"}, {"id": 2, "name": "Disciple"}, {"id": 5, "name": "Hero"}]})"));
    rules::titles::testing::reset();
    router.add(title_rows());
    live()["titles"] = Json::array({1, 2});
    live()["title"] = 1;
  }
  void TearDown() override {
    ServeRig::TearDown();
    rules::titles::testing::reset();
  }
  // The worn title the push tells; nothing when no push went out.
  std::optional<std::uint32_t> wear(core::Bytes body, Routed* why = nullptr) {
    const auto out = ask(router, ns::OP_STATUS_TABLE, ns::SUB_WEAR_TITLE, std::move(body), why);
    const Answer* a = find(out, ns::OP_STATUS_TABLE, ns::SUB_TITLES);
    if (!a) return std::nullopt;
    return rules::mentor::parse_titles(a->body).first;
  }
  static core::Bytes id_of(std::uint32_t id) { return core::ByteWriter().u32(id).take(); }
};

TEST_F(TitleWear, OnlyAHeldTitleIsWorn) {
  const struct {
    const char* what;
    std::uint32_t id;
    std::int64_t worn;
  } cases[] = {
      {"a title not held", 5, 1},
      {"a title the table lacks", 77, 1},
      {"a held title", 2, 2},
      {"none", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wear(id_of(c.id)), static_cast<std::uint32_t>(c.worn)) << c.what;
    EXPECT_EQ(live()["title"], c.worn) << c.what;
  }
}

TEST_F(TitleWear, AShortBodyOrARequestOutOfTheWorldWearsNothing) {
  Routed why{};
  EXPECT_FALSE(wear({2, 0, 0}, &why));
  EXPECT_EQ(why, Routed::SHORT);
  session.stage = Stage::Roster;
  EXPECT_FALSE(wear(id_of(2), &why));
  EXPECT_EQ(why, Routed::STAGE);
  EXPECT_EQ(live()["title"], 1);
}

}  // namespace
}  // namespace ks2::server::serve
