#pragma once
// The stream over one BLOB field of an engine dataset. It works on the BLOB buffer the cursor
// keeps open in the dataset's current record buffer, not on a copy.
#include "platform/rtl/DBTypes.h"
#include "platform/rtl/Streams.h"

class TBlobField;
class TField;
class TZDBBaseDataSet;

class TZDBBlobStream : public TStream {
 public:
  // Field's dataset must be an engine dataset; a write mode on a table or query needs an
  // edit, insert or key-editing state.
  TZDBBlobStream(TField* Field, TBlobStreamMode Mode);
  ~TZDBBlobStream() override;
  TZDBBlobStream(const TZDBBlobStream&) = delete;
  TZDBBlobStream& operator=(const TZDBBlobStream&) = delete;

  void SetSize(Int64 NewSize) override;
  Int64 Read(void* Buffer, Int64 Count) override;
  Int64 Write(const void* Buffer, Int64 Count) override;
  Int64 Seek(Int64 Offset, TSeekOrigin Origin) override;
  Int64 GetSize() override { return GetBlobSize(); }
  // Cuts the BLOB at the current position.
  void Truncate();
  Integer GetBlobSize();
  bool GetModified() const { return FModified; }

 private:
  bool HasCursor() const;

  TBlobField* FField;
  TZDBBaseDataSet* FDataSet;
  Byte* FBuffer = nullptr;
  Word FFieldNo = 0;
  bool FPhysical = false;
  bool FOpened = false;
  bool FModified = false;
  Integer FPosition = 0;
};
