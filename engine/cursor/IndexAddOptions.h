#pragma once
// How a cursor adds an index to its table.

struct TIndexAddOptions {
  // Records that break a unique key are taken out instead of failing the add.
  bool RemoveViolators = false;
  // Only a remote cursor uses these two: the server forwards the callbacks.
  bool DataLost = false;
  bool Progress = false;
};
