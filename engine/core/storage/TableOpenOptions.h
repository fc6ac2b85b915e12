#pragma once
// How one opener takes a table of a database directory.

struct TTableOpenOptions {
  bool Exclusive = false;
  bool Temporary = false;
  // The directory made the name (a result or work table): its files are taken as spelt.
  bool MadeName = false;
  // Check the files' headers as they are opened.
  bool Verify = false;
  // Openers whose two layout flags are equal share the table's layout.
  bool ResultCursor = false;
  bool SourceCursor = false;
  // Adds no user and skips the exclusive-use checks of a table already open.
  bool Uncounted = false;
  // Nothing is written through the table (its database is read-only).
  bool ReadOnly = false;
  // The repair open: the data file's layout is left to RepairHeaders instead of being checked
  // at open, so a table whose descriptors are broken can still be repaired. Nothing may read
  // records before the repair has fixed the layout.
  bool Repair = false;
};
