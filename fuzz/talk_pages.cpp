// NPC talk pages from the NPC table (the server's synced copy included): the page text's
// placeholders filled, the start page opened and every choice line of it picked, whatever
// the dialogue record holds. Nothing may throw out of the conversation.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "client/ui/dialog/box.h"
#include "client/world/talk/talk.h"
#include "core/json.h"

using namespace ks2::client::world;

namespace {

struct Link : talk::TalkLink {
  bool connected() const override { return true; }
  std::vector<talk::MyRumor> my_rumors() const override { return {{1, 2, 3}}; }
  std::map<std::int64_t, talk::QuestRecord> records() const override { return {{1, {3725, "", 65}}}; }
  talk::GuildView guild() const override { return view; }
  talk::GuildView view;
};

struct Host : talk::TalkHost {
  std::unique_ptr<dialog::DialogWindow> make_box(const talk::NPCRef&, std::string_view,
                                                 const std::vector<std::string>&,
                                                 std::optional<std::string>) override {
    return nullptr;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Link link;
  talk::TalkRules rules;
  talk::expand_records(text, link, rules);
  ks2::core::Json doc;
  try {
    doc = ks2::core::parse_json(text);
  } catch (const std::exception&) {
    return 0;
  }
  if (doc.is_object() && doc.contains("guild")) {
    link.view.in_guild = true;
    link.view.g = doc["guild"];
    link.view.me = doc["guild"];
  }
  Host host;
  talk::NpcTalk c(host, link, rules);
  auto npc = std::make_shared<npc::NPCDef>();
  npc->npc_id = 7;
  npc->dialogue = doc;
  c._open_dialog(npc);
  const std::size_t lines = c.pages().choices().size();
  for (std::size_t i = 0; i < lines && i < 64; ++i) {
    c._open_dialog(npc);
    c._dialog_picked(static_cast<int>(i));
  }
  return 0;
}
