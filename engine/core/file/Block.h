#pragma once
#include "engine/core/file/Buffer.h"

inline constexpr Integer BlockHeaderSize = 18;

// A BLOB block: an 18-byte header (previous block, next block, used bytes, BLOB
// identifier, BLOB size) and its data, whose logical size follows the used bytes.
class TBlock : public TBuffer {
 public:
  using TBuffer::TBuffer;
  void Assign(const TBuffer& source) override;
  void Clear(Byte kind) override;
  // A used count beyond the data area is the file's corrupt error.
  void LoadFromDisk(Byte* image, Integer size) override;
  void SaveToDisk(Byte* image, Integer size) override;

  Word GetUsedSize() const { return FUsedSize; }
  Integer GetBlobSize() const { return FBlobSize; }
  void SetBlobSize(Integer value);
  Integer GetBlobId() const { return FBlobId; }
  void SetBlobId(Integer value);
  Integer GetPriorBlock() const { return FPriorBlock; }
  void SetPriorBlock(Integer value);
  Integer GetNextBlock() const { return FNextBlock; }
  void SetNextBlock(Integer value);
  // Copies up to count bytes that are in use from offset; a count above the data
  // area raises 10029.
  Integer ReadData(Integer offset, Integer count, void* destination) const;
  // Sets the used bytes to offset + count and copies; beyond the data area: 10029.
  Integer WriteData(Integer offset, Integer count, const void* source);

 protected:
  void SetUsedSize(Word value);

  Integer FPriorBlock = 0;
  Integer FNextBlock = 0;
  Word FUsedSize = 0;
  Integer FBlobId = 0;
  Integer FBlobSize = 0;
};
