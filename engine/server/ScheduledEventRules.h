#pragma once
// When a scheduled event is due: its daily window, its date range and the rule of its run kind.
#include "engine/server/ConfigRecords.h"
#include "platform/rtl/Types.h"

// Whole day number and milliseconds since midnight of a date-time.
Int64 DatePartOf(TDateTime value);
Int64 TimeOfDayMsOf(TDateTime value);

// Both bounds inclusive; a window that starts after it ends never passes.
bool IsInEventWindow(const TConfigEventData& event, TDateTime now);
bool IsInEventRange(const TConfigEventData& event, TDateTime now);

// Whether a check at `now` starts the event. A monthly event that already completed in
// today's window is not due again there.
bool IsScheduledEventDue(const TConfigEventData& event, TDateTime lastRun, TDateTime now);
