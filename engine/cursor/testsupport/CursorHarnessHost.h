#pragma once
// The loopback harness's side of the cursor requests: its own handle table, every right, and
// callbacks written straight onto the fake connection.
#include <functional>
#include <vector>

#include "engine/core/testsupport/FakeRemoteServer.h"
#include "engine/cursor/CursorRequestHost.h"

class TCursorHarness;

class TCursorHarnessHost : public TCursorRequestHost {
 public:
  TCursorHarnessHost(TCursorHarness& harness, TFakeConnection& connection)
      : FHarness(harness), FConnection(connection) {}

  Int64 GetClientVersion() const override;
  void RaiseError(Word code, const TEngineErrorContext& context) override;
  TSafeObject* FindObject(Cardinal handle) override;
  void AdoptCursor(TDataCursor& cursor) override;
  void FreeCursor(TDataCursor* cursor) override;
  void CheckRight(Word, TDataDirectory*) override {}
  bool HasReadOnlyRights(TDataDirectory*) override { return false; }
  TClientFilter ClientFilter() override;
  void CallbackProgress(Word percent) override;
  void CallbackSteppedProgress(const String& step, Word percent) override;
  void CallbackLog(const String& line) override;
  void CallbackDataLost(Byte cause, const String& context, bool& doContinue, bool& stopAsking) override;
  Byte CallbackStreamError(const Byte* record, const Byte* otherRecord, Integer recordSize, Integer physicalRecord,
                           Byte operation, bool retry, const std::exception& error) override;

 private:
  void Send(const std::function<void(TRemotePacket&)>& items);
  // The items of the client's answer; none when it does not answer in time.
  std::vector<std::vector<Byte>> Answer(Integer waitMs);

  TCursorHarness& FHarness;
  TFakeConnection& FConnection;
};
