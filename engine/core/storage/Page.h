#pragma once
#include "engine/core/file/Buffer.h"
#include "engine/core/storage/IndexPageFormat.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ByteIO.h"

class TIndexFile;

inline constexpr Integer PageHeaderSize = 13;

// An index page: the 13-byte page header, the key geometry of its index and the
// decoded entries at a stride of key length + 10 (key, pointer, count, L, T).
// Entry positions are 1-based.
class TPage : public TBuffer {
 public:
  explicit TPage(TBufferedFile* owner);
  void Assign(const TBuffer& source) override;
  // Zeroes the header and takes the geometry of index `kind` (none for 128 and 255).
  void Clear(Byte kind) override;
  void LoadFromDisk(Byte* image, Integer size) override;
  void SaveToDisk(Byte* image, Integer size) override;
  bool ExportState(std::vector<Byte>& out) const override;
  bool ImportState(const Byte* state, Integer size) override;

  Byte GetPageType() const { return FPageType; }
  void SetPageType(Byte value);
  Word GetKeyCount() const { return FKeyCount; }
  // Resizes the entry area to count × (key length + 10).
  void SetKeyCount(Word value);
  Integer GetPriorPage() const { return FPriorPage; }
  void SetPriorPage(Integer value);
  Integer GetNextPage() const { return FNextPage; }
  void SetNextPage(Integer value);
  Word GetUsedBytes() const { return FUsedBytes; }
  // The whole page data size (text-index parameter pages).
  void SetFullPageSize();

  // The entry area in the decoded layout (the page is decoded first when still as read).
  Byte* GetDataPtr();
  // For writing entry n's key, pointer or (inner pages) count, in whichever layout the page holds.
  Byte* EditEntryKey(Integer n);
  // Reads entry n in whichever layout the page holds: a page still as stored is not decoded.
  // Inline: every step of a search and a walk reads a key or a pointer through these.
  const Byte* GetEntryKey(Integer n) const {
    const size_t stride = size_t(EntryStride());
    // Positions come from searches and the tree's walks over the decoded count, never from disk.
    ZDB_ASSERT(n >= 1 && n <= FKeyCount && size_t(n) * stride <= FData.size());
    return FData.data() + size_t(n - 1) * stride;
  }
  void SetEntryKey(Integer n, const Byte* key);
  // Entry n's key starts at GetEntryKeys() + (n − 1) × GetEntryStride(), in whichever layout
  // the page holds (a search need not decode it).
  const Byte* GetEntryKeys() const { return FData.data(); }
  Integer GetEntryStride() const { return EntryStride(); }
  Integer GetEntryPointer(Integer n) const {
    if (FKeyCount == 0 || n < 1 || n > FKeyCount) return 0;
    return LoadI32(GetEntryKey(n) + FKeyLength);
  }
  void SetEntryPointer(Integer n, Integer value);
  // Raises the count, moves later entries up, copies the key, advances position.
  void InsertEntry(const Byte* key, Integer& position);
  // A leaf's new last entry: what InsertEntry, SetEntryPointer and UpdateCompression leave for a
  // key past every other, in one step (ordered appends pass here once per key). True when the
  // page is full then. dataSize: the owner's GetBufferDataSize.
  bool AppendLeafEntry(const Byte* key, Integer pointer, Integer dataSize);
  // Moves later entries down, lowers the count, clamps position to the new count.
  void DeleteEntry(Integer& position);

  Integer GetEntryCount(Integer n) const;
  void SetEntryCount(Integer n, Integer value);
  void IncEntryCount(Integer n);
  void DecEntryCount(Integer n);
  void AddEntryCount(Integer n, Integer delta);
  Integer GetTotalCount() const;
  Integer GetCountBefore(Integer n) const;

  Integer GetMaxEntries() const;
  bool IsFull() const;
  void UpdateCompression(Integer position, bool inserted);
  void RecalcUsedBytes();
  // RecalcUsedBytes for a page that took or kept a run of another's entries: only its first
  // entry has a new predecessor.
  void RecountUsedBytes();

  // Geometry taken from the index descriptor at Clear.
  Byte GetIndexNumber() const { return FIndexNumber; }
  Word GetKeyLength() const { return FKeyLength; }
  bool GetUnique() const { return FUnique; }
  bool GetNoKeyStats() const { return FNoKeyStats; }
  Byte GetCompression() const { return FCompression; }

 protected:
  // A page read from disk keeps its fixed-size entries as stored: lookups read them in place and
  // inserts, deletes and entry edits change them in place. Only what needs the decoded layout
  // (moving entries between pages, a change of kind, compression) pays for the decode.
  void Decode();
  // The entry area resized to count entries of the layout held.
  void ResizeEntries(Word count);
  // A page held as stored is never a compressed leaf (those are decoded when read): its entries
  // are the key and a pointer, and on inner pages with statistics a count.
  Integer EntryStride() const {
    if (!FStored) return FKeyLength + PageEntryExtra;
    return FKeyLength + (IsInnerPageKind(FPageType) && !FNoKeyStats ? 8 : 4);
  }

  // The owner as an index file, or null: looked up once, Clear runs at every page read.
  const TIndexFile* FIndexOwner = nullptr;
  bool FStored = false;
  Byte FPageType = 0;
  Word FKeyCount = 0;
  Integer FPriorPage = 0;
  Integer FNextPage = 0;
  Word FUsedBytes = 0;
  Byte FIndexNumber = 0;
  Word FKeyLength = 0;
  bool FUnique = false;
  bool FNoKeyStats = false;
  Byte FCompression = 0;
};
