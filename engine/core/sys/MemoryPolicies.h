#pragma once
// The memory policies the engine's programs choose from in their main (platform/os/MemoryPolicy.h).
#include "platform/os/MemoryPolicy.h"

// Statements, tools and the console: freed blocks up to RetainedFreeBytes stay in the heap until
// the engine's trimmer hands them back, so a large buffer allocated again soon costs no fresh pages.
TMemoryPolicy EngineMemoryPolicy();
// The server: its process goes back to its idle size after a load.
TMemoryPolicy ServerMemoryPolicy();
