// The Master and Disciple pact on the development server, kept on the character store by
// the server library's mentor operations (server/accounts/mentors.h) under the pact rules
// (rules/mentor/pact.h):
//
// - ENLIST at the enlist officer (the gate of services.h lets it through nowhere else):
//   the asker's party is its company at the officer (company.h), the other characters in
//   play that talk to the officer too, in id order. The store binds the ones that may
//   become Disciples into the asker's free places, hands both sides their titles and pays
//   the Master its points; a refusal (ENLIST_LEVEL, ENLIST_NO_PARTY, ENLIST_NO_CANDIDATE,
//   ENLIST_FULL) changes nothing.
// - A Disciple whose level reaches the graduation level graduates at that level change:
//   both sides bank their points, the Master gains its graduation titles and the bond ends.
// - The MENTOR STATE push is built from the stored record (the Disciples' levels read
//   now). Every side a pact move changed is sent its MENTOR STATE and titles: the asker in
//   the answer, the others through the friend book with their next pushes.
//
// Every store call runs on the core's loop thread.
#pragma once

#include <optional>
#include <vector>

#include "proto/qkframe.h"
#include "tools/devserver/core.h"
#include "tools/devserver/reply.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {

// On the loop's thread: the MENTOR STATE push of the stored character; nothing for one the
// store lacks.
std::optional<Reply> mentor_state(ServerCore& core, const StoredCharacter& who);

class MentorDesk {
 public:
  MentorDesk(ServerCore& core, StoredCharacter who) : core_(core), who_(std::move(who)) {}

  static bool serves(const proto::QKFrame& f);
  // The answer to ENLIST: the ENLIST ACK, and on a pact the asker's state and titles.
  std::vector<Reply> enlist();
  // The character's MENTOR STATE push as the store holds it now.
  Reply state();
  // After the character's level changed: its graduation, when due, told to both sides
  // through the friend book.
  void level_changed();

 private:
  ServerCore& core_;
  StoredCharacter who_;
};

}  // namespace ks2::devserver
