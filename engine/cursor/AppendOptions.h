#pragma once
// How a cursor appends one record; the defaults are an ordinary insert.

struct TAppendOptions {
  // The cursor moves onto the new record.
  bool Reposition = false;
  // The record's physical link is kept as given (copies and restores).
  bool KeepPhysicalNumber = false;
  bool KeepAutoIncValues = false;
  bool SkipKeyCheck = false;
  bool ComputeHash = true;
};
