// What the development server has waiting for a character when it enters the world: one
// letter in the mailbox and one unread friend message, both from the second player, so
// that the HUD's envelope and its flashing chat button show a fresh clone's mail.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/devserver/reply.h"

namespace ks2::devserver {

inline constexpr std::uint32_t WELCOME_LETTER_ID = 1;
inline constexpr std::uint32_t WELCOME_MESSAGE_ID = 1;

// The mailbox push (fresh) and the friend-mail push, sent at `epoch` seconds.
std::vector<Reply> entry_mail(std::uint32_t epoch);

}  // namespace ks2::devserver
