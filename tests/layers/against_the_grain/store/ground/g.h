// The ground of the store reaches up into a shelf.
#pragma once

#include "store/shelf/s.h"
