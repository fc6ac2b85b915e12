#pragma once
// What a cursor does differently on its own files and through a server: TDataCursor makes
// the checks both share, then hands the operation to the implementation it chose when it was
// made (TLocalCursorBackend or TRemoteCursorBackend). Per-record steps of the local paths stay
// direct calls on the cursor; an operation here costs one call, not one per record.
#include <exception>
#include <vector>

#include "platform/rtl/Types.h"

class TCursorBackend {
 public:
  virtual ~TCursorBackend() = default;

  // False for a cursor that reaches its table only through a server.
  virtual bool ReadsTableFiles() const = 0;

  // --- life cycle -------------------------------------------------------------------------------
  virtual void Open(bool inExchange) = 0;
  // Before the shared state is dropped; a failure to keep goes to failure.
  virtual void BeginClose(std::exception_ptr& failure) = 0;
  virtual void EndClose() = 0;
  // The cursor is going away for good.
  virtual void Discard() = 0;
  virtual void Refresh() = 0;

  // --- record blocks ------------------------------------------------------------------------------
  virtual Word ReadFirstRecordBlock(Integer& count, Byte* records, Byte* keys) = 0;
  virtual Word ReadNextRecordBlock(Integer& count, Byte* records, Byte* keys) = 0;
  virtual Word ReadPriorRecordBlock(Integer& count, Byte* records, Byte* keys) = 0;
  virtual Word ReadLastRecordBlock(Integer& count, Byte* records, Byte* keys) = 0;
  virtual Word ReadAbsoluteRecordBlock(Integer recordNumber, Integer& count, Byte* records, Byte* keys) = 0;
  virtual Word ReadBookmarkRecordBlock(Integer offset, const Byte* bookmark, Integer& count, Byte* records,
                                       Byte* keys, bool returnToBookmark) = 0;
  virtual void RefreshRecordBlock(Integer count, Byte* records, Byte* keys) = 0;
  virtual void AddRecordBlock(Integer& count, const Byte* fieldValues, Byte* key, Byte* record) = 0;
  virtual void UpdateRecordBlock(Integer& count, const Byte* fieldValues, Byte* key, Byte* record) = 0;
  virtual void DeleteRecordBlock(Integer count, Integer& deletedCount, Byte* records, Byte* keys) = 0;
};
