/*
 * Turns a BLOB block into its disk image and back, keeping its used size in step with the buffer's
 * logical size. The header fields sit at offsets 0, 4, 8, 10 and 14, with data from 18. Loading
 * deciphers before it parses, and saving enciphers last. The setters mark the block modified just
 * when a value differs.
 */
#include "engine/core/file/Block.h"

#include <algorithm>
#include <cstring>

#include "engine/core/file/BufferedFile.h"
#include "engine/core/EngineErrorCodes.h"
#include "platform/rtl/ByteIO.h"

void TBlock::Assign(const TBuffer& source) {
  TBuffer::Assign(source);
  if (const auto* block = dynamic_cast<const TBlock*>(&source)) {
    // Fields are set directly, since the setters would mark a copy of a clean block modified.
    FPriorBlock = block->FPriorBlock;
    FNextBlock = block->FNextBlock;
    FUsedSize = block->FUsedSize;
    FBlobId = block->FBlobId;
    FBlobSize = block->FBlobSize;
  }
}

void TBlock::Clear(Byte kind) {
  TBuffer::Clear(kind);
  FPriorBlock = 0;
  FNextBlock = 0;
  FBlobId = 0;
  FBlobSize = 0;
  FUsedSize = 0;
  SetSize(0);
}

void TBlock::LoadFromDisk(Byte* image, Integer size) {
  if (size < BlockHeaderSize) FOwner->RaiseCorruptError();
  DecipherImage(image, size);
  // In a 512-byte image at most 494 bytes can be used. The fields stay untouched until this is
  // checked.
  const Word used = LoadU16(image + 8);
  // Used bytes come from disk: they must fit the block.
  if (Integer(used) > size - BlockHeaderSize) FOwner->RaiseCorruptError();
  FPriorBlock = LoadI32(image);
  FNextBlock = LoadI32(image + 4);
  FUsedSize = used;
  FBlobId = LoadI32(image + 10);
  FBlobSize = LoadI32(image + 14);
  SetSize(used);
  if (used > 0) std::memcpy(FData.data(), image + BlockHeaderSize, used);
  FModified = false;
}

void TBlock::SaveToDisk(Byte* image, Integer size) {
  // Zeroed first so that bytes past the data don't carry old buffer contents to disk.
  std::memset(image, 0, size_t(size));
  if (size >= BlockHeaderSize) {
    StoreI32(image, FPriorBlock);
    StoreI32(image + 4, FNextBlock);
    StoreU16(image + 8, FUsedSize);
    StoreI32(image + 10, FBlobId);
    StoreI32(image + 14, FBlobSize);
    const Integer n = std::clamp<Integer>(FSize, 0, size - BlockHeaderSize);
    if (n > 0) std::memcpy(image + BlockHeaderSize, FData.data(), size_t(n));
  }
  EncipherImage(image, size);
  FModified = false;
}

void TBlock::SetBlobSize(Integer value) {
  if (value == FBlobSize) return;
  FBlobSize = value;
  FModified = true;
}

void TBlock::SetBlobId(Integer value) {
  if (value == FBlobId) return;
  FBlobId = value;
  FModified = true;
}

void TBlock::SetPriorBlock(Integer value) {
  if (value == FPriorBlock) return;
  FPriorBlock = value;
  FModified = true;
}

void TBlock::SetNextBlock(Integer value) {
  if (value == FNextBlock) return;
  FNextBlock = value;
  FModified = true;
}

void TBlock::SetUsedSize(Word value) {
  if (value == FUsedSize) return;
  FUsedSize = value;
  SetSize(value);
  FModified = true;
}

Integer TBlock::ReadData(Integer offset, Integer count, void* destination) const {
  if (count > FOwner->GetBufferDataSize()) FOwner->RaiseError(ZDB_INVALIDBLOBLEN);
  if (count <= 0 || offset < 0 || offset >= Integer(FUsedSize)) return 0;
  const Integer n = std::min(count, Integer(FUsedSize) - offset);
  std::memcpy(destination, FData.data() + offset, size_t(n));
  return n;
}

Integer TBlock::WriteData(Integer offset, Integer count, const void* source) {
  const Integer dataSize = FOwner->GetBufferDataSize();
  // Comparing offset with dataSize - count avoids overflow in the sum. The last test keeps it
  // within the 16-bit used size.
  if (count > dataSize || count < 0 || offset < 0 || offset > dataSize - count || offset + count > 0xFFFF)
    FOwner->RaiseError(ZDB_INVALIDBLOBLEN);
  // Makes room before the copy, and also cuts: 10 bytes at offset 0 leave 10 used, even if 100
  // were.
  SetUsedSize(Word(offset + count));
  if (count > 0) std::memcpy(FData.data() + offset, source, size_t(count));
  // Needed when the used size stays the same, as SetUsedSize then returns early.
  FModified = true;
  return count;
}
