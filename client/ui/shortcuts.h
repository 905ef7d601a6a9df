// What the world's shortcuts ask of the windows they jump into: the friend-mail reader
// shows the oldest unread message (and marks it read), the stall window shows a seller's
// shop. A window of that key that does not take the shortcut is simply opened.
#pragma once

#include <cstdint>

namespace ks2::client::ui {

class MailReader {
 public:
  virtual ~MailReader() = default;
  // False when no message waits.
  virtual bool open_next() = 0;
};

// Another player's shop, shown for its seller: a click on the seller's shop plate points
// the stall window at it (the selection cleared, the shop asked of the server).
class SellerView {
 public:
  virtual ~SellerView() = default;
  virtual void open_for(std::int64_t seller_id) = 0;
};

}  // namespace ks2::client::ui
