#pragma once
// The face's own steps that its implementations and a table maintenance run take on it. The face
// hands itself as this, with its state records, when it makes its implementation: the steps stay
// off the face callers use.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/storage/DataFileFormat.h"
#include "engine/cursor/IndexTree.h"
#include "engine/cursor/ResultRowFill.h"
#include "platform/rtl/FunctionRef.h"
#include "platform/rtl/Types.h"

class TBlobBuffer;
class TDataTable;
class TIndexAppendRun;
class TPage;
struct TFieldDesc;
struct TTableCreateParams;

class ICursorSteps {
 public:
  // --- failures naming the cursor's table --------------------------------------------------------
  [[noreturn]] virtual void Fail(Word code) const = 0;
  [[noreturn]] virtual void FailField(const String& fieldText) const = 0;
  [[noreturn]] virtual void FailIndex(Word code, const String& indexName) const = 0;
  // The open table; fails on a closed cursor.
  virtual TDataTable& Table() const = 0;
  // Makes the table's files under the cursor's name and options and holds it open, as OpenCursor would.
  virtual void CreateOpenTable(const TTableCreateParams& params) = 0;

  // What the face takes over from the table an implementation opened: its read-only and lock-free
  // flags, its locale, its fields and the record buffers.
  virtual void TakeOpenTable() = 0;

  // --- fields ------------------------------------------------------------------------------------
  virtual void LoadFieldDescriptors() = 0;
  virtual TFieldDesc* LookupField(Integer n, bool tableDesc) = 0;

  // --- the visible set and the tree walks ------------------------------------------------------------
  using TPageChooser = TFunctionRef<Integer(const TPage& page, bool leaf, Integer ordinal)>;
  // From the root to a leaf, choosing one entry per page and counting the ordinal of the
  // chosen leaf entry; restarts when the table changed. False for an empty index.
  virtual bool DescendCounting(const TPageChooser& choose, TPageRef& leaf, Integer& entry, Integer& ordinal) = 0;
  // The first entry at or after key over the whole key size; false when none follows.
  virtual bool FindNearest(const Byte* key, TPageRef& leaf, Integer& entry, Integer& ordinal) = 0;
  virtual void StorePosition(const TPage& leaf, Integer entry, Integer ordinal) = 0;
  // The current place's ordinal, counted now when the place was stored without it.
  virtual Integer CountedOrdinal() = 0;
  virtual bool FindPhysical(Integer number) = 0;
  virtual bool KeyBelowRange(const Byte* key) const = 0;
  virtual bool KeyAboveRange(const Byte* key) const = 0;
  virtual bool InView(Integer physicalRecord) const = 0;
  virtual void UpdateFilterView() = 0;
  virtual bool UsesFilteredKeyList() const = 0;
  virtual bool PositionOnListed(Integer index) = 0;

  // --- indexes and search ------------------------------------------------------------------------
  virtual void AddIndex(const TIndexDesc& desc, bool primary, bool removeViolators) = 0;
  // The descriptor with its key length and field count; total is the key fields' size.
  virtual TIndexDesc SizedIndexDesc(const TIndexDesc& source, bool primary, Integer& total) const = 0;
  virtual void ChooseIndex(Integer n) = 0;
  virtual bool KeySearch(const Byte* key, bool nearest) = 0;
  virtual bool SearchExact(const Byte* key, Integer length, TPageRef& leaf, Integer& entry) = 0;

  // --- edits -------------------------------------------------------------------------------------
  // The record-error loop around one body (kind 0 insert, 1 update, 3 delete).
  virtual void RunEdit(Integer errorKind, Integer physicalRecord, Byte* record,
                       const std::function<void()>& body) = 0;
  virtual void CallTrigger(Integer kind, Byte* oldRecord, Byte* newRecord, Integer recordNo) = 0;
  // The write bracket of an edit: the write lock, or inside a transaction only the change check.
  virtual bool BeginEditWrite() = 0;
  virtual void CheckUniqueKeys(const Byte* record, const Byte* oldRecord, bool freshRecordID,
                               bool rememberPlaces = false, TIndexAppendRun* edge = nullptr) = 0;
  virtual bool WriteAppendedRecord(Byte* record, Integer number, TIndexAppendRun* run) = 0;
  virtual bool FillAppendedRecord(Byte* record, Integer number, Byte* image, TIndexAppendRun* run,
                                  const Byte* rowKey = nullptr, Integer idPart = -1) = 0;
  // FillAppendedRecord for a result row whose key came with it (RecordID at fill.IdPart), of a
  // table with one index and no AutoInc, constraint, BLOB or text-index field: the row goes
  // straight into its image. The cursor's own record buffers are left as they were.
  virtual void FillResultRecord(Byte* record, Integer number, Byte* image, TIndexAppendRun& run, const Byte* rowKey,
                                const TResultRowFill& fill, const TMD5Digest& digest) = 0;
  // What the rows of one batch share for FillResultRecord; valid while the batch is appended.
  virtual TResultRowFill PrepareResultFill(Integer idPart) = 0;
  virtual void DeleteKeys(const Byte* record) = 0;
  // Keys of the indexes whose key differs; true when one changed.
  virtual bool ReplaceKeys(const Byte* oldRecord, const Byte* newRecord, Integer recordNumber) = 0;
  // The bytes of a record the table stores: computed fields lie beyond them.
  virtual size_t StoredRecordBytes() const = 0;
  // The view after one record was written (oldRecord null for an insert) or deleted.
  virtual void UpdateViewAfterWrite(Integer recordNumber, const Byte* newRecord, const Byte* oldRecord) = 0;
  virtual void UpdateViewAfterDelete(Integer recordNumber, const Byte* record) = 0;
  // The text-index words of a stored record, its memos read from the file.
  virtual void TextIndexDeleteStoredRecord(const Byte* record) = 0;
  // textRebuilt: the text index is being rebuilt and does not hold the record's words yet.
  virtual void RemoveRecordOutsideRebuild(Integer physicalRecord, const std::vector<bool>& rebuilt,
                                          bool textRebuilt = false) = 0;

  // --- BLOBs -------------------------------------------------------------------------------------
  // The BLOB post steps on a record image; true when a BLOB was written.
  virtual bool PostBlobs(Byte* image, Integer recordNumber) = 0;
  virtual Integer FindBlobIndex(Integer value) const = 0;
  virtual bool ReuseOpenBlob(Integer value, Byte mode, bool autoFree, Integer& size) = 0;
  virtual std::unique_ptr<TBlobBuffer> NewBlobBuffer(const TFieldDesc& desc, const Byte* record, Integer value,
                                                     Byte mode, bool autoFree) = 0;
  virtual void StoreBlobHandle(const TFieldDesc& field, Byte* record, const TBlobBuffer& blob) const = 0;

 protected:
  ~ICursorSteps() = default;
};
