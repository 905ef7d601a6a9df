// The battle sheets' sound cues: which blobs serve the swing, the cast and the item use by
// their labels or by a binding, in which order and with which cue, and the WAVE bytes cut
// from an entry.
#include "client/world/battle/sprite_cues.h"

#include <gtest/gtest.h>

#include "client/world/battle/sheets.h"
#include "tools/devkit/vexa_writer.h"

namespace ks2::client::world::battle {
namespace {

using battleaudio::Binding;
using battleaudio::Entry;

// Blobs with these labels, each a tiny WAVE file whose one sample is its position.
std::vector<SheetBlob> blobs(std::initializer_list<std::string> labels) {
  std::vector<std::pair<std::string, core::ByteView>> entries;
  static std::vector<std::string> keep;
  keep.clear();
  keep.reserve(labels.size());
  for (std::size_t n = 0; n < labels.size(); ++n)
    keep.push_back(devkit::wav_bytes({static_cast<std::int16_t>(keep.size())}));
  std::size_t i = 0;
  for (const std::string& label : labels) entries.emplace_back(label, core::as_bytes(keep[i++]));
  return sheet_blobs("npc/Npc222b.mda", entries);
}

// The list as (cue text, label) pairs: "-" for none, "3" for frame 3, "0.4s" for a time.
std::vector<std::pair<std::string, std::string>> shown(const CueList& list) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const SoundCue& c : list) {
    std::string cue = "-";
    if (const int* f = std::get_if<int>(&c.cue)) cue = std::to_string(*f);
    if (const double* t = std::get_if<double>(&c.cue)) cue = std::to_string(*t).substr(0, 3) + "s";
    out.emplace_back(cue, c.key.substr(c.key.find('#') + 1));
  }
  return out;
}
using Shown = std::vector<std::pair<std::string, std::string>>;

