#include <SDL.h>
#include "low/a.h"
