#pragma once
// The whole value of one BLOB held in memory while a cursor works on it, with the
// chain algorithms that read it from and write it to the BLOB file. A record's
// BLOB slot refers to an open buffer by the negated handle of this safe object.
#include <vector>

#include "engine/core/FieldDescriptor.h"
#include "engine/core/sys/SafeObject.h"
#include "platform/rtl/Types.h"

class TBlobFile;
class TBufferCursor;

inline constexpr Byte BLOB_OPEN_READWRITE = 2;
// Opened for the record a trigger sees; never written back.
inline constexpr Byte BLOB_OPEN_TRIGGER = 3;

enum class TBlobReadResult { Done, Retry };

class TBlobBuffer : public TSafeObject {
 public:
  // cursor: the owning cursor (may be nullptr for tools and tests).
  explicit TBlobBuffer(TBufferCursor* cursor = nullptr);
  ~TBlobBuffer() override = default;

  TBufferCursor* Cursor;
  bool Modified = false;
  Integer BlobId = 0;
  TFieldDesc FieldDesc;
  Integer FirstBlock = 0;
  Integer RecordNo = 0;
  std::vector<Byte> Data;
  std::vector<Byte> Original;
  Byte OpenMode = 0;
  Word OpenCount = 0;
  Byte AutoFree = 0;
  Cardinal ServerHandle = 0;

  Integer GetSize() const { return Integer(Data.size()); }
  // A change marks the buffer modified; growing zero-fills.
  void SetSize(Integer size);
  // Replaces the contents (modified).
  void SetData(const void* data, Integer size);
  void AddRef() { ++OpenCount; }
  void Release() {
    if (OpenCount > 0) --OpenCount;
  }
  void KeepOriginal() { Original = Data; }
  // At the field's compression level (when not 0 and there is data); 15001 / 15002.
  void Compress();
  // Inflated size at most maxSize: the largest a BLOB value can be.
  void Decompress();

  // Fills the buffer from the chain starting at FirstBlock; Retry when another process
  // rewrote or freed the BLOB (the opener re-reads the record) or the table changed.
  // 8963 for a chain that leaves the file or a block held elsewhere, 8711 for a chain
  // shorter than the BLOB.
  TBlobReadResult ReadFromFile(TBlobFile& file);
  // Writes a modified buffer under a new identifier (from the data file): its value
  // over the old chain, extended or cut as needed, or, for size 0, frees the chain.
  // Afterwards FirstBlock and BlobId are what the record's slot must hold. Without
  // newId the identifier given beforehand is kept.
  void WriteToFile(TBlobFile& file, bool newId = true);
  // Frees the chain under the buffer's identifier; FirstBlock becomes 0.
  void DeleteBlocks(TBlobFile& file);

  // The largest stored or inflated BLOB value.
  static constexpr Integer MaxBlobSize = 0x7FFFFFF0;

 private:
  void WriteChain(TBlobFile& file);
};