TEST(SpriteCues, WaveBytes) {
  const std::string wav = devkit::wav_bytes({1, 2, 3});
  struct Case {
    const char* what;
    std::string entry;
    std::optional<std::size_t> size;
  };
  std::string huge = wav;
  huge[4] = huge[5] = huge[6] = huge[7] = '\xff';  // 0xFFFFFFFF + 8 must not wrap
  const Case cases[] = {
      {"a whole file", wav, wav.size()},
      {"padded past its data", wav + std::string(40, 'x'), wav.size()},
      {"a header claiming more", wav.substr(0, 20), 20},
      {"a size that would wrap", huge, huge.size()},
      {"under 12 bytes", wav.substr(0, 11), std::nullopt},
      {"no WAVE", "RIFF\x04\0\0\0AVI LIST", std::nullopt},
      {"a picture", "VEXA IMG256 FILE", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = wave_of(core::as_bytes(c.entry));
    EXPECT_EQ(got ? std::optional<std::size_t>(got->size()) : std::nullopt, c.size) << c.what;
  }
  EXPECT_EQ(label_stem("MC8-11.3"), "MC8-11");
  EXPECT_EQ(label_stem("plain"), "plain");
  EXPECT_EQ(normalised_label("MC8_11.9"), "mc8-11");
}

TEST(SpriteCues, LabelRules) {
  struct Case {
    const char* what;
    std::vector<std::string> labels;
    int win;
    Shown want;
  };
  const Case cases[] = {
      {"frame cues rise, then the unnumbered",
       {"MC8-11-5.1", "MC8-11-1.2", "8-11.3"},
       ATTACK_WIN,
       {{"1", "MC8-11-1.2"}, {"5", "MC8-11-5.1"}, {"-", "8-11.3"}}},
      {"an end before the start is a cue", {"8-3.1"}, ATTACK_WIN, {{"3", "8-3.1"}}},
      {"a range off the window's first slot", {"9-11-2.1", "Npc222b.2"}, ATTACK_WIN, {{"-", "Npc222b.2"}}},
      {"a range one wider still counts", {"20-24-1.1"}, CAST_WIN, {{"1", "20-24-1.1"}}},
      {"sheet-named blobs: the lowest index",
       {"Npc222b2.1", "Npc222b1.2"},
       ATTACK_WIN,
       {{"-", "Npc222b1.2"}}},
      {"sheet-named blobs serve no cast", {"Npc222b2.1", "Npc222b1.2"}, NPC_CAST_WIN, {}},
      {"a worded blob beats every index",
       {"Npc222b.1", "04-attack.2", "04-magic.3"},
       ATTACK_WIN,
       {{"-", "04-attack.2"}}},
      {"no number beats 1", {"npc254b1.1", "npc254b.2", "npc254b2.3"}, ATTACK_WIN, {{"-", "npc254b.2"}}},
      {"a single blob serves the cast", {"12-15.1"}, NPC_CAST_WIN, {{"-", "12-15.1"}}},
      {"... and the swing", {"12-15.1"}, ATTACK_WIN, {{"-", "12-15.1"}}},
      {"two blobs: the swing stays silent", {"12-15.1", "12-15-2.2"}, ATTACK_WIN, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, core::ByteView>> entries;
    const std::string wav = devkit::wav_bytes({0});
    for (const std::string& l : c.labels) entries.emplace_back(l, core::as_bytes(wav));
    EXPECT_EQ(shown(bank_wavs(sheet_blobs("npc/Npc222b.mda", entries), c.win)), c.want) << c.what;
  }
}

TEST(SpriteCues, Bindings) {
  const auto sheet = blobs({"MC8-11-1.1", "9-11-2.2", "Boom.3", "Boom.4", "Boom.3"});
  Binding b;
  b.attack = {Entry{"Boom.3", 3, {0.4}}, Entry{"MC8-11-1.1", 3, {}}, Entry{"9-11-2.2", 1, {}},
              Entry{"Nothing.9", 1, {}}};
  b.cast = {Entry{"Boom.4", 1, {0.5}}};
  b.item = {Entry{"Boom.3", 1, {0.2, 0.9}}};
  EXPECT_EQ(shown(role_list(b, "attack", sheet)), (Shown{{"0.4s", "Boom.3"},
                                                         {"-", "Boom.3"},
                                                         {"-", "Boom.3"},
                                                         {"1", "MC8-11-1.1"},
                                                         {"-", "MC8-11-1.1"},
                                                         {"-", "MC8-11-1.1"},
                                                         {"2", "9-11-2.2"}}));
  EXPECT_EQ(shown(role_list(b, "cast", sheet)), (Shown{{"-", "Boom.4"}}));  // the cast takes no seconds
  EXPECT_EQ(shown(role_list(b, "item", sheet)),
            (Shown{{"0.2s", "Boom.3"}}));  // seconds past the plays unused
  // Two blobs with one full label: the first is the one bound.
  EXPECT_EQ(*role_list(b, "item", sheet).front().wave, *sheet[2].wave);
  EXPECT_NE(*sheet[2].wave, *sheet[4].wave);
}

TEST(SpriteCues, Assembly) {
  const auto sheet = blobs({"MC8-11.1", "mc8_11.2", "12-15.3", "24-27.4"});
  // Unbound: a cast on the swing's bank plays the swing's list; a player's item, window 6.
  SheetSounds monster = sheet_sounds(sheet, 222, NPC_CAST_WIN, true, std::nullopt);
  EXPECT_EQ(shown(monster.cast), shown(monster.attack));
  EXPECT_EQ(shown(monster.item), shown(monster.cast));
  EXPECT_FALSE(monster.bound);
  SheetSounds apart = sheet_sounds(sheet, 222, NPC_CAST_WIN, false, std::nullopt);
  EXPECT_EQ(shown(apart.cast), (Shown{{"-", "12-15.3"}}));
  SheetSounds player = sheet_sounds(sheet, 3, CAST_WIN, false, std::nullopt);
  EXPECT_EQ(shown(player.item), (Shown{{"-", "24-27.4"}}));
  EXPECT_TRUE(player.cast.empty());
  // Labels that normalise alike: the later blob.
  ASSERT_TRUE(player.by_label.contains("mc8-11"));
  EXPECT_EQ(player.by_label.at("mc8-11").first, "npc/Npc222b.mda#mc8_11.2");
  // Bound with nothing for the cast: a monster copies the swing, a player stays silent.
  Binding b;
  b.attack = {Entry{"12-15.3", 1, {}}};
  SheetSounds bound_monster = sheet_sounds(sheet, 222, NPC_CAST_WIN, false, b);
  EXPECT_TRUE(bound_monster.bound);
  EXPECT_EQ(shown(bound_monster.cast), (Shown{{"-", "12-15.3"}}));
  EXPECT_EQ(shown(bound_monster.item), (Shown{{"-", "12-15.3"}}));
  SheetSounds bound_player = sheet_sounds(sheet, 3, CAST_WIN, false, b);
  EXPECT_TRUE(bound_player.cast.empty());
  EXPECT_TRUE(bound_player.item.empty());
  // No blobs at all: silence everywhere.
  SheetSounds silent = sheet_sounds({}, 222, NPC_CAST_WIN, false, std::nullopt);
  EXPECT_TRUE(silent.attack.empty() && silent.cast.empty() && silent.item.empty() && silent.by_label.empty());
}

}  // namespace
}  // namespace ks2::client::world::battle
