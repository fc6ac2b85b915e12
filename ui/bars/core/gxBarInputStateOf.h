#pragma once
// The input state of a bar's manager, shared by the input files.
class TgxBarManager;
struct TgxBarInputState;

// A state for bars without manager, so that callers need not ask.
TgxBarInputState& InputStateOf(TgxBarManager* Manager);
