/*
 * Translates between the bytes of a BLOB file and values, for the file header and for the header
 * of each block. The header view reads and writes its fields in place, while block headers are
 * copied to and from a struct.
 */
#include "engine/core/storage/BlobFileFormat.h"

#include <cstring>

#include "engine/core/storage/DataFileFormat.h"
#include "engine/core/EngineErrorCodes.h"
#include "platform/rtl/ByteIO.h"

void TBlobHeader::Init(const TMD5Digest& signature) {
  Clear();
  Image[TableHeaderVersionOffset] = TableFormatVersion;
  std::memcpy(&Image[TableHeaderSignatureOffset], signature.data(), signature.size());
  SetNextBlock(1);
}

Integer TBlobHeader::GetChangeCount() const { return LoadI32(&Image[TableHeaderChangeCountOffset]); }
void TBlobHeader::SetChangeCount(Integer value) { StoreI32(&Image[TableHeaderChangeCountOffset], value); }
Integer TBlobHeader::GetFreeHead() const { return LoadI32(&Image[BlobHeaderFreeHead]); }
void TBlobHeader::SetFreeHead(Integer value) { StoreI32(&Image[BlobHeaderFreeHead], value); }
Integer TBlobHeader::GetNextBlock() const { return LoadI32(&Image[BlobHeaderNextBlock]); }
void TBlobHeader::SetNextBlock(Integer value) { StoreI32(&Image[BlobHeaderNextBlock], value); }

void CheckBlobHeader(const TBlobHeader& header, const TEngineErrorContext& context) {
  CheckTableHeaderStamp(header.Image, context);
  const Integer next = header.GetNextBlock();
  const Integer head = header.GetFreeHead();
  // Block numbers in use lie below next, so with next 6 a head of 0 to 5 passes, and with next 1
  // only 0 does.
  if (next < 1 || head < 0 || head >= next) RaiseEngineError(ZDB_HEADERCORRUPT, context);
}

// Fields are stored one by one since they are packed (4 + 4 + 2 + 4 + 4 = 18 bytes), whereas the
// struct may have padding. ReadBlockHeader must use the same offsets.
void WriteBlockHeader(const TBlockHeader& h, Byte* p) {
  StoreI32(p + 0, h.PriorBlock);
  StoreI32(p + 4, h.NextBlock);
  StoreU16(p + 8, h.UsedBytes);
  StoreI32(p + 10, h.BlobId);
  StoreI32(p + 14, h.BlobSize);
}

TBlockHeader ReadBlockHeader(const Byte* p) {
  TBlockHeader h;
  h.PriorBlock = LoadI32(p + 0);
  h.NextBlock = LoadI32(p + 4);
  h.UsedBytes = LoadU16(p + 8);
  h.BlobId = LoadI32(p + 10);
  h.BlobSize = LoadI32(p + 14);
  return h;
}

Integer BlobBlockCount(Integer storedSize, Integer blockSize) {
  const Integer data = blockSize - BlockHeaderSize;
  if (storedSize <= 0 || data <= 0) return 0;
  // With 100 data bytes per block, 250 gives 349 / 100 = 3. The sum is 64-bit so that sizes near
  // the Integer limit do not overflow.
  return Integer((Int64{storedSize} + data - 1) / data);
}
