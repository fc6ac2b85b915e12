#pragma once
// A cursor whose table a server holds: each operation is one exchange of the wire catalogue's
// items through the cursor's session.
#include <functional>

#include "engine/cursor/CursorBackend.h"

class TDataCursor;
class TRemotePacket;

class TRemoteCursorBackend final : public TCursorBackend {
 public:
  // noServerCursor: the server's handle arrives later (TDataCursor::ReadOpenInfo).
  TRemoteCursorBackend(TDataCursor& cursor, bool noServerCursor);

  bool ReadsTableFiles() const override { return false; }

  void Open(bool inExchange) override;
  void BeginClose(std::exception_ptr& failure) override;
  void EndClose() override {}
  void Discard() override;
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
  // A block read: the handle, the items `items` writes, then the records and their bookmarks.
  Word ReadBlock(Word code, const std::function<void()>& items, Integer& count, Byte* records, Byte* keys);
  // One record written from its field value entries.
  void WriteBlock(Word code, Integer& count, const Byte* fieldValues, Byte* key, Byte* record);
  // A block of records and their bookmarks sent for refreshing or deleting; `reply` reads what
  // follows the position.
  void SendRecordBlock(Word code, Integer count, const Byte* records, const Byte* keys,
                       const std::function<void(TRemotePacket& reply)>& reply);

  TDataCursor& FCursor;
};
