#pragma once
// The process's pseudo-random generator (random lock bytes and the like): seeded from the clock.
#include "platform/rtl/Types.h"

void Randomize();
// 0 <= result < range; 0 when range is 0 or below.
Integer Random(Integer range);
// 0 <= result < 1.
double Random();
