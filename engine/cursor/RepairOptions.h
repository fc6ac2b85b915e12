#pragma once
// What a verification or repair of a closed table does.

struct TRepairOptions {
  bool VerifyOnly = false;
  // Re-stamp BLOB blocks of another identifier.
  bool Upgrade = false;
  // Rebuild every index, sound or not.
  bool ForceRebuild = false;
  // Only a remote cursor uses these two: the server forwards the callbacks.
  bool SteppedProgressWanted = false;
  bool LogWanted = false;
};
