/*
 * Holds the contents of one numbered buffer in memory and converts them to and from the image the
 * file keeps on disk. Loading deciphers the image in place through the owning file, copies the
 * payload out and leaves the buffer unmodified; saving goes the other way and clears the modified
 * flag once the image is built. Records use the plain form unchanged, while blocks put their
 * links, used size and BLOB fields in front of the payload and keep the payload size equal to the
 * used size. Edits here only set the modified flag; the file's list of changed buffers is kept
 * through TBufferedFile::NoteChanged.
 */
#include <algorithm>
#include <cstring>

#include "engine/core/file/BufferedFile.h"
#include "engine/core/EngineErrorCodes.h"
#include "platform/rtl/ByteIO.h"

// --- TBuffer -------------------------------------------------------------------------

TBuffer::TBuffer(TBufferedFile* owner) : FOwner(owner) {
  if (owner != nullptr) SetSize(std::max<Integer>(owner->GetBufferDataSize(), 0));
}

void TBuffer::SetSize(Integer size) {
  if (size == FSize) return;
  if (size <= 0) {
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<Byte>().swap(FData);
    FSize = 0;
    return;
  }
  // The storage grows but doesn't shrink for a smaller size above 0, so FSize, not FData.size(),
  // bounds the payload: going from 100 to 40 bytes leaves 100 in the vector.
  if (size_t(size) > FData.size()) FData.resize(size_t(size), 0);
  FSize = size;
}

void TBuffer::Assign(const TBuffer& source) {
  // Number and modified flag come along with the bytes, but the owner stays this buffer's own.
  FModified = source.FModified;
  FNumber = source.FNumber;
  SetSize(source.FSize);
  if (FSize > 0) std::memcpy(FData.data(), source.FData.data(), size_t(FSize));
}

void TBuffer::SetData(const void* data) {
  // The caller must supply at least FSize bytes; no length is passed to check against.
  if (FSize > 0) std::memcpy(FData.data(), data, size_t(FSize));
  FModified = true;
}

void TBuffer::GetData(void* data) const {
  if (FSize > 0) std::memcpy(data, FData.data(), size_t(FSize));
}

void TBuffer::Clear(Byte kind) {
  (void)kind;
  // Covers the whole storage, also the part beyond FSize, so a later growth within it shows zeros.
  std::fill(FData.begin(), FData.end(), Byte(0));
  FModified = false;
}

void TBuffer::LoadFromDisk(Byte* image, Integer size) {
  // Works in place: the caller's image holds plain bytes afterwards.
  DecipherImage(image, size);
  const Integer n = std::clamp<Integer>(size, 0, FSize);
  if (n > 0) std::memcpy(FData.data(), image, size_t(n));
  // An image shorter than the payload leaves no old bytes behind: with 300 bytes for a payload of
  // 512, bytes 300 to 511 become zero.
  if (n < FSize) std::fill(FData.begin() + n, FData.begin() + FSize, Byte(0));
  FModified = false;
}

void TBuffer::SaveToDisk(Byte* image, Integer size) {
  const Integer n = std::clamp<Integer>(FSize, 0, size);
  if (n > 0) std::memcpy(image, FData.data(), size_t(n));
  // The padding must come before enciphering, which covers the image at its full size.
  if (n < size) std::memset(image + n, 0, size_t(size - n));
  EncipherImage(image, size);
  FModified = false;
}

bool TBuffer::SameAs(const TBuffer& other) const {
  // Only this buffer's FSize bytes are compared, so a longer buffer that starts with them also
  // counts as the same.
  if (other.FSize < FSize) return false;
  return FSize == 0 || std::memcmp(FData.data(), other.FData.data(), size_t(FSize)) == 0;
}

bool TBuffer::SameData(const void* data) const {
  return FSize == 0 || std::memcmp(FData.data(), data, size_t(FSize)) == 0;
}

void TBuffer::DecipherImage(Byte* image, Integer size) {
  if (FOwner != nullptr) FOwner->Decipher(image, size);
}

void TBuffer::EncipherImage(Byte* image, Integer size) {
  if (FOwner != nullptr) FOwner->Encipher(image, size);
}

// --- TRecord -----------------------------------------------------------------------

void TRecord::Assign(const TBuffer& source) { TBuffer::Assign(source); }

void TRecord::Clear(Byte kind) { TBuffer::Clear(kind); }

void TRecord::LoadFromDisk(Byte* image, Integer size) { TBuffer::LoadFromDisk(image, size); }

void TRecord::SaveToDisk(Byte* image, Integer size) { TBuffer::SaveToDisk(image, size); }

// --- TBlock ------------------------------------------------------------------------

void TBlock::Assign(const TBuffer& source) {
  TBuffer::Assign(source);
  // A source that is not a block supplies only the payload, number and flag; the block fields then
  // stay as they were.
  if (const auto* block = dynamic_cast<const TBlock*>(&source)) {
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
  // Keeps the payload size equal to the used size, and releases the storage.
  SetSize(0);
}

void TBlock::LoadFromDisk(Byte* image, Integer size) {
  // The fixed fields below are read without further checks, so the image must hold a full header.
  if (size < BlockHeaderSize) FOwner->RaiseCorruptError();
  DecipherImage(image, size);
  const Word used = LoadU16(image + 8);
  // Used bytes come from disk: they must fit the block.
  if (Integer(used) > size - BlockHeaderSize) FOwner->RaiseCorruptError();
  // Fields are taken over only after both checks, so a corrupt image leaves the block's previous
  // contents in place.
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
  // Zeroes the unused tail in advance, so no leftovers of the caller's memory reach the disk.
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
  // Setting the value a block already has doesn't mark it modified, which spares a needless write;
  // the other setters do the same.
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
  // The payload follows the used size, which ReadData relies on when it bounds its copy by
  // FUsedSize.
  SetSize(value);
  FModified = true;
}

Integer TBlock::ReadData(Integer offset, Integer count, void* destination) const {
  if (count > FOwner->GetBufferDataSize()) FOwner->RaiseError(ZDB_INVALIDBLOBLEN);
  if (count <= 0 || offset < 0 || offset >= Integer(FUsedSize)) return 0;
  // A read across the end is cut short: 20 bytes from offset 90 of a block using 100 return 10.
  const Integer n = std::min(count, Integer(FUsedSize) - offset);
  std::memcpy(destination, FData.data() + offset, size_t(n));
  return n;
}

Integer TBlock::WriteData(Integer offset, Integer count, const void* source) {
  const Integer dataSize = FOwner->GetBufferDataSize();
  // Comparing the offset with dataSize - count, once count is known to fit, keeps the sum from
  // overflowing. The last test is there because the used size is a 16-bit field.
  if (count > dataSize || count < 0 || offset < 0 || offset > dataSize - count || offset + count > 0xFFFF)
    FOwner->RaiseError(ZDB_INVALIDBLOBLEN);
  // The end of the write becomes the used size, even when the block held more: 20 bytes at offset
  // 10 leave 30 in use.
  SetUsedSize(Word(offset + count));
  if (count > 0) std::memcpy(FData.data() + offset, source, size_t(count));
  // Needed although SetUsedSize sets the flag too, since that returns early when the size stays
  // the same.
  FModified = true;
  return count;
}
