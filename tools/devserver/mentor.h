// The Master and Disciple pact on the development server, kept on the character store by
// the server library's mentor operations (server/accounts/mentors.h) under the pact rules
// (rules/mentor/pact.h). ENLIST at the enlist officer is the request layer's row
// (server/serve/handlers/mentor.cpp); here:
//
// - A Disciple whose level reaches the graduation level graduates at that level change (a
//   fight of the development world's settled): both sides bank their points, the Master
//   gains its graduation titles and the bond ends; both sides are sent their MENTOR STATE
//   and titles through the players in play.
// - The MENTOR STATE push of the character's entry, read from the stored record.
//
// Every store call runs on the core's loop thread.
#pragma once

#include <optional>
#include <vector>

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
