#pragma once
// The settings of a session that its tables, locks and progress reports obey. A remote session
// hands them to its server, whose session for it then runs with them.
#include "platform/rtl/Types.h"

enum TLockProtocol : Byte { lpPessimistic = 0, lpOptimistic = 1 };

inline constexpr Word DefaultProgressSteps = 20;
inline constexpr Byte DefaultLockRetryCount = 15;
inline constexpr Word DefaultLockWaitTime = 100;

struct TSessionOptions {
  Word ProgressSteps = DefaultProgressSteps;
  bool ForceBufferFlush = false;
  bool StrictChangeDetection = false;
  Byte LockRetryCount = DefaultLockRetryCount;
  Word LockWaitTime = DefaultLockWaitTime;  // milliseconds between lock attempts
  TLockProtocol LockProtocol = lpPessimistic;

  // Percent between progress reports.
  Integer ProgressStep() const { return ProgressSteps == 0 ? 100 : 100 / ProgressSteps; }
  bool operator==(const TSessionOptions&) const = default;
};
