// Linked into the programs that run the behavioural suites locally; the live ones link their own.
#include "engine/cursor/testsupport/CursorTestMode.h"

const bool LiveSuiteProgram = false;
