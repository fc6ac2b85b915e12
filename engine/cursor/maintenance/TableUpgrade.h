#pragma once
// Upgrading a table written by an older table version (0 to 5): new data, index and BLOB
// files are written under a temporary name, then take the old files' places (which keep
// the upgrade extensions), and a forced repair rebuilds the indexes and stamps the BLOB
// blocks.
#include "engine/cursor/DataCursor.h"

class TTableUpgrade {
 public:
  explicit TTableUpgrade(TDataCursor& cursor) : FCursor(cursor) {}

  // On the closed, local cursor. The flags go on to the final repair.
  void Run(bool steppedProgressWanted, bool logWanted);
  // Old minimum, maximum and default texts in today's syntax; the caller has installed the
  // table locale's formats.
  static String ConvertLegacyValueText(const String& text, Byte type);

 private:
  TDataCursor& FCursor;
};
