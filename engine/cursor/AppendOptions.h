#pragma once
// How a cursor appends one record; the defaults are an ordinary insert.

#include "engine/core/codec/MD5.h"

class TIndexAppendRun;

struct TAppendOptions {
  // The cursor moves onto the new record.
  bool Reposition = false;
  // The record's physical link is kept as given (copies and restores).
  bool KeepPhysicalNumber = false;
  bool KeepAutoIncValues = false;
  bool SkipKeyCheck = false;
  bool ComputeHash = true;
  // Rows that come in key order, of a table with only a primary index and nothing else changing
  // it: their keys are appended at its right edge, held from row to row (released by the caller
  // before anything flushes the index).
  TIndexAppendRun* Run = nullptr;
  // The digest ComputeHash would take, taken before with others (a table without AutoInc fields,
  // and no trigger to change the record).
  const TMD5Digest* Digest = nullptr;
};
