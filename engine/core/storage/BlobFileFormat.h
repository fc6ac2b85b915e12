#pragma once
// The bytes of a BLOB file: its 512-byte header and the 18-byte header of each
// block; a BLOB is a chain of blocks that all carry its identifier.
#include <algorithm>
#include <array>

#include "engine/core/file/BufferedFile.h"
#include "engine/core/storage/DataFileFormat.h"
#include "engine/core/EngineError.h"
#include "engine/core/codec/MD5.h"
#include "platform/rtl/Types.h"

// The used-bytes field is 16 bits wide, so no block holds more data than that.
inline constexpr Integer MaxBlobBlockSize = 65535 + BlockHeaderSize;

inline constexpr Integer BlobHeaderFreeHead = 25;
inline constexpr Integer BlobHeaderNextBlock = 29;
inline constexpr Integer BlobHeaderModifiedImage = 33;

// Typed access to a BLOB file header image of 512 bytes (clear, as held in
// memory); the view does not own the bytes.
class TBlobHeader {
 public:
  explicit TBlobHeader(Byte* image) : Image(image) {}
  // Only the getters may be used on a view made from read-only bytes.
  explicit TBlobHeader(const Byte* image) : Image(const_cast<Byte*>(image)) {}

  Byte* const Image;

  void Clear() { std::fill(Image, Image + TableHeaderSize, Byte(0)); }
  // Zeros, version 6, the signature digest and next block 1.
  void Init(const TMD5Digest& signature);

  Integer GetChangeCount() const;
  void SetChangeCount(Integer value);
  Byte GetVersion() const { return Image[TableHeaderVersionOffset]; }
  Integer GetFreeHead() const;
  void SetFreeHead(Integer value);
  Integer GetNextBlock() const;
  void SetNextBlock(Integer value);
  void SetModifiedImage(bool modified) { Image[BlobHeaderModifiedImage] = modified ? 1 : 0; }
};

// Stamp as for every table file, then a next block below 1 or a free head
// outside the blocks: 8961.
void CheckBlobHeader(const TBlobHeader& header, const TEngineErrorContext& context);

// The five fields in front of a block's data.
struct TBlockHeader {
  Integer PriorBlock = 0;
  Integer NextBlock = 0;  // of the BLOB, or of the free chain in a free block
  Word UsedBytes = 0;
  Integer BlobId = 0;
  Integer BlobSize = 0;   // first block only
};

void WriteBlockHeader(const TBlockHeader& header, Byte* dest);
TBlockHeader ReadBlockHeader(const Byte* source);

// Blocks a stored size takes: ceil(size / (blockSize − 18)); 0 for an empty BLOB.
Integer BlobBlockCount(Integer storedSize, Integer blockSize);
// File offset of block n (1-based).
inline Int64 BlobBlockOffset(Integer n, Integer blockSize) { return TableHeaderSize + Int64{n - 1} * blockSize; }
