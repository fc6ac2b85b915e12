#pragma once
// For tests of what a crash leaves: with RIRADA_KILL_AT_WRITE=n in its environment the program
// ends at once, as if killed, just before the n-th write of a table's journal or files (or of a
// transaction's master) it makes. Without the variable nothing is hooked.
inline constexpr const char* RiradaKillAtWriteVariable = "RIRADA_KILL_AT_WRITE";

// Called once, before the server starts.
void ArmRiradaKillPoint();
