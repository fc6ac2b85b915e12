#pragma once
// How one opener lets go of a table of a database directory: the counterpart of its open.

struct TTableCloseOptions {
  // A temporary exclusive table drops its cached changes instead of writing them.
  bool Final = true;
  bool Uncounted = false;
  bool SourceCursor = false;
  bool ResultCursor = false;
};
