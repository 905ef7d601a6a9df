// The battle module's constants and tables in one include: the fight's codes and flags,
// the screen geometry and formations, every clock of a fight, the battle-sheet tables and
// the texts. Each is defined once, in the header of its concern.
#pragma once

#include "client/world/battle/clocks.h"
#include "client/world/battle/codes.h"
#include "client/world/battle/geometry.h"
#include "client/world/battle/sheets.h"
#include "client/world/battle/texts.h"
