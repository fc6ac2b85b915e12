// The local implementation's indexes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "engine/core/storage/BlobBuffer.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataFile.h"
#include "engine/core/EngineError.h"
#include "engine/core/storage/FieldTypes.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/Assert.h"
#include "engine/cursor/local/LocalCursorBackend.h"
#include "engine/cursor/CursorReadGuard.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/ScopeExit.h"

// Selects, adds and deletes the indexes of the cursor's table. Selecting and adding are passed on
// to the shared steps, while deleting is done here and needs an open, exclusive and writable
// table. After a deletion the cursor goes back to index 0 without a range, the buffers are flushed
// and the position returns to the beginning.
void TLocalCursorBackend::ChooseIndex(Integer slot, const String* name) {
  (void)name;
  FState.Steps.ChooseIndex(slot);
}

void TLocalCursorBackend::AddIndex(const TIndexDesc& desc, bool primary, const TIndexAddOptions& options) {
  FState.Steps.AddIndex(desc, primary, options.RemoveViolators);
}

void TLocalCursorBackend::DeleteIndex(const String& name) {
  TDataCursor& c = FCursor;
  if (!c.GetTable()) throw Exception("The cursor is not open");
  c.CheckExclusive();
  c.CheckWritable();
  const String wanted = Trim(name);
  Integer found = -1;
  // Slots run from 0 up to and including GetIndexCount. Blanks around the name and letter case are
  // ignored, so " byname " finds "ByName".
  for (Integer slot = 0; slot <= c.GetIndexCount(); ++slot)
    if (AnsiSameText(Trim(c.GetTable()->GetIndexDesc(slot).IndexName), wanted)) {
      found = slot;
      break;
    }
  // An unknown name fails here, before the range or any index has been touched.
  if (found < 0) FState.Steps.FailIndex(ZDB_INVALIDINDEXNAME, name);
  c.ResetRange();
  c.DeleteIndexByNumber(found, true);
  // The deleted index may have been the selected one, so a definite choice is made before anything
  // is positioned again.
  c.SelectIndex(0);
  c.ResetRange();
  c.GetTable()->FlushBuffers({.DataHeader = true, .IndexHeader = true, .BlobHeader = true});
  c.SetToBegin();
}

void TLocalCursorBackend::DeleteAllIndexes() {
  TDataCursor& c = FCursor;
  if (!c.GetTable()) throw Exception("The cursor is not open");
  c.CheckExclusive();
  c.CheckWritable();
  c.ResetRange();
  // The count is read once and the loop runs downwards. A count of 2 deletes 2, 1 and 0, so no
  // deletion can shift the number of an index still to come.
  for (Integer n = c.GetIndexCount(); n >= 0; --n) c.DeleteIndexByNumber(n, true);
  c.SelectIndex(0);
  c.ResetRange();
  c.GetTable()->FlushBuffers({.DataHeader = true, .IndexHeader = true, .BlobHeader = true});
  c.SetToBegin();
}
