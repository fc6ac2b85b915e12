#pragma once
// Critical sections and manual-reset events behind handle-style routines.
#include "platform/rtl/Types.h"

// A re-entrant lock record; zero-filled (unusable) until InitCriticalSection.
struct TCriticalSectionRecord;

TCriticalSectionRecord* AllocCriticalSection();
void InitCriticalSection(TCriticalSectionRecord* section);
void EnterSection(TCriticalSectionRecord* section);
void LeaveSection(TCriticalSectionRecord* section);
void DoneCriticalSection(TCriticalSectionRecord* section);
// Frees the record (done or not) and clears the variable.
void FreeCriticalSection(TCriticalSectionRecord*& section);

class TManualEvent;
using TEventHandle = TManualEvent*;

constexpr Cardinal INFINITE_WAIT = 0xFFFFFFFF;

// Results of WaitForEvent.
constexpr Integer WAIT_EVENT_ABANDONED = 0;
constexpr Integer WAIT_EVENT_SIGNALLED = 1;
constexpr Integer WAIT_EVENT_TIMEOUT = 2;
constexpr Integer WAIT_EVENT_FAILED = 3;

// Unnamed, manual-reset, initially not signalled.
TEventHandle CreateManualEvent();
void SignalEvent(TEventHandle event);
void ClearEvent(TEventHandle event);
// No handle: failed. An event closed while the wait runs: abandoned.
Integer WaitForEvent(TEventHandle event, Cardinal milliseconds);
// Threads still waiting return abandoned; the event is freed when the last of them leaves.
void CloseHandleAndNil(TEventHandle& event);
