// The protocol's numbers in one include: the operations and sub-operations
// (proto/messages.h), the codes inside bodies (proto/codes.h), the record sizes and
// layouts (proto/records.h) and the fight's vocabulary (proto/fight.h).
#pragma once

#include "proto/codes.h"
#include "proto/fight.h"
#include "proto/messages.h"
#include "proto/records.h"
