#pragma once
#include <vector>

#include "platform/rtl/Assert.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/UnclearedBytes.h"

class TBuffer;
class TBufferedFile;

// A buffer's modified flag. Setting it tells the owning file, which keeps the changed
// buffers in a list of their own: a flush then need not walk the whole cache.
class TModifiedFlag {
 public:
  explicit TModifiedFlag(TBuffer* buffer) : FBuffer(buffer), FEpoch(&FOwnEpoch) {}
  TModifiedFlag(const TModifiedFlag&) = delete;
  TModifiedFlag& operator=(const TModifiedFlag& other) { return *this = bool(other); }
  TModifiedFlag& operator=(bool value) {
    if (value) {
      ++*FEpoch;
      if (!FValue) Noted();
    }
    FValue = value;
    return *this;
  }
  operator bool() const { return FValue; }

 private:
  friend class TBufferedFile;
  // The first change lists the buffer with the owner's changed ones.
  void Noted();
  TBuffer* FBuffer;
  // The owner's change epoch (TBufferedFile::GetChangeEpoch) while the buffer is in its cache;
  // a loose buffer, which may outlive the file, counts its own.
  UInt64* FEpoch;
  UInt64 FOwnEpoch = 0;
  bool FValue = false;
};

// One cached record, page or block.
class TBuffer {
 public:
  // Sizes the data area to the owner's GetBufferDataSize.
  explicit TBuffer(TBufferedFile* owner);
  virtual ~TBuffer() = default;
  TBuffer(const TBuffer&) = delete;
  TBuffer& operator=(const TBuffer&) = delete;

  // Copies the modified flag, number and data.
  virtual void Assign(const TBuffer& source);
  // Copies the logical size of bytes in and sets the modified flag.
  virtual void SetData(const void* data);
  // Copies the logical size of bytes out.
  virtual void GetData(void* data) const;
  // Zero-fills the data area and clears the modified flag; kind is the index number
  // for pages and 0 otherwise.
  virtual void Clear(Byte kind);
  // Fills the buffer from its disk image of size bytes, which may be deciphered in
  // place; clears the modified flag.
  virtual void LoadFromDisk(Byte* image, Integer size);
  // Produces the size-byte disk image (enciphered for encrypted tables); clears the
  // modified flag.
  virtual void SaveToDisk(Byte* image, Integer size);
  // The state LoadFromDisk left, in a form another buffer of the same kind takes back with
  // ImportState instead of decoding the image again; false for kinds whose image is their state.
  virtual bool ExportState(std::vector<Byte>& out) const {
    (void)out;
    return false;
  }
  // False, and the buffer to be cleared, when the state is not of this buffer's kind.
  virtual bool ImportState(const Byte* state, Integer size) {
    (void)state;
    (void)size;
    return false;
  }
  // Equal data over the logical size.
  virtual bool SameAs(const TBuffer& other) const;
  virtual bool SameData(const void* data) const;

  void SetNumber(Integer number) { FNumber = number; }
  // Changes the logical size; the capacity only grows (zero-filled) and 0 frees it.
  void SetSize(Integer size);
  void Pin() {
    ZDB_ASSERT(FPinCount < 0xFFFF);  // a pin that is never released
    ++FPinCount;
  }
  void Unpin() {
    ZDB_ASSERT(FPinCount > 0);  // an unpin without its pin
    if (FPinCount > 0) --FPinCount;
  }

  TBufferedFile* GetOwner() const { return FOwner; }
  bool GetModified() const { return FModified; }
  void SetModified(bool value) { FModified = value; }
  Word GetPinCount() const { return FPinCount; }
  Integer GetNumber() const { return FNumber; }
  Integer GetSize() const { return FSize; }
  Integer GetCapacity() const { return Integer(FData.size()); }
  Byte* GetDataPtr() { return FData.data(); }
  const Byte* GetDataPtr() const { return FData.data(); }
  // Neighbours in the owner's most-recently-used list (next: less recent).
  TBuffer* GetNext() const { return FNext; }
  TBuffer* GetPrior() const { return FPrior; }

 protected:
  // In place, whole 8-byte blocks, when the owner's table is encrypted.
  void DecipherImage(Byte* image, Integer size);
  void EncipherImage(Byte* image, Integer size);

  TBufferedFile* FOwner;
  TModifiedFlag FModified{this};
  Word FPinCount = 0;
  Integer FNumber = 0;
  // A kind that writes every byte it shows before showing it (pages) takes its first capacity
  // uncleared: clearing it cost each new page buffer a pass over fresh memory.
  struct TUncleared {};
  TBuffer(TBufferedFile* owner, TUncleared);

  TUnclearedBytes FData;  // its size is the capacity
  Integer FSize = 0;

 private:
  friend class TBufferedFile;
  friend class TModifiedFlag;
  TBuffer* FNext = nullptr;
  TBuffer* FPrior = nullptr;
  // Dropped from the cache while pinned: freed at its last release.
  bool FOrphan = false;
  // In the owner's cache, not a loose buffer of the same shape.
  bool FCached = false;
  // Its place in the owner's list of changed buffers; -1 while not in it.
  Integer FChangedSlot = -1;
};
