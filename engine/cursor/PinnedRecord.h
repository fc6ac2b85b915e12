#pragma once
// A physical record read or allocated through the cursor, pinned until released or the
// scope ends.
#include <vector>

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

// A physical record read out of the data file, unpinned at once.
inline std::vector<Byte> ReadRecordCopy(TDataCursor& c, Integer number, bool readAhead) {
  TPinnedRecord pinned(c);
  while (!c.ReadRecord(number, BufferDirectionForward, false, pinned.Buffer, readAhead)) {
  }
  return std::vector<Byte>(pinned.Data(), pinned.Data() + c.GetPhysicalRecordSize());
}
