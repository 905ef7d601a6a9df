// The request bodies of the crafting services, shared by the client that sends them and
// the server that reads them, are their modules' own: the gem counter's (0x07/0x4b) and
// the seated-gems body in rules/gems/wire.h, the forge's (0x04/0x40) in
// rules/forging/wire.h, the holy-set counters' (0x07/0x4e) in rules/holy/wire.h. This
// header gathers them for the session's senders.
//
// Every builder checks its arguments against their fields first and throws
// core::ValueError for one that does not fit (a negative slot, an id past 32 bits), so a
// refused request sends nothing.
#pragma once

#include "rules/forging/wire.h"
#include "rules/gems/wire.h"
#include "rules/holy/wire.h"
