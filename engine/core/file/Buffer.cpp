/*
 * Copies bytes between callers, disk images and a data area whose capacity may exceed its logical
 * size, FSize. Loading deciphers the image first, and saving enciphers it last, padding included.
 * The modified flag ties a buffer to its owner: going from clean to changed puts a cached one on
 * the owner's list for the next flush.
 */
#include "engine/core/file/Buffer.h"

#include <algorithm>
#include <cstring>

#include "engine/core/file/BufferedFile.h"
#include "engine/core/EngineErrorCodes.h"
#include "platform/rtl/ByteIO.h"

// A loose buffer is skipped, since NoteChanged accepts cached ones only.
void TModifiedFlag::Noted() {
  if (FBuffer->FOwner != nullptr && FBuffer->FCached) FBuffer->FOwner->NoteChanged(FBuffer);
}

TBuffer::TBuffer(TBufferedFile* owner) : FOwner(owner) {
  if (owner != nullptr) SetSize(std::max<Integer>(owner->GetBufferDataSize(), 0));
}

TBuffer::TBuffer(TBufferedFile* owner, TUncleared) : FOwner(owner) {
  if (owner == nullptr) return;
  FData.resize(size_t(std::max<Integer>(owner->GetBufferDataSize(), 0)));
  FSize = Integer(FData.size());
}

void TBuffer::SetSize(Integer size) {
  if (size == FSize) return;
  if (size <= 0) {
    FData.clear();
    FSize = 0;
    return;
  }
  // Index pages grow an entry at a time: grown by half, most inserts need no resize.
  if (size_t(size) > FData.size()) {
    const size_t old = FData.size();
    // Growing from 100 to 101 gives capacity 150, so sizes up to 150 need no further resize.
    FData.resize(std::max(size_t(size), old + old / 2));
    std::memset(FData.data() + old, 0, FData.size() - old);
  }
  FSize = size;
}

void TBuffer::Assign(const TBuffer& source) {
  FModified = source.FModified;
  // An owner's index is keyed by number and isn't updated here.
  FNumber = source.FNumber;
  SetSize(source.FSize);
  if (FSize > 0) std::memcpy(FData.data(), source.FData.data(), size_t(FSize));
}

void TBuffer::SetData(const void* data) {
  if (FSize > 0) std::memcpy(FData.data(), data, size_t(FSize));
  FModified = true;
}

void TBuffer::GetData(void* data) const {
  if (FSize > 0) std::memcpy(data, FData.data(), size_t(FSize));
}

void TBuffer::Clear(Byte kind) {
  (void)kind;
  // Clears the whole capacity, not just FSize, so later growth within it starts from zeros.
  std::fill(FData.begin(), FData.end(), Byte(0));
  FModified = false;
}

void TBuffer::LoadFromDisk(Byte* image, Integer size) {
  DecipherImage(image, size);
  const Integer n = std::clamp<Integer>(size, 0, FSize);
  if (n > 0) std::memcpy(FData.data(), image, size_t(n));
  if (n < FSize) std::fill(FData.begin() + n, FData.begin() + FSize, Byte(0));
  FModified = false;
}

void TBuffer::SaveToDisk(Byte* image, Integer size) {
  const Integer n = std::clamp<Integer>(FSize, 0, size);
  if (n > 0) std::memcpy(image, FData.data(), size_t(n));
  if (n < size) std::memset(image + n, 0, size_t(size - n));
  EncipherImage(image, size);
  // Cleared before the bytes are on disk; FlushBuffers sets it again when the write fails.
  FModified = false;
}

bool TBuffer::SameAs(const TBuffer& other) const {
  // One-sided: a longer other still matches when it starts with these bytes.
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
