/*
 * Checks the functions that put translated strings into NPC dialogue, quest stage and question
 * records. Each test picks a run language, passes constant records through one of those functions
 * and compares the whole result with a copy edited by hand, so a stray change anywhere in the
 * record fails as well. Translations come from overlays keyed by id or by English text.
 */
#include "client/i18n/records.h"

#include <gtest/gtest.h>

#include "tests/support/i18n_fixture.h"

namespace ks2::client::i18n {
namespace {

using core::Json;
using namespace std::chrono_literals;

// Sound entries are mixed with misshapen ones: a string among the choices, a node that is a
// number, and a node whose text and choices have the wrong types. These must come back untouched.
const Json kDialogue = Json::parse(R"({
  "start": "greet",
  "nodes": {
    "greet": {"text": "Hello", "choices": [
      {"label": "Buy", "action": "shop"},
      "not a choice",
      {"label": "Bye", "notice": "See you", "next": "end"},
      {"notice": "Only a notice"}
    ]},
    "broken": 7,
    "plain": {"text": 5, "choices": "none"}
  }
})");

const Json kStages = Json::parse(R"([
  {"objective": "Find the key", "need": 1},
  {"need": 2},
  "odd",
  {"objective": "Open the door"}
])");

const Json kQuestion = Json::parse(R"({"id": 12, "text": "Which is red?", "choices": ["Apple", 3, "Sky"], "key": 1})");

class RecordsTest : public test::I18nTest {
 protected:
  // The ids are built from the NPC, the node and the zero-based choice position, so
  // npc.161.greet.2 is the label of the third choice in greet. The "never used" entries name
  // positions that hold no string to translate, such as the bare string at choice 1.
  void overlays() {
    put_overlay(own("es", "npcs"), R"({
      "by_id": {"npc.161.greet": "Hola", "npc.161.greet.2": "Adios", "npc.161.greet.2.notice": "Hasta luego",
                "npc.161.greet.3.notice": "Solo aviso", "npc.161.greet.1": "never used"},
      "by_text": {"Buy": "Comprar"}})",
                10s);
    put_overlay(own("es", "quests"), R"({"by_id": {"quest.9.0": "Busca la llave", "quest.9.3": "Abre la puerta",
                                                   "quest.9.1": "never used"}})",
                10s);
    put_overlay(own("es", "wednesday_questions"),
                R"({"by_id": {"wq.12": "Cual es rojo?", "wq.12.2": "Cielo"}, "by_text": {"Apple": "Manzana"}})", 10s);
  }
};

TEST_F(RecordsTest, EnglishGivesTheRecordsBack) {
  run_in("en");
  overlays();
  EXPECT_EQ(npc_dialogue(161, kDialogue), kDialogue);
  EXPECT_EQ(quest_stages(9, kStages), kStages);
  EXPECT_EQ(question(kQuestion), kQuestion);
  EXPECT_EQ(question(Json::parse(R"({"id": 1})")), Json::parse(R"({"id": 1})"));  // no choices added
}

TEST_F(RecordsTest, NoOverlaysGiveTheSameStrings) {
  run_in("zh");
  // No overlay is written here, so every lookup misses and the English strings must stay.
  EXPECT_EQ(npc_dialogue(161, kDialogue), kDialogue);
  EXPECT_EQ(quest_stages(9, kStages), kStages);
  EXPECT_EQ(question(kQuestion), kQuestion);
}

TEST_F(RecordsTest, NpcDialogue) {
  run_in("es");
  overlays();
  Json expected = kDialogue;
  auto& greet = expected["nodes"]["greet"];
  greet["text"] = "Hola";
  greet["choices"][0]["label"] = "Comprar";  // by its English
  greet["choices"][2]["label"] = "Adios";  // the third position counts the one that is no choice
  greet["choices"][2]["notice"] = "Hasta luego";
  greet["choices"][3]["notice"] = "Solo aviso";
  EXPECT_EQ(npc_dialogue(161, kDialogue), expected);
  EXPECT_EQ(npc_dialogue(162, kDialogue)["nodes"]["greet"]["text"], "Hello");  // another NPC's ids

  // Records without a usable nodes object are returned as they are, whatever their outer type.
  for (const char* odd : {R"({"start": "x"})", R"({"nodes": []})", R"({"nodes": "x"})", "[]", "null"}) {
    EXPECT_EQ(npc_dialogue(161, Json::parse(odd)), Json::parse(odd)) << odd;
  }
}

TEST_F(RecordsTest, QuestStages) {
  run_in("es");
  overlays();
  Json expected = kStages;
  expected[0]["objective"] = "Busca la llave";
  expected[3]["objective"] = "Abre la puerta";  // numbers count every stage
  EXPECT_EQ(quest_stages(9, kStages), expected);
  // Stages that are not a list are returned unchanged.
  EXPECT_EQ(quest_stages(9, Json::object()), Json::object());
}

TEST_F(RecordsTest, Question) {
  run_in("es");
  overlays();
  EXPECT_EQ(question(std::nullopt), std::nullopt);
  Json expected = kQuestion;
  expected["text"] = "Cual es rojo?";
  // "Apple" has no id entry and is found by its text, while "Sky" is found as wq.12.2, because the
  // number at position 1 is counted too.
  expected["choices"] = Json::array({"Manzana", 3, "Cielo"});  // order and number kept
  EXPECT_EQ(question(kQuestion), expected);

  // Outside English, missing or null choices become an empty list; the English run above leaves
  // such a record alone.
  EXPECT_EQ(question(Json::parse(R"({"id": 12, "text": "Which is red?"})")),
            Json::parse(R"({"id": 12, "text": "Cual es rojo?", "choices": []})"));
  EXPECT_EQ(question(Json::parse(R"({"id": "12", "choices": []})")), Json::parse(R"({"id": "12", "choices": []})"));
  EXPECT_EQ(question(Json::parse(R"({"id": 12, "choices": null})")), Json::parse(R"({"id": 12, "choices": []})"));
}

}  // namespace
}  // namespace ks2::client::i18n
