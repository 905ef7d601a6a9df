// A chat window drawn on its own (no App, no OS window) over a chat log of its own, on the
// test face sheet and a still clock.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/net/qkclient.h"
#include "client/net/session.h"
#include "client/ui/chatwindow/chatwindow.h"
#include "client/ui/clock.h"
#include "client/ui/emoticons/frames.h"
#include "client/ui/emoticons/sheet.h"
#include "client/ui/text.h"
#include "tests/support/face_sheet.h"

namespace ks2::client::ui::chatwindow {

inline ChatLine line(int channel, std::string name, std::string text, std::uint32_t from = 7,
                     std::uint32_t to = 0) {
  ChatLine l;
  l.channel = static_cast<std::uint32_t>(channel);
  l.from_id = from;
  l.from_name = std::move(name);
  l.to_id = to;
  l.text = std::move(text);
  return l;
}

class ChatFixture : public ::testing::Test {
 protected:
  ChatFixture() {
    text::reset();
    emoticons::testing::reset();
    emoticons::testing::set_sheet_source([] { return test::faces::sheet(); });
    clock::set_source([this] { return ms; });
  }
  ~ChatFixture() override {
    emoticons::testing::reset();
    clock::set_source(nullptr);
    text::reset();
  }
  // Appends lines to the log and lets the window take them.
  void say(std::vector<ChatLine> more) {
    net::session::append_chat(log, std::move(more));
    chat.sync(&log, my_id);
  }

  std::uint64_t ms = 0;
  std::uint32_t my_id = 42;
  net::session::ChatState log;
  ChatWindow chat{nullptr};
};

}  // namespace ks2::client::ui::chatwindow
