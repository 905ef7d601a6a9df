// A shelf stands on the ground.
#pragma once

#include "store/ground/g.h"
