#pragma once
// The index file of a table: its header with the 32 index descriptors, and a
// cache of pages. The key geometry comes from the descriptors, the page size
// and the fields the keys name from the table's data file.
#include <array>

#include "engine/core/file/BufferedFile.h"
#include "engine/core/storage/DenseLeafRuns.h"
#include "engine/core/storage/IndexDescSlots.h"
#include "engine/core/storage/IndexFileFormat.h"
#include "engine/core/storage/IndexPageFormat.h"
#include "engine/core/storage/Page.h"
#include "platform/rtl/Types.h"

class TDataFile;
class TFileRegistry;

class TIndexFile : public TBufferedFile {
 public:
  // dataFile gives the page size and the table's fields; it must be open first.
  TIndexFile(TBufferedTable* table, TDataFile* dataFile);
  TIndexFile(TBufferedTable* table, TDataFile* dataFile, TFileRegistry& registry);

  // Opens when needed and reads the header and descriptors (ReadHeader).
  void Open() override;
  // A fresh header (version 6, signature, next page 1) and cleared descriptors.
  void CreateFile() override;

  TBuffer* CreateBuffer() override;
  [[noreturn]] void RaiseCorruptError() override;
  Integer GetMaxCacheCount() override;
  Integer GetDiskBufferSize() override;
  Integer GetBufferDataSize() override;
  Int64 GetFirstBufferOffset() override { return IndexFirstPageOffset; }
  Integer GetRecentSearchDepth() override { return 2; }
  Integer GetCacheGrowStep() override { return 4; }
  Integer GetFileOrderReadAhead() override;
  // Truncates at 25,088 and resets the counters, roots and second page numbers;
  // the descriptors stay.
  void EmptyFile() override;
  // Raises 8961 at the first problem of the header and descriptors (checks in FileVerify.cpp).
  void VerifyHeader() override;
  // Logs every problem through the cursor and, unless verifyOnly, fixes what it
  // can in memory; true when nothing was wrong.
  bool RepairHeader(TBufferCursor* cursor, bool verifyOnly) override;

  // --- header and descriptors -------------------------------------------------------
  // Checks the stamp, a secondary index count above 30 and page numbers that
  // cannot be (8961), then reads the descriptors and resets the cache.
  void ReadHeader();
  void ReadIndexDescriptors();
  // When forced or modified; true when written.
  bool WriteIndexDescriptors(bool force);
  // From a server reply: the 512-byte header, descriptors 0 to count, then 31;
  // 8961 when the reply is short or the count is above 30.
  void ReadRemoteHeader(const Byte* data, Integer size);
  // The same bytes as a server sends them.
  std::vector<Byte> GetRemoteHeader() const;

  // --- pages -------------------------------------------------------------------------------
  // Takes the free-page head (the head moves on) or appends; the page comes pinned,
  // cleared for index slot and modified. A free chain leaving the pages or pointing
  // at itself is the corrupt error. False when the cursor found the table changed.
  bool AllocatePage(TBufferCursor* cursor, Byte slot, TPage*& page);
  // Puts the page, emptied, in front of the free chain; the caller releases it.
  void FreePage(TPage* page);

  // --- descriptor operations (each marks header and descriptors modified) ------------------
  void SetIndexDesc(Integer slot, const TIndexDesc& desc);
  void UpdateIndexDesc(Integer slot, const TIndexDesc& desc);
  // 9993 when a primary index is defined, 9487, 12292.
  void SetPrimaryIndex(const TIndexDesc& desc);
  // 9487, 10010, 10022, 10027, 12292.
  void AddIndex(const TIndexDesc& desc);
  // With remove, drops secondary slot 1 to 30; else empties the index (and slot 0
  // returns to the default primary index).
  void DeleteIndex(Integer slot, bool remove);
  bool IndexExists(const String& name) const;
  bool HasDefaultPrimary() const;

  const TIndexDesc& GetIndexDesc(Integer slot) const;
  TIndexDesc& GetIndexDescRef(Integer slot) { return FDescs.Edit(ClampSlot(slot)); }
  // The slots that hold a descriptor of their own.
  Integer GetHeldDescriptorCount() const { return FDescs.GetHeldCount(); }
  TIndexGeometry GetIndexGeometry(Integer slot) const;
  Integer GetRoot(Integer slot) const;
  void SetRoot(Integer slot, Integer page);
  Integer GetTextParamPage(Integer slot) const;
  void SetTextParamPage(Integer slot, Integer page);
  // The free-page head, else the next page.
  Integer GetNextFreePage() const;
  Integer GetFreePageHead() const;
  void SetFreePageHead(Integer page);
  Integer GetIndexCount() const;
  void SetIndexCount(Integer count);
  // 0, or 1 to the page count when the file has pages.
  bool IsValidPageNumber(Integer n);
  bool GetDescriptorsModified() const { return FDescsModified; }
  void SetDescriptorsModified(bool value) { FDescsModified = value; }
  TDataFile* GetDataFile() const { return FDataFile; }
  // Made on first use out of an eighth of the page cache's budget (the cache keeps fewer pages
  // from then on); nullptr when that budget holds no run. Only while no buffer is changed.
  TDenseLeafRuns* GetDenseRuns();

 protected:
  Integer GetHeaderModifiedOffset() override { return IDXH_MODIFIED; }
  bool GetHeaderEnciphered() override { return GetEncrypted(); }

 private:
  static Integer ClampSlot(Integer slot);
  void MarkModified();
  // 12292 for a BLOB field or a field the table lacks.
  void CheckKeyFields(const TIndexDesc& desc);
  void ClearDescriptors();
  void SetHeaderInt(Integer offset, Integer value);

  TDataFile* FDataFile;
  TIndexDescSlots FDescs;
  bool FDescsModified = false;
  TDenseLeafRuns FDenseRuns;
};
