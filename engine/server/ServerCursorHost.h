#pragma once
// The data port's side of the cursor requests: handles of the connection's session, the user's
// rights on the database, and callbacks through the connection thread.
#include "engine/cursor/CursorRequestHost.h"

class TServerThread;

class TServerCursorHost : public TCursorRequestHost {
 public:
  explicit TServerCursorHost(TServerThread& thread) : FThread(thread) {}

  Int64 GetClientVersion() const override;
  void RaiseError(Word code, const TEngineErrorContext& context) override;
  TSafeObject* FindObject(Cardinal handle) override;
  void AdoptCursor(TDataCursor& cursor) override;
  void FreeCursor(TDataCursor* cursor) override;
  void CheckRight(Word code, TDataDirectory* database) override;
  bool HasReadOnlyRights(TDataDirectory* database) override;
  TClientFilter ClientFilter() override;
  void CallbackProgress(Word percent) override;
  void CallbackSteppedProgress(const String& step, Word percent) override;
  void CallbackLog(const String& line) override;
  void CallbackDataLost(Byte cause, const String& context, bool& doContinue, bool& stopAsking) override;
  Byte CallbackStreamError(const Byte* record, const Byte* otherRecord, Integer recordSize, Integer physicalRecord,
                           Byte operation, bool retry, const std::exception& error) override;

 private:
  TServerThread& FThread;
};
