#pragma once
// A physical record read or allocated through the cursor, pinned until released or the
// scope ends.
#include "engine/core/file/Buffer.h"
#include "engine/cursor/DataCursor.h"

class TPinnedRecord {
 public:
  explicit TPinnedRecord(TDataCursor& c) : FCursor(c) {}
  ~TPinnedRecord() { Release(); }
  void Release() {
    FCursor.ReleaseRecord(Buffer);
    Buffer = nullptr;
  }
  TPinnedRecord(const TPinnedRecord&) = delete;
  TPinnedRecord& operator=(const TPinnedRecord&) = delete;
  Byte* Data() const { return Buffer->GetDataPtr(); }
  TBuffer* Buffer = nullptr;

 private:
  TDataCursor& FCursor;
};
