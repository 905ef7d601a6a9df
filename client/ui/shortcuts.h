// What the toolbar's shortcuts ask of the windows they jump into: the friend-mail reader
// shows the oldest unread message (and marks it read), the guild's management window puts
// itself on its Approval list with the first applicant picked. A window of that key that
// does not take the shortcut is simply opened.
#pragma once

namespace ks2::client::ui {

class MailReader {
 public:
  virtual ~MailReader() = default;
  virtual void open_next() = 0;
};

class ApprovalList {
 public:
  virtual ~ApprovalList() = default;
  virtual void open_approval() = 0;
};

}  // namespace ks2::client::ui
