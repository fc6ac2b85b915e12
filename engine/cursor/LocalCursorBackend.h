/*
 * Declares the cursor implementation that works on the table's own files, behind the same
 * interface as the remote one. It keeps no state of its own: positions, records, filters and locks
 * live in the cursor it refers to. Closing comes in two steps, one that writes pending text index
 * parameters and may report a failure, and one that resets the cursor's state.
 */
#pragma once
// A cursor on the table's own files.
#include "engine/cursor/CursorBackend.h"

class TDataCursor;

class TLocalCursorBackend final : public TCursorBackend {
 public:
  explicit TLocalCursorBackend(TDataCursor& cursor);

  bool ReadsTableFiles() const override { return true; }

  void Open(bool inExchange) override;
  void BeginClose(std::exception_ptr& failure) override;
  void EndClose() override;
  // Nothing to free here, as there is no second cursor on a server.
  void Discard() override {}
  void Refresh() override;

  Word ReadFirstRecordBlock(Integer& count, Byte* records, Byte* keys) override;
  Word ReadNextRecordBlock(Integer& count, Byte* records, Byte* keys) override;
  Word ReadPriorRecordBlock(Integer& count, Byte* records, Byte* keys) override;
  Word ReadLastRecordBlock(Integer& count, Byte* records, Byte* keys) override;
  Word ReadAbsoluteRecordBlock(Integer recordNumber, Integer& count, Byte* records, Byte* keys) override;
  Word ReadBookmarkRecordBlock(Integer offset, const Byte* bookmark, Integer& count, Byte* records, Byte* keys,
                               bool returnToBookmark) override;
  void RefreshRecordBlock(Integer count, Byte* records, Byte* keys) override;
  void AddRecordBlock(Integer& count, const Byte* fieldValues, Byte* key, Byte* record) override;
  void UpdateRecordBlock(Integer& count, const Byte* fieldValues, Byte* key, Byte* record) override;
  void DeleteRecordBlock(Integer count, Integer& deletedCount, Byte* records, Byte* keys) override;

 private:
  // Held by reference, so the cursor must outlive this object.
  TDataCursor& FCursor;
};
